#include "cleaning/CleanViewModel.h"
#include "cleaning/DefaultsCleanSettings.h"
#include "cleaning/HomeViewModel.h"
#include "cleaning/InstallerViewModel.h"
#include "cleaning/JunkCategoryNames.h"
#include "platform/UserDefaults.h"
#include "shared/ActivityLog.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/ByteCount.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"
#include "shared/RemovalHold.h"

#include "FakeHome.h"
#include "FakeRemover.h"
#include "FixtureFiles.h"
#include "ListingFaults.h"
#include "QmlFixture.h"
#include "QtPrinters.h"
#include "shell/QuickHelpers.h"

#include "Waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlContext>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace JunkCategoryNames;

// A figure as the views show it where a line may wrap: "12 KB" with a no-break space.
QString tied(QString figure)
{
    return figure.replace(u' ', QChar(0x00a0));
}

QList<QQuickItem*> itemsNamed(QQuickItem* item, const QString& name)
{
    QList<QQuickItem*> found;
    if (item->objectName() == name && item->isVisible())
        found.append(item);
    for (QQuickItem* child : item->childItems())
        found += itemsNamed(child, name);
    return found;
}

// The rooms offscreen, over a fake home whose junk the view models really find. The
// fixture keeps the view models, so that they go away after the views that show them, as
// they do in the window.
class RoomViewsTest : public QmlFixture {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        ASSERT_TRUE(fake.isValid());
    }

    void TearDown() override
    {
        QmlFixture::TearDown();
        home.reset();
        clean.reset();
        installers.reset();
    }

    QString homeFile(const QString& relative, qint64 bytes = 4096)
    {
        const QString path = fake.home(relative);
        EXPECT_TRUE(FakeHome::file(path, bytes));
        return path;
    }

    // Over `activity` when given: the history its removals are written into.
    HomeViewModel* homeModel(ActivityLog* activity = nullptr)
    {
        CleanCore::Deps deps;
        if (activity)
            deps.activity = [activity] { return activity; };
        deps.runningAppNames = [] { return QSet<QString>(); };
        deps.settings = &settings;
        deps.analytics = &analytics;
        deps.readDisk = [] { return DiskCapacity{500'000'000'000, 100'000'000'000, std::nullopt}; };
        deps.remover = &remover;
        deps.logger = &logger;
        deps.engine = fakeTrashEngine();
        deps.hold = &hold;
        home = std::make_unique<HomeViewModel>(deps);
        return home.get();
    }

    // The Clean room over an engine that moves to the fake Trash, shown in the window.
    CleanViewModel& showCleanRoom()
    {
        CleanViewModel::Deps deps;
        deps.engine = fakeTrashEngine();
        deps.whitelist = [] { return QStringList(); };
        deps.hold = &hold;
        deps.logger = &logger;
        deps.modules = &modules;
        clean = std::make_unique<CleanViewModel>(deps);
        engine->rootContext()->setContextProperty(u"cleanModel"_s, clean.get());
        load(u"CleanView { anchors.fill: parent; model: cleanModel }"_s, 1100, 700);
        return *clean;
    }

    // The Clean room, or the Installers room, shown with its scan done and everything
    // chosen; each returns the removal as the room's model runs it when asked.
    std::function<void()> showClean()
    {
        CleanViewModel& model = showCleanRoom();
        QCoro::waitFor(model.scan());
        return [&model] { QCoro::waitFor(model.clean()); };
    }
    // The Installers room over the home's installers, all chosen; the protected items are
    // what `whitelist` gives at each asking.
    std::function<void()> showInstallers(std::function<QStringList()> whitelist = [] { return QStringList(); })
    {
        InstallerViewModel::Deps deps;
        deps.remover = &remover;
        deps.whitelist = std::move(whitelist);
        deps.hold = &hold;
        deps.logger = &logger;
        deps.modules = &modules;
        installers = std::make_unique<InstallerViewModel>(deps);
        InstallerViewModel& model = *installers;
        QCoro::waitFor(model.scan());
        model.selectAll();
        engine->rootContext()->setContextProperty(u"installerModel"_s, &model);
        load(u"InstallerView { anchors.fill: parent; model: installerModel }"_s, 1100, 700);
        return [&model] { QCoro::waitFor(model.moveToTrash()); };
    }

    std::shared_ptr<CleanupEngine> fakeTrashEngine()
    {
        CleanupEngine::Deps deps;
        deps.canMove = [](const QString&) { return true; };
        deps.remover = &remover;
        return std::make_shared<CleanupEngine>(deps);
    }

    QString text(const QString& objectName) const { return read(objectName, "text").toString(); }
    // What a line says, its figures' no-break spaces made plain.
    QString plain(const QString& objectName) const { return text(objectName).replace(QChar(0x00a0), u' '); }
    // An entry of the fake home's Trash, with its info file.
    void inTrash(const QString& name, qint64 bytes)
    {
        EXPECT_TRUE(FakeHome::file(fake.trashFiles() + u'/' + name, bytes));
        EXPECT_TRUE(FakeHome::file(fake.trashInfo() + u'/' + name + u".trashinfo"_s, 60));
    }
    QStringList trashHolds() const
    {
        return QDir(fake.trashFiles()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
    }
    QString logText() const
    {
        QFile file(logger.logFileURL());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool isVisible(const QString& objectName) const
    {
        QQuickItem* item = find(objectName);
        return item && item->isVisible();
    }
    bool isEnabled(const QString& objectName) const { return read(objectName, "enabled").toBool(); }

    void press(const QString& objectName)
    {
        QQuickItem* item = find(objectName);
        ASSERT_NE(item, nullptr) << objectName.toStdString();
        ASSERT_TRUE(QMetaObject::invokeMethod(item, "clicked"));
        settle();
    }

    void waitUntil(const std::function<bool()>& done)
    {
        QTRY_VERIFY_WITH_TIMEOUT(done(), Waits::patient);
    }

    FakeHome fake;
    FakeRemover remover;
    UserDefaults defaults{fake.home(QStringLiteral(".config/defaults.json"))};
    DefaultsCleanSettings settings{defaults};
    // The settings' hold on removals, told again when the notice is dismissed.
    RemovalHold hold{[this] { return settings.protectedRemovalHold(); }};
    Analytics analytics;
    OperationLogger logger{{fake.home(QStringLiteral("Library/Logs/Brimvel")), {}, QTimeZone::utc()}};
    ModuleStateManager modules;
    std::unique_ptr<HomeViewModel> home;
    std::unique_ptr<CleanViewModel> clean;
    std::unique_ptr<InstallerViewModel> installers;
};

TEST_F(RoomViewsTest, TheHomeRoomShowsThePilesAndFreesTheSafeOneAfterConfirming)
{
    const QString cache = homeFile("Library/Caches/com.example/a", 3 * 4096);
    homeFile("Library/Logs/app.log", 4096);
    homeFile("Downloads/Tool.dmg", 2 * 4096);
    HomeViewModel* model = homeModel();
    QCoro::waitFor(model->core().scan());
    engine->rootContext()->setContextProperty(u"homeModel"_s, model);
    load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 1100, 700);

    const QString safe = ByteCount::fileStyle(model->state().safeTotal);
    EXPECT_EQ(text(u"ringLabel"_s), safe);
    EXPECT_EQ(text(u"ringCaption"_s), u"safe to clean"_s);
    EXPECT_EQ(text(u"freeUpButton"_s), u"Free up "_s + safe);
    EXPECT_TRUE(isEnabled(u"freeUpButton"_s));
    EXPECT_EQ(text(u"diskLineText"_s), u"Disk \u00b7 400 GB used \u00b7 100 GB free"_s);
    EXPECT_EQ(itemsNamed(root, u"safeRow"_s).size(), 2);
    EXPECT_EQ(text(u"reviewTitle"_s), u"Worth a look \u00b7 "_s + tied(ByteCount::fileStyle(model->state().reviewTotal)));
    EXPECT_FALSE(isVisible(u"fdaBanner"_s));
    EXPECT_FALSE(isVisible(u"nothingSafe"_s));
    EXPECT_FALSE(isVisible(u"resultLine"_s));

    press(u"freeUpButton"_s);
    EXPECT_EQ(model->state().pendingTrash, HomeTrashIntent::safe());
    EXPECT_EQ(text(u"confirmationTitle"_s), u"Move 2 Safe items ("_s + tied(safe) + u") to Trash?"_s);
    press(u"confirmationAction"_s);
    waitUntil([&] { return model->state().lastResult.has_value(); });
    settle();

    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_TRUE(isVisible(u"resultLine"_s));
    EXPECT_EQ(text(u"resultText"_s), u"Done, "_s + tied(safe) + u". Trash was not emptied."_s);
    EXPECT_TRUE(isVisible(u"nothingSafe"_s));
    EXPECT_FALSE(isEnabled(u"freeUpButton"_s));
    // Nothing left to free: the button says so, with no "Free up Zero KB".
    EXPECT_EQ(text(u"freeUpButton"_s), u"Nothing to free up"_s);
}

