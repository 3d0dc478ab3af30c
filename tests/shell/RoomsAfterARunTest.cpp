// After a Smart Care run, whatever became of it (it moved everything, part of it, or
// nothing), every room shows what lies on the disk: the rooms here run over one fake home,
// each with its own scan, and after the run each shows exactly what a fresh scan of its own
// finds there.

#include "care/SmartCareViewModel.h"
#include "cleaning/CleanViewModel.h"
#include "cleaning/DefaultsCleanSettings.h"
#include "cleaning/HomeViewModel.h"
#include "cleaning/JunkCategoryNames.h"
#include "disk/DiskCore.h"
#include "maintenance/OptimizeViewModel.h"
#include "maintenance/SystemOptimizer.h"
#include "platform/UserDefaults.h"
#include "shared/ActivityStore.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"
#include "shared/RemovalHold.h"

#include "FakeHome.h"
#include "FileNodes.h"
#include "FakeRemover.h"
#include "QmlFixture.h"
#include "QtPrinters.h"
#include "Waits.h"
#include "shell/QuickHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QQmlContext>
#include <QTest>
#include <QTimeZone>

#include <memory>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

// The maintenance tasks' programs: none is ever run here (the run's speed step is off).
class NoPrograms final : public PrivilegedRunning {
public:
    QCoro::Task<Fallible<CommandResult>> runCommand(QString program, QStringList) override
    {
        co_return Fallible<CommandResult>(Failure{u"Test"_s, 1, program + u" is not run here"_s});
    }
    QCoro::Task<Fallible<QList<CommandResult>>> runPrivilegedCommands(QStringList) override
    {
        co_return Fallible<QList<CommandResult>>(Failure{u"Test"_s, 1, u"nothing runs as root here"_s});
    }
};

// What the home's caches hold: the Home room offers the folder whole (one entry each part),
// the classic Clean room lists each file, the Analyze room each entry. 106 KB in all.
const QList<std::pair<const char*, qint64>> caches = {
    {"Library/Caches/com.example.Mail/Cache.db", 16 * 1024},
    {"Library/Caches/com.example.Maps/tiles/a.bin", 16 * 1024},
    {"Library/Caches/com.example.Notes/index", 16 * 1024},
    {"Library/Caches/com.example.Photos/thumbs.db", 16 * 1024},
    {"Library/Caches/com.example.Music/art.db", 16 * 1024},
    {"Library/Caches/fonts.cache", 16 * 1024},
    {"Library/Caches/com.example.Books/store.db", 8 * 1024},
};

struct RunCase {
    const char* name;
    QStringList refused;  // what the Trash refuses, below the home, or in the Trash by name
    bool emptyAfter;      // "Empty Trash after cleaning"
    // What the Home room's safe card and its button show once the run ended.
    QStringList safeRows;
    const char* button;
    const char* confirmation;  // "" where the button asks nothing
    // The classic Clean room's User Caches row: its size and count ("" where none is left).
    const char* classicSize;
    const char* classicCount;
};

void PrintTo(const RunCase& row, std::ostream* os)
{
    *os << row.name;
}

class RoomsAfterARun : public QmlFixture, public testing::WithParamInterface<RunCase> {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        ASSERT_TRUE(fake.isValid());
        for (const auto& [relative, bytes] : caches)
            ASSERT_TRUE(FakeHome::file(fake.home(QString::fromUtf8(relative)), bytes));
        defaults.set(SettingsKey::emptyTrashAfterClean, GetParam().emptyAfter);

        CleanupEngine::Deps engineDeps;
        engineDeps.canMove = [](const QString&) { return true; };
        engineDeps.remover = &remover;
        CleanCore::Deps homeDeps;
        homeDeps.engine = std::make_shared<CleanupEngine>(engineDeps);
        homeDeps.runningAppNames = [] { return QSet<QString>(); };
        homeDeps.settings = &settings;
        homeDeps.analytics = &analytics;
        homeDeps.readDisk = [] { return DiskCapacity{500'000'000'000, 100'000'000'000, u"Disk"_s}; };
        homeDeps.remover = &remover;
        homeDeps.logger = &logger;
        homeDeps.hold = &hold;
        home = std::make_unique<HomeViewModel>(homeDeps);

        CleanViewModel::Deps cleanDeps;
        cleanDeps.engine = std::make_shared<CleanupEngine>(engineDeps);
        cleanDeps.whitelist = [this] { return settings.protectedPathsNow(); };
        cleanDeps.hold = &hold;
        cleanDeps.logger = &logger;
        cleanDeps.modules = &modules;
        clean = std::make_unique<CleanViewModel>(cleanDeps);

        DiskCore::Deps diskDeps;
        diskDeps.remover = &remover;
        disk = std::make_unique<DiskCore>(diskDeps);
        disk->setCustomPath(fake.home());
        disk->setScanScope(DiskScanScope::custom);

