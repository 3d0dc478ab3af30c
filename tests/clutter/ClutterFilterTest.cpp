/*
 * Checks how clutter items are filtered, sorted and grouped, and how relative dates are worded, on
 * items made up in memory. Tests build their input with item(), hand it to ClutterFilter together
 * with a reference time, and mostly compare only the names that come back, in order. Because the
 * current time is an argument, the calendar cases can use fixed dates. The two table-driven suites
 * keep input and expectation in case structs, so a new case is one more row.
 */
#include "clutter/ClutterFilter.h"
#include "shared/DisplayText.h"

#include "QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// A month-end date: one month earlier would be 31 February, which Qt clamps to 29 February 2024.
const QDateTime kNow = QDateTime(QDate(2024, 3, 31), QTime(12, 0), Qt::UTC);

// An invalid created date falls back to modified, so tests that leave it out still get a valid
// one. The kind is not derived from the name; it is whatever the caller passes.
ClutterItem item(const QString& name, quint64 bytes, const QDateTime& modified,
                 std::optional<QDateTime> lastOpened = std::nullopt, ClutterKind kind = ClutterKind::other,
                 std::optional<QDateTime> dateAdded = std::nullopt, QDateTime created = {})
{
    ClutterItem result;
    result.path = QStringLiteral("/home/u/") + name;
    result.name = name;
    result.bytes = bytes;
    result.modified = modified;
    result.lastOpened = lastOpened;
    result.dateAdded = dateAdded;
    result.created = created.isValid() ? created : modified;
    result.kind = kind;
    return result;
}

// Keeps the input order, so comparing the result checks sorting as well as selection.
QStringList names(const QList<ClutterItem>& items)
{
    QStringList result;
    for (const ClutterItem& entry : items)
        result.append(entry.name);
    return result;
}

// One case of the large-and-old filter: the items, the filter, who passes, in order.
struct LargeCase {
    const char* label;
    QList<ClutterItem> items;
    quint64 minimum;
    ClutterAgeFilter age;
    QStringList expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// LargeCase. Failures then show the label instead of a byte dump of the struct.
void PrintTo(const LargeCase& c, std::ostream* os)
{
    *os << c.label;
}

class LargeAndOld : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeAndOld, KeepsLargeOldItemsLargestFirst)
{
    const LargeCase& c = GetParam();
    EXPECT_EQ(names(ClutterFilter::largeAndOld(c.items, c.minimum, c.age, kNow)), c.expected);
}

// kNow minus one month, with the day clamped from 31 to 29. It is the last moment that month1
// still lets through.
const QDateTime monthCut = QDateTime(QDate(2024, 2, 29), QTime(12, 0), Qt::UTC);

// The year1 cut-off is 31 March 2023: openedRecently was modified in 2022 but opened on 29 March
// 2024, so it fails, while openedLongAgo passes although modified at kNow. The month6 cut-off is
// 30 September 2023, between the items dated 31 August and 31 October.
INSTANTIATE_TEST_SUITE_P(
    Cases, LargeAndOld,
    ::testing::Values(
        LargeCase{"any age keeps every large item, largest first",
                  {item("a", 60, kNow), item("b", 90, kNow.addYears(-3)), item("c", 10, kNow)},
                  50, ClutterAgeFilter::any, {"b", "a"}},
        LargeCase{"exactly the minimum passes",
                  {item("exact", 100'000'000, kNow), item("under", 99'999'999, kNow)},
                  quint64(ClutterSizeFilter::mb100), ClutterAgeFilter::any, {"exact"}},
        LargeCase{"equal sizes keep their scan order",
                  {item("first", 70, kNow), item("second", 70, kNow), item("big", 80, kNow)},
                  50, ClutterAgeFilter::any, {"big", "first", "second"}},
        LargeCase{"modified exactly at the cut-off passes, a second later does not",
                  {item("at", 60, monthCut), item("after", 60, monthCut.addSecs(1))},
                  50, ClutterAgeFilter::month1, {"at"}},
        LargeCase{"a last-opened date wins over the modification date",
                  {item("openedRecently", 60, kNow.addYears(-2), kNow.addDays(-2)),
                   item("openedLongAgo", 60, kNow, kNow.addYears(-2))},
                  50, ClutterAgeFilter::year1, {"openedLongAgo"}},
        LargeCase{"six months back", {item("old", 60, kNow.addMonths(-7)), item("new", 60, kNow.addMonths(-5))},
                  50, ClutterAgeFilter::month6, {"old"}}));

TEST(ClutterFilter, CutoffOfAMonthStaysInTheMonthBefore)
{
    // Going back from January must also change the year: one month gives 15 December 2023, three
    // months give 15 October 2023.
    const QDateTime now = QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::LocalTime);
    const std::optional<QDateTime> cut = ClutterFilter::cutoff(ClutterAgeFilter::month1, now);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->toLocalTime().date(), QDate(2023, 12, 15));
    const QDateTime endOfMarch = QDateTime(QDate(2024, 3, 31), QTime(12, 0), Qt::LocalTime);
    EXPECT_EQ(ClutterFilter::cutoff(DownloadsAgeFilter::month1, endOfMarch)->toLocalTime().date(), QDate(2024, 2, 29));
    // No age limit is an empty optional, not a very old date.
    EXPECT_FALSE(ClutterFilter::cutoff(ClutterAgeFilter::any, now).has_value());
    EXPECT_EQ(ClutterFilter::cutoff(DownloadsAgeFilter::month3, now)->toLocalTime().date(), QDate(2023, 10, 15));
}

