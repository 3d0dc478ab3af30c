#include "care/SmartCareCore.h"
#include "cleaning/CleanCore.h"
#include "cleaning/DefaultsCleanSettings.h"
#include "cleaning/JunkCategoryNames.h"
#include "maintenance/OptimizeCore.h"
#include "maintenance/SystemOptimizer.h"
#include "platform/UserDefaults.h"
#include "shared/ActivityLog.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/OperationLogger.h"
#include "shared/RemovalHold.h"

#include "CareFakes.h"
#include "FakeHome.h"
#include "FakeRemover.h"
#include "FixtureFiles.h"
#include "QtPrinters.h"

#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

const QString launchServices = QStringLiteral("Rebuild Launch Services DB");
const QString flushDNS = QStringLiteral("Flush DNS Cache");
const QString lsregisterPath = QStringLiteral(
    "/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/LaunchServices.framework/Versions/A/"
    "Support/lsregister");

class SmartCareCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.isValid());
        Analytics::Deps analyticsDeps;
        analyticsDeps.sink = sink;
        analytics = std::make_unique<Analytics>(analyticsDeps);
        defaults = std::make_unique<UserDefaults>(fake.home(QStringLiteral(".config/defaults.json")));
        settings = std::make_unique<DefaultsCleanSettings>(*defaults);
        hold = std::make_unique<RemovalHold>([this] { return settings->protectedRemovalHold(); });
        activity = std::make_unique<ActivityLog>(fake.home(QStringLiteral("activity.json")), logger.get());
    }

    // The home core finds `junk` (each file `size` bytes) in the user caches.
    void makeCores()
    {
        CleanCore::Deps cleanDeps;
        cleanDeps.runningAppNames = [] { return QSet<QString>(); };
        cleanDeps.scanWork = [this]() -> QCoro::Task<CleanCore::ScanResults> {
            ++scans;
            CleanCore::ScanResults results;
            CleanupCategory category{QUuid::createUuid(), JunkCategoryNames::userCaches, {}, {}, true};
            for (const QString& path : junk)
                category.items.append({QUuid::createUuid(), path, junkSize, scannedParts(path, junkSize)});
            results.categories.append(category);
            results.categories += moreJunk;
            if (slowScan)
                co_await QCoro::sleepFor(30ms);
            co_return results;
        };
        cleanDeps.settings = settings.get();
        cleanDeps.analytics = analytics.get();
        cleanDeps.readDisk = [this] { return disk; };
        cleanDeps.now = [this] { return now; };
        cleanDeps.remover = remover ? remover : &trasher;
        cleanDeps.logger = logger.get();
        cleanDeps.hold = hold.get();
        clean = std::make_unique<CleanCore>(cleanDeps);

        OptimizeCore::Deps optimizeDeps;
        optimizeDeps.helper = &runner;
        optimizeDeps.catalogue = [] { return SystemOptimizer::availableOperations(QStringLiteral("/Users/ann"), 501); };
        optimizeDeps.now = [this] { return now; };
        optimizeDeps.toolExists = [this](const QString& program) { return !missingTools.contains(program); };
        optimizeDeps.logger = logger.get();
        optimize = std::make_unique<OptimizeCore>(optimizeDeps);

        SmartCareCore::Deps deps;
        deps.isFDAGranted = [this] { return fdaGranted; };
        deps.now = [this] { return now; };
        deps.emptiesTrash = [this] { return emptiesTrash; };
        deps.analytics = analytics.get();
        deps.hold = hold.get();
        if (withSeams) {
            deps.brokenStartupCount = [this] { return brokenStartup; };
            deps.clutterSummary = [this] { return clutter; };
            deps.dangerousProtectionCount = [this] { return dangerous; };
        }
        core = std::make_unique<SmartCareCore>(*clean, *optimize, *activity, deps);
        core->onChange = [this] { states.append(core->state()); };
    }

    // The home scan's own usage events are not the care run's.
    void scanHome()
    {
        QCoro::waitFor(clean->scan());
        sink->names.clear();
        sink->parameters.clear();
    }

    QString junkFile(const QString& name)
    {
        const QString path = fake.home(QStringLiteral("Library/Caches/") + name);
        EXPECT_TRUE(FakeHome::file(path, 4096));
        junk.append(path);
        return path;
    }

    OperationStatus statusOf(const QString& name) const
    {
        for (const OptimizeOperation& operation : optimize->operations()) {
            if (operation.name == name)
                return operation.status;
        }
        return {};
    }

    QStringList selectedNames() const
    {
        QStringList names;
        for (const OptimizeOperation& operation : optimize->operations()) {
            if (operation.isSelected)
                names.append(operation.name);
        }
        return names;
    }

    FakeHome fake;
    FakeRemover trasher;
    SafeRemoving* remover = nullptr;  // null: trasher
    FakeRunner runner;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::unique_ptr<Analytics> analytics;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<DefaultsCleanSettings> settings;
    std::unique_ptr<RemovalHold> hold;  // over `settings`, told again when the notice goes
    QDateTime now = QDateTime(QDate(2024, 3, 9), QTime(14, 5, 33), Qt::UTC);
    std::unique_ptr<OperationLogger> logger = std::make_unique<OperationLogger>(
        OperationLogger::Deps{fake.home(QStringLiteral("Library/Logs/Brimvel")), [this] { return now; }, QTimeZone::utc()});
    std::unique_ptr<ActivityLog> activity;
    // 20 % free: 20 disk points.
    std::optional<DiskCapacity> disk = DiskCapacity{500'000'000'000, 100'000'000'000, QStringLiteral("Disk")};
    QStringList junk;
    quint64 junkSize = 2000;
    // Found beside the user caches: the review pile's categories.
    QList<CleanupCategory> moreJunk;
    bool slowScan = false;
    int scans = 0;
    QSet<QString> missingTools;
    bool fdaGranted = true;
    bool emptiesTrash = false;
    bool withSeams = true;
    int brokenStartup = 0;
    std::optional<ClutterSummary> clutter = ClutterSummary{0, QStringLiteral("1 GB"), 0};
    int dangerous = 0;
    std::unique_ptr<CleanCore> clean;
    std::unique_ptr<OptimizeCore> optimize;
    std::unique_ptr<SmartCareCore> core;
    QList<SmartCareState> states;
};

