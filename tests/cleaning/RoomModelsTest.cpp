#include "cleaning/CleanupCategoryIcon.h"
#include "cleaning/CleanViewModel.h"
#include "cleaning/DefaultsCleanSettings.h"
#include "cleaning/HomeViewModel.h"
#include "cleaning/InstallerSort.h"
#include "cleaning/InstallerViewModel.h"
#include "cleaning/JunkCategoryNames.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/ByteCount.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"

#include "FakeHome.h"
#include "FakeRemover.h"
#include "FixtureFiles.h"
#include "QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using namespace JunkCategoryNames;
using namespace Qt::Literals::StringLiterals;

CleanupCategory category(const QString& name, const QStringList& paths, quint64 size = 1000)
{
    CleanupCategory result{QUuid::createUuid(), name, {}, {}, true};
    for (const QString& path : paths)
        result.items.append({QUuid::createUuid(), path, size, scannedParts(path, size)});
    return result;
}

InstallerFile installerAt(const QString& name, const QString& path, quint64 size)
{
    InstallerFile file{QUuid::createUuid(), name, path, size, {}, "Downloads", false};
    file.target = scannedTarget(path);
    return file;
}

// What the rooms share: a fake home, a settings store, an operation log and busy rooms of
// their own.
class RoomModelsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fake.isValid()); }

    QString homeFile(const QString& relative, qint64 bytes = 4096)
    {
        const QString path = fake.home(relative);
        EXPECT_TRUE(FakeHome::file(path, bytes));
        return path;
    }

    QString logText() const
    {
        QFile file(logger.logFileURL());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    FakeHome fake;
    FakeRemover remover;
    UserDefaults defaults{fake.home(QStringLiteral(".config/defaults.json"))};
    DefaultsCleanSettings settings{defaults};
    Analytics analytics;
    QDateTime now = QDateTime(QDate(2024, 3, 9), QTime(14, 5, 33), Qt::UTC);
    OperationLogger logger{{fake.home(QStringLiteral("Library/Logs/Brimvel")), [this] { return now; }, QTimeZone::utc()}};
    ModuleStateManager modules;
};

// --- Home view model ----------------------------------------------------------------

class HomeViewModelTest : public RoomModelsTest {
protected:
    std::unique_ptr<HomeViewModel> make() { return makeOver(&settings); }

    // Over the given settings; null: the shared ones.
    std::unique_ptr<HomeViewModel> makeOver(CleanSettings* over)
    {
        CleanCore::Deps deps;
        deps.runningAppNames = [] { return QSet<QString>(); };
        deps.scanWork = [this]() -> QCoro::Task<CleanCore::ScanResults> {
            CleanCore::ScanResults copy = results;
            co_return copy;
        };
        deps.settings = over;
        deps.analytics = &analytics;
        deps.readDisk = [this] { return disk; };
        deps.remover = &remover;
        deps.logger = &logger;
        deps.now = [this] { return now; };
        return std::make_unique<HomeViewModel>(deps);
    }

    CleanCore::ScanResults results;
    std::optional<DiskCapacity> disk = DiskCapacity{500'000'000'000, 100'000'000'000, std::nullopt};
};

TEST_F(HomeViewModelTest, TheStateIsReplacedOnlyWhenTheCoresSnapshotDiffers)
{
    auto model = make();
    QSignalSpy changed(model.get(), &HomeViewModel::stateChanged);
    model->refreshDisk();
    EXPECT_EQ(changed.count(), 0);
    disk = DiskCapacity{500'000'000'000, 50'000'000'000, std::nullopt};
    model->refreshDisk();
    EXPECT_EQ(changed.count(), 2);  // free, then used
    EXPECT_EQ(model->state(), model->core().state());
}

TEST_F(HomeViewModelTest, FullDiskAccessAnswersSettleTheIncompleteMark)
{
    auto model = make();
    model->applyFDAStatus(false);
    EXPECT_TRUE(model->state().fdaIncomplete);
    model->applyFDAStatus(true);
    EXPECT_FALSE(model->state().fdaIncomplete);
}

TEST(HomeRoomRing, SizeStaysBetweenItsBounds)
{
    EXPECT_EQ(HomeViewModel::ringSize(500, 700), 360);
    EXPECT_EQ(HomeViewModel::ringSize(300, 700), 300);
    EXPECT_EQ(HomeViewModel::ringSize(500, 300), 192);
    EXPECT_EQ(HomeViewModel::ringSize(100, 700), 120);
}

// A scan that found nothing safe: the button says there is nothing to free, never
// "Free up Zero KB" (as it did before the mend).
TEST_F(HomeViewModelTest, AnEmptySafePileOffersNothingToFree)
{
    auto model = make();
    results.categories = {category(userCaches, {}, 0)};
    QCoro::waitFor(model->core().scan());
    ASSERT_TRUE(model->state().hasScanned);
    EXPECT_EQ(model->ctaText(), QStringLiteral("Nothing to free up"));
    EXPECT_FALSE(model->ctaEnabled());
    EXPECT_TRUE(model->showsNothingSafe());
}

