#include "cleaning/CleanCore.h"
#include "cleaning/CleanupEngine.h"
#include "cleaning/DefaultsCleanSettings.h"
#include "cleaning/InstallerFinder.h"
#include "cleaning/JunkCategoryNames.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "shared/ActivityLog.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/ByteCount.h"
#include "shared/OperationLogger.h"
#include "shared/ProtectedPathsNotice.h"
#include "shared/RemovedItems.h"

#include "ChildSteps.h"
#include "FakeHome.h"
#include "FakeRemover.h"
#include "FixtureFiles.h"
#include "QtPrinters.h"

#include <QCoroTimer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <memory>
#include <utility>

namespace {

using namespace JunkCategoryNames;
using namespace std::chrono_literals;

struct RecordingSink : AnalyticsSink {
    QStringList names;
    QList<EventParameters> parameters;
    void send(const QString& name, const EventParameters& values) override
    {
        names.append(name);
        parameters.append(values);
    }
};

CleanupCategory category(const QString& name, const QStringList& paths, quint64 size = 1000)
{
    CleanupCategory result{QUuid::createUuid(), name, {}, {}, true};
    for (const QString& path : paths)
        result.items.append({QUuid::createUuid(), path, size, scannedParts(path, size)});
    return result;
}

// A category of one root offered whole, as the summary scan makes it: removing it takes
// the root's entries as they are now, each with the given size.
CleanupCategory rootCategory(const QString& name, const QString& root, quint64 size = 1000)
{
    CleanupItem item{QUuid::createUuid(), root, 0, {}};
    for (const QString& entry : QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        item.parts.append({scannedTarget(root + u'/' + entry), size});
        item.size += size;
    }
    return CleanupCategory{QUuid::createUuid(), name, {}, {item}, true};
}

InstallerFile installer(const QString& path, const QString& source, quint64 size = 500)
{
    InstallerFile file;
    file.name = QFileInfo(path).fileName();
    file.path = path;
    file.size = size;
    file.sourceFolder = source;
    file.target = scannedTarget(path);
    return file;
}

QStringList paths(const QList<JunkCandidate>& pile)
{
    QStringList list;
    for (const JunkCandidate& candidate : pile)
        list.append(candidate.path);
    return list;
}

class CleanCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.isValid());
        Analytics::Deps analyticsDeps;
        analyticsDeps.sink = sink;
        analytics = std::make_unique<Analytics>(analyticsDeps);
        defaults = std::make_unique<UserDefaults>(fake.home(QStringLiteral(".config/defaults.json")));
        settings = std::make_unique<DefaultsCleanSettings>(*defaults);
        activity = std::make_unique<ActivityLog>(fake.home(QStringLiteral("activity.json")), logger.get());
    }

    // A core whose scans hand over `results` (or run the real engine when engineScan is set).
    std::unique_ptr<CleanCore> makeCore(bool engineScan = false)
    {
        CleanCore::Deps deps;
        deps.activity = [this] { return activity.get(); };
        deps.runningAppNames = [this] {
            ++runningReads;
            if (QThread::currentThread() == qApp->thread())
                ++runningReadsOnMainThread;
            return running;
        };
        deps.isFDAGranted = [this] { return fdaAnswers.isEmpty() ? true : fdaAnswers.takeFirst(); };
        if (!engineScan) {
            deps.scanWork = [this]() -> QCoro::Task<CleanCore::ScanResults> {
                ++passes;
                if (scanDelay)
                    co_await QCoro::sleepFor(20ms);
                // A copy: GCC 12 moves from a member named in co_return.
                CleanCore::ScanResults copy = results;
                co_return copy;
            };
        } else {
            CleanupEngine::Deps engineDeps;
            engineDeps.canMove = [](const QString&) { return true; };
            engineDeps.remover = &remover;
            deps.engine = std::make_shared<CleanupEngine>(engineDeps);
        }
        deps.settings = settings.get();
        deps.analytics = analytics.get();
        deps.recordsScanDate = recordsScanDate;
        deps.readDisk = [this] { return disk; };
        deps.now = [this] { return now; };
        deps.remover = &remover;
        deps.logger = logger.get();
        deps.notice = &notice;
        auto core = std::make_unique<CleanCore>(deps);
        core->onChange = [this] { ++changes; };
        return core;
    }

    QString homeFile(const QString& relative, qint64 blocks = 1)
    {
        const QString path = fake.home(relative);
        EXPECT_TRUE(FakeHome::file(path, blocks * 4096)) << qPrintable(path);
        return path;
    }

    QString logText() const
    {
        QFile file(logger->logFileURL());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    FakeHome fake;
    FakeRemover remover;
    RemovalNotice notice;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::unique_ptr<Analytics> analytics;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<DefaultsCleanSettings> settings;
    QDateTime now = QDateTime(QDate(2024, 3, 9), QTime(14, 5, 33), Qt::UTC);
    std::unique_ptr<OperationLogger> logger = std::make_unique<OperationLogger>(
        OperationLogger::Deps{fake.home(QStringLiteral("Library/Logs/Brimvel")), [this] { return now; }, QTimeZone::utc()});
    std::unique_ptr<ActivityLog> activity;
    CleanCore::ScanResults results;
    QSet<QString> running;
    QList<bool> fdaAnswers;
    std::optional<DiskCapacity> disk = DiskCapacity{500'000'000'000, 100'000'000'000, QStringLiteral("Disk")};
    bool recordsScanDate = true;
    bool scanDelay = false;
    int passes = 0;
    int runningReads = 0;  // reads of the running programs
    int runningReadsOnMainThread = 0;
    int changes = 0;
};

// --- Building the piles -----------------------------------------------------------

TEST_F(CleanCoreTest, OneFolderUnderTwoCategoriesIsOneCandidateOfTheFirstDecision)
{
    const QString folder = homeFile("Library/Caches/Yarn/x");
    const QString yarn = fake.home("Library/Caches/Yarn");
    results.categories = {category(npmAndYarnCache, {yarn}), category(homebrewCache, {yarn})};
    auto core = makeCore();
    QCoro::waitFor(core->scan());

    const CleanState state = core->state();
    ASSERT_EQ(state.safeItems.size(), 1);
    EXPECT_EQ(state.safeItems.first().category, npmAndYarnCache);
    EXPECT_EQ(state.safeItems.first().displayName, QStringLiteral("Yarn"));
    EXPECT_EQ(state.safeTotal, 1000u);
    Q_UNUSED(folder);
}

