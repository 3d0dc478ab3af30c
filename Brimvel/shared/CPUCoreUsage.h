#pragma once

// How busy one processor was between two readings.
struct CPUCoreUsage {
    int core = 0;        // index, from 0
    double usage = 0.0;  // percent: growth of user+system+nice ticks over that plus idle, × 100

    bool operator==(const CPUCoreUsage&) const = default;
};