// A category offered whole is one line of the pile but each of its entries goes to the
// Trash on its own: the confirmation, the result and the log count those entries, the
// things the user finds in the Trash afterwards.
TEST_F(RoomViewsTest, TheConfirmationTheResultAndTheLogCountWhatGoesToTheTrash)
{
    homeFile("Library/Caches/com.example/a", 4096);
    for (const char* name : {"Library/Logs/a.log", "Library/Logs/b.log", "Library/Logs/c.log"})
        homeFile(name, 4096);
    HomeViewModel* model = homeModel();
    QCoro::waitFor(model->core().scan());
    engine->rootContext()->setContextProperty(u"homeModel"_s, model);
    load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 1100, 700);
    const QString safe = ByteCount::fileStyle(model->state().safeTotal);

    press(u"freeUpButton"_s);
    EXPECT_EQ(text(u"confirmationTitle"_s), u"Move 4 Safe items ("_s + tied(safe) + u") to Trash?"_s);
    press(u"confirmationAction"_s);
    waitUntil([&] { return model->state().lastResult.has_value(); });
    settle();

    EXPECT_EQ(remover.calls().size(), 4);
    EXPECT_EQ(text(u"resultText"_s), u"Done, "_s + tied(safe) + u". Trash was not emptied."_s);
    QFile log(logger.logFileURL());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Under the Home room's own word in the log.
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(u"[Home] Safe 4 items ("_s + safe + u") \u2014 Success"_s));
}

