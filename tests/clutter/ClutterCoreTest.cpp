#include "clutter/ClutterCore.h"
#include "platform/FileIdentity.h"
#include "platform/SafeRemoval.h"
#include "shared/ActivityLog.h"
#include "shared/Analytics.h"
#include "shared/AnalyticsSink.h"
#include "shared/ByteCount.h"
#include "shared/OperationLogger.h"

#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace {

struct RecordingSink : AnalyticsSink {
    QStringList names;
    QList<EventParameters> parameters;
    void send(const QString& name, const EventParameters& values) override
    {
        names.append(name);
        parameters.append(values);
    }
};

// The removal step over the test's own Trash, refusing the paths it is told to refuse and
// running a hook before each move.
class RecordingRemover final : public SafeRemoving {
public:
    QSet<QString> refused;
    std::function<void(const RemovalTarget&)> beforeMove;
    QList<RemovalTarget> calls;

    Fallible<QString> moveToTrash(const RemovalTarget& target) override
    {
        {
            const std::lock_guard lock(m_mutex);
            calls.append(target);
        }
        if (beforeMove)
            beforeMove(target);
        if (refused.contains(target.displayPath()))
            return Failure::fromErrno(EACCES);
        return SafeRemoval::moveToTrash(target);
    }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget&) override
    {
        ADD_FAILURE() << "nothing is deleted for good";
        return Failure::fromErrno(EPERM);
    }

private:
    std::mutex m_mutex;
};

constexpr qint64 kLarge = 256 * 1024;

