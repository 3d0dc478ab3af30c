#include "shared/ActivityLog.h"
#include "shared/ActivityStore.h"
#include "shared/OperationLogger.h"

#include "FixtureFiles.h"
#include "SmallDisk.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

ActivityEntry entry(const char* date, ActivitySource source = ActivitySource::smartCare, quint64 freed = 0)
{
    ActivityEntry made;
    made.date = utc(date);
    made.source = source;
    made.freedBytes = freed;
    return made;
}

class ActivityLogTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString support() const { return dir.filePath(QStringLiteral("home/Library/Application Support/Brimvel")); }
    QString file() const { return support() + QStringLiteral("/activity.json"); }
    QString aside() const { return file() + QStringLiteral(".bak"); }
};

TEST_F(ActivityLogTest, AnEmptyHistoryHasNoFigures)
{
    ActivityLog log(file());
    ASSERT_TRUE(log.entries());  // a missing file is read: an empty history
    EXPECT_TRUE(log.entries()->isEmpty());
    EXPECT_EQ(ActivityLog::totalFreed(*log.entries()), 0u);
    EXPECT_TRUE(ActivityLog::recent(*log.entries()).isEmpty());
    EXPECT_EQ(log.lastCare(), LastCare{});
    EXPECT_FALSE(log.lastCare()->daysTo(utc("2024-03-09T12:00:00Z")).has_value());
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(ActivityLogTest, FirstAppendMakesTheFolderAndWritesTheExactForm)
{
    ActivityLog log(file());
    int changes = 0;
    log.onChange = [&] { ++changes; };

    ActivityEntry care = entry("2024-03-09T14:05:33.750Z", ActivitySource::smartCare, 1'500'000'000);
    care.tasksDone = 2;
    care.healthBefore = 55;
    care.healthAfter = 90;
    log.append(care);
    ActivityEntry removal = entry("2024-03-10T08:00:00+02:00", ActivitySource::protection, 0);
    removal.tasksFailed = 1;
    log.append(removal);

    EXPECT_EQ(changes, 2);
    EXPECT_EQ(FixtureFiles::read(file()), QByteArray(R"({
    "entries": [
        {
            "date": "2024-03-09T14:05:33Z",
            "freedBytes": 1500000000,
            "healthAfter": 90,
            "healthBefore": 55,
            "source": "smartCare",
            "tasksDone": 2,
            "tasksFailed": 0
        },
        {
            "date": "2024-03-10T06:00:00Z",
            "freedBytes": 0,
            "healthAfter": 0,
            "healthBefore": 0,
            "source": "protection",
            "tasksDone": 0,
            "tasksFailed": 1
        }
    ],
    "version": 1
}
)"));

    ActivityLog reread(file());
    ASSERT_EQ(reread.entries().value().size(), 2);
    EXPECT_EQ(reread.entries().value().at(0).date, utc("2024-03-09T14:05:33Z"));  // fractions are not kept
    EXPECT_EQ(reread.entries().value().at(1), removal);
}

TEST_F(ActivityLogTest, RecentIsTheTwentyNewestNewestFirstAndStable)
{
    ActivityLog log(file());
    QDateTime start = utc("2024-01-01T00:00:00Z");
    for (int index = 0; index < 25; ++index) {
        ActivityEntry made;
        made.date = start.addDays(index * 7 % 25);  // stored out of date order
        made.freedBytes = quint64(index);
        log.append(made);
    }
    ActivityEntry twin;
    twin.date = start.addDays(24);
    twin.freedBytes = 100;
    log.append(twin);  // same date as an earlier entry: stays after it

    const QList<ActivityEntry> recent = ActivityLog::recent(log.entries().value());
    ASSERT_EQ(recent.size(), 20);
    EXPECT_EQ(recent.at(0).date, start.addDays(24));
    EXPECT_NE(recent.at(0).freedBytes, 100u);
    EXPECT_EQ(recent.at(1).freedBytes, 100u);
    for (qsizetype index = 1; index < recent.size(); ++index)
        EXPECT_GE(recent.at(index - 1).date, recent.at(index).date);
    EXPECT_EQ(recent.last().date, start.addDays(6));
    EXPECT_EQ(ActivityLog::totalFreed(log.entries().value()), 300u + 100u);
}

TEST_F(ActivityLogTest, TheLatestEntryOfAnySourceIsTheLastCare)
{
    ActivityLog log(file());
    log.append(entry("2024-03-01T10:00:00Z", ActivitySource::smartCare));
    log.append(entry("2024-03-05T10:00:00Z", ActivitySource::clutter));
    log.append(entry("2024-03-03T10:00:00Z", ActivitySource::clean));
    EXPECT_EQ(log.lastCare(), LastCare{utc("2024-03-05T10:00:00Z")});
}

struct DaysCase {
    const char* label;
    const char* last;
    const char* now;
    const char* zone;
    qint64 days;
};

void PrintTo(const DaysCase& value, std::ostream* out)
{
    *out << value.label;
}

class DaysSinceLastCare : public ActivityLogTest, public testing::WithParamInterface<DaysCase> {};

TEST_P(DaysSinceLastCare, CountsWholeCalendarDays)
{
    const QTimeZone zone(QByteArray(GetParam().zone));
    if (!zone.isValid())
        GTEST_SKIP() << "time zone data missing for " << GetParam().zone;
    ActivityLog log(file());
    log.append(entry(GetParam().last));
    EXPECT_EQ(log.lastCare().value().daysTo(utc(GetParam().now), zone), GetParam().days);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DaysSinceLastCare,
    testing::Values(DaysCase{"twentyThreeHours", "2024-03-09T01:00:00Z", "2024-03-10T00:00:00Z", "UTC", 0},
                    DaysCase{"exactlyOneDay", "2024-03-09T01:00:00Z", "2024-03-10T01:00:00Z", "UTC", 1},
                    DaysCase{"fortyNineHours", "2024-03-09T01:00:00Z", "2024-03-11T02:00:00Z", "UTC", 2},
                    DaysCase{"inTheFuture", "2024-03-12T01:00:00Z", "2024-03-10T00:00:00Z", "UTC", 0},
                    // 23 real hours across the spring change are one calendar day.
                    DaysCase{"acrossDaylightSaving", "2024-03-30T11:00:00Z", "2024-03-31T10:00:00Z",
                             "Europe/Berlin", 1}));

TEST_F(ActivityLogTest, AnyIntegerVersionLoadsAndTheNextSaveWritesVersionOne)
{
    ASSERT_TRUE(FixtureFiles::write(file(), R"({"version": 7, "entries": []})"));
    ActivityLog log(file());
    EXPECT_TRUE(log.entries().value().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(aside()));
    EXPECT_TRUE(QFileInfo::exists(file()));

    log.append(entry("2024-03-09T14:05:33Z"));
    EXPECT_TRUE(FixtureFiles::read(file()).contains("\"version\": 1"));
}

TEST_F(ActivityLogTest, AnUnknownSourceLoadsAsCleanAndIsWrittenBackAsClean)
{
    ASSERT_TRUE(FixtureFiles::write(file(), R"({"version": 1, "entries": [{"date": "2024-03-09T14:05:33Z", "source": "turbo",
        "freedBytes": 10, "tasksDone": 0, "tasksFailed": -1, "healthBefore": 5.0, "healthAfter": 1e1,
        "extra": true}]})"));
    ActivityLog log(file());
    ASSERT_EQ(log.entries().value().size(), 1);
    EXPECT_EQ(log.entries().value().at(0).source, ActivitySource::clean);
    EXPECT_EQ(log.entries().value().at(0).tasksFailed, -1);  // signed counts may be negative
    EXPECT_EQ(log.entries().value().at(0).healthBefore, 5);
    EXPECT_EQ(log.entries().value().at(0).healthAfter, 10);

    log.append(entry("2024-03-10T00:00:00Z"));
    const QByteArray saved = FixtureFiles::read(file());
    EXPECT_TRUE(saved.contains("\"source\": \"clean\""));
    EXPECT_FALSE(saved.contains("turbo"));
}