// "Empty Trash after cleaning" is on and the Trash's folder can be entered but not read:
// nothing can be listed in it or deleted from it. The room shows what the clean did on
// disk: what it moved lies in the Trash, deleted from it nothing, so nothing was freed; the
// line is marked for attention, the history counts what was moved to the Trash and nothing
// as having left the disk, and the log's line says so too. A scan then says under "Worth a
// look" that the Trash could not be read, rather than leaving it out. Before the mend the
// room said "Done, 8 KB. 2 items could not be deleted from the Trash. Trash was not
// emptied." under the check mark, the history counted 8 KB freed, the log said "Success",
// and "Worth a look" said nothing of the Trash; later the history left the run out whole.
TEST_F(RoomViewsTest, AnEmptyingTheTrashRefusesSaysWhatLiesThereAndTheScanSaysTheTrashUnread)
{
    homeFile("Library/Caches/a.db", 4096);
    homeFile("Library/Caches/b.db", 4096);
    homeFile("Downloads/Tool.dmg", 12288);
    inTrash(u"older.txt"_s, 8192);
    defaults.set(SettingsKey::emptyTrashAfterClean, true);
    ActivityLog activity(fake.home(u"activity.json"_s), &logger);
    HomeViewModel* model = homeModel(&activity);
    QCoro::waitFor(model->core().scan());
    engine->rootContext()->setContextProperty(u"homeModel"_s, model);
    load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 1100, 700);
    EXPECT_FALSE(isVisible(u"trashUnreadNote"_s));

    // From here on the Trash cannot be listed, nor anything deleted from it.
    const ListingFault unread(fake.trashFiles(), EACCES);
    ASSERT_TRUE(unread.armed());
    remover.refused = {fake.trashFiles() + u"/a.db"_s, fake.trashFiles() + u"/b.db"_s};
    press(u"freeUpButton"_s);
    EXPECT_EQ(plain(u"confirmationTitle"_s), u"Delete 2 Safe items (8 KB) for good?"_s);
    press(u"confirmationAction"_s);
    waitUntil([&] { return model->state().lastResult.has_value(); });
    settle();

    EXPECT_EQ(trashHolds(), (QStringList{u"a.db"_s, u"b.db"_s, u"older.txt"_s}));
    EXPECT_EQ(plain(u"resultText"_s), u"2 items (8 KB) were moved to the Trash but could not be deleted from it."_s);
    EXPECT_EQ(read(u"resultMark"_s, "name").toString(), u"exclamationmark.triangle.fill"_s);
    ASSERT_TRUE(activity.entries().has_value());
    ASSERT_EQ(activity.entries()->size(), 1);
    EXPECT_EQ(ActivityLog::totalLeftTheDisk(*activity.entries()), 0u) << "nothing left the disk";
    EXPECT_EQ(ActivityLog::totalTrashed(*activity.entries()), 8192u);
    EXPECT_TRUE(logText().endsWith(u"[Home] Safe 2 items (8 KB) \u2014 Failed: 2 items could not be deleted from "
                                   u"the Trash; 8 KB moved to the Trash\n"_s))
        << logText().toStdString();

    QCoro::waitFor(model->core().scan());
    settle();
    EXPECT_GT(unread.faulted(), 0) << "the scan never listed the Trash";
    ASSERT_TRUE(isVisible(u"trashUnreadNote"_s));
    EXPECT_EQ(text(u"trashUnreadNote"_s),
              u"The Trash could not be read (Permission denied), so what it holds is not counted here."_s);
    // The installer is still worth a look beside it.
    EXPECT_EQ(plain(u"reviewTitle"_s), u"Worth a look \u00b7 12 KB"_s);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The Trash holds two entries the scan measured and a folder it could not read (its listing
// fails): choosing the Trash under "Worth a look" deletes the two for good, and the
// confirmation says that the third is left out, as the result then counts it in the Trash.
// Before the mend the confirmation asked "Delete 2 items in the Trash (12 KB) for good?"
// without a word of the third.
TEST_F(RoomViewsTest, AConfirmationThatLeavesAnEntryOfTheTrashOutSaysSo)
{
    homeFile("Library/Caches/a.db", 4096);
    inTrash(u"older.txt"_s, 8192);
    inTrash(u"notes.txt"_s, 4096);
    ASSERT_TRUE(FakeHome::file(fake.trashFiles() + u"/photos/one.jpeg"_s, 4096));
    ASSERT_TRUE(FakeHome::file(fake.trashInfo() + u"/photos.trashinfo"_s, 60));
    HomeViewModel* model = homeModel();
    {
        const ListingFault unread(fake.trashFiles() + u"/photos"_s, EACCES);
        ASSERT_TRUE(unread.armed());
        QCoro::waitFor(model->core().scan());
        ASSERT_GT(unread.faulted(), 0) << "the scan never listed the folder";
    }
    engine->rootContext()->setContextProperty(u"homeModel"_s, model);
    load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 1100, 700);
    root->setProperty("reviewExpanded", true);
    settle();
    ReviewListModel* review = model->reviewModel();
    ASSERT_EQ(review->count(), 1);
    review->setSelected(0, true);
    settle();
    press(u"reviewTrashButton"_s);
    EXPECT_EQ(plain(u"confirmationTitle"_s), u"Delete 2 items in the Trash (12 KB) for good?"_s);
    EXPECT_EQ(plain(u"confirmationMessage"_s),
              u"What is deleted from the Trash cannot be put back. 1 more item in the Trash could not be read, so it "
              u"is left out and stays there."_s);
    press(u"confirmationAction"_s);
    waitUntil([&] { return model->state().lastResult.has_value(); });
    settle();

    EXPECT_EQ(trashHolds(), QStringList{u"photos"_s});
    EXPECT_EQ(plain(u"resultText"_s), u"Done, 12 KB deleted for good. The Trash still holds 1 item."_s);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The button under "Worth a look" names what its confirmation will do with what is ticked:
// deleted for good (what lies in the Trash, and everything while "Empty Trash after
// cleaning" is on), moved to the Trash, or both. Before the mend it said "Move selected to
// Trash" for each, also where its confirmation asked "Delete … for good?".
struct ReviewButtonCase {
    const char* name;
    bool emptiesAfter;
    bool chooseTrash;
    bool chooseInstaller;
    const char* button;
    const char* confirmation;
};

void PrintTo(const ReviewButtonCase& row, std::ostream* os)
{
    *os << row.name;
}

class ReviewButtonWords : public RoomViewsTest, public testing::WithParamInterface<ReviewButtonCase> {};

TEST_P(ReviewButtonWords, NameWhatTheConfirmationWillDo)
{
    const ReviewButtonCase& row = GetParam();
    homeFile("Library/Caches/a.db", 4096);
    homeFile("Downloads/Tool.dmg", 12288);
    inTrash(u"older.txt"_s, 8192);
    defaults.set(SettingsKey::emptyTrashAfterClean, row.emptiesAfter);
    HomeViewModel* model = homeModel();
    QCoro::waitFor(model->core().scan());
    engine->rootContext()->setContextProperty(u"homeModel"_s, model);
    load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 1100, 700);
    root->setProperty("reviewExpanded", true);
    settle();
    ReviewListModel* review = model->reviewModel();
    ASSERT_EQ(review->count(), 2);
    for (int index = 0; index < review->count(); ++index) {
        const bool isTrash = review->data(review->index(index), ReviewListModel::CategoryRole).toString() == trash;
        review->setSelected(index, isTrash ? row.chooseTrash : row.chooseInstaller);
    }
    settle();

    EXPECT_EQ(text(u"reviewTrashButton"_s), QString::fromUtf8(row.button));
    press(u"reviewTrashButton"_s);
    EXPECT_EQ(plain(u"confirmationTitle"_s), QString::fromUtf8(row.confirmation));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ReviewButtonWords,
    testing::Values(
        ReviewButtonCase{"AnInstaller", false, false, true, "Move selected to Trash",
                         "Move 1 Review item (12 KB) to Trash?"},
        ReviewButtonCase{"AnInstallerEmptyingAfter", true, false, true, "Delete selected for good",
                         "Delete 1 Review item (12 KB) for good?"},
        ReviewButtonCase{"TheTrash", false, true, false, "Delete selected for good",
                         "Delete 1 item in the Trash (8 KB) for good?"},
        ReviewButtonCase{"TheTrashAndAnInstaller", false, true, true, "Delete and move selected",
                         "Delete 1 item in the Trash (8 KB) for good and move 1 Review item (12 KB) to Trash?"},
        ReviewButtonCase{"TheTrashAndAnInstallerEmptyingAfter", true, true, true, "Delete selected for good",
                         "Delete 1 item in the Trash (8 KB) and 1 Review item (12 KB) for good?"}),
    [](const testing::TestParamInfo<ReviewButtonCase>& param) { return std::string(param.param.name); });