        OptimizeCore::Deps optimizeDeps;
        optimizeDeps.helper = &programs;
        optimizeDeps.catalogue = [] { return SystemOptimizer::availableOperations(u"/Users/ann"_s, 501); };
        optimizeDeps.toolExists = [](const QString&) { return false; };
        optimizeDeps.logger = &logger;
        optimize = std::make_unique<OptimizeViewModel>(optimizeDeps, OptimizeViewModel::Deps{&analytics, &modules});
        SmartCareCore::Deps careDeps;
        careDeps.emptiesTrash = [this] { return GetParam().emptyAfter; };
        careDeps.analytics = &analytics;
        careDeps.hold = &hold;
        care = std::make_unique<SmartCareViewModel>(*home, *optimize, activity, careDeps);
        care->setSpeedOn(false);
    }

    void TearDown() override
    {
        QmlFixture::TearDown();
        care.reset();
        optimize.reset();
        disk.reset();
        clean.reset();
        home.reset();
    }

    // Each room scans as its own Scan does.
    void scanEveryRoom()
    {
        QCoro::waitFor(home->core().scan());
        QCoro::waitFor(clean->scan());
        QCoro::waitFor(disk->scan());
        for (const char* folder : {"Library", "Caches"}) {
            const FileNodePtr node = childNamed(disk->state().currentNode, QString::fromUtf8(folder));
            ASSERT_TRUE(node) << folder;
            QCoro::waitFor(disk->drillDown(node));
        }
    }

    // What each room shows, as one text per line: the Home room's safe card and button, the
    // classic Clean room's rows, and the Analyze room's caches folder with its entries.
    QStringList shown() const
    {
        QStringList lines;
        for (QQuickItem* row : QuickHost::findAll(root, u"safeRowText"_s, true))
            lines << u"Home: "_s + row->property("text").toString();
        lines << u"Home button: "_s + read(u"freeUpButton"_s, "text").toString();
        for (QQuickItem* row : QuickHost::findAll(root, u"categoryRow"_s, true))
            lines << u"Clean: %1 · %2 · %3"_s.arg(QuickHost::findIn(row, u"rowName"_s)->property("text").toString(),
                                                  QuickHost::findIn(row, u"rowSize"_s)->property("text").toString(),
                                                  QuickHost::findIn(row, u"categoryCount"_s)->property("text").toString());
        lines << u"Clean: "_s + QuickHost::findIn(find(u"cleanView"_s), u"roomSubtitle"_s)->property("text").toString();
        const FileNodePtr library = childNamed(disk->state().rootNode, u"Library"_s);
        const FileNodePtr folder = childNamed(library, u"Caches"_s);
        lines << u"Analyze: Caches "_s + (folder ? QString::number(folder->size()) : u"not listed"_s);
        if (folder && folder->children()) {
            for (const FileNodePtr& child : *folder->children())
                lines << u"Analyze: %1 %2"_s.arg(child->name()).arg(child->size());
        }
        return lines;
    }

    // The Trash's entries are listed again by the classic room a moment after a removal.
    bool classicListsTheTrash() const
    {
        const QList<CleanupCategory>& categories = clean->categories();
        const bool listed = std::any_of(categories.cbegin(), categories.cend(), [](const CleanupCategory& category) {
            return category.name == JunkCategoryNames::trash;
        });
        return listed == !QDir(fake.trashFiles()).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    }

    QString trashed(const QString& name) const { return fake.trashFiles() + u'/' + name; }

    FakeHome fake;
    FakeRemover remover;
    UserDefaults defaults{fake.home(u".config/defaults.json"_s)};
    DefaultsCleanSettings settings{defaults};
    RemovalHold hold{[this] { return settings.protectedRemovalHold(); }};
    Analytics analytics{Analytics::Deps{}};
    OperationLogger logger{{fake.home(u"Library/Logs/Brimvel"_s), {}, QTimeZone::utc()}};
    ModuleStateManager modules;
    NoPrograms programs;
    ActivityStore activity{fake.home(u"activity.json"_s), &logger};
    std::unique_ptr<HomeViewModel> home;
    std::unique_ptr<CleanViewModel> clean;
    std::unique_ptr<DiskCore> disk;
    std::unique_ptr<OptimizeViewModel> optimize;
    std::unique_ptr<SmartCareViewModel> care;
};

