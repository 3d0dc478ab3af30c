#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// Which file an item is: the device (file-system number) and the file number (inode) on
// that device. Two paths with the same identity are hard links to one file, or the same
// path spelt twice; equal file numbers on different devices are different files.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FileIdentity&) const = default;

    // The identity of the item at the path itself: a symbolic link gives the link's own
    // identity, not its target's. Absent when the item cannot be looked up.
    static std::optional<FileIdentity> of(const QString& path);
    // The identity of what the path leads to, symbolic links followed. Absent when that
    // cannot be looked up (a dangling link, a missing item).
    static std::optional<FileIdentity> ofTarget(const QString& path);
};

inline size_t qHash(const FileIdentity& identity, size_t seed = 0) noexcept
{
    return qHashMulti(seed, identity.device, identity.inode);
}