// The room beside the rail in the smallest window (980 × 640 less the 220-point rail and
// the menu bar): "Worth a look · 22.7 MB" wraps, but never between the figure and its
// unit, and nothing of it is cut. Before the mend "MB" stood alone on the second line.
TEST_F(RoomViewsTest, AtTheSmallestWindowTheReviewTitleKeepsItsFigureWhole)
{
    homeFile("Library/Caches/com.example/a", 4096);
    homeFile("Downloads/PhotoStudio-14.2.dmg", 22'700'000);
    HomeViewModel* model = homeModel();
    QCoro::waitFor(model->core().scan());
    ASSERT_GT(model->state().reviewTotal, 22'000'000u);
    engine->rootContext()->setContextProperty(u"homeModel"_s, model);
    load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 760, 612);
    settle();

    QQuickItem* title = find(u"reviewTitle"_s);
    ASSERT_NE(title, nullptr);
    const QString figure = ByteCount::fileStyle(model->state().reviewTotal);
    EXPECT_EQ(title->property("text").toString(), u"Worth a look \u00b7 "_s + tied(figure));
    EXPECT_FALSE(title->property("truncated").toBool());
    EXPECT_LE(title->property("lineCount").toInt(), 2);
    EXPECT_LE(title->property("contentWidth").toReal(), title->width() + 0.5);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The room beside the rail in the smallest window with the settings notice above it (980 ×
// 640 less the rail, the menu bar and the notice), a removal held and its sentence shown:
// every card, and the review pile's toggle, can be reached. Before the mend the column
// counted the held line nowhere: it kept four safe rows and did not scroll, the safe card
// was cut at the window's bottom and "Worth a look · Review" could not be reached.
TEST_F(RoomViewsTest, AtTheSmallestWindowWithANoticeEveryCardCanBeReached)
{
    for (const char* relative : {"Library/Caches/com.example/a", "Library/Logs/b.log",
                                 "Library/Application Support/CrashReporter/c.crash", ".Trash/d.txt",
                                 "Downloads/setup.dmg"})
        homeFile(relative, 64 * 1024);
    ASSERT_TRUE(FixtureFiles::write(defaults.filePath(), "{\"settings.whitelist\": [\"/Users/ada/Ta"));
    defaults.reload();
    hold.recheck();
    HomeViewModel* model = homeModel();
    QCoro::waitFor(model->core().scan());
    QCoro::waitFor(model->core().freeSafe(true));
    ASSERT_TRUE(model->state().heldNote.has_value());
    ASSERT_GE(model->safeRows().size(), 2);
    engine->rootContext()->setContextProperty(u"homeModel"_s, model);
    load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 760, 530);
    settle();

    ASSERT_TRUE(isVisible(u"heldLine"_s));
    for (const QString& name : {u"heldLine"_s, u"safeCard"_s, u"refreshButton"_s, u"reviewCard"_s, u"reviewToggle"_s,
                                u"freeUpButton"_s}) {
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        EXPECT_EQ(QuickHost::outOfReach(item, root), QString()) << name.toStdString();
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// In the smallest window with the settings notice, the safe card shows fewer rows than
// its pile has categories; whatever it leaves out it says under the rows ("And 1 more
// category · 64 KB"), so every category the removal moves is named or counted. Before the
// mend the card named two of three and said nothing of the third.
TEST_F(RoomViewsTest, TheSafeCardSaysEveryCategoryItWillClean)
{
    homeFile("Library/Caches/com.example/a", 256 * 1024);
    homeFile("Library/Logs/b.log", 128 * 1024);
    homeFile("Library/Developer/Xcode/DerivedData/App-x/c.o", 64 * 1024);
    ASSERT_TRUE(FixtureFiles::write(defaults.filePath(), "{\"settings.whitelist\": [\"/Users/ada/Ta"));
    defaults.reload();
    hold.recheck();
    HomeViewModel* model = homeModel();
    QCoro::waitFor(model->core().scan());
    const QList<CleanCore::SafeRow> pile = model->core().safeBreakdown();
    ASSERT_EQ(pile.size(), 3);
    engine->rootContext()->setContextProperty(u"homeModel"_s, model);
    // The room as the window shows it below the notice: 980 × 640 less the rail, the menu
    // bar and the notice's three lines.
    load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 760, 515);
    settle();

    const QList<QQuickItem*> rows = itemsNamed(root, u"safeRow"_s);
    ASSERT_GE(rows.size(), 1);
    ASSERT_LT(rows.size(), pile.size()) << "the card shows every row at this size";
    const QList<QQuickItem*> more = itemsNamed(root, u"moreSafe"_s);
    ASSERT_EQ(more.size(), 1) << "nothing says the categories left out";
    quint64 left = 0;
    for (qsizetype i = rows.size(); i < pile.size(); ++i)
        left += pile.at(i).bytes;
    const qsizetype leftOut = pile.size() - rows.size();
    EXPECT_EQ(more.first()->property("text").toString(),
              (leftOut == 1 ? u"And 1 more category · "_s : u"And %1 more categories · "_s.arg(leftOut))
                  + tied(ByteCount::fileStyle(left)));
    for (const QString& name : {u"moreSafe"_s, u"safeCard"_s, u"reviewCard"_s, u"freeUpButton"_s})
        EXPECT_EQ(QuickHost::outOfReach(find(name), root), QString()) << name.toStdString();

    // With room for every row, nothing is left out and nothing is said.
    load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 1100, 900);
    settle();
    EXPECT_EQ(itemsNamed(root, u"safeRow"_s).size(), pile.size());
    EXPECT_TRUE(itemsNamed(root, u"moreSafe"_s).isEmpty());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The Clean room says under its title what it is for, as every other room does.
TEST_F(RoomViewsTest, TheHomeRoomSaysWhatItIsFor)
{
    HomeViewModel* model = homeModel();
    engine->rootContext()->setContextProperty(u"homeModel"_s, model);
    load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 1100, 700);
    EXPECT_EQ(text(u"roomTitle"_s), u"Clean"_s);
    EXPECT_TRUE(isVisible(u"roomSubtitle"_s));
    EXPECT_EQ(text(u"roomSubtitle"_s), u"Caches, logs and other files your Mac can do without"_s);
}

TEST_F(RoomViewsTest, CancellingTheConfirmationRemovesNothing)
{
    const QString cache = homeFile("Library/Caches/com.example/a");
    HomeViewModel* model = homeModel();
    QCoro::waitFor(model->core().scan());
    engine->rootContext()->setContextProperty(u"homeModel"_s, model);
    load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 1100, 700);

    press(u"freeUpButton"_s);
    press(u"confirmationCancel"_s);
    EXPECT_EQ(model->state().pendingTrash, std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(cache));
    EXPECT_TRUE(remover.calls().isEmpty());
}

TEST_F(RoomViewsTest, TheReviewListOpensTicksAndForgetsItsTicksWhenClosed)
{
    homeFile("Downloads/a.dmg");
    homeFile("Downloads/b.zip");
    HomeViewModel* model = homeModel();
    QCoro::waitFor(model->core().scan());
    engine->rootContext()->setContextProperty(u"homeModel"_s, model);
    load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 1100, 700);

    EXPECT_FALSE(isVisible(u"reviewList"_s));
    press(u"reviewToggle"_s);
    EXPECT_TRUE(isVisible(u"reviewList"_s));
    // Paths as the user knows them, the home folder written "~".
    for (QQuickItem* path : itemsNamed(root, u"reviewPath"_s))
        EXPECT_TRUE(path->property("text").toString().startsWith(u"~/Downloads/"_s))
            << path->property("text").toString().toStdString();
    EXPECT_EQ(itemsNamed(root, u"reviewPath"_s).size(), 2);
    const QList<QQuickItem*> checks = itemsNamed(root, u"reviewCheck"_s);
    ASSERT_EQ(checks.size(), 2);
    EXPECT_FALSE(isEnabled(u"reviewTrashButton"_s));
    click(checks.first());
    EXPECT_EQ(model->reviewModel()->selectedCount(), 1);
    EXPECT_TRUE(isEnabled(u"reviewTrashButton"_s));

    press(u"reviewTrashButton"_s);
    EXPECT_EQ(text(u"confirmationTitle"_s), u"Move 1 Review item ("_s
                                           + tied(ByteCount::fileStyle(model->reviewModel()->items().first().size))
                                           + u") to Trash?"_s);
    press(u"confirmationCancel"_s);

    press(u"reviewToggle"_s);
    EXPECT_FALSE(isVisible(u"reviewList"_s));
    EXPECT_EQ(model->reviewModel()->selectedCount(), 0);
}

TEST_F(RoomViewsTest, AnEmptyHomeSaysSoAndTheBannerShowsWithoutAccess)
{
    HomeViewModel* model = homeModel();
    QCoro::waitFor(model->core().scan());
    model->applyFDAStatus(false);
    engine->rootContext()->setContextProperty(u"homeModel"_s, model);
    load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 1100, 700);

    EXPECT_TRUE(isVisible(u"nothingSafe"_s));
    EXPECT_EQ(text(u"ringLabel"_s), u"Zero KB"_s);
    EXPECT_FALSE(isEnabled(u"freeUpButton"_s));
    EXPECT_EQ(text(u"freeUpButton"_s), u"Nothing to free up"_s);
    EXPECT_TRUE(isVisible(u"fdaBanner"_s));
    EXPECT_EQ(text(u"reviewTitle"_s), u"Worth a look \u00b7 "_s + tied(u"Zero KB"_s));
}

