#pragma once

#include <QUrl>

#include <functional>

// Opens web addresses and folders in the user's programs, as the desktop's workspace
// does: a web address in the default browser, a folder in the file manager.
//
// The macOS System Settings links ("x-apple.systempreferences:…") have nothing to open
// them on this machine; open() answers false for them without starting anything.
namespace Workspace {

// True when the request was handed on to the desktop (not whether a window appeared).
bool open(const QUrl& url);

// Replaces how open() hands a link on (the application installs the GUI's opener, but in a
// secure start). An empty function brings back the default, which starts the system's
// `/usr/bin/xdg-open` detached, in the session's environment (ChildProcess::startDetached).
void setOpener(std::function<bool(const QUrl&)> opener);

// Whether `url` is a macOS System Settings link.
bool isSystemSettingsLink(const QUrl& url);

} // namespace Workspace
