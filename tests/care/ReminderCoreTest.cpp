/*
 * Checks when a care reminder is scheduled, moved, kept or removed, by running the real
 * ReminderCore against a fake notification centre. The fixture gives the core closures over its
 * own fields, so a test sets those fields, waits for refresh() and compares the core's
 * scheduledDate() with the entry pending in the fake. refresh() is a coroutine, which is why its
 * results are read only after QCoro::waitFor has driven it to its end. Two tests do without the
 * fixture: one leaves the care date to the shared history on disk, the other goes through
 * CareReminderAdapter and counts its signal.
 */
#include "care/CareServices.h"
#include "care/ReminderCore.h"

#include "CareFakes.h"
#include "QtPrinters.h"

#include "shared/ActivityStore.h"
#include "shared/OperationLogger.h"

#include "Waits.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using CareReminder::OverdueFallback;
using namespace Qt::StringLiterals;

class ReminderCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ReminderCore::Deps deps;
        // The closures read the fixture's fields at each call, so a test can change settings, care
        // date or clock between two refreshes without building a new core.
        deps.settings = [this] { return settings; };
        // The outer optional holds a value even when the field is empty: the core is told "there
        // was no care", which differs from getting no answer about the care.
        deps.lastCare = [this] { return std::optional<LastCare>(LastCare{lastCare}); };
        deps.now = [this] { return now; };
        deps.log = [this](const QString& line) { logged.append(line); };
        core = std::make_unique<ReminderCore>(notifications, deps);
        core->onChange = [this] { ++changes; };
    }

    std::optional<QDateTime> pendingDate() const
    {
        const auto found = notifications.pending.constFind(ReminderCore::identifier);
        if (found == notifications.pending.constEnd())
            return std::nullopt;
        return found->at;
    }

    FakeNotifications notifications;
    ReminderSettings settings{true, 7};
    // A fixed local time, so that due dates are counted in calendar days and do not depend on when
    // the test runs.
    QDateTime now = QDateTime(QDate(2024, 6, 10), QTime(15, 30), Qt::LocalTime);
    std::optional<QDateTime> lastCare;
    QStringList logged;
    int changes = 0;
    // Declared last and so destroyed first: the core refers to the notifications and its closures
    // to the fields above, which must outlive it.
    std::unique_ptr<ReminderCore> core;
};

TEST_F(ReminderCoreTest, TheReminderFollowsTheLastCareDate)
{
    // Three days and an hour back is 7 June 14:30, so with an interval of 7 days the reminder is
    // due on 14 June 14:30, still ahead of now.
    lastCare = now.addDays(-3).addSecs(-3600);
    QCoro::waitFor(core->refresh(OverdueFallback::nextInterval));
    const QDateTime due = lastCare->addDays(7);
    EXPECT_EQ(core->scheduledDate(), due);
    EXPECT_EQ(pendingDate(), due);
    EXPECT_EQ(due.time(), lastCare->time());
    ASSERT_FALSE(notifications.posted.isEmpty());
    EXPECT_EQ(notifications.posted.last().title, QStringLiteral("Time to clean up"));
    EXPECT_EQ(notifications.posted.last().body, QStringLiteral("Your Mac hasn't been cleaned in 7 days."));
    EXPECT_EQ(notifications.posted.last().category, QStringLiteral("com.brimvel.care"));
    EXPECT_FALSE(core->authorizationDenied());

    // A new care run: the reminder moves with it, still only one pending.
    lastCare = now;
    // The fallback plays no part here, because the new due date, 17 June 15:30, is not overdue.
    QCoro::waitFor(core->refresh(OverdueFallback::shortly));
    EXPECT_EQ(pendingDate(), now.addDays(7));
    EXPECT_EQ(notifications.pending.size(), 1);
    EXPECT_TRUE(logged.isEmpty());
}