// What a run moved to the Trash and left there is kept apart from what it freed, under
// "trashedBytes", written only where it is not 0: an entry without it (every entry written
// before it was kept) reads as one that left nothing in the Trash, and one whose figure does
// not read as a byte count reads the same rather than setting the history aside. The totals
// count what was freed, and apart what of it lies in the Trash.
TEST_F(ActivityLogTest, WhatARunLeftInTheTrashIsKeptApartAndOlderEntriesReadWithoutIt)
{
    ASSERT_TRUE(FixtureFiles::write(file(), R"({"version": 1, "entries": [
        {"date": "2024-03-07T10:00:00Z", "source": "clutter", "freedBytes": 500, "tasksDone": 0, "tasksFailed": 0,
         "healthBefore": 50, "healthAfter": 60, "trashedBytes": 500},
        {"date": "2024-03-08T10:00:00Z", "source": "clean", "freedBytes": 300, "tasksDone": 0, "tasksFailed": 0,
         "healthBefore": 50, "healthAfter": 60},
        {"date": "2024-03-09T10:00:00Z", "source": "clean", "freedBytes": 200, "tasksDone": 0, "tasksFailed": 0,
         "healthBefore": 50, "healthAfter": 60, "trashedBytes": "lots"}]})"));
    ActivityLog log(file());
    ASSERT_EQ(log.entries().value().size(), 3);
    EXPECT_EQ(log.entries()->at(0).trashedBytes, 500u);
    EXPECT_EQ(log.entries()->at(1).trashedBytes, 0u);
    EXPECT_EQ(log.entries()->at(2).trashedBytes, 0u);
    EXPECT_EQ(ActivityLog::totalFreed(*log.entries()), 1000u);
    EXPECT_EQ(ActivityLog::totalTrashed(*log.entries()), 500u);
    EXPECT_FALSE(QFileInfo::exists(aside()));

    ActivityEntry mixed = entry("2024-03-10T10:00:00Z", ActivitySource::clean, 4000);
    mixed.trashedBytes = 1000;
    log.append(mixed);
    log.append(entry("2024-03-11T10:00:00Z", ActivitySource::smartCare, 2000));
    const QByteArray saved = FixtureFiles::read(file());
    EXPECT_EQ(saved.count("\"trashedBytes\""), 2) << saved.toStdString();  // the first and the mixed one
    ActivityLog reread(file());
    ASSERT_EQ(reread.entries().value().size(), 5);
    EXPECT_EQ(reread.entries()->at(3), mixed);
    EXPECT_EQ(reread.entries()->at(4).trashedBytes, 0u);
    EXPECT_EQ(ActivityLog::totalTrashed(*reread.entries()), 1500u);
}

