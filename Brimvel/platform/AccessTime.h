#pragma once

#include <QString>
#include <QtGlobal>

// The access date of an item, which the system moves on whenever a folder is listed or
// a file read. A program that only measures an item puts the date back afterwards, so
// that its own reading does not pass for a use.
namespace AccessTime {

// Sets the item's access date (milliseconds since 1970, UTC), leaving its change date
// alone; a symbolic link is not followed. False when the date cannot be set.
bool restore(const QString& path, qint64 accessedMs);

} // namespace AccessTime
