#pragma once

#include <QString>

#include <optional>

// The battery as the menu bar shows it.
struct BatteryStatus {
    enum class State { charging, charged, pluggedIn, onBattery };

    int percent = 0;  // 0 to 100
    State state = State::onBattery;
    // Minutes of battery left; only on battery power with a known estimate.
    std::optional<int> minutesRemaining;

    bool operator==(const BatteryStatus&) const = default;

    // "57 %", "100 % · Fully charged", "80 % · Charging", "64 % · On power",
    // "57 % · 2:05 left".
    QString valueLine() const;
};