TEST_F(CleanCoreTest, ALaterSafeDecisionLiftsAReviewAtItsPlace)
{
    const QString a = homeFile("Library/a");
    const QString b = homeFile("Library/b");
    const QString linkToA = fake.home("Library/c");
    ASSERT_TRUE(FixtureFiles::makeHardLink(a, linkToA));
    results.categories = {category(iPhoneBackups, {a, b}), category(userCaches, {linkToA})};
    auto core = makeCore();
    QCoro::waitFor(core->scan());

    const CleanState state = core->state();
    EXPECT_EQ(paths(state.safeItems), QStringList{linkToA});
    EXPECT_EQ(state.safeItems.first().category, userCaches);
    EXPECT_EQ(paths(state.reviewItems), QStringList{b});
}

TEST_F(CleanCoreTest, ASafeDecisionHoldsAgainstALaterReviewAndASkipAgainstEverything)
{
    const QString a = homeFile("Library/a");
    const QString keep = homeFile("Library/keep/k");
    const QString keepLink = fake.home("Library/k2");
    ASSERT_TRUE(FixtureFiles::makeHardLink(keep, keepLink));
    defaults->set(SettingsKey::whitelist, QStringList{fake.home("Library/keep")});
    results.categories = {category(userCaches, {a, keep}), category(iPhoneBackups, {a}), category(systemLogs, {keepLink})};
    auto core = makeCore();
    QCoro::waitFor(core->scan());

    EXPECT_EQ(paths(core->state().safeItems), QStringList{a});
    EXPECT_TRUE(core->state().reviewItems.isEmpty());
}

TEST_F(CleanCoreTest, ACandidateInsideAnotherIsDroppedSoEveryByteCountsOnce)
{
    const QString caches = fake.home("Library/Caches");
    homeFile("Library/Caches/Homebrew/downloads/bottle.tar.gz");
    results.categories = {category(userCaches, {caches}, 5000), category(homebrewCache, {caches + "/Homebrew"}, 2000)};
    results.installers = {installer(caches + "/Homebrew/downloads/bottle.tar.gz", QStringLiteral("Homebrew Cache"))};
    auto core = makeCore();
    QCoro::waitFor(core->scan());

    EXPECT_EQ(paths(core->state().safeItems), QStringList{caches});
    EXPECT_TRUE(core->state().reviewItems.isEmpty());
    EXPECT_EQ(core->state().safeTotal, 5000u);
}

TEST_F(CleanCoreTest, InstallersFromMailNeverReachThePilesAndOthersAreReviewedByName)
{
    const QString dmg = homeFile("Downloads/Tool.dmg");
    const QString mail = homeFile("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/a.zip");
    results.installers = {installer(mail, QStringLiteral("Mail Downloads")), installer(dmg, QStringLiteral("Downloads"))};
    results.categories = {category(temporaryFiles, {homeFile("tmp/x")}), category(mailDownloads, {mail})};
    auto core = makeCore();
    QCoro::waitFor(core->scan());

    const CleanState state = core->state();
    EXPECT_TRUE(state.safeItems.isEmpty());
    ASSERT_EQ(paths(state.reviewItems), QStringList{dmg});
    EXPECT_EQ(state.reviewItems.first().category, installers);
    EXPECT_EQ(state.reviewItems.first().displayName, QStringLiteral("Tool.dmg"));
    EXPECT_EQ(state.reviewTotal, 500u);
}

TEST_F(CleanCoreTest, TheTrashIsReviewedNotFreedWithTheSafePile)
{
    results.categories = {category(trash, {fake.trashFiles()})};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    EXPECT_TRUE(core->state().safeItems.isEmpty());
    EXPECT_EQ(paths(core->state().reviewItems), QStringList{fake.trashFiles()});
}

TEST_F(CleanCoreTest, OpenBrowsersAreNamedOnceInTheNote)
{
    const QString caches = fake.home("Library/Caches");
    running = {QStringLiteral("Google Chrome"), QStringLiteral("Safari"), QStringLiteral("firefox")};
    results.categories = {category(browserData, {caches + "/Google/Chrome", caches + "/com.apple.Safari",
                                                 caches + "/Firefox", caches + "/org.mozilla.firefox"}),
                          category(userCaches, {caches + "/Google/Chrome/Default"})};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    EXPECT_TRUE(core->state().safeItems.isEmpty());
    EXPECT_EQ(core->state().skippedRunningNote,
              QStringLiteral("Chrome, Safari, and Firefox are open; their caches were skipped"));
}

TEST(CleanCoreNote, NamesTheOpenApplications)
{
    EXPECT_EQ(CleanCore::runningSkipNote({}), std::nullopt);
    EXPECT_EQ(CleanCore::runningSkipNote({QStringLiteral("Safari")}), QStringLiteral("Safari is open; its cache was skipped"));
    EXPECT_EQ(CleanCore::runningSkipNote({QStringLiteral("Chrome"), QStringLiteral("Edge")}),
              QStringLiteral("Chrome and Edge are open; their caches were skipped"));
}

TEST(CleanCoreStages, NameTheStageOfACategory)
{
    const QList<std::pair<QString, QString>> cases{
        {userCaches, "Caches"},   {systemCaches, "Caches"},        {systemLogs, "Logs"},
        {iPhoneBackups, "Backups"}, {mailAttachments, "Mail"},     {languagePacks, "Languages"},
        {documentVersions, "Versions"}, {iOSDeviceSupport, "Xcode"}, {xcodeDerivedData, "Xcode"},
        {xcodeArchives, "Xcode"}, {browserData, "Browsers"},       {mediaCaches, "Media"},
        {trash, "Trash"},         {QStringLiteral("Elsewhere"), "Elsewhere"},
    };
    for (const auto& [name, stage] : cases)
        EXPECT_EQ(CleanCore::friendlyStage(name), stage) << qPrintable(name);
}

