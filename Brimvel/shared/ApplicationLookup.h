#pragma once

#include "platform/PathRoots.h"

#include <QString>

#include <optional>

// Finds an installed application by its bundle identifier, as the workspace does on
// macOS: the first application bundle in /Applications, /Applications/Utilities,
// /System/Applications or ~/Applications whose Contents/Info.plist names that
// "CFBundleIdentifier" (exact match). Info.plist files are read as regular files only,
// with a size cap. Blocking; call it off the main thread.
namespace ApplicationLookup {

// The bundle's path as the system names it ("/Applications/Foo.app"), or absent.
std::optional<QString> find(const QString& bundleID, const PathRoots& roots);

} // namespace ApplicationLookup