// Smart Care's run moves the safe junk through the Home room's core while the Home room
// (the standard shell's Clean) and the classic Clean and Analyze rooms stand scanned. Once
// it ended, each room shows what lies on the disk, whether the run moved all, part or none
// of it: the Home room offers and counts only what is left, the classic Clean room lists
// it, the Analyze room measures it, and each shows what a fresh scan of its own shows.
// Before the mend a run that could not move one entry left every room as it stood before
// the run: "User Caches · 106 KB", "Free up 106 KB", "Move 7 Safe items (106 KB) to
// Trash?" with six of them gone, and the classic room still listed the six; and a run that
// moved everything took the caches folder itself out of the Analyze room, where it still
// lies, empty.
TEST_P(RoomsAfterARun, EveryRoomShowsWhatLiesOnTheDisk)
{
    const RunCase& row = GetParam();
    scanEveryRoom();
    engine->rootContext()->setContextProperty(u"homeModel"_s, home.get());
    engine->rootContext()->setContextProperty(u"cleanModel"_s, clean.get());
    load(u"Row { HomeView { width: 1100; height: 700; model: homeModel } "
         u"CleanView { width: 800; height: 700; model: cleanModel } }"_s,
         1900, 700);
    ASSERT_TRUE(QTest::qWaitFor([this] { return classicListsTheTrash(); }, Waits::patient));
    settle();
    ASSERT_EQ(shown().filter(u"Home: User Caches"_s), QStringList{u"Home: User Caches \u00b7 106 KB"_s})
        << shown().join(u'\n').toStdString();

    for (const QString& refused : row.refused)
        remover.refused.insert(refused.startsWith(u"Trash/"_s) ? trashed(refused.mid(6)) : fake.home(refused));
    QCoro::waitFor(care->core().run());
    ASSERT_TRUE(care->core().summary().has_value());
    settle();

    const QStringList ended = shown();
    EXPECT_EQ(ended.filter(u"Home: "_s), row.safeRows) << ended.join(u'\n').toStdString();
    EXPECT_EQ(read(u"freeUpButton"_s, "text").toString().replace(QChar(0x00a0), u' '), QString::fromUtf8(row.button));
    const QStringList classicCaches = ended.filter(u"Clean: "_s + JunkCategoryNames::userCaches + u" ·"_s);
    if (*row.classicSize) {
        EXPECT_EQ(classicCaches, QStringList{u"Clean: %1 · %2 · %3"_s.arg(JunkCategoryNames::userCaches,
                                                                          QString::fromUtf8(row.classicSize),
                                                                          QString::fromUtf8(row.classicCount))});
    } else {
        EXPECT_TRUE(classicCaches.isEmpty()) << classicCaches.join(u'\n').toStdString();
    }
    if (*row.confirmation) {
        ASSERT_TRUE(QMetaObject::invokeMethod(find(u"freeUpButton"_s), "clicked"));
        settle();
        EXPECT_EQ(read(u"confirmationTitle"_s, "text").toString().replace(QChar(0x00a0), u' '),
                  QString::fromUtf8(row.confirmation));
        ASSERT_TRUE(QMetaObject::invokeMethod(find(u"confirmationCancel"_s), "clicked"));
        settle();
    }

    // What a fresh look at the home shows, in every room (the classic room's Trash row too,
    // listed again a moment after the run).
    EXPECT_TRUE(QTest::qWaitFor([this] { return classicListsTheTrash(); }, Waits::patient));
    settle();
    const QStringList after = shown();
    scanEveryRoom();
    ASSERT_TRUE(QTest::qWaitFor([this] { return classicListsTheTrash(); }, Waits::patient));
    settle();
    EXPECT_EQ(after, shown());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RoomsAfterARun,
    testing::Values(
        RunCase{"MovedAll", {}, false, {}, "Nothing to free up", "", "", ""},
        RunCase{"MovedAllButOne",
                {u"Library/Caches/com.example.Books"_s},
                false,
                {u"Home: User Caches \u00b7 8 KB"_s},
                "Free up 8 KB",
                "Move 1 Safe item (8 KB) to Trash?",
                "8 KB",
                "1 item"},
        // The same with "Empty Trash after cleaning" on: what it moved was deleted for good,
        // and the button asks to delete for good only what is left.
        RunCase{"MovedAllButOneEmptyingAfter",
                {u"Library/Caches/com.example.Books"_s},
                true,
                {u"Home: User Caches \u00b7 8 KB"_s},
                "Free up 8 KB",
                "Delete 1 Safe item (8 KB) for good?",
                "8 KB",
                "1 item"},
        RunCase{"MovedNone",
                {u"Library/Caches/com.example.Books"_s, u"Library/Caches/com.example.Mail"_s,
                 u"Library/Caches/com.example.Maps"_s, u"Library/Caches/com.example.Notes"_s,
                 u"Library/Caches/com.example.Photos"_s, u"Library/Caches/com.example.Music"_s,
                 u"Library/Caches/fonts.cache"_s},
                false,
                {u"Home: User Caches \u00b7 106 KB"_s},
                "Free up 106 KB",
                "Move 7 Safe items (106 KB) to Trash?",
                "106 KB",
                "7 items"},
        // Everything moved, and the Trash let one of them be deleted from it but not the other.
        RunCase{"DeletedAllButOne", {u"Trash/fonts.cache"_s}, true, {}, "Nothing to free up", "", "", ""}),
    [](const testing::TestParamInfo<RunCase>& param) { return std::string(param.param.name); });

} // namespace
