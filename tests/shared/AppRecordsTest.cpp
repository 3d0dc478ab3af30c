/*
 * Checks when an installed app counts as unused, how its total size is summed, and how the apps
 * filter applies the unused rule. Most cases pass their own current time, so the six-month limit
 * can be tested to the second; one test reads the real clock.
 */
#include "shared/AppsFilter.h"
#include "shared/InstalledApp.h"

#include <limits>
#include <ostream>

#include <gtest/gtest.h>

namespace {

struct UnusedCase {
    const char* name;
    QDateTime now;
    std::optional<QDateTime> lastOpened;
    bool unused;
};

void PrintTo(const UnusedCase& value, std::ostream* out)
{
    *out << value.name;
}

class InstalledAppUnused : public testing::TestWithParam<UnusedCase> {};

// An app is unused when it was last opened strictly before now minus six calendar months, or
// never.
TEST_P(InstalledAppUnused, UsesSixCalendarMonths)
{
    InstalledApp app;
    app.lastOpened = GetParam().lastOpened;
    EXPECT_EQ(app.isUnused(GetParam().now), GetParam().unused);
}

// The default of noon lets a row step one second past the limit with 11:59:59 on the same date.
QDateTime local(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

// From 15 May 2024 12:00 the limit is 15 November 2023 12:00: that very second still counts as
// used, 11:59:59 does not. From 31 August 2024 to 29 February is 184 days, so a fixed 183 would
// wrongly call that app unused.
INSTANTIATE_TEST_SUITE_P(
    Table, InstalledAppUnused,
    testing::Values(
        UnusedCase{"never opened", local(2024, 5, 15), std::nullopt, true},
        UnusedCase{"exactly six months", local(2024, 5, 15), local(2023, 11, 15), false},
        UnusedCase{"a second more", local(2024, 5, 15), local(2023, 11, 15, 11, 59, 59), true},
        UnusedCase{"yesterday", local(2024, 5, 15), local(2024, 5, 14), false},
        UnusedCase{"in the future", local(2024, 5, 15), local(2025, 1, 1), false},
        // 31 August goes back to the end of February, not a fixed 182 or 183 days.
        UnusedCase{"leap February end", local(2024, 8, 31), local(2024, 2, 29), false},
        UnusedCase{"before leap February end", local(2024, 8, 31), local(2024, 2, 29, 11, 59, 59), true},
        UnusedCase{"1 March within", local(2024, 8, 31), local(2024, 3, 1), false},
        UnusedCase{"February end", local(2023, 8, 31), local(2023, 2, 28), false},
        UnusedCase{"before February end", local(2023, 8, 31), local(2023, 2, 28, 11, 59, 59), true},
        // The moment in UTC counts, whatever zone the dates are written in.
        UnusedCase{"same moment in UTC", local(2024, 5, 15), local(2023, 11, 15).toUTC(), false}));

// The clock moves on between setting the date and asking, so each side keeps a full day's distance
// from the limit.
TEST(InstalledApp, UnusedWithoutArgumentsReadsTheClock)
{
    InstalledApp app;
    app.lastOpened = QDateTime::currentDateTime().addMonths(-6).addDays(-1);
    EXPECT_TRUE(app.isUnused());
    app.lastOpened = QDateTime::currentDateTime().addMonths(-6).addDays(1);
    EXPECT_FALSE(app.isUnused());
}

TEST(InstalledApp, TotalSizeAddsTheRemnants)
{
    InstalledApp app{.name = QStringLiteral("Tool"), .size = 1'000};
    EXPECT_EQ(app.totalSize(), 1'000u);
    app.remnants = {AppRemnant{.path = QStringLiteral("/a"), .size = 20, .type = QStringLiteral("Cache")},
                    AppRemnant{.path = QStringLiteral("/b"), .size = 300, .type = QStringLiteral("Preferences")}};
    EXPECT_EQ(app.totalSize(), 1'320u);
    // The sum so far is 1'000 + 20 + 300 = 1'320; plain unsigned addition of the maximum would
    // come out as 1'319.
    app.remnants.append(AppRemnant{.size = std::numeric_limits<quint64>::max()});
    EXPECT_EQ(app.totalSize(), std::numeric_limits<quint64>::max());  // no wrap-around
}

TEST(AppsFilter, KeepsAllOrTheUnused)
{
    const QDateTime now = local(2024, 5, 15);
    InstalledApp fresh;
    fresh.lastOpened = now.addDays(-1);
    // Has no last-opened date, which the unused filter treats as unused.
    const InstalledApp neverOpened;
    EXPECT_TRUE(AppsFilters::keeps(AppsFilter::all, fresh, now));
    EXPECT_TRUE(AppsFilters::keeps(AppsFilter::all, neverOpened, now));
    EXPECT_FALSE(AppsFilters::keeps(AppsFilter::unused, fresh, now));
    EXPECT_TRUE(AppsFilters::keeps(AppsFilter::unused, neverOpened, now));
}

} // namespace