TEST_F(RoomViewsTest, TheCleanRoomScansOnAskingAndCleansTheTickedCategories)
{
    const QString a = homeFile("Library/Caches/com.example/a", 2 * 4096);
    const QString b = homeFile("Library/Logs/b.log", 4096);
    CleanViewModel& model = showCleanRoom();

    EXPECT_TRUE(isVisible(u"idleState"_s));
    EXPECT_EQ(text(u"roomSubtitle"_s), u"Scan your Mac for junk files"_s);
    EXPECT_EQ(text(u"scanButton"_s), u"Scan"_s);
    press(u"scanButton"_s);
    waitUntil([&] { return model.scanComplete(); });
    settle();

    EXPECT_TRUE(isVisible(u"categoryList"_s));
    EXPECT_EQ(text(u"scanButton"_s), u"Rescan"_s);
    QList<QQuickItem*> rows = itemsNamed(root, u"categoryRow"_s);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(text(u"selectedCount"_s), u"2 of 2 categories"_s);

    // Untick the logs, then clean what stays ticked.
    const int logsRow = model.categories().first().name == systemLogs ? 0 : 1;
    click(rows.at(logsRow));
    EXPECT_EQ(text(u"selectedCount"_s), u"1 of 2 categories"_s);
    press(u"cleanButton"_s);
    EXPECT_EQ(text(u"confirmationTitle"_s), u"Confirm Cleanup"_s);
    press(u"confirmationAction"_s);
    waitUntil([&] { return model.hasCleanResult() && model.scanComplete(); });
    settle();

    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b));
    EXPECT_TRUE(isVisible(u"resultLine"_s));
}

// "Empty the Trash" is chosen beside the caches and nothing in the Trash can be deleted (a
// folder there the user cannot change): the room says what it moved and that the Trash's
// entries could not be deleted, with no success's check mark, and its rescan keeps the
// Trash's row with all it holds now, the entries it could not delete and what it moved
// there. Before the mend the room said "8 KB moved to the Trash" under the check mark, as
// if the Trash had been emptied.
TEST_F(RoomViewsTest, TheCleanRoomSaysATrashItCouldNotEmptyAndKeepsItsRow)
{
    const QString cache = homeFile("Library/Caches/com.example/a", 2 * 4096);
    inTrash(u"older.txt"_s, 8192);
    inTrash(u"notes.txt"_s, 4096);
    CleanViewModel& model = showCleanRoom();
    press(u"scanButton"_s);
    waitUntil([&] { return model.scanComplete(); });
    settle();
    const auto rowNamed = [this](const QString& name) -> QQuickItem* {
        for (QQuickItem* row : itemsNamed(root, u"categoryRow"_s)) {
            if (row->property("title").toString() == name)
                return row;
        }
        return nullptr;
    };
    QQuickItem* trashRow = rowNamed(trash);
    ASSERT_NE(trashRow, nullptr);
    click(trashRow);
    ASSERT_EQ(text(u"selectedCount"_s), u"2 of 2 categories"_s);
    remover.refused = {fake.trashFiles() + u"/older.txt"_s, fake.trashFiles() + u"/notes.txt"_s};

    press(u"cleanButton"_s);
    EXPECT_EQ(text(u"confirmationTitle"_s), u"Empty the Trash and Clean?"_s);
    press(u"confirmationAction"_s);
    waitUntil([&] { return model.hasCleanResult() && model.scanComplete(); });
    settle();

    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_EQ(trashHolds(), (QStringList{u"a"_s, u"notes.txt"_s, u"older.txt"_s}));
    ASSERT_TRUE(isVisible(u"resultLine"_s));
    EXPECT_EQ(plain(u"resultText"_s), u"8 KB moved to the Trash. 2 items could not be deleted from the Trash."_s);
    EXPECT_EQ(read(u"resultMark"_s, "name").toString(), u"exclamationmark.triangle.fill"_s);
    trashRow = rowNamed(trash);
    ASSERT_NE(trashRow, nullptr) << "the Trash's row left the list";
    EXPECT_EQ(trashRow->property("sizeLabel").toString().replace(QChar(0x00a0), u' '),
              ByteCount::fileStyle(quint64(8192 + 4096 + 8192)));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

TEST_F(RoomViewsTest, TheCleanRoomSaysWhenNothingWasFoundAndDisablesCleaningWithoutATick)
{
    CleanViewModel& model = showCleanRoom();
    QCoro::waitFor(model.scan());
    settle();
    EXPECT_TRUE(isVisible(u"emptyState"_s));
    EXPECT_FALSE(isVisible(u"bottomBar"_s));

    homeFile("Library/Logs/b.log");
    QCoro::waitFor(model.scan());
    model.toggleCategory(0);
    settle();
    EXPECT_FALSE(isEnabled(u"cleanButton"_s));
}

TEST_F(RoomViewsTest, TheInstallersRoomListsTicksAndSortsFiles)
{
    homeFile("Downloads/alpha.dmg", 4096);
    homeFile("Downloads/Beta.pkg", 3 * 4096);
    InstallerViewModel::Deps deps;
    deps.remover = &remover;
    deps.whitelist = [] { return QStringList(); };
    deps.logger = &logger;
    deps.modules = &modules;
    installers = std::make_unique<InstallerViewModel>(deps);
    InstallerViewModel& model = *installers;
    engine->rootContext()->setContextProperty(u"installerModel"_s, &model);
    load(u"InstallerView { anchors.fill: parent; model: installerModel }"_s, 1100, 700);

    EXPECT_TRUE(isVisible(u"idleState"_s));
    EXPECT_EQ(text(u"roomSubtitle"_s), u"Find .dmg, .pkg, .zip, and other installer files"_s);
    press(u"scanButton"_s);
    waitUntil([&] { return model.scanComplete(); });
    settle();

    QList<QQuickItem*> names = itemsNamed(root, u"rowName"_s);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names.first()->property("text").toString(), u"Beta.pkg"_s);
    EXPECT_EQ(text(u"selectedCount"_s), u"0 of 2 files"_s);
    EXPECT_FALSE(isEnabled(u"trashButton"_s));

    click(itemsNamed(root, u"installerRow"_s).first());
    EXPECT_EQ(text(u"selectedCount"_s), u"1 of 2 files"_s);
    EXPECT_TRUE(isEnabled(u"trashButton"_s));

    model.setSortOption(InstallerSortOption::name);
    settle();
    names = itemsNamed(root, u"rowName"_s);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names.first()->property("text").toString(), u"alpha.dmg"_s);
    EXPECT_EQ(text(u"selectedCount"_s), u"1 of 2 files"_s);
}

// A move of a file and of one protected since the scan (by another copy): the room's line
// names both, what went to the Trash with its size before what stayed and why, as the
// Clutter room's line does, and the protected file stays listed, unticked, saying why.
// Before the mend the line read "8 KB moved to Trash. 1 protected item was left in place."
// and the protected file left the list.
TEST_F(RoomViewsTest, TheInstallersRoomNamesWhatMovedAndKeepsTheProtectedRowInSight)
{
    const QString moved = homeFile("Downloads/Tool.dmg", 2 * 4096);
    const QString kept = homeFile("Downloads/setup.pkg", 4096);
    QStringList protectedNow;
    const std::function<void()> move = showInstallers([&protectedNow] { return protectedNow; });
    InstallerViewModel& model = *installers;
    ASSERT_EQ(model.selectedCount(), 2);
    const quint64 movedBytes = FixtureFiles::allocatedBytes(moved);

    protectedNow = {kept};
    move();
    settle();

    EXPECT_FALSE(QFileInfo::exists(moved));
    EXPECT_TRUE(QFileInfo::exists(kept));
    ASSERT_TRUE(isVisible(u"resultLine"_s));
    EXPECT_EQ(text(u"resultText"_s).replace(QChar(0x00a0), u' '),
              u"\u201cTool.dmg\u201d (%1) was moved to the Trash. \u201csetup.pkg\u201d is a protected item, so it "
              "was left in place."_s.arg(ByteCount::fileStyle(movedBytes)));
    QStringList listed;
    for (QQuickItem* name : itemsNamed(root, u"rowName"_s))
        listed << name->property("text").toString();
    EXPECT_EQ(listed, QStringList{u"setup.pkg"_s});
    const QList<QQuickItem*> notes = itemsNamed(root, u"rowNote"_s);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first()->property("text").toString(), u"Protected: left in place"_s);
    EXPECT_EQ(text(u"selectedCount"_s), u"0 of 1 file"_s);
    EXPECT_FALSE(isEnabled(u"trashButton"_s));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();

    // The next scan lists what it finds: the protected file no longer.
    QCoro::waitFor(model.scan());
    settle();
    EXPECT_TRUE(itemsNamed(root, u"rowName"_s).isEmpty());
}

