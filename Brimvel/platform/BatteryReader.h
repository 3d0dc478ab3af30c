#pragma once

#include "platform/BatteryStatus.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The battery reading. The power sources are described as IOKit describes them (maps
// with the keys "Type", "Current Capacity", "Max Capacity", "Is Charging", "Is Charged",
// "Power Source State", "Time to Empty"), whichever system they come from; on this
// machine the descriptions are built from /sys/class/power_supply.
namespace BatteryReader {

// The current battery, or absent when the machine has no internal battery or the power
// sources cannot be read.
std::optional<BatteryStatus> read();

// The first description whose "Type" is "InternalBattery", read as a BatteryStatus;
// absent when there is none or its capacities are not integers with a maximum of at
// least 1.
std::optional<BatteryStatus> parse(const QList<QVariantMap>& descriptions);

// The power-source descriptions of a power_supply folder (one entry per system battery,
// in name order):
// - a supply whose "type" is "Battery" (and whose "scope" is not "Device", which marks
//   a mouse's or a keyboard's battery; "present" 0 leaves it out) becomes "Type"
//   "InternalBattery";
// - "capacity" becomes "Current Capacity" with "Max Capacity" 100 (else energy_now of
//   energy_full, or charge_now of charge_full);
// - "Power Source State" is "AC Power" when a "Mains" or USB supply is online, else
//   "Battery Power"; without any such supply it follows the status (Charging, Full and
//   Not charging mean AC power);
// - status "Charging" sets "Is Charging"; "Full" on AC power sets "Is Charged";
// - "Time to Empty" in minutes, on battery only: time_to_empty_now, else energy_now /
//   power_now, else charge_now / current_now; -1 when unknown.
QList<QVariantMap> descriptionsFromSysfs(const QString& powerSupplyFolder);

} // namespace BatteryReader
