#pragma once

#include <QString>

#include <optional>

// The raw capacity figures of the volume that holds a path, as the file system reports
// them (statvfs), with the volume's name: its file-system label when the device has one
// (/dev/disk/by-label), else the last component of its mount point ("/" for the root),
// found in /proc/self/mountinfo. Any figure may be missing.
struct VolumeStats {
    std::optional<qint64> totalCapacity;
    std::optional<qint64> availableCapacity;  // what an ordinary user may still write
    std::optional<QString> name;

    bool operator==(const VolumeStats&) const = default;

    // Nothing when the volume cannot be asked at all.
    static std::optional<VolumeStats> read(const QString& path);

    // The mount point that holds `path` among the lines of a mountinfo file, and the
    // device it mounts; empty when none does.
    struct Mount {
        QString mountPoint;
        QString source;
    };
    static Mount mountOf(const QString& path, const QByteArray& mountInfo);
};