// ---- Removals held while the settings notice stands, as the user meets them

class HeldRoomViews;

struct HeldRoomCase {
    const char* room;
    // Shows the room over the home with its scan done and everything chosen; returns the
    // removal as the room's model runs it when asked anyway.
    std::function<void()> (*show)(HeldRoomViews&);
    const char* button;  // the room's removal button
};

void PrintTo(const HeldRoomCase& row, std::ostream* os)
{
    *os << row.room;
}

class HeldRoomViews : public RoomViewsTest, public testing::WithParamInterface<HeldRoomCase> {
public:
    using RoomViewsTest::showClean;
    using RoomViewsTest::showInstallers;
    std::function<void()> showHome()
    {
        HomeViewModel* model = homeModel();
        QCoro::waitFor(model->core().scan());
        engine->rootContext()->setContextProperty(u"homeModel"_s, model);
        load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 1100, 700);
        return [model] { QCoro::waitFor(model->core().freeSafe(true)); };
    }
};

// While the settings notice stands, the confirmation asks nothing: it says that nothing
// can be removed yet and offers the protected items. A removal asked anyway says why in a
// line of its own, never on the result line (whose mark is a success's), and the line goes
// when the hold lifts. Before the mend the confirmation asked "Move 2 Safe items (…) to
// Trash?" with Yes, and the refusal showed as a result, with the Clean room's green mark.
TEST_P(HeldRoomViews, SayTheHoldAndOfferTheProtectedItems)
{
    homeFile("Library/Caches/com.example/a", 3 * 4096);
    homeFile("Downloads/Tool.dmg", 2 * 4096);
    ASSERT_TRUE(FixtureFiles::write(defaults.filePath(), "{\"settings.whitelist\": [\"/Users/ada/Ta"));
    defaults.reload();
    hold.recheck();
    ASSERT_TRUE(settings.protectedRemovalHold().has_value());
    const std::function<void()> removeAnyway = GetParam().show(*this);
    settle();

    press(QString::fromUtf8(GetParam().button));
    EXPECT_EQ(text(u"confirmationTitle"_s), u"Nothing can be removed yet"_s);
    EXPECT_TRUE(text(u"confirmationMessage"_s).contains(u"protected items may be missing"_s))
        << text(u"confirmationMessage"_s).toStdString();
    EXPECT_EQ(text(u"confirmationAction"_s), u"Protected Items…"_s);
    QSignalSpy asked(root, SIGNAL(protectedItemsRequested()));
    press(u"confirmationAction"_s);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_TRUE(remover.calls().isEmpty()) << remover.calls().join(u", ").toStdString();

    removeAnyway();
    settle();
    EXPECT_TRUE(remover.calls().isEmpty()) << remover.calls().join(u", ").toStdString();
    EXPECT_FALSE(isVisible(u"resultLine"_s));
    EXPECT_TRUE(isVisible(u"heldLine"_s));
    EXPECT_EQ(text(u"heldText"_s), AppSettings::protectedRemovalHoldText());

    defaults.dismissNotice();
    hold.recheck();
    settle();
    EXPECT_FALSE(isVisible(u"heldLine"_s));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, HeldRoomViews,
    testing::Values(HeldRoomCase{"Home", [](HeldRoomViews& test) { return test.showHome(); }, "freeUpButton"},
                    HeldRoomCase{"Clean", [](HeldRoomViews& test) { return test.showClean(); }, "cleanButton"},
                    HeldRoomCase{"Installers", [](HeldRoomViews& test) { return test.showInstallers(); }, "trashButton"}),
    [](const testing::TestParamInfo<HeldRoomCase>& param) { return std::string(param.param.room); });

// ---- The result line's mark: a success only when the removal removed something

struct MarkCase {
    const char* room;
    bool goneBefore;    // the one chosen file goes before the removal
    const char* mark;
    const char* result;  // the result line when the file went or stayed; "" when the file moved
    bool refused = false;  // the removal step refuses the file, which stays
};

void PrintTo(const MarkCase& row, std::ostream* os)
{
    *os << row.room << (row.goneBefore ? " gone" : row.refused ? " refused" : " moved");
}

class MarkedRoomViews : public RoomViewsTest, public testing::WithParamInterface<MarkCase> {
protected:
    // The Clean room of the consumer shell (the home core's), its one review item chosen.
    std::function<void()> showHomeReview()
    {
        HomeViewModel* model = homeModel();
        QCoro::waitFor(model->core().scan());
        engine->rootContext()->setContextProperty(u"homeModel"_s, model);
        load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 1100, 700);
        QSet<QUuid> chosen;
        for (const JunkCandidate& candidate : model->core().state().reviewItems)
            chosen.insert(candidate.id);
        EXPECT_EQ(chosen.size(), 1);
        return [model, chosen] { QCoro::waitFor(model->core().trashReview(chosen)); };
    }
};

