#pragma once

#include "design/LuminousEnums.h"

#include <QtGlobal>

#include <optional>

// The limits at which a live reading turns to attention or danger, shared by the Status
// room and the menu bar (the care check uses the same ones).
namespace StatusThresholds {

// used ÷ total × 100 rounded half away from zero, at most 100; 0 when total is 0.
int memoryUsedPercent(quint64 used, quint64 total);

// Absent when total is 0; danger when free is below 10 GB or below 5 % of total;
// attention when below 10 % of total or below 20 GB; otherwise absent.
std::optional<LuminousStateKind> diskState(quint64 free, quint64 total);

// CPU load: attention from 50 %, danger from 80 %.
std::optional<LuminousStateKind> cpuState(double percent);

// Memory: attention from 80 % (never danger).
std::optional<LuminousStateKind> memoryState(int percent);

} // namespace StatusThresholds
