#pragma once

#include "shared/MemoryPressureLevel.h"

// The classic dashboard's health score: memory pressure in place of the care points.
namespace HealthScoreCalculator {

// Disk points as MacHealth's (40, 20, 0), plus memory (normal 30, warning 15,
// critical 0), plus junk in gibibytes (below 1.0: 30; up to 5.0 inclusive: 15; above
// or not a number: 0). 0 to 100.
int calculate(double diskFreePercent, MemoryPressureLevel memoryPressure, double junkGB);

} // namespace HealthScoreCalculator