TEST_F(CleanCoreTest, TheSafeBreakdownSumsEachCategoryLargestFirst)
{
    results.categories = {category(systemLogs, {homeFile("l1"), homeFile("l2")}, 500),
                          category(userCaches, {homeFile("c1")}, 3000), category(homebrewCache, {homeFile("h1")}, 100)};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    EXPECT_EQ(core->safeBreakdown(), (QList<CleanCore::SafeRow>{{userCaches, 3000}, {systemLogs, 1000}, {homebrewCache, 100}}));
}

// --- The scan ---------------------------------------------------------------------

TEST_F(CleanCoreTest, ScanRequestsDuringAScanMakeOneMorePassAndOneSetOfEvents)
{
    scanDelay = true;
    results.categories = {category(userCaches, {homeFile("c1")}, 3000)};
    auto core = makeCore();
    QCoro::Task<> first = core->scan();
    EXPECT_TRUE(core->state().isScanning);
    for (int i = 0; i < 3; ++i)
        QCoro::waitFor(core->scan());  // returns at once
    QCoro::waitFor(first);

    EXPECT_EQ(passes, 2);
    EXPECT_EQ(sink->names.count(QStringLiteral("scanCompleted")), 1);
    EXPECT_EQ(sink->names.count(QStringLiteral("firstScanCompleted")), 1);
    const CleanState state = core->state();
    EXPECT_FALSE(state.isScanning);
    EXPECT_TRUE(state.hasScanned);
    EXPECT_EQ(state.progressText, QString());
    EXPECT_EQ(state.scanProgress, 1.0);
    EXPECT_EQ(state.safeTotal, 3000u);
    EXPECT_EQ(settings->lastScanJunkBytes(), 3000u);
    EXPECT_EQ(settings->lastScanDate(), now);
    EXPECT_TRUE(settings->didFirstScan());
}

// Knows whether the closure it lives in still exists, without reading that closure.
class ClosureWatch {
public:
    ClosureWatch() { live().insert(this); }
    ClosureWatch(const ClosureWatch&) { live().insert(this); }
    ClosureWatch& operator=(const ClosureWatch&) = default;
    ~ClosureWatch() { live().remove(this); }
    bool alive() const { return live().contains(this); }

private:
    static QSet<const ClosureWatch*>& live()
    {
        static QSet<const ClosureWatch*> set;
        return set;
    }
};

// The scan work is a lambda coroutine: when it resumes after the core has gone, the
// closure holding its captures must still exist.
TEST_F(CleanCoreTest, AScanThatResumesAfterTheCoreHasGoneStillHasItsWork)
{
    static std::optional<bool> closureAliveOnResume;
    closureAliveOnResume.reset();
    CleanCore::Deps deps;
    deps.runningAppNames = [] { return QSet<QString>(); };
    deps.scanWork = [watch = ClosureWatch()]() -> QCoro::Task<CleanCore::ScanResults> {
        co_await QCoro::sleepFor(20ms);
        closureAliveOnResume = watch.alive();
        co_return CleanCore::ScanResults{};
    };
    deps.settings = settings.get();
    deps.analytics = analytics.get();
    deps.readDisk = [this] { return disk; };
    deps.logger = logger.get();
    auto core = std::make_unique<CleanCore>(deps);
    deps = {};
    int changesAfterward = 0;
    QCoro::Task<> scanning = core->scan();
    ASSERT_TRUE(core->state().isScanning);
    core->onChange = [&changesAfterward] { ++changesAfterward; };
    core.reset();
    QCoro::waitFor(std::move(scanning));
    EXPECT_EQ(closureAliveOnResume, true);
    EXPECT_EQ(changesAfterward, 0);
}

TEST_F(CleanCoreTest, AnEmptyPassStillRecordsAndEnds)
{
    defaults->set(SettingsKey::lastScanJunkBytes, 123);
    recordsScanDate = false;
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    EXPECT_EQ(core->state().safeTotal, 0u);
    EXPECT_EQ(core->state().skippedRunningNote, std::nullopt);
    EXPECT_EQ(settings->lastScanJunkBytes(), 0u);
    EXPECT_EQ(settings->lastScanDate(), std::nullopt);
    EXPECT_EQ(sink->names, QStringList{QStringLiteral("firstScanCompleted")});
    QCoro::waitFor(core->scan());
    EXPECT_EQ(sink->names, QStringList{QStringLiteral("firstScanCompleted")});
}

TEST_F(CleanCoreTest, AccessMissingAtEitherEndOfAPassMarksTheFiguresIncomplete)
{
    const QList<std::pair<QList<bool>, bool>> cases{
        {{false, true}, true}, {{true, false}, true}, {{true, true}, false}};
    for (const auto& [answers, incomplete] : cases) {
        fdaAnswers = answers;
        auto core = makeCore();
        QCoro::waitFor(core->scan());
        EXPECT_EQ(core->state().fdaIncomplete, incomplete);
    }
}