// A fake home: a large old file in Documents, an installer and a folder in Downloads, a
// pair of duplicates (one copy inside the Downloads folder) and a group of three.
class ClutterCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        home = m_dir.path();
        write("Documents/big-old.iso", QByteArray(kLarge + 10'000, 'i'));
        write("Downloads/old.dmg", QByteArray(100'000, 'o'));
        write("Downloads/Folder/x.bin", QByteArray(200'000, 'x'));
        write("Documents/x.bin", QByteArray(200'000, 'x'));
        write("Desktop/y1.bin", QByteArray(150'000, 'y'));
        write("Desktop/y2.bin", QByteArray(150'000, 'y'));
        write("Documents/y3.bin", QByteArray(150'000, 'y'));
        Analytics::Deps analyticsDeps;
        analyticsDeps.sink = sink;
        analytics = std::make_unique<Analytics>(analyticsDeps);
        OperationLogger::Deps logDeps;
        logDeps.logDirectory = home + QStringLiteral("/Logs");
        logger = std::make_unique<OperationLogger>(logDeps);
        activity = std::make_unique<ActivityLog>(home + QStringLiteral("/activity.json"), logger.get());
    }

    void write(const char* relative, const QByteArray& bytes) { ASSERT_TRUE(FixtureFiles::write(at(relative), bytes)); }
    QString at(const QString& relative) const { return home + u'/' + relative; }

    ClutterScanner scanner(quint64 minimum) const
    {
        ClutterScanner result;
        result.largeRoots = {at("Downloads"), at("Desktop"), at("Documents")};
        result.downloadsPath = at("Downloads");
        result.minimumBytes = minimum;
        result.metadata = [gate = gate](const QString&) {
            if (gate) {
                gate->acquire();
                gate->release();
            }
            return ClutterMetadata{};
        };
        result.threads = 1;
        return result;
    }

    std::unique_ptr<ClutterCore> makeCore()
    {
        ClutterCore::Deps deps;
        deps.activity = activity.get();
        deps.whitelist = [this] { return whitelist; };
        deps.makeScanner = [this] { return scanner(kLarge); };
        deps.makeDuplicateScanner = [this] { return scanner(1); };
        DuplicateFinder finder;
        finder.downloadsPath = at("Downloads");
        finder.threads = 1;
        deps.finder = finder;
        deps.analytics = analytics.get();
        deps.remover = &remover;
        deps.logger = logger.get();
        deps.notice = &notice;
        auto core = std::make_unique<ClutterCore>(deps);
        core->onChange = [this] { ++changes; };
        return core;
    }

    std::unique_ptr<ClutterCore> scannedCore()
    {
        auto core = makeCore();
        QCoro::waitFor(core->scan());
        QCoro::waitFor(core->scanDuplicates());
        return core;
    }

    static ClutterItem find(const ClutterCore& core, const QString& path)
    {
        for (const ClutterItem& item : core.state().allLarge + core.state().allDownloads + core.duplicateItems()) {
            if (item.path == path)
                return item;
        }
        ADD_FAILURE() << "no item at " << path.toStdString();
        return {};
    }

    const DuplicateGroup& groupOf(const ClutterCore& core, const QString& path) const
    {
        for (const DuplicateGroup& group : core.state().duplicateGroups) {
            for (const ClutterItem& item : group.items) {
                if (item.path == path)
                    return group;
            }
        }
        static const DuplicateGroup none;
        ADD_FAILURE() << "no group holds " << path.toStdString();
        return none;
    }

    static QStringList trashEntries()
    {
        return QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QString logText() const
    {
        QFile file(logger->logFileURL());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_dir{TestEnvironment::home() + QStringLiteral("/clutter-XXXXXX")};
    QString home;
    QStringList whitelist;
    // When set, a scan waits at its first large file until the test lets it go on.
    std::shared_ptr<QSemaphore> gate;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::unique_ptr<Analytics> analytics;
    std::unique_ptr<OperationLogger> logger;
    std::unique_ptr<ActivityLog> activity;
    RecordingRemover remover;
    RemovalNotice notice;
    int changes = 0;
};

TEST_F(ClutterCoreTest, ScansListLargeFilesDownloadsAndDuplicateGroups)
{
    auto core = scannedCore();
    const ClutterState& state = core->state();
    ASSERT_EQ(state.allLarge.size(), 1);
    EXPECT_EQ(state.allLarge[0].path, at("Documents/big-old.iso"));
    QStringList downloads;
    for (const ClutterItem& item : state.allDownloads)
        downloads.append(item.name);
    EXPECT_EQ(downloads, (QStringList{"Folder", "old.dmg"}));
    ASSERT_EQ(state.duplicateGroups.size(), 2);
    EXPECT_EQ(state.duplicateGroups[0].items.size(), 3);  // 2 × 150 KB to free before 1 × 200 KB
    EXPECT_EQ(state.duplicateGroups[1].keeperID, at("Documents/x.bin"));
    EXPECT_TRUE(state.hasScanned);
    EXPECT_TRUE(state.hasScannedDuplicates);
    EXPECT_FALSE(state.isScanning);
    EXPECT_EQ(state.progressText, QString());
    EXPECT_EQ(core->duplicateBytes(), 2 * state.duplicateGroups[0].bytes + state.duplicateGroups[1].bytes);
    EXPECT_EQ(sink->names, QStringList{"scanCompleted"});
    ASSERT_TRUE(core->summary().has_value());
    EXPECT_EQ(core->summary()->sizeFilterLabel, QStringLiteral("100 MB"));
}

TEST_F(ClutterCoreTest, TheLastUnchosenCopyCannotBeChosen)
{
    auto core = scannedCore();
    const ClutterItem keeper = find(*core, at("Documents/x.bin"));
    const ClutterItem other = find(*core, at("Downloads/Folder/x.bin"));
    core->toggle(other);
    EXPECT_TRUE(core->state().selection.contains(other.path));
    const int before = changes;
    core->toggle(keeper);
    EXPECT_FALSE(core->state().selection.contains(keeper.path));
    EXPECT_EQ(changes, before);  // refused: nobody is told
    EXPECT_FALSE(core->canSelect(keeper));
    core->toggle(other);
    EXPECT_TRUE(core->state().selection.isEmpty());
}

TEST_F(ClutterCoreTest, AChosenFolderCoversTheCopyInside)
{
    auto core = scannedCore();
    const ClutterItem folder = find(*core, at("Downloads/Folder"));
    const ClutterItem outside = find(*core, at("Documents/x.bin"));
    core->toggle(folder);
    EXPECT_FALSE(core->canSelect(outside));  // the copy inside the folder goes with it
    core->toggle(outside);
    EXPECT_FALSE(core->state().selection.contains(outside.path));

    // Chosen the other way round (the folder chosen after the copy), the request to
    // remove gives up the folder that holds the last copy.
    core->toggle(folder);
    core->toggle(outside);
    core->toggle(folder);
    EXPECT_EQ(core->state().selection, (QSet<QString>{outside.path, folder.path}));
    core->requestTrash();
    EXPECT_EQ(core->state().selection, QSet<QString>{folder.path});
    EXPECT_TRUE(core->state().showConfirm);
    EXPECT_FALSE(core->selectionIsAllDuplicates());
}

TEST_F(ClutterCoreTest, SelectDuplicatesChoosesTheExtrasThenClearsEveryCopy)
{
    auto core = scannedCore();
    core->selectDuplicates();
    EXPECT_EQ(core->state().selection.size(), 3);  // two of three and one of two
    for (const DuplicateGroup& group : core->state().duplicateGroups)
        EXPECT_FALSE(core->state().selection.contains(group.keeperID));
    EXPECT_TRUE(core->selectionIsAllDuplicates());
    EXPECT_EQ(core->confirmTitle(), QStringLiteral("Move 3 items (%1) to Trash?")
                                        .arg(ByteCount::fileStyle(ClutterFilter::totalBytes(core->selectedItems()))));
    core->selectDuplicates();
    EXPECT_TRUE(core->state().selection.isEmpty());
    EXPECT_EQ(core->confirmTitle(), QStringLiteral("Move 0 items (Zero KB) to Trash?"));
}

TEST_F(ClutterCoreTest, RequestTrashKeepsOneCopyOfAFullyChosenGroup)
{
    auto core = scannedCore();
    const DuplicateGroup group = groupOf(*core, at("Desktop/y1.bin"));
    core->setGroup(ClutterFilter::Group{ClutterKind::other, group.items, 0}, true);  // no rule applies here
    EXPECT_EQ(core->state().selection.size(), 3);
    core->requestTrash();
    EXPECT_EQ(core->state().selection.size(), 2);
    EXPECT_FALSE(core->state().selection.contains(group.keeperID));
    EXPECT_EQ(sink->names.last(), QStringLiteral("actionTapped"));

    core->setShowConfirm(false);
    core->selectDuplicates();
    core->selectDuplicates();
    sink->names.clear();
    core->requestTrash();
    EXPECT_TRUE(sink->names.isEmpty());
    EXPECT_FALSE(core->state().showConfirm);
}

TEST_F(ClutterCoreTest, TrashingDuplicatesKeepsOneCopyWritesTheLogAndTheActivity)
{
    auto core = scannedCore();
    const quint64 freeable = core->duplicateBytes();
    core->selectDuplicates();
    core->requestTrash();
    QCoro::waitFor(core->trashSelected());

    EXPECT_TRUE(QFileInfo::exists(at("Documents/x.bin")));
    EXPECT_FALSE(QFileInfo::exists(at("Downloads/Folder/x.bin")));
    int left = 0;
    for (const char* copy : {"Desktop/y1.bin", "Desktop/y2.bin", "Documents/y3.bin"})
        left += QFileInfo::exists(at(copy)) ? 1 : 0;
    EXPECT_EQ(left, 1);
    EXPECT_TRUE(core->state().duplicateGroups.isEmpty());
    EXPECT_TRUE(core->state().selection.isEmpty());
    EXPECT_TRUE(core->state().errors.isEmpty());
    EXPECT_FALSE(core->state().isTrashing);
    EXPECT_EQ(remover.calls.size(), 3);
    for (const RemovalTarget& target : remover.calls)
        EXPECT_TRUE(target.isValid());

    EXPECT_TRUE(logText().contains(QStringLiteral("[Clutter] Trashed 3 items"))) << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("Success")));
    ASSERT_EQ(activity->entries().value().size(), 1);
    EXPECT_EQ(activity->entries().value()[0].source, ActivitySource::clutter);
    EXPECT_EQ(activity->entries().value()[0].freedBytes, freeable);
    EXPECT_EQ(sink->names.last(), QStringLiteral("cleanCompleted"));
}

// Three copies of one content in three sizes on disk: one full, one sparse, one with
// room reserved past its end. They are one group; the totals and what the removal frees
// count each copy's own allocated size.
TEST_F(ClutterCoreTest, CopiesInDifferentRoomAreOneGroupAndEachFreesItsOwnSize)
{
    QByteArray content(400'000, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(1 + i % 253);
    std::fill(content.begin() + 128 * 1024, content.begin() + 320 * 1024, '\0');
    write("Documents/z.bin", content);  // written first: the copy that stays
    // Birth times are read to the millisecond: the other copies are born a few later, or
    // the shorter path would break the tie.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(FixtureFiles::writeSparse(at("Desktop/z.bin"), content));
    write("Downloads/z.bin", content);
    ASSERT_TRUE(FixtureFiles::reserveBeyondEnd(at("Downloads/z.bin"), 64 * 1024));
    const quint64 full = FixtureFiles::allocatedBytes(at("Documents/z.bin"));
    const quint64 sparse = FixtureFiles::allocatedBytes(at("Desktop/z.bin"));
    const quint64 reserved = FixtureFiles::allocatedBytes(at("Downloads/z.bin"));
    ASSERT_LT(sparse, full);
    ASSERT_GT(reserved, full);

    auto core = scannedCore();
    ASSERT_EQ(core->state().duplicateGroups.size(), 3);
    const DuplicateGroup group = groupOf(*core, at("Documents/z.bin"));
    EXPECT_EQ(group.keeperID, at("Documents/z.bin"));
    EXPECT_EQ(group.bytes, full);
    QHash<QString, quint64> sizes;
    for (const ClutterItem& copy : group.items)
        sizes.insert(copy.path, copy.bytes);
    EXPECT_EQ(sizes, (QHash<QString, quint64>{
                         {at("Documents/z.bin"), full}, {at("Desktop/z.bin"), sparse}, {at("Downloads/z.bin"), reserved}}));

    // The other groups hold equal copies: two extra of y, one of x.
    const quint64 others = 2 * FixtureFiles::allocatedBytes(at("Desktop/y1.bin")) + FixtureFiles::allocatedBytes(at("Documents/x.bin"));
    EXPECT_EQ(core->duplicateBytes(), others + sparse + reserved);
    ASSERT_TRUE(core->summary().has_value());
    EXPECT_EQ(core->summary()->duplicateBytes, others + sparse + reserved);
    // Most to free first: the z group (its two other copies) before y's and x's.
    EXPECT_EQ(core->state().duplicateGroups.first().keeperID, at("Documents/z.bin"));

    core->selectDuplicates();
    EXPECT_EQ(ClutterFilter::totalBytes(core->selectedItems()), others + sparse + reserved);
    core->requestTrash();
    QCoro::waitFor(core->trashSelected());
    EXPECT_TRUE(QFileInfo::exists(at("Documents/z.bin")));
    EXPECT_FALSE(QFileInfo::exists(at("Desktop/z.bin")));
    EXPECT_FALSE(QFileInfo::exists(at("Downloads/z.bin")));
    EXPECT_TRUE(core->state().duplicateGroups.isEmpty());
    ASSERT_EQ(activity->entries().value().size(), 1);
    EXPECT_EQ(activity->entries().value()[0].freedBytes, others + sparse + reserved);
}

TEST_F(ClutterCoreTest, AFailedMoveLeavesTheItemChosenWithItsError)
{
    auto core = scannedCore();
    const ClutterItem dmg = find(*core, at("Downloads/old.dmg"));
    const ClutterItem iso = find(*core, at("Documents/big-old.iso"));
    const ClutterItem folder = find(*core, at("Downloads/Folder"));
    core->toggle(dmg);
    core->toggle(iso);
    core->toggle(folder);
    remover.refused = {dmg.path};
    QCoro::waitFor(core->trashSelected());

    EXPECT_TRUE(QFileInfo::exists(dmg.path));
    EXPECT_FALSE(QFileInfo::exists(iso.path));
    EXPECT_FALSE(QFileInfo::exists(folder.path));
    EXPECT_EQ(core->state().selection, QSet<QString>{dmg.path});
    EXPECT_EQ(core->state().errors.value(dmg.path), QStringLiteral("Could not move to Trash"));
    EXPECT_EQ(core->state().allLarge.size(), 0);
    // The copy inside the moved folder went with it: its group is gone.
    EXPECT_EQ(core->state().duplicateGroups.size(), 1);
    ASSERT_EQ(activity->entries().value().size(), 1);
    EXPECT_EQ(activity->entries().value()[0].freedBytes, iso.bytes + folder.bytes);
    EXPECT_TRUE(logText().contains(QStringLiteral("Trashed 2 items"))) << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("Failed: 1 of 3 items")));

    remover.refused = {dmg.path};
    QCoro::waitFor(core->trashSelected());
    EXPECT_EQ(activity->entries().value().size(), 1);  // nothing moved: no entry
    EXPECT_FALSE(core->state().isTrashing);
}

TEST_F(ClutterCoreTest, TheRemovalChecksAgainThatACopyStays)
{
    auto core = scannedCore();
    const DuplicateGroup group = groupOf(*core, at("Desktop/y1.bin"));
    const QString keeper = group.keeperID;
    for (const ClutterItem& copy : group.items) {
        if (copy.path != keeper)
            core->toggle(copy);
    }
    ASSERT_EQ(core->state().selection.size(), 2);
    // Another program deletes the keeper while the first copy moves: that copy comes back
    // from the Trash, and the other chosen copy is not moved at all.
    remover.beforeMove = [keeper](const RemovalTarget&) { QFile::remove(keeper); };
    const QStringList trashed = trashEntries();
    QCoro::waitFor(core->trashSelected());
    EXPECT_EQ(remover.calls.size(), 1);
    EXPECT_EQ(trashEntries(), trashed);
    for (const ClutterItem& copy : group.items) {
        if (copy.path == keeper)
            continue;
        EXPECT_TRUE(FixtureFiles::read(copy.path) == QByteArray(150'000, 'y')) << qPrintable(copy.path);
        EXPECT_EQ(core->state().errors.value(copy.path), QStringLiteral("Kept: no other copy is left"));
    }
}

TEST_F(ClutterCoreTest, ProtectedPathsAreCheckedAgainAtRemoval)
{
    auto core = scannedCore();
    const ClutterItem dmg = find(*core, at("Downloads/old.dmg"));
    core->toggle(dmg);
    whitelist = {at("Downloads/old.dmg")};
    QCoro::waitFor(core->trashSelected());
    EXPECT_TRUE(QFileInfo::exists(dmg.path));
    EXPECT_TRUE(remover.calls.isEmpty());
    EXPECT_EQ(core->state().errors.value(dmg.path), ClutterCore::protectedRowText());
    // The row left for its protection is no longer chosen: a removal asked again would
    // leave it again. Before the mend it stayed ticked, and Move to Trash with it.
    EXPECT_TRUE(core->state().selection.isEmpty());
    EXPECT_TRUE(core->selectedItems().isEmpty());
}

TEST_F(ClutterCoreTest, AnItemChangedSinceTheScanIsLeftInPlace)
{
    auto core = scannedCore();
    const ClutterItem dmg = find(*core, at("Downloads/old.dmg"));
    core->toggle(dmg);
    // Another file takes the name (made before the old one goes, so it is another file).
    write("Downloads/new.dmg", QByteArray(10, 'n'));
    std::filesystem::rename(at("Downloads/new.dmg").toStdString(), dmg.path.toStdString());
    QCoro::waitFor(core->trashSelected());
    EXPECT_TRUE(QFileInfo::exists(dmg.path));
    EXPECT_TRUE(core->state().errors.value(dmg.path).contains(QStringLiteral("changed since it was scanned")));
}

TEST_F(ClutterCoreTest, ChosenFolderAndFileInsideCountOnce)
{
    auto core = scannedCore();
    const ClutterItem folder = find(*core, at("Downloads/Folder"));
    const ClutterItem inside = find(*core, at("Downloads/Folder/x.bin"));
    core->toggle(inside);
    core->toggle(folder);
    const QList<ClutterItem> selected = core->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].path, folder.path);
    EXPECT_TRUE(core->confirmTitle().startsWith(QStringLiteral("Move 1 item (")));
}

// What another room removed leaves the three lists at once: a downloaded folder with the
// copy inside it (its group, left with one copy, goes), a download, a copy of a group of
// three; the choices of what went go with it, and what this room trashes it tells.
TEST_F(ClutterCoreTest, WhatAnotherRoomRemovedLeavesTheListsTheGroupsAndTheChoices)
{
    auto core = scannedCore();
    core->toggle(find(*core, at("Downloads/old.dmg")));
    core->toggle(find(*core, at("Documents/big-old.iso")));
    ASSERT_EQ(core->state().duplicateGroups.size(), 2);
    notice.tell(RemovedItems({{at("Downloads/Folder"), 200'000},
                              {at("Downloads/old.dmg"), 100'000},
                              {at("Desktop/y1.bin"), 150'000}}));

    QStringList downloads;
    for (const ClutterItem& item : core->state().allDownloads)
        downloads.append(item.path);
    EXPECT_TRUE(downloads.isEmpty()) << downloads.join(u", ").toStdString();
    ASSERT_EQ(core->state().duplicateGroups.size(), 1);
    QStringList copies;
    for (const ClutterItem& copy : core->state().duplicateGroups.first().items)
        copies.append(copy.path);
    copies.sort();
    EXPECT_EQ(copies, (QStringList{at("Desktop/y2.bin"), at("Documents/y3.bin")}));
    EXPECT_EQ(core->state().selection, QSet<QString>{at("Documents/big-old.iso")});

    // This room's own removal is told to every room.
    QSignalSpy told(&notice, &RemovalNotice::itemsRemoved);
    QCoro::waitFor(core->trashSelected());
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.first().first().value<RemovedItems>().paths(), QStringList{at("Documents/big-old.iso")});
    EXPECT_TRUE(core->state().allLarge.isEmpty());
}

// A removal told while a scan walks: the scan's results, read before, leave it out.
TEST_F(ClutterCoreTest, WhatARoomRemovedWhileTheScanRanIsNotListed)
{
    gate = std::make_shared<QSemaphore>(0);
    auto core = makeCore();
    auto running = core->scan();
    ASSERT_TRUE(core->state().isScanning);
    notice.tell(RemovedItems({{at("Downloads/old.dmg"), 100'000}, {at("Documents/big-old.iso"), 0}}));
    gate->release();
    QCoro::waitFor(std::move(running));
    ASSERT_TRUE(QFileInfo::exists(at("Downloads/old.dmg")));
    EXPECT_TRUE(core->state().allLarge.isEmpty());
    for (const ClutterItem& item : core->state().allDownloads)
        EXPECT_NE(item.path, at("Downloads/old.dmg"));
    EXPECT_FALSE(core->state().allDownloads.isEmpty());

    // The next scan lists what is there again.
    QCoro::waitFor(core->scan());
    EXPECT_EQ(core->state().allLarge.size(), 1);
}

TEST_F(ClutterCoreTest, AStoppedScanKeepsWhatItFoundAndSendsNoEvent)
{
    gate = std::make_shared<QSemaphore>(0);
    auto core = makeCore();
    auto running = core->scan();
    ASSERT_TRUE(core->state().isScanning);
    core->stop();
    gate->release();
    QCoro::waitFor(std::move(running));
    EXPECT_TRUE(core->state().wasStopped);
    EXPECT_TRUE(core->state().hasScanned);
    EXPECT_FALSE(core->state().isScanning);
    EXPECT_TRUE(sink->names.isEmpty());
    const int before = changes;
    core->stop();
    EXPECT_EQ(changes, before);
    QCoro::waitFor(core->scan());
    EXPECT_FALSE(core->state().wasStopped);
    EXPECT_EQ(sink->names, QStringList{"scanCompleted"});
}

TEST_F(ClutterCoreTest, SelectionSurvivesARescanOnlyForPathsFoundAgain)
{
    auto core = scannedCore();
    core->toggle(find(*core, at("Downloads/old.dmg")));
    core->toggle(find(*core, at("Documents/big-old.iso")));
    ASSERT_TRUE(QFile::remove(at("Documents/big-old.iso")));
    QCoro::waitFor(core->scan());
    EXPECT_EQ(core->state().selection, QSet<QString>{at("Downloads/old.dmg")});
}

// The copy that stays, changed after the duplicate scan compared it: the chosen copy is
// then the last of its content (or the kept path leads to the chosen copy itself), so it
// stays where it is.
struct KeptChange {
    const char* name;
    std::function<bool(const QString& kept, const QString& chosen)> change;
    bool needsReuse = false;  // the change must get the kept copy's inode number
    bool givenUp = false;     // the chosen copy is unchosen before the removal starts
};

void PrintTo(const KeptChange& change, std::ostream* out)
{
    *out << change.name;
}

bool reusing(const QString& kept, const std::function<bool(const QString&)>& make)
{
    return FixtureFiles::recreateWithSameInode(kept, make);
}

class KeptCopyChangedTest : public ClutterCoreTest, public testing::WithParamInterface<KeptChange> {};

TEST_P(KeptCopyChangedTest, TheChosenCopyStays)
{
    auto core = scannedCore();
    const QString kept = at("Documents/x.bin");
    const QString chosen = at("Downloads/Folder/x.bin");
    ASSERT_EQ(groupOf(*core, chosen).keeperID, kept);
    core->toggle(find(*core, chosen));
    ASSERT_EQ(core->state().selection, QSet<QString>{chosen});
    if (!GetParam().change(kept, chosen)) {
        // A change that must get the kept copy's inode number fails when another file took
        // the freed number first (tests run side by side); any other change must succeed.
        if (GetParam().needsReuse)
            GTEST_SKIP() << "this file system did not hand the freed inode number out again";
        FAIL() << "the change failed";
    }

    const QStringList trashed = trashEntries();
    QCoro::waitFor(core->trashSelected());
    EXPECT_TRUE(FixtureFiles::read(chosen) == QByteArray(200'000, 'x'));
    EXPECT_EQ(trashEntries(), trashed);
    if (GetParam().givenUp) {
        EXPECT_TRUE(core->state().selection.isEmpty());
    } else {
        EXPECT_EQ(core->state().errors.value(chosen), QStringLiteral("Kept: no other copy is left"));
        EXPECT_EQ(core->state().selection, QSet<QString>{chosen});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptCopyChangedTest,
    testing::Values(
        KeptChange{"ALinkToTheChosenCopyWithTheKeptNumber",
                   [](const QString& kept, const QString& chosen) {
                       return reusing(kept, [&](const QString& path) { return QFile::link(chosen, path); });
                   },
                   true},
        KeptChange{"AHardLinkToTheChosenCopy",
                   [](const QString& kept, const QString& chosen) {
                       return QFile::remove(kept) && FixtureFiles::makeHardLink(chosen, kept);
                   }},
        KeptChange{"OtherContentWithTheKeptNumber",
                   [](const QString& kept, const QString&) {
                       return reusing(kept, [](const QString& path) {
                           return FixtureFiles::write(path, QByteArray(200'000, 'z'));
                       });
                   },
                   true},
        KeptChange{"RewrittenInPlace",
                   [](const QString& kept, const QString&) {
                       QFile file(kept);
                       return file.open(QIODevice::ReadWrite) && file.seek(100'000) && file.write("changed") == 7;
                   }},
        KeptChange{"Deleted", [](const QString& kept, const QString&) { return QFile::remove(kept); }, false, true}),
    [](const testing::TestParamInfo<KeptChange>& param) { return std::string(param.param.name); });

// A later scan of large files lists the kept copy again after it was replaced: what stays
// is still judged by what the duplicate scan compared.
TEST_F(ClutterCoreTest, ALaterScanDoesNotVouchForAReplacedKeptCopy)
{
    write("Desktop/big-copy.iso", QByteArray(kLarge + 10'000, 'i'));
    auto core = scannedCore();
    const QString kept = at("Documents/big-old.iso");
    const QString chosen = at("Desktop/big-copy.iso");
    ASSERT_EQ(groupOf(*core, chosen).keeperID, kept);
    write("Documents/other.iso", QByteArray(kLarge + 10'000, 'o'));
    ASSERT_TRUE(QFile::remove(kept));
    ASSERT_TRUE(QFile::rename(at("Documents/other.iso"), kept));
    QCoro::waitFor(core->scan());
    ASSERT_TRUE(find(*core, kept).path == kept);  // listed again by the large scan
    core->toggle(find(*core, chosen));
    ASSERT_EQ(core->state().selection, QSet<QString>{chosen});

    QCoro::waitFor(core->trashSelected());
    EXPECT_TRUE(FixtureFiles::read(chosen) == QByteArray(kLarge + 10'000, 'i'));
    EXPECT_EQ(core->state().errors.value(chosen), QStringLiteral("Kept: no other copy is left"));
}

} // namespace

TEST_F(ClutterCoreTest, TheAlreadyGoneLineLastsUntilTheNextFind)
{
    auto core = scannedCore();
    const ClutterItem dmg = find(*core, at("Downloads/old.dmg"));
    core->toggle(dmg);
    ASSERT_TRUE(QFile::remove(dmg.path));
    QCoro::waitFor(core->trashSelected());
    ASSERT_EQ(core->state().goneNotice, QStringLiteral("“old.dmg” was already gone."));

    // A new Find Duplicates is another look at the disk: the line of the last removal goes.
    QCoro::waitFor(core->scanDuplicates());
    EXPECT_EQ(core->state().goneNotice, QString());
}

// A file that grew between the Downloads scan and Find Duplicates stands in both lists with
// the size Find Duplicates read, so the bar's total and the confirmation count what its
// rows show (before the mend: "1 selected · 254 KB" for a 1.2 MB row). When it changes
// again and the next scan reads another size, it is no longer known as a copy and leaves
// its group; the total follows the new size.
TEST_F(ClutterCoreTest, APathCountsWithTheSizeItsNewestReadingFound)
{
    write("Downloads/report.pdf", QByteArray(254'000, 'r'));
    auto core = makeCore();
    QCoro::waitFor(core->scan());
    const QString report = at("Downloads/report.pdf");
    ASSERT_EQ(find(*core, report).bytes, FixtureFiles::allocatedBytes(report));

    write("Downloads/report.pdf", QByteArray(1'200'000, 'n'));
    write("Desktop/report copy.pdf", QByteArray(1'200'000, 'n'));
    QCoro::waitFor(core->scanDuplicates());
    const quint64 grown = FixtureFiles::allocatedBytes(report);
    ASSERT_EQ(groupOf(*core, report).bytes, grown);
    ClutterItem copy;
    for (const ClutterItem& item : core->duplicateItems()) {
        if (item.path == report)
            copy = item;
    }
    ASSERT_EQ(copy.bytes, grown);
    core->toggle(copy);

    const auto sizes = [&](const QList<ClutterItem>& items) {
        QList<quint64> found;
        for (const ClutterItem& item : items) {
            if (item.path == report)
                found << item.bytes;
        }
        return found;
    };
    EXPECT_EQ(sizes(core->state().allDownloads), QList<quint64>{grown});
    EXPECT_EQ(ClutterFilter::totalBytes(core->selectedItems()), grown);
    EXPECT_EQ(core->confirmTitle(), ClutterCore::confirmTitle(1, ByteCount::fileStyle(grown)));

    write("Downloads/report.pdf", QByteArray(1'500'000, 'm'));
    QCoro::waitFor(core->scan());
    const quint64 regrown = FixtureFiles::allocatedBytes(report);
    ASSERT_NE(regrown, grown);
    EXPECT_TRUE(sizes(core->duplicateItems()).isEmpty()) << "its group had only the other copy left";
    EXPECT_EQ(sizes(core->state().allDownloads), QList<quint64>{regrown});
    EXPECT_EQ(core->state().selection, QSet<QString>{report});
    EXPECT_EQ(ClutterFilter::totalBytes(core->selectedItems()), regrown);
}

