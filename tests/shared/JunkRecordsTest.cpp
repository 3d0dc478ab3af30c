/*
 * Checks the age text of an installer file and the equality of junk candidates. The age tests pin
 * a moment, place the modification date relative to it and pass that moment to age(), so the
 * results do not depend on when they run; one test reads the real clock instead. A parameterised
 * table covers the unit boundaries, and separate tests cover milliseconds, a null date and the
 * wait until the text may change.
 */
#include "shared/InstallerFile.h"
#include "shared/JunkCandidate.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct AgeCase {
    qint64 secondsAgo;
    const char* age;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AgeCase; failures then show the case in readable form.
void PrintTo(const AgeCase& value, std::ostream* out)
{
    *out << value.secondsAgo << " s ago -> " << value.age;
}

class InstallerAge : public testing::TestWithParam<AgeCase> {};

TEST_P(InstallerAge, FollowsTheMinuteTable)
{
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    InstallerFile file;
    // A negative secondsAgo puts the date ahead of now.
    file.modified = now.addSecs(-GetParam().secondsAgo);
    EXPECT_EQ(file.age(now), QString::fromUtf8(GetParam().age));
}

constexpr qint64 minute = 60;

// Rows sit in pairs on both sides of a boundary, since units are cut off, not rounded. A month
// counts as 43,200 minutes (30 days) and a year as 525,600 (365 days), so 525,599 / 43,200 gives
// 12 months just before the first year.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallerAge,
    testing::Values(AgeCase{0, "Just now"}, AgeCase{59, "Just now"}, AgeCase{minute, "1 minute ago"},
                    AgeCase{2 * minute - 1, "1 minute ago"}, AgeCase{2 * minute, "2 minutes ago"},
                    AgeCase{20 * minute, "20 minutes ago"}, AgeCase{59 * minute + 59, "59 minutes ago"},
                    AgeCase{-3600, "Just now"},  // in the future
                    AgeCase{-59, "Just now"}, AgeCase{60 * minute, "1 hour ago"},
                    AgeCase{119 * minute + 59, "1 hour ago"}, AgeCase{120 * minute, "2 hours ago"},
                    AgeCase{1'439 * minute, "23 hours ago"}, AgeCase{1'440 * minute, "1 day ago"},
                    AgeCase{2'879 * minute, "1 day ago"}, AgeCase{2'880 * minute, "2 days ago"},
                    AgeCase{10'079 * minute, "6 days ago"}, AgeCase{10'080 * minute, "1 week ago"},
                    AgeCase{20'159 * minute, "1 week ago"}, AgeCase{20'160 * minute, "2 weeks ago"},
                    AgeCase{43'199 * minute, "4 weeks ago"}, AgeCase{43'200 * minute, "1 month ago"},
                    AgeCase{86'399 * minute, "1 month ago"}, AgeCase{86'400 * minute, "2 months ago"},
                    AgeCase{525'599 * minute, "12 months ago"}, AgeCase{525'600 * minute, "1 year ago"},
                    AgeCase{1'051'199 * minute, "1 year ago"}, AgeCase{1'051'200 * minute, "2 years ago"},
                    AgeCase{10'000'000 * minute, "19 years ago"}));

TEST(InstallerFile, FractionsOfAMinuteAreDropped)
{
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    InstallerFile file;
    // 7,199,999 ms is 119 whole minutes, hence 1 hour; rounding to the nearest minute would give
    // 120 and read 2 hours.
    file.modified = now.addMSecs(-(120 * 60'000 - 1));  // a millisecond short of two hours
    EXPECT_EQ(file.age(now), QStringLiteral("1 hour ago"));
}

TEST(InstallerFile, AgeWithoutArgumentsReadsTheClock)
{
    InstallerFile file;
    // The extra half hour keeps the text at 3 hours although the clock moves on before age() reads
    // it.
    file.modified = QDateTime::currentDateTimeUtc().addSecs(-(3 * 3600 + 30));
    EXPECT_EQ(file.age(), QStringLiteral("3 hours ago"));
    // A null date has no age to count and reads like a fresh one.
    file.modified = QDateTime();
    EXPECT_EQ(file.age(), QStringLiteral("Just now"));
}

// The wait until the text can read differently: the next whole minute since the date,
// whatever the unit the text counts in (under an hour it does turn over then); a date
// ahead, until it is reached.
TEST(InstallerFile, TheAgeCanTurnOverOnlyAtTheNextWholeMinute)
{
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    InstallerFile file;
    for (const auto& [ago, wait] : QList<std::pair<qint64, qint64>>{
             {0, 60'000}, {1'000, 59'000}, {59'999, 1}, {60'000, 60'000}, {3 * 3600'000 + 20'000, 40'000}}) {
        file.modified = now.addMSecs(-ago);
        EXPECT_EQ(file.msUntilAgeChanges(now), wait) << ago;
        if (wait > 1) {
            EXPECT_EQ(file.age(now.addMSecs(wait - 1)), file.age(now)) << ago;
        }
        // Past an hour a new minute need not change the text: 3 h 20 s waits 40 s and still reads
        // 3 hours, so that row skips this check.
        if (ago + wait < 3600'000) {
            EXPECT_NE(file.age(now.addMSecs(wait)), file.age(now)) << ago;
        }
    }
    // For a date ahead the wait is the full 90 s, not the 30 s to a whole minute.
    file.modified = now.addSecs(90);
    EXPECT_EQ(file.msUntilAgeChanges(now), 90'000);
}

TEST(JunkCandidate, EqualOnlyWhenEveryFieldIs)
{
    const JunkCandidate first{.path = QStringLiteral("/Users/me/Library/Caches/a"),
                              .size = 10,
                              .displayName = QStringLiteral("a"),
                              .category = QStringLiteral("User Caches"),
                              .bucket = JunkBucket::safe};
    // The copy keeps the id, which is why the two compare equal.
    JunkCandidate second = first;
    EXPECT_EQ(first, second);
    second.id = QUuid::createUuid();
    EXPECT_NE(first, second);  // same path, another candidate
    JunkCandidate third = first;
    third.bucket = JunkBucket::review;
    EXPECT_NE(first, third);
    EXPECT_NE(JunkCandidate().id, JunkCandidate().id);  // every candidate gets a fresh id
}

} // namespace
