#include "shared/HealthScoreCalculator.h"
#include "shared/MacHealth.h"

#include <limits>
#include <ostream>

#include <gtest/gtest.h>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

struct ScoreCase {
    double diskFreePercent;
    quint64 safeJunkBytes;
    std::optional<int> daysSinceCare;
    MacHealthScore score;
};

void PrintTo(const ScoreCase& value, std::ostream* out)
{
    *out << "score(" << value.diskFreePercent << ", " << value.safeJunkBytes << ", "
         << (value.daysSinceCare ? std::to_string(*value.daysSinceCare) : "absent") << ")";
}

class HealthScore : public testing::TestWithParam<ScoreCase> {};

TEST_P(HealthScore, AddsDiskJunkAndCarePoints)
{
    const MacHealthScore score = MacHealth::score(GetParam().diskFreePercent, GetParam().safeJunkBytes,
                                                  GetParam().daysSinceCare);
    EXPECT_EQ(score, GetParam().score);
    EXPECT_EQ(score.total(), GetParam().score.disk + GetParam().score.junk + GetParam().score.lastCare);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HealthScore,
    testing::Values(ScoreCase{30.0, 999'999'999, 7, {20, 30, 30}},         // 80
                    ScoreCase{30.1, 1'000'000'000, 8, {40, 15, 15}},       // 70
                    ScoreCase{14.9, 5'000'000'001, std::nullopt, {0, 0, 0}},
                    ScoreCase{50.0, 0, 31, {40, 30, 0}},                   // 70
                    ScoreCase{15.0, 5'000'000'000, 30, {20, 15, 15}},
                    ScoreCase{100.0, 0, -3, {40, 30, 30}},                 // a care date in the future
                    ScoreCase{notANumber, 0, 0, {0, 30, 30}},
                    ScoreCase{-1.0, std::numeric_limits<quint64>::max(), 10'000, {0, 0, 0}}));

struct GradeCase {
    double diskFreePercent;
    std::optional<int> daysSinceCare;
    HealthGrade grade;
};

void PrintTo(const GradeCase& value, std::ostream* out)
{
    *out << "quickGrade(" << value.diskFreePercent << ", "
         << (value.daysSinceCare ? std::to_string(*value.daysSinceCare) : "absent") << ")";
}

class QuickGrade : public testing::TestWithParam<GradeCase> {};

TEST_P(QuickGrade, GradesDiskAndCare)
{
    EXPECT_EQ(MacHealth::quickGrade(GetParam().diskFreePercent, GetParam().daysSinceCare), GetParam().grade);
}

INSTANTIATE_TEST_SUITE_P(Table, QuickGrade,
                         testing::Values(GradeCase{31.0, 30, HealthGrade::good},           // 55
                                         GradeCase{31.0, 31, HealthGrade::fair},           // 40
                                         GradeCase{15.0, std::nullopt, HealthGrade::poor}, // 20
                                         GradeCase{14.0, 0, HealthGrade::poor},            // 30
                                         GradeCase{15.0, 7, HealthGrade::fair},            // 50
                                         GradeCase{30.0, 8, HealthGrade::fair},            // 35
                                         GradeCase{14.9, 8, HealthGrade::poor},            // 15
                                         GradeCase{100.0, std::nullopt, HealthGrade::fair},  // 40: never good
                                         GradeCase{notANumber, 1, HealthGrade::poor}));    // 30

TEST(HealthGradeOfScore, EightyAndFiftyAreTheBands)
{
    EXPECT_EQ(MacHealth::grade(100), HealthGrade::good);
    EXPECT_EQ(MacHealth::grade(80), HealthGrade::good);
    EXPECT_EQ(MacHealth::grade(79), HealthGrade::fair);
    EXPECT_EQ(MacHealth::grade(50), HealthGrade::fair);
    EXPECT_EQ(MacHealth::grade(49), HealthGrade::poor);
    EXPECT_EQ(MacHealth::grade(0), HealthGrade::poor);
}

struct CalculatorCase {
    double diskFreePercent;
    MemoryPressureLevel pressure;
    double junkGB;
    int score;
};

void PrintTo(const CalculatorCase& value, std::ostream* out)
{
    *out << "calculate(" << value.diskFreePercent << ", " << int(value.pressure) << ", " << value.junkGB << ")";
}

class Calculator : public testing::TestWithParam<CalculatorCase> {};

TEST_P(Calculator, AddsDiskMemoryAndJunk)
{
    EXPECT_EQ(HealthScoreCalculator::calculate(GetParam().diskFreePercent, GetParam().pressure, GetParam().junkGB),
              GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(Table, Calculator,
                         testing::Values(CalculatorCase{31.0, MemoryPressureLevel::normal, 0.99, 100},
                                         CalculatorCase{15.0, MemoryPressureLevel::warning, 5.0, 50},
                                         CalculatorCase{10.0, MemoryPressureLevel::critical, 5.01, 0},
                                         CalculatorCase{30.0, MemoryPressureLevel::normal, 1.0, 65},
                                         CalculatorCase{notANumber, MemoryPressureLevel::normal, notANumber, 30}));

} // namespace