// A removal that deletes from the Trash what earlier runs had moved there keeps apart, under
// "trashedEarlierBytes" (written only where it is not 0), what of its freed bytes that was:
// those bytes left the disk now and count once, as freed by it, no longer as lying in the
// Trash. An entry without it (every entry written before it was kept) deleted nothing moved
// there earlier; one whose figure does not read as a byte count reads the same rather than
// setting the history aside. A figure larger than what is said to lie in the Trash (runs of
// an older version moved it there and said nothing) leaves nothing there, never less.
TEST_F(ActivityLogTest, WhatARemovalDeletedOfEarlierMovesCountsOnceAsFreed)
{
    ASSERT_TRUE(FixtureFiles::write(file(), R"({"version": 1, "entries": [
        {"date": "2024-03-07T10:00:00Z", "source": "clutter", "freedBytes": 500, "tasksDone": 0, "tasksFailed": 0,
         "healthBefore": 50, "healthAfter": 60, "trashedBytes": 500},
        {"date": "2024-03-08T10:00:00Z", "source": "clutter", "freedBytes": 300, "tasksDone": 0, "tasksFailed": 0,
         "healthBefore": 50, "healthAfter": 60, "trashedBytes": 300},
        {"date": "2024-03-09T10:00:00Z", "source": "clean", "freedBytes": 2000, "tasksDone": 0, "tasksFailed": 0,
         "healthBefore": 50, "healthAfter": 60, "trashedEarlierBytes": 500},
        {"date": "2024-03-10T10:00:00Z", "source": "clean", "freedBytes": 100, "tasksDone": 0, "tasksFailed": 0,
         "healthBefore": 50, "healthAfter": 60, "trashedEarlierBytes": "lots"}]})"));
    ActivityLog log(file());
    ASSERT_EQ(log.entries().value().size(), 4);
    EXPECT_EQ(log.entries()->at(2).trashedEarlierBytes, 500u);
    EXPECT_EQ(log.entries()->at(3).trashedEarlierBytes, 0u);
    EXPECT_FALSE(QFileInfo::exists(aside()));
    // The first run's 500 bytes left the disk with the third: freed once, no longer moved.
    EXPECT_EQ(ActivityLog::totalLeftTheDisk(*log.entries()), 2100u);
    EXPECT_EQ(ActivityLog::totalTrashed(*log.entries()), 300u);

    ActivityEntry emptying = entry("2024-03-11T10:00:00Z", ActivitySource::clean, 900);
    emptying.trashedEarlierBytes = 900;
    log.append(emptying);
    log.append(entry("2024-03-12T10:00:00Z", ActivitySource::smartCare, 2000));
    const QByteArray saved = FixtureFiles::read(file());
    EXPECT_EQ(saved.count("\"trashedEarlierBytes\""), 2) << saved.toStdString();  // the third and the new one
    ActivityLog reread(file());
    ASSERT_EQ(reread.entries().value().size(), 6);
    EXPECT_EQ(reread.entries()->at(4), emptying);
    EXPECT_EQ(reread.entries()->at(5).trashedEarlierBytes, 0u);
    EXPECT_EQ(ActivityLog::totalTrashed(*reread.entries()), 0u);
    EXPECT_EQ(ActivityLog::totalLeftTheDisk(*reread.entries()), 2100u + 900 + 2000);
}

