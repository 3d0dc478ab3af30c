#include "UninstallFixture.h"

#include "QmlFixture.h"
#include "QtPrinters.h"
#include "QuickHelpers.h"
#include "design/KeyedRowsModel.h"
#include "shared/Analytics.h"
#include "shared/ByteCount.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"
#include "uninstall/UninstallViewModel.h"

#include "Waits.h"

#include <QCoroTask>
#include <QMap>
#include <QQmlContext>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The bundle's dates, kept from any other program's listing (FixtureFiles::keepAccessDate).
void setTimes(const QString& path, qint64 accessedSeconds)
{
    FixtureFiles::keepAccessDate(path);
    const timespec times[2] = {{accessedSeconds, 0}, {accessedSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A view model over a fake Mac with four applications; Example has three leftovers.
class Model {
public:
    MacTree tree;
    QTemporaryDir logs;
    std::shared_ptr<FakeMdls> mdls = std::make_shared<FakeMdls>();
    ScriptedRemover remover;
    std::shared_ptr<EventRecorder> events = std::make_shared<EventRecorder>();
    Analytics analytics{Analytics::Deps{events, {}, {}, {}}};
    OperationLogger logger{OperationLogger::Deps{logs.path(), [] { return QDateTime::currentDateTimeUtc(); }, {}}};
    ModuleStateManager modules;
    std::unique_ptr<UninstallViewModel> model;

    Model()
    {
        add(u"Example"_s, u"com.example.App"_s, "300000000", QDateTime::currentSecsSinceEpoch() - 86'400);
        add(u"Lookalike"_s, u"com.example.AppX"_s, "200000000", QDateTime::currentSecsSinceEpoch() - 86'400);
        add(u"Old Tool"_s, u"org.old.tool"_s, "50000000", 1'400'000'000);
        add(u"Browser"_s, u"org.browser"_s, "100000000", QDateTime::currentSecsSinceEpoch() - 3600);
        for (const QString& id : {u"com.example.App"_s, u"com.example.AppX"_s}) {
            EXPECT_TRUE(MacTree::file(tree.library(u"Caches/"_s + id + u"/cache.db"_s), 20'000));
            EXPECT_TRUE(MacTree::file(tree.library(u"Preferences/"_s + id + u".plist"_s), 900));
            EXPECT_TRUE(MacTree::file(tree.library(u"Application Support/"_s + id + u"/store"_s), 40'000));
        }

        UninstallViewModel::Deps deps;
        deps.core.service = std::make_shared<AppUninstaller>(
            AppUninstaller::Deps{tree.roots(), mdls, [](const QString&) { return true; }, &remover});
        deps.core.whitelist = [] { return QStringList(); };
        deps.core.logger = &logger;
        deps.modules = &modules;
        deps.analytics = &analytics;
        deps.isUnderTest = true;
        deps.home = tree.home;
        model = std::make_unique<UninstallViewModel>(deps);
    }

    void add(const QString& name, const QString& id, const char* size, qint64 lastUse)
    {
        addIn(tree.applications(), name, id, size, lastUse);
    }

    void addIn(const QString& folder, const QString& name, const QString& id, const char* size, qint64 lastUse)
    {
        const QString path = tree.app(folder, name, id);
        mdls->outputs.insert(path, size);
        lastUses.insert(path, lastUse);
    }

    // The last uses are set just before the load: anything that reads a bundle folder
    // meanwhile (a file indexer, another program walking the temporary folder) moves them.
    void load()
    {
        for (auto use = lastUses.cbegin(); use != lastUses.cend(); ++use)
            setTimes(use.key(), use.value());
        QCoro::waitFor(model->core().loadApps());
    }

    QHash<QString, qint64> lastUses;

    QStringList shownNames() const
    {
        QStringList names;
        for (const QVariantMap& row : model->rows()->rows())
            names << row.value(u"name"_s).toString();
        return names;
    }

    QString idOf(const QString& name) const
    {
        for (const QVariantMap& row : model->rows()->rows()) {
            if (row.value(u"name"_s).toString() == name)
                return row.value(u"appID"_s).toString();
        }
        return {};
    }

    QString selectedName() const
    {
        const auto& selected = model->core().selectedApp();
        return selected ? selected->name : QString();
    }

    bool waitForSelection(const QString& name)
    {
        return QTest::qWaitFor([this, &name] { return selectedName() == name && !model->state().isFindingRemnants; },
                               Waits::patient);
    }
};

// --- The view model ---

TEST(UninstallViewModelTest, PublishesRowsSubtitleAndSelectionTexts)
{
    Model fixture;
    UninstallViewModel& model = *fixture.model;
    EXPECT_EQ(model.subtitle(), u"0 apps installed"_s);
    fixture.load();
    EXPECT_EQ(model.subtitle(), u"4 apps installed"_s);
    EXPECT_EQ(fixture.shownNames(), (QStringList{u"Example"_s, u"Lookalike"_s, u"Browser"_s, u"Old Tool"_s}));
    const QList<QVariantMap>& rows = model.rows()->rows();
    EXPECT_TRUE(rows[0].value(u"isFirst"_s).toBool());
    EXPECT_FALSE(rows[1].value(u"isFirst"_s).toBool());
    EXPECT_TRUE(rows[3].value(u"isUnused"_s).toBool())
        << model.core().apps().last().lastOpened.value_or(QDateTime()).toString(Qt::ISODate).toStdString() << " "
        << rows[3].value(u"detail"_s).toString().toStdString();
    EXPECT_FALSE(rows[0].value(u"isUnused"_s).toBool());
    EXPECT_EQ(model.selectionText(), u"No app selected"_s);
    EXPECT_FALSE(model.canUninstall());

    model.select(fixture.idOf(u"Example"_s));
    ASSERT_TRUE(fixture.waitForSelection(u"Example"_s));
    EXPECT_TRUE(model.canUninstall());
    EXPECT_EQ(model.remnants().size(), 3);
    EXPECT_TRUE(model.remnants().first().toMap().value(u"shortPath"_s).toString().startsWith(u"~/Library/"_s));
    const quint64 total = model.state().selectedApp->totalSize();
    EXPECT_GT(total, 300'000'000u);
    EXPECT_EQ(model.selectionText(), u"1 app selected · "_s + ByteCount::fileStyle(total));
    EXPECT_EQ(model.confirmationMessage(),
              u"This will move \"Example\" and 3 related items ("_s + ByteCount::fileStyle(total) + u") to Trash."_s);
    EXPECT_TRUE(model.rows()->rows()[0].value(u"isSelected"_s).toBool());

    model.deselect();
    EXPECT_FALSE(model.state().selectedApp.has_value());
    EXPECT_EQ(model.selectionText(), u"No app selected"_s);
}

TEST(UninstallViewModelTest, SearchSortAndFilterChangeTheRowsAtOnceAndEqualValuesNotifyNobody)
{
    Model fixture;
    UninstallViewModel& model = *fixture.model;
    fixture.load();
    QSignalSpy spy(&model, &UninstallViewModel::stateChanged);

    model.setSortBy(SortOption::name);
    EXPECT_EQ(spy.size(), 1);
    EXPECT_EQ(fixture.shownNames(), (QStringList{u"Browser"_s, u"Example"_s, u"Lookalike"_s, u"Old Tool"_s}));
    model.setSortBy(SortOption::name);
    EXPECT_EQ(spy.size(), 1);

    model.setSearchText(u"EXAMPLE"_s);
    EXPECT_EQ(spy.size(), 2);
    EXPECT_EQ(fixture.shownNames(), (QStringList{u"Example"_s, u"Lookalike"_s}));  // by identifier too
    model.setSearchText(u"EXAMPLE"_s);
    EXPECT_EQ(spy.size(), 2);

    model.setSearchText(QString());
    model.setFilter(AppsFilter::unused);
    EXPECT_EQ(fixture.shownNames(), QStringList{u"Old Tool"_s});
}

struct KeyCase {
    const char* selected;  // "" for none
    const char* search;
    int step;
    bool handled;
    const char* after;     // the selection afterwards
};

void PrintTo(const KeyCase& value, std::ostream* out)
{
    *out << "from \"" << value.selected << "\" search \"" << value.search << "\" step " << value.step;
}

class ArrowKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(ArrowKeys, MoveTheSelectionWithoutWrapping)
{
    Model fixture;
    UninstallViewModel& model = *fixture.model;
    fixture.load();  // by size: Example, Lookalike, Browser, Old Tool
    const KeyCase& key = GetParam();
    if (qstrlen(key.selected) > 0) {
        model.select(fixture.idOf(QString::fromUtf8(key.selected)));
        ASSERT_TRUE(fixture.waitForSelection(QString::fromUtf8(key.selected)));
    }
    model.setSearchText(QString::fromUtf8(key.search));
    EXPECT_EQ(model.moveSelection(key.step), key.handled);
    EXPECT_TRUE(fixture.waitForSelection(QString::fromUtf8(key.after))) << fixture.selectedName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ArrowKeys,
                         testing::Values(KeyCase{"", "", 1, true, "Example"},
                                         KeyCase{"", "", -1, true, "Old Tool"},
                                         KeyCase{"Example", "", 1, true, "Lookalike"},
                                         KeyCase{"Lookalike", "", -1, true, "Example"},
                                         KeyCase{"Old Tool", "", 1, true, "Old Tool"},
                                         KeyCase{"Example", "", -1, true, "Example"},
                                         KeyCase{"Example", "r", 1, true, "Browser"},   // hidden by the search
                                         KeyCase{"Example", "r", -1, true, "Old Tool"},
                                         KeyCase{"Example", "zzz", 1, false, "Example"}));

TEST(UninstallViewModelTest, TheRoomIsBusyWhileAnUninstallRunsAndItsButtonSendsOneEvent)
{
    Model fixture;
    UninstallViewModel& model = *fixture.model;
    fixture.load();
    model.select(fixture.idOf(u"Example"_s));
    ASSERT_TRUE(fixture.waitForSelection(u"Example"_s));

    model.requestUninstall();
    ASSERT_EQ(fixture.events->events.size(), 1);
    EXPECT_EQ(fixture.events->events[0].first, u"actionTapped"_s);
    EXPECT_EQ(fixture.events->events[0].second.value(u"action"_s), u"trash"_s);
    EXPECT_EQ(fixture.events->events[0].second.value(u"room"_s), u"uninstall"_s);

    QList<bool> busy;
    QObject::connect(&fixture.modules, &ModuleStateManager::activeModulesChanged, [&] {
        busy << fixture.modules.activeModules().contains(BrimvelModule::uninstall);
    });
    QList<bool> canUninstall;
    QObject::connect(&model, &UninstallViewModel::stateChanged, [&] { canUninstall << model.canUninstall(); });
    model.confirmUninstall();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.state().isUninstalling; }, Waits::patient));
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    ASSERT_FALSE(canUninstall.isEmpty());
    EXPECT_FALSE(canUninstall.first());  // the button is off from the start of the uninstall
    EXPECT_EQ(fixture.shownNames(), (QStringList{u"Lookalike"_s, u"Browser"_s, u"Old Tool"_s}));
    EXPECT_TRUE(QFileInfo::exists(fixture.tree.library(u"Caches/com.example.AppX/cache.db"_s)));
    EXPECT_EQ(fixture.events->events.size(), 2);
}

// --- The room ---

class UninstallRoom : public QmlFixture {
protected:
    std::unique_ptr<Model> fixture = std::make_unique<Model>();

    void TearDown() override
    {
        QmlFixture::TearDown();
        fixture.reset();
    }

    QQuickItem* loadRoom(int width = 1000, int height = 800)
    {
        engine->rootContext()->setContextProperty(u"uninstallModel"_s, fixture->model.get());
        return load(u"UninstallView { viewModel: uninstallModel; anchors.fill: parent }"_s, width, height);
    }

    QQuickItem* anywhere(const QString& name) const { return QuickHost::findIn(window->contentItem(), name); }
    bool visible(const QString& name) const
    {
        QQuickItem* item = anywhere(name);
        return item && item->isVisible();
    }
    QList<QQuickItem*> rows() const
    {
        QList<QQuickItem*> found;
        collect(window->contentItem(), u"appsRow"_s, found);
        return found;
    }
    static void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& found)
    {
        if (item->objectName() == name && item->isVisible())
            found << item;
        for (QQuickItem* child : item->childItems())
            collect(child, name, found);
    }
};

TEST_F(UninstallRoom, UnderATestHostTheRoomLoadsNothingAndShowsItsEmptyCard)
{
    QQuickItem* room = loadRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(visible(u"emptyState"_s));
    EXPECT_FALSE(visible(u"uninstallToolbar"_s));
    EXPECT_FALSE(visible(u"bottomBar"_s));
    EXPECT_EQ(anywhere(u"roomSubtitle"_s)->property("text").toString(), u"0 apps installed"_s);
    EXPECT_EQ(anywhere(u"roomTitle"_s)->property("text").toString(), u"Apps"_s);
    EXPECT_TRUE(fixture->mdls->calls.isEmpty());
}

TEST_F(UninstallRoom, ShowsTheListAndSelectsARowWithItsRelatedFiles)
{
    fixture->load();
    loadRoom();
    EXPECT_TRUE(visible(u"uninstallToolbar"_s));
    EXPECT_EQ(rows().size(), 4);
    EXPECT_EQ(anywhere(u"selectionText"_s)->property("text").toString(), u"No app selected"_s);
    EXPECT_FALSE(anywhere(u"moveToTrash"_s)->isEnabled());
    EXPECT_EQ(anywhere(u"relatedFilesMessage"_s)->property("text").toString(),
              u"Select an app to see its related files."_s);

    click(rows().first());
    ASSERT_TRUE(fixture->waitForSelection(u"Example"_s));
    settle();
    EXPECT_TRUE(rows().first()->property("checked").toBool());
    EXPECT_TRUE(anywhere(u"moveToTrash"_s)->isEnabled());
    EXPECT_EQ(anywhere(u"relatedFilesName"_s)->property("text").toString(), u"Example"_s);
    EXPECT_EQ(anywhere(u"relatedFilesIdentifier"_s)->property("text").toString(), u"com.example.App"_s);
    QList<QQuickItem*> remnantRows;
    collect(window->contentItem(), u"remnantRow"_s, remnantRows);
    EXPECT_EQ(remnantRows.size(), 3);
    EXPECT_TRUE(anywhere(u"selectionText"_s)->property("text").toString().startsWith(u"1 app selected · "_s));

    // Clicking the ticked row unticks it at once.
    click(rows().first());
    EXPECT_EQ(fixture->selectedName(), QString());
    EXPECT_FALSE(rows().first()->property("checked").toBool());
}

// The room at the size the smallest window (980 × 640) leaves it beside the rail, less the
// window's settings notice at its tallest (six lines), and in a 1440 × 900 window.
struct RoomSizeCase {
    const char* name;
    int width;
    int height;
    bool artwork;  // the room keeps its artwork
};

void PrintTo(const RoomSizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class UninstallRoomSizes : public UninstallRoom, public testing::WithParamInterface<RoomSizeCase> {};

// The list keeps two whole rows beside the window's settings notice, and the bar with "Move
// to Trash" stands whole in the room: where the artwork would leave less, the room drops it.
// Before the mend the room kept its artwork and showed one and a half rows.
TEST_P(UninstallRoomSizes, TheListKeepsTwoWholeRowsBesideTheNotice)
{
    const RoomSizeCase& c = GetParam();
    fixture->load();
    QQuickItem* room = loadRoom(c.width, c.height);
    ASSERT_NE(room, nullptr);
    settle();
    QQuickItem* list = anywhere(u"appRows"_s);
    ASSERT_NE(list, nullptr);
    int whole = 0;
    for (QQuickItem* row : rows()) {
        const QRectF rect = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
        if (rect.top() >= -0.5 && rect.bottom() <= list->height() + 0.5)
            ++whole;
    }
    EXPECT_GE(whole, 2) << "the list is " << list->height() << " points tall";
    QQuickItem* bar = anywhere(u"bottomBar"_s);
    const QRectF barRect = bar->mapRectToItem(room, QRectF(0, 0, bar->width(), bar->height()));
    EXPECT_LE(barRect.bottom(), room->height() + 0.5);
    EXPECT_EQ(visible(u"roomObject"_s), c.artwork);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sizes, UninstallRoomSizes,
                         testing::Values(RoomSizeCase{"SmallestWithNotice", 760, 612 - 112, false},
                                         RoomSizeCase{"SmallestWithoutNotice", 760, 612, true},
                                         RoomSizeCase{"LargeWithNotice", 1220, 872 - 112, true}),
                         [](const testing::TestParamInfo<RoomSizeCase>& c) { return std::string(c.param.name); });

TEST_F(UninstallRoom, ASearchWithoutMatchShowsOneRowHighMessage)
{
    fixture->load();
    loadRoom();
    fixture->model->setSearchText(u"nothing like it"_s);
    settle();
    EXPECT_TRUE(visible(u"noMatch"_s));
    EXPECT_TRUE(visible(u"uninstallToolbar"_s));
    EXPECT_LE(anywhere(u"appList"_s)->height(), 88.0);
    EXPECT_TRUE(visible(u"searchField"_s));  // a text in it keeps it open
}

struct PaneCase {
    int workWidth;
    double paneWidth;
};

class PaneWidths : public UninstallRoom, public testing::WithParamInterface<PaneCase> {};

TEST_P(PaneWidths, AreFortyPercentBetweenTheirBounds)
{
    fixture->load();
    loadRoom(GetParam().workWidth + 80, 800);  // the room's content is inset 40 points on each side
    ASSERT_DOUBLE_EQ(anywhere(u"workArea"_s)->width(), GetParam().workWidth);
    EXPECT_DOUBLE_EQ(anywhere(u"appsRelatedFiles"_s)->width(), GetParam().paneWidth);
}

INSTANTIATE_TEST_SUITE_P(Table, PaneWidths,
                         testing::Values(PaneCase{600, 280}, PaneCase{713, 285}, PaneCase{900, 360},
                                         PaneCase{1200, 440}));

TEST_F(UninstallRoom, ArrowKeysMoveTheSelectionWhenTheListHasFocus)
{
    fixture->load();
    loadRoom();
    anywhere(u"appList"_s)->forceActiveFocus();
    EXPECT_TRUE(pressKey(Qt::Key_Down));
    ASSERT_TRUE(fixture->waitForSelection(u"Example"_s));
    EXPECT_TRUE(pressKey(Qt::Key_Down));
    ASSERT_TRUE(fixture->waitForSelection(u"Lookalike"_s));
}

TEST_F(UninstallRoom, MoveToTrashAsksFirstAndNamesWhatGoes)
{
    fixture->load();
    loadRoom();
    fixture->model->select(fixture->idOf(u"Example"_s));
    ASSERT_TRUE(fixture->waitForSelection(u"Example"_s));
    settle();
    click(anywhere(u"moveToTrash"_s));
    QQuickItem* message = anywhere(u"confirmationMessage"_s);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->property("text").toString().startsWith(u"This will move \"Example\" and 3 related items ("_s));
    EXPECT_EQ(anywhere(u"confirmationTitle"_s)->property("text").toString(), u"Confirm Uninstall"_s);
    EXPECT_TRUE(fixture->remover.targets().isEmpty());  // nothing moves before the answer

    click(anywhere(u"confirmationAction"_s));
    ASSERT_TRUE(QTest::qWaitFor([this] { return fixture->shownNames().size() == 3; }, Waits::patient));
    EXPECT_FALSE(QFileInfo::exists(fixture->tree.applications() + u"/Example.app"_s));
}

// The room says what an uninstall did, in the words and counts its confirmation used.
TEST_F(UninstallRoom, AnUninstallSaysWhatItMovedToTheTrash)
{
    fixture->load();
    loadRoom();
    fixture->model->select(fixture->idOf(u"Example"_s));
    ASSERT_TRUE(fixture->waitForSelection(u"Example"_s));
    fixture->model->confirmUninstall();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !fixture->model->state().isUninstalling; }, Waits::patient));
    settle();
    EXPECT_TRUE(visible(u"uninstallResult"_s));
    EXPECT_FALSE(visible(u"uninstallError"_s));
    QQuickItem* result = anywhere(u"uninstallResult"_s);
    ASSERT_NE(result, nullptr);
    const QString text = QuickHost::findIn(result, u"noteText"_s)->property("text").toString();
    EXPECT_TRUE(text.startsWith(u"Moved \"Example\" and 3 related items ("_s)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u") to Trash."_s)) << text.toStdString();

    // Choosing another application starts afresh.
    fixture->model->select(fixture->idOf(u"Browser"_s));
    ASSERT_TRUE(fixture->waitForSelection(u"Browser"_s));
    settle();
    EXPECT_FALSE(visible(u"uninstallResult"_s));
}

TEST_F(UninstallRoom, AFailedUninstallIsShownInPlainWords)
{
    fixture->load();
    loadRoom();
    fixture->model->select(fixture->idOf(u"Example"_s));
    ASSERT_TRUE(fixture->waitForSelection(u"Example"_s));
    fixture->remover.failingNames << u"Example.app"_s;
    fixture->model->confirmUninstall();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !fixture->model->state().isUninstalling; }, Waits::patient));
    settle();
    EXPECT_TRUE(visible(u"uninstallError"_s));
    EXPECT_FALSE(visible(u"uninstallResult"_s));
    QQuickItem* error = anywhere(u"uninstallError"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(QuickHost::findIn(error, u"noteText"_s)
                    ->property("text")
                    .toString()
                    .startsWith(u"Could not move \"Example\" to Trash: "_s));
}

