/*
 * Turns free disk space, safe junk and days since care into points, and points into a grade, with
 * no state between calls. diskFreePercent() makes the percentage that the scoring functions take.
 * score() keeps the three parts apart, while quickGrade() adds disk and care points only and so
 * applies lower limits than grade().
 */
#include "shared/MacHealth.h"

namespace {

int junkPoints(quint64 safeJunkBytes)
{
    if (safeJunkBytes < 1'000'000'000ULL)
        return 30;
    // The limit itself still earns points: exactly 5,000,000,000 bytes gives 15, one byte more
    // gives 0.
    if (safeJunkBytes <= 5'000'000'000ULL)
        return 15;
    return 0;
}

} // namespace

namespace MacHealth {

int diskPoints(double diskFreePercent)
{
    // Comparisons with NaN are false, so "not a number" falls through to 0.
    if (diskFreePercent > 30.0)
        return 40;
    if (diskFreePercent >= 15.0)
        return 20;
    return 0;
}

int carePoints(std::optional<int> daysSinceCare)
{
    if (!daysSinceCare)
        return 0;
    if (*daysSinceCare <= 7)
        return 30;
    if (*daysSinceCare <= 30)
        return 15;
    return 0;
}

MacHealthScore score(double diskFreePercent, quint64 safeJunkBytes, std::optional<int> daysSinceCare)
{
    return MacHealthScore{diskPoints(diskFreePercent), junkPoints(safeJunkBytes), carePoints(daysSinceCare)};
}

HealthGrade grade(int healthScore)
{
    if (healthScore >= 80)
        return HealthGrade::good;
    if (healthScore >= 50)
        return HealthGrade::fair;
    return HealthGrade::poor;
}

HealthGrade quickGrade(double diskFreePercent, std::optional<int> daysSinceCare)
{
    // For example, 20.0 percent free and care 3 days ago give 20 + 30 = 50, which is fair.
    const int points = diskPoints(diskFreePercent) + carePoints(daysSinceCare);
    if (points >= 55)
        return HealthGrade::good;
    if (points >= 35)
        return HealthGrade::fair;
    return HealthGrade::poor;
}

double diskFreePercent(quint64 diskUsed, quint64 diskFree)
{
    // Converted before adding, so that two large unsigned counts cannot wrap around.
    const double total = double(diskUsed) + double(diskFree);
    return total > 0 ? double(diskFree) / total * 100.0 : 0.0;
}

} // namespace MacHealth
