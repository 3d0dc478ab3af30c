/*
 * Checks when the application reminds the user about low disk space or junk, and what it remembers
 * afterwards. The first part feeds plain states to the pure decision function. The next drives a
 * real scheduler and a real store over a temporary home, with fake settings, disk, junk, clock and
 * notifications that a test changes between runs. The last part follows the stored junk figure as
 * removals are announced, and checks that measuring junk joins a home scan already running. Time
 * moves only when a test sets the fixture's clock, so limits can be tested to the second.
 */
#include "care/CareCheck.h"
#include "care/HomeScanWatch.h"
#include "cleaning/CleanCore.h"
#include "cleaning/JunkCategoryNames.h"
#include "platform/UserDefaults.h"

#include "CareFakes.h"
#include "FakeHome.h"
#include "QtPrinters.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using CareNudge::Reason;

// Decimal gigabytes, matching the texts under test: 12'340'000'000 bytes must read as 12.34 GB.
constexpr quint64 GB = 1'000'000'000ull;
const QDateTime t0 = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);

// --- The decision -------------------------------------------------------------------------

struct DecideCase {
    // Serves as the test's name suffix too, so it must be unique in its table and hold only
    // letters, digits or underscores.
    const char* name;
    // An empty value here, or in the two fields below, stands for a reading that could not be had,
    // which is not the same as zero.
    std::optional<quint64> free;
    std::optional<quint64> total;
    std::optional<quint64> junk;
    bool overdue;
    // Counted back from t0. Empty leaves the nudge date unset, as if no nudge had ever been
    // posted.
    std::optional<qint64> secondsSinceNudge;
    std::optional<Reason> lastReason;
    bool lastResolved;
    // Empty means that no nudge may be posted.
    std::optional<Reason> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecideCase. Failures then show the case's name instead of raw bytes.
void PrintTo(const DecideCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecideTest : public testing::TestWithParam<DecideCase> {};

TEST_P(DecideTest, PicksTheReasonToNudgeFor)
{
    const DecideCase c = GetParam();
    CareNudge::State state;
    state.freeBytes = c.free;
    state.totalBytes = c.total;
    state.junkBytes = c.junk;
    state.careOverdue = c.overdue;
    if (c.secondsSinceNudge)
        state.lastNudgeDate = t0.addSecs(-*c.secondsSinceNudge);
    state.lastNudgeReason = c.lastReason;
    state.lastReasonResolved = c.lastResolved;
    state.now = t0;
    EXPECT_EQ(CareNudge::decide(state), c.expected);
}

// A typed empty reading that keeps the rows below legible.
const std::optional<quint64> none;

// Space is low under 20 GB or under 10 % of the disk: 30 GB of 500 GB is only 6 %, so it counts
// although it is above 20 GB. The cool-down is 3 * 86'400 = 259'200 seconds, and that exact second
// already allows a nudge. The row with 9'000'000 seconds, about 104 days, is far past it, so only
// the unresolved reason can hold that nudge back.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecideTest,
    testing::Values(
        DecideCase{"TwentyOfAHundredIsNotLow", 20 * GB, 100 * GB, none, false, {}, {}, true, {}},
        DecideCase{"JustUnderTwentyIsLow", 20 * GB - 1, 100 * GB, none, false, {}, {}, true, Reason::lowSpace},
        DecideCase{"SixPercentIsLow", 30 * GB, 500 * GB, none, false, {}, {}, true, Reason::lowSpace},
        DecideCase{"ZeroCapacityIsNotLow", 0, 0, none, false, {}, {}, true, {}},
        DecideCase{"FiveGBOfJunkApplies", 200 * GB, 500 * GB, 5 * GB, false, {}, {}, true, Reason::junk},
        DecideCase{"OneByteLessDoesNot", 200 * GB, 500 * GB, 5 * GB - 1, false, {}, {}, true, {}},
        DecideCase{"LowSpaceWinsOverJunk", 10 * GB, 500 * GB, 9 * GB, false, {}, {}, true, Reason::lowSpace},
        DecideCase{"OverdueCareSilencesJunk", 200 * GB, 500 * GB, 9 * GB, true, {}, {}, true, {}},
        DecideCase{"OverdueCareStillWarnsOfSpace", 10 * GB, 500 * GB, 9 * GB, true, {}, {}, true, Reason::lowSpace},
        DecideCase{"ThreeDaysExactlyMayNudge", 10 * GB, 500 * GB, none, false, 259'200, Reason::junk, false,
                   Reason::lowSpace},
        DecideCase{"OneSecondLessMayNot", 10 * GB, 500 * GB, none, false, 259'199, Reason::junk, false, {}},
        DecideCase{"AnUnresolvedReasonIsNotRepeated", 10 * GB, 500 * GB, none, false, 9'000'000, Reason::lowSpace,
                   false, {}},
        DecideCase{"TheOtherReasonComesWhileTheFirstIsUnresolved", 10 * GB, 500 * GB, 9 * GB, false, 4 * 86'400,
                   Reason::lowSpace, false, Reason::junk},
        DecideCase{"AResolvedReasonMayComeBack", 10 * GB, 500 * GB, none, false, 4 * 86'400, Reason::lowSpace, true,
                   Reason::lowSpace}),
    [](const testing::TestParamInfo<DecideCase>& param) { return std::string(param.param.name); });

// A missing reading must not count as resolved, or one failed measurement would let the same
// reminder come back.
TEST(CareNudgeTest, OnlyReadingsResolveAReason)
{
    CareNudge::State state;
    EXPECT_FALSE(CareNudge::isResolved(Reason::junk, state));
    EXPECT_FALSE(CareNudge::isResolved(Reason::lowSpace, state));
    state.junkBytes = 5 * GB - 1;
    EXPECT_TRUE(CareNudge::isResolved(Reason::junk, state));
    // 25 GB passes the 20 GB limit but is 6.25 % of 400 GB, so the share alone keeps the reason
    // open. Against 100 GB it is 25 % and both limits are met.
    state.freeBytes = 25 * GB;
    state.totalBytes = 400 * GB;  // under 10 %
    EXPECT_FALSE(CareNudge::isResolved(Reason::lowSpace, state));
    state.totalBytes = 100 * GB;
    EXPECT_TRUE(CareNudge::isResolved(Reason::lowSpace, state));
}

TEST(CareNudgeTest, TheTextsNameTheFigures)
{
    // The free bytes come before the junk bytes, and each text uses just the figure of its own
    // reason; the other is passed as 0.
    EXPECT_EQ(CareCheckScheduler::content(Reason::lowSpace, 12'340'000'000, 0),
              (CareCheckScheduler::Content{QStringLiteral("Your disk is almost full"),
                                           QStringLiteral("Only 12.34 GB is left on this disk."),
                                           QStringLiteral("com.brimvel.space")}));
    EXPECT_EQ(CareCheckScheduler::content(Reason::junk, 0, 6 * GB),
              (CareCheckScheduler::Content{QStringLiteral("Free up 6 GB of junk"),
                                           QStringLiteral("Caches and logs that Smart Care can remove."),
                                           QStringLiteral("com.brimvel.care")}));
}

// Exactly seven days is overdue and one second less is not. Without any recorded care nothing is
// overdue, so a new user's junk reminders are not silenced.
TEST(CareNudgeTest, CareIsOverdueFromTheDayTheIntervalEnds)
{
    EXPECT_FALSE(CareCheckScheduler::isCareOverdue(std::nullopt, 7, t0));
    EXPECT_TRUE(CareCheckScheduler::isCareOverdue(t0.addDays(-7), 7, t0));
    EXPECT_FALSE(CareCheckScheduler::isCareOverdue(t0.addDays(-7).addSecs(1), 7, t0));
}

// --- The check ------------------------------------------------------------------------------

class ManualActivity : public BackgroundActivityScheduling {
public:
    // Keeps the work instead of running it, so a test decides when the activity fires.
    void schedule(Work given) override { work = std::move(given); }
    Work work;
};

class CareCheckTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // temporary home.
        ASSERT_TRUE(fake.isValid());
        defaults = std::make_unique<UserDefaults>(fake.home(QStringLiteral(".config/defaults.json")));
        store = std::make_unique<CareCheckStore>(*defaults);
        CareCheckScheduler::Deps deps;
        // These callbacks read the fixture's members at each call, so a test can change the
        // settings, disk or clock after the scheduler is built, even in the middle of a check.
        deps.settings = [this] { return settings; };
        deps.disk = [this] { return disk; };
        deps.measureJunk = [this]() -> QCoro::Task<std::optional<MeasuredJunk>> {
            // Counted before the hook runs, so a nested check that measured again would show up in
            // the count. The junk is read after the hook, as the last step.
            ++measures;
            if (onMeasure)
                onMeasure();
            co_return junk;
        };
        deps.careOverdue = [this] { return overdue; };
        deps.now = [this] { return now; };
        deps.notice = &notice;
        check = std::make_unique<CareCheckScheduler>(activity, *store, notifications, deps);
    }

    FakeHome fake;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<CareCheckStore> store;
    ManualActivity activity;
    FakeNotifications notifications;
    ReminderSettings settings{true, 14};
    // The defaults give no reason to nudge: 200 GB of 500 GB is free, and 1 GB of junk is below
    // the 5 GB limit. A test changes only what it is about.
    std::optional<DiskCapacity> disk = DiskCapacity{500 * GB, 200 * GB, QStringLiteral("Disk")};
    std::optional<MeasuredJunk> junk = 1 * GB;
    std::function<void()> onMeasure;
    RemovalNotice notice;
    bool overdue = false;
    QDateTime now = t0;
    int measures = 0;
    // Declared last so that it is destroyed first, while the store, the notice and the other
    // members it was given still exist.
    std::unique_ptr<CareCheckScheduler> check;
};

TEST_F(CareCheckTest, TheStoreReadsAbsentAndForeignValuesSafely)
{
    EXPECT_EQ(store->lastCheck(), std::nullopt);
    EXPECT_TRUE(store->lastReasonResolved());
    EXPECT_EQ(store->junkBytes(), std::nullopt);
    // Values of an unknown name, a wrong type or a negative size read as if absent. For the
    // resolved flag, absent means true, so a damaged entry cannot block a reason for good.
    defaults->set(CareCheckStore::lastNudgeReasonKey, QStringLiteral("dust"));
    EXPECT_EQ(store->lastNudgeReason(), std::nullopt);
    defaults->set(CareCheckStore::lastReasonResolvedKey, QStringLiteral("no"));
    EXPECT_TRUE(store->lastReasonResolved());
    // Too large for 32 bits, so a store that narrowed the number would fail here.
    store->setJunkBytes(123'456'789'012ull);
    EXPECT_EQ(store->junkBytes(), 123'456'789'012ull);
    defaults->set(CareCheckStore::junkBytesKey, -5);
    EXPECT_EQ(store->junkBytes(), std::nullopt);
    store->setLastNudgeReason(Reason::lowSpace);
    EXPECT_EQ(store->lastNudgeReason(), Reason::lowSpace);
    store->setJunkBytes(std::nullopt);
    // Storing an empty figure removes the key rather than leaving a null or zero behind.
    EXPECT_FALSE(defaults->contains(CareCheckStore::junkBytesKey));
}

TEST_F(CareCheckTest, AFirstCheckRunsAndAFreshOneWaitsSixHours)
{
    QCoro::waitFor(check->runIfStale());
    EXPECT_EQ(measures, 1);
    EXPECT_EQ(store->lastCheck(), t0);
    EXPECT_EQ(store->junkBytes(), 1 * GB);
    EXPECT_TRUE(store->lastReasonResolved());

    // Six hours are 21'600 seconds: one second short still waits, the full span runs again.
    now = t0.addSecs(21'599);
    QCoro::waitFor(check->runIfStale());
    EXPECT_EQ(measures, 1);
    now = t0.addSecs(21'600);
    QCoro::waitFor(check->runIfStale());
    EXPECT_EQ(measures, 2);

    // A last check in the future is never stale.
    store->setLastCheck(now.addDays(3));
    // The stored date is still two days ahead at this point.
    now = now.addDays(1);
    QCoro::waitFor(check->runIfStale());
    EXPECT_EQ(measures, 2);
}

TEST_F(CareCheckTest, RemindersOffMeasuresAndWritesNothing)
{
    // This calls runCheck directly, so the check itself must honour the setting. As no check date
    // is written, the next one is due at once when reminders return.
    settings.enabled = false;
    QCoro::waitFor(check->runCheck());
    EXPECT_EQ(measures, 0);
    EXPECT_EQ(store->lastCheck(), std::nullopt);
}

TEST_F(CareCheckTest, NudgesForSpaceThenForJunkAfterTheCoolDown)
{
    // Both reasons apply from the start. Space wins on day 0, and day 1 falls inside the
    // cool-down. On day 4 space is still low but unresolved, so it may not repeat and junk gets
    // its turn.
    disk = DiskCapacity{500 * GB, 10 * GB, QStringLiteral("Disk")};
    junk = 8 * GB;
    QCoro::waitFor(check->runCheck());
    ASSERT_EQ(notifications.posted.size(), 1);
    EXPECT_EQ(notifications.posted[0].identifier, QStringLiteral("com.brimvel.care-nudge"));
    EXPECT_EQ(notifications.posted[0].title, QStringLiteral("Your disk is almost full"));
    EXPECT_EQ(notifications.posted[0].category, QStringLiteral("com.brimvel.space"));
    EXPECT_EQ(store->lastNudgeReason(), Reason::lowSpace);
    EXPECT_EQ(store->lastNudgeDate(), t0);
    EXPECT_FALSE(store->lastReasonResolved());

    now = t0.addDays(1);
    QCoro::waitFor(check->runCheck());
    EXPECT_EQ(notifications.posted.size(), 1);

    now = t0.addDays(4);
    QCoro::waitFor(check->runCheck());
    ASSERT_EQ(notifications.posted.size(), 2);
    EXPECT_EQ(notifications.posted[1].title, QStringLiteral("Free up 8 GB of junk"));
    EXPECT_EQ(store->lastNudgeReason(), Reason::junk);

    // The junk is gone: the reason is resolved by the readings.
    junk = 1 * GB;
    now = t0.addDays(5);
    QCoro::waitFor(check->runCheck());
    // The flag belongs to the latest reason, now junk, so it turns true although the disk is still
    // almost full. Only one day has passed since the second nudge, so nothing more is posted.
    EXPECT_TRUE(store->lastReasonResolved());
    EXPECT_EQ(notifications.posted.size(), 2);
}

TEST_F(CareCheckTest, WithoutPermissionOrWhenPostingFailsNothingIsRemembered)
{
    disk = DiskCapacity{500 * GB, 10 * GB, QStringLiteral("Disk")};
    notifications.authorized = false;
    QCoro::waitFor(check->runCheck());
    EXPECT_TRUE(notifications.posted.isEmpty());
    EXPECT_EQ(store->lastNudgeDate(), std::nullopt);
    EXPECT_EQ(notifications.authorizationRequests, 0);  // the check never asks itself

    notifications.authorized = true;
    notifications.failPosting = true;
    QCoro::waitFor(check->runCheck());
    // The nudge is recorded only once posting succeeds. Recording it earlier would start the
    // cool-down for a reminder nobody saw.
    EXPECT_EQ(store->lastNudgeDate(), std::nullopt);
    EXPECT_EQ(store->lastNudgeReason(), std::nullopt);
    EXPECT_EQ(store->lastCheck(), t0);
}

TEST_F(CareCheckTest, RemindersSwitchedOffDuringTheCheckPostNothing)
{
    disk = DiskCapacity{500 * GB, 10 * GB, QStringLiteral("Disk")};
    // The setting changes while the check asks for permission, so it has to be read again after
    // that answer and before posting.
    notifications.onAuthorizedAsked = [this] { settings.enabled = false; };
    QCoro::waitFor(check->runCheck());
    EXPECT_TRUE(notifications.posted.isEmpty());
}

TEST_F(CareCheckTest, TheActivityRunsTheCheckAndCompletesAfterIt)
{
    check->start();
    ASSERT_TRUE(bool(activity.work));
    bool completed = false;
    activity.work([&completed] { completed = true; });
    // The work finishes asynchronously, so the event loop is turned in steps of 10 ms, for about
    // half a second at most.
    for (int i = 0; i < 50 && !completed; ++i)
        QCoro::waitFor(QCoro::sleepFor(10ms));
    EXPECT_TRUE(completed);
    EXPECT_EQ(measures, 1);
}

TEST_F(CareCheckTest, ASecondCheckDuringTheFirstTouchesNothing)
{
    // The hook runs inside the first check's measurement, the moment when a second check could
    // overlap it. The inner call must return without measuring.
    onMeasure = [this] {
        onMeasure = nullptr;
        EXPECT_TRUE(check->isChecking());
        QCoro::waitFor(check->runCheck());
    };
    QCoro::waitFor(check->runCheck());
    EXPECT_EQ(measures, 1);
    EXPECT_FALSE(check->isChecking());
}

// --- The stored junk figure after removals ------------------------------------------------

const QString caches = QStringLiteral("/Users/u/Library/Caches");

// A measured pile: each item with its size, no identity read (the paths stand for them).
MeasuredJunk pileOf(const QList<std::pair<QString, quint64>>& items)
{
    QList<AllocatedSize::Sized> sized;
    // Names are relative to the caches folder. An empty name gives the folder itself, which is how
    // a row below removes everything at once.
    for (const auto& [path, bytes] : items)
        sized.append({caches + u'/' + path, bytes, std::nullopt});
    return MeasuredJunk(std::move(sized));
}

RemovedItems removalOf(const QList<std::pair<QString, quint64>>& items)
{
    QList<RemovedItems::Item> list;
    for (const auto& [path, bytes] : items)
        list.append({caches + u'/' + path, bytes});
    return RemovedItems(list);
}

struct FollowCase {
    const char* name;
    std::optional<MeasuredJunk> measured;
    QList<std::pair<QString, quint64>> removed;
    bool duringTheCheck;  // the removal lands while the junk is being measured
    // Empty means that no figure is kept, while 0 is a known figure of nothing left.
    std::optional<quint64> stored;  // the figure the check keeps afterwards
};

void PrintTo(const FollowCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds up to 9 GB. It must stay below the caches constant: globals in one source file are
// initialised in order, and pileOf reads that path while building this one.
const MeasuredJunk threeCaches = pileOf({{u"a"_s, 3 * GB}, {u"b"_s, 4 * GB}, {u"c"_s, 2 * GB}});

class StoredJunkFollowsRemovals : public CareCheckTest, public testing::WithParamInterface<FollowCase> {};

TEST_P(StoredJunkFollowsRemovals, TheFigureLosesWhatLeftOfIt)
{
    const FollowCase& c = GetParam();
    junk = c.measured;
    const RemovedItems removed = removalOf(c.removed);
    // The removal is announced before the measurement returns, so the pile handed back still lists
    // the removed item and the check has to take it off itself.
    if (c.duringTheCheck)
        onMeasure = [this, &removed] { notice.tell(removed); };
    QCoro::waitFor(check->runCheck());
    if (!c.duringTheCheck)
        notice.tell(removed);
    EXPECT_EQ(store->junkBytes(), c.stored);
    // The figure follows each removal once: one that takes nothing more changes nothing.
    notice.tell(removalOf({{u"elsewhere"_s, 1 * GB}}));
    EXPECT_EQ(store->junkBytes(), c.stored);
}

// From 9 GB, removing b leaves 5, and 1 GB out of folder a leaves 8. Item c comes off with its
// measured 2 GB even though the removal reports 0 bytes, leaving 7. A bare figure has no items to
// compare with a removed path, so it is dropped rather than guessed at.
INSTANTIATE_TEST_SUITE_P(
    CareCheck, StoredJunkFollowsRemovals,
    testing::Values(
        FollowCase{"AnItemRemovedComesOff", threeCaches, {{u"b"_s, 4 * GB}}, false, 5 * GB},
        FollowCase{"AFolderAroundItemsTakesThemAll", threeCaches, {{u""_s, 9 * GB}}, false, 0},
        FollowCase{"WhatLeftAMeasuredFolderComesOffIt", threeCaches, {{u"a/old.bin"_s, 1 * GB}}, false, 8 * GB},
        FollowCase{"SomethingElseLeavesItAsItWas", threeCaches, {{u"d"_s, 5 * GB}}, false, 9 * GB},
        FollowCase{"AnItemFoundGoneComesOffWhole", threeCaches, {{u"c"_s, 0}}, false, 7 * GB},
        FollowCase{"AFigureAloneGivesWay", MeasuredJunk(9 * GB), {{u"d"_s, 5 * GB}}, false, std::nullopt},
        FollowCase{"RemovedDuringTheCheckItIsNotCounted", threeCaches, {{u"b"_s, 4 * GB}}, true, 5 * GB},
        // The folder's walk may have come after the removal: its measure stands.
        FollowCase{"RemovedFromAFolderDuringTheCheckItsMeasureStands", threeCaches, {{u"a/old.bin"_s, 1 * GB}},
                   true, 9 * GB},
        FollowCase{"AFigureAloneMeasuredDuringARemovalIsNotKept", MeasuredJunk(9 * GB), {{u"d"_s, 5 * GB}}, true,
                   std::nullopt}),
    [](const testing::TestParamInfo<FollowCase>& row) { return std::string(row.param.name); });

// A figure an earlier run of the application stored: what it is made of is not known here,
// so the first removal makes it give way (to the Home room's live figure) until the next check.
TEST_F(CareCheckTest, AFigureStoredEarlierGivesWayAtTheFirstRemoval)
{
    // Writing straight to the store stands in for the earlier run, as this scheduler has measured
    // nothing yet.
    store->setJunkBytes(9 * GB);
    notice.tell(removalOf({{u"a"_s, 1 * GB}}));
    EXPECT_EQ(store->junkBytes(), std::nullopt);

    junk = threeCaches;
    QCoro::waitFor(check->runCheck());
    EXPECT_EQ(store->junkBytes(), 9 * GB);
    // Something else wrote the figure meanwhile: it is not this check's to follow.
    store->setJunkBytes(12 * GB);
    // Item a is in the measured pile, but 12 GB is not the 9 GB that pile gave. Subtracting would
    // mix two measurements, so the figure is dropped.
    notice.tell(removalOf({{u"a"_s, 3 * GB}}));
    EXPECT_EQ(store->junkBytes(), std::nullopt);
}

// The junk measurement uses the Home room's running scan instead of walking again.
TEST(MeasureSafeJunkTest, ARunningHomeScanIsAwaitedNotRepeated)
{
    FakeHome fake;
    ASSERT_TRUE(fake.isValid());
    const QString path = fake.home(QStringLiteral("Library/Caches/a"));
    // The real file holds 100 bytes while the faked scan reports 7777, so the result tells which
    // of the two was used.
    ASSERT_TRUE(FakeHome::file(path, 100));
    int scans = 0;
    CleanCore::Deps deps;
    deps.runningAppNames = [] { return QSet<QString>(); };
    deps.readDisk = [] { return std::optional<DiskCapacity>(); };
    deps.scanWork = [&scans, path]() -> QCoro::Task<CleanCore::ScanResults> {
        ++scans;
        // Keeps the scan running long enough for the measurement below to start while it is under
        // way.
        co_await QCoro::sleepFor(300ms);
        CleanCore::ScanResults results;
        CleanupCategory category{QUuid::createUuid(), JunkCategoryNames::userCaches, {}, {}, true};
        category.items.append({QUuid::createUuid(), path, 7777});
        results.categories.append(category);
        co_return results;
    };
    auto home = std::make_unique<CleanCore>(deps);
    HomeScanWatch::shared().add(home.get());
    QCoro::Task<> scanning = home->scan();
    // Without a scan in progress here, the rest would not test joining one.
    ASSERT_TRUE(home->state().isScanning);

    const std::optional<MeasuredJunk> measured =
        QCoro::waitFor(CareCheckScheduler::measureSafeJunk([] { return true; }));
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->bytes, 7777u);
    EXPECT_EQ(scans, 1);
    QCoro::waitFor(std::move(scanning));

    // When the given condition answers false, the result is empty, not a figure of zero.
    EXPECT_EQ(QCoro::waitFor(CareCheckScheduler::measureSafeJunk([] { return false; })), std::nullopt);
}
}  // namespace
