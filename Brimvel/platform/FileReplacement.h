#pragma once

#include "platform/Fallible.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Rewrites the whole content of an existing regular file so that nothing about the
// file but its bytes changes: it keeps its permissions, owner and group, and every hard
// link to it.
//
// A file with one link is replaced in one step: the new bytes go to a new sibling
// ("." + name + ".brimvel-" + a UUID, created exclusively with mode 0600), which gets the
// file's mode, owner and group, is synced to disk and is then renamed over the file; the
// folder is synced after. A file with several links (or whose owner this user cannot
// give to a new file) is rewritten in place and synced instead, since a rename would
// leave the other links with the old bytes; a close of it that reports an error puts the
// old bytes back and fails. The path must name the file itself, not a symbolic link to it
// (links are refused, never followed). The new sibling is locked from its creation to its
// rename (FileSave::SideFile); a rewrite first removes the siblings that killed rewrites of
// the same file left.
namespace FileReplacement {

// What a regular file was when it was read: which file it is (device and inode), its
// size and the time its content last changed, to the nanosecond. A program that appends
// to the file, or writes it anew, changes at least one of them.
struct Version {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const Version&) const = default;
};

// A file's bytes and the version they are of.
struct Content {
    QByteArray bytes;
    Version version;
};

// Reads the regular file at the path (no final link followed, never blocking on a pipe)
// from one open descriptor, with its version before and after the read (read again when
// they differ); absent when the path is no readable regular file, it holds more than
// maxBytes, or it changed while it was read, three times running.
std::optional<Content> read(const QString& path, qint64 maxBytes);

enum class Outcome {
    replaced,
    changed,  // the file was no longer as it was read: it holds what it held, nothing replaced
};

// Replaces the file's whole content as described above, but only while it is still what
// was read (`read`: its version), which is checked once more right before the rename (or
// the rewrite in place). Should the old file change in the very instant of the rename (a
// line appended to it just then by a writer that had it open), what was appended is
// carried to the end of the new file (writers that had the old file open get 20 ms after
// the rename to finish); an old file changed otherwise is put back whole, with the
// outcome `changed`. So nothing written to the file meanwhile is lost, save what a writer
// that keeps the old file open writes to it later than that. Blocks for those 20 ms.
Fallible<Outcome> replaceIfUnchanged(const QString& path, const QByteArray& bytes, const Content& read);

} // namespace FileReplacement

namespace FileReplacement {

// Whether this user may write the item (checked with the effective ids; links followed).
bool isWritable(const QString& path);

} // namespace FileReplacement