// A removal that removed nothing (its one file had gone) is told beside an information
// mark, never with the success's check mark; one that moved a file keeps the check mark,
// and one that could move nothing is marked for attention. Before the mend the rooms
// showed the green check mark over "Zero KB freed" or "“Tool.dmg” was already gone.", and
// later the consumer shell's Clean room still did over "“setup.dmg” was already gone."
// and over its refusal.
TEST_P(MarkedRoomViews, MarkTheResultASuccessOnlyWhenSomethingWasRemoved)
{
    const MarkCase& row = GetParam();
    const std::string_view room = row.room;
    const QString file = room == "Clean" ? homeFile("Library/Logs/b.log", 4096)
                       : room == "Home"  ? homeFile("Downloads/setup.dmg", 2 * 4096)
                                         : homeFile("Downloads/Tool.dmg", 2 * 4096);
    const std::function<void()> remove = room == "Clean" ? showClean() : room == "Home" ? showHomeReview() : showInstallers();
    if (row.goneBefore) {
        ASSERT_TRUE(QFile::remove(file));
    }
    if (row.refused)
        remover.refused = {file};
    remove();
    settle();

    EXPECT_EQ(QFileInfo::exists(file), row.refused);
    ASSERT_TRUE(isVisible(u"resultLine"_s));
    EXPECT_EQ(read(u"resultMark"_s, "name").toString(), QString::fromUtf8(row.mark));
    if (row.goneBefore || row.refused) {
        EXPECT_EQ(text(u"resultText"_s).replace(QChar(0x00a0), u' '), QString::fromUtf8(row.result));
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, MarkedRoomViews,
    testing::Values(MarkCase{"Clean", false, "checkmark.circle.fill", ""},
                    MarkCase{"Clean", true, "info.circle", "Zero KB freed"},
                    MarkCase{"Installers", false, "checkmark.circle.fill", ""},
                    MarkCase{"Installers", true, "info.circle", "\u201cTool.dmg\u201d was already gone."},
                    MarkCase{"Home", false, "checkmark.circle.fill", ""},
                    MarkCase{"Home", true, "info.circle", "\u201csetup.dmg\u201d was already gone."},
                    MarkCase{"Home", false, "exclamationmark.triangle.fill",
                             "Couldn't move 1 item to the Trash: Permission denied.", true}),
    [](const testing::TestParamInfo<MarkCase>& param) {
        return std::string(param.param.room)
               + (param.param.goneBefore ? "Gone" : param.param.refused ? "Refused" : "Moved");
    });

// ---- A removal that did only part of what was confirmed

class InPartRooms;

struct InPartCase {
    const char* name;
    // Makes the room's files, shows the room with its scan done and the row's choice made,
    // refuses what the row refuses; returns the removal as the room's model runs it.
    std::function<void()> (*show)(InPartRooms&);
    const char* result;  // the result line, its figures' no-break spaces made plain
    const char* log;     // how the operation-log line ends
};

void PrintTo(const InPartCase& row, std::ostream* os)
{
    *os << row.name;
}

class InPartRooms : public RoomViewsTest {
public:
    using RoomViewsTest::homeFile;
    using RoomViewsTest::inTrash;
    using RoomViewsTest::showClean;
    using RoomViewsTest::showInstallers;

    // The classic Clean room with only the categories named ticked (the Trash among them
    // where named: it starts unticked).
    std::function<void()> showCleanTicking(const QStringList& names)
    {
        const std::function<void()> clean = showClean();
        CleanViewModel& model = *RoomViewsTest::clean;
        for (int row = 0; row < model.categoryCount(); ++row) {
            if (model.categories().at(row).isSelected != names.contains(model.categories().at(row).name))
                model.toggleCategory(row);
        }
        settle();
        return clean;
    }

    // The home core's room; `review`: the whole "Worth a look" pile chosen, else the safe pile.
    std::function<void()> showHomeRemoving(bool review)
    {
        HomeViewModel* model = homeModel(&activity);
        QCoro::waitFor(model->core().scan());
        engine->rootContext()->setContextProperty(u"homeModel"_s, model);
        load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 1100, 700);
        if (!review)
            return [model] { QCoro::waitFor(model->core().freeSafe(true)); };
        QSet<QUuid> chosen;
        for (const JunkCandidate& candidate : model->core().state().reviewItems)
            chosen.insert(candidate.id);
        return [model, chosen] { QCoro::waitFor(model->core().trashReview(chosen)); };
    }

    void emptyAfter() { defaults.set(SettingsKey::emptyTrashAfterClean, true); }
    void refuse(const QString& path) { remover.refused.insert(path); }
    QString trashed(const QString& name) const { return fake.trashFiles() + u'/' + name; }

    ActivityLog activity{fake.home(u"activity.json"_s), &logger};
};

class InPartRoomViews : public InPartRooms, public testing::WithParamInterface<InPartCase> {};

// Part of what the user confirmed could not be done: an item could not be moved, an entry
// of the Trash could not be deleted, or what "Empty Trash after cleaning" moved there could
// not be deleted from it. Whatever else the removal did, its line is marked for attention,
// never with the success's check mark nor "Done", and its log line says "Failed", never
// "Success". Before the mend each of these showed the green check mark; the Home room said
// "Done, 4 KB deleted for good. 1 item could not be deleted from the Trash. …" though none
// of the Trash the user chose was deleted, and logged "Success" beside "1 item could not be
// deleted from the Trash" for an emptying that went in part.
TEST_P(InPartRoomViews, MarkTheResultForAttentionAndNeverSayDone)
{
    const InPartCase& row = GetParam();
    const std::function<void()> remove = row.show(*this);
    settle();
    remove();
    settle();

    ASSERT_TRUE(isVisible(u"resultLine"_s));
    EXPECT_EQ(plain(u"resultText"_s), QString::fromUtf8(row.result));
    EXPECT_EQ(read(u"resultMark"_s, "name").toString(), u"exclamationmark.triangle.fill"_s);
    const QString log = logText();
    EXPECT_TRUE(log.endsWith(QString::fromUtf8(row.log) + u'\n')) << log.toStdString();
    EXPECT_FALSE(log.contains(u"Success"_s)) << log.toStdString();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, InPartRoomViews,
    testing::Values(
        // The classic room empties the Trash: two of its four entries are refused.
        InPartCase{"CleanTheTrashInPart",
                   [](InPartRooms& test) {
                       test.inTrash(u"older.txt"_s, 8192);
                       test.inTrash(u"notes.txt"_s, 4096);
                       test.inTrash(u"kept.txt"_s, 4096);
                       test.inTrash(u"held.txt"_s, 4096);
                       test.refuse(test.trashed(u"kept.txt"_s));
                       test.refuse(test.trashed(u"held.txt"_s));
                       return test.showCleanTicking({trash});
                   },
                   "12 KB deleted for good. 2 items could not be deleted from the Trash. The Trash still holds 2 items.",
                   "Failed: 2 of 4 items could not be deleted from the Trash (Permission denied); 12 KB deleted for "
                   "good; the Trash still holds 2 items"},
        InPartCase{"CleanAMoveRefused",
                   [](InPartRooms& test) {
                       test.homeFile("Library/Logs/a.log", 4096);
                       test.refuse(test.homeFile("Library/Logs/b.log", 4096));
                       return test.showCleanTicking({systemLogs});
                   },
                   "4 KB moved to the Trash. 1 item could not be moved.",
                   "Failed: 1 of 2 items could not be moved (Permission denied)"},
        // "Worth a look" with the Trash and an installer chosen while "Empty Trash after
        // cleaning" is on: the installer is moved and deleted, the Trash's entry is refused.
        InPartCase{"HomeTheTrashChosenRefusedBesideAnInstaller",
                   [](InPartRooms& test) {
                       test.emptyAfter();
                       test.homeFile("Downloads/Tool.dmg", 4096);
                       test.inTrash(u"older.txt"_s, 8192);
                       test.refuse(test.trashed(u"older.txt"_s));
                       return test.showHomeRemoving(true);
                   },
                   "4 KB deleted for good. 1 item could not be deleted from the Trash. The Trash still holds 1 item.",
                   "Failed: 1 of 1 item could not be deleted from the Trash (Permission denied); 4 KB deleted for "
                   "good; the Trash still holds 1 item"},
        // "Empty Trash after cleaning" deletes one of the two caches it moved.
        InPartCase{"HomeAnEmptyingInPart",
                   [](InPartRooms& test) {
                       test.emptyAfter();
                       test.homeFile("Library/Caches/a.db", 4096);
                       test.homeFile("Library/Caches/b.db", 4096);
                       test.refuse(test.trashed(u"b.db"_s));
                       return test.showHomeRemoving(false);
                   },
                   "4 KB deleted for good, 4 KB moved to the Trash. 1 item could not be deleted from the Trash.",
                   "Failed: 1 item could not be deleted from the Trash; 4 KB deleted for good, 4 KB moved to the "
                   "Trash"},
        InPartCase{"HomeAMoveRefused",
                   [](InPartRooms& test) {
                       test.homeFile("Library/Caches/a.db", 4096);
                       test.refuse(test.homeFile("Library/Caches/b.db", 4096));
                       return test.showHomeRemoving(false);
                   },
                   "4 KB moved to the Trash. 1 item could not be moved. Trash was not emptied.",
                   "Failed: 1 of 2 items could not be moved (Permission denied)"},
        InPartCase{"InstallersAMoveRefused",
                   [](InPartRooms& test) {
                       test.homeFile("Downloads/Tool.dmg", 2 * 4096);
                       test.refuse(test.homeFile("Downloads/setup.pkg", 4096));
                       return test.showInstallers();
                   },
                   "\u201cTool.dmg\u201d (8 KB) was moved to the Trash. \u201csetup.pkg\u201d could not be moved to "
                   "the Trash.",
                   "Failed: 1 of 2 items could not be moved (Permission denied)"}),
    [](const testing::TestParamInfo<InPartCase>& param) { return std::string(param.param.name); });