// --- A whole run -------------------------------------------------------------------------

TEST_F(SmartCareCoreTest, ARunFreesTheSafeJunkRunsBothTasksAndRecordsOneEntry)
{
    const QString cache = junkFile(QStringLiteral("a"));
    makeCores();
    scanHome();
    ASSERT_EQ(core->phase(), SmartCarePhase::ready);
    ASSERT_TRUE(core->canRun());
    EXPECT_EQ(core->currentHealth(), (MacHealthScore{20, 30, 0}));

    QCoro::waitFor(core->run());

    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_EQ(trasher.calls(), QStringList{cache});
    ASSERT_TRUE(core->summary().has_value());
    const SmartCareSummary summary = *core->summary();
    EXPECT_EQ(summary.freedBytes, 2000u);
    EXPECT_EQ(summary.tasksDone, 2);
    EXPECT_EQ(summary.tasksFailed, 0);
    EXPECT_EQ(summary.tasksSkipped, 0);
    EXPECT_EQ(summary.cleanupError, std::nullopt);
    EXPECT_EQ(summary.healthBefore, (MacHealthScore{20, 30, 0}));
    EXPECT_EQ(summary.healthAfter, (MacHealthScore{20, 30, 30}));
    EXPECT_EQ(runner.commandCalls, 1);
    EXPECT_EQ(runner.batchCalls, 1);

    ASSERT_EQ(activity->entries().value().size(), 1);
    const ActivityEntry entry = activity->entries().value().first();
    EXPECT_EQ(entry.source, ActivitySource::smartCare);
    EXPECT_EQ(entry.date, now);
    EXPECT_EQ(entry.freedBytes, 2000u);
    EXPECT_EQ(entry.tasksDone, 2);
    EXPECT_EQ(entry.tasksFailed, 0);
    EXPECT_EQ(entry.healthBefore, 50);
    EXPECT_EQ(entry.healthAfter, 80);

    EXPECT_EQ(core->phase(), SmartCarePhase::done);
    EXPECT_FALSE(core->isRunning());
    EXPECT_EQ(core->stage(), QString());
    EXPECT_EQ(core->doneText(),
              QStringLiteral("Freed 2 KB · 2 tasks done · Health Fair → Good. Trash was not emptied."));

    // The stages in order, and the summary before the running flag goes.
    QStringList stages;
    for (const SmartCareState& state : states) {
        if (stages.isEmpty() || stages.last() != state.stage)
            stages.append(state.stage);
    }
    EXPECT_EQ(stages, (QStringList{QString(), QStringLiteral("Moving junk to Trash…"),
                                   QStringLiteral("Running maintenance…"), QString()}));
    ASSERT_GE(states.size(), 3);
    EXPECT_TRUE(states[states.size() - 3].summary.has_value());
    EXPECT_TRUE(states[states.size() - 2].isRunning);
    EXPECT_FALSE(states.last().isRunning);

    EXPECT_EQ(sink->names, (QStringList{QStringLiteral("careRunStarted"), QStringLiteral("careRunCompleted")}));
    EXPECT_EQ(sink->parameters.last().value(QStringLiteral("freed")), QStringLiteral("<500M"));
    EXPECT_EQ(sink->parameters.last().value(QStringLiteral("tasks")), QStringLiteral("2"));
}

