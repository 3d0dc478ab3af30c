// What one room removes, every other room stops showing, counting and offering: the
// rooms here run over one fake home, each with its own scan, and a removal in one of them
// must leave the others exactly as a fresh scan of theirs would find the home.

#include "care/ActivityViewModel.h"
#include "care/CareCheck.h"
#include "care/HomeScanWatch.h"
#include "care/SmartCareCore.h"
#include "cleaning/CleanCore.h"
#include "cleaning/CleanViewModel.h"
#include "cleaning/DefaultsCleanSettings.h"
#include "cleaning/InstallerFinder.h"
#include "cleaning/InstallerViewModel.h"
#include "cleaning/JunkCategoryNames.h"
#include "clutter/ClutterViewModel.h"
#include "disk/DiskCore.h"
#include "maintenance/OptimizeCore.h"
#include "maintenance/PurgeViewModel.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "shared/ActivityStore.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/ByteCount.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"
#include "shared/ProtectedPathMatching.h"
#include "shared/ProtectedPathsNotice.h"
#include "shared/RemovalHold.h"
#include "status/MenuBarLiveModel.h"
#include "uninstall/AppUninstaller.h"
#include "uninstall/UninstallCore.h"

#include "ChildSteps.h"
#include "FakeHome.h"
#include "FixtureFiles.h"
#include "FakeRemover.h"
#include "ListingFaults.h"
#include "OvertakingSave.h"
#include "QtPrinters.h"
#include "ShellFakes.h"
#include "Waits.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The settings over the fake home's defaults, as the application's tell the rooms: each
// reading of the protected paths that finds them changed (another copy protected a path)
// is told to the notice of protected paths before it is answered.
class TellingSettings final : public CleanSettings {
public:
    TellingSettings(UserDefaults& defaults, ProtectedPathsNotice& notice) : m_settings(defaults), m_notice(notice)
    {
        m_told = m_settings.whitelist();
    }

    QStringList whitelist() const override { return m_settings.whitelist(); }
    std::optional<QStringList> protectedPathsNow() override
    {
        std::optional<QStringList> now = m_settings.protectedPathsNow();
        if (afterReading)
            afterReading();
        if (now && *now != m_told) {
            m_told = *now;
            m_notice.tell(*now);
        }
        return now;
    }
    std::optional<QString> protectedRemovalHold() const override { return m_settings.protectedRemovalHold(); }
    quint64 lastScanJunkBytes() const override { return m_settings.lastScanJunkBytes(); }
    void setLastScanJunkBytes(quint64 bytes) override { m_settings.setLastScanJunkBytes(bytes); }
    std::optional<QDateTime> lastScanDate() const override { return m_settings.lastScanDate(); }
    void setLastScanDate(const std::optional<QDateTime>& date) override { m_settings.setLastScanDate(date); }
    bool didFirstScan() const override { return m_settings.didFirstScan(); }
    void setDidFirstScan(bool done) override { m_settings.setDidFirstScan(done); }
    bool emptyTrashAfterClean() const override { return m_settings.emptyTrashAfterClean(); }

    // Called once each reading of the protected paths has been answered.
    std::function<void()> afterReading;

private:
    DefaultsCleanSettings m_settings;
    ProtectedPathsNotice& m_notice;
    QStringList m_told;
};

// One fake home with the services the rooms share.
struct World {
    FakeHome fake;
    FakeRemover remover;
    UserDefaults defaults{fake.home(u".config/defaults.json"_s)};
    // Where the rooms hear that the protected paths changed (the settings read at last).
    ProtectedPathsNotice protectedPaths;
    TellingSettings settings{defaults, protectedPaths};
    // Told again after the notice is dismissed, as the settings tell the shared one.
    RemovalHold hold{[this] { return settings.protectedRemovalHold(); }};
    Analytics analytics{Analytics::Deps{}};
    OperationLogger logger{{fake.home(u"Library/Logs/Brimvel"_s), {}, QTimeZone::utc()}};
    ModuleStateManager modules;

    QString at(const QString& relative) const { return fake.home(relative); }

    // Writes each file (below the home) with its size, last changed 200 days ago.
    void lay(const QList<std::pair<QString, qint64>>& files) const
    {
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-200);
        for (const auto& [relative, bytes] : files) {
            ASSERT_TRUE(FakeHome::file(at(relative), bytes));
            ASSERT_TRUE(FakeHome::setModified(at(relative), old));
        }
    }
};

