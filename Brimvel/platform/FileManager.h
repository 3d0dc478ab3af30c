#pragma once

#include <QString>
#include <QStringList>

// The desktop's file manager, as Finder is asked on macOS ("Reveal in Finder"): here the
// freedesktop.org FileManager1 service on the session bus. Requests are sent and not
// waited for; nothing is reported back.
namespace FileManager {

// Opens a window with the items selected. False when no session bus is there to ask.
bool revealItems(const QStringList& paths);

// Opens a window on the folder. False when no session bus is there to ask.
bool showFolder(const QString& path);

} // namespace FileManager