// What the result says of the Trash is what the run did to it, whatever the setting says
// later: emptied only when the cleanup moved something there, the setting "Empty Trash
// after cleaning" deleted all of it again and the Trash holds nothing else. Before the mend the sentence read the setting
// each time it was shown: switched after the run it turned "Trash was not emptied." into
// "Trash was emptied." (and back), and with the setting on it said "Trash was emptied." of
// a run whose cleanup was off, or whose deletion from the Trash was refused.
struct CareTrashCase {
    const char* name;
    bool emptiesAfter;  // the setting during the run; switched once it ended
    bool cleanupOn;
    bool deleteRefused;  // the junk, once in the Trash, cannot be deleted from it
    const char* doneText;
    QStringList trashAfter;
};

void PrintTo(const CareTrashCase& row, std::ostream* os)
{
    *os << row.name;
}

class CareTrash : public SmartCareCoreTest, public testing::WithParamInterface<CareTrashCase> {};

TEST_P(CareTrash, TheResultSaysWhatTheRunDidToTheTrash)
{
    const CareTrashCase& row = GetParam();
    const auto setEmptying = [this](bool on) {
        emptiesTrash = on;  // what Smart Care reads
        defaults->set(SettingsKey::emptyTrashAfterClean, on);  // what the home core's pass reads
    };
    setEmptying(row.emptiesAfter);
    junkFile(u"a"_s);
    if (row.deleteRefused)
        trasher.refused = {fake.trashFiles() + u"/a"_s};
    makeCores();
    scanHome();
    core->cleanupOn = row.cleanupOn;
    QCoro::waitFor(core->run());

    EXPECT_EQ(core->doneText(), QString::fromUtf8(row.doneText));
    EXPECT_EQ(QDir(fake.trashFiles()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name), row.trashAfter);
    setEmptying(!row.emptiesAfter);
    EXPECT_EQ(core->doneText(), QString::fromUtf8(row.doneText)) << "the setting switched after the run";
}

INSTANTIATE_TEST_SUITE_P(
    SmartCareCore, CareTrash,
    testing::Values(
        CareTrashCase{"MovedAndKept", false, true, false,
                      "Freed 2 KB · 2 tasks done · Health Fair → Good. Trash was not emptied.", {"a"}},
        CareTrashCase{"MovedAndDeleted", true, true, false,
                      "Freed 2 KB · 2 tasks done · Health Fair → Good. Trash was emptied.", {}},
        // Nothing left the disk: the tasks are the run's care, its cleanup failed.
        CareTrashCase{"MovedButNotDeleted", true, true, true,
                      "Freed Zero KB · 2 tasks done · Health Fair → Good. Cleanup failed: 1 item (2 KB) was moved to "
                      "the Trash but could not be deleted from it.",
                      {"a"}},
        CareTrashCase{"CleanupOff", true, false, false,
                      "Freed Zero KB · 2 tasks done · Health Fair → Good. Trash was not emptied.", {}}),
    [](const testing::TestParamInfo<CareTrashCase>& param) { return std::string(param.param.name); });

// How the speed tasks end and how the run counts them.
struct TaskCase {
    const char* name;
    qint32 commandExit;     // Launch Services, run as the user
    bool batchRefused;      // Flush DNS, in the administrator batch
    bool launchToolMissing;
    const char* caption;    // the tasks offered
    int done;
    int failed;
    int skipped;
    const char* doneText;
};