// Two downloads and two downloaded projects with their builds.
QList<std::pair<QString, qint64>> downloadsAndProjects()
{
    return {
        {u"Downloads/old.dmg"_s, 300'000},
        {u"Downloads/keep.pkg"_s, 200'000},
        {u"Downloads/tool/node_modules/lib/index.js"_s, 90'000},
        {u"Downloads/tool/package.json"_s, 100},
        {u"Downloads/site/node_modules/lib/main.js"_s, 70'000},
        {u"Downloads/site/package.json"_s, 100},
    };
}

// A room as the test reads it: its scan, the paths it lists and the bytes it counts.
struct Room {
    virtual ~Room() = default;
    virtual void scan() = 0;
    virtual QStringList listed() const = 0;
    virtual quint64 total() const = 0;
};

QStringList sorted(QStringList paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

// What the Home room's junk core takes of the world; a disk of fixed figures.
CleanCore::Deps homeDeps(World& world)
{
    CleanCore::Deps deps;
    deps.runningAppNames = [] { return QSet<QString>(); };
    deps.settings = &world.settings;
    deps.hold = &world.hold;
    deps.analytics = &world.analytics;
    deps.remover = &world.remover;
    deps.logger = &world.logger;
    deps.protectedPaths = &world.protectedPaths;
    deps.readDisk = [] { return std::optional(DiskCapacity{500'000'000'000, 100'000'000'000, u"Disk"_s}); };
    return deps;
}

// The Home room's junk core, whose installers pile up under "Worth a look".
struct HomeRoom final : Room {
    explicit HomeRoom(World& world)
    {
        CleanCore::Deps deps = homeDeps(world);
        deps.scanWork = []() -> QCoro::Task<CleanCore::ScanResults> {
            CleanCore::ScanResults results;
            results.installers = InstallerFinder().scan({}, {});
            co_return results;
        };
        core = std::make_unique<CleanCore>(deps);
    }
    void scan() override { QCoro::waitFor(core->scan()); }
    QStringList listed() const override
    {
        QStringList paths;
        const CleanState state = core->state();
        for (const JunkCandidate& candidate : state.safeItems + state.reviewItems)
            paths.append(candidate.path);
        return sorted(paths);
    }
    quint64 total() const override { return core->state().safeTotal + core->state().reviewTotal; }

    std::unique_ptr<CleanCore> core;
};

struct InstallersRoom final : Room {
    explicit InstallersRoom(World& world)
    {
        InstallerViewModel::Deps deps;
        deps.remover = &world.remover;
        deps.whitelist = [&world] { return world.settings.protectedPathsNow(); };
        deps.hold = &world.hold;
        deps.logger = &world.logger;
        deps.modules = &world.modules;
        deps.protectedPaths = &world.protectedPaths;
        model = std::make_unique<InstallerViewModel>(deps);
    }
    void scan() override { QCoro::waitFor(model->scan()); }
    QStringList listed() const override
    {
        QStringList paths;
        for (const InstallerFile& file : model->files())
            paths.append(file.path);
        return sorted(paths);
    }
    quint64 total() const override { return model->totalFound(); }

    std::unique_ptr<InstallerViewModel> model;
};

// The classic shell's Clean room, its one category the Downloads folder.
struct CleanRoom final : Room {
    explicit CleanRoom(World& world)
    {
        CleanupEngine::Deps engineDeps;
        engineDeps.remover = &world.remover;
        engineDeps.canMove = [](const QString&) { return true; };
        CleanViewModel::Deps deps;
        deps.engine = std::make_shared<CleanupEngine>(engineDeps);
        deps.whitelist = [&world] { return world.settings.protectedPathsNow(); };
        deps.hold = &world.hold;
        const QString downloads = world.at(u"Downloads"_s);
        deps.table = [downloads] {
            return QList<CleanupEngine::CategoryDef>{{u"Downloads"_s, u"arrow.down.circle"_s, {downloads}}};
        };
        deps.logger = &world.logger;
        deps.modules = &world.modules;
        deps.protectedPaths = &world.protectedPaths;
        model = std::make_unique<CleanViewModel>(deps);
    }
    void scan() override { QCoro::waitFor(model->scan()); }
    QStringList listed() const override
    {
        QStringList paths;
        for (const CleanupCategory& category : model->categories()) {
            for (const CleanupItem& item : category.items)
                paths.append(item.path);
        }
        return sorted(paths);
    }
    quint64 total() const override { return model->totalFound(); }

    std::unique_ptr<CleanViewModel> model;
};

// The Analyze room over the home: what the Downloads folder holds, and its size.
struct DiskRoom final : Room {
    explicit DiskRoom(World& world) : downloads(world.at(u"Downloads"_s))
    {
        DiskCore::Deps deps;
        deps.remover = &world.remover;
        deps.protectedPaths = [&world] { return world.settings.protectedPathsNow(); };
        deps.protectedList = [&world] { return world.settings.whitelist(); };
        deps.protectedNotice = &world.protectedPaths;
        deps.hold = &world.hold;
        core = std::make_unique<DiskCore>(deps);
        core->setCustomPath(world.at(QString()));
        core->setScanScope(DiskScanScope::custom);
    }
    void scan() override
    {
        QCoro::waitFor(core->scan());
        if (const FileNodePtr folder = downloadsNode())
            QCoro::waitFor(core->drillDown(folder));
    }
    FileNodePtr downloadsNode() const
    {
        const FileNodePtr root = core->state().rootNode;
        if (!root || !root->children())
            return {};
        for (const FileNodePtr& child : *root->children()) {
            if (child->name() == u"Downloads")
                return child;
        }
        return {};
    }
    // Asks to move ~/Downloads/old.dmg, as the room lists it.
    void requestOldDmg()
    {
        FileNodePtr item;
        const FileNodePtr folder = downloadsNode();
        for (const FileNodePtr& child : folder && folder->children() ? *folder->children() : FileNodeList()) {
            if (child->name() == u"old.dmg")
                item = child;
        }
        EXPECT_TRUE(item);
        core->requestTrash(item);
    }
    QStringList listed() const override
    {
        QStringList paths;
        const FileNodePtr folder = downloadsNode();
        if (folder && folder->children()) {
            for (const FileNodePtr& child : *folder->children())
                paths.append(downloads + u'/' + child->name());
        }
        return sorted(paths);
    }
    quint64 total() const override
    {
        const FileNodePtr folder = downloadsNode();
        return folder ? folder->size() : 0;
    }

    QString downloads;
    std::unique_ptr<DiskCore> core;
};

// The Purge room over the Downloads folder, where a downloaded project keeps its build.
struct PurgeRoomUnderTest final : Room {
    explicit PurgeRoomUnderTest(World& world)
    {
        PurgeViewModel::Deps deps;
        const QString downloads = world.at(u"Downloads"_s);
        deps.scanPaths = [downloads] { return QStringList{downloads}; };
        deps.whitelist = [&world] { return world.settings.protectedPathsNow(); };
        deps.hold = &world.hold;
        deps.logger = &world.logger;
        deps.modules = &world.modules;
        deps.protectedPaths = &world.protectedPaths;
        model = std::make_unique<PurgeViewModel>(deps);
    }
    void scan() override { QCoro::waitFor(model->scan()); }
    QStringList listed() const override
    {
        QStringList paths;
        for (const ProjectArtifact& artifact : model->artifacts())
            paths.append(artifact.artifactPath);
        return sorted(paths);
    }
    quint64 total() const override { return model->totalFound(); }

    std::unique_ptr<PurgeViewModel> model;
};

// The Clutter room over the Downloads folder: the room whose removal the others hear of.
// Its removals are written into `activity` when given.
std::unique_ptr<ClutterViewModel> clutterOver(World& world, ActivityLog* activity = nullptr)
{
    ClutterCore::Deps deps;
    deps.activity = activity;
    deps.whitelist = [&world] { return world.settings.protectedPathsNow(); };
    deps.hold = &world.hold;
    const QString downloads = world.at(u"Downloads"_s);
    deps.makeScanner = [downloads, &world] {
        ClutterScanner scanner;
        const QStringList protectedPaths = world.settings.protectedPathsNow().value_or(world.settings.whitelist());
        scanner.isWhitelisted = ProtectedPathMatching::whitelistMatcher(protectedPaths);
        scanner.whitelistedChildExists = ProtectedPathMatching::whitelistChildMatcher(protectedPaths);
        scanner.largeRoots = {downloads};
        scanner.downloadsPath = downloads;
        scanner.minimumBytes = 1;
        scanner.metadata = [](const QString&) { return ClutterMetadata{}; };
        scanner.threads = 1;
        return scanner;
    };
    deps.makeDuplicateScanner = deps.makeScanner;
    deps.analytics = &world.analytics;
    deps.remover = &world.remover;
    deps.logger = &world.logger;
    deps.protectedPaths = &world.protectedPaths;
    return std::make_unique<ClutterViewModel>(deps);
}

// The Clutter room, scanned, moves the download at `path` to the Trash.
// The Home room's junk core over the world, scanning the fake home as the application does;
// its removals are written into `activity` when given.
std::unique_ptr<CleanCore> homeCoreOver(World& world, ActivityLog* activity = nullptr)
{
    CleanCore::Deps deps = homeDeps(world);
    if (activity)
        deps.activity = [activity] { return activity; };
    return std::make_unique<CleanCore>(deps);
}

// The classic shell's Clean room over the world, its one category the Trash.
std::unique_ptr<CleanViewModel> classicTrashOver(World& world)
{
    CleanupEngine::Deps engineDeps;
    engineDeps.remover = &world.remover;
    CleanViewModel::Deps deps;
    deps.engine = std::make_shared<CleanupEngine>(engineDeps);
    deps.whitelist = [&world] { return world.settings.protectedPathsNow(); };
    deps.hold = &world.hold;
    const QString trashFiles = world.fake.trashFiles();
    deps.table = [trashFiles] {
        return QList<CleanupEngine::CategoryDef>{{JunkCategoryNames::trash, u"trash.fill"_s, {trashFiles}}};
    };
    deps.logger = &world.logger;
    deps.modules = &world.modules;
    deps.protectedPaths = &world.protectedPaths;
    return std::make_unique<CleanViewModel>(deps);
}

void trashDownload(ClutterViewModel& clutter, const QString& path)
{
    clutter.core().setTab(ClutterTab::downloads);
    for (const ClutterItem& item : clutter.core().state().allDownloads) {
        if (item.path == path)
            clutter.core().toggle(item);
    }
    QCoro::waitFor(clutter.core().trashSelected());
}

struct AcrossCase {
    const char* room;
    std::unique_ptr<Room> (*make)(World&);
    const char* trashed;  // what the Clutter room moves to the Trash, below the home
};

void PrintTo(const AcrossCase& row, std::ostream* os)
{
    *os << row.room << " hears of " << row.trashed;
}

template <typename T>
std::unique_ptr<Room> makeRoom(World& world)
{
    return std::make_unique<T>(world);
}

class RemovalsAcrossRooms : public testing::TestWithParam<AcrossCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.fake.isValid());
        world.lay(downloadsAndProjects());
    }

    World world;
};

// Before the mend, the Clean room's "Worth a look" still listed a download the Clutter
// room had trashed, and trashing it there again reported "Done, Zero KB".
TEST_P(RemovalsAcrossRooms, WhatClutterTrashedLeavesTheRoomAsARescanWouldFindIt)
{
    const AcrossCase& row = GetParam();
    const QString trashed = world.at(QString::fromUtf8(row.trashed));
    std::unique_ptr<Room> room = row.make(world);
    room->scan();
    const QStringList before = room->listed();
    ASSERT_TRUE(std::any_of(before.cbegin(), before.cend(), [&](const QString& path) {
        return path == trashed || path.startsWith(trashed + u'/');
    })) << "the room lists what is about to go: " << before.join(u", ").toStdString();
    const quint64 totalBefore = room->total();

    std::unique_ptr<ClutterViewModel> clutter = clutterOver(world);
    QCoro::waitFor(clutter->core().scan());
    const auto listedInClutter = [&] {
        for (const ClutterItem& item : clutter->core().state().allDownloads) {
            if (item.path == trashed)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(listedInClutter());
    trashDownload(*clutter, trashed);
    ASSERT_FALSE(QFileInfo::exists(trashed));

    const QStringList after = room->listed();
    const quint64 totalAfter = room->total();
    for (const QString& path : after)
        EXPECT_FALSE(path == trashed || path.startsWith(trashed + u'/')) << path.toStdString();
    EXPECT_LT(totalAfter, totalBefore);

    // The room tells what a fresh look at the home tells.
    room->scan();
    EXPECT_EQ(after, room->listed());
    EXPECT_EQ(totalAfter, room->total());
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, RemovalsAcrossRooms,
    testing::Values(AcrossCase{"Home", &makeRoom<HomeRoom>, "Downloads/old.dmg"},
                    AcrossCase{"Installers", &makeRoom<InstallersRoom>, "Downloads/old.dmg"},
                    AcrossCase{"Clean", &makeRoom<CleanRoom>, "Downloads/old.dmg"},
                    AcrossCase{"Analyze", &makeRoom<DiskRoom>, "Downloads/old.dmg"},
                    AcrossCase{"Purge", &makeRoom<PurgeRoomUnderTest>, "Downloads/tool"}));

// What Clutter moves to the Trash lies on the disk still: Activity's "Freed with Brimvel"
// leaves it out and names it as moved, on the tile and on Clutter's row of the history;
// what a room then deletes for good from the Trash counts as freed, and what of that
// Clutter had moved there no longer counts as moved: a file counts once. Before the mend
// the tile counted Clutter's move as freed; before the next one the file the Home room
// deleted from the Trash was counted as freed and as still moved to the Trash.
TEST(ActivityFreedTotal, CountsWhatLeftTheDiskAndNamesWhatWentToTheTrash)
{
    World world;
    ASSERT_TRUE(world.fake.isValid());
    world.lay(downloadsAndProjects());
    ActivityStore store(world.at(u"activity.json"_s), &world.logger);
    ActivityViewModel activity;
    activity.setStore(&store);

    const QString trashed = world.at(u"Downloads/old.dmg"_s);
    std::unique_ptr<ClutterViewModel> clutter = clutterOver(world, &store.log());
    QCoro::waitFor(clutter->core().scan());
    trashDownload(*clutter, trashed);
    ASSERT_FALSE(QFileInfo::exists(trashed));
    ASSERT_TRUE(QFileInfo::exists(world.fake.trashFiles() + u"/old.dmg"_s));
    ASSERT_EQ(store.count(), 1);
    const quint64 moved = store.entries()->first().freedBytes;
    ASSERT_GT(moved, 0u);
    EXPECT_EQ(activity.freedText(), ByteCount::fileStyle(quint64(0)));
    EXPECT_EQ(activity.property("trashedText").toString(),
              u"Plus "_s + ByteCount::fileStyle(moved) + u" moved to the Trash"_s);
    ASSERT_EQ(activity.history()->rowCount(), 1);
    EXPECT_TRUE(activity.history()->rows().first().value(u"detail"_s).toString().startsWith(u"Moved to the Trash \u00b7 "_s))
        << activity.history()->rows().first().value(u"detail"_s).toString().toStdString();

    // The Home room deletes for good what lies in the Trash: that left the disk.
    const std::unique_ptr<CleanCore> made = homeCoreOver(world, &store.log());
    CleanCore& home = *made;
    QCoro::waitFor(home.scan());
    QSet<QUuid> chosen;
    for (const JunkCandidate& candidate : home.state().reviewItems) {
        if (candidate.category == JunkCategoryNames::trash)
            chosen.insert(candidate.id);
    }
    ASSERT_EQ(chosen.size(), 1);
    QCoro::waitFor(home.trashReview(chosen));
    EXPECT_FALSE(QFileInfo::exists(world.fake.trashFiles() + u"/old.dmg"_s));
    ASSERT_EQ(store.count(), 2);
    const quint64 deleted = store.entries()->last().freedBytes;
    EXPECT_EQ(deleted, moved);
    // What Clutter moved there now left the disk: it counts once, as freed, and nothing is
    // said to lie in the Trash any more. Clutter's row still says what its run did.
    EXPECT_EQ(activity.freedText(), ByteCount::fileStyle(deleted));
    EXPECT_EQ(activity.property("trashedText").toString(), QString());
    ASSERT_EQ(activity.history()->rowCount(), 2);
    EXPECT_TRUE(activity.history()->rows().last().value(u"detail"_s).toString().startsWith(u"Moved to the Trash \u00b7 "_s));

    // The history as a later start reads it says the same.
    ActivityStore reread(world.at(u"activity.json"_s), &world.logger);
    ActivityViewModel again;
    again.setStore(&reread);
    EXPECT_EQ(again.freedText(), ByteCount::fileStyle(deleted));
    EXPECT_EQ(again.property("trashedText").toString(), QString());
}

// What another copy of the program moves to the Trash, in its Clutter room or its Home room,
// each with the history it writes that into.
struct MovedElsewhereCase {
    const char* room;
    void (*move)(World&, ActivityLog&);
    const char* inTrash;  // its name in the Trash
};

void PrintTo(const MovedElsewhereCase& row, std::ostream* os)
{
    *os << "moved by another copy's " << row.room;
}

void clutterMovesTheDownload(World& world, ActivityLog& history)
{
    std::unique_ptr<ClutterViewModel> clutter = clutterOver(world, &history);
    QCoro::waitFor(clutter->core().scan());
    trashDownload(*clutter, world.at(u"Downloads/old.dmg"_s));
}

void homeMovesTheCaches(World& world, ActivityLog& history)
{
    const std::unique_ptr<CleanCore> home = homeCoreOver(world, &history);
    QCoro::waitFor(home->scan());
    QCoro::waitFor(home->freeSafe(true));
}

class DeletedFromTheTrashElsewhereMoved : public testing::TestWithParam<MovedElsewhereCase> {};

// This copy read its history when nothing lay in the Trash; another copy (its own history
// over the same file) then moves an item to the Trash and counts it there. This copy's Home
// room deletes the Trash under "Worth a look": what the other copy counted as lying there
// left the disk, and the history as it stands then counts nothing in the Trash. Before the
// mend this copy decided on its own older reading of the history that nothing there was
// counted, never read the item's recorded size back, and the history counted it as lying in
// an empty Trash for good.
TEST_P(DeletedFromTheTrashElsewhereMoved, LeavesNothingCountedInTheTrash)
{
    const MovedElsewhereCase& row = GetParam();
    World world;
    ASSERT_TRUE(world.fake.isValid());
    world.lay(downloadsAndProjects());
    ASSERT_TRUE(FakeHome::file(world.at(u"Library/Caches/com.example.App/cache.db"_s), 90'000));
    const QString file = world.at(u"activity.json"_s);
    ActivityLog thisCopy(file, &world.logger);
    ASSERT_TRUE(thisCopy.entries().has_value());
    ASSERT_TRUE(thisCopy.entries()->isEmpty());

    {
        ActivityLog otherCopy(file, &world.logger);
        row.move(world, otherCopy);
        ASSERT_TRUE(QFileInfo::exists(world.fake.trashFiles() + u'/' + QString::fromUtf8(row.inTrash)));
        ASSERT_GT(ActivityLog::totalTrashed(*otherCopy.entries()), 0u) << "the other copy counts nothing in the Trash";
    }
    ASSERT_TRUE(thisCopy.entries()->isEmpty()) << "this copy read the history again by itself";

    const std::unique_ptr<CleanCore> home = homeCoreOver(world, &thisCopy);
    QCoro::waitFor(home->scan());
    QSet<QUuid> chosen;
    for (const JunkCandidate& candidate : home->state().reviewItems) {
        if (candidate.category == JunkCategoryNames::trash)
            chosen.insert(candidate.id);
    }
    ASSERT_FALSE(chosen.isEmpty());
    QCoro::waitFor(home->trashReview(chosen));
    ASSERT_TRUE(QDir(world.fake.trashFiles()).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden))
        << home->state().lastResultText().toStdString();

    const ActivityLog later(file, &world.logger);
    ASSERT_TRUE(later.entries().has_value());
    ASSERT_EQ(later.entries()->size(), 2);
    EXPECT_EQ(ActivityLog::totalTrashed(*later.entries()), 0u) << "counted as lying in an empty Trash";
    EXPECT_EQ(later.entries()->last().trashedEarlierBytes, later.entries()->first().trashedBytes);
}

INSTANTIATE_TEST_SUITE_P(Rooms, DeletedFromTheTrashElsewhereMoved,
                         testing::Values(MovedElsewhereCase{"Clutter", &clutterMovesTheDownload, "old.dmg"},
                                         MovedElsewhereCase{"Home", &homeMovesTheCaches, "com.example.App"}),
                         [](const testing::TestParamInfo<MovedElsewhereCase>& param) {
                             return std::string(param.param.room);
                         });

// What another room moves to the Trash shows at once where the Trash is shown: the Home
// room's "Worth a look" (whose Trash Smart Care counts "in the Trash") and the classic
// room's Trash category hold it, as a fresh scan of theirs finds the Trash. Before the mend
// both kept the Trash's figure of their last scan until a new one.
TEST(TrashFigures, FollowWhatAnotherRoomMovedToTheTrash)
{
    World world;
    ASSERT_TRUE(world.fake.isValid());
    world.lay(downloadsAndProjects());
    ASSERT_TRUE(FakeHome::file(world.fake.trashFiles() + u"/earlier.txt"_s, 8192));
    ASSERT_TRUE(FakeHome::file(world.fake.trashInfo() + u"/earlier.txt.trashinfo"_s, 60));

    const auto homeTrash = [](const CleanCore& core) {
        return CleanCore::uniqueBytes(CleanCore::byRemoval(core.state().reviewItems).deleted);
    };
    const std::unique_ptr<CleanCore> home = homeCoreOver(world);
    QCoro::waitFor(home->scan());

    const std::unique_ptr<CleanViewModel> classic = classicTrashOver(world);
    QCoro::waitFor(classic->scan());
    const auto classicTrash = [&classic] { return classic->totalFound(); };
    const QString trashFiles = world.fake.trashFiles();
    ASSERT_EQ(homeTrash(*home), 8192u);
    ASSERT_EQ(classicTrash(), 8192u);

    std::unique_ptr<ClutterViewModel> clutter = clutterOver(world);
    QCoro::waitFor(clutter->core().scan());
    trashDownload(*clutter, world.at(u"Downloads/old.dmg"_s));
    ASSERT_TRUE(QFileInfo::exists(trashFiles + u"/old.dmg"_s));
    const std::unique_ptr<CleanCore> fresh = homeCoreOver(world);
    QCoro::waitFor(fresh->scan());
    const quint64 holds = homeTrash(*fresh);
    ASSERT_GT(holds, 8192u + 290'000);

    EXPECT_TRUE(QTest::qWaitFor([&] { return homeTrash(*home) == holds && classicTrash() == holds; }, Waits::patient))
        << "Worth a look shows " << homeTrash(*home) << " bytes and the classic room " << classicTrash()
        << " where the Trash holds " << holds;
    // Still the Trash whole: one row, which deletes what it holds now.
    EXPECT_EQ(CleanCore::byRemoval(home->state().reviewItems).deleted.size(), 1);
}

// ---- A measure of the Trash begun before a deletion, ending after it

enum class TrashShown { home, classic };

void PrintTo(TrashShown room, std::ostream* os)
{
    *os << (room == TrashShown::home ? "Worth a look" : "the classic Trash row");
}

class OlderTrashFigures : public testing::TestWithParam<TrashShown> {};

// Another room's removal has the room measure the Trash again; while that walk runs (held
// by the test just as it has read the Trash), the user deletes the Trash in the room, whose
// removal measures what the Trash holds once it ended. The walk that began before the
// deletion then ends: what it measured never replaces what was measured after it. Before
// the mend "Worth a look" and the classic Trash row showed the deleted entry again (8 KB
// more than the Trash held) until the next scan.
TEST_P(OlderTrashFigures, NeverReplaceWhatWasMeasuredAfterADeletion)
{
    World world;
    ASSERT_TRUE(world.fake.isValid());
    world.lay(downloadsAndProjects());
    const QString trashFiles = world.fake.trashFiles();
    ASSERT_TRUE(FakeHome::file(trashFiles + u"/earlier.txt"_s, 8192));
    ASSERT_TRUE(FakeHome::file(world.fake.trashInfo() + u"/earlier.txt.trashinfo"_s, 60));

    const bool home = GetParam() == TrashShown::home;
    const std::unique_ptr<CleanCore> core = homeCoreOver(world);
    const std::unique_ptr<CleanViewModel> classic = classicTrashOver(world);
    // The room under test is the only one that measures the Trash again.
    if (home)
        QCoro::waitFor(core->scan());
    else
        QCoro::waitFor(classic->scan());
    const auto shown = [&] {
        return home ? CleanCore::uniqueBytes(CleanCore::byRemoval(core->state().reviewItems).deleted)
                    : classic->totalFound();
    };
    ASSERT_EQ(shown(), 8192u);

    // Clutter moves a download to the Trash; the room's walk of the Trash stops once it
    // has read it.
    std::unique_ptr<ClutterViewModel> clutter = clutterOver(world);
    QCoro::waitFor(clutter->core().scan());
    ListingHold hold(trashFiles);
    ASSERT_TRUE(hold.armed());
    trashDownload(*clutter, world.at(u"Downloads/old.dmg"_s));
    ASSERT_TRUE(QFileInfo::exists(trashFiles + u"/old.dmg"_s));
    ASSERT_TRUE(hold.waitUntilHeld(std::chrono::milliseconds(Waits::patient))) << "the room never measured the Trash";

    // The user deletes the Trash as the room shows it.
    if (home) {
        QSet<QUuid> chosen;
        for (const JunkCandidate& candidate : core->state().reviewItems) {
            if (candidate.category == JunkCategoryNames::trash)
                chosen.insert(candidate.id);
        }
        ASSERT_EQ(chosen.size(), 1);
        core->prepareTrash(HomeTrashIntent::review(chosen));
        QCoro::waitFor(core->trashReview(chosen));
    } else {
        ASSERT_EQ(classic->categoryCount(), 1);
        if (!classic->categories().first().isSelected)
            classic->toggleCategory(0);
        QCoro::waitFor(classic->clean());
    }
    ASSERT_FALSE(QFileInfo::exists(trashFiles + u"/earlier.txt"_s));
    ASSERT_TRUE(QFileInfo::exists(trashFiles + u"/old.dmg"_s));
    const std::unique_ptr<CleanCore> fresh = homeCoreOver(world);
    QCoro::waitFor(fresh->scan());
    const quint64 holds = CleanCore::uniqueBytes(CleanCore::byRemoval(fresh->state().reviewItems).deleted);
    ASSERT_GT(holds, 290'000u);
    EXPECT_EQ(shown(), holds) << "once the deletion ended";

    // The older walk ends; what it brings reaches the room through the window's events,
    // before a call posted after it ends.
    hold.release();
    WorkPool::shared().waitForDone();
    bool after = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&after] { after = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&after] { return after; }, Waits::patient));
    EXPECT_EQ(shown(), holds) << ByteCount::fileStyle(shown()).toStdString() << " shown where the Trash holds "
                              << ByteCount::fileStyle(holds).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rooms, OlderTrashFigures, testing::Values(TrashShown::home, TrashShown::classic),
                         [](const testing::TestParamInfo<TrashShown>& param) {
                             return std::string(param.param == TrashShown::home ? "WorthALook" : "ClassicTrashRow");
                         });

// ---- An item gone before its removal came to it

// Each function scans a room over a home holding ~/Downloads/old.dmg, lets the item go
// outside the program, removes it in the room and returns the sentence the room shows.
struct GoneCase {
    const char* room;
    QString (*removeGone)(World&);
    const char* sentence;
    // The operation-log line of the removal, without its time stamp; null for a room that
    // writes none.
    const char* logLine;
};

void PrintTo(const GoneCase& row, std::ostream* os)
{
    *os << row.room;
}

void goneOutside(World& world, const QString& relative)
{
    const QString path = world.at(relative);
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

QString homeGone(World& world)
{
    HomeRoom room(world);
    room.scan();
    QSet<QUuid> ids;
    for (const JunkCandidate& candidate : room.core->state().reviewItems)
        ids.insert(candidate.id);
    goneOutside(world, u"Downloads/old.dmg"_s);
    const HomeTrashOutcome outcome = QCoro::waitFor(room.core->trashReview(ids));
    EXPECT_EQ(outcome.freedBytes, 0u);
    EXPECT_TRUE(room.core->state().reviewItems.isEmpty());
    return room.core->state().lastResult.value_or(QString());
}

// What a room showed after a removal: the hold's sentence when the hold stopped it (a
// refusal, said apart), its result otherwise, and the hold's sentence once the hold lifted.
struct Seen {
    QString held;
    QString result;
    QString heldAfterLift;
};

// The user dismisses the settings notice; the settings tell every room.
void liftHold(World& world)
{
    // What the room saved (its last scan) is on disk first: the notice offers no Dismiss
    // while a change waits.
    world.defaults.flush();
    world.defaults.dismissNotice();
    world.hold.recheck();
}

// Each of these scans its room, chooses everything it lists, runs `meanwhile` and then
// removes; it returns what the room showed, the hold lifted after the removal.
Seen installersRemoval(World& world, const std::function<void()>& meanwhile = {})
{
    InstallersRoom room(world);
    room.scan();
    room.model->selectAll();
    if (meanwhile)
        meanwhile();
    QCoro::waitFor(room.model->moveToTrash());
    Seen seen{room.model->heldNote(), room.model->hasCleanResult() ? room.model->statusText() : QString(), {}};
    liftHold(world);
    seen.heldAfterLift = room.model->heldNote();
    return seen;
}

Seen cleanRemoval(World& world, const std::function<void()>& meanwhile = {})
{
    CleanRoom room(world);
    room.scan();
    if (meanwhile)
        meanwhile();
    QCoro::waitFor(room.model->clean());
    Seen seen{room.model->heldNote(), room.model->cleanResultText(), {}};
    liftHold(world);
    seen.heldAfterLift = room.model->heldNote();
    return seen;
}

Seen purgeRemoval(World& world, const std::function<void()>& meanwhile = {})
{
    PurgeRoomUnderTest room(world);
    room.scan();
    room.model->selectAll();
    if (meanwhile)
        meanwhile();
    QCoro::waitFor(room.model->purge());
    Seen seen{room.model->heldNote(), room.model->purgeResultLine() + room.model->purgeNote(), {}};
    liftHold(world);
    seen.heldAfterLift = room.model->heldNote();
    return seen;
}

QString installersGone(World& world)
{
    return installersRemoval(world, [&world] { goneOutside(world, u"Downloads/old.dmg"_s); }).result;
}

QString clutterGone(World& world)
{
    std::unique_ptr<ClutterViewModel> clutter = clutterOver(world);
    QCoro::waitFor(clutter->core().scan());
    for (const ClutterItem& item : clutter->core().state().allDownloads)
        clutter->core().toggle(item);
    goneOutside(world, u"Downloads/old.dmg"_s);
    QCoro::waitFor(clutter->core().trashSelected());
    EXPECT_TRUE(clutter->core().state().errors.isEmpty()) << "gone is no failure";
    EXPECT_TRUE(clutter->core().state().allDownloads.isEmpty());
    return clutter->property("goneNotice").toString();
}

QString diskGone(World& world)
{
    DiskRoom room(world);
    room.scan();
    room.requestOldDmg();
    goneOutside(world, u"Downloads/old.dmg"_s);
    QCoro::waitFor(room.core->trashPending());
    EXPECT_TRUE(room.listed().isEmpty());
    return room.core->state().trashError.value_or(QString());
}

QString purgeGone(World& world)
{
    EXPECT_TRUE(FakeHome::file(world.at(u"Downloads/tool/node_modules/lib/index.js"_s), 90'000));
    EXPECT_TRUE(FakeHome::file(world.at(u"Downloads/tool/package.json"_s), 100));
    return purgeRemoval(world, [&world] { goneOutside(world, u"Downloads/tool/node_modules"_s); }).result;
}

class AlreadyGone : public testing::TestWithParam<GoneCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.fake.isValid());
        ASSERT_TRUE(FakeHome::file(world.at(u"Downloads/old.dmg"_s), 300'000));
    }

    World world;
};

// Before the mend a removal that found its item gone said "Done, Zero KB" or
// "Zero KB moved to Trash", or called it a failure.
TEST_P(AlreadyGone, TheRoomSaysTheItemWasGoneNotThatItFreedSomething)
{
    const GoneCase& row = GetParam();
    EXPECT_EQ(row.removeGone(world), QString::fromUtf8(row.sentence));
}

// The lines of the world's operation log, without their time stamps.
QStringList logLines(const World& world)
{
    QStringList lines;
    const QDir folder(world.at(u"Library/Logs/Brimvel"_s));
    for (const QString& name : folder.entryList({u"brimvel-*.log"_s}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
            lines.append(line.mid(line.indexOf(u"] ["_s) + 2));
    }
    return lines;
}

// Before the mend the operation log wrote "Trashed 0 items (Zero KB) — Success" for an
// item that was gone before the removal reached it.
TEST_P(AlreadyGone, TheOperationLogSaysTheItemWasGoneNotThatTheRemovalSucceeded)
{
    const GoneCase& row = GetParam();
    row.removeGone(world);
    const QStringList lines = logLines(world);
    if (!row.logLine) {
        EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        return;
    }
    EXPECT_EQ(lines, QStringList{QString::fromUtf8(row.logLine)});
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, AlreadyGone,
    testing::Values(GoneCase{"Home", &homeGone, "“old.dmg” was already gone.",
                             "[Home] Review 0 items (Zero KB) \u2014 “old.dmg” was already gone"},
                    GoneCase{"Installers", &installersGone, "“old.dmg” was already gone.",
                             "[Installer] Trashed 0 items (Zero KB) \u2014 “old.dmg” was already gone"},
                    GoneCase{"Clutter", &clutterGone, "“old.dmg” was already gone.",
                             "[Clutter] Trashed 0 items (Zero KB) \u2014 “old.dmg” was already gone"},
                    GoneCase{"Analyze", &diskGone, "“old.dmg” was already gone.", nullptr},
                    GoneCase{"Purge", &purgeGone, "“node_modules” was already gone.",
                             "[Purge] Purged 0 items (Zero KB) \u2014 “node_modules” was already gone"}));

// The classic Clean room takes whole categories: the user never sees a file of one by name.
// A file of a chosen category that went before the clean is passed over without a word,
// in the room and in the log, and the clean that moved nothing is no success. Before the
// mend the room said "“old.dmg” was already gone." of it.
TEST(ChosenWithItsCategory, AFileGoneBeforeTheCleanIsPassedOverWithoutAWord)
{
    World world;
    ASSERT_TRUE(world.fake.isValid());
    ASSERT_TRUE(FakeHome::file(world.at(u"Downloads/old.dmg"_s), 300'000));
    CleanRoom room(world);
    room.scan();
    ASSERT_EQ(room.listed(), QStringList{world.at(u"Downloads/old.dmg"_s)});
    goneOutside(world, u"Downloads/old.dmg"_s);
    QCoro::waitFor(room.model->clean());
    EXPECT_EQ(room.model->cleanResultText(), u"Zero KB freed"_s);
    EXPECT_FALSE(room.model->removedAny());
    EXPECT_EQ(logLines(world), QStringList{u"[Clean] Cleaned 0 items (Zero KB) \u2014 Success"_s});
    EXPECT_TRUE(room.listed().isEmpty());
}

// ---- Removals held while the settings notice stands, and paths protected meanwhile

// The example application in /Applications, whose caches are in the home.
void installTheApp(World& world)
{
    const QString bundle = world.fake.system(u"/Applications/Example.app"_s);
    ASSERT_TRUE(FakeHome::file(bundle + u"/Contents/MacOS/Example"_s, 4096));
    QFile info(bundle + u"/Contents/Info.plist"_s);
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
               "<key>CFBundleName</key><string>Example</string>\n"
               "<key>CFBundleIdentifier</key><string>com.example.App</string>\n</dict></plist>\n");
}

std::unique_ptr<UninstallCore> uninstallCore(World& world)
{
    UninstallCore::Deps deps;
    deps.service = std::make_shared<AppUninstaller>(
        AppUninstaller::Deps{std::nullopt, nullptr, [](const QString&) { return false; }, &world.remover});
    deps.whitelist = [&world] { return world.settings.protectedPathsNow(); };
    deps.hold = &world.hold;
    deps.logger = &world.logger;
    deps.analytics = &world.analytics;
    deps.protectedPaths = &world.protectedPaths;
    return std::make_unique<UninstallCore>(deps);
}

// Each function below scans a room over a home holding ~/Downloads/old.dmg, a project
// with its build and the example application with its cache, runs `meanwhile`, tries to
// remove everything the room lists and returns what it showed (with installersRemoval,
// cleanRemoval and purgeRemoval above).
Seen homeRemoval(World& world, const std::function<void()>& meanwhile = {})
{
    HomeRoom room(world);
    room.scan();
    // The scan's record is saved off the window's thread; while it is on its way the hold
    // says a change waits (as it does for the few milliseconds of a save).
    world.defaults.flush();
    QSet<QUuid> ids;
    for (const JunkCandidate& candidate : room.core->state().reviewItems)
        ids.insert(candidate.id);
    EXPECT_FALSE(ids.isEmpty());
    if (meanwhile)
        meanwhile();
    QCoro::waitFor(room.core->trashReview(ids));
    Seen seen{room.core->state().heldNoteText(), room.core->state().lastResultText(), {}};
    liftHold(world);
    seen.heldAfterLift = room.core->state().heldNoteText();
    return seen;
}

Seen clutterRemoval(World& world, const std::function<void()>& meanwhile = {})
{
    std::unique_ptr<ClutterViewModel> clutter = clutterOver(world);
    QCoro::waitFor(clutter->core().scan());
    clutter->core().setTab(ClutterTab::downloads);
    for (const ClutterItem& item : clutter->core().state().allDownloads)
        clutter->core().toggle(item);
    if (meanwhile)
        meanwhile();
    QCoro::waitFor(clutter->core().trashSelected());
    // The rows keep their own notes, shown while the row is listed: the hold is said once,
    // in the room's notice.
    const ClutterState& state = clutter->core().state();
    const QString item = world.at(u"Downloads/old.dmg"_s);
    const bool listed = std::any_of(state.allDownloads.cbegin(), state.allDownloads.cend(),
                                    [&item](const ClutterItem& row) { return row.path == item; });
    Seen seen{state.heldNotice, (listed ? state.errors.value(item) : QString()) + state.goneNotice, {}};
    liftHold(world);
    seen.heldAfterLift = clutter->core().state().heldNotice;
    return seen;
}

Seen appsRemoval(World& world, const std::function<void()>& meanwhile = {})
{
    installTheApp(world);
    std::unique_ptr<UninstallCore> core = uninstallCore(world);
    QCoro::waitFor(core->loadApps());
    EXPECT_EQ(core->apps().size(), 1);
    if (core->apps().isEmpty())
        return {};
    QCoro::waitFor(core->selectApp(core->apps().constFirst()));
    EXPECT_TRUE(core->selectedApp() && !core->selectedApp()->remnants.isEmpty());
    if (meanwhile)
        meanwhile();
    QCoro::waitFor(core->uninstall());
    Seen seen{core->heldNote(), core->uninstallResult().value_or(QString()) + core->uninstallError().value_or(QString()), {}};
    liftHold(world);
    seen.heldAfterLift = core->heldNote();
    return seen;
}

struct HeldCase {
    const char* room;
    Seen (*remove)(World&, const std::function<void()>&);
    const char* protect;  // what the room would remove, below the home, protected meanwhile
    // The operation-log line of that removal, without its time stamp.
    const char* keptLog;
};

void PrintTo(const HeldCase& row, std::ostream* os)
{
    *os << row.room;
}

// What the home holds for the removals below, each file 90,000 bytes.
constexpr const char* heldFiles[] = {"Downloads/old.dmg", "Downloads/tool/node_modules/lib/index.js",
                                     "Downloads/tool/package.json", "Library/Caches/com.example.App/cache.db"};

bool layHeldFiles(const World& world)
{
    return std::all_of(std::begin(heldFiles), std::end(heldFiles), [&world](const char* relative) {
        return FakeHome::file(world.at(QString::fromUtf8(relative)), 90'000);
    });
}

class HeldRemovals : public testing::TestWithParam<HeldCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.fake.isValid());
        ASSERT_TRUE(layHeldFiles(world));
    }

    // Another copy of the program protects the item, writing the settings file itself.
    void protectInAnotherCopy(const QString& item)
    {
        QProcess step;
        step.start(QStringLiteral(BRIMVEL_SETTINGS_STEP), {world.defaults.filePath(), u"--protect"_s, item});
        ASSERT_TRUE(step.waitForFinished(30'000));
        ASSERT_EQ(step.exitCode(), 0) << step.readAllStandardError().toStdString();
    }

    int present() const
    {
        return int(std::count_if(std::begin(files), std::end(files),
                                 [this](const char* relative) { return QFileInfo::exists(world.at(QString::fromUtf8(relative))); }));
    }

    static constexpr const auto& files = heldFiles;
    World world;
};

// A settings file that could not be read (its protected paths with it: the list is cut,
// and there is no good copy) holds every removal the protected paths govern, in every
// room, until the user dismisses the notice. The room says why apart from its results,
// never as one, and says it no more once the hold lifts. Before the mend each room
// removed what it listed; later the Apps room still did, and the rooms showed the refusal
// as a result (the Clean room with a success mark) and kept it after the notice went.
TEST_P(HeldRemovals, RemoveNothingUntilTheSettingsNoticeIsDismissed)
{
    ASSERT_TRUE(FixtureFiles::write(world.defaults.filePath(),
                                    "{\"settings.whitelist\": [\"" + world.at(u"Downloads"_s).toUtf8() + "\", \"/Us"));
    world.defaults.reload();
    world.defaults.flush();  // the settings read are written anew off the window's thread
    world.hold.recheck();
    ASSERT_TRUE(world.defaults.setAside().has_value());
    ASSERT_FALSE(world.defaults.stringArray(u"settings.whitelist"_s).has_value());

    const Seen seen = GetParam().remove(world, {});
    EXPECT_EQ(seen.held, AppSettings::protectedRemovalHoldText());
    EXPECT_FALSE(seen.result.contains(AppSettings::protectedRemovalHoldText())) << seen.result.toStdString();
    EXPECT_EQ(seen.heldAfterLift, QString()) << "the hold's sentence goes when the hold lifts";
    EXPECT_EQ(present(), int(std::size(files)));
    EXPECT_TRUE(world.remover.calls().isEmpty()) << world.remover.calls().join(u", ").toStdString();

    const Seen after = GetParam().remove(world, {});
    EXPECT_EQ(after.held, QString());
    EXPECT_LT(present(), int(std::size(files))) << "the removal goes ahead once the notice is seen";
}

// Another copy of the program (a second process) protects the item after this one
// scanned: the removal reads the protected paths again and leaves it. Before the mend
// the rooms removed it, having read the protected paths once.
TEST_P(HeldRemovals, LeaveWhatAnotherCopyProtectedSinceTheScan)
{
    const QString item = world.at(QString::fromUtf8(GetParam().protect));
    ASSERT_TRUE(QFileInfo::exists(item));
    const auto protectElsewhere = [&] { protectInAnotherCopy(item); };
    GetParam().remove(world, protectElsewhere);
    EXPECT_TRUE(QFileInfo::exists(item));
    for (const QString& call : world.remover.calls())
        EXPECT_FALSE(call.contains(item)) << call.toStdString();
    EXPECT_EQ(world.settings.whitelist(), QStringList{item});
}

// Another copy of the program protects the item just before the removal, and the removal's
// reading of the protected paths meets this copy's own save (the figure a scan saves): the
// save puts the file in place between the reading and its taking what it read, and takes
// what it wrote as read only once the reading was answered. The removal acts on the file as
// it stands and leaves the item. Before the mend the save's file in place counted the reading
// as overtaken, which was dropped and yet answered as read: the removal took the list from
// before the protection, and the Home room moved the item and said "Done".
TEST_P(HeldRemovals, LeaveWhatAnotherCopyProtectedWhileThisCopySaves)
{
    const QString item = world.at(QString::fromUtf8(GetParam().protect));
    ASSERT_TRUE(QFileInfo::exists(item));
    std::unique_ptr<OvertakingSave> save;
    const auto protectElsewhereThenSave = [&] {
        protectInAnotherCopy(item);
        world.defaults.flush();
        save = std::make_unique<OvertakingSave>(
            world.defaults,
            [this](int reading) { world.settings.setLastScanJunkBytes(quint64(7'000'000 + reading)); }, true);
        world.settings.afterReading = [&save] { save->release(); };
    };
    const Seen seen = GetParam().remove(world, protectElsewhereThenSave);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->overtaken(), 1) << "the removal's reading met no save";
    EXPECT_FALSE(save->waitedInVain());
    world.settings.afterReading = {};
    save.reset();
    EXPECT_TRUE(QFileInfo::exists(item)) << seen.result.toStdString();
    for (const QString& call : world.remover.calls())
        EXPECT_FALSE(call.contains(item)) << call.toStdString();
    EXPECT_FALSE(seen.result.startsWith(u"Done"_s)) << seen.result.toStdString();
    EXPECT_EQ(world.settings.whitelist(), QStringList{item});
}

// Another copy protects what the room is about to remove: the room says that it left it
// for that, and claims nothing done. Before the mend the Home room said "Done, Zero KB"
// and went on offering the item, however often it was asked.
TEST_P(HeldRemovals, SayWhatTheyLeftForItsProtection)
{
    const QString item = world.at(QString::fromUtf8(GetParam().protect));
    const auto protectElsewhere = [&] { protectInAnotherCopy(item); };
    const Seen seen = GetParam().remove(world, protectElsewhere);
    EXPECT_TRUE(QFileInfo::exists(item));
    EXPECT_TRUE(seen.result.contains(u"protected"_s, Qt::CaseInsensitive)) << seen.result.toStdString();
    EXPECT_FALSE(seen.result.startsWith(u"Done"_s)) << seen.result.toStdString();
    // Where the protected item was all the removal came to, it says that nothing was
    // moved. Before the mend the Installers room said only "1 protected item was left in
    // place."
    if (QString::fromUtf8(GetParam().keptLog).contains(u"Nothing was moved"_s)) {
        EXPECT_TRUE(seen.result.startsWith(u"Nothing was moved"_s)) << seen.result.toStdString();
    }
    EXPECT_EQ(seen.held, QString());
}

// The operation log says what the removal did: that nothing moved, and why, where the
// protected item was all it came to; the item left in place beside what moved otherwise.
// Before the mend the Home room wrote "[Home] Review 0 items (Zero KB) — Success" for a
// removal that moved nothing, and every room but Clutter "Success" beside a kept item.
TEST_P(HeldRemovals, TheOperationLogSaysWhatWasLeftForItsProtection)
{
    const QString item = world.at(QString::fromUtf8(GetParam().protect));
    const auto protectElsewhere = [&] { protectInAnotherCopy(item); };
    GetParam().remove(world, protectElsewhere);
    ASSERT_TRUE(QFileInfo::exists(item));
    EXPECT_EQ(logLines(world), QStringList{QString::fromUtf8(GetParam().keptLog)});
}

const HeldCase heldRooms[] = {
    HeldCase{"Home", &homeRemoval, "Downloads/old.dmg",
             "[Home] Review 0 items (Zero KB) \u2014 Nothing was moved: \u201cold.dmg\u201d is a protected item, so it "
             "was left in place"},
    HeldCase{"Installers", &installersRemoval, "Downloads/old.dmg",
             "[Installer] Trashed 0 items (Zero KB) \u2014 Nothing was moved: \u201cold.dmg\u201d is a protected "
             "item, so it was left in place"},
    // The Downloads category's other items (the project's two files) moved.
    HeldCase{"Clean", &cleanRemoval, "Downloads/old.dmg",
             "[Clean] Cleaned 2 items (180 KB) \u2014 Success; 1 protected item was left in place"},
    // The project's folder moved.
    HeldCase{"Clutter", &clutterRemoval, "Downloads/old.dmg",
             "[Clutter] Trashed 1 item (180 KB) \u2014 Success; 1 protected item was left in place"},
    HeldCase{"Purge", &purgeRemoval, "Downloads/tool/node_modules",
             "[Purge] Purged 0 items (Zero KB) \u2014 Nothing was moved: \u201cnode_modules\u201d is a protected "
             "item, so it was left in place"},
    // The application moved, its cache stayed.
    HeldCase{"Apps", &appsRemoval, "Library/Caches/com.example.App",
             "[Uninstall] Uninstalled Example 1 item (8 KB) \u2014 Success; 1 protected item was left in place"}};

std::string heldRoomName(const testing::TestParamInfo<HeldCase>& param)
{
    return param.param.room;
}

INSTANTIATE_TEST_SUITE_P(Rooms, HeldRemovals, testing::ValuesIn(heldRooms), &heldRoomName);

// ---- A removal whose own reading finds the settings file set aside

// The Home room's safe pile (its Clean), the caches among it.
Seen homeSafeRemoval(World& world, const std::function<void()>& meanwhile = {})
{
    std::unique_ptr<CleanCore> core = homeCoreOver(world);
    QCoro::waitFor(core->scan());
    world.defaults.flush();
    EXPECT_FALSE(core->state().safeItems.isEmpty());
    if (meanwhile)
        meanwhile();
    QCoro::waitFor(core->freeSafe(true));
    Seen seen{core->state().heldNoteText(), core->state().lastResultText(), {}};
    liftHold(world);
    seen.heldAfterLift = core->state().heldNoteText();
    return seen;
}

// Smart Care's cleanup, which frees the Home room's safe pile.
Seen smartCareRemoval(World& world, const std::function<void()>& meanwhile = {})
{
    std::unique_ptr<CleanCore> core = homeCoreOver(world);
    QCoro::waitFor(core->scan());
    world.defaults.flush();
    OptimizeCore::Deps optimizeDeps;
    optimizeDeps.catalogue = [] { return QList<OptimizeOperation>(); };
    optimizeDeps.logger = &world.logger;
    OptimizeCore optimize(optimizeDeps);
    ActivityLog activity(world.at(u"activity.json"_s), &world.logger);
    SmartCareCore::Deps deps;
    deps.emptiesTrash = [] { return false; };
    deps.analytics = &world.analytics;
    deps.hold = &world.hold;
    SmartCareCore care(*core, optimize, activity, deps);
    care.speedOn = false;
    if (meanwhile)
        meanwhile();
    QCoro::waitFor(care.run());
    Seen seen{care.state().heldNote.value_or(QString()), care.state().summary ? care.doneText() : QString(), {}};
    liftHold(world);
    seen.heldAfterLift = care.state().heldNote.value_or(QString());
    return seen;
}

// The Analyze room, asked to move ~/Downloads/old.dmg, confirms it.
Seen diskRemoval(World& world, const std::function<void()>& meanwhile = {})
{
    DiskRoom room(world);
    room.scan();
    room.requestOldDmg();
    EXPECT_TRUE(room.core->state().showConfirm);
    if (meanwhile)
        meanwhile();
    QCoro::waitFor(room.core->trashPending());
    const DiskState state = room.core->state();
    Seen seen{state.heldNotice, state.trashResult.value_or(QString()) + state.trashError.value_or(QString()), {}};
    liftHold(world);
    seen.heldAfterLift = room.core->state().heldNotice;
    return seen;
}

// The rooms of the removals held above, with the Home room's safe pile, Smart Care's cleanup
// and the Analyze room's move (which writes no log line).
std::vector<HeldCase> readingRooms()
{
    std::vector<HeldCase> rows(std::begin(heldRooms), std::end(heldRooms));
    rows.push_back(HeldCase{"HomeSafe", &homeSafeRemoval, "Library/Caches/com.example.App", ""});
    rows.push_back(HeldCase{"SmartCare", &smartCareRemoval, "Library/Caches/com.example.App", ""});
    rows.push_back(HeldCase{"Analyze", &diskRemoval, "Downloads/old.dmg", ""});
    return rows;
}

class HeldOnItsOwnReading : public testing::TestWithParam<HeldCase> {
public:
    void SetUp() override
    {
        ASSERT_TRUE(world.fake.isValid());
        ASSERT_TRUE(layHeldFiles(world));
        // The hold hears of every change of the settings' notice on the window's thread, as
        // the application's hears of it through its settings.
        observer = world.defaults.observeNotice(
            [this] { QMetaObject::invokeMethod(&world.hold, [this] { world.hold.recheck(); }); });
        // Another copy of the program protected a folder earlier: the settings file and its
        // last good copy are there, and this copy reads them.
        anotherCopy({u"--protect"_s, world.at(u"Elsewhere"_s)});
        world.defaults.reload();
        world.defaults.flush();
        world.hold.recheck();
        ASSERT_EQ(world.settings.whitelist(), QStringList{world.at(u"Elsewhere"_s)});
    }

    void TearDown() override { world.defaults.stopObserving(observer); }

    // Another copy of the program, over the same settings file, reads it (setting aside what
    // it cannot read, as a start does) and makes the changes the arguments name.
    void anotherCopy(const QStringList& arguments)
    {
        QProcess step;
        step.start(QStringLiteral(BRIMVEL_SETTINGS_STEP), QStringList{world.defaults.filePath()} + arguments);
        ASSERT_TRUE(step.waitForFinished(30'000));
        ASSERT_EQ(step.exitCode(), 0) << step.readAllStandardError().toStdString();
    }

    // The user protects the item by hand and leaves a slip in the file (no comma between the
    // two paths); another copy reads the file and sets it aside, writing it anew from its
    // last good copy, which does not protect the item. This copy has not read the file
    // since: whether its removals are held, as it last knew, says nothing of it.
    void protectedByHandThenSetAside(const QString& item)
    {
        ASSERT_TRUE(FixtureFiles::write(world.defaults.filePath(), "{\"settings.whitelist\": [\""
                                                                       + world.at(u"Elsewhere"_s).toUtf8() + "\" \""
                                                                       + item.toUtf8() + "\"]}\n"));
        anotherCopy({});
        ASSERT_TRUE(QFileInfo::exists(world.defaults.filePath() + u".set-aside"_s)) << "nothing was set aside";
        ASSERT_FALSE(FixtureFiles::read(world.defaults.filePath()).contains(item.toUtf8()))
            << "the file written anew protects the item: nothing is left for the hold to keep";
        ASSERT_FALSE(world.hold.held());
    }

    // The same, with the file not in place beside its record at that moment, as the other
    // copy leaves it between setting the file aside and writing it anew (stopped there, it
    // leaves it so).
    void protectedByHandThenGone(const QString& item)
    {
        protectedByHandThenSetAside(item);
        ASSERT_TRUE(QFile::remove(world.defaults.filePath()));
    }

    // What a held removal says, as the hold stands (a change of this copy may still be on
    // its way to the disk).
    static bool isHeldSentence(const QString& sentence)
    {
        return sentence == AppSettings::protectedRemovalHoldText() || sentence == AppSettings::unsavedHoldText();
    }

    // The row's removal with `meanwhile` just before it: nothing moved, the item stays, the
    // room says the hold's sentence and claims nothing done.
    void expectHeld(void (HeldOnItsOwnReading::*meanwhile)(const QString&))
    {
        const HeldCase& row = GetParam();
        const QString item = world.at(QString::fromUtf8(row.protect));
        ASSERT_TRUE(QFileInfo::exists(item));
        const Seen seen = row.remove(world, [&] { (this->*meanwhile)(item); });
        EXPECT_TRUE(QFileInfo::exists(item)) << seen.result.toStdString();
        EXPECT_TRUE(world.remover.calls().isEmpty()) << world.remover.calls().join(u", ").toStdString();
        EXPECT_TRUE(isHeldSentence(seen.held)) << seen.held.toStdString();
        EXPECT_FALSE(seen.result.startsWith(u"Done"_s)) << seen.result.toStdString();
        EXPECT_FALSE(seen.result.contains(u"moved to the Trash"_s)) << seen.result.toStdString();
        EXPECT_EQ(seen.heldAfterLift, QString()) << "the hold's sentence goes when the hold lifts";
    }

    World world;
    int observer = 0;
};

// Another copy sets the settings file aside (the user's hand edit that protected the item did
// not parse) after this copy last read it, just before this copy removes. The removal's own
// reading of the protected paths takes in the set-aside file and its record, and so holds:
// whether it may go ahead and what it protects come from that one reading. Before the mend the
// rooms asked the hold before that reading, and went on with the list read from the file
// written anew: the item moved ("Done, 90 KB.") while the hold, asked right after, said
// "Nothing was removed: …".
TEST_P(HeldOnItsOwnReading, AFileSetAsideByAnotherCopyHoldsTheRemoval)
{
    expectHeld(&HeldOnItsOwnReading::protectedByHandThenSetAside);
}

// The same while the file is not in place beside its set-aside record. Before the mend the
// reading took a missing file for one read (the list read before stood) without looking at
// the record, and the rooms moved the item.
TEST_P(HeldOnItsOwnReading, AFileGoneBesideItsSetAsideRecordHoldsTheRemoval)
{
    expectHeld(&HeldOnItsOwnReading::protectedByHandThenGone);
}

INSTANTIATE_TEST_SUITE_P(Rooms, HeldOnItsOwnReading, testing::ValuesIn(readingRooms()), &heldRoomName);

// ---- A protected item named through a link

struct LinkedCase {
    const char* room;
    Seen (*remove)(World&, const std::function<void()>&);
    const char* linkTo;     // the folder ~/Linked links to, below the home
    const char* protect;    // what the room would remove, below that folder
    const char* neighbour;  // beside it, unprotected, below the home: the room removes it
    const char* alongside = "";  // what else the neighbour needs, below the home (a project's file)
};

void PrintTo(const LinkedCase& row, std::ostream* os)
{
    *os << row.room << " with ~/Linked/" << row.protect << " protected, ~/Linked -> ~/" << row.linkTo;
}

class ProtectedThroughALinkInEveryRoom : public testing::TestWithParam<LinkedCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.fake.isValid());
        ASSERT_TRUE(layHeldFiles(world));
        ASSERT_TRUE(FakeHome::file(world.at(QString::fromUtf8(GetParam().neighbour)), 90'000));
        if (*GetParam().alongside != '\0') {
            ASSERT_TRUE(FakeHome::file(world.at(QString::fromUtf8(GetParam().alongside)), 100));
        }
        ASSERT_TRUE(QFile::link(world.at(QString::fromUtf8(GetParam().linkTo)), world.at(u"Linked"_s)));
    }

    World world;
};

// Another copy of the program protects ~/Linked/<item>, where ~/Linked is a link to the folder
// the room removes from, just before this copy removes everything it offers. What lies there
// stays, reached through the link or not, and its unprotected neighbour (whose name begins
// with the same text) goes. Before the mend every room but Clutter compared the paths' text,
// in its drop and in its removal, and moved the protected item.
TEST_P(ProtectedThroughALinkInEveryRoom, StaysWhileItsNeighbourGoes)
{
    const LinkedCase& row = GetParam();
    const QString item = world.at(QString::fromUtf8(row.linkTo) + u'/' + QString::fromUtf8(row.protect));
    const QString neighbour = world.at(QString::fromUtf8(row.neighbour));
    const auto protectElsewhere = [&] {
        QProcess step;
        step.start(QStringLiteral(BRIMVEL_SETTINGS_STEP),
                   {world.defaults.filePath(), u"--protect"_s, world.at(u"Linked/"_s + QString::fromUtf8(row.protect))});
        ASSERT_TRUE(step.waitForFinished(30'000));
        ASSERT_EQ(step.exitCode(), 0) << step.readAllStandardError().toStdString();
    };
    const Seen seen = row.remove(world, protectElsewhere);
    EXPECT_TRUE(QFileInfo::exists(item)) << seen.result.toStdString();
    EXPECT_FALSE(QFileInfo::exists(neighbour)) << seen.result.toStdString();
    const QStringList asked = world.remover.calls();
    EXPECT_TRUE(std::none_of(asked.cbegin(), asked.cend(), [&](const QString& path) {
        return path == item || path.startsWith(item + u'/');
    })) << asked.join(u", ").toStdString();
    EXPECT_EQ(seen.held, QString());
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, ProtectedThroughALinkInEveryRoom,
    testing::Values(LinkedCase{"Home", &homeRemoval, "Downloads", "old.dmg", "Downloads/old.dmg-copy.dmg"},
                    LinkedCase{"Installers", &installersRemoval, "Downloads", "old.dmg", "Downloads/old.dmg-copy.dmg"},
                    LinkedCase{"Clean", &cleanRemoval, "Downloads", "old.dmg", "Downloads/old.dmg-copy.dmg"},
                    LinkedCase{"Clutter", &clutterRemoval, "Downloads", "old.dmg", "Downloads/old.dmg-copy.dmg"},
                    LinkedCase{"Purge", &purgeRemoval, "Downloads", "tool/node_modules",
                               "Downloads/toolkit/node_modules/lib/main.js", "Downloads/toolkit/package.json"},
                    LinkedCase{"Apps", &appsRemoval, "Library/Caches", "com.example.App",
                               "Library/Preferences/com.example.App.plist"}),
    [](const testing::TestParamInfo<LinkedCase>& param) { return std::string(param.param.room); });

// ---- A removal whose reading of the protected paths fails just then

// The child: the room of the row named first scans the home of the removals above; another
// copy of the program protects what it is about to remove, and the settings file cannot
// be read (an input-output error) from then on until the removal has run. It prints what
// the room said of the removal ("held:", "result:"), whether the item is still there
// ("item:kept" or "item:moved") and how many moves the removal step was asked for
// ("moves:").
const bool unreadAtRemovalAdded = ChildSteps::add("removal-while-settings-unreadable", [](const QStringList& arguments) {
    const auto eio = reinterpret_cast<void (*)(const char*)>(::dlsym(RTLD_DEFAULT, "brimvel_store_faults_eio"));
    const HeldCase* row = std::find_if(std::begin(heldRooms), std::end(heldRooms), [&](const HeldCase& candidate) {
        return arguments.value(0) == QString::fromUtf8(candidate.room);
    });
    if (!eio || row == std::end(heldRooms))
        return 2;
    World world;
    if (!world.fake.isValid() || !layHeldFiles(world))
        return 2;
    const QString item = world.at(QString::fromUtf8(row->protect));
    bool protectedElsewhere = false;
    const Seen seen = row->remove(world, [&] {
        QProcess step;
        step.start(QStringLiteral(BRIMVEL_SETTINGS_STEP), {world.defaults.filePath(), u"--protect"_s, item});
        protectedElsewhere = step.waitForFinished(30'000) && step.exitCode() == 0;
        eio("/defaults.json");
    });
    eio(nullptr);
    if (!protectedElsewhere)
        return 3;
    std::printf("held:%s\n", seen.held.toUtf8().constData());
    std::printf("result:%s\n", seen.result.toUtf8().constData());
    std::printf("item:%s\n", QFileInfo::exists(item) ? "kept" : "moved");
    std::printf("moves:%d\n", int(world.remover.calls().size()));
    return 0;
});

class UnreadAtTheRemoval : public testing::TestWithParam<HeldCase> {};

// Another copy of the program protects what this one is about to remove, and the settings
// file cannot be read (EIO) just when the removal reads the protected paths again. The
// removal holds as a start with unread settings does: it moves nothing and says, apart from
// its results, that the settings could not be read. Before the mend the rooms went on with
// the list read before: Installers moved the item and said so, Clutter moved it without a
// word, Apps moved the leftover.
TEST_P(UnreadAtTheRemoval, MovesNothingAndSaysTheSettingsCouldNotBeRead)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LD_PRELOAD"_s, QStringLiteral(BRIMVEL_STORE_FAULTS));
    child.setProcessEnvironment(environment);
    ChildSteps::start(child, "removal-while-settings-unreadable", {QString::fromUtf8(GetParam().room)});
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(u"held:"_s + AppSettings::unreadNowHoldText())) << output.toStdString();
    EXPECT_TRUE(lines.contains(u"result:"_s)) << "a held removal has no result: " << output.toStdString();
    EXPECT_TRUE(lines.contains(u"item:kept"_s)) << output.toStdString();
    EXPECT_TRUE(lines.contains(u"moves:0"_s)) << "nothing is moved: " << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rooms, UnreadAtTheRemoval, testing::ValuesIn(heldRooms), &heldRoomName);

// ---- The menu bar's junk figure

constexpr quint64 GB = 1'000'000'000;
// What each removal below takes: a whole multiple of the file system's blocks, so that
// the removing room measures exactly this.
constexpr qint64 removedFile = 20'480'000;

// The safe junk of the last care check, as the Home room's scan found it: each item with
// the size that scan measured (far above what the fixture's files hold, so that the
// menu bar names it), and the file that stands for it on disk.
struct PileItem {
    const char* path;  // below the home
    quint64 measured;
    const char* file;  // below the item
};

const QList<PileItem>& pile()
{
    static const QList<PileItem> items{
        {"Library/Caches/com.one", 3 * GB, "data.bin"},
        {"Library/Caches/Homebrew", 4 * GB, "downloads/tool.pkg"},
        {"Library/Caches/com.example.App", 2 * GB, "cache.db"},
        {"Library/Logs/com.other", 6 * GB, "log.txt"},
    };
    return items;
}

constexpr quint64 pileTotal = 15 * GB;

// The Home room's junk core whose scan lists the pile, slowly enough that the care check
// takes its result rather than walking the home itself.
std::unique_ptr<CleanCore> homeOverThePile(World& world)
{
    CleanCore::Deps deps;
    deps.runningAppNames = [] { return QSet<QString>(); };
    deps.readDisk = [] { return std::optional<DiskCapacity>(); };
    deps.scanWork = [&world]() -> QCoro::Task<CleanCore::ScanResults> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        CleanCore::ScanResults results;
        CleanupCategory caches{QUuid::createUuid(), JunkCategoryNames::userCaches, {}, {}, true};
        CleanupCategory logs{QUuid::createUuid(), JunkCategoryNames::systemLogs, {}, {}, true};
        for (const PileItem& item : pile()) {
            CleanupCategory& category = QString::fromUtf8(item.path).startsWith(u"Library/Logs") ? logs : caches;
            category.items.append({QUuid::createUuid(), world.at(QString::fromUtf8(item.path)), item.measured});
        }
        results.categories = {caches, logs};
        co_return results;
    };
    deps.settings = &world.settings;
    deps.analytics = &world.analytics;
    deps.remover = &world.remover;
    deps.logger = &world.logger;
    deps.recordsScanDate = false;
    return std::make_unique<CleanCore>(deps);
}

// The menu bar over the world's defaults, with nothing else to recommend than the junk.
struct Tray {
    explicit Tray(World& world) : settings(world.defaults, &loginItems), activity(world.at(u"activity.json"_s))
    {
        MenuBarLiveModel::Deps deps;
        deps.readings.cpuTicks = [] { return std::optional<ProcReaders::CPUTicks>(); };
        deps.readings.memory = [] { return MemoryInfo{100, 10, 10, 5, 4, 10}; };
        deps.readings.disk = [] { return DiskInfo{}; };
        deps.readings.network = [] { return NetworkThroughput{}; };
        deps.readers.battery = [] { return std::optional<BatteryStatus>(); };
        deps.readers.disk = [] { return std::optional(DiskCapacity{1000 * GB, 600 * GB, u"Macintosh HD"_s}); };
        deps.readers.computerName = [] { return u"Studio"_s; };
        deps.readers.protectionUnseen = [] { return std::optional(false); };
        deps.readers.protectionDangerous = [] { return std::optional(0); };
        deps.watchProtection = [](QObject*, std::function<void()>) {};
        deps.analytics = &world.analytics;
        deps.activity = &activity;
        deps.settings = &settings;
        deps.defaults = &world.defaults;
        deps.readPowerUser = [] { return true; };
        model = std::make_unique<MenuBarLiveModel>(std::move(deps));
    }

    // The recommendation as the panel shows it when it opens.
    QString recommendation()
    {
        model->setOpen(true);
        model->setOpen(false);
        return model->recommendationTitle();
    }

    static QString freeUp(quint64 bytes) { return u"Free up %1 of junk"_s.arg(ByteCount::fileStyle(qint64(bytes))); }

    FakeLoginItems loginItems;
    AppSettings settings;
    ActivityStore activity;
    std::unique_ptr<MenuBarLiveModel> model;
};

// Each function removes, in its room, what the table says, and returns nothing.
void cleanTheCaches(World& world)
{
    CleanupEngine::Deps engineDeps;
    engineDeps.remover = &world.remover;
    engineDeps.canMove = [](const QString&) { return true; };
    CleanViewModel::Deps deps;
    deps.engine = std::make_shared<CleanupEngine>(engineDeps);
    deps.whitelist = [] { return QStringList(); };
    const QString caches = world.at(u"Library/Caches"_s);
    deps.table = [caches] { return QList<CleanupEngine::CategoryDef>{{u"Caches"_s, u"folder"_s, {caches}}}; };
    deps.logger = &world.logger;
    deps.modules = &world.modules;
    CleanViewModel room(deps);
    QCoro::waitFor(room.scan());
    QCoro::waitFor(room.clean());
}

void trashTheHomebrewDownload(World& world)
{
    InstallersRoom room(world);
    room.scan();
    ASSERT_EQ(room.listed(), QStringList{world.at(u"Library/Caches/Homebrew/downloads/tool.pkg"_s)});
    room.model->selectAll();
    QCoro::waitFor(room.model->moveToTrash());
}

// The Analyze room over `folder` moves its entry `name` to the Trash.
void trashInAnalyze(World& world, const QString& folder, const QString& name)
{
    DiskCore::Deps deps;
    deps.remover = &world.remover;
    DiskCore core(deps);
    core.setCustomPath(world.at(folder));
    core.setScanScope(DiskScanScope::custom);
    QCoro::waitFor(core.scan());
    const FileNodePtr root = core.state().rootNode;
    ASSERT_TRUE(root && root->children());
    FileNodePtr item;
    for (const FileNodePtr& child : *root->children()) {
        if (child->name() == name)
            item = child;
    }
    ASSERT_TRUE(item) << name.toStdString();
    core.requestTrash(item);
    QCoro::waitFor(core.trashPending());
    ASSERT_FALSE(QFileInfo::exists(world.at(folder + u'/' + name)));
}

void trashACacheInAnalyze(World& world)
{
    trashInAnalyze(world, u"Library/Caches"_s, u"com.one"_s);
}

void uninstallTheApp(World& world)
{
    installTheApp(world);
    std::unique_ptr<UninstallCore> core = uninstallCore(world);
    QCoro::waitFor(core->loadApps());
    ASSERT_EQ(core->apps().size(), 1);
    QCoro::waitFor(core->selectApp(core->apps().constFirst()));
    ASSERT_TRUE(core->selectedApp());
    QCoro::waitFor(core->uninstall());
    ASSERT_FALSE(core->uninstallError()) << core->uninstallError()->toStdString();
}

struct JunkCase {
    const char* room;
    void (*remove)(World&);
    quint64 left;  // what remains of the care check's figure
};

void PrintTo(const JunkCase& row, std::ostream* os)
{
    *os << row.room;
}

class MenuBarJunk : public testing::TestWithParam<JunkCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.fake.isValid());
        for (const PileItem& item : pile()) {
            ASSERT_TRUE(FakeHome::file(world.at(QString::fromUtf8(item.path) + u'/' + QString::fromUtf8(item.file)),
                                       removedFile));
        }
    }

    // The application's care check, run once; its junk measurement is the Home room's
    // running scan, whose core is handed back.
    std::unique_ptr<CleanCore> careCheck()
    {
        std::unique_ptr<CleanCore> home = homeOverThePile(world);
        HomeScanWatch::shared().add(home.get());
        QCoro::Task<> scanning = home->scan();
        CareCheckScheduler::Deps deps;
        deps.settings = [] { return ReminderSettings{true, 14}; };
        deps.disk = [] { return std::optional(DiskCapacity{1000 * GB, 600 * GB, u"Macintosh HD"_s}); };
        deps.measureJunk = [] { return CareCheckScheduler::measureSafeJunk([] { return true; }); };
        deps.careOverdue = [] { return false; };
        deps.now = [] { return QDateTime::currentDateTimeUtc(); };
        check = std::make_unique<CareCheckScheduler>(activity, careStore, notifications, deps);
        QCoro::waitFor(check->runCheck());
        QCoro::waitFor(std::move(scanning));
        return home;
    }

    World world;
    Journal journal;
    FakeNotifications notifications{&journal};
    CareCheckStore careStore{world.defaults};
    struct : BackgroundActivityScheduling {
        void schedule(Work) override {}
    } activity;
    std::unique_ptr<CareCheckScheduler> check;
};

// Before the mend the care check's figure, which the menu bar prefers, stayed as it was
// measured until the next care check or care run: after a removal in any room the menu
// bar went on offering to free junk that was gone.
TEST_P(MenuBarJunk, TheMenuBarsJunkFollowsARemovalInAnyRoom)
{
    const JunkCase& row = GetParam();
    Tray tray(world);
    {
        // The classic shell: no Home room stays to follow removals with its own figure.
        std::unique_ptr<CleanCore> home = careCheck();
    }
    ASSERT_EQ(careStore.junkBytes(), pileTotal);
    ASSERT_EQ(tray.recommendation(), Tray::freeUp(pileTotal));

    row.remove(world);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(tray.recommendation(), Tray::freeUp(row.left));
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, MenuBarJunk,
    // The Clean room takes the example app's caches whole and empties the other two
    // folders file by file: the folders stay, less what left them.
    testing::Values(JunkCase{"Clean", &cleanTheCaches, pileTotal - 2 * GB - 2 * removedFile},
                    JunkCase{"Installers", &trashTheHomebrewDownload, pileTotal - removedFile},
                    JunkCase{"Analyze", &trashACacheInAnalyze, pileTotal - 3 * GB},
                    JunkCase{"Uninstall", &uninstallTheApp, pileTotal - 2 * GB}));

// ---- What another room removed, as the Clutter and Uninstall rooms hear of it

// The Clutter room over the Downloads folder: its Downloads and large-file tabs.
struct ClutterRoom final : Room {
    explicit ClutterRoom(World& world) : model(clutterOver(world)) {}
    void scan() override { QCoro::waitFor(model->core().scan()); }
    QStringList listed() const override
    {
        QStringList paths;
        const ClutterState& state = model->core().state();
        for (const ClutterItem& item : state.allDownloads + state.allLarge)
            paths.append(item.path);
        return sorted(paths);
    }
    quint64 total() const override
    {
        quint64 bytes = 0;
        const ClutterState& state = model->core().state();
        for (const ClutterItem& item : state.allDownloads + state.allLarge)
            bytes += item.bytes;
        return bytes;
    }

    std::unique_ptr<ClutterViewModel> model;
};

// The Uninstall room with the example application chosen: its related files and the
// size it would free.
struct UninstallRoom final : Room {
    explicit UninstallRoom(World& world) : core(uninstallCore(world)) { installTheApp(world); }
    void scan() override
    {
        QCoro::waitFor(core->loadApps());
        ASSERT_EQ(core->apps().size(), 1);
        QCoro::waitFor(core->selectApp(core->apps().constFirst()));
    }
    QStringList listed() const override
    {
        QStringList paths;
        if (core->selectedApp()) {
            for (const AppRemnant& remnant : core->selectedApp()->remnants)
                paths.append(remnant.path);
        }
        return sorted(paths);
    }
    quint64 total() const override { return core->selectedApp() ? core->selectedApp()->totalSize() : 0; }

    std::unique_ptr<UninstallCore> core;
};

struct HeardCase {
    const char* room;
    std::unique_ptr<Room> (*make)(World&);
    const char* folder;  // where the Analyze room trashes the entry, below the home
    const char* name;
};

void PrintTo(const HeardCase& row, std::ostream* os)
{
    *os << row.room << " hears of " << row.folder << '/' << row.name;
}

class RemovalsHeard : public testing::TestWithParam<HeardCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.fake.isValid());
        world.lay({
            {u"Downloads/old.dmg"_s, 300'000},
            {u"Downloads/keep.pkg"_s, 200'000},
            {u"Library/Caches/com.example.App/cache.db"_s, 90'000},
            {u"Library/Application Support/Example/state.db"_s, 40'000},
        });
    }

    World world;
};

// A room chosen before another room removed some of what it shows went on listing and
// counting it: the Uninstall room offered to remove caches the Analyze room had trashed.
TEST_P(RemovalsHeard, WhatAnotherRoomTrashedLeavesTheRoomAsARescanWouldFindIt)
{
    const HeardCase& row = GetParam();
    const QString trashed = world.at(QString::fromUtf8(row.folder) + u'/' + QString::fromUtf8(row.name));
    std::unique_ptr<Room> room = row.make(world);
    room->scan();
    if (HasFatalFailure())
        return;
    const QStringList before = room->listed();
    ASSERT_TRUE(before.contains(trashed)) << "the room lists what is about to go: " << before.join(u", ").toStdString();
    const quint64 totalBefore = room->total();

    trashInAnalyze(world, QString::fromUtf8(row.folder), QString::fromUtf8(row.name));
    if (HasFatalFailure())
        return;

    const QStringList after = room->listed();
    const quint64 totalAfter = room->total();
    EXPECT_FALSE(after.contains(trashed)) << after.join(u", ").toStdString();
    EXPECT_LT(totalAfter, totalBefore);

    room->scan();
    EXPECT_EQ(after, room->listed());
    EXPECT_EQ(totalAfter, room->total());
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, RemovalsHeard,
    testing::Values(HeardCase{"Clutter", &makeRoom<ClutterRoom>, "Downloads", "old.dmg"},
                    HeardCase{"Uninstall", &makeRoom<UninstallRoom>, "Library/Caches", "com.example.App"}));

// ---- What the settings protect, once they are read

struct LateCase {
    const char* room;
    std::unique_ptr<Room> (*make)(World&);
    const char* protect;  // what the room lists, below the home, that the settings protect
};

void PrintTo(const LateCase& row, std::ostream* os)
{
    *os << row.room << " with " << row.protect << " protected";
}

class ProtectedOnceRead : public testing::TestWithParam<LateCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.fake.isValid());
        world.lay(downloadsAndProjects() + QList<std::pair<QString, qint64>>{
                                               {u"Library/Caches/com.example.App/cache.db"_s, 90'000},
                                               {u"Library/Application Support/com.example.App/state.db"_s, 40'000},
                                           });
    }

    World world;
};

// The settings file could not be read when the rooms scanned, so they scanned without the
// user's protected items. Once it reads, each room drops what they protect, from its list
// and its totals, as a fresh scan of the home would find it. Before the mend every room
// went on listing and counting it until its next scan.
TEST_P(ProtectedOnceRead, WhatTheSettingsProtectLeavesTheRoomAsARescanWouldFindIt)
{
    const LateCase& row = GetParam();
    const QString kept = world.at(QString::fromUtf8(row.protect));
    std::unique_ptr<Room> room = row.make(world);
    room->scan();
    if (HasFatalFailure())
        return;
    const auto covered = [&kept](const QString& path) { return path == kept || path.startsWith(kept + u'/'); };
    const QStringList before = room->listed();
    ASSERT_TRUE(std::any_of(before.cbegin(), before.cend(), covered))
        << "the room lists what the settings protect: " << before.join(u", ").toStdString();
    const quint64 totalBefore = room->total();

    // The settings read at last: the file protects the item, and the rooms hear of it.
    world.defaults.set(SettingsKey::whitelist, QStringList{kept});
    world.protectedPaths.tell(world.settings.whitelist());

    const QStringList after = room->listed();
    const quint64 totalAfter = room->total();
    EXPECT_TRUE(std::none_of(after.cbegin(), after.cend(), covered)) << after.join(u", ").toStdString();
    EXPECT_LT(totalAfter, totalBefore);

    room->scan();
    EXPECT_EQ(after, room->listed());
    EXPECT_EQ(totalAfter, room->total());
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, ProtectedOnceRead,
    testing::Values(LateCase{"Home", &makeRoom<HomeRoom>, "Downloads/old.dmg"},
                    LateCase{"Installers", &makeRoom<InstallersRoom>, "Downloads/old.dmg"},
                    LateCase{"Clean", &makeRoom<CleanRoom>, "Downloads/old.dmg"},
                    LateCase{"Clutter", &makeRoom<ClutterRoom>, "Downloads/old.dmg"},
                    LateCase{"Purge", &makeRoom<PurgeRoomUnderTest>, "Downloads/tool/node_modules"},
                    LateCase{"Apps", &makeRoom<UninstallRoom>, "Library/Caches/com.example.App"}),
    [](const testing::TestParamInfo<LateCase>& param) { return std::string(param.param.room); });

struct LinkedLateCase {
    const char* room;
    std::unique_ptr<Room> (*make)(World&);
    const char* linkTo;     // the folder ~/Linked links to, below the home
    const char* protect;    // what the room lists, below that folder
    const char* neighbour;  // listed beside it, below the home, unprotected
};

void PrintTo(const LinkedLateCase& row, std::ostream* os)
{
    *os << row.room << " with ~/Linked/" << row.protect << " protected, ~/Linked -> ~/" << row.linkTo;
}

class ProtectedThroughALinkOnceRead : public testing::TestWithParam<LinkedLateCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.fake.isValid());
        world.lay(downloadsAndProjects() + QList<std::pair<QString, qint64>>{
                                               {u"Downloads/old.dmg-copy.dmg"_s, 250'000},
                                               {u"Library/Caches/com.example.App/cache.db"_s, 90'000},
                                               {u"Library/Caches/com.example.AppX/cache.db"_s, 80'000},
                                               {u"Library/Application Support/com.example.App/state.db"_s, 40'000},
                                           });
        ASSERT_TRUE(QFile::link(world.at(QString::fromUtf8(GetParam().linkTo)), world.at(u"Linked"_s)));
    }

    World world;
};

// The settings, read at last, protect ~/Linked/<item>, where ~/Linked is a link to the folder
// the room lists from: the room drops what lies there at once, from its list and its totals,
// and keeps its unprotected neighbour. Before the mend every room but Clutter compared the
// text of the paths and went on offering it.
TEST_P(ProtectedThroughALinkOnceRead, TheRoomDropsItAndKeepsItsNeighbour)
{
    const LinkedLateCase& row = GetParam();
    const QString kept = world.at(QString::fromUtf8(row.linkTo) + u'/' + QString::fromUtf8(row.protect));
    const QString neighbour = world.at(QString::fromUtf8(row.neighbour));
    const auto covered = [&kept](const QString& path) { return path == kept || path.startsWith(kept + u'/'); };
    std::unique_ptr<Room> room = row.make(world);
    room->scan();
    if (HasFatalFailure())
        return;
    const QStringList before = room->listed();
    ASSERT_TRUE(std::any_of(before.cbegin(), before.cend(), covered)) << before.join(u", ").toStdString();
    ASSERT_TRUE(before.contains(neighbour)) << before.join(u", ").toStdString();
    const quint64 totalBefore = room->total();

    world.defaults.set(SettingsKey::whitelist, QStringList{world.at(u"Linked/"_s + QString::fromUtf8(row.protect))});
    world.protectedPaths.tell(world.settings.whitelist());

    const QStringList after = room->listed();
    EXPECT_TRUE(std::none_of(after.cbegin(), after.cend(), covered)) << after.join(u", ").toStdString();
    EXPECT_TRUE(after.contains(neighbour)) << after.join(u", ").toStdString();
    EXPECT_LT(room->total(), totalBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, ProtectedThroughALinkOnceRead,
    testing::Values(
        LinkedLateCase{"Home", &makeRoom<HomeRoom>, "Downloads", "old.dmg", "Downloads/old.dmg-copy.dmg"},
        LinkedLateCase{"Installers", &makeRoom<InstallersRoom>, "Downloads", "old.dmg", "Downloads/old.dmg-copy.dmg"},
        LinkedLateCase{"Clean", &makeRoom<CleanRoom>, "Downloads", "old.dmg", "Downloads/old.dmg-copy.dmg"},
        LinkedLateCase{"Clutter", &makeRoom<ClutterRoom>, "Downloads", "old.dmg", "Downloads/old.dmg-copy.dmg"},
        LinkedLateCase{"Purge", &makeRoom<PurgeRoomUnderTest>, "Downloads", "tool/node_modules",
                       "Downloads/site/node_modules"},
        LinkedLateCase{"Apps", &makeRoom<UninstallRoom>, "Library/Caches", "com.example.App",
                       "Library/Application Support/com.example.App"}),
    [](const testing::TestParamInfo<LinkedLateCase>& param) { return std::string(param.param.room); });

// The user protects ~/Linked/Keep, where ~/Linked is a link to ~/Downloads: the Clutter room,
// whose scan and removal follow links, drops what lies in ~/Downloads/Keep from its lists
// and totals at once, as a fresh scan finds them, and offers nothing its removal would
// refuse. Before the mend its drop compared the text of the paths: it went on offering
// ~/Downloads/Keep/big.iso, whose removal then said "Protected: left in place", until a
// rescan dropped it.
TEST(ProtectedThroughALink, TheClutterRoomDropsWhatItsRemovalWouldLeave)
{
    World world;
    ASSERT_TRUE(world.fake.isValid());
    world.lay({{u"Downloads/Keep/big.iso"_s, 400'000}, {u"Downloads/old.dmg"_s, 300'000}});
    ASSERT_TRUE(QFile::link(world.at(u"Downloads"_s), world.at(u"Linked"_s)));
    const QString kept = world.at(u"Downloads/Keep"_s);
    const auto covered = [&kept](const QString& path) { return path == kept || path.startsWith(kept + u'/'); };
    ClutterRoom room(world);
    room.scan();
    const QStringList before = room.listed();
    ASSERT_TRUE(before.contains(kept + u"/big.iso"_s)) << before.join(u", ").toStdString();
    const quint64 totalBefore = room.total();

    world.defaults.set(SettingsKey::whitelist, QStringList{world.at(u"Linked/Keep"_s)});
    world.protectedPaths.tell(world.settings.whitelist());

    const QStringList after = room.listed();
    const quint64 totalAfter = room.total();
    EXPECT_TRUE(std::none_of(after.cbegin(), after.cend(), covered)) << after.join(u", ").toStdString();
    EXPECT_TRUE(after.contains(world.at(u"Downloads/old.dmg"_s))) << after.join(u", ").toStdString();
    EXPECT_LT(totalAfter, totalBefore);

    // What everything offered comes to: nothing is refused for its protection.
    room.model->core().setTab(ClutterTab::downloads);
    for (const ClutterItem& item : room.model->core().state().allDownloads)
        room.model->core().toggle(item);
    QCoro::waitFor(room.model->core().trashSelected());
    EXPECT_TRUE(room.model->core().state().errors.isEmpty())
        << room.model->core().state().errors.values().join(u", ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(kept + u"/big.iso"_s));
    EXPECT_FALSE(QFileInfo::exists(world.at(u"Downloads/old.dmg"_s)));

    // A fresh look at the home finds nothing more to offer.
    room.scan();
    EXPECT_TRUE(room.listed().isEmpty()) << room.listed().join(u", ").toStdString();
}

} // namespace