// ---- Two applications of one name

struct OneNameCase {
    const char* name;
    bool inHome;  // the one uninstalled lies in ~/Applications, else in the system's folder
    bool fails;   // its bundle cannot be moved
};

void PrintTo(const OneNameCase& row, std::ostream* os)
{
    *os << row.name;
}

class TwoOfOneName : public UninstallRoom, public testing::WithParamInterface<OneNameCase> {};

// Of two applications named "Example", one in each Applications folder, the confirmation
// and what the room says afterwards name the one chosen as the list tells it apart: with
// its folder. Before the mend both said only "Example" ("This will move \"Example\" and 3
// related items …", "Moved \"Example\" …", "Could not move \"Example\" to Trash: …").
TEST_P(TwoOfOneName, TheConfirmationAndTheResultNameItsFolder)
{
    const OneNameCase& row = GetParam();
    fixture->addIn(fixture->tree.homeApplications(), u"Example"_s, u"com.example.App"_s, "300000000",
                   QDateTime::currentSecsSinceEpoch() - 86'400);
    fixture->load();
    loadRoom(1000, 800);
    settle();
    const QString folder = row.inHome ? fixture->tree.homeApplications() : fixture->tree.applications();
    const QString shown = row.inHome ? u"~/Applications"_s : fixture->tree.applications();
    QString id;
    for (const InstalledApp& app : fixture->model->core().apps()) {
        if (app.path == folder + u"/Example.app"_s)
            id = app.id.toString(QUuid::WithoutBraces);
    }
    ASSERT_FALSE(id.isEmpty());
    fixture->model->select(id);
    ASSERT_TRUE(QTest::qWaitFor(
        [this, &folder] {
            const auto& selected = fixture->model->core().selectedApp();
            return selected && selected->path == folder + u"/Example.app"_s && !fixture->model->state().isFindingRemnants;
        },
        Waits::patient));
    settle();
    click(anywhere(u"moveToTrash"_s));
    QQuickItem* message = anywhere(u"confirmationMessage"_s);
    ASSERT_NE(message, nullptr);
    const QString named = u"\"Example\" in "_s + shown;
    EXPECT_TRUE(message->property("text").toString().startsWith(u"This will move "_s + named + u" and 3 related items ("_s))
        << message->property("text").toString().toStdString();

    if (row.fails)
        fixture->remover.failingNames << u"Example.app"_s;
    click(anywhere(u"confirmationAction"_s));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !fixture->model->state().isUninstalling; }, Waits::patient));
    settle();
    EXPECT_EQ(QFileInfo::exists(folder + u"/Example.app"_s), row.fails);
    // The other one stays.
    const QString other = row.inHome ? fixture->tree.applications() : fixture->tree.homeApplications();
    EXPECT_TRUE(QFileInfo::exists(other + u"/Example.app"_s));
    QQuickItem* note = anywhere(row.fails ? u"uninstallError"_s : u"uninstallResult"_s);
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->isVisible());
    const QString said = QuickHost::findIn(note, u"noteText"_s)->property("text").toString();
    EXPECT_TRUE(said.startsWith(row.fails ? u"Could not move "_s + named + u" to Trash: "_s
                                          : u"Moved "_s + named + u" and 3 related items ("_s))
        << said.toStdString();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, TwoOfOneName,
                         testing::Values(OneNameCase{"TheOneInTheHome", true, false},
                                         OneNameCase{"TheSystemsOne", false, false},
                                         OneNameCase{"TheOneInTheHomeThatCannotBeMoved", true, true}),
                         [](const testing::TestParamInfo<OneNameCase>& row) { return std::string(row.param.name); });

