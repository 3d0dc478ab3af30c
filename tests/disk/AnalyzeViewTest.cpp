#include "FixtureFiles.h"
#include "QmlFixture.h"
#include "QtPrinters.h"
#include "QuickHelpers.h"
#include "disk/AnalyzeViewModel.h"
#include "disk/DiskFolderSummary.h"

#include "Waits.h"

#include <QDir>
#include <QKeyEvent>
#include <QQmlContext>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

// Moves nothing; records what it was asked to move and answers as told.
class RecordingRemover final : public SafeRemoving {
public:
    std::optional<Failure> failure;
    Fallible<QString> moveToTrash(const RemovalTarget& target) override
    {
        std::lock_guard guard(m_mutex);
        targets.append(target);
        if (failure)
            return *failure;
        return QStringLiteral("/trash/x");
    }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget&) override
    {
        return Failure::fromErrno(EPERM);
    }
    QList<RemovalTarget> targets;

private:
    std::mutex m_mutex;
};

AnalyzeViewModel::Deps depsFor(const QString& home, SafeRemoving* remover)
{
    AnalyzeViewModel::Deps deps;
    deps.core.remover = remover;
    deps.core.homePath = [home] { return home; };
    deps.capacity = [] { return std::optional<DiskCapacity>(DiskCapacity{500'000'000'000, 120'000'000'000, u"Data"_s}); };
    return deps;
}

class AnalyzeViewModelTest : public testing::Test {
protected:
    QTemporaryDir dir;
    RecordingRemover remover;
    AnalyzeViewModel model{depsFor(dir.path(), &remover)};
};

TEST_F(AnalyzeViewModelTest, StartsOnTheHomeScopeWithNothingScanned)
{
    EXPECT_EQ(model.scanScope(), u"Home"_s);
    EXPECT_TRUE(model.customPath().isEmpty());
    EXPECT_EQ(model.scanPath(), dir.path());
    EXPECT_EQ(model.rootNode(), nullptr);
    EXPECT_EQ(model.trashTitle(), u"Move to Trash?"_s);
    EXPECT_EQ(model.volumeName(), u"Data"_s);
    EXPECT_EQ(model.freeState(), -1);
    EXPECT_DOUBLE_EQ(model.usedFraction(), 0.76);
}

TEST_F(AnalyzeViewModelTest, ACustomPathIsScannedOnceChosen)
{
    model.setCustomPath(u"/srv/data"_s);
    model.setScanScope(u"Custom"_s);
    EXPECT_EQ(model.scanPath(), u"/srv/data"_s);
    EXPECT_EQ(model.customPath(), u"/srv/data"_s);
    model.setScanScope(u"Macintosh HD"_s);
    EXPECT_EQ(model.scanPath(), u"/"_s);
    model.setScanScope(u"nonsense"_s);
    EXPECT_EQ(model.scanScope(), u"Macintosh HD"_s);
}

TEST_F(AnalyzeViewModelTest, StoringAnEqualValueDoesNotReassignTheState)
{
    const int before = model.stateAssignments();
    model.setShowConfirm(false);
    EXPECT_EQ(model.stateAssignments(), before);
    model.setShowConfirm(true);
    EXPECT_EQ(model.stateAssignments(), before + 1);
}

