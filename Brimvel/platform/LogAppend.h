#pragma once

#include "platform/Fallible.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Appends whole lines to a log file that several processes append to (two copies of the
// program, the driver), so that a reader never meets two entries on one line.
//
// The line goes to the file's end in one write, under an exclusive lock on the file
// itself (waited for at most lockWait; a holder that keeps it longer is not waited for).
// A write that fails part way (a full disk) is undone, and only this writer's own bytes
// are touched: under the lock, with nothing written after them, the file is cut back to
// where they began; without the lock, or with another writer's line after them, they are
// overwritten in place with a blank line. Either way the part of the line that fitted is
// not left for the next line to join. A file that does not end with a line feed (cut by a
// writer that could not undo it) gets one before the line. The file is made when missing (mode 0666 less the umask);
// its folder must be there.
namespace LogAppend {

inline constexpr int lockWaitMs = 1000;

// Keeps a log small: once the file holds more than maxBytes, the next append made under
// the lock replaces it (in one step, FileSave) with what `kept` keeps of it, followed by
// the line; appends of other writers wait for that under the same lock and go to the new
// file. A writer that could not get the lock appends without cutting back.
struct CutBack {
    qint64 maxBytes = 0;
    std::function<QByteArray(const QByteArray& whole)> kept;
};

// `line` ends with its line feed.
Fallible<> append(const QString& path, const QByteArray& line, const std::optional<CutBack>& cutBack = std::nullopt);

} // namespace LogAppend