TEST(ClutterFilter, DownloadsUseTheDateAddedElseCreated)
{
    // All three are modified at kNow, so that date cannot let them pass. addedOld has a fresh
    // creation date and passes through its date added; createdOld has no date added and passes
    // through its creation date.
    const QList<ClutterItem> items{
        item("addedOld", 1, kNow, std::nullopt, ClutterKind::image, kNow.addYears(-2), kNow),
        item("createdOld", 1, kNow, std::nullopt, ClutterKind::image, std::nullopt, kNow.addYears(-2)),
        item("new", 1, kNow, std::nullopt, ClutterKind::image, std::nullopt, kNow.addDays(-1)),
    };
    EXPECT_EQ(names(ClutterFilter::downloads(items, DownloadsAgeFilter::year1, kNow)),
              (QStringList{"addedOld", "createdOld"}));
    // Without an age limit the list comes back whole and in input order.
    EXPECT_EQ(ClutterFilter::downloads(items, DownloadsAgeFilter::any, kNow), items);
}

TEST(ClutterFilter, GroupsByKindOldestFirst)
{
    // The folder comes first in the input but its group is expected last, so groups do not follow
    // input order. The images were created 9, 5, 5 and 1 days back, and the two at 5 must keep
    // their input order.
    const QList<ClutterItem> items{
        item("folder", 5, kNow, std::nullopt, ClutterKind::other, std::nullopt, kNow.addDays(-1)),
        item("photoNew", 2, kNow, std::nullopt, ClutterKind::image, std::nullopt, kNow.addDays(-1)),
        item("photoOld", 3, kNow, std::nullopt, ClutterKind::image, std::nullopt, kNow.addDays(-9)),
        item("photoTieA", 1, kNow, std::nullopt, ClutterKind::image, std::nullopt, kNow.addDays(-5)),
        item("photoTieB", 1, kNow, std::nullopt, ClutterKind::image, std::nullopt, kNow.addDays(-5)),
    };
    const QList<ClutterFilter::Group> groups = ClutterFilter::grouped(items);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].kind, ClutterKind::image);
    EXPECT_EQ(names(groups[0].items), (QStringList{"photoOld", "photoTieA", "photoTieB", "photoNew"}));
    EXPECT_EQ(groups[0].totalBytes, 7u);
    EXPECT_EQ(groups[1].kind, ClutterKind::other);
    EXPECT_TRUE(ClutterFilter::grouped({}).isEmpty());
}

TEST(ClutterFilter, RawValuesOnlyOfTheirOwnEnum)
{
    // Each enum has a step the other lacks: month6 belongs to ClutterAgeFilter, month3 to
    // DownloadsAgeFilter. The wrong one must give nothing rather than a near match.
    EXPECT_FALSE(ClutterFilter::downloadsAgeFromRawValue(u"month6").has_value());
    EXPECT_FALSE(ClutterFilter::ageFromRawValue(u"month3").has_value());
    EXPECT_FALSE(ClutterFilter::sizeFromRawValue(75'000'000).has_value());
    EXPECT_EQ(ClutterFilter::sizeFromRawValue(500'000'000), ClutterSizeFilter::mb500);
    EXPECT_EQ(ClutterFilter::tabFromRawValue(u"duplicates"), ClutterTab::duplicates);
    EXPECT_FALSE(ClutterFilter::tabFromRawValue(u"Duplicates").has_value());
    EXPECT_EQ(ClutterFilter::sizeLabel(ClutterSizeFilter::mb100), QStringLiteral("Over 100 MB"));
    EXPECT_EQ(ClutterFilter::sizeLabel(ClutterSizeFilter::gb1), QStringLiteral("Over 1 GB"));
}

struct RelativeCase {
    const char* label;
    qint64 secondsAgo;
    const char* expected;
};

void PrintTo(const RelativeCase& c, std::ostream* os)
{
    *os << c.label;
}

class RelativeDate : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(RelativeDate, NamesTheLargestUnit)
{
    const QDateTime now = QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::LocalTime);
    EXPECT_EQ(DisplayText::relative(now.addSecs(-GetParam().secondsAgo), now), QString::fromUtf8(GetParam().expected));
}

// The largest unit that fits counts and the rest is dropped: 8 days are one week, 15 days two
// weeks, 95 days three months. A negative secondsAgo lies in the future, since subtracting it
// moves forward from now.
INSTANTIATE_TEST_SUITE_P(Cases, RelativeDate,
                         ::testing::Values(RelativeCase{"now", 0, "now"},
                                           RelativeCase{"seconds", 30, "30 seconds ago"},
                                           RelativeCase{"one hour", 3600, "1 hour ago"},
                                           RelativeCase{"yesterday", 86400 + 60, "yesterday"},
                                           RelativeCase{"days", 3 * 86400, "3 days ago"},
                                           RelativeCase{"last week", 8 * 86400, "last week"},
                                           RelativeCase{"weeks", 15 * 86400, "2 weeks ago"},
                                           RelativeCase{"months", 95 * 86400, "3 months ago"},
                                           RelativeCase{"last year", 400 * 86400, "last year"},
                                           RelativeCase{"future", -2 * 86400, "in 2 days"}));

TEST(DisplayText, DateIsTheLabelABlankAndTheRelativeDate)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Five seconds more than a day, so the distance is past one full day.
    EXPECT_EQ(DisplayText::date(QStringLiteral("Added"), now.addDays(-1).addSecs(-5), now),
              QStringLiteral("Added yesterday"));
    EXPECT_TRUE(DisplayText::date(QString(), now, now).startsWith(u' '));
}

} // namespace