struct UnreadableCase {
    const char* label;
    const char* text;
};

void PrintTo(const UnreadableCase& value, std::ostream* out)
{
    *out << value.label;
}

class UnreadableHistory : public ActivityLogTest, public testing::WithParamInterface<UnreadableCase> {};

#define ENTRY_WITH(fields) \
    "{\"version\": 1, \"entries\": [{\"date\": \"2024-03-09T14:05:33Z\", \"source\": \"clean\", " fields "}]}"

// Set aside whole, beside an earlier set-aside copy, which stays as it was; the log says
// the reading failed, in the form of every line of the log: with the entries the history
// holds and no bytes.
TEST_P(UnreadableHistory, IsSetAsideWholeAndTheHistoryStartsEmpty)
{
    ASSERT_TRUE(FixtureFiles::write(aside(), "an older copy"));
    ASSERT_TRUE(FixtureFiles::write(file(), GetParam().text));
    const QDateTime now = utc("2024-03-09T14:05:33Z");
    OperationLogger logger({dir.filePath(QStringLiteral("logs")), [now] { return now; }, QTimeZone::utc()});

    ActivityLog log(file(), &logger);
    EXPECT_TRUE(log.entries().value().isEmpty());
    const QString logged = QString::fromUtf8(FixtureFiles::read(logger.logFileURL()));
    EXPECT_TRUE(logged.startsWith(QStringLiteral("[2024-03-09 14:05:33] [Activity] Read history 0 items (Zero KB) \u2014 Failed: ")))
        << logged.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_EQ(FixtureFiles::read(aside() + QStringLiteral("-2")), QByteArray(GetParam().text));
    EXPECT_EQ(FixtureFiles::read(aside()), QByteArray("an older copy"));

    log.append(entry("2024-03-09T14:05:33Z"));
    ASSERT_EQ(ActivityLog(file()).entries().value().size(), 1);
    EXPECT_EQ(FixtureFiles::read(aside() + QStringLiteral("-2")), QByteArray(GetParam().text));
    EXPECT_EQ(FixtureFiles::read(aside()), QByteArray("an older copy"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableHistory,
    testing::Values(
        UnreadableCase{"missingHealthAfter",
                       ENTRY_WITH("\"freedBytes\": 1, \"tasksDone\": 0, \"tasksFailed\": 0, \"healthBefore\": 0")},
        UnreadableCase{"notJson", "{\"version\": 1, \"entries\": ["},
        UnreadableCase{"emptyFile", ""},
        UnreadableCase{"topLevelArray", "[]"},
        UnreadableCase{"missingVersion", "{\"entries\": []}"},
        UnreadableCase{"fractionalVersion", "{\"version\": 1.5, \"entries\": []}"},
        UnreadableCase{"entriesNotAList", "{\"version\": 1, \"entries\": {}}"},
        UnreadableCase{"negativeBytes", ENTRY_WITH("\"freedBytes\": -1, \"tasksDone\": 0, \"tasksFailed\": 0, "
                                                   "\"healthBefore\": 0, \"healthAfter\": 0")},
        UnreadableCase{"fractionalCount", ENTRY_WITH("\"freedBytes\": 1, \"tasksDone\": 0.5, \"tasksFailed\": 0, "
                                                     "\"healthBefore\": 0, \"healthAfter\": 0")},
        UnreadableCase{"bytesBeyondRange",
                       ENTRY_WITH("\"freedBytes\": 99999999999999999999, \"tasksDone\": 0, \"tasksFailed\": 0, "
                                  "\"healthBefore\": 0, \"healthAfter\": 0")},
        UnreadableCase{"numberAsText", ENTRY_WITH("\"freedBytes\": \"1\", \"tasksDone\": 0, \"tasksFailed\": 0, "
                                                  "\"healthBefore\": 0, \"healthAfter\": 0")},
        UnreadableCase{"sourceNotText",
                       "{\"version\": 1, \"entries\": [{\"date\": \"2024-03-09T14:05:33Z\", \"source\": 1, "
                       "\"freedBytes\": 1, \"tasksDone\": 0, \"tasksFailed\": 0, \"healthBefore\": 0, "
                       "\"healthAfter\": 0}]}"},
        UnreadableCase{"dateWithFraction",
                       "{\"version\": 1, \"entries\": [{\"date\": \"2024-03-09T14:05:33.5Z\", \"source\": \"clean\", "
                       "\"freedBytes\": 1, \"tasksDone\": 0, \"tasksFailed\": 0, \"healthBefore\": 0, "
                       "\"healthAfter\": 0}]}"},
        UnreadableCase{"dateWithoutZone",
                       "{\"version\": 1, \"entries\": [{\"date\": \"2024-03-09T14:05:33\", \"source\": \"clean\", "
                       "\"freedBytes\": 1, \"tasksDone\": 0, \"tasksFailed\": 0, \"healthBefore\": 0, "
                       "\"healthAfter\": 0}]}"},
        UnreadableCase{"impossibleDate",
                       "{\"version\": 1, \"entries\": [{\"date\": \"2024-02-30T14:05:33Z\", \"source\": \"clean\", "
                       "\"freedBytes\": 1, \"tasksDone\": 0, \"tasksFailed\": 0, \"healthBefore\": 0, "
                       "\"healthAfter\": 0}]}"}));

TEST_F(ActivityLogTest, AFailedSaveIsLoggedAndTheEntryStaysInMemory)
{
    // The history's folder cannot be made: a file stands where it should be.
    const QString blocked = dir.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(FixtureFiles::write(blocked, "x"));
    const QString logs = dir.filePath(QStringLiteral("logs"));
    const QDateTime now = utc("2024-03-09T14:05:33Z");
    OperationLogger logger({logs, [now] { return now; }, QTimeZone::utc()});

    ActivityLog log(blocked + QStringLiteral("/activity.json"), &logger);
    int changes = 0;
    log.onChange = [&] { ++changes; };
    log.append(entry("2024-03-09T14:05:33Z"));

    EXPECT_EQ(log.entries().value().size(), 1);
    EXPECT_EQ(changes, 1);
    const QString line = QString::fromUtf8(FixtureFiles::read(logger.logFileURL()));
    EXPECT_TRUE(line.startsWith(
        QStringLiteral("[2024-03-09 14:05:33] [Activity] Save history 1 item (Zero KB) \u2014 Failed: ")))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(u'\n'));
    EXPECT_GT(line.size(), 80);  // the failure is described
}

// An unreadable history that cannot be set aside (every name a set-aside copy may take is
// taken: earlier copies are never written over) is never written over either: the save is
// refused and logged, and the file keeps its bytes.
TEST_F(ActivityLogTest, AnUnreadableHistoryThatCannotBeSetAsideIsNotWrittenOver)
{
    ASSERT_TRUE(FixtureFiles::write(aside() + QStringLiteral("/kept"), "a folder in the way"));
    for (int counter = 2; counter < 1000; ++counter)
        ASSERT_TRUE(FixtureFiles::write(aside() + QStringLiteral("-%1").arg(counter), "an earlier copy"));
    ASSERT_TRUE(FixtureFiles::write(file(), "{\"version\": 1, \"entries\": ["));
    const QDateTime now = utc("2024-03-09T14:05:33Z");
    OperationLogger logger({dir.filePath(QStringLiteral("logs")), [now] { return now; }, QTimeZone::utc()});

    ActivityLog log(file(), &logger);
    log.append(entry("2024-03-09T14:05:33Z"));

    EXPECT_EQ(FixtureFiles::read(file()), QByteArray("{\"version\": 1, \"entries\": ["));
    EXPECT_EQ(log.entries().value().size(), 1);
    const QString line = QString::fromUtf8(FixtureFiles::read(logger.logFileURL()));
    EXPECT_TRUE(line.contains(QStringLiteral("could not be set aside"))) << line.toStdString();
}

// The application's history saves off the main thread: every save lands, in order, and
// what is on the disk after flush() is the whole history as a log made anew reads it.
TEST_F(ActivityLogTest, BackgroundSavesLandInOrderByFlush)
{
    QList<ActivityEntry> appended;
    {
        ActivityLog log(file());
        log.setSavesInBackground(true);
        for (int day = 1; day <= 28; ++day) {
            const QByteArray date = QStringLiteral("2024-02-%1T08:00:00Z").arg(day, 2, 10, QLatin1Char('0')).toLatin1();
            log.append(entry(date.constData(), ActivitySource::clean, quint64(day) * 1000));
        }
        appended = log.entries().value();
        ActivityLog::flush();
        EXPECT_EQ(ActivityLog(file()).entries(), appended) << "on the disk once flushed";

        log.append(entry("2024-03-01T08:00:00Z"));
        appended = log.entries().value();
    }
    // The log waits for its own saves when it goes.
    ActivityLog reread(file());
    ASSERT_EQ(reread.entries().value().size(), 29);
    EXPECT_EQ(reread.entries(), appended);

    // A log kept in the foreground writes before append() returns.
    reread.append(entry("2024-03-02T08:00:00Z"));
    EXPECT_TRUE(FixtureFiles::read(file()).contains("2024-03-02T08:00:00"));
}

TEST_F(ActivityLogTest, AFailedBackgroundSaveIsLoggedOnceFlushed)
{
    const QString blocked = dir.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(FixtureFiles::write(blocked, "x"));
    const QDateTime now = utc("2024-03-09T14:05:33Z");
    OperationLogger logger({dir.filePath(QStringLiteral("logs")), [now] { return now; }, QTimeZone::utc()});

    ActivityLog log(blocked + QStringLiteral("/activity.json"), &logger);
    log.setSavesInBackground(true);
    log.append(entry("2024-03-09T14:05:33Z"));
    ActivityLog::flush();

    EXPECT_EQ(log.entries().value().size(), 1);
    EXPECT_TRUE(QString::fromUtf8(FixtureFiles::read(logger.logFileURL()))
                    .startsWith(QStringLiteral("[2024-03-09 14:05:33] [Activity] Save history 1 item (Zero KB) \u2014 Failed: ")));
}

// A save on a full disk leaves the history on the disk as it was (never an empty file) and
// says so in the operation log, kept on another disk; the entry stays in memory.
TEST_F(ActivityLogTest, ASaveOnAFullDiskLeavesTheFileAsItWas)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString history = disk.filePath(QStringLiteral("activity.json"));
    const QDateTime now = utc("2024-03-09T14:05:33Z");
    OperationLogger logger({dir.filePath(QStringLiteral("logs")), [now] { return now; }, QTimeZone::utc()});
    ActivityLog log(history, &logger);
    log.append(entry("2024-03-01T08:00:00Z"));
    const QByteArray before = FixtureFiles::read(history);
    ASSERT_TRUE(disk.fill());

    log.append(entry("2024-03-09T14:05:33Z"));

    EXPECT_EQ(FixtureFiles::read(history), before);
    EXPECT_EQ(log.entries().value().size(), 2);
    EXPECT_EQ(ActivityLog(history, &logger).entries().value().size(), 1);
    const QString line = QString::fromUtf8(FixtureFiles::read(logger.logFileURL()));
    EXPECT_TRUE(line.contains(QStringLiteral("[Activity] Save history 2 items (Zero KB) \u2014 Failed: ")))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("No space left on device"))) << line.toStdString();
}

