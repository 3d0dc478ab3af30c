#include "shared/DisplayText.h"
#include "clutter/ClutterFilter.h"
#include "clutter/ClutterViewModel.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/ByteCount.h"
#include "shared/OperationLogger.h"
#include "shared/RemovalHold.h"
#include "platform/PathRoots.h"

#include "FixtureFiles.h"
#include "QmlFixture.h"
#include "QtPrinters.h"
#include "shell/QuickHelpers.h"
#include "support/TestEnvironment.h"

#include "Waits.h"

#include <QAbstractItemModelTester>
#include <QQmlContext>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The Clutter room offscreen over a fake home that its view model really scans.
class ClutterViewTest : public QmlFixture {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        home = m_dir.path();
        ASSERT_TRUE(FixtureFiles::write(home + u"/Documents/old-backup.zip"_s, QByteArray(51'000'000, 'b')));
        ASSERT_TRUE(FixtureFiles::write(home + u"/Downloads/setup.dmg"_s, QByteArray(2'000'000, 's')));
        ASSERT_TRUE(FixtureFiles::write(home + u"/Downloads/photo.jpeg"_s, QByteArray(1'500'000, 'p')));
        ASSERT_TRUE(FixtureFiles::write(home + u"/Desktop/photo.jpeg"_s, QByteArray(1'500'000, 'p')));
    }
    void TearDown() override
    {
        QmlFixture::TearDown();
        model.reset();
    }

    ClutterViewModel* makeModel(std::function<QDateTime()> now = {})
    {
        ClutterCore::Deps deps;
        deps.now = std::move(now);
        const QString base = home;
        const auto scannerFor = [base](quint64 minimum) {
            ClutterScanner scanner;
            scanner.largeRoots = {base + u"/Downloads"_s, base + u"/Desktop"_s, base + u"/Documents"_s};
            scanner.downloadsPath = base + u"/Downloads"_s;
            scanner.minimumBytes = minimum;
            scanner.metadata = [](const QString&) { return ClutterMetadata{}; };
            return scanner;
        };
        deps.makeScanner = [scannerFor] { return scannerFor(50'000'000); };
        deps.makeDuplicateScanner = [scannerFor] { return scannerFor(1'048'576); };
        DuplicateFinder finder;
        finder.downloadsPath = base + u"/Downloads"_s;
        deps.finder = finder;
        deps.analytics = &analytics;
        deps.logger = &logger;
        deps.hold = &hold;
        deps.whitelist = [this] {
            return protectedUnread ? std::nullopt : std::optional<QStringList>(protectedNow);
        };
        model = std::make_unique<ClutterViewModel>(deps);
        QCoro::waitFor(model->core().scan());
        QCoro::waitFor(model->core().scanDuplicates());
        return model.get();
    }

    void show(int height = 760, int width = 1100)
    {
        engine->rootContext()->setContextProperty(u"clutterModel"_s, model.get());
        load(u"ClutterView { anchors.fill: parent; model: clutterModel }"_s, width, height);
        settle();
    }

    QString text(const QString& name) const { return read(name, "text").toString(); }

    QTemporaryDir m_dir{TestEnvironment::home() + u"/clutter-view-XXXXXX"_s};
    QString home;
    Analytics analytics{Analytics::Deps{}};
    OperationLogger logger{OperationLogger::Deps{TestEnvironment::home() + u"/Logs"_s, {}, QTimeZone::systemTimeZone()}};
    // The hold on removals (none unless a test sets it) and the protected paths.
    std::optional<QString> heldNow;
    RemovalHold hold{[this] { return heldNow; }};

    // The room on its Downloads tab over twenty-four more files there, more rows
    // than its list shows at once; the list.
    QQuickItem* showALongList()
    {
        for (int i = 0; i < 24; ++i)
            EXPECT_TRUE(FixtureFiles::write(home + u"/Downloads/file-%1.bin"_s.arg(i, 2, 10, QChar(u'0')),
                                            QByteArray(10'000, 'f')));
        makeModel();
        model->setTab(1);
        show(612, 760);
        return find(u"tableRows"_s);
    }

    // Removals held with `sentence`; the room shown with every large file selected.
    void showHeldWithEveryLargeFileSelected(const QString& sentence)
    {
        heldNow = sentence;
        hold.recheck();
        makeModel();
        model->setSizeFilter(0);
        show(612, 760);
        for (const ClutterItem& item : model->state().allLarge)
            model->core().toggle(item);
    }
    QStringList protectedNow;
    // The protected paths cannot be read just when a removal reads them again.
    bool protectedUnread = false;
    std::unique_ptr<ClutterViewModel> model;
};

TEST_F(ClutterViewTest, LargeTabListsTheOldFileAndTheBarFollowsTheSelection)
{
    makeModel();
    model->setSizeFilter(0);
    show();
    EXPECT_EQ(QuickHost::findAll(root, u"clutterRow:old-backup.zip"_s, true).size(), 1);
    EXPECT_EQ(text(u"selectionText"_s), u"0 selected · Zero KB"_s);
    EXPECT_FALSE(read(u"trashButton"_s, "enabled").toBool());

    QQuickItem* box = QuickHost::findAll(root, u"rowCheckbox"_s, true).value(0);
    ASSERT_NE(box, nullptr);
    click(box);
    settle();
    EXPECT_EQ(model->state().selection.size(), 1);
    EXPECT_TRUE(text(u"selectionText"_s).startsWith(u"1 selected · 51"_s)) << text(u"selectionText"_s).toStdString();
    EXPECT_TRUE(read(u"trashButton"_s, "enabled").toBool());

    model->setSizeFilter(3);  // over 1 GB: nothing left
    settle();
    EXPECT_EQ(QuickHost::findAll(root, u"largeEmpty"_s, true).size(), 1);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

TEST_F(ClutterViewTest, DuplicatesTabMarksTheCopyThatStays)
{
    makeModel();
    model->setTab(2);
    show();
    const QList<QQuickItem*> marks = QuickHost::findAll(root, u"keepMark"_s, true);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_TRUE(QuickHost::findAll(root, u"groupHeader:photo.jpeg · 2 copies · 1.5 MB each · 1.5 MB can be freed"_s, true).size() == 1);
    model->selectDuplicates();
    settle();
    EXPECT_EQ(QuickHost::findAll(root, u"keepMark"_s, true).size(), 1);
    // The copy that stays cannot be chosen.
    const QList<QQuickItem*> boxes = QuickHost::findAll(root, u"rowCheckbox"_s, true);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_NE(boxes[0]->isEnabled(), boxes[1]->isEnabled());
    EXPECT_EQ(model->confirmMessage(), u"One copy of each file stays on your Mac."_s);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The headers of the Duplicates tab as the window shows them, in order.
QStringList shownGroupTitles(QQuickItem* root)
{
    QList<QQuickItem*> titles = QuickHost::findAll(root, u"groupTitle"_s, true);
    std::sort(titles.begin(), titles.end(), [root](QQuickItem* a, QQuickItem* b) {
        return a->mapToItem(root, QPointF()).y() < b->mapToItem(root, QPointF()).y();
    });
    QStringList texts;
    for (QQuickItem* title : titles)
        texts.append(title->property("text").toString());
    return texts;
}

// A sparse copy is a copy that takes less room: its group's header says no "each" over
// rows of two sizes, and what the chosen copies free, its own room each, also after the
// user chooses the full copy to go instead. Before the mend the header read "<full> each ·
// <sparse> can be freed" over rows of both sizes, and still said the sparse copy's room
// once the full copy was the one chosen.
TEST_F(ClutterViewTest, AGroupWithASparseCopyFreesWhatItsChosenCopiesTake)
{
    QByteArray content(3'000'000, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(1 + i % 241);
    std::fill(content.begin() + 1024 * 1024, content.begin() + 2048 * 1024, '\0');
    ASSERT_TRUE(FixtureFiles::write(home + u"/Desktop/scan.tiff"_s, content));  // first: the copy that stays
    ASSERT_TRUE(FixtureFiles::writeSparse(home + u"/Documents/scan.tiff"_s, content));
    const quint64 full = FixtureFiles::allocatedBytes(home + u"/Desktop/scan.tiff"_s);
    const quint64 sparse = FixtureFiles::allocatedBytes(home + u"/Documents/scan.tiff"_s);
    ASSERT_LT(sparse + 1'000'000, full);

    makeModel();
    model->setTab(2);
    show();
    const QString sizes = ByteCount::fileStyle(sparse) + u" to "_s + ByteCount::fileStyle(full);
    const QString photos = u"photo.jpeg · 2 copies · 1.5 MB each · 1.5 MB can be freed"_s;
    EXPECT_EQ(shownGroupTitles(root),
              (QStringList{u"scan.tiff · 2 copies · "_s + sizes + u" · "_s + ByteCount::fileStyle(sparse)
                               + u" can be freed"_s,
                           photos}));

    // The full copy chosen instead: the sparse one stays, and the group frees the full room.
    ClutterRowsModel* rows = model->duplicateRows();
    int fullRow = -1;
    for (int row = 0; row < rows->count(); ++row) {
        if (rows->data(rows->index(row), ClutterRowsModel::PathRole).toString() == home + u"/Desktop/scan.tiff"_s)
            fullRow = row;
    }
    ASSERT_GE(fullRow, 0);
    model->toggleRow(2, fullRow);
    settle();
    EXPECT_EQ(shownGroupTitles(root),
              (QStringList{u"scan.tiff · 2 copies · "_s + sizes + u" · "_s + ByteCount::fileStyle(full)
                               + u" can be freed"_s,
                           photos}));
    // Nothing chosen again: the group frees what "Select Duplicates" would choose.
    model->toggleRow(2, fullRow);
    settle();
    EXPECT_TRUE(shownGroupTitles(root).value(0).endsWith(ByteCount::fileStyle(sparse) + u" can be freed"_s))
        << shownGroupTitles(root).value(0).toStdString();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// Whole rows of the table seen in its viewport.
int wholeRows(QQuickItem* root)
{
    QQuickItem* rows = QuickHost::findAll(root, u"tableRows"_s, true).value(0);
    if (!rows)
        return 0;
    int whole = 0;
    const std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if (item->objectName().startsWith(u"clutterRow:"_s)) {
            const QRectF rect = item->mapRectToItem(rows, QRectF(0, 0, item->width(), item->height()));
            if (rect.top() >= -0.5 && rect.bottom() <= rows->height() + 0.5)
                ++whole;
            return;
        }
        for (QQuickItem* child : item->childItems())
            count(child);
    };
    count(rows);
    return whole;
}

// The room beside the rail in the smallest window (980 × 640 less the 220-point rail and
// the menu bar), on each tab once its scans have run: the toolbar and the bar with its
// button stay inside the room, and the list keeps room for more than one row. Before the
// mend the Duplicates tab's buttons pushed the room past the window's edge, cutting the
// "Move to Trash" button, or the toolbar took two lines and left the list one row tall.
class ClutterAtTheSmallestWindow : public ClutterViewTest, public testing::WithParamInterface<int> {};

TEST_P(ClutterAtTheSmallestWindow, TheToolbarAndTheBarFitAndTheListShowsRows)
{
    ASSERT_TRUE(FixtureFiles::write(home + u"/Documents/photo copy.jpeg"_s, QByteArray(1'500'000, 'p')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Downloads/setup 2.dmg"_s, QByteArray(2'000'000, 't')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Desktop/recording.mov"_s, QByteArray(52'000'000, 'r')));
    makeModel();
    model->setSizeFilter(0);
    // The tab is chosen and its scans run again while the room is shown, as the user does:
    // the tab's controls change, and buttons hide and show meanwhile (Select Duplicates).
    show(612, 760);
    model->setTab(GetParam());
    settle();
    QCoro::waitFor(model->core().scan());
    QCoro::waitFor(model->core().scanDuplicates());
    settle();

    const auto inRoom = [this](const QString& name) {
        QQuickItem* item = QuickHost::findAll(root, name, true).value(0);
        if (!item)
            return testing::AssertionFailure() << name.toStdString() << " is not shown";
        const QRectF rect = item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height()));
        if (rect.left() < -0.5 || rect.right() > root->width() + 0.5 || rect.bottom() > root->height() + 0.5)
            return testing::AssertionFailure() << name.toStdString() << " lies at " << rect.left() << ".."
                                               << rect.right() << " x " << rect.top() << ".." << rect.bottom()
                                               << ", outside the room";
        return testing::AssertionSuccess();
    };
    for (const QString& name : {u"tabPicker"_s, u"tabControls"_s, u"refreshButton"_s, u"bottomBar"_s, u"trashButton"_s})
        EXPECT_TRUE(inRoom(name));
    if (GetParam() == 2) {
        EXPECT_TRUE(inRoom(u"selectDuplicates"_s));
        EXPECT_TRUE(inRoom(u"findDuplicates"_s));
    }

    ASSERT_NE(find(u"tableRows"_s), nullptr);
    EXPECT_GE(wholeRows(root), 2) << "the list is " << find(u"tableRows"_s)->height() << " points tall";
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tabs, ClutterAtTheSmallestWindow, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& tab) {
                             return std::string(tab.param == 0 ? "LargeAndOld" : tab.param == 1 ? "Downloads" : "Duplicates");
                         });

// Items under the item, itself included, made from the QML type of the given name.
QList<QQuickItem*> itemsOfType(QQuickItem* item, const char* type)
{
    QList<QQuickItem*> found;
    const QByteArray prefix = QByteArray(type) + '_';
    const QByteArray className = item->metaObject()->className();
    if (className == type || className.startsWith(prefix))
        found.append(item);
    for (QQuickItem* child : item->childItems())
        found += itemsOfType(child, type);
    return found;
}

// A search that found no copies is no warning: the sentence stands without a mark.
TEST_F(ClutterViewTest, NoDuplicatesIsSaidWithoutAWarningMark)
{
    ASSERT_TRUE(QFile::remove(home + u"/Desktop/photo.jpeg"_s));
    makeModel();
    model->setTab(2);
    show();
    QQuickItem* none = QuickHost::findIn(root, u"duplicatesNone"_s);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->property("text").toString(), u"No duplicate files found"_s);
    EXPECT_TRUE(itemsOfType(none, "LuminousStateDisc").isEmpty());
    // The stopped scan's notice keeps its mark: it is a warning.
    QQuickItem* stopped = QuickHost::findIn(root, u"duplicatesStopped"_s);
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(itemsOfType(stopped, "LuminousStateDisc").size(), 1);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

TEST_F(ClutterViewTest, DownloadsGroupCheckboxChoosesTheWholeGroup)
{
    makeModel();
    model->setTab(1);
    show();
    QQuickItem* group = nullptr;
    for (QQuickItem* item : QuickHost::findAll(root, u"groupCheckbox"_s, true)) {
        if (item->property("text").toString().startsWith(u"Installers · 1 · "_s))
            group = item;
    }
    ASSERT_NE(group, nullptr);
    click(group);
    settle();
    EXPECT_EQ(model->state().selection, QSet<QString>{home + u"/Downloads/setup.dmg"_s});
    EXPECT_TRUE(group->property("checked").toBool());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

TEST_F(ClutterViewTest, TablesAreNotRebuiltWhenOnlyTheSelectionChanges)
{
    makeModel();
    ClutterRowsModel* rows = model->downloadRows();
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy marks(rows, &QAbstractItemModel::dataChanged);
    model->toggleRow(1, 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(marks.count(), 1);
    EXPECT_TRUE(rows->data(rows->index(1), ClutterRowsModel::CheckedRole).toBool());
    model->setDownloadsAgeFilter(3);  // older than a year: nothing
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(rows->count(), 0);
}

// A table whose rows do not fit the room shows its scroll bar, not only while scrolled,
// and one whose rows fit shows none.
TEST_F(ClutterViewTest, ATableShowsAScrollBarWhenItsRowsOverflow)
{
    makeModel();
    model->setTab(1);
    show(460);
    QQuickItem* rows = QuickHost::findAll(root, u"tableRows"_s, true).value(0);
    ASSERT_NE(rows, nullptr);
    ASSERT_GT(rows->property("contentHeight").toDouble(), rows->height() + 1) << "the fixture's rows overflow";
    QQuickItem* bar = QuickHost::findAll(root, u"scrollBar"_s, true).value(0);
    ASSERT_NE(bar, nullptr);
    const QRectF shown = bar->mapRectToItem(rows, QRectF(0, 0, bar->width(), bar->height()));
    EXPECT_GT(shown.width(), 0);
    EXPECT_NEAR(shown.right(), rows->width(), 0.5);
    // The rows keep clear of it.
    const QQuickItem* firstRow = QuickHost::findAll(rows, u"clutterRow:photo.jpeg"_s, true).value(0);
    ASSERT_NE(firstRow, nullptr);
    EXPECT_LE(firstRow->mapRectToItem(rows, QRectF(0, 0, firstRow->width(), 1)).right(), shown.left());

    window->resize(1100, 1200);
    root->setHeight(1200);
    settle();
    EXPECT_TRUE(QuickHost::findAll(root, u"scrollBar"_s, true).isEmpty());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// While the room is shown, a tick once a minute measures the relative dates and the
// Downloads age limit from the clock again; the chosen files stay chosen and the tables
// are not rebuilt when only their dates moved on.
TEST_F(ClutterViewTest, AMinuteTickRenewsTheDatesAndTheDownloadsAgeLimit)
{
    QDateTime clock = QDateTime::currentDateTimeUtc().addSecs(2 * 3600);
    makeModel([&clock] { return clock; });
    model->setSizeFilter(0);
    model->setDownloadsAgeFilter(1);  // older than a month: nothing yet
    ClutterRowsModel* large = model->largeRows();
    ASSERT_EQ(large->count(), 1);
    const QString backup = home + u"/Documents/old-backup.zip"_s;
    const QDateTime modified = model->state().allLarge.value(0).modified;
    EXPECT_EQ(large->data(large->index(0), ClutterRowsModel::DetailRole).toString(), u"Modified 2 hours ago"_s);
    model->toggleRow(0, 0);
    ASSERT_EQ(model->state().selection, QSet<QString>{backup});
    EXPECT_EQ(model->downloadRows()->count(), 0);
    show();

    QObject* tick = root->findChild<QObject*>(u"dateTick"_s);
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->property("interval").toInt(), 60'000);
    EXPECT_TRUE(tick->property("running").toBool());

    QSignalSpy resets(large, &QAbstractItemModel::modelReset);
    QSignalSpy texts(large, &QAbstractItemModel::dataChanged);
    clock = clock.addDays(40);
    tick->setProperty("interval", 10);  // the next tick, without waiting a minute
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->downloadRows()->fileCount() == 2; }, Waits::patient));
    settle();

    EXPECT_EQ(large->data(large->index(0), ClutterRowsModel::DetailRole).toString(),
              DisplayText::date(u"Modified"_s, modified, clock));
    EXPECT_NE(large->data(large->index(0), ClutterRowsModel::DetailRole).toString(), u"Modified 2 hours ago"_s);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(texts.count(), 1);
    EXPECT_EQ(model->state().selection, QSet<QString>{backup});
    EXPECT_TRUE(large->data(large->index(0), ClutterRowsModel::CheckedRole).toBool());
    QQuickItem* shown = QuickHost::findAll(root, u"clutterRow:old-backup.zip"_s, true).value(0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(QuickHost::findAll(shown, u"rowDetail"_s, true).value(0)->property("text").toString(),
              DisplayText::date(u"Modified"_s, modified, clock));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// A date line is worded when it is read, against the one clock of the room: the
// Downloads tab, built by the first scan, and the Duplicates tab, built by a later one,
// tell the same file's date alike, and a while later both have moved on.
TEST_F(ClutterViewTest, EveryTabTellsItsDatesAgainstTheSameClockWhenRead)
{
    QDateTime clock = QDateTime::currentDateTimeUtc();
    ClutterViewModel& view = *makeModel([&clock] { return clock; });
    // makeModel ran both scans at one moment: scan the duplicates again two minutes on.
    clock = clock.addSecs(120);
    QCoro::waitFor(view.core().scanDuplicates());
    clock = clock.addSecs(270);

    const QString downloaded = home + u"/Downloads/photo.jpeg"_s;
    const auto lineOf = [&downloaded](ClutterRowsModel* rows) {
        for (int row = 0; row < rows->count(); ++row) {
            const QModelIndex at = rows->index(row);
            if (rows->data(at, ClutterRowsModel::PathRole).toString() == downloaded)
                return rows->data(at, ClutterRowsModel::DetailRole).toString();
        }
        return QString();
    };
    const ClutterItem* item = nullptr;
    for (const ClutterItem& listed : view.state().allDownloads) {
        if (listed.path == downloaded)
            item = &listed;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(lineOf(view.downloadRows()), DisplayText::date(u"Added"_s, ClutterFilter::addedDate(*item), clock));
    EXPECT_EQ(lineOf(view.duplicateRows()), DisplayText::date(u"Created"_s, item->created, clock));
    EXPECT_TRUE(lineOf(view.downloadRows()).endsWith(u"6 minutes ago"_s)) << lineOf(view.downloadRows()).toStdString();
    EXPECT_EQ(lineOf(view.downloadRows()).section(u' ', 1, -1), lineOf(view.duplicateRows()).section(u' ', 1, -1));
}

// Coming back to the room shows dates as of now at once, not as of the last tick.
TEST_F(ClutterViewTest, ComingBackToTheRoomShowsTheDatesAsOfNow)
{
    QDateTime clock = QDateTime::currentDateTimeUtc().addSecs(33);
    makeModel([&clock] { return clock; });
    model->setSizeFilter(0);
    show();
    const QDateTime modified = model->state().allLarge.value(0).modified;
    const auto shownLine = [this] {
        QQuickItem* row = QuickHost::findAll(root, u"clutterRow:old-backup.zip"_s, true).value(0);
        return row ? QuickHost::findAll(row, u"rowDetail"_s, true).value(0)->property("text").toString() : QString();
    };
    EXPECT_EQ(shownLine(), DisplayText::date(u"Modified"_s, modified, clock));

    root->setVisible(false);
    settle();
    clock = clock.addSecs(4 * 60 + 30);
    root->setVisible(true);
    settle();
    EXPECT_EQ(shownLine(), DisplayText::date(u"Modified"_s, modified, clock));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

TEST_F(ClutterViewTest, TheModelFollowsTheCoreOnlyWhenItsStateDiffers)
{
    makeModel();
    QSignalSpy states(model.get(), &ClutterViewModel::stateChanged);
    model->stop();
    model->stopDuplicates();
    model->setSizeFilter(model->sizeFilter());  // stored again, the same state
    EXPECT_EQ(states.count(), 0);
    model->setTab(2);
    EXPECT_EQ(model->tab(), 2);
    EXPECT_EQ(states.count(), 1);
    EXPECT_FALSE(model->state().isScanningDuplicates);  // scanned already: no second scan
    model->core().toggle(model->core().state().allDownloads.value(1));
    model->requestTrash();
    EXPECT_TRUE(model->showConfirm());
    model->cancelTrash();
    EXPECT_FALSE(model->showConfirm());
    EXPECT_EQ(model->state().selection.size(), 1);  // the choice stays
}

// Whether the item lies wholly inside the room.
testing::AssertionResult insideRoom(QQuickItem* root, QQuickItem* item)
{
    if (!item || !item->isVisible())
        return testing::AssertionFailure() << "not shown";
    const QRectF rect = item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height()));
    if (rect.top() < -0.5 || rect.left() < -0.5 || rect.right() > root->width() + 0.5 || rect.bottom() > root->height() + 0.5)
        return testing::AssertionFailure() << "lies at " << rect.left() << ".." << rect.right() << " x " << rect.top()
                                           << ".." << rect.bottom();
    return testing::AssertionSuccess();
}

// In the smallest window (the room 760 × 612), with removals held: the confirmation says
// so and offers the protected items, a removal asked anyway says why once, in the room's
// notice where it is seen (not in the rows), and the notice goes when the hold lifts.
// Before the mend the confirmation asked "Move 1 item (…) to Trash?", and the hold's five
// lines went into every chosen row, scrolled out of sight.
TEST_F(ClutterViewTest, AHeldRemovalIsSaidOnceWhereItIsSeen)
{
    showHeldWithEveryLargeFileSelected(
        u"Nothing was removed: Brimvel couldn't read its settings file, so your protected items may be "
        u"missing. Check them in Settings, then dismiss the notice at the top of the window."_s);
    ASSERT_FALSE(model->state().selection.isEmpty());

    click(find(u"trashButton"_s));
    settle();
    EXPECT_EQ(text(u"confirmationTitle"_s), u"Nothing can be removed yet"_s);
    EXPECT_EQ(text(u"confirmationAction"_s), u"Protected Items…"_s);
    QSignalSpy asked(root, SIGNAL(protectedItemsRequested()));
    click(find(u"confirmationAction"_s));
    settle();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_FALSE(model->showConfirm());
    EXPECT_TRUE(QFile::exists(home + u"/Documents/old-backup.zip"_s));

    QCoro::waitFor(model->core().trashSelected());
    settle();
    EXPECT_TRUE(QFile::exists(home + u"/Documents/old-backup.zip"_s));
    EXPECT_EQ(text(u"heldNotice"_s), *heldNow);
    EXPECT_TRUE(insideRoom(root, find(u"heldNotice"_s)));
    for (QQuickItem* note : QuickHost::findAll(root, u"rowError"_s, true))
        EXPECT_FALSE(note->isVisible()) << note->property("text").toString().toStdString();

    heldNow.reset();
    hold.recheck();
    settle();
    EXPECT_FALSE(find(u"heldNotice"_s)->isVisible());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// What lifts the hold, in each state the settings notice can be in.
struct HoldStateCase {
    const char* name;
    QString (*sentence)();
    const char* lifts;  // what the confirmation says lifts the hold
};

void PrintTo(const HoldStateCase& c, std::ostream* os)
{
    *os << c.name;
}

class HoldStates : public ClutterViewTest, public testing::WithParamInterface<HoldStateCase> {};

// The confirmation and the room's notice of a held removal say what lifts the hold in the
// state the notice is in, and follow it when that changes while the hold stays: here the
// settings become readable but set aside, then a change waits to be saved. Before the mend
// the confirmation said "then dismiss the notice" in every state, also while the notice
// offered no Dismiss or the hold would lift by itself, and the room's notice kept the
// sentence of the state it was made in.
TEST_P(HoldStates, TheConfirmationAndTheNoticeSayWhatLiftsTheHold)
{
    const HoldStateCase& c = GetParam();
    showHeldWithEveryLargeFileSelected(c.sentence());

    click(find(u"trashButton"_s));
    settle();
    EXPECT_EQ(text(u"confirmationTitle"_s), u"Nothing can be removed yet"_s);
    EXPECT_EQ(text(u"confirmationMessage"_s), RemovalHold::reasonIn(*heldNow));
    EXPECT_TRUE(text(u"confirmationMessage"_s).contains(QString::fromUtf8(c.lifts)))
        << text(u"confirmationMessage"_s).toStdString();
    EXPECT_FALSE(text(u"confirmationMessage"_s).startsWith(u"Nothing was removed"_s));
    click(find(u"confirmationCancel"_s));
    settle();

    QCoro::waitFor(model->core().trashSelected());
    settle();
    EXPECT_EQ(text(u"heldNotice"_s), *heldNow);

    // The state changes, the hold stays: both say the new state.
    for (const QString& next : {AppSettings::protectedRemovalHoldText(), AppSettings::unsavedHoldText()}) {
        if (next == *heldNow)
            continue;
        heldNow = next;
        hold.recheck();
        settle();
        EXPECT_EQ(text(u"heldNotice"_s), next);
        click(find(u"trashButton"_s));
        settle();
        EXPECT_EQ(text(u"confirmationMessage"_s), RemovalHold::reasonIn(next));
        click(find(u"confirmationCancel"_s));
        settle();
    }
    EXPECT_TRUE(QFile::exists(home + u"/Documents/old-backup.zip"_s));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Notices, HoldStates,
    testing::Values(HoldStateCase{"NotReadYet", &AppSettings::notReadHoldText, "removing works again by itself"},
                    HoldStateCase{"SetAside", &AppSettings::protectedRemovalHoldText, "then dismiss the notice"},
                    HoldStateCase{"ChangeNotSaved", &AppSettings::unsavedHoldText,
                                  "hasn't saved a change to your settings yet; once it has, dismiss the notice"}),
    [](const testing::TestParamInfo<HoldStateCase>& c) { return std::string(c.param.name); });

// A row's note (here: the item changed since the scan, and the sentence names it) keeps to
// one line at the row's height, whatever its length; the whole sentence is its tooltip.
TEST_F(ClutterViewTest, ARowsNoteKeepsToOneLineAtTheRowsHeight)
{
    const QString name = u"an-old-backup-of-the-whole-photo-library-made-before-the-move-to-the-new-disk.zip"_s;
    ASSERT_TRUE(FixtureFiles::write(home + u"/Documents/"_s + name, QByteArray(52'000'000, 'n')));
    makeModel();
    model->setSizeFilter(0);
    show(612, 760);
    for (const ClutterItem& item : model->state().allLarge)
        model->core().toggle(item);
    // Another file under the name since the scan: it is left in place, and its row says so.
    ASSERT_TRUE(QFile::remove(home + u"/Documents/"_s + name));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Documents/"_s + name, QByteArray(53'000'000, 'm')));
    QCoro::waitFor(model->core().trashSelected());
    settle();

    const QList<QQuickItem*> rows = QuickHost::findAll(root, u"clutterRow:"_s + name, true);
    ASSERT_EQ(rows.size(), 1);
    QQuickItem* note = QuickHost::findIn(rows.first(), u"rowError"_s);
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->isVisible());
    QQuickItem* sentence = QuickHost::findIn(note, u"noteText"_s);
    ASSERT_NE(sentence, nullptr);
    ASSERT_TRUE(sentence->property("text").toString().contains(name)) << sentence->property("text").toString().toStdString();
    EXPECT_EQ(sentence->property("lineCount").toInt(), 1) << sentence->property("text").toString().toStdString();
    EXPECT_DOUBLE_EQ(rows.first()->height(), 52);
    const QRectF rect = note->mapRectToItem(rows.first(), QRectF(0, 0, note->width(), note->height()));
    EXPECT_LE(rect.bottom(), 52.5) << "the note runs over the next row";
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The Duplicates tab in the smallest window with notices above the list: the room beside
// the rail is 760 × 612, less what the window's own settings notice takes at its top. The
// list keeps two whole rows, and every notice shown starts inside the room (they scroll
// where there are more than the room can hold).
struct NoticeCase {
    const char* name;
    int roomHeight;      // 612, or less with the window's settings notice above the room
    bool gone;           // a removal found one of the chosen copies already gone
    bool held;           // removals are held, and the room says so
};

class DuplicatesWithANotice : public ClutterViewTest, public testing::WithParamInterface<NoticeCase> {};

TEST_P(DuplicatesWithANotice, TheListKeepsTwoWholeRows)
{
    const NoticeCase& c = GetParam();
    ASSERT_TRUE(FixtureFiles::write(home + u"/Documents/photos/IMG_2041.jpg"_s, QByteArray(1'200'000, 'i')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Downloads/IMG_2041.jpg"_s, QByteArray(1'200'000, 'i')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Desktop/IMG_2041.jpg"_s, QByteArray(1'200'000, 'i')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Documents/archive.zip"_s, QByteArray(1'300'000, 'z')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Desktop/archive.zip"_s, QByteArray(1'300'000, 'z')));
    makeModel();
    model->setTab(2);
    show(c.roomHeight, 760);

    const auto choose = [this](const QString& path) {
        for (const ClutterItem& item : model->core().duplicateItems()) {
            if (item.path == path)
                return model->core().toggle(item);
        }
        ADD_FAILURE() << "no copy at " << path.toStdString();
    };
    if (c.gone) {
        choose(home + u"/Downloads/IMG_2041.jpg"_s);
        ASSERT_TRUE(QFile::remove(home + u"/Downloads/IMG_2041.jpg"_s));
        QCoro::waitFor(model->core().trashSelected());
        settle();
        ASSERT_TRUE(find(u"removalOutcome"_s)->isVisible());
    }
    if (c.held) {
        heldNow = u"Nothing was removed: Brimvel couldn't read its settings file, so your protected items may be "
                  u"missing. Check them in Settings, then dismiss the notice at the top of the window."_s;
        hold.recheck();
        choose(home + u"/Desktop/archive.zip"_s);
        QCoro::waitFor(model->core().trashSelected());
        settle();
        ASSERT_TRUE(find(u"heldNotice"_s)->isVisible());
    }

    EXPECT_GE(wholeRows(root), 2) << "the list is " << find(u"tableRows"_s)->height() << " points tall";
    for (const QString& name : {u"removalOutcome"_s, u"heldNotice"_s}) {
        QQuickItem* notice = find(name);
        if (!notice->isVisible())
            continue;
        const QRectF rect = notice->mapRectToItem(root, QRectF(0, 0, notice->width(), notice->height()));
        EXPECT_LT(rect.top(), find(u"tableRows"_s)->mapToItem(root, QPointF(0, 0)).y()) << name.toStdString();
        EXPECT_GE(rect.top(), -0.5) << name.toStdString();
    }
    EXPECT_TRUE(insideRoom(root, find(u"trashButton"_s)));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Notices, DuplicatesWithANotice,
                         testing::Values(NoticeCase{"SettingsNotice", 612 - 112, false, false},
                                         NoticeCase{"AlreadyGone", 612, true, false},
                                         NoticeCase{"SettingsNoticeGoneAndHeld", 612 - 112, true, true}),
                         [](const testing::TestParamInfo<NoticeCase>& c) { return std::string(c.param.name); });

// In the smallest window beside the settings notice, the room's notices scroll in what the
// list leaves them: why removals are held, above what an earlier removal left undone. The
// user has scrolled them down to the latter and asks again: the held removal's notice
// comes into view, its start first. Before the mend it stood above the scrolled notices,
// out of sight.
TEST_F(ClutterViewTest, AHeldRemovalsNoticeComesIntoViewWhereTheNoticesScroll)
{
    ASSERT_TRUE(FixtureFiles::write(home + u"/Documents/photos/IMG_2041.jpg"_s, QByteArray(1'200'000, 'i')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Downloads/IMG_2041.jpg"_s, QByteArray(1'200'000, 'i')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Desktop/IMG_2041.jpg"_s, QByteArray(1'200'000, 'i')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Documents/archive.zip"_s, QByteArray(1'300'000, 'z')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Desktop/archive.zip"_s, QByteArray(1'300'000, 'z')));
    makeModel();
    model->setTab(2);
    show(612 - 112, 760);
    const auto choose = [this](const QString& path) {
        for (const ClutterItem& item : model->core().duplicateItems()) {
            if (item.path == path)
                return model->core().toggle(item);
        }
        ADD_FAILURE() << "no copy at " << path.toStdString();
    };
    choose(home + u"/Downloads/IMG_2041.jpg"_s);
    ASSERT_TRUE(QFile::remove(home + u"/Downloads/IMG_2041.jpg"_s));
    QCoro::waitFor(model->trashConfirmed());
    heldNow = u"Nothing was removed: Brimvel couldn't read its settings file, so your protected items may be "
              u"missing. Check them in Settings, then dismiss the notice at the top of the window."_s;
    hold.recheck();
    choose(home + u"/Desktop/archive.zip"_s);
    QCoro::waitFor(model->trashConfirmed());
    settle();
    QQuickItem* notices = find(u"notices"_s);
    QQuickItem* held = find(u"heldNotice"_s);
    ASSERT_NE(notices, nullptr);
    ASSERT_TRUE(held->isVisible());
    ASSERT_TRUE(find(u"removalOutcome"_s)->isVisible());
    ASSERT_TRUE(notices->property("interactive").toBool()) << "the notices do not scroll here";

    // The user reads the notices' end, and asks again.
    notices->setProperty("contentY", notices->property("contentHeight").toReal() - notices->height());
    settle();
    ASSERT_GT(notices->property("contentY").toReal(), held->height() - 1);
    QCoro::waitFor(model->trashConfirmed());
    settle();

    const QRectF rect = held->mapRectToItem(notices, QRectF(0, 0, held->width(), held->height()));
    EXPECT_NEAR(rect.top(), 0, 0.5) << "the held notice lies at " << rect.top() << ".." << rect.bottom() << " of "
                                    << notices->height();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The protected paths cannot be read just when the removal reads them again: the room's
// notice says so whole in the smallest window, beside the window's settings notice, every
// line of it within the notice (the notices scroll where they would take the list's rows).
// Before the mend it showed two lines ending "…whether you protected any of these…", and
// "Try again in a moment." could not be read anywhere.
TEST_F(ClutterViewTest, ASettingsFileNotReadJustNowIsSaidWhole)
{
    makeModel();
    model->setSizeFilter(0);
    show(612 - 112, 760);
    for (const ClutterItem& item : model->state().allLarge)
        model->core().toggle(item);
    protectedUnread = true;
    QCoro::waitFor(model->trashConfirmed());
    settle();

    QQuickItem* notice = find(u"heldNotice"_s);
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->isVisible());
    QQuickItem* sentence = QuickHost::findIn(notice, u"noticeText"_s);
    ASSERT_NE(sentence, nullptr);
    EXPECT_EQ(sentence->property("text").toString(), AppSettings::unreadNowHoldText());
    EXPECT_FALSE(sentence->property("truncated").toBool()) << "the notice is cut";
    const QRectF rect = sentence->mapRectToItem(notice, QRectF(0, 0, sentence->width(), sentence->height()));
    EXPECT_GE(rect.top(), -0.5);
    EXPECT_LE(rect.bottom(), notice->height() + 0.5) << "the sentence runs past its notice";
    // What the list leaves the notices scrolls: the notice's end can be brought into view.
    QQuickItem* notices = find(u"notices"_s);
    const qreal reach = notices->property("contentHeight").toReal() - notices->height();
    const QRectF inNotices = notice->mapRectToItem(notices->property("contentItem").value<QQuickItem*>(),
                                                   QRectF(0, 0, notice->width(), notice->height()));
    EXPECT_LE(inNotices.bottom() - notices->height(), std::max<qreal>(0, reach) + 0.5);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// Names and folders of the Duplicates tab are cut only when they do not fit: short ones
// stand whole in the smallest window, and a long name gives way to a short folder, cut in
// its middle so its extension stays.
TEST_F(ClutterViewTest, DuplicateNamesAndFoldersAreCutOnlyWhenTheyDoNotFit)
{
    const QString longName = u"the-whole-photo-library-exported-before-the-move-to-the-new-disk.jpg"_s;
    // The fixture folder is the home here, so the folders read as the user's do ("~/Downloads").
    const PathRoots before = PathRoots::current();
    PathRoots::setCurrent({home, before.root, before.temp});
    const std::unique_ptr<const PathRoots, void (*)(const PathRoots*)> restore(&before, [](const PathRoots* roots) {
        PathRoots::setCurrent(*roots);
    });
    ASSERT_TRUE(FixtureFiles::write(home + u"/Documents/photos/IMG_2041.jpg"_s, QByteArray(1'200'000, 'i')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Downloads/IMG_2041.jpg"_s, QByteArray(1'200'000, 'i')));
    makeModel();
    model->setTab(2);
    show(612, 760);

    const auto shown = [this](const QString& row, const QString& part) -> QQuickItem* {
        QQuickItem* item = QuickHost::findAll(root, u"clutterRow:"_s + row, true).value(0);
        return item ? QuickHost::findIn(item, part) : nullptr;
    };
    for (const QString& row : {u"IMG_2041.jpg"_s, u"photo.jpeg"_s}) {
        QQuickItem* name = shown(row, u"rowName"_s);
        ASSERT_NE(name, nullptr) << row.toStdString();
        EXPECT_FALSE(name->property("truncated").toBool()) << row.toStdString() << " is cut";
    }
    for (QQuickItem* label : QuickHost::findAll(root, u"linkLabel"_s, true)) {
        if (label->isVisible()) {
            EXPECT_FALSE(label->property("truncated").toBool())
                << label->property("text").toString().toStdString() << " is cut";
        }
    }

    ASSERT_TRUE(FixtureFiles::write(home + u"/Documents/"_s + longName, QByteArray(1'100'000, 'l')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Desktop/"_s + longName, QByteArray(1'100'000, 'l')));
    QCoro::waitFor(model->core().scanDuplicates());
    settle();
    QQuickItem* name = shown(longName, u"rowName"_s);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->property("truncated").toBool());
    EXPECT_EQ(name->property("elide").toInt(), int(Qt::ElideMiddle));
    QQuickItem* folder = shown(longName, u"linkLabel"_s);
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(folder->property("truncated").toBool()) << folder->property("text").toString().toStdString();
    EXPECT_FALSE(shown(u"IMG_2041.jpg"_s, u"rowName"_s)->property("truncated").toBool());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The column titles stand over their columns' texts, in each tab, however the Duplicates
// tab shares its width between names and folders.
class ClutterColumns : public ClutterViewTest, public testing::WithParamInterface<int> {};

TEST_P(ClutterColumns, TitlesLineUpWithTheirTexts)
{
    ASSERT_TRUE(FixtureFiles::write(home + u"/Documents/photos/IMG_2041.jpg"_s, QByteArray(1'200'000, 'i')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Downloads/IMG_2041.jpg"_s, QByteArray(1'200'000, 'i')));
    makeModel();
    model->setSizeFilter(0);
    model->setTab(GetParam());
    show(612, 760);

    QQuickItem* row = nullptr;
    const std::function<void(QQuickItem*)> firstRow = [&](QQuickItem* item) {
        if (row || !item->isVisible())
            return;
        if (item->objectName().startsWith(u"clutterRow:"_s))
            row = item;
        for (QQuickItem* child : item->childItems())
            firstRow(child);
    };
    firstRow(root);
    ASSERT_NE(row, nullptr);
    const auto leftOf = [this](QQuickItem* item) { return item ? item->mapToItem(root, QPointF(0, 0)).x() : -1000.0; };
    const struct {
        const char* title;
        QQuickItem* text;
    } columns[] = {{"nameTitle", QuickHost::findIn(row, u"rowName"_s)},
                   {"folderTitle", QuickHost::findIn(row, u"linkLabel"_s)},
                   {"sizeTitle", QuickHost::findIn(row, u"rowSize"_s)},
                   {"dateTitle", QuickHost::findIn(row, u"rowDetail"_s)}};
    for (const auto& column : columns) {
        ASSERT_NE(column.text, nullptr) << column.title;
        EXPECT_NEAR(leftOf(find(QString::fromLatin1(column.title))), leftOf(column.text), 1.0) << column.title;
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tabs, ClutterColumns, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& tab) {
                             return std::string(tab.param == 0 ? "LargeAndOld" : tab.param == 1 ? "Downloads" : "Duplicates");
                         });

struct OutcomeCase {
    const char* name;
    QStringList kept;     // Downloads items protected when the removal comes to them
    QStringList gone;     // Downloads items removed before it
    const char* line;     // the room's line after it; "" for none
    QStringList changed;  // Downloads items replaced by another file since the scan: they fail
};

void PrintTo(const OutcomeCase& value, std::ostream* out)
{
    *out << value.name;
}

class ClutterRemovalOutcome : public ClutterViewTest, public testing::WithParamInterface<OutcomeCase> {};

// What a removal left undone is counted on the room's line above the list, failures, items
// found protected and items found gone alike: a row may lie out of sight. An item found
// protected is said as such, never as a failure, and what the same removal moved is said
// before it, with its size. Before the mend the line named only what was gone, and a
// failure showed on its row alone; later the line said of a protected item that it "could
// not be moved", and only its row said why; then the line named only what stayed, never
// the bytes that went to the Trash beside it.
TEST_P(ClutterRemovalOutcome, TheRoomsLineCountsWhatFailedAndWhatWasGone)
{
    const OutcomeCase& c = GetParam();
    ASSERT_TRUE(FixtureFiles::write(home + u"/Downloads/notes.zip"_s, QByteArray(300'000, 'n')));
    makeModel();
    model->setTab(1);
    show(612, 760);
    for (const ClutterItem& item : model->state().allDownloads) {
        if (QStringList{u"setup.dmg"_s, u"notes.zip"_s, u"photo.jpeg"_s}.contains(item.name))
            model->core().toggle(item);
    }
    ASSERT_EQ(model->state().selection.size(), 3);
    for (const QString& name : c.kept)
        protectedNow << home + u"/Downloads/"_s + name;
    for (const QString& name : c.gone)
        ASSERT_TRUE(QFile::remove(home + u"/Downloads/"_s + name));
    for (const QString& name : c.changed) {
        // Another file in its place (made first, so that it never takes the old one's inode).
        const QString path = home + u"/Downloads/"_s + name;
        ASSERT_TRUE(FixtureFiles::write(path + u".new"_s, QByteArray(1000, 'c')));
        ASSERT_EQ(std::rename(QFile::encodeName(path + u".new"_s).constData(), QFile::encodeName(path).constData()), 0);
    }
    QCoro::waitFor(model->core().trashSelected());
    settle();

    EXPECT_EQ(model->outcomeNotice(), QString::fromUtf8(c.line));
    QQuickItem* notice = find(u"removalOutcome"_s);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->isVisible(), !QString::fromUtf8(c.line).isEmpty());
    if (notice->isVisible()) {
        EXPECT_EQ(QuickHost::findIn(notice, u"noticeText"_s)->property("text").toString(), QString::fromUtf8(c.line));
    }
    EXPECT_EQ(model->state().errors.size(), c.kept.size() + c.changed.size());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClutterRemovalOutcome,
    testing::Values(
        OutcomeCase{"EverythingMoved", {}, {}, ""},
        OutcomeCase{"OneKept", {u"notes.zip"_s}, {},
                    "2 items (3.5 MB) were moved to the Trash. “notes.zip” is a protected item, so it was left in "
                    "place."},
        OutcomeCase{"TwoKept", {u"notes.zip"_s, u"photo.jpeg"_s}, {},
                    "“setup.dmg” (2 MB) was moved to the Trash. 2 protected items were left in place."},
        OutcomeCase{"EveryoneKept", {u"notes.zip"_s, u"photo.jpeg"_s, u"setup.dmg"_s}, {},
                    "3 protected items were left in place."},
        OutcomeCase{"OneKeptOneGone", {u"notes.zip"_s}, {u"setup.dmg"_s},
                    "“photo.jpeg” (1.5 MB) was moved to the Trash. “notes.zip” is a protected item, so it was left "
                    "in place. “setup.dmg” was already gone."},
        OutcomeCase{"OneGone", {}, {u"setup.dmg"_s},
                    "2 items (1.8 MB) were moved to the Trash. “setup.dmg” was already gone."},
        OutcomeCase{"OneFailed", {}, {},
                    "2 items (2.3 MB) were moved to the Trash. “photo.jpeg” could not be moved to the Trash.",
                    {u"photo.jpeg"_s}},
        OutcomeCase{"TwoFailed", {}, {},
                    "“setup.dmg” (2 MB) was moved to the Trash. 2 items could not be moved to the Trash.",
                    {u"notes.zip"_s, u"photo.jpeg"_s}},
        OutcomeCase{"OneFailedOneKeptOneGone", {u"notes.zip"_s}, {u"setup.dmg"_s},
                    "“photo.jpeg” could not be moved to the Trash. “notes.zip” is a protected item, so it was left in "
                    "place. “setup.dmg” was already gone.",
                    {u"photo.jpeg"_s}}),
    [](const testing::TestParamInfo<OutcomeCase>& c) { return std::string(c.param.name); });

// A removal of a file and a protected one, chosen on each tab, in the smallest window: the
// room's line names both, what went to the Trash with its size and what stayed and why.
// Before the mend it said only "… is a protected item, so it was left in place.".
struct MixedCase {
    const char* name;
    int tab;
    const char* extra;   // a file written for the case, under the home; "" for none
    qint64 extraBytes;
    char extraByte;      // what it is made of ('s' is the fixture's setup.dmg)
    const char* moved;   // the chosen file that goes, under the home
    const char* kept;    // the chosen file that is protected when the removal comes to it
    const char* line;
};

void PrintTo(const MixedCase& value, std::ostream* out)
{
    *out << value.name;
}

class ClutterMixedRemoval : public ClutterViewTest, public testing::WithParamInterface<MixedCase> {
protected:
    // The room in the smallest window on the case's tab; both files chosen there, the kept
    // one protected just before the removal, which runs.
    void removeBoth(const MixedCase& c)
    {
        if (*c.extra) {
            ASSERT_TRUE(FixtureFiles::write(home + u'/' + QString::fromUtf8(c.extra),
                                            QByteArray(c.extraBytes, c.extraByte)));
        }
        makeModel();
        model->setSizeFilter(0);
        model->setTab(c.tab);
        show(612, 760);
        // The tab's own rows: the large files, the Downloads, the copies of each group.
        QList<ClutterItem> rows = c.tab == 0 ? model->state().allLarge : model->state().allDownloads;
        if (c.tab == 2) {
            rows.clear();
            for (const DuplicateGroup& group : model->state().duplicateGroups)
                rows += group.items;
        }
        for (const char* chosen : {c.moved, c.kept}) {
            const QString path = home + u'/' + QString::fromUtf8(chosen);
            const auto row =
                std::find_if(rows.cbegin(), rows.cend(), [&](const ClutterItem& item) { return item.path == path; });
            ASSERT_NE(row, rows.cend()) << chosen << " is not listed on the tab";
            model->core().toggle(*row);
        }
        ASSERT_EQ(model->state().selection.size(), 2);
        protectedNow << home + u'/' + QString::fromUtf8(c.kept);
        QCoro::waitFor(model->core().trashSelected());
        settle();
    }
};

TEST_P(ClutterMixedRemoval, TheRoomsLineSaysWhatMovedAndWhatStayed)
{
    const MixedCase& c = GetParam();
    removeBoth(c);
    if (HasFatalFailure())
        return;

    EXPECT_FALSE(QFile::exists(home + u'/' + QString::fromUtf8(c.moved)));
    EXPECT_TRUE(QFile::exists(home + u'/' + QString::fromUtf8(c.kept)));
    QQuickItem* notice = find(u"removalOutcome"_s);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(QuickHost::findIn(notice, u"noticeText"_s)->property("text").toString(), QString::fromUtf8(c.line));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// One removal on each tab, of a file and a protected one.
const auto mixedRemovals = testing::Values(
        MixedCase{"LargeAndOld", 0, "Desktop/recording.mov", 52'000'000, 'r', "Documents/old-backup.zip",
                  "Desktop/recording.mov",
                  "“old-backup.zip” (51 MB) was moved to the Trash. “recording.mov” is a protected item, so it was "
                  "left in place."},
        MixedCase{"Downloads", 1, "Downloads/report.pdf", 4'000'000, 'p', "Downloads/report.pdf", "Downloads/setup.dmg",
                  "“report.pdf” (4 MB) was moved to the Trash. “setup.dmg” is a protected item, so it was left in "
                  "place."},
        MixedCase{"Duplicates", 2, "Documents/setup.dmg", 2'000'000, 's', "Downloads/photo.jpeg", "Documents/setup.dmg",
                  "“photo.jpeg” (1.5 MB) was moved to the Trash. “setup.dmg” is a protected item, so it was left in "
                  "place."});

std::string mixedName(const testing::TestParamInfo<MixedCase>& c)
{
    return c.param.name;
}

INSTANTIATE_TEST_SUITE_P(Tabs, ClutterMixedRemoval, mixedRemovals, mixedName);

// The same removals in the smallest window: the row left in place says so whole
// ("Protected: left in place"), in the Duplicates tab's narrow name column too, and the
// note's tool tip opens below the pointer, leaving the file's name in sight. Before the
// mend the Duplicates tab cut the note to "Protected: left in p…", and the tool tip, which
// stood above the note, covered the name on every tab.
// The row that lists `path` (the Duplicates tab lists other copies of its name), or null.
QQuickItem* rowOf(QQuickItem* root, const QString& path)
{
    for (QQuickItem* candidate : QuickHost::findAll(root, u"clutterRow:"_s + path.section(u'/', -1), true)) {
        if (candidate->property("path").toString() == path)
            return candidate;
    }
    return nullptr;
}

// Whether the row shows the note of a copy a removal left for its protection, whole; the
// note itself through `shown`.
testing::AssertionResult saysProtectedWhole(QQuickItem* row, QQuickItem** shown = nullptr)
{
    QQuickItem* note = QuickHost::findIn(row, u"rowError"_s);
    if (!note || !note->isVisible())
        return testing::AssertionFailure() << "the row shows no note";
    QQuickItem* sentence = QuickHost::findIn(note, u"noteText"_s);
    if (!sentence)
        return testing::AssertionFailure() << "the note has no sentence";
    if (const QString text = sentence->property("text").toString(); text != u"Protected: left in place"_s)
        return testing::AssertionFailure() << "the note says " << text.toStdString();
    if (sentence->property("truncated").toBool())
        return testing::AssertionFailure() << "the note is " << sentence->width() << " points wide, its sentence "
                                           << sentence->property("implicitWidth").toReal();
    if (shown)
        *shown = note;
    return testing::AssertionSuccess();
}

class ClutterKeptRow : public ClutterMixedRemoval {};

TEST_P(ClutterKeptRow, SaysWhyWholeAndItsToolTipLeavesTheNameInSight)
{
    const MixedCase& c = GetParam();
    removeBoth(c);
    if (HasFatalFailure())
        return;
    const QString kept = home + u'/' + QString::fromUtf8(c.kept);

    // The row of the copy left in place (the Duplicates tab lists another of that name).
    QQuickItem* row = rowOf(root, kept);
    ASSERT_NE(row, nullptr);
    QQuickItem* note = nullptr;
    ASSERT_TRUE(saysProtectedWhole(row, &note));

    // The note's own tool tip, the one whose words are the note's.
    QObject* tip = nullptr;
    for (QObject* child : note->findChildren<QObject*>()) {
        if (QByteArray(child->metaObject()->className()).startsWith("LuminousToolTip"))
            tip = child;
    }
    ASSERT_NE(tip, nullptr);
    QTest::mouseMove(window.get(), note->mapToScene(QPointF(40, note->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([tip] { return tip->property("opened").toBool(); }, Waits::patient));
    settle();
    const QRectF box = QuickHost::toolTipBox(tip);
    ASSERT_FALSE(box.isEmpty());
    QQuickItem* name = QuickHost::findIn(row, u"rowName"_s);
    ASSERT_NE(name, nullptr);
    const QRectF nameBox = name->mapRectToScene(QRectF(0, 0, name->width(), name->height()));
    EXPECT_FALSE(box.intersects(nameBox)) << "the tool tip lies at " << box.top() << ".." << box.bottom()
                                          << ", the name at " << nameBox.top() << ".." << nameBox.bottom();
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tabs, ClutterKeptRow, mixedRemovals, mixedName);

// A removal that takes rows away leaves the list where the user had scrolled it: a row
// that failed stays in sight with its sentence. Before the mend the list was rebuilt and
// jumped to its top, leaving "Could not move…" on a row scrolled out of sight.
TEST_F(ClutterViewTest, ARemovalLeavesTheListWhereItWasScrolled)
{
    QQuickItem* list = showALongList();
    ASSERT_NE(list, nullptr);
    const auto contentY = [list] { return list->property("contentY").toDouble(); };
    list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
    settle();
    const double scrolled = contentY();
    ASSERT_GT(scrolled, 200);

    // The last row, in sight, fails (protected); the first one, out of sight, was gone.
    const QList<ClutterRowsModel::Row>& rows = model->downloadRows()->rows();
    const ClutterItem last = rows.constLast().item;
    ClutterItem first;
    for (const ClutterRowsModel::Row& row : rows) {
        if (!row.isGroup) {
            first = row.item;
            break;
        }
    }
    ASSERT_NE(first.path, last.path);
    model->core().toggle(first);
    model->core().toggle(last);
    protectedNow << last.path;
    ASSERT_TRUE(QFile::remove(first.path));
    const int before = model->downloadRows()->fileCount();
    QCoro::waitFor(model->core().trashSelected());
    settle();

    ASSERT_EQ(model->downloadRows()->fileCount(), before - 1);
    // Near where it was: the rows that went above (the file and its group's header) and the
    // list's estimate of its height move it by a few rows at most.
    EXPECT_GT(contentY(), scrolled - 3 * 52) << "the list jumped from " << scrolled << " to " << contentY();
    QQuickItem* failed = find(u"clutterRow:"_s + last.name);
    ASSERT_NE(failed, nullptr);
    const QRectF rect = failed->mapRectToItem(list, QRectF(0, 0, failed->width(), failed->height()));
    EXPECT_TRUE(rect.top() >= -0.5 && rect.bottom() <= list->height() + 0.5)
        << "the failed row lies at " << rect.top() << ".." << rect.bottom() << " of " << list->height();
    EXPECT_TRUE(QuickHost::findIn(failed, u"rowError"_s)->isVisible());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// In the smallest window, where a long name and a long folder leave the name column about
// a third of the room, the "Keep" mark never cuts a short name that the column shows whole
// without it: it stands under the name instead. Before the mend "IMG_2041.jpg" read
// "IMG_…jpg" beside the mark, with free space in its folder column.
TEST_F(ClutterViewTest, TheKeepMarkNeverCutsANameThatFitsAlone)
{
    const QString longName = u"an-old-backup-of-the-whole-photo-library-before-the-move.zip"_s;
    const QString longFolder = u"/Documents/Client Projects/Harbour Renovation 2024/Exports"_s;
    ASSERT_TRUE(FixtureFiles::write(home + u"/Documents/"_s + longName, QByteArray(1'100'000, 'l')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Desktop/"_s + longName, QByteArray(1'100'000, 'l')));
    ASSERT_TRUE(FixtureFiles::write(home + longFolder + u"/IMG_2041.jpg"_s, QByteArray(1'200'000, 'i')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Desktop/IMG_2041.jpg"_s, QByteArray(1'200'000, 'i')));
    makeModel();
    model->setTab(2);
    show(612, 760);

    QList<QQuickItem*> keepers;
    for (QQuickItem* row : QuickHost::findAll(root, u"clutterRow:IMG_2041.jpg"_s, true)) {
        if (row->property("keeps").toBool())
            keepers << row;
    }
    ASSERT_EQ(keepers.size(), 1);
    QQuickItem* row = keepers.first();
    QQuickItem* name = QuickHost::findIn(row, u"rowName"_s);
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(name->property("truncated").toBool())
        << "the name is " << name->width() << " points wide, it needs " << name->property("implicitWidth").toDouble();
    QQuickItem* mark = nullptr;
    for (QQuickItem* item : QuickHost::findAll(row, u"keepMark"_s, true))
        mark = item;
    ASSERT_NE(mark, nullptr) << "the copy that stays is not marked";
    const QRectF markRect = mark->mapRectToItem(row, QRectF(0, 0, mark->width(), mark->height()));
    const QRectF nameRect = name->mapRectToItem(row, QRectF(0, 0, name->width(), name->height()));
    EXPECT_FALSE(markRect.intersects(nameRect));
    EXPECT_GE(markRect.top(), -0.5);
    EXPECT_LE(markRect.bottom(), row->height() + 0.5);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// In the smallest window, where long names and long folders leave the Duplicates tab's name
// column about a third of what the row shares, a copy a removal left for its protection
// still says so whole ("Protected: left in place"): the note's width is the least the name
// column keeps. Before the mend the column kept its third, and the note read "Protected:
// left in p…".
TEST_F(ClutterViewTest, TheProtectedNoteStaysWholeBesideLongNamesAndFolders)
{
    const QString longName = u"an-old-backup-of-the-whole-photo-library-before-the-move.zip"_s;
    const QString longFolder = u"/Documents/Client Projects/Harbour Renovation 2024/Exports"_s;
    ASSERT_TRUE(FixtureFiles::write(home + longFolder + u'/' + longName, QByteArray(1'100'000, 'l')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Desktop/"_s + longName, QByteArray(1'100'000, 'l')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Documents/"_s + longName, QByteArray(1'100'000, 'l')));
    ASSERT_TRUE(FixtureFiles::write(home + longFolder + u"/IMG_2041.jpg"_s, QByteArray(1'200'000, 'i')));
    ASSERT_TRUE(FixtureFiles::write(home + u"/Desktop/IMG_2041.jpg"_s, QByteArray(1'200'000, 'i')));
    makeModel();
    model->setTab(2);
    show(612, 760);
    const QString kept = home + longFolder + u"/IMG_2041.jpg"_s;
    const QString moved = home + u"/Desktop/"_s + longName;
    for (const DuplicateGroup& group : model->state().duplicateGroups) {
        for (const ClutterItem& copy : group.items) {
            if (copy.path == kept || copy.path == moved)
                model->core().toggle(copy);
        }
    }
    ASSERT_EQ(model->state().selection.size(), 2);
    protectedNow << kept;
    QCoro::waitFor(model->core().trashSelected());
    settle();

    QQuickItem* row = rowOf(root, kept);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(saysProtectedWhole(row));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// In the smallest window, on a Downloads list long enough to scroll (its scroll bar takes
// its width from the rows), a file a removal left for its protection still says so whole
// ("Protected: left in place"): the folder column gives the note what it needs. Before the
// mend the note read "Protected: left in p…".
TEST_F(ClutterViewTest, TheProtectedNoteStaysWholeOnADownloadsListThatScrolls)
{
    for (int i = 0; i < 24; ++i)
        ASSERT_TRUE(FixtureFiles::write(home + u"/Downloads/file-%1.bin"_s.arg(i, 2, 10, QChar(u'0')),
                                        QByteArray(10'000, 'f')));
    makeModel();
    model->setTab(1);
    show(612, 760);
    QQuickItem* list = find(u"tableRows"_s);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->property("contentHeight").toDouble(), list->height()) << "the fixture's rows overflow";

    const QString kept = home + u"/Downloads/setup.dmg"_s;
    const QString moved = home + u"/Downloads/photo.jpeg"_s;
    for (const ClutterItem& item : model->state().allDownloads) {
        if (item.path == kept || item.path == moved)
            model->core().toggle(item);
    }
    ASSERT_EQ(model->state().selection.size(), 2);
    protectedNow << kept;
    QCoro::waitFor(model->core().trashSelected());
    settle();
    ASSERT_FALSE(QFile::exists(moved));

    // The kept file's row, brought into sight.
    const QList<ClutterRowsModel::Row>& rows = model->downloadRows()->rows();
    const auto at = std::find_if(rows.cbegin(), rows.cend(),
                                 [&](const ClutterRowsModel::Row& row) { return !row.isGroup && row.item.path == kept; });
    ASSERT_NE(at, rows.cend());
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, int(at - rows.cbegin())), Q_ARG(int, 2));
    settle();
    ASSERT_GT(list->property("contentHeight").toDouble(), list->height()) << "the list no longer scrolls";
    QQuickItem* row = rowOf(root, kept);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(saysProtectedWhole(row));
    // The narrower folder column still lines up with its title.
    QQuickItem* folder = QuickHost::findIn(row, u"linkLabel"_s);
    ASSERT_NE(folder, nullptr);
    EXPECT_NEAR(find(u"folderTitle"_s)->mapToItem(root, QPointF(0, 0)).x(), folder->mapToItem(root, QPointF(0, 0)).x(), 1.0);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The list moves under a pointer that rests on a row's folder between two of the window's
// passes over what lies under the pointer, as where frames come fewer than the scroll's
// steps: a step puts another row's folder under the pointer, the wheel is turned there,
// and the scroll takes that row out of view before the next frame. Only the folder under
// the pointer shows its whole path, and none once the pointer has left the list. Before,
// the row the wheel was turned over kept its tool tip open over the rows, and after.
TEST_F(ClutterViewTest, AFoldersToolTipGoesWhenTheListScrollsItsRowAway)
{
    QQuickItem* list = showALongList();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->property("contentHeight").toDouble(), 3 * list->height()) << "the fixture's rows overflow";
    // The folders under the point, a folder's tool tip, and the paths the tool tips on
    // screen show.
    const auto foldersAt = [this](QPoint point) {
        QList<QQuickItem*> found;
        for (QQuickItem* link : QuickHost::findAll(root, u"folderLink"_s, true)) {
            if (link->contains(link->mapFromScene(point)))
                found << link;
        }
        return found;
    };
    const auto tipOf = [](QQuickItem* link) { return link->findChild<QObject*>(u"folderToolTip"_s); };
    const auto shownTips = [this] {
        QStringList texts;
        for (QQuickItem* text : QuickHost::findAll(window->contentItem(), u"toolTipText"_s, true))
            texts << text->property("text").toString();
        return texts;
    };
    const auto opened = [&tipOf](QQuickItem* link) { return tipOf(link)->property("opened").toBool(); };

    // The folders of the files in sight, from the top.
    QList<QQuickItem*> links;
    for (QQuickItem* link : QuickHost::findAll(list, u"folderLink"_s, true)) {
        if (link->mapToItem(list, QPointF()).y() >= 0)
            links << link;
    }
    const auto top = [list](QQuickItem* link) { return link->mapToItem(list, QPointF()).y(); };
    std::sort(links.begin(), links.end(), [&top](QQuickItem* one, QQuickItem* other) { return top(one) < top(other); });
    ASSERT_GE(links.size(), 4);
    QQuickItem* first = links[0];
    const QPoint pointer = first->mapToScene(QPointF(first->width() / 2, first->height() / 2)).toPoint();
    QTest::mouseMove(window.get(), pointer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened(first); }, Waits::patient));

    // No frame comes between these steps.
    QQuickItem* turned = links[3];
    list->setProperty("contentY", list->property("contentY").toDouble() + top(turned) - top(first));
    ASSERT_EQ(foldersAt(pointer), QList<QQuickItem*>{turned});
    QuickHost::turnWheel(window.get(), pointer);
    // Due a tenth of a second after any tool tip that began to wait by the wheel.
    const auto due = std::make_shared<bool>(false);
    QTimer::singleShot(tipOf(turned)->property("delay").toInt() + 100, window.get(), [due] { *due = true; });
    QMetaObject::invokeMethod(list, "cancelFlick");
    list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());

    ASSERT_TRUE(QTest::qWaitFor([due] { return *due; }, Waits::patient));
    QStringList under;
    for (QQuickItem* link : foldersAt(pointer))
        under << tipOf(link)->property("text").toString();
    for (const QString& shown : shownTips())
        EXPECT_TRUE(under.contains(shown)) << shown.toStdString() << " shows, the pointer is over "
                                           << under.join(u", ").toStdString();

    QTest::mouseMove(window.get(), find(u"toolbar"_s)->mapToScene(QPointF(4, 4)).toPoint());
    for (QQuickItem* link : foldersAt(pointer))
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened(link); }, Waits::patient));
    EXPECT_EQ(shownTips(), QStringList()) << "with the pointer out of the list";
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The smallest window (980 × 640): the room beside the rail below the window's settings
// notice, as the window places them. A long notice arrives while the room shows the Large
// & Old list, and goes again. In every frame the window draws (read as it hands its items
// to the renderer, once it has laid them out) the room shows its artwork exactly where its
// height leaves the content below the artwork's header what the content needs (the list's
// two rows), the list shows two whole rows and the bar with Move to Trash stays within the
// room. Before the mend the room weighed its artwork only after the frame in which the
// notice took its height: that frame showed the artwork over 277 points where the content
// needs 300, and the bar ended 23 points below the room's content.
TEST_F(ClutterViewTest, TheArtworkFollowsTheRoomsHeightInEveryFrame)
{
    for (const QString& name : {u"/Documents/a.mov"_s, u"/Desktop/b.mov"_s, u"/Documents/c.mov"_s})
        ASSERT_TRUE(FixtureFiles::write(home + name, QByteArray(51'000'000, 'm')));
    makeModel();
    model->setSizeFilter(0);
    engine->rootContext()->setContextProperty(u"clutterModel"_s, model.get());
    load(u"Item {\n"
         "    anchors.fill: parent\n"
         "    SettingsNotice { objectName: \"windowNotice\"; id: notice; x: 16; y: 12; width: parent.width - 32\n"
         "                     height: implicitHeight }\n"
         "    ClutterView { y: notice.visible ? notice.y + notice.height : 0; width: parent.width\n"
         "                  height: parent.height - y; model: clutterModel }\n"
         "}"_s,
         760, 612);
    settle();
    QQuickItem* artwork = find(u"roomObject"_s);
    ASSERT_NE(artwork, nullptr);
    QQuickItem* scaffold = artwork->parentItem();
    QQuickItem* notice = find(u"windowNotice"_s);
    QQuickItem* content = find(u"roomContent"_s);
    QQuickItem* bottomBar = find(u"bottomBar"_s);
    ASSERT_NE(bottomBar, nullptr);
    ASSERT_TRUE(artwork->isVisible()) << "the room without a notice has room for its artwork";

    const auto everyFrame = [&](const char* when) {
        int drawn = 0;
        const QMetaObject::Connection reading = QObject::connect(
            window.get(), &QQuickWindow::beforeSynchronizing, window.get(),
            [&] {
                const qreal below = scaffold->height() - (24 + 156 + 20 + 32);
                const qreal needed = scaffold->property("contentMinimumHeight").toReal();
                EXPECT_EQ(artwork->isVisible(), below >= needed)
                    << when << ", frame " << drawn << ": the notice " << notice->height() << " points tall, the artwork "
                    << (artwork->isVisible() ? "shown" : "dropped") << " over " << below
                    << " points where the content needs " << needed;
                EXPECT_GE(wholeRows(root), 2) << when << ", frame " << drawn << ": the list "
                                              << find(u"tableRows"_s)->height() << " points tall";
                const QRectF bar = bottomBar->mapRectToItem(content, QRectF(0, 0, bottomBar->width(), bottomBar->height()));
                EXPECT_LE(bar.bottom(), content->height() + 0.5)
                    << when << ", frame " << drawn << ": the bar with Move to Trash ends " << bar.bottom() - content->height()
                    << " points below the room's content";
                ++drawn;
            },
            Qt::DirectConnection);
        drawFrames(4);
        QObject::disconnect(reading);
        EXPECT_GE(drawn, 4) << when;
    };

    notice->setProperty("text", u"Brimvel couldn't read its settings, so the file was set aside at "
                                u"/Users/ada/.config/brimvel/defaults.json.unreadable-20261216T074835 and the settings "
                                u"start from their defaults. Its protected items /Users/ada/Taxes were kept; the rest "
                                u"of it could not be read. Check your protected items in Settings; Brimvel cleans "
                                u"nothing until you dismiss this notice."_s);
    everyFrame("the notice arrives");
    EXPECT_GE(notice->height(), 88) << "the notice takes five lines";
    EXPECT_FALSE(artwork->isVisible());

    notice->setProperty("text", QString());
    everyFrame("the notice goes");
    EXPECT_TRUE(artwork->isVisible());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

} // namespace
