#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <optional>

// Which file an item is: the device (file-system number), the file number (inode) on that
// device, and when that file came to be. Two paths with the same identity are hard links
// to one file, or the same path spelt twice; equal file numbers on different devices are
// different files.
//
// A file number freed by a deletion is handed out again to the next file made (ext4 does
// so at once), so the number alone cannot tell a new file from the one a scan met. The
// stamp does: the file's birth time, or, on a file system that keeps none, the last change
// of its inode (which also moves on every write, rename and change of permissions, so
// there an item changed in any way since the scan no longer has the recorded identity).
struct FileIdentity {
    // What `stamp` is.
    enum class Stamp : quint8 {
        None,    // not read: an identity made from the numbers alone
        Birth,   // the birth time
        Change,  // the inode change time (no birth time on this file system)
    };

    quint64 device = 0;
    quint64 inode = 0;
    qint64 stamp = 0;  // nanoseconds since 1970 (UTC)
    Stamp stampKind = Stamp::None;

    bool operator==(const FileIdentity&) const = default;

    // The same file as `other`, judged as a rename allows: device and inode, and the birth
    // time where both have one (a rename moves the change time on).
    bool sameFileAs(const FileIdentity& other) const;

    // The identity of the item at the path itself: a symbolic link gives the link's own
    // identity, not its target's. Absent when the item cannot be looked up.
    static std::optional<FileIdentity> of(const QString& path);
    // The same for a path given as the file system's bytes (a name that is not UTF-8).
    static std::optional<FileIdentity> ofBytes(const QByteArray& path);
    // The identity of what the path leads to, symbolic links followed. Absent when that
    // cannot be looked up (a dangling link, a missing item).
    static std::optional<FileIdentity> ofTarget(const QString& path);
};

// By the numbers alone: hard links share them, and the stamp never tells apart what they
// already do. Equal identities hash equal.
inline size_t qHash(const FileIdentity& identity, size_t seed = 0) noexcept
{
    return qHashMulti(seed, identity.device, identity.inode);
}
