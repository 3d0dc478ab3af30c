/*
 * Turns a volume's raw figures, from the given reader or else VolumeStats::read, into a capacity
 * whose free part never exceeds its total.
 */
#include "shared/DiskCapacity.h"

#include <algorithm>

std::optional<DiskCapacity> DiskCapacity::read(const QString& path, const Reader& reader)
{
    const std::optional<VolumeStats> stats = reader ? reader(path) : VolumeStats::read(path);
    if (!stats)
        return std::nullopt;
    return fromStats(*stats);
}

DiskCapacity DiskCapacity::fromStats(const VolumeStats& stats)
{
    DiskCapacity capacity;
    if (stats.totalCapacity && *stats.totalCapacity > 0)
        capacity.total = quint64(*stats.totalCapacity);
    // Needs the total set first: 900 free of 500 becomes 500, and an unknown total of 0 makes free
    // 0.
    if (stats.availableCapacity && *stats.availableCapacity > 0)
        capacity.free = std::min(quint64(*stats.availableCapacity), capacity.total);
    capacity.name = stats.name;
    return capacity;
}
