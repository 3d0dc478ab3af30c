#pragma once

#include "clutter/ClutterMetadata.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>

// The desktop's list of recently used files (the freedesktop.org "recently-used.xbel"
// bookmark file that file choosers and applications write), which stands in here for the
// last-used dates a Mac keeps in its metadata index. It knows nothing of the date a file
// was added, and the file's access time is never read instead.
namespace RecentlyUsed {

// "$XDG_DATA_HOME/recently-used.xbel", with "~/.local/share" when the variable is unset
// or not absolute.
QString defaultFile();

// The last-used date of every local file the list names: the latest of the bookmark's
// "visited" and "modified" dates and the "modified" dates its applications recorded.
// Entries that are not file URLs, or carry no readable date, are left out; a damaged
// list gives what was read before the damage.
QHash<QString, QDateTime> parse(const QByteArray& xbel);

// The list at `file` (at most 64 MiB, read only when it is a regular file); empty when
// it is missing or unreadable.
QHash<QString, QDateTime> read(const QString& file);

// A metadata reader for the scanners: the list is read once, on the first call (from
// whichever thread makes it), and every later call looks the path up in what was read.
// The date added is always unknown.
std::function<ClutterMetadata(const QString& path)> metadataReader(const QString& file = defaultFile());

} // namespace RecentlyUsed
