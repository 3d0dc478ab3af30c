/*
 * Scores disk, memory and junk separately and adds the points.
 */
#include "shared/HealthScoreCalculator.h"

#include "shared/MacHealth.h"

namespace {

int memoryPoints(MemoryPressureLevel level)
{
    switch (level) {
    case MemoryPressureLevel::normal:
        return 30;
    case MemoryPressureLevel::warning:
        return 15;
    case MemoryPressureLevel::critical:
        return 0;
    }
    return 0;
}

// Not a number fails both comparisons and so ends at 0.
int junkPoints(double junkGB)
{
    if (junkGB < 1.0)
        return 30;
    if (junkGB <= 5.0)
        return 15;
    return 0;
}

} // namespace

namespace HealthScoreCalculator {

int calculate(double diskFreePercent, MemoryPressureLevel memoryPressure, double junkGB)
{
    // For example, 20 disk points, a warning level and 3.0 of junk give 20 + 15 + 15 = 50.
    return MacHealth::diskPoints(diskFreePercent) + memoryPoints(memoryPressure) + junkPoints(junkGB);
}

} // namespace HealthScoreCalculator