TEST_F(ActivityLogTest, StoreMirrorsTheLogAndTellsObserversOnlyOfRealChanges)
{
    ActivityStore store(file());
    QSignalSpy changed(&store, &ActivityStore::entriesChanged);

    store.log().append(entry("2024-03-09T14:05:33Z", ActivitySource::clean, 2'000));
    store.log().append(entry("2024-03-10T14:05:33Z", ActivitySource::clutter, 3'000));

    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(store.entries(), store.log().entries());
    EXPECT_EQ(store.count(), 2);
    EXPECT_EQ(store.totalFreed(), 5'000u);
    EXPECT_EQ(store.lastCare(), LastCare{utc("2024-03-10T14:05:33Z")});
    EXPECT_EQ(store.property("lastCareDate").toDateTime(), utc("2024-03-10T14:05:33Z"));
    const QVariantList recent = store.property("recent").toList();
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent.at(0).toMap().value(QStringLiteral("source")).toString(), QStringLiteral("clutter"));
    EXPECT_EQ(recent.at(0).toMap().value(QStringLiteral("freedBytes")).toULongLong(), 3'000u);

    store.setEntries(store.log().entries());
    EXPECT_EQ(changed.count(), 2);

    ActivityStore reopened(file());
    EXPECT_EQ(reopened.count(), 2);
    EXPECT_FALSE(ActivityStore(dir.filePath(QStringLiteral("none.json"))).property("lastCareDate").toDateTime().isValid());
}

} // namespace