// ---- Tool tips follow the pointer

class RowToolTips : public UninstallRoom {
protected:
    // The row of an application, by its name.
    QQuickItem* rowOf(const QString& name) const
    {
        for (QQuickItem* row : rows()) {
            if (row->property("name").toString() == name)
                return row;
        }
        return nullptr;
    }
    static QObject* tipOf(QQuickItem* row) { return row ? row->findChild<QObject*>(u"appsRowToolTip"_s) : nullptr; }
    // The words of the tool tips on screen: in the window's overlay, whatever row (shown,
    // or set aside by the list for reuse) they belong to.
    QStringList shownTips() const
    {
        QStringList texts;
        for (QQuickItem* text : QuickHost::findAll(window->contentItem(), u"toolTipText"_s, true))
            texts << text->property("text").toString();
        return texts;
    }
    void pointAt(QQuickItem* item, QPointF at)
    {
        QTest::mouseMove(window.get(), item->mapToScene(at).toPoint());
        QTest::qWait(20);
    }
    void pointAtMiddle(QQuickItem* item) { pointAt(item, QPointF(item->width() / 2, item->height() / 2)); }
    // The rows the point lies in (shown, or set aside by the list for reuse), and their names.
    QList<QQuickItem*> rowsAt(QPoint point) const
    {
        QList<QQuickItem*> found;
        for (QQuickItem* row : rows()) {
            if (row->contains(row->mapFromScene(point)))
                found << row;
        }
        return found;
    }
    QStringList namesAt(QPoint point) const
    {
        QStringList names;
        for (QQuickItem* row : rowsAt(point))
            names << row->property("name").toString();
        return names;
    }
    // The room over twelve applications more than its list shows at once, listed below
    // Example; the list.
    QQuickItem* showALongList()
    {
        for (int i = 0; i < 12; ++i)
            fixture->add(u"Extra %1"_s.arg(i, 2, 10, QChar(u'0')), u"org.extra.app%1"_s.arg(i), "1000000",
                         QDateTime::currentSecsSinceEpoch() - 86'400);
        fixture->load();
        loadRoom(1000, 640);
        settle();
        return anywhere(u"appRows"_s);
    }
    static QPoint middleOf(QQuickItem* item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // The pointer rests on the middle of the row until its tool tip shows; false if it never
    // does.
    [[nodiscard]] bool restUntilItsTipShows(QQuickItem* row)
    {
        pointAtMiddle(row);
        return QTest::qWaitFor([row] { return tipOf(row)->property("opened").toBool(); }, Waits::patient);
    }
};

// Two applications of one name, one in /Applications and one in ~/Applications: each row
// says which folder holds it, on its second line and in its tool tip, so that the two never
// look the same; a row whose name no other application shares stays as it was. Before the
// mend both rows read "Example" over "300 MB · Last opened …", their tool tips "Example".
TEST_F(RowToolTips, TellTwoApplicationsOfOneNameApart)
{
    fixture->addIn(fixture->tree.homeApplications(), u"Example"_s, u"com.example.App"_s, "300000000",
                   QDateTime::currentSecsSinceEpoch() - 86'400);
    fixture->load();
    loadRoom(1000, 800);
    settle();
    QMap<QString, QString> details;  // the second line by the tool tip
    for (QQuickItem* row : rows()) {
        if (row->property("name").toString() != u"Example")
            continue;
        QObject* tip = tipOf(row);
        ASSERT_NE(tip, nullptr);
        const QString detail = QuickHost::findIn(row, u"appsRowDetail"_s)->property("text").toString();
        details.insert(tip->property("text").toString(), detail);
    }
    const QString system = fixture->tree.applications();
    ASSERT_EQ(details.keys(), (QStringList{u"Example\n"_s + system + u"/Example.app"_s,
                                           u"Example\n~/Applications/Example.app"_s}))
        << QStringList(details.values()).join(u" | ").toStdString();
    EXPECT_TRUE(details.first().endsWith(u" · in "_s + system)) << details.first().toStdString();
    EXPECT_TRUE(details.last().endsWith(u" · in ~/Applications"_s)) << details.last().toStdString();
    // The tool tip shows both lines.
    QQuickItem* home = nullptr;
    for (QQuickItem* row : rows()) {
        if (tipOf(row)->property("text").toString().endsWith(u"~/Applications/Example.app"))
            home = row;
    }
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(restUntilItsTipShows(home));
    EXPECT_EQ(shownTips(), QStringList{u"Example\n~/Applications/Example.app"_s});
    // The pointer leaves the list, as it found it.
    pointAtMiddle(anywhere(u"uninstallToolbar"_s));

    QQuickItem* browser = rowOf(u"Browser"_s);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(tipOf(browser)->property("text").toString(), u"Browser"_s);
    EXPECT_FALSE(QuickHost::findIn(browser, u"appsRowDetail"_s)->property("text").toString().contains(u" in "_s));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The pointer rests on a row until its tool tip shows, then moves on: onto the tool tip
// itself where it lies over the row below, onto the row below, out of the list. Each
// time the tool tip goes with the pointer, and only the row under it shows its own: no
// row's tool tip ("Zoom") stays over another row once the pointer has left it.
TEST_F(RowToolTips, GoWhenThePointerLeavesTheirRow)
{
    fixture->load();
    loadRoom(1000, 800);
    settle();
    ASSERT_EQ(rows().size(), 4);
    QQuickItem* second = rowOf(u"Lookalike"_s);
    ASSERT_NE(second, nullptr);
    QObject* tip = tipOf(second);
    ASSERT_NE(tip, nullptr);

    pointAtMiddle(second);
    ASSERT_TRUE(QTest::qWaitFor([tip] { return tip->property("opened").toBool(); }, Waits::patient));
    EXPECT_EQ(shownTips(), QStringList{u"Lookalike"_s});

    // Onto the tool tip, where it lies over the row below (it opens below the pointer).
    const QRectF box = second->mapRectFromScene(QuickHost::toolTipBox(tip));
    ASSERT_GT(box.bottom(), second->height()) << "the tool tip ends within its row, at " << box.bottom();
    pointAt(second, QPointF(box.center().x(), (second->height() + box.bottom()) / 2));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !shownTips().contains(u"Lookalike"_s); }, Waits::patient))
        << shownTips().join(u", ").toStdString();

    // Onto the next row: only its tool tip, once it is due.
    QQuickItem* third = rowOf(u"Browser"_s);
    ASSERT_NE(third, nullptr);
    pointAtMiddle(third);
    ASSERT_TRUE(QTest::qWaitFor([third] { return tipOf(third)->property("opened").toBool(); }, Waits::patient));
    EXPECT_EQ(shownTips(), QStringList{u"Browser"_s});

    // Out of the list, onto the toolbar.
    pointAtMiddle(anywhere(u"uninstallToolbar"_s));
    QTest::qWait(800);
    EXPECT_EQ(shownTips(), QStringList());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// A row's tool tip opens by the pointer, just below it, wherever on the row the pointer
// rests: never over the row above, whose name it then seemed to be. Before the mend it
// stood centred above the whole row, over the one above.
struct PointerOnARow {
    const char* name;
    qreal across;  // where the pointer rests, as parts of the row's width and height
    qreal down;
};

void PrintTo(const PointerOnARow& value, std::ostream* out)
{
    *out << value.name;
}

class RowToolTipPlaces : public RowToolTips, public testing::WithParamInterface<PointerOnARow> {};

TEST_P(RowToolTipPlaces, OpenBelowThePointerNeverOverTheRowAbove)
{
    fixture->load();
    loadRoom(1000, 800);
    settle();
    QQuickItem* second = rowOf(u"Lookalike"_s);
    ASSERT_NE(second, nullptr);
    QObject* tip = tipOf(second);
    ASSERT_NE(tip, nullptr);
    const QPointF at(second->width() * GetParam().across, second->height() * GetParam().down);
    pointAt(second, at);
    ASSERT_TRUE(QTest::qWaitFor([tip] { return tip->property("opened").toBool(); }, Waits::patient));
    settle();

    EXPECT_EQ(QuickHost::rowTipMisplaced(tip, second, at, second).toStdString(), "");
    EXPECT_EQ(shownTips(), QStringList{u"Lookalike"_s});
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, RowToolTipPlaces,
                         testing::Values(PointerOnARow{"NearItsTop", 0.2, 0.15}, PointerOnARow{"InItsMiddle", 0.5, 0.5},
                                         PointerOnARow{"NearItsBottom", 0.8, 0.85}),
                         [](const testing::TestParamInfo<PointerOnARow>& row) { return std::string(row.param.name); });

// The list scrolls under a pointer that rests on a row with its tool tip shown (the wheel
// turned there): the rows the list moves beneath the pointer, and the ones it builds anew
// from those that left, show no tool tip but the one of the row under the pointer: the
// tool tip of the row that scrolled away does not stay over another row.
TEST_F(RowToolTips, GoWhenTheListScrollsTheirRowAway)
{
    QQuickItem* list = showALongList();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->property("contentHeight").toReal(), list->height() + 4 * 72);
    QQuickItem* first = rowOf(u"Example"_s);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(restUntilItsTipShows(first));

    const QPoint pointer = middleOf(first);
    for (int turn = 0; turn < 12; ++turn) {
        QuickHost::turnWheel(window.get(), pointer, 3);
        QTest::qWait(50);
    }
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->property("moving").toBool(); }, Waits::patient));
    QTest::qWait(900);
    ASSERT_GT(list->property("contentY").toReal(), 2 * 72);

    // Only the row under the pointer may show its name.
    const QStringList under = namesAt(pointer);
    for (const QString& shown : shownTips())
        EXPECT_TRUE(under.contains(shown))
            << shown.toStdString() << " shows, the pointer is over " << under.join(u", ").toStdString();
    EXPECT_FALSE(shownTips().contains(u"Example"_s));

    pointAtMiddle(anywhere(u"uninstallToolbar"_s));
    QTest::qWait(800);
    EXPECT_EQ(shownTips(), QStringList());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The list is sorted anew under a pointer that rests on a row with its tool tip shown