// What "Empty Trash after cleaning" moved to the Trash and could not delete lies there: the
// history counts it as moved to the Trash, and once another removal deletes it from the
// Trash, as freed by that removal, never twice. Before the mend the history left it out
// (an emptying that failed whole wrote no entry at all), and nothing of it told a later
// deletion that the history counted it.
TEST_F(InPartRooms, TheHistoryCountsWhatTheEmptyingLeftInTheTrashOnce)
{
    emptyAfter();
    homeFile("Library/Caches/a.db", 4096);
    homeFile("Library/Caches/b.db", 4096);
    refuse(trashed(u"b.db"_s));
    showHomeRemoving(false)();
    settle();
    ASSERT_TRUE(activity.entries().has_value());
    ASSERT_EQ(activity.entries()->size(), 1);
    const ActivityEntry& entry = activity.entries()->constFirst();
    EXPECT_EQ(entry.freedBytes, 8192u);
    EXPECT_EQ(entry.trashedBytes, 4096u) << "b.db lies in the Trash";
    EXPECT_EQ(ActivityLog::totalLeftTheDisk(*activity.entries()), 4096u);
    EXPECT_EQ(ActivityLog::totalTrashed(*activity.entries()), 4096u);

    // The Trash lets it go now; "Worth a look" offers it, and it is deleted for good.
    remover.refused.clear();
    HomeViewModel& model = *home;
    QCoro::waitFor(model.core().scan());
    QSet<QUuid> inTheTrash;
    for (const JunkCandidate& candidate : model.core().state().reviewItems) {
        if (candidate.category == trash)
            inTheTrash.insert(candidate.id);
    }
    ASSERT_EQ(inTheTrash.size(), 1);
    QCoro::waitFor(model.core().trashReview(inTheTrash));
    EXPECT_TRUE(trashHolds().isEmpty()) << trashHolds().join(u", ").toStdString();
    ASSERT_EQ(activity.entries()->size(), 2);
    EXPECT_EQ(ActivityLog::totalLeftTheDisk(*activity.entries()), 8192u);
    EXPECT_EQ(ActivityLog::totalTrashed(*activity.entries()), 0u);
}

// ---- A removal's sentence where the user looks

// How far `item` lies out of what `frame` shows: "" when it shows whole.
QString outOfSight(QQuickItem* item, QQuickItem* frame)
{
    const QRectF box = item->mapRectToItem(frame, QRectF(0, 0, item->width(), item->height()));
    if (box.top() >= -0.5 && box.bottom() <= frame->height() + 0.5)
        return {};
    return u"%1 lies at %2..%3 of %4"_s.arg(item->objectName()).arg(box.top()).arg(box.bottom()).arg(frame->height());
}

struct SentenceCase {
    const char* name;
    bool protect;      // the chosen file is protected after it was listed
    const char* line;  // the line that says why nothing moved
};

void PrintTo(const SentenceCase& row, std::ostream* os)
{
    *os << row.name;
}

class RemovalSentenceInSight : public RoomViewsTest, public testing::WithParamInterface<SentenceCase> {};

// In the smallest window, the review list opened and scrolled down to its last item: the
// user ticks it and answers Yes, and the removal moves nothing (the item was protected
// after it was listed, or removals were held meanwhile). The sentence that says so shows
// in the column's visible part. Before the mend the row went and the total dropped, but
// the sentence stood above the scrolled cards, out of sight.
TEST_P(RemovalSentenceInSight, ARemovalAskedFromTheListsEndShowsWhyNothingMoved)
{
    homeFile("Library/Caches/com.example/a", 64 * 1024);
    for (int i = 0; i < 12; ++i)
        homeFile(u"Downloads/setup-%1.dmg"_s.arg(i, 2, 10, QChar(u'0')), 64 * 1024);
    HomeViewModel* model = homeModel();
    QCoro::waitFor(model->core().scan());
    ASSERT_EQ(model->reviewModel()->count(), 12);
    engine->rootContext()->setContextProperty(u"homeModel"_s, model);
    load(u"HomeView { anchors.fill: parent; model: homeModel }"_s, 760, 612);
    root->setProperty("reviewExpanded", true);
    settle();

    QQuickItem* scroller = find(u"cardsScroller"_s);
    ASSERT_NE(scroller, nullptr);
    ASSERT_TRUE(scroller->property("interactive").toBool());
    scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
    settle();
    ASSERT_GT(scroller->property("contentY").toReal(), 300);
    const int last = model->reviewModel()->count() - 1;
    ReviewListModel* review = model->reviewModel();
    const QString chosen = review->data(review->index(last), ReviewListModel::PathRole).toString();
    model->reviewModel()->setSelected(last, true);
    settle();
    QQuickItem* button = find(u"reviewTrashButton"_s);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(outOfSight(button, scroller), QString()) << "the user presses what the list shows";

    press(u"reviewTrashButton"_s);
    if (GetParam().protect) {
        defaults.set(SettingsKey::whitelist, QStringList{chosen});
        press(u"confirmationAction"_s);
    } else {
        // The hold comes while the confirmation is open; the removal is asked all the same.
        ASSERT_TRUE(FixtureFiles::write(defaults.filePath(), "{\"settings.whitelist\": [\"/Users/ada/Ta"));
        defaults.reload();
        // Read on the window's thread, the file is set aside by a save on the stores' thread.
        waitUntil([&] { return !defaults.pending(); });
        hold.recheck();
        model->confirmTrash();
    }
    waitUntil([&] { return model->state().lastResult.has_value() || model->state().heldNote.has_value(); });
    settle();

    EXPECT_TRUE(QFileInfo::exists(chosen));
    EXPECT_TRUE(remover.calls().isEmpty()) << remover.calls().join(u", ").toStdString();
    QQuickItem* line = find(QString::fromUtf8(GetParam().line));
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(outOfSight(line, scroller), QString());
    EXPECT_EQ(outOfSight(scroller, root), QString());
    if (GetParam().protect) {
        EXPECT_EQ(text(u"resultText"_s),
                  u"Nothing was moved: \u201c"_s + QFileInfo(chosen).fileName()
                      + u"\u201d is a protected item, so it was left in place. Protected items are listed in Settings."_s);
    } else {
        EXPECT_EQ(text(u"heldText"_s), AppSettings::protectedRemovalHoldText());
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, RemovalSentenceInSight,
                         testing::Values(SentenceCase{"ProtectedSinceListed", true, "resultLine"},
                                         SentenceCase{"HeldSinceAsked", false, "heldLine"}),
                         [](const testing::TestParamInfo<SentenceCase>& param) { return std::string(param.param.name); });

} // namespace
