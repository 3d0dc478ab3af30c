/*
 * Checks how battery data becomes a BatteryStatus, by two routes that end in the same parse call.
 * The first table hands over ready-made description maps. The second writes a folder tree of small
 * attribute files, has descriptionsFromSysfs turn it into such maps, and parses those. In both, an
 * empty optional means that there is no battery to show, and the estimate is in minutes.
 */
#include "platform/BatteryReader.h"

#include "FixtureFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using State = BatteryStatus::State;

// Takes the map by value, so the type is added to a copy. Cases that must be passed over, such as
// a UPS, spell out their own type instead of using this.
QVariantMap battery(QVariantMap fields)
{
    fields.insert(QStringLiteral("Type"), QStringLiteral("InternalBattery"));
    return fields;
}

struct ParseCase {
    const char* name;
    QList<QVariantMap> descriptions;
    std::optional<BatteryStatus> status;
};

// Found by gtest through the parameter's type, so a failing case is shown by its name rather than
// as raw bytes.
void PrintTo(const ParseCase& value, std::ostream* out)
{
    *out << value.name;
}

class BatteryParse : public testing::TestWithParam<ParseCase> {};

TEST_P(BatteryParse, ReadsTheInternalBattery)
{
    EXPECT_EQ(BatteryReader::parse(GetParam().descriptions), GetParam().status);
}

// Keys and values as parse must match them, letter for letter. descriptionsFromSysfs has to
// produce the same keys, or the second table fails.
const QString kCurrent = QStringLiteral("Current Capacity");
const QString kMax = QStringLiteral("Max Capacity");
const QString kSource = QStringLiteral("Power Source State");
const QString kEmpty = QStringLiteral("Time to Empty");
const QString kCharging = QStringLiteral("Is Charging");
const QString kCharged = QStringLiteral("Is Charged");
const QString kAC = QStringLiteral("AC Power");
const QString kBattery = QStringLiteral("Battery Power");

// The percentage is current over maximum, cut down rather than rounded: 41,000,000 of 52,000,000
// is 78.8, giving 78. It is capped, so 105 of 100 gives 100. A zero maximum or a capacity held as
// text gives no status, even though the text "50" could be converted. Without a power source the
// state is onBattery. An estimate counts only on battery and above zero: 125 is kept, -1 and 0 are
// dropped, and 90 on AC is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, BatteryParse,
    testing::Values(
        ParseCase{"no internal battery", {{{QStringLiteral("Type"), QStringLiteral("UPS")}, {kCurrent, 50}, {kMax, 100}}},
                  std::nullopt},
        ParseCase{"nothing at all", {}, std::nullopt},
        ParseCase{"maximum zero", {battery({{kCurrent, 0}, {kMax, 0}})}, std::nullopt},
        ParseCase{"capacity as text", {battery({{kCurrent, QStringLiteral("50")}, {kMax, 100}})}, std::nullopt},
        ParseCase{"over the maximum", {battery({{kCurrent, 105}, {kMax, 100}, {kSource, kBattery}})},
                  BatteryStatus{100, State::onBattery, std::nullopt}},
        ParseCase{"charged on AC", {battery({{kCurrent, 100}, {kMax, 100}, {kCharged, true}, {kSource, kAC}})},
                  BatteryStatus{100, State::charged, std::nullopt}},
        ParseCase{"charging", {battery({{kCurrent, 41}, {kMax, 100}, {kCharging, true}, {kSource, kAC}})},
                  BatteryStatus{41, State::charging, std::nullopt}},
        ParseCase{"plugged in, not charging", {battery({{kCurrent, 80}, {kMax, 100}, {kCharging, false}, {kSource, kAC}})},
                  BatteryStatus{80, State::pluggedIn, std::nullopt}},
        ParseCase{"on battery, no estimate", {battery({{kCurrent, 57}, {kMax, 100}, {kSource, kBattery}, {kEmpty, -1}})},
                  BatteryStatus{57, State::onBattery, std::nullopt}},
        ParseCase{"on battery, estimate", {battery({{kCurrent, 57}, {kMax, 100}, {kSource, kBattery}, {kEmpty, 125}})},
                  BatteryStatus{57, State::onBattery, 125}},
        ParseCase{"estimate zero", {battery({{kCurrent, 57}, {kMax, 100}, {kEmpty, 0}})},
                  BatteryStatus{57, State::onBattery, std::nullopt}},
        ParseCase{"estimate ignored on AC", {battery({{kCurrent, 57}, {kMax, 100}, {kSource, kAC}, {kEmpty, 90}})},
                  BatteryStatus{57, State::pluggedIn, std::nullopt}},
        ParseCase{"real capacities", {battery({{kCurrent, qint64(41'000'000)}, {kMax, qint64(52'000'000)}})},
                  BatteryStatus{78, State::onBattery, std::nullopt}},
        ParseCase{"first internal battery wins",
                  {{{QStringLiteral("Type"), QStringLiteral("UPS")}, {kCurrent, 10}, {kMax, 100}},
                   battery({{kCurrent, 30}, {kMax, 100}}), battery({{kCurrent, 90}, {kMax, 100}})},
                  BatteryStatus{30, State::onBattery, std::nullopt}}));