struct OverdueCase {
    const char* name;
    int daysAgo;
    OverdueFallback fallback;
    qint64 expectedSecondsFromNow;
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const OverdueCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReminderOverdueTest : public ReminderCoreTest, public testing::WithParamInterface<OverdueCase> {};

TEST_P(ReminderOverdueTest, AnOverdueReminderUsesTheFallback)
{
    const OverdueCase c = GetParam();
    // Ten days back is 31 May, so the reminder was due on 7 June and is overdue. With shortly it
    // comes 60 seconds from now, with nextInterval a whole interval from now, on 17 June 15:30.
    // Seven days back makes it due exactly now, with 0 seconds left, and that already counts as
    // overdue.
    lastCare = now.addDays(-c.daysAgo);
    QCoro::waitFor(core->refresh(c.fallback));
    ASSERT_TRUE(core->scheduledDate().has_value());
    EXPECT_EQ(now.secsTo(*core->scheduledDate()), c.expectedSecondsFromNow);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReminderOverdueTest,
    testing::Values(OverdueCase{"TenDaysShortly", 10, OverdueFallback::shortly, 60},
                    OverdueCase{"TenDaysNextInterval", 10, OverdueFallback::nextInterval,
                                QDateTime(QDate(2024, 6, 10), QTime(15, 30)).secsTo(
                                    QDateTime(QDate(2024, 6, 17), QTime(15, 30)))},
                    OverdueCase{"DueThisVeryMomentIsOverdue", 7, OverdueFallback::shortly, 60}),
    [](const testing::TestParamInfo<OverdueCase>& param) { return std::string(param.param.name); });

TEST_F(ReminderCoreTest, RemindersOffOrNoCareRemoveThePendingReminder)
{
    lastCare = now.addDays(-1);
    QCoro::waitFor(core->refresh(OverdueFallback::shortly));
    // Without a pending reminder at this point, the removal checked below would prove nothing.
    ASSERT_TRUE(pendingDate().has_value());

    settings.enabled = false;
    QCoro::waitFor(core->refresh(OverdueFallback::shortly));
    EXPECT_EQ(pendingDate(), std::nullopt);
    EXPECT_EQ(core->scheduledDate(), std::nullopt);
    EXPECT_FALSE(core->authorizationDenied());

    settings.enabled = true;
    lastCare.reset();
    // The first refresh may have asked for permission, so the count starts again: with no care to
    // remind of, the user must not be asked at all.
    notifications.authorizationRequests = 0;
    QCoro::waitFor(core->refresh(OverdueFallback::shortly));
    EXPECT_EQ(pendingDate(), std::nullopt);
    EXPECT_EQ(notifications.authorizationRequests, 0);
}

TEST_F(ReminderCoreTest, DeniedPermissionIsRememberedUntilGranted)
{
    lastCare = now.addDays(-1);
    notifications.grantOnRequest = false;
    QCoro::waitFor(core->refresh(OverdueFallback::shortly));
    EXPECT_TRUE(core->authorizationDenied());
    EXPECT_EQ(pendingDate(), std::nullopt);
    // A refusal also cancels by identifier, so a reminder left from an earlier refresh cannot stay
    // behind.
    EXPECT_TRUE(notifications.cancelled.contains(ReminderCore::identifier));

    // Nothing but the answer changes. The next refresh asks again, clears the denied state and
    // schedules for 16 June, seven days after the care of 9 June.
    notifications.grantOnRequest = true;
    QCoro::waitFor(core->refresh(OverdueFallback::shortly));
    EXPECT_FALSE(core->authorizationDenied());
    EXPECT_EQ(pendingDate(), lastCare->addDays(7));
}

TEST_F(ReminderCoreTest, AFailedSchedulingIsLoggedAndLeavesNothingPending)
{
    lastCare = now.addDays(-1);
    notifications.failPosting = true;
    QCoro::waitFor(core->refresh(OverdueFallback::shortly));
    EXPECT_EQ(core->scheduledDate(), std::nullopt);
    EXPECT_EQ(logged, QStringList{QStringLiteral("Failed: The centre is closed.")});
}

// The line the operation log gets of it (the test's own home holds the log) has the log's
// count and size, as every line there: none scheduled, no bytes.
TEST_F(ReminderCoreTest, AFailedSchedulingsLogLineHasTheLogsCountAndSize)
{
    // The log closure is left unset, unlike in the fixture, so the failure goes to the shared
    // operation log that is read back below.
    ReminderCore::Deps deps;
    deps.settings = [this] { return settings; };
    deps.lastCare = [this] { return std::optional<LastCare>(LastCare{now.addDays(-1)}); };
    deps.now = [this] { return now; };
    ReminderCore logging(notifications, deps);
    notifications.failPosting = true;
    QCoro::waitFor(logging.refresh(OverdueFallback::shortly));

    QFile file(OperationLogger::shared().logFileURL());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.endsWith(u"] [Reminders] Schedule 0 items (Zero KB) \u2014 Failed: The centre is closed.\n"_s))
        << text.toStdString();
}

