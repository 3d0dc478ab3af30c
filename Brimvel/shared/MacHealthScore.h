#pragma once

// The three parts of the Mac health score; their sum is the score, 0 to 100.
struct MacHealthScore {
    int disk = 0;      // 0, 20 or 40
    int junk = 0;      // 0, 15 or 30
    int lastCare = 0;  // 0, 15 or 30

    int total() const { return disk + junk + lastCare; }

    bool operator==(const MacHealthScore&) const = default;
};