// A fake /sys/class/power_supply: supply folder name to attribute files.
struct SysfsCase {
    const char* name;
    // Each supply pairs its folder name with a list of attribute file names and their contents; an
    // attribute left out of the list is a file that does not exist.
    QList<std::pair<const char*, QList<std::pair<const char*, const char*>>>> supplies;
    std::optional<BatteryStatus> status;
};

void PrintTo(const SysfsCase& value, std::ostream* out)
{
    *out << value.name;
}

class BatterySysfs : public testing::TestWithParam<SysfsCase> {};

TEST_P(BatterySysfs, BuildsIOKitDescriptions)
{
    // A fresh folder for each case, removed at the end of the test, so no supply of one case is
    // seen by the next.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& [supply, attributes] : GetParam().supplies) {
        for (const auto& [name, value] : attributes) {
            // No folder is made here for the supply, so the write has to create it. The line break
            // added to each value means that the reader must strip it before it compares words or
            // converts numbers.
            ASSERT_TRUE(FixtureFiles::write(folder.path() + u'/' + QLatin1String(supply) + u'/' + QLatin1String(name),
                                            QByteArray(value) + '\n'));
        }
    }
    // Goes through both steps, so a case also fails when the maps built from the files do not suit
    // parse.
    EXPECT_EQ(BatteryReader::parse(BatteryReader::descriptionsFromSysfs(folder.path())), GetParam().status);
}

// Estimates come out in minutes: 25,000,000 of energy at a rate of 12,000,000 is 2.083 hours, so
// 125; a charge of 2,000,000 at 1,000,000 gives 120; 3600 seconds give 60. A rate of zero gives no
// estimate. Without a capacity file, 30,000,000 of 40,000,000 gives 75 percent. A supply that is
// online decides between charged and onBattery for a full battery, but with no such supply listed
// the status "Charging" is enough. Batteries with device scope, or marked as not present, are left
// out.
INSTANTIATE_TEST_SUITE_P(
    Table, BatterySysfs,
    testing::Values(
        SysfsCase{"discharging laptop, energy",
                  {{"AC", {{"type", "Mains"}, {"online", "0"}}},
                   {"BAT0",
                    {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "57"},
                     {"energy_now", "25000000"}, {"power_now", "12000000"}}}},
                  BatteryStatus{57, State::onBattery, 125}},
        SysfsCase{"discharging laptop, charge",
                  {{"ADP1", {{"type", "Mains"}, {"online", "0"}}},
                   {"BAT1",
                    {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "40"},
                     {"charge_now", "2000000"}, {"current_now", "1000000"}}}},
                  BatteryStatus{40, State::onBattery, 120}},
        SysfsCase{"time to empty given in seconds",
                  {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "33"}, {"time_to_empty_now", "3600"}}}},
                  BatteryStatus{33, State::onBattery, 60}},
        SysfsCase{"no estimate while the rate is zero",
                  {{"BAT0",
                    {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "33"}, {"energy_now", "1"},
                     {"power_now", "0"}}}},
                  BatteryStatus{33, State::onBattery, std::nullopt}},
        SysfsCase{"charging on mains",
                  {{"AC", {{"type", "Mains"}, {"online", "1"}}},
                   {"BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "41"}}}},
                  BatteryStatus{41, State::charging, std::nullopt}},
        SysfsCase{"full on USB-C power",
                  {{"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}}},
                   {"BAT0", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}}}},
                  BatteryStatus{100, State::charged, std::nullopt}},
        SysfsCase{"full but unplugged",
                  {{"AC", {{"type", "Mains"}, {"online", "0"}}},
                   {"BAT0", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}}}},
                  BatteryStatus{100, State::onBattery, std::nullopt}},
        SysfsCase{"held at a charge limit",
                  {{"AC", {{"type", "Mains"}, {"online", "1"}}},
                   {"BAT0", {{"type", "Battery"}, {"status", "Not charging"}, {"capacity", "80"}}}},
                  BatteryStatus{80, State::pluggedIn, std::nullopt}},
        SysfsCase{"no mains supply listed, status says charging",
                  {{"BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "12"}}}},
                  BatteryStatus{12, State::charging, std::nullopt}},
        SysfsCase{"percent from energy when capacity is missing",
                  {{"BAT0",
                    {{"type", "Battery"}, {"status", "Discharging"}, {"energy_now", "30000000"},
                     {"energy_full", "40000000"}}}},
                  BatteryStatus{75, State::onBattery, std::nullopt}},
        SysfsCase{"desktop with mains only", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, std::nullopt},
        SysfsCase{"only a mouse battery",
                  {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "90"}}}},
                  std::nullopt},
        SysfsCase{"battery slot empty",
                  {{"BAT0", {{"type", "Battery"}, {"present", "0"}, {"capacity", "0"}}}}, std::nullopt},
        SysfsCase{"battery without readable capacity", {{"BAT0", {{"type", "Battery"}, {"status", "Unknown"}}}},
                  std::nullopt}));

TEST(BatterySysfs, MissingFolderGivesNoBattery)
{
    // A folder that does not exist gives an empty list, the same as a machine without supplies,
    // and not an error.
    EXPECT_TRUE(BatteryReader::descriptionsFromSysfs(QStringLiteral("/nonexistent/power_supply")).isEmpty());
}

} // namespace