void PrintTo(const TaskCase& c, std::ostream* os)
{
    *os << c.name;
}

class SmartCareTaskTest : public SmartCareCoreTest, public testing::WithParamInterface<TaskCase> {};

TEST_P(SmartCareTaskTest, CountsEachSpeedTaskByItsEnd)
{
    const TaskCase c = GetParam();
    runner.commandExit = c.commandExit;
    runner.batchRefused = c.batchRefused;
    if (c.launchToolMissing)
        missingTools.insert(lsregisterPath);
    makeCores();
    scanHome();
    core->cleanupOn = false;
    EXPECT_EQ(core->runCaption(), QString::fromUtf8(c.caption));
    EXPECT_EQ(core->confirmTitle(), QStringLiteral("Run ") + QString::fromUtf8(c.caption) + u'?');

    QCoro::waitFor(core->run());

    ASSERT_TRUE(core->summary().has_value());
    EXPECT_EQ(core->summary()->freedBytes, 0u);
    EXPECT_EQ(core->summary()->tasksDone, c.done);
    EXPECT_EQ(core->summary()->tasksFailed, c.failed);
    EXPECT_EQ(core->summary()->tasksSkipped, c.skipped);
    EXPECT_EQ(core->doneText(), QString::fromUtf8(c.doneText));
    // Nothing moved: the junk is still there and no Trash call was made.
    EXPECT_TRUE(trasher.calls().isEmpty());
    EXPECT_EQ(activity->entries().value().size(), c.done + c.failed > 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, SmartCareTaskTest,
    testing::Values(
        TaskCase{"BothSucceed", 0, false, false, "2 tasks", 2, 0, 0,
                 "Freed Zero KB · 2 tasks done · Health Fair → Good. Trash was not emptied."},
        TaskCase{"OneFailsOneSucceeds", 1, false, false, "2 tasks", 1, 1, 0,
                 "Freed Zero KB · 1 task done · 1 task failed · Health Fair → Good. Trash was not emptied."},
        TaskCase{"PasswordRefusedSkipsTheAdministratorTask", 0, true, false, "2 tasks", 1, 0, 1,
                 "Freed Zero KB · 1 task done · 1 task skipped · Health Fair → Good. Trash was not emptied."},
        // A task this Mac has no tool for is not offered, run or counted.
        TaskCase{"AMissingToolIsNotOffered", 0, true, true, "1 task", 0, 0, 1,
                 "Nothing was freed and no task ran · 1 task skipped · Health Fair → Fair."},
        TaskCase{"AMissingToolLeavesTheOtherTaskToSucceed", 0, false, true, "1 task", 1, 0, 0,
                 "Freed Zero KB · 1 task done · Health Fair → Good. Trash was not emptied."}),
    [](const testing::TestParamInfo<TaskCase>& param) { return std::string(param.param.name); });

TEST_F(SmartCareCoreTest, ATaskWithoutItsMacToolIsNeitherRunNorSelected)
{
    missingTools.insert(lsregisterPath);
    makeCores();
    scanHome();
    core->cleanupOn = false;
    QCoro::waitFor(core->run());
    EXPECT_EQ(statusOf(launchServices).kind(), OperationStatus::Kind::idle);
    EXPECT_EQ(statusOf(flushDNS).kind(), OperationStatus::Kind::success);
    EXPECT_EQ(selectedNames(), QStringList{flushDNS});
    EXPECT_EQ(runner.commandCalls, 0);
    EXPECT_EQ(runner.batchCalls, 1);
}

// This computer has neither speed task's tool: the run is a cleanup alone, offered and
// reported as one, and ends as a success.
TEST_F(SmartCareCoreTest, WithoutAnySpeedToolTheRunIsACleanupThatSucceeds)
{
    missingTools = {lsregisterPath, QStringLiteral("/usr/bin/dscacheutil")};
    junkFile(QStringLiteral("a"));
    makeCores();
    scanHome();
    EXPECT_EQ(core->runCaption(), QStringLiteral("Free 2 KB"));
    EXPECT_EQ(core->confirmTitle(), QStringLiteral("Move 2 KB to Trash?"));

    QCoro::waitFor(core->run());

    ASSERT_TRUE(core->summary().has_value());
    const SmartCareSummary summary = *core->summary();
    EXPECT_EQ(summary.freedBytes, 2000u);
    EXPECT_EQ(summary.tasksDone, 0);
    EXPECT_EQ(summary.tasksFailed, 0);
    EXPECT_EQ(summary.tasksSkipped, 0);
    EXPECT_EQ(runner.commandCalls, 0);
    EXPECT_EQ(runner.batchCalls, 0);  // no password asked for
    EXPECT_EQ(core->doneText(), QStringLiteral("Freed 2 KB · Health Fair → Good. Trash was not emptied."));
    ASSERT_EQ(activity->entries().value().size(), 1);
    EXPECT_EQ(activity->entries().value().first().tasksFailed, 0);

    // With the cleanup off there is nothing this computer can do.
    QCoro::waitFor(core->scanAgain());
    core->cleanupOn = false;
    EXPECT_EQ(core->runCaption(), QStringLiteral("Nothing to do"));
    EXPECT_FALSE(core->canRun());
}

// While the settings hold removals (their file could not be read), the cleanup step moves
// nothing and asks nothing of the home core, so the Clean room is not told of a removal it
// was not asked for; the step is no failure, the tasks still run, and the step's sentence
// goes when the hold lifts. The confirmation says so first, but only for a run that would
// move junk. Before the mend the step ran the home core's held removal: "Cleanup failed:
// Nothing was removed: …" in the summary and the home core's held note, kept after the
// notice was dismissed.
TEST_F(SmartCareCoreTest, AHeldCleanupMovesNothingFailsNothingAndGoesWithTheHold)
{
    const QString cache = junkFile(QStringLiteral("a"));
    ASSERT_TRUE(FixtureFiles::write(defaults->filePath(), "{\"settings.whitelist\": [\"/Users/ann/Pro"));
    defaults->reload();
    hold->recheck();
    ASSERT_TRUE(hold->held());
    makeCores();
    scanHome();
    EXPECT_TRUE(core->cleanupHeld());
    core->cleanupOn = false;
    EXPECT_FALSE(core->cleanupHeld()) << "a run of the tasks alone removes nothing";
    core->cleanupOn = true;

    QCoro::waitFor(core->run());

    ASSERT_TRUE(core->summary().has_value());
    const SmartCareSummary summary = *core->summary();
    EXPECT_TRUE(summary.cleanupHeld);
    EXPECT_EQ(summary.cleanupError, std::nullopt);
    EXPECT_EQ(summary.freedBytes, 0u);
    EXPECT_EQ(summary.tasksDone, 2);
    EXPECT_EQ(core->state().heldNote, AppSettings::protectedRemovalHoldText());
    const QString done = core->doneText();
    EXPECT_TRUE(done.startsWith(QStringLiteral("2 tasks done · Health "))) << done.toStdString();
    EXPECT_FALSE(done.contains(QStringLiteral("Freed"))) << done.toStdString();
    EXPECT_FALSE(done.contains(QStringLiteral("Trash"))) << done.toStdString();
    EXPECT_FALSE(done.contains(QStringLiteral("failed"))) << done.toStdString();
    EXPECT_TRUE(QFileInfo::exists(cache));
    EXPECT_TRUE(trasher.calls().isEmpty());
    EXPECT_EQ(clean->state().heldNote, std::nullopt);
    EXPECT_EQ(clean->state().lastResult, std::nullopt);
    EXPECT_EQ(clean->state().safeTotal, 2000u);

    const qsizetype changes = states.size();
    defaults->dismissNotice();
    hold->recheck();
    EXPECT_EQ(core->state().heldNote, std::nullopt);
    EXPECT_GT(states.size(), changes) << "the room hears that the sentence went";
    EXPECT_TRUE(core->summary()->cleanupHeld);
    EXPECT_FALSE(core->cleanupHeld());

    // A new run, the hold lifted, moves the junk.
    QCoro::waitFor(core->scanAgain());
    QCoro::waitFor(core->run());
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_EQ(core->summary()->freedBytes, 2000u);
    EXPECT_FALSE(core->summary()->cleanupHeld);
}

// The settings file cannot be read just when the cleanup step reads the protected paths
// again (another program left it half written): the step moves nothing, is held rather than
// failed, and says that the settings could not be read; the tasks still run. Before the
// mend the step went on with the protected paths read before and moved the junk.
TEST_F(SmartCareCoreTest, ACleanupWhoseProtectedPathsCannotBeReadJustThenIsHeld)
{
    const QString cache = junkFile(QStringLiteral("a"));
    makeCores();
    scanHome();
    defaults->flush();
    ASSERT_FALSE(hold->held());
    ASSERT_TRUE(FixtureFiles::write(defaults->filePath(), "{\"settings.whitelist\": [\"/Users/ann/Pro"));

    QCoro::waitFor(core->run());

    ASSERT_TRUE(core->summary().has_value());
    const SmartCareSummary summary = *core->summary();
    EXPECT_TRUE(summary.cleanupHeld);
    EXPECT_EQ(summary.cleanupError, std::nullopt);
    EXPECT_EQ(summary.freedBytes, 0u);
    EXPECT_EQ(summary.tasksDone, 2);
    EXPECT_EQ(core->state().heldNote, AppSettings::unreadNowHoldText());
    EXPECT_TRUE(QFileInfo::exists(cache));
    EXPECT_TRUE(trasher.calls().isEmpty());
    EXPECT_EQ(clean->state().safeTotal, 2000u);
}

TEST_F(SmartCareCoreTest, ABusyMaintenanceRunnerSkipsBothTasksAndKeepsItsSelection)
{
    junkFile(QStringLiteral("a"));
    GatedRemover gate(trasher);
    remover = &gate;
    makeCores();
    scanHome();
    runner.hold = true;
    // The gate keeps the pile's move on its worker thread, so the run is suspended in its
    // cleanup step while the Optimize room starts its own run.
    QCoro::Task<> careRun = core->run();
    ASSERT_TRUE(core->isRunning());
    ASSERT_EQ(core->stage(), QStringLiteral("Moving junk to Trash…"));
    ASSERT_FALSE(optimize->isRunning());
    optimize->deselectAll();
    optimize->select({QStringLiteral("Clear Font Cache")});
    QCoro::Task<> ownRun = optimize->runSelected();
    ASSERT_TRUE(optimize->isRunning());
    gate.open();

    QCoro::waitFor(std::move(careRun));
    ASSERT_TRUE(core->summary().has_value());
    EXPECT_EQ(core->summary()->tasksSkipped, 2);
    EXPECT_EQ(core->summary()->tasksDone, 0);
    EXPECT_EQ(core->summary()->freedBytes, 2000u);
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("Clear Font Cache")});
    EXPECT_EQ(activity->entries().value().size(), 1);  // bytes were freed
    EXPECT_EQ(core->doneText(),
              QStringLiteral("Freed 2 KB · 2 tasks skipped · Health Fair → Good. Trash was not emptied."));
    runner.hold = false;
    QCoro::waitFor(std::move(ownRun));
}

