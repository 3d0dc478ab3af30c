#include "status/StatusCore.h"
#include "status/StatusRoom.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

using ProcReaders::CoreTicks;
using ProcReaders::CPUTicks;

constexpr quint64 top = std::numeric_limits<quint64>::max();

// One processor's counters before and after, in the order user, system, idle, nice.
struct CounterCase {
    const char* name;
    CPUTicks before;
    CPUTicks after;
};

void PrintTo(const CounterCase& c, std::ostream* out)
{
    *out << c.name;
}

class PerCoreShareStaysAPercentage : public ::testing::TestWithParam<CounterCase> {};

TEST_P(PerCoreShareStaysAPercentage, BetweenZeroAndOneHundred)
{
    const CounterCase& c = GetParam();
    QList<CoreTicks> previous{{0, c.before}};
    StatusCore::perCoreShares(previous, {{0, c.before}});
    const QList<CPUCoreUsage> shares = StatusCore::perCoreShares(previous, {{0, c.after}});
    ASSERT_EQ(shares.size(), 1);
    EXPECT_GE(shares[0].usage, 0.0);
    EXPECT_LE(shares[0].usage, 100.0);
}

INSTANTIATE_TEST_SUITE_P(
    Counters, PerCoreShareStaysAPercentage,
    ::testing::Values(
        // The busy growth and the idle growth add up past 2^64: the total wraps to 1.
        CounterCase{"busyAndIdleWrapTheTotal", {0, 0, 0, 0}, {top - 9, 0, 11, 0}},
        // The three busy counters add up past 2^64.
        CounterCase{"busyCountersWrapTheirSum", {0, 0, 0, 0}, {top, 3, 5, 0}},
        CounterCase{"everyCounterNearTheTop", {1, 1, 1, 1}, {top, top, top, top}},
        CounterCase{"aCounterWentBack", {500, 500, 500, 500}, {100, 600, 700, 500}}),
    [](const ::testing::TestParamInfo<CounterCase>& param) { return std::string(param.param.name); });

TEST(PerCoreShare, ACounterNearTheTopStillMeasuresTheBusyShare)
{
    QList<CoreTicks> previous{{0, CPUTicks{0, 0, 0, 0}}};
    const QList<CPUCoreUsage> shares = StatusCore::perCoreShares(previous, {{0, CPUTicks{top - 9, 0, 11, 0}}});
    ASSERT_EQ(shares.size(), 1);
    EXPECT_NEAR(shares[0].usage, 100.0, 1e-9);
}

// A measured share outside 0 to 100 (a process's counter near 2^64, a rounding slip) is
// shown at the nearest end.
struct ShownCase {
    const char* name;
    double value;
    int digits;
    const char* text;
};

void PrintTo(const ShownCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShownShareStaysAPercentage : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownShareStaysAPercentage, Text)
{
    const ShownCase& c = GetParam();
    EXPECT_EQ(StatusRoom::percentText(c.value, c.digits), QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Values, ShownShareStaysAPercentage,
    ::testing::Values(ShownCase{"huge", 1.38e21, 0, "100 %"}, ShownCase{"hugeProcess", 1.8e17, 1, "100.0 %"},
                      ShownCase{"negative", -3.0, 1, "0.0 %"},
                      ShownCase{"notANumber", std::numeric_limits<double>::quiet_NaN(), 0, "0 %"},
                      ShownCase{"infinite", std::numeric_limits<double>::infinity(), 0, "100 %"}),
    [](const ::testing::TestParamInfo<ShownCase>& param) { return std::string(param.param.name); });

// Exact halves round as printf's "%.Nf" rounds them in the C locale: to the even digit
// (0.25 and 12.5 are exact in binary; 0.35 is a little below its decimal).
struct RoundingCase {
    const char* name;
    double value;
    int digits;
    const char* number;
};

void PrintTo(const RoundingCase& c, std::ostream* out)
{
    *out << c.name;
}

class PercentRounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(PercentRounding, AsPrintfInTheCLocale)
{
    const RoundingCase& c = GetParam();
    EXPECT_EQ(StatusRoom::percentNumber(c.value, c.digits), QString::fromUtf8(c.number));
    EXPECT_EQ(StatusRoom::percentText(c.value, c.digits), QString::fromUtf8(c.number) + u" %"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PercentRounding,
    ::testing::Values(RoundingCase{"twelveAndAHalf", 12.5, 0, "12"}, RoundingCase{"thirteenAndAHalf", 13.5, 0, "14"},
                      RoundingCase{"aQuarterAtOneDigit", 0.25, 1, "0.2"},
                      RoundingCase{"threeQuartersAtOneDigit", 0.75, 1, "0.8"},
                      RoundingCase{"belowItsDecimal", 0.35, 1, "0.3"}, RoundingCase{"ordinary", 12.34, 1, "12.3"},
                      RoundingCase{"whole", 7.4, 0, "7"}, RoundingCase{"oneHundred", 100.0, 0, "100"},
                      RoundingCase{"zero", 0.0, 1, "0.0"}),
    [](const ::testing::TestParamInfo<RoundingCase>& param) { return std::string(param.param.name); });

} // namespace