// (the user picks another order from the keyboard, or the sizes measured since come in):
// another application's row now lies under the pointer. The tool tip of the one the
// pointer came onto goes at once, and the new row's name shows only as a tool tip of its
// own would, after its delay; the open tool tip never takes the name of whatever row the
// list puts there.
TEST_F(RowToolTips, GoWhenTheListPutsAnotherRowUnderThePointer)
{
    fixture->load();
    loadRoom(1000, 800);
    settle();
    QQuickItem* first = rowOf(u"Example"_s);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(restUntilItsTipShows(first));
    const QPoint pointer = middleOf(first);

    fixture->model->setSortBy(SortOption::name);
    QTest::qWait(100);
    ASSERT_EQ(fixture->shownNames().first(), u"Browser"_s);
    EXPECT_EQ(shownTips(), QStringList()) << "right after the list changed";

    // The row under the pointer may show its own, once due; nothing else.
    QTest::qWait(900);
    const QStringList under = namesAt(pointer);
    ASSERT_EQ(under, QStringList{u"Browser"_s});
    for (const QString& shown : shownTips())
        EXPECT_EQ(shown, u"Browser"_s);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The list moves under a pointer that rests on it between two of the window's passes over
// what lies under the pointer, as it does where frames come fewer than the scroll's steps
// (a busy machine): a step puts another row under the pointer, the wheel is turned there,
// and the scroll takes that row on before the next frame: by less than a row (it stays in
// view), or out of view (the list culls it and sets it aside for reuse). Only the row
// under the pointer shows its tool tip, once due, and none stays once the pointer has left
// the list. Before, the row took the wheel for the pointer resting on it and kept that for
// good: its tool tip stood over another row and stayed after the pointer left.
struct ScrollAway {
    const char* name;
    qreal to;  // where the scroll takes the list
};

void PrintTo(const ScrollAway& value, std::ostream* out)
{
    *out << value.name;
}

class RowToolTipsScrolledAway : public RowToolTips, public testing::WithParamInterface<ScrollAway> {};

TEST_P(RowToolTipsScrolledAway, ShowOnlyTheRowUnderThePointer)
{
    QQuickItem* list = showALongList();
    ASSERT_NE(list, nullptr);
    QQuickItem* first = rowOf(u"Example"_s);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(restUntilItsTipShows(first));
    const QPoint pointer = middleOf(first);

    // No frame comes between these steps.
    list->setProperty("contentY", 5 * 72);
    QQuickItem* turned = rowsAt(pointer).value(0);
    ASSERT_NE(turned, nullptr);
    ASSERT_EQ(turned->property("name").toString(), u"Extra 01"_s);
    QuickHost::turnWheel(window.get(), pointer);
    // Due a tenth of a second after any tool tip that began to wait by the wheel.
    const auto due = std::make_shared<bool>(false);
    QTimer::singleShot(tipOf(turned)->property("delay").toInt() + 100, window.get(), [due] { *due = true; });
    // The scroll is the test's to move.
    QMetaObject::invokeMethod(list, "cancelFlick");
    list->setProperty("contentY", GetParam().to);

    ASSERT_TRUE(QTest::qWaitFor([due] { return *due; }, Waits::patient));
    for (const QString& shown : shownTips())
        EXPECT_TRUE(namesAt(pointer).contains(shown))
            << shown.toStdString() << " shows, the pointer is over " << namesAt(pointer).join(u", ").toStdString();
    // The row under the pointer shows its own, once due.
    QQuickItem* under = rowsAt(pointer).value(0);
    ASSERT_NE(under, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([under] { return tipOf(under)->property("opened").toBool(); }, Waits::patient));
    EXPECT_EQ(shownTips(), QStringList{under->property("name").toString()});

    pointAtMiddle(anywhere(u"uninstallToolbar"_s));
    ASSERT_TRUE(QTest::qWaitFor([under] { return !tipOf(under)->property("opened").toBool(); }, Waits::patient));
    EXPECT_EQ(shownTips(), QStringList()) << "with the pointer on the toolbar";
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, RowToolTipsScrolledAway,
    testing::Values(ScrollAway{"OnByLessThanARow", 410}, ScrollAway{"OnOutOfView", 816}, ScrollAway{"BackOutOfView", 0}),
    [](const testing::TestParamInfo<ScrollAway>& row) { return std::string(row.param.name); });

} // namespace