TEST_F(SmartCareCoreTest, ARunThatDidNothingWritesNoEntryAndClaimsNoHealthGained)
{
    const QString cache = junkFile(QStringLiteral("a"));
    makeCores();
    scanHome();
    trasher.refused = {cache};
    core->speedOn = false;

    QCoro::waitFor(core->run());

    ASSERT_TRUE(core->summary().has_value());
    const SmartCareSummary summary = *core->summary();
    EXPECT_EQ(summary.freedBytes, 0u);
    ASSERT_TRUE(summary.cleanupError.has_value());
    EXPECT_TRUE(summary.cleanupError->startsWith(QStringLiteral("Couldn't move 1 item")));
    EXPECT_TRUE(activity->entries().value().isEmpty());
    // No care was done: the health after has no care points it did not earn.
    EXPECT_EQ(summary.healthAfter, summary.healthBefore);
    // The failure's sentence ends the line with its own full stop.
    EXPECT_EQ(core->doneText(), QStringLiteral("Nothing was freed and no task ran · Health Fair → Fair. Cleanup failed: ") +
                                    *summary.cleanupError);
    EXPECT_TRUE(summary.cleanupError->endsWith(u'.'));
    EXPECT_TRUE(QFileInfo::exists(cache));
    EXPECT_EQ(sink->names.last(), QStringLiteral("careRunCompleted"));
    EXPECT_EQ(sink->parameters.last().value(QStringLiteral("tasks")), QStringLiteral("0"));
}

