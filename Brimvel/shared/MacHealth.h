#pragma once

#include "shared/HealthGrade.h"
#include "shared/MacHealthScore.h"

#include <QtGlobal>

#include <optional>

// The Mac health score, from three facts the rooms already know. Pure functions.
//
// Disk points, from the free share p of the start-up disk in percent: above 30.0: 40;
// at least 15.0: 20; below 15.0 or not a number: 0.
// Junk points, from the safe junk in bytes (decimal units): below 1 GB: 30; up to
// 5 GB inclusive: 15; above: 0.
// Care points, from the days since the last care run: none recorded: 0; at most 7
// (negative included): 30; 8 to 30: 15; above 30: 0.
namespace MacHealth {

MacHealthScore score(double diskFreePercent, quint64 safeJunkBytes, std::optional<int> daysSinceCare);

// The grade of a health score (0 to 100), the one every surface that grades a health
// score shows (the Mac's health, the Dashboard's badge): 80 or more is good, 50 to 79
// fair, below 50 poor.
HealthGrade grade(int healthScore);

// Disk and care points without junk (0 to 70): 55 or more is good, 35 to 54 fair,
// below 35 poor. So no recorded care run is never good. Only for a surface that has no
// junk figure yet; with one, grade(score(…)) is the verdict.
HealthGrade quickGrade(double diskFreePercent, std::optional<int> daysSinceCare);

int diskPoints(double diskFreePercent);
int carePoints(std::optional<int> daysSinceCare);

// Free over used plus free, in percent; 0 when both are 0 (the disk not read yet).
double diskFreePercent(quint64 diskUsed, quint64 diskFree);

} // namespace MacHealth
