#pragma once

#include "platform/Fallible.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The freedesktop.org Trash (its standard, version 1.0), which stands in on this machine
// for the system Trash of macOS.
//
// An item on the same device as the home trash ($XDG_DATA_HOME/Trash) goes there; an
// item on another device goes to that device's top-folder trash ($topdir/.Trash/$uid
// when $topdir/.Trash is a real sticky folder, else $topdir/.Trash-$uid), never copied
// across devices. For every item an info file "<name>.trashinfo" with the original
// place (percent-encoded) and the deletion date is created first, exclusively, so two
// moves never pick the same name; an error from its close fails the move (the info file is
// removed again). The item is then renamed into "files/" without replacing anything
// there. When the rename fails the info file is removed again and the item stays where it
// was. The info file carries the line "X-Brimvel-Move=1", which other readers ignore, and
// the move holds its lock (flock) from its creation until the item is in place: one older
// than five minutes whose item never arrived and whose lock is free was left by a move
// that was killed, and a later move removes it; one whose move stands still (a stopped
// process) stays however old it looks. A move may also write, under the key
// "X-Brimvel-Trashed-Bytes", the bytes this program's records count as lying in the Trash
// for the item (trashedBytesIn() reads them back), so that a later deletion of the item from
// the Trash can tell them.
//
// The path is taken as it is: no "~" expansion, and a symbolic link is moved itself,
// never its target (a dangling link can be trashed too). A relative path is taken
// from the current folder; trailing slashes are dropped.
namespace FreedesktopTrash {

struct Locations {
    QString homeTrash;  // the home trash folder, usually $XDG_DATA_HOME/Trash
    quint32 userID = 0; // the user whose top-folder trashes are used

    // $XDG_DATA_HOME/Trash (or ~/.local/share/Trash) and the real user id of the process.
    static Locations current();
};

// Moves the item into the trash and returns its new path in the trash's "files" folder.
Fallible<QString> moveToTrash(const QString& path, const Locations& locations = Locations::current());

// Moves the entry `entry` of the folder open at the descriptor `parentFolder` (AT_FDCWD:
// `entry` is a path) into the trash, exactly as moveToTrash() does, and returns its new
// path in the trash's "files" folder as bytes. `absolute` is the entry's absolute path as
// bytes (recorded in the info file, and used to find the top folder of another device);
// `device` is the entry's device. The rename is relative to `parentFolder`, so no link on
// the way to the entry is followed once the descriptor is open. An item on a read-only
// volume gives EROFS. `trashedBytes`, when not 0, goes into the info file under the key
// "X-Brimvel-Trashed-Bytes".
Fallible<QByteArray> moveEntryToTrash(int parentFolder, const QByteArray& entry, const QByteArray& absolute,
                                      quint64 device, const Locations& locations = Locations::current(),
                                      quint64 trashedBytes = 0);

// The bytes an info file's text records under "X-Brimvel-Trashed-Bytes" (a line of its own
// holding a decimal count and nothing else); 0 where it records none or none that reads.
quint64 trashedBytesIn(QByteArrayView infoText);

// The top-folder trash of the device whose top folder is topDir, made when missing and
// usable: $topDir/.Trash/$uid when $topDir/.Trash is a folder (not a link) with the
// sticky bit, else $topDir/.Trash-$uid; each must be a folder (not a link) owned by the
// user. Absent when neither can be used.
std::optional<QString> topFolderTrash(const QString& topDir, quint32 userID);

// The text of an info file for an item whose original place is `path` (absolute, or
// relative to a top folder), deleted at `deletedAt` (local time, to the second).
QByteArray trashInfo(const QString& path, const QDateTime& deletedAt);
QByteArray trashInfo(const QByteArray& path, const QDateTime& deletedAt);

} // namespace FreedesktopTrash