TEST_F(SmartCareCoreTest, AfterEarlierCareTheHealthBeforeCountsItsDays)
{
    ActivityEntry earlier;
    earlier.date = now.addDays(-10);
    earlier.source = ActivitySource::clean;
    earlier.freedBytes = 5;
    activity->append(earlier);
    junkFile(QStringLiteral("a"));
    makeCores();
    scanHome();
    core->speedOn = false;
    QCoro::waitFor(core->run());
    EXPECT_EQ(core->summary()->healthBefore.lastCare, 15);
    EXPECT_EQ(core->summary()->healthAfter.lastCare, 30);
    EXPECT_EQ(activity->entries().value().size(), 2);
}

// --- Starting a run ---------------------------------------------------------------------

TEST_F(SmartCareCoreTest, NothingToDoCannotBeAskedFor)
{
    makeCores();
    scanHome();  // no junk
    core->speedOn = false;
    EXPECT_FALSE(core->canRun());
    EXPECT_EQ(core->runCaption(), QStringLiteral("Nothing to do"));
    EXPECT_EQ(core->confirmTitle(), QStringLiteral("Nothing to do"));
    core->requestRun();
    EXPECT_FALSE(core->showConfirm);
    EXPECT_TRUE(sink->names.isEmpty());
    QCoro::waitFor(core->run());
    EXPECT_FALSE(core->summary().has_value());
}

