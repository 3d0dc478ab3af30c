#pragma once

#include "platform/FileIdentity.h"

#include <QString>

#include <optional>

// What the system tells about one item without reading it: its identity and its file
// type, looked up on the item itself (a symbolic link is not followed) or on a file
// already open, and whether the volume that holds a path is mounted read-only.
struct ItemStatus {
    FileIdentity identity;
    quint32 mode = 0;  // the whole st_mode: type and permission bits

    bool operator==(const ItemStatus&) const = default;

    bool isRegularFile() const;
    bool isFolder() const;
    bool isSymbolicLink() const;

    // The item at the path itself (lstat). Absent when it cannot be looked up.
    static std::optional<ItemStatus> ofPath(const QString& path);
    // The file open at the descriptor (fstat). Absent when the call fails.
    static std::optional<ItemStatus> ofDescriptor(int descriptor);

    // Whether the volume holding the path is mounted read-only (statvfs); false when it
    // cannot be asked.
    static bool isOnReadOnlyVolume(const QString& path);
};