TEST_F(CleanCoreTest, AnUnreadableVolumeGivesZeroFiguresWithTwoChanges)
{
    auto core = makeCore();
    EXPECT_EQ(core->state().diskUsed, 400'000'000'000u);
    EXPECT_EQ(core->state().diskFree, 100'000'000'000u);
    disk.reset();
    changes = 0;
    core->refreshDisk();
    EXPECT_EQ(core->state().diskUsed, 0u);
    EXPECT_EQ(core->state().diskFree, 0u);
    EXPECT_EQ(changes, 2);
}

TEST_F(CleanCoreTest, TheEngineScanOfAFakeHomeFillsThePilesAndLeavesARunningBrowserAlone)
{
    homeFile("Library/Caches/Google/Chrome/cache", 3);
    homeFile("Library/Caches/com.example/cache", 2);
    homeFile("Library/Logs/app.log", 1);
    homeFile("Library/Application Support/MobileSync/Backup/device/manifest", 4);
    homeFile("Downloads/Tool.dmg", 2);
    running = {QStringLiteral("chrome")};
    auto core = makeCore(true);
    QCoro::waitFor(core->scan());

    const CleanState state = core->state();
    QStringList safe = paths(state.safeItems);
    safe.sort();
    EXPECT_EQ(safe, (QStringList{fake.home("Library/Caches/com.example"), fake.home("Library/Logs")}));
    QStringList review = paths(state.reviewItems);
    review.sort();
    EXPECT_EQ(review, (QStringList{fake.home("Downloads/Tool.dmg"),
                                   fake.home("Library/Application Support/MobileSync/Backup")}));
    EXPECT_EQ(state.skippedRunningNote, QStringLiteral("Chrome is open; its cache was skipped"));
    EXPECT_EQ(state.safeTotal, FixtureFiles::allocatedBytes(fake.home("Library/Caches/com.example/cache"))
                                   + FixtureFiles::allocatedBytes(fake.home("Library/Logs/app.log")));
}

// The process table is read for the walks and once more to sort the findings, however
// many categories report their progress in between.
TEST_F(CleanCoreTest, AnEngineScanReadsTheRunningProgramsTwicePerPass)
{
    homeFile("Library/Caches/com.example/cache", 2);
    homeFile("Library/Logs/app.log", 1);
    homeFile("Library/Developer/Xcode/DerivedData/App/build", 1);
    homeFile("Library/Application Support/MobileSync/Backup/device/manifest", 1);
    auto core = makeCore(true);
    QCoro::waitFor(core->scan());
    ASSERT_EQ(core->state().safeItems.size(), 3);
    EXPECT_EQ(runningReads, 2);
}

// Reading the process table opens every process's entry: never on the main thread,
// whether the engine scans or the scan work is handed in.
TEST_F(CleanCoreTest, TheRunningProgramsAreReadOffTheMainThread)
{
    homeFile("Library/Caches/com.example/cache", 2);
    for (const bool engineScan : {true, false}) {
        SCOPED_TRACE(engineScan ? "engine scan" : "handed-in scan work");
        runningReads = 0;
        auto core = makeCore(engineScan);
        QCoro::waitFor(core->scan());
        EXPECT_GE(runningReads, 1);
        EXPECT_EQ(runningReadsOnMainThread, 0);
    }
}

// --- Removal ----------------------------------------------------------------------

TEST_F(CleanCoreTest, FreeSafeMovesWhatItCanCountsFailuresAndSaysSo)
{
    const QString moved = homeFile("Library/Caches/a", 1);
    const QString locked = homeFile("Library/Caches/b", 1);
    const QString gone = homeFile("Library/Caches/c", 1);
    results.categories = {category(userCaches, {moved, locked, gone}, 1000)};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    QFile::remove(gone);
    remover.refused = {locked};
    core->prepareTrash(HomeTrashIntent::safe());

    const HomeTrashOutcome outcome = QCoro::waitFor(core->freeSafe(true));
    EXPECT_EQ(outcome, HomeTrashOutcome::freed(1000, TrashSplit{.movedItems = 1, .movedBytes = 1000}, 1));
    EXPECT_FALSE(QFileInfo::exists(moved));
    EXPECT_EQ(paths(core->state().safeItems), QStringList{locked});
    EXPECT_EQ(core->state().safeTotal, 1000u);
    EXPECT_EQ(core->state().pendingTrash, std::nullopt);
    // The item gone before the removal freed nothing. The safe pile is shown by category,
    // never item by item: the user never saw "c", and neither the result nor the log line
    // names it. The item it could not move is no success: no "Done".
    EXPECT_EQ(core->state().lastResult,
              QStringLiteral("1 KB moved to the Trash. 1 item could not be moved. Trash was not emptied."));
    EXPECT_TRUE(core->state().lastFellShort);
    EXPECT_FALSE(core->state().lastRemovedAny);
    EXPECT_EQ(logText(), QStringLiteral("[2024-03-09 14:05:33] [Home] Safe 1 item (1 KB) \u2014 Failed: 1 of 3 items "
                                        "could not be moved (Permission denied)\n"));
    EXPECT_EQ(settings->lastScanJunkBytes(), 1000u);
    ASSERT_EQ(activity->entries().value().size(), 1);
    EXPECT_EQ(activity->entries().value().first().freedBytes, 1000u);
    EXPECT_EQ(activity->entries().value().first().source, ActivitySource::clean);
    EXPECT_TRUE(sink->names.contains(QStringLiteral("cleanCompleted")));
}

TEST_F(CleanCoreTest, ATotalFailureIsNotReportedAsDone)
{
    const QString a = homeFile("Library/Caches/a");
    const QString b = homeFile("Library/Caches/b");
    results.categories = {category(userCaches, {a, b}, 1000)};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    remover.refused = {a, b};

    const HomeTrashOutcome outcome = QCoro::waitFor(core->freeSafe(true));
    const QString sentence = QStringLiteral("Couldn't move 2 items to the Trash: Permission denied.");
    EXPECT_EQ(outcome, HomeTrashOutcome::failed(sentence));
    EXPECT_EQ(core->state().lastResult, sentence);
    EXPECT_EQ(core->state().safeItems.size(), 2);
    EXPECT_TRUE(logText().endsWith(QStringLiteral("Safe 0 items (Zero KB) \u2014 Failed: 2 of 2 items could not be "
                                                  "moved (Permission denied)\n")));
    EXPECT_TRUE(activity->entries().value().isEmpty());
}

// A core over the system Trash, gone while its removal runs: the removal goes on to the
// end with the core's trasher, and the removal's task ends without touching the core.
TEST_F(CleanCoreTest, ACoreGoneDuringARemovalLetsTheRemovalFinish)
{
    QStringList files;
    for (int i = 0; i < 300; ++i)
        files.append(homeFile(QStringLiteral("Library/Caches/f%1").arg(i)));
    results.categories = {category(userCaches, files, 4096)};
    CleanCore::Deps deps;
    deps.runningAppNames = [] { return QSet<QString>(); };
    deps.scanWork = [this]() -> QCoro::Task<CleanCore::ScanResults> {
        CleanCore::ScanResults copy = results;
        co_return copy;
    };
    deps.settings = settings.get();
    deps.analytics = analytics.get();
    deps.readDisk = [this] { return disk; };
    deps.logger = logger.get();
    auto own = std::make_unique<CleanCore>(deps);
    QCoro::waitFor(own->scan());
    ASSERT_EQ(own->state().safeItems.size(), 300);
    QCoro::Task<HomeTrashOutcome> removing = own->freeSafe(false);
    own.reset();
    QCoro::waitFor(std::move(removing));
    WorkPool::shared().waitForDone();
    EXPECT_TRUE(QDir(fake.home("Library/Caches")).isEmpty());
    EXPECT_EQ(QDir(fake.trashFiles()).entryList(QDir::Files).size(), 300);
}

// Smart Care reads the outcome even when the core has gone meanwhile: a removal that
// moved nothing still says so.
TEST_F(CleanCoreTest, ARemovalThatMovedNothingFailsAlsoWhenTheCoreHasGone)
{
    const QString a = homeFile("Library/Caches/a");
    const QString b = homeFile("Library/Caches/b");
    results.categories = {category(userCaches, {a, b}, 1000)};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    remover.refused = {a, b};
    QCoro::Task<HomeTrashOutcome> removing = core->freeSafe(false);
    core.reset();
    const HomeTrashOutcome outcome = QCoro::waitFor(std::move(removing));
    EXPECT_EQ(outcome, HomeTrashOutcome::failed(QStringLiteral("Couldn't move 2 items to the Trash: Permission denied.")));
    EXPECT_TRUE(QFileInfo::exists(a));
}

// What another room removed leaves both piles and their totals at once; a folder on a pile
// that held a removed file shrinks by it. The menu bar's junk figure follows; nothing is
// logged or recorded, for this room removed nothing.
TEST_F(CleanCoreTest, WhatAnotherRoomRemovedLeavesThePilesAndTheirTotals)
{
    const QString cache = homeFile("Library/Caches/com.app/data.db", 2);
    const QString other = homeFile("Library/Caches/com.other", 1);
    const QString download = homeFile("Downloads/setup.dmg", 3);
    results.categories = {category(userCaches, {fake.home("Library/Caches/com.app"), other}, 10'000)};
    results.installers = {installer(download, QStringLiteral("Downloads"), 12'288)};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    ASSERT_EQ(core->state().safeTotal, 20'000u);
    ASSERT_EQ(paths(core->state().reviewItems), QStringList{download});

    notice.tell(RemovedItems({{download, 12'288}, {cache, 4'000}, {other, 0}}));
    EXPECT_TRUE(core->state().reviewItems.isEmpty());
    EXPECT_EQ(core->state().reviewTotal, 0u);
    EXPECT_EQ(paths(core->state().safeItems), QStringList{fake.home("Library/Caches/com.app")});
    EXPECT_EQ(core->state().safeTotal, 6'000u);
    EXPECT_EQ(settings->lastScanJunkBytes(), 6'000u);
    EXPECT_TRUE(logText().isEmpty());
    EXPECT_TRUE(activity->entries().value().isEmpty());
}

// A removal told while the scan runs: the results it brings, read before, leave it out.
TEST_F(CleanCoreTest, WhatARoomRemovedWhileTheScanRanIsNotOffered)
{
    const QString a = homeFile("Library/Caches/a");
    const QString b = homeFile("Library/Caches/b");
    results.categories = {category(userCaches, {a, b}, 1000)};
    scanDelay = true;
    auto core = makeCore();
    auto running = core->scan();
    ASSERT_TRUE(core->state().isScanning);
    notice.tell(RemovedItems({{a, 1000}}));
    QCoro::waitFor(std::move(running));
    EXPECT_EQ(paths(core->state().safeItems), QStringList{b});
    EXPECT_EQ(core->state().safeTotal, 1000u);
}

TEST_F(CleanCoreTest, AnEmptySafePileLogsSuccessAndRecordsNothing)
{
    auto core = makeCore();
    const HomeTrashOutcome outcome = QCoro::waitFor(core->freeSafe(true));
    EXPECT_EQ(outcome, HomeTrashOutcome::freed(0));
    EXPECT_EQ(core->state().lastResult, QStringLiteral("Done, Zero KB. Trash was not emptied."));
    EXPECT_EQ(logText(), QStringLiteral("[2024-03-09 14:05:33] [Home] Safe 0 items (Zero KB) \u2014 Success\n"));
    EXPECT_TRUE(activity->entries().value().isEmpty());
}

TEST_F(CleanCoreTest, SmartCareFreesWithoutItsOwnEventOrActivity)
{
    results.categories = {category(userCaches, {homeFile("Library/Caches/a")}, 2000)};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    sink->names.clear();
    const HomeTrashOutcome outcome = QCoro::waitFor(core->freeSafe(false));
    EXPECT_EQ(outcome, HomeTrashOutcome::freed(2000, TrashSplit{.movedItems = 1, .movedBytes = 2000}));
    EXPECT_TRUE(core->state().safeItems.isEmpty());
    EXPECT_EQ(settings->lastScanJunkBytes(), 0u);
    EXPECT_TRUE(sink->names.isEmpty());
    EXPECT_TRUE(activity->entries().value().isEmpty());
}

TEST_F(CleanCoreTest, EmptyingAfterCleanRemovesOnlyWhatWasJustMovedWithItsInfo)
{
    FakeHome::file(fake.trashFiles() + "/older.txt", 10);
    FakeHome::file(fake.trashInfo() + "/older.txt.trashinfo", 10);
    defaults->set(SettingsKey::emptyTrashAfterClean, true);
    results.categories = {category(userCaches, {homeFile("Library/Caches/a")}, 2000)};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    QCoro::waitFor(core->freeSafe(true));

    EXPECT_EQ(QDir(fake.trashFiles()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"older.txt"});
    EXPECT_EQ(QDir(fake.trashInfo()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"older.txt.trashinfo"});
    // The Trash is not empty: the sentence says so, and says the moved item went for good.
    EXPECT_EQ(core->state().lastResult, QStringLiteral("Done, 2 KB deleted for good. The Trash still holds 1 item."));
}

TEST_F(CleanCoreTest, ReviewRemovalTakesOnlyChosenIdsStillOnThePileAndEmptiesTheTrashForGood)
{
    FakeHome::file(fake.trashFiles() + "/old/x", 4096);
    FakeHome::file(fake.trashInfo() + "/old.trashinfo", 10);
    const QString dmg = homeFile("Downloads/a.dmg");
    const QString zip = homeFile("Downloads/b.zip");
    results.categories = {rootCategory(trash, fake.trashFiles(), 4096)};
    results.installers = {installer(dmg, QStringLiteral("Downloads"), 300), installer(zip, QStringLiteral("Downloads"), 200)};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    const QList<JunkCandidate> review = core->state().reviewItems;
    ASSERT_EQ(review.size(), 3);

    QSet<QUuid> chosen{QUuid::createUuid()};
    for (const JunkCandidate& candidate : review) {
        if (candidate.path != zip)
            chosen.insert(candidate.id);
    }
    core->prepareTrash(HomeTrashIntent::review(chosen));
    const HomeTrashOutcome outcome = QCoro::waitFor(core->trashReview(chosen));

    EXPECT_EQ(outcome, HomeTrashOutcome::freed(4096 + 300, TrashSplit{.deletedItems = 1, .deletedBytes = 4096,
                                                                       .movedItems = 1, .movedBytes = 300}));
    EXPECT_EQ(paths(core->state().reviewItems), QStringList{zip});
    EXPECT_EQ(core->state().reviewTotal, 200u);
    EXPECT_TRUE(QFileInfo::exists(fake.trashFiles()));
    EXPECT_EQ(QDir(fake.trashFiles()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);  // a.dmg, moved
    EXPECT_FALSE(QFileInfo::exists(fake.trashInfo() + "/old.trashinfo"));
    EXPECT_TRUE(logText().endsWith(QStringLiteral(
        "[Home] Review 2 items (4 KB) \u2014 Success; 4 KB deleted for good, 300 bytes moved to the Trash\n")))
        << qPrintable(logText());
    EXPECT_EQ(remover.calls(), QStringList{dmg});
    // The dmg moved by this pass lies in the Trash now, the Trash's entry is gone for good.
    EXPECT_EQ(core->state().lastResult, QStringLiteral("Done, 4 KB deleted for good, 300 bytes moved to the Trash."));
}

// The user chose a device backup and the Trash: the Trash's entries as the scan found
// them are deleted first, and the backup, moved there afterwards, stays in the Trash, as
// does an entry that arrived after the scan.
TEST_F(CleanCoreTest, ReviewingABackupAndTheTrashNeverDeletesTheBackup)
{
    FakeHome::file(fake.trashFiles() + "/old.txt", 4096);
    FakeHome::file(fake.trashInfo() + "/old.txt.trashinfo", 10);
    const QString backup = homeFile("Library/Application Support/MobileSync/Backup/phone");
    // The backup is listed before the Trash, as the scan order has it.
    results.categories = {category(iPhoneBackups, {backup}, 4096), rootCategory(trash, fake.trashFiles(), 4096)};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    QSet<QUuid> all;
    for (const JunkCandidate& candidate : core->state().reviewItems)
        all.insert(candidate.id);
    ASSERT_EQ(all.size(), 2);
    FakeHome::file(fake.trashFiles() + "/arrived-later.txt", 4096);

    QCoro::waitFor(core->trashReview(all));
    EXPECT_EQ(QDir(fake.trashFiles()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name),
              (QStringList{"arrived-later.txt", "phone"}));
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_EQ(remover.deletes(), QStringList{fake.trashFiles() + "/old.txt"});
    // The backup lies in the Trash now: the sentence does not call the Trash emptied, and
    // tells the entry deleted from the backup moved.
    EXPECT_EQ(core->state().lastResult, QStringLiteral("Done, 4 KB deleted for good, 4 KB moved to the Trash."));
}

// The Trash alone, chosen and deleted whole: emptied, and the sentence says so.
TEST_F(CleanCoreTest, TheTrashAloneDeletedWholeIsCalledEmptied)
{
    FakeHome::file(fake.trashFiles() + "/old.txt", 4096);
    results.categories = {rootCategory(trash, fake.trashFiles(), 4096)};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    ASSERT_EQ(core->state().reviewItems.size(), 1);
    QCoro::waitFor(core->trashReview({core->state().reviewItems.first().id}));
    EXPECT_FALSE(QFileInfo::exists(fake.trashFiles() + "/old.txt"));
    EXPECT_EQ(core->state().lastResult, QStringLiteral("Done, 4 KB deleted for good. Trash was emptied."));
}

// The Trash chosen but not deleted (refused): the sentence does not claim it was emptied.
TEST_F(CleanCoreTest, ATrashThatCouldNotBeDeletedIsNotCalledEmptied)
{
    FakeHome::file(fake.trashFiles() + "/old.txt", 4096);
    results.categories = {rootCategory(trash, fake.trashFiles(), 4096)};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    ASSERT_EQ(core->state().reviewItems.size(), 1);
    remover.refused = {fake.trashFiles() + "/old.txt"};

    QCoro::waitFor(core->trashReview({core->state().reviewItems.first().id}));
    EXPECT_TRUE(QFileInfo::exists(fake.trashFiles() + "/old.txt"));
    EXPECT_EQ(core->state().lastResult, QStringLiteral("Couldn't delete 1 item in the Trash: Permission denied."));
}

// A path protected since the scan (by another copy of the program, whose change this
// one hears of only when the removal reads the settings again) is left in place, the
// item leaves its pile (no removal takes it) and the room says why. Before the mend the
// item stayed offered and the room said "Done, Zero KB", every time it was asked.
TEST_F(CleanCoreTest, AFolderProtectedSinceTheScanIsLeftInPlace)
{
    const QString caches = fake.home("Library/Caches");
    homeFile("Library/Caches/keep/x");
    results.categories = {rootCategory(userCaches, caches, 4096)};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    defaults->set(SettingsKey::whitelist, QStringList{caches + "/keep"});

    QCoro::waitFor(core->freeSafe(true));
    EXPECT_TRUE(QFileInfo::exists(caches + "/keep/x"));
    EXPECT_TRUE(remover.calls().isEmpty());
    EXPECT_TRUE(core->state().safeItems.isEmpty());
    EXPECT_EQ(core->state().safeTotal, 0u);
    EXPECT_EQ(core->state().lastResult,
              QStringLiteral("Nothing was moved: 1 protected item was left in place. Protected items are listed in "
                             "Settings."));
    EXPECT_FALSE(core->state().lastRemovedAny);
}

// The review item the user chose by its name is named when the removal finds it protected,
// and goes from "Worth a look" with its size.
TEST_F(CleanCoreTest, AReviewItemFoundProtectedIsNamedAndLeavesThePile)
{
    const QString kept = homeFile("Downloads/Zoom.pkg", 1000);
    const QString other = homeFile("Downloads/old.dmg", 10);
    results.installers = {installer(kept, fake.home("Downloads"), 4'096'000),
                          installer(other, fake.home("Downloads"), 40'960)};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    ASSERT_EQ(core->state().reviewItems.size(), 2);
    QSet<QUuid> chosen;
    for (const JunkCandidate& candidate : core->state().reviewItems) {
        if (candidate.path == kept)
            chosen.insert(candidate.id);
    }
    defaults->set(SettingsKey::whitelist, QStringList{kept});

    QCoro::waitFor(core->trashReview(chosen));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(remover.calls().isEmpty());
    EXPECT_EQ(paths(core->state().reviewItems), QStringList{other});
    EXPECT_EQ(core->state().reviewTotal, 40'960u);
    EXPECT_EQ(core->state().lastResult,
              QStringLiteral("Nothing was moved: \u201cZoom.pkg\u201d is a protected item, so it was left in place. "
                             "Protected items are listed in Settings."));
}

// The protected paths change after a scan (the settings file read at last, after the
// scan ran on their defaults; an edit in Settings): what they cover, and what holds what
// they cover, leaves both piles and their totals at once, and the menu bar's figure
// follows. Before the mend the piles kept it until the next scan.
TEST_F(CleanCoreTest, WhatTheProtectedPathsComeToCoverLeavesThePiles)
{
    const QString pkg = homeFile("Downloads/Zoom.pkg");
    const QString cache = homeFile("Library/Caches/com.example/cache.db");
    const QString log = homeFile("Library/Logs/app.log");
    results.categories = {category(userCaches, {fake.home("Library/Caches/com.example")}, 3000),
                          category(systemLogs, {log}, 2000)};
    results.installers = {installer(pkg, fake.home("Downloads"), 4000)};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    ASSERT_EQ(core->state().safeTotal, 5000u);
    ASSERT_EQ(core->state().reviewTotal, 4000u);

    ProtectedPathsNotice::shared().tell({pkg, cache});
    EXPECT_EQ(paths(core->state().safeItems), QStringList{log});
    EXPECT_EQ(core->state().safeTotal, 2000u);
    EXPECT_TRUE(core->state().reviewItems.isEmpty());
    EXPECT_EQ(core->state().reviewTotal, 0u);
    EXPECT_EQ(settings->lastScanJunkBytes(), 2000u);
}

// The protected paths change while a scan runs on the paths from before: what it brings
// leaves out what they cover now.
TEST_F(CleanCoreTest, AScanRunningWhenTheProtectedPathsChangeLeavesOutWhatTheyCover)
{
    const QString pkg = homeFile("Downloads/Zoom.pkg");
    const QString other = homeFile("Downloads/old.dmg");
    results.installers = {installer(pkg, fake.home("Downloads")), installer(other, fake.home("Downloads"))};
    auto core = makeCore();
    bool told = false;
    core->onChange = [&] {
        if (core->state().isScanning && core->state().progressText == QStringLiteral("Looking around\u2026")
            && !std::exchange(told, true))
            QTimer::singleShot(0, [pkg] { ProtectedPathsNotice::shared().tell({pkg}); });
    };
    scanDelay = true;
    QCoro::waitFor(core->scan());
    ASSERT_TRUE(told);
    EXPECT_EQ(paths(core->state().reviewItems), QStringList{other});
}

// The settings file that protected a cache folder breaks (cut inside its list) with no
// good copy beside it: its protected paths are not read, so the scan offers the caches
// with the folder in them. The clean moves nothing until the user has dismissed the
// notice, and says why.
TEST_F(CleanCoreTest, ABrokenSettingsFileHoldsTheCleanUntilItsNoticeIsDismissed)
{
    const QString protectedFolder = fake.home("Library/Caches/com.example");
    homeFile("Library/Caches/com.example/cache", 2);
    homeFile("Library/Logs/app.log");
    const QString file = defaults->filePath();
    settings.reset();
    defaults.reset();
    ASSERT_TRUE(FixtureFiles::write(file, "{\"settings.whitelist\": [\"" + protectedFolder.toUtf8() + "\", \"/Us"));
    ASSERT_FALSE(QFileInfo::exists(UserDefaults::lastGoodPath(file)));
    defaults = std::make_unique<UserDefaults>(file, [](const QString&) {});
    settings = std::make_unique<DefaultsCleanSettings>(*defaults);
    auto core = makeCore(true);
    QCoro::waitFor(core->scan());
    const QStringList safe = paths(core->state().safeItems);
    ASSERT_TRUE(std::any_of(safe.cbegin(), safe.cend(), [&](const QString& path) {
        return protectedFolder == path || protectedFolder.startsWith(path + u'/');
    })) << safe.join(u", ").toStdString();

    const HomeTrashOutcome outcome = QCoro::waitFor(core->freeSafe(true));
    EXPECT_EQ(outcome, HomeTrashOutcome::failed(AppSettings::protectedRemovalHoldText()));
    // A refusal, said apart from the results.
    EXPECT_EQ(core->state().heldNote, AppSettings::protectedRemovalHoldText());
    EXPECT_FALSE(core->state().lastResult.has_value());
    EXPECT_TRUE(QFileInfo::exists(protectedFolder + "/cache"));
    EXPECT_TRUE(remover.calls().isEmpty()) << remover.calls().join(u", ").toStdString();
    QSet<QUuid> review;
    for (const JunkCandidate& candidate : core->state().safeItems)
        review.insert(candidate.id);
    QCoro::waitFor(core->trashReview(review));
    EXPECT_TRUE(remover.calls().isEmpty());

    defaults->dismissNotice();
    QCoro::waitFor(core->freeSafe(true));
    EXPECT_FALSE(remover.calls().isEmpty());
}

TEST_F(CleanCoreTest, TheActivityEntryCarriesTheHealthBeforeAndAfter)
{
    // 20 % free before: 20 disk points; 3 GB of safe junk: 15; no care yet: 0.
    results.categories = {category(userCaches, {homeFile("Library/Caches/a")}, 3'000'000'000)};
    disk = DiskCapacity{500'000'000'000, 100'000'000'000, std::nullopt};
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    // After: 40 % free (40), nothing left (30), cared for today (30).
    disk = DiskCapacity{500'000'000'000, 200'000'000'000, std::nullopt};
    QCoro::waitFor(core->freeSafe(true));

    ASSERT_EQ(activity->entries().value().size(), 1);
    const ActivityEntry entry = activity->entries().value().first();
    EXPECT_EQ(entry.healthBefore, 35);
    EXPECT_EQ(entry.healthAfter, 100);
    EXPECT_EQ(entry.date, now);
    EXPECT_EQ(core->state().diskFree, 200'000'000'000u);
}

// The child: the Home room's core over the application's own settings, started while the
// settings file cannot be read (EIO) for a moment. It scans a home whose installer in
// Downloads the file protects, lets the file read, and prints what "Worth a look" lists
// then, one path a line after "listed:", and after "result:" what a move of all of it says.
const bool lateReadAdded = ChildSteps::add("home-while-settings-unread", [](const QStringList&) {
    const auto eio = reinterpret_cast<void (*)(const char*)>(::dlsym(RTLD_DEFAULT, "brimvel_store_faults_eio"));
    FakeHome fake;
    if (!eio || !fake.isValid())
        return 2;
    const QString pkg = fake.home(QStringLiteral("Downloads/Installer.pkg"));
    const QString other = fake.home(QStringLiteral("Downloads/old.dmg"));
    if (!FakeHome::file(pkg, 4'096'000) || !FakeHome::file(other, 40'960))
        return 2;
    UserDefaults(UserDefaults::standardFilePath()).set(SettingsKey::whitelist, QStringList{pkg});

    eio("/defaults.json");
    AppSettings& settings = AppSettings::shared();
    if (settings.settingsRead())
        return 3;
    FakeRemover remover;
    Analytics analytics{Analytics::Deps{}};
    CleanCore::Deps deps;
    deps.runningAppNames = [] { return QSet<QString>(); };
    deps.analytics = &analytics;
    // What the room's scan does with the installers: the finder told the protected paths.
    deps.scanWork = [&settings]() -> QCoro::Task<CleanCore::ScanResults> {
        CleanCore::ScanResults results;
        results.installers = InstallerFinder().scan({}, settings.whitelist());
        co_return results;
    };
    deps.remover = &remover;
    CleanCore core(deps);
    QCoro::waitFor(core.scan());
    std::printf("before:%d\n", int(core.state().reviewItems.size()));
    eio(nullptr);
    for (int waited = 0; !settings.settingsRead() && waited < 15'000; waited += 50)
        QTest::qWait(50);
    if (!settings.settingsRead())
        return 4;

    QSet<QUuid> ids;
    for (const JunkCandidate& candidate : core.state().reviewItems) {
        std::printf("listed:%s\n", qPrintable(candidate.path));
        ids.insert(candidate.id);
    }
    std::printf("total:%llu\n", static_cast<unsigned long long>(core.state().reviewTotal));
    QCoro::waitFor(core.trashReview(ids));
    std::printf("result:%s\n", qPrintable(core.state().lastResultText()));
    std::printf("pkg:%s\n", QFileInfo::exists(pkg) ? "kept" : "moved");
    return 0;
});

// The settings file cannot be read for a moment when the program starts, and the Home room
// scans meanwhile, without the protected items: an installer the user protected is listed
// under "Worth a look". Once the file reads, it leaves the pile with its size, and a move
// of what is left takes only the rest. Before the mend it stayed listed and counted until
// a manual rescan, and choosing it moved nothing and said nothing of why.
TEST(HomeRoomSettings, WhatTheSettingsProtectLeavesThePilesOnceTheyRead)
{
    QByteArray output;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BRIMVEL_STORE_FAULTS));
    child.setProcessEnvironment(environment);
    ChildSteps::start(child, "home-while-settings-unread", {});
    ASSERT_TRUE(child.waitForFinished(60'000));
    output = child.readAll();
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    const QStringList lines = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_TRUE(lines.contains(QStringLiteral("before:2"))) << "the scan ran on the defaults: " << output.toStdString();
    QStringList listed;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("listed:")))
            listed.append(line.mid(7));
    }
    ASSERT_EQ(listed.size(), 1) << output.toStdString();
    EXPECT_TRUE(listed.first().endsWith(QStringLiteral("/Downloads/old.dmg"))) << output.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("total:40960"))) << output.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("pkg:kept"))) << output.toStdString();
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.startsWith(QStringLiteral("result:Done, "));
    })) << output.toStdString();
}

TEST_F(CleanCoreTest, PreparingSendsTheTappedEventAndCancellingClearsTheIntent)
{
    auto core = makeCore();
    core->prepareTrash(HomeTrashIntent::review({}));
    EXPECT_EQ(core->state().pendingTrash, HomeTrashIntent::review({}));
    ASSERT_EQ(sink->names, QStringList{QStringLiteral("actionTapped")});
    EXPECT_EQ(sink->parameters.first().value(QStringLiteral("action")), QStringLiteral("review"));
    EXPECT_EQ(sink->parameters.first().value(QStringLiteral("room")), QStringLiteral("home"));
    core->setPendingTrash(std::nullopt);
    EXPECT_EQ(core->state().pendingTrash, std::nullopt);
}

} // namespace