TEST_F(SmartCareCoreTest, BothStepsShowInTheCaptionsAndTheRequestAsksForConfirmation)
{
    junkFile(QStringLiteral("a"));
    makeCores();
    scanHome();
    EXPECT_EQ(core->runCaption(), QStringLiteral("Free 2 KB · 2 tasks"));
    EXPECT_EQ(core->confirmTitle(), QStringLiteral("Move 2 KB to Trash and run 2 tasks?"));
    core->speedOn = false;
    EXPECT_EQ(core->confirmTitle(), QStringLiteral("Move 2 KB to Trash?"));
    core->requestRun();
    EXPECT_TRUE(core->showConfirm);
    EXPECT_TRUE(states.last().showConfirm);
    EXPECT_EQ(sink->names, QStringList{QStringLiteral("actionTapped")});
    EXPECT_EQ(sink->parameters.last().value(QStringLiteral("room")), QStringLiteral("smartCare"));
    EXPECT_EQ(sink->parameters.last().value(QStringLiteral("action")), QStringLiteral("run"));
}

TEST_F(SmartCareCoreTest, ARunCannotStartTwice)
{
    junkFile(QStringLiteral("a"));
    makeCores();
    scanHome();
    runner.delayMs = 50;
    QCoro::Task<> first = core->run();
    ASSERT_EQ(core->phase(), SmartCarePhase::running);
    EXPECT_FALSE(core->canRun());
    QCoro::waitFor(core->run());  // returns at once
    core->requestRun();
    EXPECT_FALSE(core->showConfirm);
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(activity->entries().value().size(), 1);
    EXPECT_EQ(runner.commandCalls, 1);
    EXPECT_EQ(sink->names.count(QStringLiteral("careRunStarted")), 1);
    // After the run the room is done: a further run waits for "Scan again".
    EXPECT_FALSE(core->canRun());
}

TEST_F(SmartCareCoreTest, ScanningGivesWayToDoneAndScanAgainLeadsBackToReady)
{
    junkFile(QStringLiteral("a"));
    makeCores();
    slowScan = true;
    QCoro::Task<> scanning = clean->scan();
    EXPECT_EQ(core->phase(), SmartCarePhase::scanning);
    EXPECT_FALSE(core->canRun());
    QCoro::waitFor(std::move(scanning));
    EXPECT_EQ(core->phase(), SmartCarePhase::ready);
    core->speedOn = false;
    QCoro::waitFor(core->run());
    EXPECT_EQ(core->phase(), SmartCarePhase::done);

    // A scan started elsewhere leaves the result on screen.
    QCoro::Task<> elsewhere = clean->scan();
    EXPECT_EQ(core->phase(), SmartCarePhase::done);
    QCoro::waitFor(std::move(elsewhere));

    const int before = scans;
    QCoro::Task<> again = core->scanAgain();
    EXPECT_FALSE(core->summary().has_value());
    EXPECT_EQ(core->phase(), SmartCarePhase::scanning);
    QCoro::waitFor(std::move(again));
    EXPECT_EQ(scans, before + 1);
    EXPECT_EQ(core->phase(), SmartCarePhase::ready);
}

