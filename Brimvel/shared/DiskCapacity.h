#pragma once

#include "platform/VolumeStats.h"

#include <QString>

#include <functional>
#include <optional>

// A volume's size in one reading: total bytes, bytes free for important use (never more
// than the total) and the volume's name. Every room reads the start-up volume ("/").
struct DiskCapacity {
    quint64 total = 0;  // 0 when the volume does not report it
    quint64 free = 0;   // 0 when the volume does not report it; never above total
    std::optional<QString> name;

    bool operator==(const DiskCapacity&) const = default;

    using Reader = std::function<std::optional<VolumeStats>(const QString& path)>;

    // The capacity of the volume holding `path`; nothing when the volume cannot be read.
    // A negative or missing total reads as 0 (and then free is 0); a free figure of 0 or
    // below, or a missing one, reads as 0; a free figure above the total is cut to it.
    static std::optional<DiskCapacity> read(const QString& path, const Reader& reader = {});

    // The same rules over figures already read.
    static DiskCapacity fromStats(const VolumeStats& stats);
};