TEST_F(AnalyzeViewModelTest, ChildrenWithoutABubbleGoToTheMoreMenu)
{
    for (int i = 0; i < 14; ++i)
        ASSERT_TRUE(FixtureFiles::write(dir.path() + u"/file%1.bin"_s.arg(i, 2, 10, QChar(u'0')), 4'000 * (i + 1)));
    ASSERT_TRUE(FixtureFiles::write(dir.path() + u"/empty.txt"_s, 0));
    QCoro::waitFor(model.core().scan());
    EXPECT_EQ(model.children().size(), 15);
    EXPECT_EQ(model.shownNodes().size(), 12);
    ASSERT_EQ(model.restNodes().size(), 2);
    EXPECT_EQ(model.restNodes().first()->property("name").toString(), u"file01.bin"_s);
    EXPECT_TRUE(model.restLabel().startsWith(u"+2 more · "_s)) << model.restLabel().toStdString();
    EXPECT_EQ(model.restMenuNodes(), model.restNodes());
    EXPECT_TRUE(model.summaryText().startsWith(u"15 items · "_s));
}

// One folder's bubble, alone in a square map and so as wide as the map.
class BubbleLabel : public QmlFixture, public testing::WithParamInterface<int> {
protected:
    void TearDown() override
    {
        QmlFixture::TearDown();
        model.reset();
    }

    QTemporaryDir dir;
    RecordingRemover remover;
    std::unique_ptr<AnalyzeViewModel> model = std::make_unique<AnalyzeViewModel>(depsFor(dir.path(), &remover));
    FileNodePtr node = FileNode::make(u"Applications"_s, u"/Applications"_s, true);
};

// A bubble's name is cut only when it does not fit in the circle as drawn: a name whose
// line lies well inside the circle shows whole, also where it is wider than 0.78 of the
// bubble (where it was cut before the mend, "App…ons"), and a bubble too small for it
// still cuts it.
TEST_P(BubbleLabel, ANameThatFitsInTheBubbleIsShownWhole)
{
    const int d = GetParam();
    node->setSize(42'000'000'000);
    engine->rootContext()->setContextProperty(u"diskModel"_s, model.get());
    engine->rootContext()->setContextProperty(u"bubbleNodes"_s,
                                              QVariantList{QVariant::fromValue<QObject*>(node.get())});
    load(u"DiskBubbleMap { width: %1; height: %1; nodes: bubbleNodes; model: diskModel }"_s.arg(d), d + 20, d + 20);
    settle();
    QQuickItem* bubble = find(u"bubble:Applications"_s);
    QQuickItem* name = find(u"bubbleName"_s);
    ASSERT_TRUE(bubble && name);
    ASSERT_NEAR(bubble->width(), d, 0.5);
    ASSERT_TRUE(name->isVisible());

    // The whole name's line, centred at its place: inside the circle's rim, with a point
    // to spare?
    const double r = bubble->width() / 2;
    const double wide = name->implicitWidth();
    const QPointF top = name->mapToItem(bubble, QPointF(0, 0));
    const double farthest = std::max(std::abs(top.y() - r), std::abs(top.y() + name->height() - r));
    const bool fits = std::hypot(wide / 2, farthest) <= r - 4;
    EXPECT_EQ(name->property("truncated").toBool(), !fits)
        << "d " << d << ", name " << wide << " wide, " << farthest << " from the centre";
}

// At 11 points "Applications" is 65 points wide. 70: cut, too small for it; 82: whole,
// though wider than 0.78 d (cut there before the mend); 90 and 160: whole, as before.
INSTANTIATE_TEST_SUITE_P(Diameters, BubbleLabel, testing::Values(70, 82, 90, 160));

class AnalyzeRoom : public QmlFixture {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(FixtureFiles::write(at(u"Movies/trip.mov"_s), 900'000));
        ASSERT_TRUE(FixtureFiles::write(at(u"Movies/clip.mp4"_s), 300'000));
        ASSERT_TRUE(FixtureFiles::write(at(u"Documents/report.pdf"_s), 200'000));
        ASSERT_TRUE(FixtureFiles::write(at(u"notes.txt"_s), 100'000));
        model = std::make_unique<AnalyzeViewModel>(depsFor(dir.path(), &remover));
        engine->rootContext()->setContextProperty(u"diskModel"_s, model.get());
        load(u"AnalyzeView { viewModel: diskModel; anchors.fill: parent }"_s, 1100, 700);
    }

    void TearDown() override
    {
        QmlFixture::TearDown();
        model.reset();
    }

    QString at(const QString& relative) const { return dir.path() + u'/' + relative; }
    bool visible(const QString& name) const
    {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    bool waitFor(const std::function<bool()>& condition)
    {
        const bool met = QTest::qWaitFor(condition, Waits::patient);
        settle();
        return met;
    }
    void scanned()
    {
        click(find(u"scanButton"_s));
        ASSERT_TRUE(waitFor([this] { return model->hasResult() && !model->isScanning(); }));
    }
    // A scan, and a move of notes.txt to the Trash that fails: its alert is up.
    void failedMove()
    {
        scanned();
        remover.failure = Failure::fromErrno(EXDEV);
        model->requestTrash(find(u"bubble:notes.txt"_s)->property("modelData").value<QObject*>());
        settle();
        click(find(u"confirmationAction"_s));
        ASSERT_TRUE(waitFor([this] { return visible(u"failureMessage"_s); }));
    }

    QTemporaryDir dir;
    RecordingRemover remover;
    std::unique_ptr<AnalyzeViewModel> model;
};

TEST_F(AnalyzeRoom, BeforeTheFirstScanAsksForALocation)
{
    EXPECT_TRUE(visible(u"emptyMessage"_s));
    EXPECT_FALSE(visible(u"resultArea"_s));
    EXPECT_FALSE(find(u"tabPicker"_s)->isEnabled());
    EXPECT_TRUE(visible(u"diskVolumeCard"_s));
    EXPECT_FALSE(visible(u"pathField"_s));
    model->setScanScope(u"Custom"_s);
    settle();
    EXPECT_TRUE(visible(u"pathField"_s));
}

// The volume card writes its share as the Status room and the menu bar do.
TEST_F(AnalyzeRoom, TheVolumeCardWritesItsShareInTheOnePercentStyle)
{
    EXPECT_EQ(find(u"usagePercent"_s)->property("text").toString(), u"76 %"_s);
}

TEST_F(AnalyzeRoom, ScansDrillsDownAndGoesBack)
{
    scanned();
    EXPECT_TRUE(visible(u"resultArea"_s));
    EXPECT_TRUE(find(u"tabPicker"_s)->isEnabled());
    EXPECT_TRUE(visible(u"bubble:Movies"_s));
    EXPECT_TRUE(visible(u"bubble:notes.txt"_s));
    EXPECT_TRUE(read(u"folderSummary"_s, "text").toString().startsWith(u"3 items · "_s));
    EXPECT_FALSE(visible(u"backButton"_s));

    click(find(u"bubble:notes.txt"_s));  // a file opens nothing
    settle();
    EXPECT_EQ(model->breadcrumbs().size(), 1);

    click(find(u"bubble:Movies"_s));
    ASSERT_TRUE(waitFor([this] { return model->breadcrumbs().size() == 2; }));
    EXPECT_TRUE(visible(u"bubble:trip.mov"_s));
    EXPECT_TRUE(visible(u"crumb:Movies"_s));
    EXPECT_TRUE(visible(u"backButton"_s));
    EXPECT_TRUE(read(u"folderSummary"_s, "text").toString().startsWith(u"2 items · "_s));

    click(find(u"backButton"_s));
    settle();
    EXPECT_EQ(model->breadcrumbs().size(), 1);
    EXPECT_TRUE(visible(u"bubble:Movies"_s));
}

TEST_F(AnalyzeRoom, AFileMovedToTheTrashLeavesTheMapAndLowersItsFolders)
{
    scanned();
    click(find(u"bubble:Movies"_s));
    ASSERT_TRUE(waitFor([this] { return model->breadcrumbs().size() == 2; }));
    auto* movies = qobject_cast<FileNode*>(model->currentNode());
    auto* root = qobject_cast<FileNode*>(model->rootNode());
    const quint64 moviesBefore = movies->size();
    const quint64 rootBefore = root->size();
    const quint64 trip = FixtureFiles::allocatedBytes(at(u"Movies/trip.mov"_s));

    QObject* tripNode = find(u"bubble:trip.mov"_s)->property("modelData").value<QObject*>();
    model->requestTrash(tripNode);
    settle();
    ASSERT_TRUE(visible(u"confirmationTitle"_s));
    EXPECT_TRUE(read(u"confirmationTitle"_s, "text").toString().startsWith(u"Move “trip.mov” ("_s));
    click(find(u"confirmationAction"_s));
    ASSERT_TRUE(waitFor([this] { return find(u"bubble:trip.mov"_s) == nullptr; }));

    ASSERT_EQ(remover.targets.size(), 1);
    EXPECT_EQ(remover.targets.first().relative, QByteArray("Movies/trip.mov"));
    EXPECT_EQ(movies->size(), moviesBefore - trip);
    EXPECT_EQ(root->size(), rootBefore - trip);
    EXPECT_TRUE(read(u"folderSummary"_s, "text").toString().startsWith(u"1 item · "_s));
}

TEST_F(AnalyzeRoom, AFailedMoveShowsItsSentenceUntilDismissed)
{
    failedMove();
    EXPECT_TRUE(read(u"failureMessage"_s, "text").toString().contains(u"notes.txt"_s));
    EXPECT_TRUE(visible(u"bubble:notes.txt"_s));
    click(find(u"failureOK"_s));
    ASSERT_TRUE(waitFor([this] { return !model->hasTrashError(); }));
}

// The alert of a failed move has one button, OK: the keys that press a Mac's default or
// focused button close it, as OK, Escape and a click do, and it does not come back. Before
// the mend Return, keypad Enter and Space left it standing.
struct AlertKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void PrintTo(const AlertKey& key, std::ostream* os)
{
    *os << key.name;
}

class FailureAlertKey : public AnalyzeRoom, public testing::WithParamInterface<AlertKey> {};

TEST_P(FailureAlertKey, ClosesTheAlert)
{
    failedMove();
    ASSERT_NE(window->activeFocusItem(), nullptr);

    QKeyEvent press(QEvent::KeyPress, GetParam().key, GetParam().modifiers);
    QCoreApplication::sendEvent(window.get(), &press);
    QKeyEvent release(QEvent::KeyRelease, GetParam().key, GetParam().modifiers);
    QCoreApplication::sendEvent(window.get(), &release);
    EXPECT_TRUE(waitFor([this] { return !visible(u"failureMessage"_s); })) << "the alert stayed";
    EXPECT_FALSE(model->hasTrashError());
    EXPECT_TRUE(visible(u"bubble:notes.txt"_s));
    EXPECT_EQ(remover.targets.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, FailureAlertKey,
                         testing::Values(AlertKey{"Return", Qt::Key_Return, Qt::NoModifier},
                                         AlertKey{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier},
                                         AlertKey{"Space", Qt::Key_Space, Qt::NoModifier},
                                         AlertKey{"Escape", Qt::Key_Escape, Qt::NoModifier}),
                         [](const testing::TestParamInfo<AlertKey>& key) { return std::string(key.param.name); });

// A move to the Trash says what it moved, in the words of the confirmation and in one
// place over both tabs, whether it was asked for from the bubble map or from the Largest
// Files list (which before the mend said nothing at all).
TEST_F(AnalyzeRoom, AMoveFromTheMapOrTheLargestFilesSaysWhatItMovedInOnePlace)
{
    scanned();
    EXPECT_FALSE(visible(u"trashResult"_s));

    struct Source {
        int tab;
        QString name;
    };
    for (const Source& source : {Source{0, u"notes.txt"_s}, Source{1, u"clip.mp4"_s}}) {
        root->setProperty("tab", source.tab);
        settle();
        if (source.tab == 0) {
            model->requestTrash(find(u"bubble:"_s + source.name)->property("modelData").value<QObject*>());
        } else {
            QQuickItem* row = find(u"fileRow:"_s + source.name);
            ASSERT_NE(row, nullptr) << source.name.toStdString();
            click(QuickHost::findIn(row, u"trashButton"_s));
        }
        settle();
        ASSERT_TRUE(visible(u"confirmationTitle"_s)) << source.name.toStdString();
        // "Move “notes.txt” (100 KB) to Trash?" reports "Moved “notes.txt” (100 KB) to Trash."
        EXPECT_EQ(model->trashTitle(), u"Move “"_s + source.name + u"” ("_s + model->sizeText(model->pendingTrash()) + u") to Trash?"_s);
        const QString size = model->sizeText(model->pendingTrash());
        const QString expected = u"Moved “"_s + source.name + u"” ("_s + size + u") to Trash."_s;
        click(find(u"confirmationAction"_s));
        ASSERT_TRUE(waitFor([this] { return !model->trashResult().isEmpty(); })) << source.name.toStdString();

        EXPECT_TRUE(visible(u"trashResult"_s)) << source.name.toStdString();
        EXPECT_EQ(read(u"trashResult"_s, "text").toString(), expected);
        // The line sits over the tabs: the other tab shows it too.
        root->setProperty("tab", 1 - source.tab);
        settle();
        EXPECT_TRUE(visible(u"trashResult"_s)) << source.name.toStdString();
    }
    EXPECT_EQ(remover.targets.size(), 2);
    // The next request starts afresh.
    model->requestTrash(find(u"bubble:Movies"_s)->property("modelData").value<QObject*>());
    settle();
    EXPECT_FALSE(visible(u"trashResult"_s));
}

// A file moved from the Largest Files list, deep below the folder being looked at: the
// legend beside the map follows the move as the folder's summary does. Before the mend the
// folder was lowered before the child that held the file, so the legend was worked out
// with the child's old size and kept it (the header said 57.6 MB, the legend 66.6 MB).
TEST_F(AnalyzeRoom, EveryFigureOfByCategoryFollowsAMoveFromTheLargestFiles)
{
    scanned();
    const auto shownLegend = [this] {
        QStringList shown;
        for (const QVariant& row : model->legendRows()) {
            const QString category = row.toMap().value(u"category"_s).toString();
            QQuickItem* item = find(u"legendRow:"_s + category);
            QQuickItem* size = item ? QuickHost::findIn(item, u"legendSize"_s) : nullptr;
            shown << category + u' ' + (size ? size->property("text").toString() : u"(not shown)"_s);
        }
        return shown;
    };
    // The legend as the nodes are now, with the sizes its rows should show.
    const auto wantedLegend = [this] {
        QStringList wanted;
        for (const QVariant& row : model->legendRows())
            wanted << row.toMap().value(u"category"_s).toString() + u' ' + row.toMap().value(u"size"_s).toString();
        return wanted;
    };
    ASSERT_EQ(shownLegend(), wantedLegend());
    const QString otherBefore = wantedLegend().filter(u"other "_s).value(0);

    root->setProperty("tab", 1);
    settle();
    QQuickItem* row = find(u"fileRow:trip.mov"_s);
    ASSERT_NE(row, nullptr);
    click(QuickHost::findIn(row, u"trashButton"_s));
    settle();
    click(find(u"confirmationAction"_s));
    ASSERT_TRUE(waitFor([this] { return !model->trashResult().isEmpty(); }));
    root->setProperty("tab", 0);
    settle();

    // Movies (900 KB less) is among "Other": its total changed, and the legend shows it.
    EXPECT_NE(wantedLegend().filter(u"other "_s).value(0), otherBefore);
    EXPECT_EQ(shownLegend(), wantedLegend());
    auto* current = qobject_cast<FileNode*>(model->currentNode());
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(read(u"folderSummary"_s, "text").toString().endsWith(model->sizeText(current)));
    EXPECT_EQ(DiskFolderSummary::sizeSum(*current->children()), current->size());
}

// A folder with nothing to sum shows no "By Category" heading over an empty legend; one
// with files shows it.
TEST_F(AnalyzeRoom, AnEmptyFolderShowsNoCategoryLegend)
{
    scanned();
    EXPECT_TRUE(visible(u"legendHeader"_s));
    EXPECT_TRUE(visible(u"legendRow:other"_s));

    ASSERT_TRUE(QDir().mkpath(at(u"Empty"_s)));
    model->setScanScope(u"Custom"_s);
    model->setCustomPath(at(u"Empty"_s));
    settle();
    click(find(u"scanButton"_s));
    ASSERT_TRUE(waitFor([this] {
        return model->hasResult() && !model->isScanning()
               && model->scanPath().endsWith(u"/Empty"_s);
    }));
    EXPECT_TRUE(visible(u"resultArea"_s));
    EXPECT_TRUE(model->legendRows().isEmpty());
    EXPECT_FALSE(visible(u"legendHeader"_s));
    EXPECT_FALSE(visible(u"diskCategoryLegend"_s));
}

// The tab lists the largest files of the whole scan, also with a folder open, and says so.
TEST_F(AnalyzeRoom, TheLargestFilesTabListsTheScansFilesAndNamesItsScope)
{
    scanned();
    click(find(u"bubble:Movies"_s));
    ASSERT_TRUE(waitFor([this] { return model->breadcrumbs().size() == 2; }));
    root->setProperty("tab", 1);
    settle();
    EXPECT_TRUE(visible(u"diskLargestFiles"_s));
    EXPECT_FALSE(visible(u"moreMenu"_s));
    EXPECT_TRUE(visible(u"fileRow:trip.mov"_s));
    EXPECT_TRUE(visible(u"fileRow:notes.txt"_s));
    EXPECT_EQ(read(u"largestScope"_s, "text").toString(), u"Largest files in "_s + QDir(dir.path()).dirName());
}

// A scanned folder that holds no file: the Largest Files tab says so where its list would
// be, as By Category does, and shows no heading over an empty card; a folder whose last
// file was moved says so too. Before the mend the tab showed "Largest files in …" over a
// blank card.
struct NoFilesCase {
    const char* name;
    QStringList folders;  // made below the scanned folder
    QStringList files;    // written below it, then each moved to the Trash from the list
    const char* note;     // "%1": the scanned folder's name
};

void PrintTo(const NoFilesCase& c, std::ostream* os)
{
    *os << c.name;
}

class LargestFilesWithoutFiles : public AnalyzeRoom, public testing::WithParamInterface<NoFilesCase> {};

TEST_P(LargestFilesWithoutFiles, SayWhatTheFolderHolds)
{
    const NoFilesCase& c = GetParam();
    const QString scanned = at(u"Scanned"_s);
    ASSERT_TRUE(QDir().mkpath(scanned));
    for (const QString& folder : c.folders)
        ASSERT_TRUE(QDir().mkpath(scanned + u'/' + folder));
    for (const QString& file : c.files)
        ASSERT_TRUE(FixtureFiles::write(scanned + u'/' + file, 50'000));
    model->setScanScope(u"Custom"_s);
    model->setCustomPath(scanned);
    root->setProperty("tab", 1);
    settle();
    click(find(u"scanButton"_s));
    ASSERT_TRUE(waitFor([this] { return model->hasResult() && !model->isScanning(); }));
    for (int moved = 0; moved < c.files.size(); ++moved) {
        ASSERT_FALSE(model->topLargestFiles().isEmpty());
        model->requestTrash(model->topLargestFiles().first());
        settle();
        click(find(u"confirmationAction"_s));
        ASSERT_TRUE(waitFor([this, moved] { return int(remover.targets.size()) == moved + 1; }));
    }
    ASSERT_TRUE(waitFor([this] { return model->topLargestFiles().isEmpty(); }));

    EXPECT_TRUE(visible(u"diskLargestFiles"_s));
    EXPECT_FALSE(visible(u"largestScope"_s)) << "a heading over nothing";
    ASSERT_TRUE(visible(u"largestFilesEmpty"_s));
    QString note = QString::fromUtf8(c.note);
    if (note.contains(u"%1"_s))
        note = note.arg(u"Scanned"_s);
    EXPECT_EQ(read(u"largestFilesEmpty"_s, "text").toString(), note);
    EXPECT_GT(find(u"largestFilesEmpty"_s)->height(), 40);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LargestFilesWithoutFiles,
    testing::Values(NoFilesCase{"Empty", {}, {}, "This folder is empty."},
                    NoFilesCase{"OnlyFolders", {u"a"_s, u"b/c"_s}, {}, "No files were found in %1."},
                    NoFilesCase{"LastFileMoved", {}, {u"only.bin"_s}, "This folder is empty."}),
    [](const testing::TestParamInfo<NoFilesCase>& param) { return std::string(param.param.name); });

struct RoomSize {
    const char* shell;
    int width;
    int height;
};

void PrintTo(const RoomSize& value, std::ostream* out)
{
    *out << value.shell << " " << value.width << "x" << value.height;
}

// The Disk room as the smallest window (980 × 640) shows it beside the consumer shell's
// rail or the classic shell's sidebar, below the menu bar.
class DiskAtTheSmallestWindow : public QmlFixture, public testing::WithParamInterface<RoomSize> {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        const char* names[] = {"Movies/trip.mov", "Movies/clip.mp4", "Documents/report.pdf", "Documents/notes.txt",
                               "Music/song.flac", "Pictures/dunes.png", "backup.zip", "photo.jpg"};
        int i = 0;
        for (const char* name : names)
            ASSERT_TRUE(FixtureFiles::write(dir.path() + u'/' + QString::fromUtf8(name), 100'000 * ++i));
        ASSERT_TRUE(QDir().mkpath(dir.path() + u"/Empty"_s));
        model = std::make_unique<AnalyzeViewModel>(depsFor(dir.path(), &remover));
        engine->rootContext()->setContextProperty(u"diskModel"_s, model.get());
        load(u"AnalyzeView { viewModel: diskModel; anchors.fill: parent }"_s, GetParam().width, GetParam().height);
        QCoro::waitFor(model->core().scan());
        settle();
    }
    void TearDown() override
    {
        QmlFixture::TearDown();
        model.reset();
    }
    QRectF inRoot(const QString& name) const
    {
        QQuickItem* item = find(name);
        return item ? item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height())) : QRectF();
    }

    QTemporaryDir dir;
    RecordingRemover remover;
    std::unique_ptr<AnalyzeViewModel> model;
};

// Choosing Custom keeps the bottom bar on one line, the map keeps a size to read and the
// Largest Files list shows several rows; before the mend the bar wrapped, the map was a
// strip below 80 points and the list showed one row.
TEST_P(DiskAtTheSmallestWindow, TheMapAndTheListKeepTheirRoomWithACustomPath)
{
    const double oneLine = find(u"bottomBar"_s)->height();
    model->setScanScope(u"Custom"_s);
    model->setCustomPath(dir.path());
    settle();
    ASSERT_TRUE(find(u"pathField"_s)->isVisible());
    EXPECT_DOUBLE_EQ(find(u"bottomBar"_s)->height(), oneLine) << "the bar wrapped";
    EXPECT_GE(find(u"pathField"_s)->width(), 120);
    const QRectF bar = inRoot(u"bottomBar"_s);
    EXPECT_GE(bar.left(), -0.5);
    EXPECT_LE(bar.right(), root->width() + 0.5);
    EXPECT_LE(bar.bottom(), root->height() + 0.5);
    for (const QString& name : {u"pathField"_s, u"scanButtonHolder"_s, u"tabPicker"_s, u"scopeMenu"_s}) {
        const QRectF rect = inRoot(name);
        EXPECT_TRUE(bar.contains(rect)) << name.toStdString() << " lies at " << rect.left() << ".." << rect.right()
                                        << ", the bar at " << bar.left() << ".." << bar.right();
    }

    QQuickItem* map = QuickHost::findAll(root, u"diskBubbleMap"_s, true).value(0);
    ASSERT_NE(map, nullptr);
    EXPECT_GE(map->height(), 200) << "the map is a strip";

    root->setProperty("tab", 1);
    settle();
    QQuickItem* list = find(u"largestFilesList"_s);
    ASSERT_NE(list, nullptr);
    int whole = 0;
    for (const char* name : {"fileRow:photo.jpg", "fileRow:backup.zip", "fileRow:dunes.png", "fileRow:song.flac"}) {
        QQuickItem* row = find(QString::fromUtf8(name));
        if (!row || !row->isVisible())
            continue;
        const QRectF rect = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
        if (rect.top() >= -0.5 && rect.bottom() <= list->height() + 0.5)
            ++whole;
    }
    EXPECT_GE(whole, 3) << "the list is " << list->height() << " points tall";
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The line that names the Largest Files' scope scrolls with the rows: however far the
// list is scrolled, no row lies beneath it. Before the mend the line stood still over the
// list and the rows slid beneath it.
TEST_P(DiskAtTheSmallestWindow, NoLargestFileSlidesBeneathItsHeading)
{
    root->setProperty("tab", 1);
    settle();
    QQuickItem* list = find(u"largestFilesList"_s);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->property("contentHeight").toDouble(), list->height()) << "the list does not scroll";
    for (const double share : {0.3, 1.0}) {
        const double top = list->property("originY").toDouble();
        const double end = top + list->property("contentHeight").toDouble() - list->height();
        list->setProperty("contentY", top + share * (end - top));
        settle();
        QQuickItem* heading = find(u"largestScope"_s);
        ASSERT_NE(heading, nullptr);
        const double headingBottom = inRoot(u"largestScope"_s).bottom();
        const QRectF viewport = list->mapRectToItem(root, QRectF(0, 0, list->width(), list->height()));
        int shown = 0;
        for (const char* name : {"fileRow:photo.jpg", "fileRow:backup.zip", "fileRow:dunes.png", "fileRow:song.flac",
                                 "fileRow:notes.txt", "fileRow:report.pdf", "fileRow:clip.mp4", "fileRow:trip.mov"}) {
            QQuickItem* row = find(QString::fromUtf8(name));
            if (!row || !row->isVisible())
                continue;
            const QRectF rect = row->mapRectToItem(root, QRectF(0, 0, row->width(), row->height()));
            if (rect.bottom() <= viewport.top() || rect.top() >= viewport.bottom())
                continue;  // out of view
            ++shown;
            EXPECT_GE(rect.top(), headingBottom - 0.5) << name << " at " << share << " of the way: the row begins at "
                                                       << rect.top() << ", beneath the heading ending at "
                                                       << headingBottom;
        }
        EXPECT_GE(shown, 2);
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// An empty folder says so where the map would be; before the mend the card stood blank.
TEST_P(DiskAtTheSmallestWindow, AnEmptyFolderSaysItIsEmpty)
{
    QQuickItem* before = find(u"emptyFolderNote"_s);
    EXPECT_TRUE(!before || !before->isVisible()) << "the home has files";
    FileNode* empty = nullptr;
    for (QObject* child : model->children()) {
        if (child->property("name").toString() == u"Empty"_s)
            empty = qobject_cast<FileNode*>(child);
    }
    ASSERT_NE(empty, nullptr);
    model->open(empty);
    ASSERT_TRUE(QTest::qWaitFor([this] { return model->breadcrumbs().size() == 2; }, Waits::patient));
    settle();
    QQuickItem* note = find(u"emptyFolderNote"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->property("text").toString(), u"This folder is empty."_s);
    EXPECT_GT(note->height(), 40);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shells, DiskAtTheSmallestWindow,
                         testing::Values(RoomSize{"Consumer", 760, 612}, RoomSize{"Classic", 911, 612}),
                         [](const testing::TestParamInfo<RoomSize>& size) { return std::string(size.param.shell); });

class ProtectedInTheDiskRoom : public QmlFixture, public testing::WithParamInterface<RoomSize> {
protected:
    void TearDown() override
    {
        QmlFixture::TearDown();
        model.reset();
    }
    QString at(const QString& relative) const { return dir.path() + u'/' + relative; }
    bool shown(QQuickItem* in, const QString& name) const
    {
        QQuickItem* item = QuickHost::findIn(in, name);
        return item && item->isVisible();
    }

    QTemporaryDir dir;
    RecordingRemover remover;
    std::unique_ptr<AnalyzeViewModel> model;
};

// Protected files, one named directly and one through a link (~/Linked/Keep protected,
// ~/Linked a link to ~/Downloads), are marked protected where the room lists them, and no
// Trash is offered for them, nor for a folder that holds one; an unprotected file keeps its
// Trash button. Before the mend each had a Trash button, and the move then refused it.
TEST_P(ProtectedInTheDiskRoom, AreMarkedAndOfferedNoTrash)
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(FixtureFiles::write(at(u"Movies/trip.mov"_s), 900'000));
    ASSERT_TRUE(FixtureFiles::write(at(u"Downloads/Keep/big.iso"_s), 800'000));
    ASSERT_TRUE(FixtureFiles::write(at(u"Documents/free.bin"_s), 700'000));
    ASSERT_TRUE(QFile::link(at(u"Downloads"_s), at(u"Linked"_s)));
    const QStringList protectedPaths{at(u"Movies/trip.mov"_s), at(u"Linked/Keep"_s)};
    AnalyzeViewModel::Deps deps = depsFor(dir.path(), &remover);
    deps.core.protectedList = [protectedPaths] { return protectedPaths; };
    deps.core.protectedPaths = [protectedPaths] { return std::optional<QStringList>(protectedPaths); };
    model = std::make_unique<AnalyzeViewModel>(deps);
    engine->rootContext()->setContextProperty(u"diskModel"_s, model.get());
    load(u"AnalyzeView { viewModel: diskModel; anchors.fill: parent }"_s, GetParam().width, GetParam().height);
    QCoro::waitFor(model->core().scan());
    settle();

    root->setProperty("tab", 1);
    settle();
    for (const char* name : {"trip.mov", "big.iso"}) {
        QQuickItem* row = find(u"fileRow:"_s + QString::fromUtf8(name));
        ASSERT_NE(row, nullptr) << name;
        EXPECT_FALSE(shown(row, u"trashButton"_s)) << name << " is offered to the Trash";
        EXPECT_TRUE(shown(row, u"protectedMark"_s)) << name << " is not marked protected";
    }
    QQuickItem* free = find(u"fileRow:free.bin"_s);
    ASSERT_NE(free, nullptr);
    EXPECT_TRUE(shown(free, u"trashButton"_s));
    EXPECT_FALSE(shown(free, u"protectedMark"_s));

    // The map: a folder that holds a protected file is offered no Trash either.
    root->setProperty("tab", 0);
    settle();
    for (const auto& [bubble, offered] : {std::pair{u"Movies"_s, false}, std::pair{u"Documents"_s, true}}) {
        QQuickItem* item = find(u"bubble:"_s + bubble);
        ASSERT_NE(item, nullptr) << bubble.toStdString();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::RightButton, {}, centre.toPoint());
        settle();
        QQuickItem* trash = QuickHost::findAll(window->contentItem(), u"bubbleTrash"_s, true).value(0);
        ASSERT_NE(trash, nullptr) << bubble.toStdString();
        EXPECT_EQ(trash->isEnabled(), offered) << bubble.toStdString();
        EXPECT_EQ(trash->property("text").toString(), offered ? u"Move to Trash…"_s : u"Protected: stays in place"_s);
        QTest::keyClick(window.get(), Qt::Key_Escape);
        settle();
    }
    EXPECT_TRUE(remover.targets.isEmpty());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shells, ProtectedInTheDiskRoom,
                         testing::Values(RoomSize{"Consumer", 760, 612}, RoomSize{"Classic", 911, 612}),
                         [](const testing::TestParamInfo<RoomSize>& size) { return std::string(size.param.shell); });

} // namespace
