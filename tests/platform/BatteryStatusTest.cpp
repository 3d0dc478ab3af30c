/*
 * Checks the one-line text made from a battery status: the percentage, then the state or the time
 * left. Each table row pairs a status with its expected line.
 */
#include "platform/BatteryStatus.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct LineCase {
    BatteryStatus status;
    const char* line;
};

void PrintTo(const LineCase& value, std::ostream* out)
{
    *out << value.line;
}

class BatteryValueLine : public testing::TestWithParam<LineCase> {};

TEST_P(BatteryValueLine, ReadsAsTheMenuBarShowsIt)
{
    // The expected text holds a middle dot, which is not ASCII, so it is decoded as UTF-8 before
    // comparing.
    EXPECT_EQ(GetParam().status.valueLine(), QString::fromUtf8(GetParam().line));
}

using State = BatteryStatus::State;

// Minutes are split into hours and two-digit minutes: 125 gives 2:05, 59 gives 0:59. On battery
// without an estimate, only the percentage remains.
INSTANTIATE_TEST_SUITE_P(Table, BatteryValueLine,
                         testing::Values(LineCase{{100, State::charged, std::nullopt}, "100 % · Fully charged"},
                                         LineCase{{80, State::charging, std::nullopt}, "80 % · Charging"},
                                         LineCase{{64, State::pluggedIn, std::nullopt}, "64 % · On power"},
                                         LineCase{{57, State::onBattery, 125}, "57 % · 2:05 left"},
                                         LineCase{{57, State::onBattery, std::nullopt}, "57 %"},
                                         LineCase{{9, State::onBattery, 59}, "9 % · 0:59 left"},
                                         LineCase{{99, State::onBattery, 600}, "99 % · 10:00 left"},
                                         LineCase{{0, State::onBattery, 1}, "0 % · 0:01 left"}));

} // namespace