// --- Recommendations ---------------------------------------------------------------------

TEST_F(SmartCareCoreTest, RecommendationsFollowTheOtherRoomsInAFixedOrder)
{
    makeCores();
    scanHome();
    EXPECT_TRUE(core->recommendations().isEmpty());

    dangerous = 2;
    brokenStartup = 1;
    clutter = ClutterSummary{3'000'000'000, QStringLiteral("1 GB"), 500'000'000};
    fdaGranted = false;
    QList<SmartCareRecommendation> rows = core->recommendations();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], (SmartCareRecommendation{QStringLiteral("protection"), QStringLiteral("Protection"),
                                                QStringLiteral("2 dangerous items"),
                                                SmartCareDestination::room(BrimvelModule::protection)}));
    EXPECT_EQ(rows[1].detail, QStringLiteral("1 item points to deleted apps"));
    EXPECT_EQ(rows[1].destination, SmartCareDestination::room(BrimvelModule::startup));
    EXPECT_EQ(rows[2].detail, QStringLiteral("3 GB in files over 1 GB · 500 MB in duplicates"));
    EXPECT_EQ(rows[3], (SmartCareRecommendation{QStringLiteral("fda"), QStringLiteral("Full Disk Access is off"),
                                                QStringLiteral("Scan results are incomplete"),
                                                SmartCareDestination::fullDiskAccess()}));

    dangerous = 1;
    brokenStartup = 3;
    clutter.reset();
    rows = core->recommendations();
    EXPECT_EQ(rows[0].detail, QStringLiteral("1 dangerous item"));
    EXPECT_EQ(rows[1].detail, QStringLiteral("3 items point to deleted apps"));
    EXPECT_EQ(rows[2].detail, QStringLiteral("Find large and old files"));
}

struct ReviewRowCase {
    const char* name;
    int trashEntries;   // each 9,000 bytes, in the Trash
    int deviceBackups;  // each 5,000 bytes, moved to the Trash when chosen
    const char* detail;
};

void PrintTo(const ReviewRowCase& row, std::ostream* os)
{
    *os << row.name;
}

class ReviewRow : public SmartCareCoreTest, public testing::WithParamInterface<ReviewRowCase> {};

// The review row counts what lies in the Trash already apart from what would be moved:
// chosen, it is deleted for good. Before the mend the row said "18 KB — inspect" of two
// entries of the Trash, as of files to move.
TEST_P(ReviewRow, CountsTheTrashApartFromWhatWouldBeMoved)
{
    const ReviewRowCase& row = GetParam();
    const auto review = [](const QString& name, const QString& folder, int count, quint64 size) {
        CleanupCategory category{QUuid::createUuid(), name, {}, {}, true};
        for (int i = 0; i < count; ++i) {
            const QString path = folder + u"/entry-"_s + QString::number(i);
            category.items.append({QUuid::createUuid(), path, size, scannedParts(path, size)});
        }
        return category;
    };
    if (row.trashEntries > 0)
        moreJunk.append(review(JunkCategoryNames::trash, fake.trashFiles(), row.trashEntries, 9000));
    if (row.deviceBackups > 0)
        moreJunk.append(review(JunkCategoryNames::iPhoneBackups,
                               fake.home(u"Library/Application Support/MobileSync/Backup"_s), row.deviceBackups, 5000));
    makeCores();
    scanHome();
    const QList<SmartCareRecommendation> rows = core->recommendations();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().id, u"review"_s);
    EXPECT_EQ(rows.first().detail, QString::fromUtf8(row.detail));
}

INSTANTIATE_TEST_SUITE_P(
    SmartCareCore, ReviewRow,
    testing::Values(ReviewRowCase{"TrashAlone", 2, 0, "18 KB in the Trash — inspect"},
                    ReviewRowCase{"TrashAndBackups", 2, 1, "5 KB — inspect · 18 KB in the Trash"},
                    ReviewRowCase{"BackupsAlone", 0, 2, "10 KB — inspect"}),
    [](const testing::TestParamInfo<ReviewRowCase>& param) { return std::string(param.param.name); });

TEST_F(SmartCareCoreTest, RoomsThatGiveNoCountGiveNoRecommendation)
{
    withSeams = false;
    makeCores();
    scanHome();
    EXPECT_TRUE(core->recommendations().isEmpty());
}
}  // namespace