TEST_F(ReminderCoreTest, RefreshesRunOneAfterAnotherAndTheLastOneHolds)
{
    lastCare = now.addDays(-1);
    // The delay keeps the first posting under way while the second refresh is asked for.
    notifications.delayMs = 40;
    // A QCoro task starts at once and runs to its first suspension, so the interval is read before
    // this call returns.
    QCoro::Task<> first = core->refresh(OverdueFallback::shortly);
    settings.intervalDays = 30;  // the first refresh has read 7 already
    QCoro::Task<> second = core->refresh(OverdueFallback::shortly);
    QCoro::waitFor(std::move(second));
    // Only the second task was waited for. That the first is finished too shows that the second
    // queued behind it and did not overtake it.
    EXPECT_TRUE(first.isReady());
    ASSERT_EQ(notifications.posted.size(), 2);
    EXPECT_EQ(notifications.posted[0].body, QStringLiteral("Your Mac hasn't been cleaned in 7 days."));
    EXPECT_EQ(notifications.posted[1].body, QStringLiteral("Your Mac hasn't been cleaned in 30 days."));
    EXPECT_EQ(pendingDate(), lastCare->addDays(30));
    EXPECT_EQ(core->scheduledDate(), lastCare->addDays(30));
}

TEST_F(ReminderCoreTest, ScanHooksChangeNothing)
{
    lastCare = now.addDays(-1);
    QCoro::waitFor(core->refresh(OverdueFallback::shortly));
    const ReminderState before = core->state();
    // The state alone would not show a reminder posted again with the same date, so the number of
    // posts is compared as well.
    const qsizetype posted = notifications.posted.size();
    QCoro::waitFor(core->refreshAfterScan());
    QCoro::waitFor(core->rebakeBody());
    EXPECT_EQ(core->state(), before);
    EXPECT_EQ(notifications.posted.size(), posted);
}

// The shared history cannot be read when the reminder is refreshed at start (its file fails
// to open: a link that leads to itself). Nothing is known of the last care: the reminder
// scheduled earlier stays, and the refresh is made once the history reads. Before the mend
// the unread history counted as "no care" and the reminder was removed.
TEST(ReminderHistoryNotRead, TheReminderWaitsForTheHistory)
{
    const QString path = ActivityStore::defaultURL();
    // A readable history is prepared under another name, to be put in place once the failed read
    // has been checked.
    const QString ready = path + u".ready"_s;
    // Whole seconds: the history keeps no fractions.
    const QDateTime lastCare = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()).addDays(-2);
    {
        ActivityLog written(ready);
        written.append(ActivityEntry{lastCare, ActivitySource::smartCare});
    }
    // The link's target is its own file name, resolved in its own folder, so opening it goes round
    // in a circle and fails.
    ASSERT_TRUE(QFile::link(QFileInfo(path).fileName(), path));
    FakeNotifications notifications;
    // Three days ahead, while the history will give twelve (care two days ago, interval 14), so
    // the kept reminder and the new one cannot be mistaken for each other.
    const QDateTime earlier = QDateTime::currentDateTime().addDays(3);
    notifications.pending.insert(ReminderCore::identifier, {ReminderCore::identifier, {}, {}, {}, earlier});
    // No lastCare closure is given, so the core has to get the date from the shared history
    // itself.
    ReminderCore::Deps deps;
    deps.settings = [] { return ReminderSettings{true, 14}; };
    deps.log = [](const QString&) {};
    ReminderCore core(notifications, deps);

    QCoro::waitFor(core.refresh(OverdueFallback::nextInterval));
    ASSERT_TRUE(notifications.pending.contains(ReminderCore::identifier)) << "the reminder was removed";
    EXPECT_EQ(notifications.pending.value(ReminderCore::identifier).at, earlier);

    // The link has to go first, since QFile::rename does not overwrite an existing file.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(ready, path));
    // refresh() is not called again: the core must notice by itself that the history reads, and
    // qWaitFor keeps the event loop running meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return core.scheduledDate() == lastCare.addDays(14); }, Waits::patient));
    EXPECT_EQ(notifications.pending.value(ReminderCore::identifier).at, lastCare.addDays(14));
}

TEST(CareReminderAdapterTest, TellsTheShellWhenPermissionIsRefused)
{
    FakeNotifications notifications;
    notifications.grantOnRequest = false;
    ReminderCore::Deps deps;
    deps.settings = [] { return ReminderSettings{true, 14}; };
    deps.lastCare = [] { return std::optional<LastCare>(LastCare{QDateTime::currentDateTime()}); };
    deps.log = [](const QString&) {};
    CareReminderAdapter adapter(notifications, deps);
    int changes = 0;
    // Connected before the refresh so that no signal is missed. The whole refused refresh must be
    // told as one change.
    QObject::connect(&adapter, &CareReminderService::stateChanged, [&changes] { ++changes; });
    QCoro::waitFor(adapter.refresh(ReminderOverdue::shortly));
    EXPECT_TRUE(adapter.authorizationDenied());
    EXPECT_EQ(changes, 1);
}
}  // namespace