TEST_F(HomeViewModelTest, TheRingAndTheCallToActionFollowTheScan)
{
    auto model = make();
    EXPECT_DOUBLE_EQ(model->diskFraction(), 0.8);
    EXPECT_EQ(model->diskLine(), QStringLiteral("Disk \u00b7 400 GB used \u00b7 100 GB free"));
    // Before any scan nothing shows a figure of what was not measured: no "Zero KB" in the
    // ring, no "Nothing safe to remove right now" (as both did before the mend).
    EXPECT_EQ(model->centerLabel(), QStringLiteral("\u2026"));
    EXPECT_EQ(model->caption(), QStringLiteral("safe to clean"));
    // Before any scan the call to action offers no figure of nothing.
    EXPECT_EQ(model->ctaText(), QStringLiteral("Not scanned yet"));
    EXPECT_FALSE(model->ctaEnabled());
    EXPECT_FALSE(model->showsNothingSafe());

    disk.reset();
    model->refreshDisk();
    EXPECT_DOUBLE_EQ(model->diskFraction(), 0.0);
    EXPECT_EQ(model->diskLine(), QStringLiteral("Disk \u00b7 Zero KB used \u00b7 Zero KB free"));

    results.categories = {category(userCaches, {homeFile("Library/Caches/a")}, 2'500'000)};
    QCoro::waitFor(model->core().scan());
    EXPECT_EQ(model->centerLabel(), QStringLiteral("2.5 MB"));
    EXPECT_EQ(model->ctaText(), QStringLiteral("Free up 2.5 MB"));
    EXPECT_TRUE(model->ctaEnabled());
    ASSERT_EQ(model->safeRows().size(), 1);
    const QVariantMap row = model->safeRows().first().toMap();
    EXPECT_EQ(row.value("text").toString(), QStringLiteral("User Caches \u00b7 2.5 MB"));
    EXPECT_EQ(row.value("asset").toInt(), int(LuminousAsset::iconCache));
}

TEST_F(HomeViewModelTest, WhileAScanRunsTheRingAndTheButtonShowItsStage)
{
    auto model = make();
    model->core().onChange = nullptr;  // read the core directly below
    CleanCore::Deps deps;
    deps.runningAppNames = [] { return QSet<QString>(); };
    deps.scanWork = []() -> QCoro::Task<CleanCore::ScanResults> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        co_return CleanCore::ScanResults{};
    };
    deps.settings = &settings;
    deps.analytics = &analytics;
    deps.readDisk = [this] { return disk; };
    deps.logger = &logger;
    HomeViewModel slow(deps);
    QCoro::Task<> running = slow.core().scan();
    EXPECT_TRUE(slow.state().isScanning);
    EXPECT_EQ(slow.centerLabel(), QStringLiteral("\u2026"));
    EXPECT_EQ(slow.caption(), QStringLiteral("Looking around\u2026"));
    EXPECT_EQ(slow.ctaText(), QStringLiteral("Scanning \u00b7 Looking around\u2026"));
    EXPECT_FALSE(slow.ctaEnabled());
    EXPECT_FALSE(slow.showsNothingSafe());
    QCoro::waitFor(running);
    EXPECT_EQ(slow.caption(), QStringLiteral("safe to clean"));
}

TEST_F(HomeViewModelTest, ConfirmationTitlesCountThePileAndChosenReviewItemsOnce)
{
    const QString a = homeFile("Downloads/a.dmg");
    const QString link = fake.home("Downloads/a-link.dmg");
    ASSERT_TRUE(FixtureFiles::makeHardLink(a, link));
    const QString b = homeFile("Downloads/b.zip");
    const InstallerFile one = installerAt("a.dmg", a, 700);
    const InstallerFile two = installerAt("a-link.dmg", link, 700);
    const InstallerFile three = installerAt("b.zip", b, 300);
    results.categories = {category(userCaches, {homeFile("Library/Caches/x")}, 4000)};
    // a.dmg and its hard link are one file: one candidate, counted once.
    results.installers = {one, two, three};
    auto model = make();
    EXPECT_EQ(model->confirmTitle(), QStringLiteral("Move items to Trash?"));
    QCoro::waitFor(model->core().scan());

    model->requestSafeTrash();
    EXPECT_EQ(model->confirmTitle(), QStringLiteral("Move 1 Safe item (4 KB) to Trash?"));

    // The review list ticks both; a foreign id is ignored.
    ReviewListModel* review = model->reviewModel();
    QAbstractItemModelTester tester(review, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(review->count(), 2);
    review->setSelected(0, true);
    review->setSelected(1, true);
    model->requestReviewTrash();
    EXPECT_EQ(model->confirmTitle(), QStringLiteral("Move 2 Review items (1 KB) to Trash?"));
    EXPECT_EQ(model->confirmMessage(), QString());
    model->cancelTrash();
    EXPECT_EQ(model->state().pendingTrash, std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(a));
}

TEST_F(HomeViewModelTest, ConfirmingAReviewRemovalMovesTheTickedItemsAndDropsTheirTicks)
{
    const QString a = homeFile("Downloads/a.dmg");
    const QString b = homeFile("Downloads/b.zip");
    results.installers = {installerAt("a.dmg", a, 700), installerAt("b.zip", b, 300)};
    auto model = make();
    QAbstractItemModelTester tester(model->reviewModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCoro::waitFor(model->core().scan());
    ReviewListModel* review = model->reviewModel();
    review->setSelected(0, true);
    review->setSelected(1, true);
    remover.refused = {b};
    model->requestReviewTrash();
    QCoro::waitFor(model->performConfirmedTrash());

    EXPECT_FALSE(QFileInfo::exists(a));
    ASSERT_EQ(review->count(), 1);
    EXPECT_EQ(review->data(review->index(0), ReviewListModel::PathRole).toString(), b);
    EXPECT_EQ(review->selectedCount(), 1);  // b is still there and still ticked
    EXPECT_EQ(model->state().lastResult,
              QStringLiteral("700 bytes moved to the Trash. 1 item could not be moved. Trash was not emptied."));
    review->clearSelection();
    EXPECT_EQ(review->selectedCount(), 0);
}

TEST_F(HomeViewModelTest, ConfirmingWithNothingPendingRemovesNothing)
{
    results.categories = {category(userCaches, {homeFile("Library/Caches/x")}, 4000)};
    auto model = make();
    QCoro::waitFor(model->core().scan());
    QCoro::waitFor(model->performConfirmedTrash());
    EXPECT_TRUE(remover.calls().isEmpty());
    EXPECT_EQ(model->state().safeItems.size(), 1);
}

// What "Empty Trash after cleaning" on adds to the confirmation's sentence: what this
// removal moves to the Trash is deleted from it right after (CleanCore::trash).
const char* const deletedAfter = "\u201cEmpty Trash after cleaning\u201d is on: what goes to the Trash is deleted from "
                                 "it right after. None of it can be put back.";

struct TrashWordsCase {
    const char* name;
    bool emptiesAfter;  // the setting "Empty Trash after cleaning"
    bool safe;          // the safe pile (c, 2,000 bytes) rather than review items
    int trashEntries;   // the Trash's entries chosen, 9,000 bytes each: old.txt, then notes
    bool download;      // a.dmg (700 bytes) chosen too
    const char* title;
    const char* message;
    const char* label;
    QStringList trashAfter;  // what the Trash holds once the removal is confirmed
};

void PrintTo(const TrashWordsCase& row, std::ostream* os)
{
    *os << row.name;
}

class TrashWords : public HomeViewModelTest, public testing::WithParamInterface<TrashWordsCase> {};

// The confirmation says what will happen on disk: what already lies in the Trash is
// deleted for good, and so is what is moved there while "Empty Trash after cleaning" is
// on (the pass deletes what it moved). The title and button say so, each part counted
// apart, and the Trash afterwards holds what the words said it would. Before the mend, with
// the setting on, a download alone asked "Move 1 Review item (700 bytes) to Trash?" over
// "Yes", and the safe pile "Move 1 Safe item (2 KB) to Trash?": both were deleted for good.
TEST_P(TrashWords, TheConfirmationSaysWhatIsDeletedAndWhatIsMoved)
{
    const TrashWordsCase& row = GetParam();
    defaults.set(SettingsKey::emptyTrashAfterClean, row.emptiesAfter);
    const QString old = fake.trashFiles() + "/old.txt";
    const QString notes = fake.trashFiles() + "/notes";
    ASSERT_TRUE(FakeHome::file(old, 9000));
    ASSERT_TRUE(FakeHome::file(notes, 9000));
    results.categories = {category(trash, {old, notes}, 9000),
                          category(userCaches, {homeFile("Library/Caches/c", 2000)}, 2000)};
    results.installers = {installerAt("a.dmg", homeFile("Downloads/a.dmg", 700), 700)};
    auto model = make();
    QCoro::waitFor(model->core().scan());
    ReviewListModel* review = model->reviewModel();
    ASSERT_EQ(review->count(), 3);
    ASSERT_EQ(model->state().safeItems.size(), 1);
    if (row.safe) {
        model->requestSafeTrash();
    } else {
        QStringList chosen = QStringList{old, notes}.mid(0, row.trashEntries);
        if (row.download)
            chosen.append(fake.home("Downloads/a.dmg"));
        for (int index = 0; index < review->count(); ++index)
            review->setSelected(index,
                                chosen.contains(review->data(review->index(index), ReviewListModel::PathRole).toString()));
        model->requestReviewTrash();
    }

    EXPECT_EQ(model->confirmTitle(), QString::fromUtf8(row.title));
    EXPECT_EQ(model->confirmMessage(), QString::fromUtf8(row.message));
    EXPECT_EQ(model->property("confirmLabel").toString(), QString::fromUtf8(row.label));

    QCoro::waitFor(model->performConfirmedTrash());
    EXPECT_EQ(QDir(fake.trashFiles()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name), row.trashAfter);
}

INSTANTIATE_TEST_SUITE_P(
    HomeViewModel, TrashWords,
    testing::Values(
        TrashWordsCase{"TheTrashAlone", false, false, 2, false, "Delete 2 items in the Trash (18 KB) for good?",
                       "What is deleted from the Trash cannot be put back.", "Delete for Good", {}},
        TrashWordsCase{"OneEntryAndADownload", false, false, 1, true,
                       "Delete 1 item in the Trash (9 KB) for good and move 1 Review item (700 bytes) to Trash?",
                       "What is deleted from the Trash cannot be put back; what is moved to the Trash can.",
                       "Delete and Move", {"a.dmg", "notes"}},
        TrashWordsCase{"ADownloadAlone", false, false, 0, true, "Move 1 Review item (700 bytes) to Trash?", "", "Yes",
                       {"a.dmg", "notes", "old.txt"}},
        TrashWordsCase{"TheSafePile", false, true, 0, false, "Move 1 Safe item (2 KB) to Trash?", "", "Yes",
                       {"c", "notes", "old.txt"}},
        TrashWordsCase{"TheTrashAloneEmptyingAfter", true, false, 2, false,
                       "Delete 2 items in the Trash (18 KB) for good?",
                       "What is deleted from the Trash cannot be put back.", "Delete for Good", {}},
        TrashWordsCase{"OneEntryAndADownloadEmptyingAfter", true, false, 1, true,
                       "Delete 1 item in the Trash (9 KB) and 1 Review item (700 bytes) for good?", deletedAfter,
                       "Delete for Good", {"notes"}},
        TrashWordsCase{"ADownloadAloneEmptyingAfter", true, false, 0, true, "Delete 1 Review item (700 bytes) for good?",
                       deletedAfter, "Delete for Good", {"notes", "old.txt"}},
        TrashWordsCase{"TheSafePileEmptyingAfter", true, true, 0, false, "Delete 1 Safe item (2 KB) for good?",
                       deletedAfter, "Delete for Good", {"notes", "old.txt"}}),
    [](const testing::TestParamInfo<TrashWordsCase>& param) { return std::string(param.param.name); });

// The confirmation reads "Empty Trash after cleaning" as it shows, and follows a change
// made in Settings while it asks. Before the mend its words stayed "Move 1 Review item
// (700 bytes) to Trash?" over "Yes" once the setting was switched on, and no change was
// signalled to the window.
TEST_F(HomeViewModelTest, TheConfirmationFollowsEmptyTrashAfterCleaningWhileItAsks)
{
    AppSettings& shared = AppSettings::shared();
    const bool before = shared.emptyTrashAfterClean();
    const auto restore = qScopeGuard([&] { shared.setEmptyTrashAfterClean(before); });
    shared.setEmptyTrashAfterClean(false);
    results.installers = {installerAt("a.dmg", homeFile("Downloads/a.dmg", 700), 700)};
    auto model = makeOver(nullptr);  // the shared settings, as the window has them
    QCoro::waitFor(model->core().scan());
    model->reviewModel()->setSelected(0, true);
    model->requestReviewTrash();
    EXPECT_EQ(model->property("confirmTitle").toString(), u"Move 1 Review item (700 bytes) to Trash?"_s);
    EXPECT_EQ(model->property("confirmLabel").toString(), u"Yes"_s);

    const QMetaObject* meta = model->metaObject();
    for (const char* name : {"confirmTitle", "confirmMessage", "confirmLabel"}) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        ASSERT_TRUE(property.hasNotifySignal()) << name;
        QSignalSpy told(model.get(), property.notifySignal());
        shared.setEmptyTrashAfterClean(!shared.emptyTrashAfterClean());
        EXPECT_EQ(told.count(), 1) << name << ": the window is not told that its words changed";
    }
    // Switched three times: on.
    ASSERT_TRUE(shared.emptyTrashAfterClean());
    EXPECT_EQ(model->property("confirmTitle").toString(), u"Delete 1 Review item (700 bytes) for good?"_s);
    EXPECT_EQ(model->property("confirmMessage").toString(), QString::fromUtf8(deletedAfter));
    EXPECT_EQ(model->property("confirmLabel").toString(), u"Delete for Good"_s);
    shared.setEmptyTrashAfterClean(false);
    EXPECT_EQ(model->property("confirmTitle").toString(), u"Move 1 Review item (700 bytes) to Trash?"_s);
}

// --- Category artwork and installer helpers -----------------------------------------

TEST(CleanupCategoryIcon, EveryCategoryHasItsPictureAndAnythingElseTheCache)
{
    const QList<std::pair<QString, LuminousAsset>> cases{
        {systemCaches, LuminousAsset::iconCache},      {userCaches, LuminousAsset::iconCache},
        {npmAndYarnCache, LuminousAsset::iconCache},   {homebrewCache, LuminousAsset::iconCache},
        {cocoaPodsCache, LuminousAsset::iconCache},    {systemLogs, LuminousAsset::iconLog},
        {xcodeDerivedData, LuminousAsset::iconHammer}, {xcodeArchives, LuminousAsset::iconArchive},
        {temporaryFiles, LuminousAsset::iconArchive},  {documentVersions, LuminousAsset::iconArchive},
        {trash, LuminousAsset::iconTrash},             {mailDownloads, LuminousAsset::iconMail},
        {mailAttachments, LuminousAsset::iconMail},    {browserData, LuminousAsset::iconGlobe},
        {languagePacks, LuminousAsset::iconGlobe},     {iPhoneBackups, LuminousAsset::iconPhone},
        {iOSDeviceSupport, LuminousAsset::iconPhone},  {mediaCaches, LuminousAsset::iconMedia},
        {QString(), LuminousAsset::iconCache},         {QStringLiteral("user caches"), LuminousAsset::iconCache},
        {QStringLiteral("Trash "), LuminousAsset::iconCache}, {installers, LuminousAsset::iconCache},
    };
    for (const auto& [name, asset] : cases)
        EXPECT_EQ(CleanupCategoryIcon::asset(name), asset) << qPrintable(name);
}

TEST(InstallerSort, SymbolsFollowTheLastExtension)
{
    const QList<std::pair<const char*, const char*>> cases{
        {"a.DMG", "opticaldisc.fill"}, {"a.pkg", "shippingbox.fill"}, {"a.zip", "doc.zipper"},
        {"a.iso", "opticaldisc"},      {"A.app", "app.fill"},         {"a.tar.gz", "doc.zipper"},
        {"a.xz", "doc.zipper"},        {"README", "doc.fill"},        {"a.bottle", "doc.fill"},
    };
    for (const auto& [name, symbol] : cases)
        EXPECT_EQ(InstallerSort::symbolForName(QString::fromUtf8(name)), QString::fromUtf8(symbol)) << name;
    EXPECT_EQ(InstallerSort::fromRawValue(u"Name"), InstallerSortOption::name);
    EXPECT_EQ(InstallerSort::fromRawValue(u"size"), std::nullopt);
}

// --- Installers view model ------------------------------------------------------------

class InstallerViewModelTest : public RoomModelsTest {
protected:
    std::unique_ptr<InstallerViewModel> make()
    {
        InstallerViewModel::Deps deps;
        deps.remover = &remover;
        deps.whitelist = [this] { return whitelist; };
        deps.now = [this] { return now; };
        deps.logger = &logger;
        deps.modules = &modules;
        return std::make_unique<InstallerViewModel>(deps);
    }

    static QStringList names(const QList<InstallerFile>& files)
    {
        QStringList list;
        for (const InstallerFile& file : files)
            list.append(file.name);
        return list;
    }

    QStringList whitelist;
};

TEST_F(InstallerViewModelTest, SortsBySizeNameOrAgeKeepingTheFoundOrderForTies)
{
    homeFile("Downloads/gamma.zip", 4096);
    homeFile("Downloads/alpha.dmg", 4096);
    homeFile("Downloads/Beta.pkg", 3 * 4096);
    ASSERT_TRUE(FakeHome::setModified(fake.home("Downloads/gamma.zip"), QDateTime(QDate(2019, 1, 1), QTime(0, 0), Qt::UTC)));
    auto model = make();
    QAbstractItemModelTester tester(model->fileModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCoro::waitFor(model->scan());
    ASSERT_EQ(model->fileCount(), 3);
    const QStringList bySize = names(model->sortedFiles());
    EXPECT_EQ(bySize.first(), QStringLiteral("Beta.pkg"));
    model->setSortOption(InstallerSortOption::name);
    EXPECT_EQ(names(model->sortedFiles()), (QStringList{"alpha.dmg", "Beta.pkg", "gamma.zip"}));
    model->setSortOption(InstallerSortOption::age);
    EXPECT_EQ(names(model->sortedFiles()).first(), QStringLiteral("gamma.zip"));

    QList<InstallerFile> undated = model->files();
    undated[2].modified = QDateTime();
    const QList<InstallerFile> byAge = InstallerSort::sorted(undated, InstallerSortOption::age);
    EXPECT_EQ(byAge.first().name, undated[2].name);
    EXPECT_EQ(model->fileModel()->count(), 3);
}

TEST_F(InstallerViewModelTest, TicksCountAndUnknownIdsChangeNothing)
{
    homeFile("Downloads/a.dmg", 4096);
    homeFile("Downloads/b.dmg", 2 * 4096);
    auto model = make();
    QAbstractItemModelTester tester(model->fileModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCoro::waitFor(model->scan());
    EXPECT_EQ(model->selectedCount(), 0);
    EXPECT_EQ(model->selectionCountText(), QStringLiteral("0 of 2 files"));
    model->toggleFile(QUuid::createUuid());
    EXPECT_EQ(model->selectedCount(), 0);
    model->selectAll();
    EXPECT_EQ(model->totalSelected(), model->totalFound());
    model->deselectAll();
    EXPECT_EQ(model->totalSelected(), 0u);
    model->toggleFile(model->files().first().id);
    EXPECT_EQ(model->selectedCount(), 1);
    EXPECT_EQ(model->fileModel()->data(model->fileModel()->index(0), InstallerListModel::SelectedRole).toBool(), true);
    EXPECT_EQ(model->confirmMessage(),
              QStringLiteral("Move 1 file (8 KB) to the Trash? You can restore it from Trash if needed."));
}

TEST_F(InstallerViewModelTest, MovingCountsWhatMovedLogsFailuresAndKeepsTheResultAfterTheRescan)
{
    const QString a = homeFile("Downloads/a.dmg", 4096);
    const QString b = homeFile("Downloads/b.dmg", 2 * 4096);
    const QString c = homeFile("Downloads/c.dmg", 3 * 4096);
    const QString d = homeFile("Downloads/d.dmg", 4 * 4096);
    auto model = make();
    QCoro::waitFor(model->scan());
    model->selectAll();
    QFile::remove(d);
    remover.refused = {a};
    const quint64 bSize = FixtureFiles::allocatedBytes(b);
    const quint64 cSize = FixtureFiles::allocatedBytes(c);
    bool busyDuringMove = false;
    QObject::connect(model.get(), &InstallerViewModel::changed, [&] {
        busyDuringMove = busyDuringMove || (model->isCleaning() && modules.activeModules().contains(BrimvelModule::installer));
    });
    QCoro::waitFor(model->moveToTrash());

    EXPECT_TRUE(busyDuringMove);
    EXPECT_FALSE(modules.activeModules().contains(BrimvelModule::installer));
    // The file gone before the move freed nothing and is told apart; the refused one stays,
    // and the line says so after what moved.
    EXPECT_EQ(model->cleanResult(), bSize + cSize);
    EXPECT_EQ(model->fileCount(), 1);
    EXPECT_EQ(model->statusText(), QStringLiteral("2 items (%1) were moved to the Trash. \u201ca.dmg\u201d could not be "
                                                  "moved to the Trash. \u201cd.dmg\u201d was already gone.")
                                       .arg(ByteCount::fileStyle(bSize + cSize)));
    EXPECT_TRUE(logText().contains(QStringLiteral("[Installer] Trashed 2 items (") + ByteCount::fileStyle(bSize + cSize)
                                   + QStringLiteral(") \u2014 Failed: 1 of 4 items could not be moved (")))
        << qPrintable(logText());
    QCoro::waitFor(model->scan());
    EXPECT_FALSE(model->hasCleanResult());
    EXPECT_EQ(model->statusText(), QStringLiteral("%1 of installer files found").arg(ByteCount::fileStyle(model->totalFound())));
}

// A file's age is worded when the room reads it, against the clock then, never the
// clock of the scan; under an hour it counts the minutes.
TEST_F(InstallerViewModelTest, AgesAreToldAgainstTheClockWhenTheyAreRead)
{
    const QString path = homeFile("Downloads/setup.dmg", 4096);
    ASSERT_TRUE(FakeHome::setModified(path, now.addSecs(-5 * 60)));
    auto model = make();
    QCoro::waitFor(model->scan());
    InstallerListModel* rows = model->fileModel();
    ASSERT_EQ(rows->count(), 1);
    const auto age = [rows] { return rows->data(rows->index(0), InstallerListModel::AgeRole).toString(); };
    EXPECT_EQ(age(), QStringLiteral("5 minutes ago"));
    now = now.addSecs(20 * 60);
    EXPECT_EQ(age(), QStringLiteral("25 minutes ago"));
    now = now.addSecs(3 * 3600);
    EXPECT_EQ(age(), QStringLiteral("3 hours ago"));
}

// A model over the system Trash, closed while its move runs: the move goes on to the
// end with the model's trasher, and the model's task ends without touching the model.
TEST_F(InstallerViewModelTest, AModelClosedDuringAMoveLetsTheMoveFinish)
{
    for (int i = 0; i < 300; ++i)
        homeFile(QStringLiteral("Downloads/f%1.dmg").arg(i), 4096);
    InstallerViewModel::Deps deps;
    deps.whitelist = [] { return QStringList(); };
    deps.now = [this] { return now; };
    deps.logger = &logger;
    deps.modules = &modules;
    auto model = std::make_unique<InstallerViewModel>(deps);
    QCoro::waitFor(model->scan());
    ASSERT_EQ(model->fileCount(), 300);
    model->selectAll();
    QCoro::Task<> moving = model->moveToTrash();
    model.reset();
    QCoro::waitFor(std::move(moving));
    WorkPool::shared().waitForDone();
    EXPECT_TRUE(QDir(fake.home(QStringLiteral("Downloads"))).isEmpty());
    EXPECT_EQ(QDir(fake.trashFiles()).entryList(QDir::Files).size(), 300);
    EXPECT_FALSE(modules.activeModules().contains(BrimvelModule::installer));
}

// A file replaced by a link after the scan: the move leaves both the link and the file it
// names alone, and the log says why.
TEST_F(InstallerViewModelTest, AFileReplacedSinceTheScanIsLeftInPlace)
{
    const QString a = homeFile("Downloads/a.dmg", 4096);
    const QString precious = homeFile("Documents/taxes.pdf", 4096);
    auto model = make();
    QCoro::waitFor(model->scan());
    model->selectAll();
    // Renamed aside rather than deleted, so that the link cannot reuse its inode number.
    ASSERT_TRUE(QFile::rename(a, a + QStringLiteral(".old")));
    ASSERT_TRUE(QFile::link(precious, a));

    QCoro::waitFor(model->moveToTrash());
    EXPECT_EQ(model->cleanResult(), 0u);
    EXPECT_TRUE(QFileInfo::exists(precious));
    EXPECT_TRUE(QFileInfo(a).isSymLink());
    EXPECT_TRUE(logText().contains(QStringLiteral("“a.dmg” changed since it was scanned, so it was left in place.")))
        << qPrintable(logText());
}

TEST_F(InstallerViewModelTest, MovingNothingStillLogsAndRescans)
{
    homeFile("Downloads/a.dmg", 4096);
    auto model = make();
    QCoro::waitFor(model->scan());
    QCoro::waitFor(model->moveToTrash());
    EXPECT_EQ(model->cleanResult(), 0u);
    EXPECT_EQ(model->fileCount(), 1);
    EXPECT_EQ(logText(), QStringLiteral("[2024-03-09 14:05:33] [Installer] Trashed 0 items (Zero KB) \u2014 Success\n"));
}

TEST_F(InstallerViewModelTest, ProtectedFilesAreNeverListed)
{
    homeFile("Downloads/a.dmg", 4096);
    homeFile("Downloads/keep.dmg", 4096);
    whitelist = {fake.home("Downloads/keep.dmg")};
    auto model = make();
    QCoro::waitFor(model->scan());
    EXPECT_EQ(names(model->files()), QStringList{"a.dmg"});
    EXPECT_EQ(model->statusText(), QStringLiteral("4 KB of installer files found"));
}

// --- Clean view model -------------------------------------------------------------------

class CleanViewModelTest : public RoomModelsTest {
protected:
    std::unique_ptr<CleanViewModel> make()
    {
        CleanupEngine::Deps engineDeps;
        engineDeps.remover = &remover;
        engineDeps.canMove = [](const QString&) { return true; };
        CleanViewModel::Deps deps;
        deps.engine = std::make_shared<CleanupEngine>(engineDeps);
        deps.whitelist = [] { return QStringList(); };
        deps.logger = &logger;
        deps.modules = &modules;
        return std::make_unique<CleanViewModel>(deps);
    }
};

TEST_F(CleanViewModelTest, StartsIdleAndAScanTicksEveryCategory)
{
    homeFile("Library/Caches/com.example/a", 2 * 4096);
    homeFile("Library/Logs/b.log", 4096);
    homeFile("Library/Logs/c.log", 4096);
    auto model = make();
    EXPECT_EQ(model->subtitle(), QStringLiteral("Scan your Mac for junk files"));
    QAbstractItemModelTester tester(model->categoryModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCoro::waitFor(model->scan());

    EXPECT_TRUE(model->scanComplete());
    EXPECT_EQ(model->categoryCount(), 2);
    EXPECT_EQ(model->selectedCount(), 2);
    EXPECT_EQ(model->totalSelected(), model->totalFound());
    EXPECT_EQ(model->selectionCountText(), QStringLiteral("2 of 2 categories"));
    EXPECT_EQ(model->subtitle(), ByteCount::fileStyle(model->totalFound()) + QStringLiteral(" of junk found"));
    CategoryListModel* rows = model->categoryModel();
    QStringList counts;
    for (int row = 0; row < rows->count(); ++row)
        counts.append(rows->data(rows->index(row), CategoryListModel::ItemCountTextRole).toString());
    counts.sort();
    EXPECT_EQ(counts, (QStringList{"1 item", "2 items"}));
    EXPECT_FALSE(modules.activeModules().contains(BrimvelModule::clean));
}

// What the classifier never puts in the safe pile starts unticked after every scan.
TEST_F(CleanViewModelTest, TheTrashAndDeviceBackupsStartUnticked)
{
    FakeHome::file(fake.trashFiles() + "/old.txt", 4096);
    homeFile("Library/Application Support/MobileSync/Backup/phone/Manifest.db", 4096);
    homeFile("Library/Caches/com.example/a", 4096);
    auto model = make();
    for (int pass = 0; pass < 2; ++pass) {
        QCoro::waitFor(model->scan());
        QMap<QString, bool> ticks;
        for (const CleanupCategory& category : model->categories())
            ticks.insert(category.name, category.isSelected);
        EXPECT_EQ(ticks, (QMap<QString, bool>{{userCaches, true}, {trash, false}, {iPhoneBackups, false}}));
        for (int row = 0; row < model->categoryCount(); ++row) {
            if (!model->categories().at(row).isSelected)
                model->toggleCategory(row);  // ticked by hand; the next scan starts over
        }
    }
    EXPECT_EQ(model->confirmMessage().contains(QStringLiteral(" for good")), true);
}

TEST_F(CleanViewModelTest, TogglingAndAnEmptyScan)
{
    auto model = make();
    QAbstractItemModelTester tester(model->categoryModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCoro::waitFor(model->scan());
    EXPECT_TRUE(model->scanComplete());
    EXPECT_EQ(model->categoryCount(), 0);
    EXPECT_EQ(model->totalFound(), 0u);
    EXPECT_EQ(model->subtitle(), QStringLiteral("Scan your Mac for junk files"));

    homeFile("Library/Logs/b.log", 4096);
    QCoro::waitFor(model->scan());
    model->toggleCategory(QUuid::createUuid());
    EXPECT_EQ(model->selectedCount(), 1);
    model->toggleCategory(0);
    EXPECT_EQ(model->selectedCount(), 0);
    EXPECT_EQ(model->totalSelected(), 0u);
    EXPECT_FALSE(model->categoryModel()->data(model->categoryModel()->index(0), CategoryListModel::SelectedRole).toBool());
    model->toggleCategory(0);
    EXPECT_EQ(model->selectedCount(), 1);
    EXPECT_EQ(model->confirmMessage(), QStringLiteral("This will move 4 KB from 1 category to Trash."));
}

TEST_F(CleanViewModelTest, CleaningLogsWhatMovedAndTheRescanKeepsTheFreedAmount)
{
    const QString a = homeFile("Library/Caches/com.example/a", 4096);
    const QString b = homeFile("Library/Caches/com.example/b", 4096);
    const QString c = homeFile("Library/Caches/com.example/c", 4096);
    auto model = make();
    QAbstractItemModelTester tester(model->categoryModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCoro::waitFor(model->scan());
    remover.refused = {b};
    const quint64 moved = FixtureFiles::allocatedBytes(a) + FixtureFiles::allocatedBytes(c);
    QCoro::waitFor(model->clean());

    EXPECT_EQ(model->cleanResult(), moved);
    EXPECT_EQ(model->subtitle(),
              ByteCount::fileStyle(moved) + QStringLiteral(" moved to the Trash. 1 item could not be moved."));
    EXPECT_TRUE(model->resultFailed());
    // b is still in the caches; a and c now lie in the Trash; the log line is a log.
    QMap<QString, qsizetype> items;
    for (const CleanupCategory& category : model->categories())
        items.insert(category.name, category.items.size());
    // The operation log in Brimvel's own Logs folder is never junk.
    EXPECT_EQ(items, (QMap<QString, qsizetype>{{userCaches, 1}, {trash, 2}}));
    // The Trash, holding what this room has just moved, is not offered ticked.
    for (const CleanupCategory& category : model->categories())
        EXPECT_EQ(category.isSelected, category.name != trash) << qPrintable(category.name);
    EXPECT_TRUE(logText().startsWith(QStringLiteral("[2024-03-09 14:05:33] [Clean] Cleaned 2 items (")
                                     + ByteCount::fileStyle(moved) + QStringLiteral(") \u2014 Failed: 1 of 3 items")))
        << qPrintable(logText());
    EXPECT_FALSE(modules.activeModules().contains(BrimvelModule::clean));
    QCoro::waitFor(model->scan());
    EXPECT_FALSE(model->hasCleanResult());
}

struct GoneFromCategoryCase {
    const char* name;
    QStringList gone;  // below the DerivedData folder; y.o stays unless listed
    int moved;
    bool removedAny;
};

void PrintTo(const GoneFromCategoryCase& row, std::ostream* os)
{
    *os << row.name;
}

class GoneFromACategory : public CleanViewModelTest, public testing::WithParamInterface<GoneFromCategoryCase> {};

// The user ticks a category, never a file in it: a file of a chosen category that went
// before the clean is passed over without a word, neither named nor counted, and a clean
// that moved nothing is no success. Before the mend the room said "“x.o” was already gone."
// of a file the user never saw.
TEST_P(GoneFromACategory, IsPassedOverWithoutAWord)
{
    const GoneFromCategoryCase& row = GetParam();
    const QString derived = fake.home(QStringLiteral("Library/Developer/Xcode/DerivedData/"));
    homeFile("Library/Developer/Xcode/DerivedData/App/Build/x.o", 4096);
    const QString y = homeFile("Library/Developer/Xcode/DerivedData/App/Build/y.o", 4096);
    auto model = make();
    QCoro::waitFor(model->scan());
    ASSERT_EQ(model->categoryCount(), 1);
    ASSERT_EQ(model->categories().first().name, xcodeDerivedData);
    for (const QString& relative : row.gone)
        ASSERT_TRUE(QFile::remove(derived + relative));
    const quint64 freed = row.moved > 0 ? FixtureFiles::allocatedBytes(y) : 0;
    QCoro::waitFor(model->clean());

    EXPECT_EQ(model->cleanResult(), freed);
    // What moved lies in the Trash, and is said so; a clean that moved nothing freed nothing.
    EXPECT_EQ(model->cleanResultText(),
              ByteCount::fileStyle(freed) + (row.moved > 0 ? QStringLiteral(" moved to the Trash") : QStringLiteral(" freed")));
    EXPECT_EQ(model->removedAny(), row.removedAny);
    EXPECT_EQ(logText(), QStringLiteral("[2024-03-09 14:05:33] [Clean] Cleaned %1 (%2) \u2014 Success\n")
                             .arg(row.moved == 1 ? QStringLiteral("1 item") : QStringLiteral("0 items"),
                                  ByteCount::fileStyle(freed)));
}

INSTANTIATE_TEST_SUITE_P(CleanViewModel, GoneFromACategory,
                         testing::Values(GoneFromCategoryCase{"OneOfTwoGone", {"App/Build/x.o"}, 1, true},
                                         GoneFromCategoryCase{"EveryFileGone", {"App/Build/x.o", "App/Build/y.o"}, 0, false}),
                         [](const testing::TestParamInfo<GoneFromCategoryCase>& param) { return std::string(param.param.name); });

struct EmptyWordsCase {
    const char* name;
    bool emptiesAfter;  // the setting "Empty Trash after cleaning"
    bool trash;         // the Trash's category ticked (old.txt and notes.txt, 4 KB each)
    bool logs;          // the logs' category ticked (b.log, 4 KB)
    const char* title;
    const char* message;
    const char* label;
    QStringList trashAfter;  // what the Trash holds once the clean is done
};

void PrintTo(const EmptyWordsCase& row, std::ostream* os)
{
    *os << row.name;
}

class EmptyWords : public CleanViewModelTest, public testing::WithParamInterface<EmptyWordsCase> {};

// Ticked, the Trash is emptied for good: the confirmation's title and button say so, and
// its sentence counts what is deleted apart from what is moved. Before the mend it asked
// "Confirm Cleanup" over "Clean" and said "This will move 8 KB from 2 categories to
// Trash." of 4 KB moved and 4 KB deleted. This room's clean never reads "Empty Trash after
// cleaning": what it moves stays in the Trash whatever the setting, and its words say so.
TEST_P(EmptyWords, TheConfirmationSaysWhatIsDeletedAndWhatIsMoved)
{
    const EmptyWordsCase& row = GetParam();
    AppSettings& shared = AppSettings::shared();
    const bool before = shared.emptyTrashAfterClean();
    const auto restore = qScopeGuard([&] { shared.setEmptyTrashAfterClean(before); });
    shared.setEmptyTrashAfterClean(row.emptiesAfter);
    FakeHome::file(fake.trashFiles() + "/old.txt", 4096);
    FakeHome::file(fake.trashFiles() + "/notes.txt", 4096);
    homeFile("Library/Logs/b.log", 4096);
    auto model = make();
    QCoro::waitFor(model->scan());
    ASSERT_EQ(model->categoryCount(), 2);
    EXPECT_EQ(model->confirmMessage(), QStringLiteral("This will move 4 KB from 1 category to Trash."));
    EXPECT_EQ(model->property("confirmTitle").toString(), QStringLiteral("Confirm Cleanup"));
    EXPECT_EQ(model->property("confirmLabel").toString(), QStringLiteral("Clean"));
    for (int index = 0; index < model->categoryCount(); ++index) {
        const bool isTrash = model->categories().at(index).name == trash;
        if (model->categories().at(index).isSelected != (isTrash ? row.trash : row.logs))
            model->toggleCategory(index);
    }
    EXPECT_EQ(model->property("confirmTitle").toString(), QString::fromUtf8(row.title));
    EXPECT_EQ(model->confirmMessage(), QString::fromUtf8(row.message));
    EXPECT_EQ(model->property("confirmLabel").toString(), QString::fromUtf8(row.label));

    QCoro::waitFor(model->clean());
    EXPECT_EQ(QDir(fake.trashFiles()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name), row.trashAfter);
}

// The same words and the same Trash afterwards with "Empty Trash after cleaning" on or off.
INSTANTIATE_TEST_SUITE_P(
    CleanViewModel, EmptyWords,
    testing::Values(
        EmptyWordsCase{"TheTrashAlone", false, true, false, "Empty the Trash?",
                       "This will delete the 2 items in the Trash (8 KB) for good. They cannot be put back.",
                       "Empty Trash", {}},
        EmptyWordsCase{"TheTrashAndTheLogs", false, true, true, "Empty the Trash and Clean?",
                       "This will delete the 2 items in the Trash (8 KB) for good and move 4 KB from 1 category to "
                       "Trash. What is deleted cannot be put back.",
                       "Empty and Clean", {"b.log"}},
        EmptyWordsCase{"TheLogsAlone", false, false, true, "Confirm Cleanup",
                       "This will move 4 KB from 1 category to Trash.", "Clean", {"b.log", "notes.txt", "old.txt"}},
        EmptyWordsCase{"TheTrashAloneEmptyingAfter", true, true, false, "Empty the Trash?",
                       "This will delete the 2 items in the Trash (8 KB) for good. They cannot be put back.",
                       "Empty Trash", {}},
        EmptyWordsCase{"TheTrashAndTheLogsEmptyingAfter", true, true, true, "Empty the Trash and Clean?",
                       "This will delete the 2 items in the Trash (8 KB) for good and move 4 KB from 1 category to "
                       "Trash. What is deleted cannot be put back.",
                       "Empty and Clean", {"b.log"}},
        EmptyWordsCase{"TheLogsAloneEmptyingAfter", true, false, true, "Confirm Cleanup",
                       "This will move 4 KB from 1 category to Trash.", "Clean", {"b.log", "notes.txt", "old.txt"}}),
    [](const testing::TestParamInfo<EmptyWordsCase>& param) { return std::string(param.param.name); });

} // namespace
