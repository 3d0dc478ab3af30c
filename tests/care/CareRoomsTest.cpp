#include "care/ActivityRoomTexts.h"
#include "care/ActivityViewModel.h"
#include "care/SmartCareViewModel.h"
#include "care/SmartCareWindowRoom.h"
#include "cleaning/HomeRoomAdapter.h"
#include "maintenance/MaintenanceWindowRooms.h"
#include "maintenance/StartupRoom.h"
#include "platform/PathRoots.h"
#include "platform/StoreLock.h"
#include "shared/AppSettings.h"
#include "shared/ByteCount.h"
#include "shared/RemovalHold.h"
#include "shell/RoomFactories.h"

#include "CareRoomFixture.h"
#include "QmlFixture.h"
#include "QtPrinters.h"
#include "shell/EmptyRooms.h"
#include "shell/QuickHelpers.h"
#include "support/TestEnvironment.h"

#include "Waits.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QFileInfo>
#include <QQmlContext>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// --- The view model ----------------------------------------------------------------------

class SmartCareViewModelTest : public testing::Test {
protected:
    CareRoomFixture f;
};

TEST_F(SmartCareViewModelTest, ASwitchWritesTheCoreAndTheCopyFollowsAtOnce)
{
    f.make();
    QSignalSpy changed(f.model.get(), &SmartCareViewModel::stateChanged);
    f.model->setCleanupOn(false);
    EXPECT_FALSE(f.model->core().cleanupOn);
    EXPECT_FALSE(f.model->state().cleanupOn);
    EXPECT_FALSE(f.model->cleanupOn());
    EXPECT_EQ(changed.count(), 1);
    f.model->setSpeedOn(false);
    EXPECT_FALSE(f.model->core().speedOn);
    EXPECT_FALSE(f.model->speedOn());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(SmartCareViewModelTest, WritingTheValueASwitchHasNotifiesNobody)
{
    f.make();
    QSignalSpy changed(f.model.get(), &SmartCareViewModel::stateChanged);
    QSignalSpy view(f.model.get(), &SmartCareViewModel::viewChanged);
    f.model->setSpeedOn(true);
    f.model->setCleanupOn(true);
    f.model->setShowConfirm(false);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(view.count(), 0);
}

TEST_F(SmartCareViewModelTest, AHomeScanRedrawsTheRoomThoughTheSnapshotStaysTheSame)
{
    f.junkFile(u"a"_s);
    f.make();
    f.model->setSpeedOn(false);
    // Nothing scanned yet: the room says nothing of junk it did not measure (before the
    // mend, "Ready for care", "Nothing to do" and "Safe junk · Zero KB").
    ASSERT_FALSE(f.model->canRun());
    EXPECT_EQ(f.model->phase(), int(SmartCarePhase::scanning));
    EXPECT_EQ(f.model->status(), u"Scanning…"_s);
    EXPECT_EQ(f.model->detail(), QString());
    EXPECT_EQ(f.model->cleanupDetail(), u"Safe junk"_s);
    QSignalSpy changed(f.model.get(), &SmartCareViewModel::stateChanged);
    QSignalSpy view(f.model.get(), &SmartCareViewModel::viewChanged);

    f.scanHome();

    EXPECT_EQ(changed.count(), 0);
    EXPECT_GE(view.count(), 1);
    EXPECT_TRUE(f.model->canRun());
    EXPECT_EQ(f.model->detail(), u"Free 2 KB"_s);
    EXPECT_EQ(f.model->cleanupDetail(), u"Safe junk · 2 KB"_s);
}

TEST_F(SmartCareViewModelTest, AskingForARunShowsTheConfirmationAndClosingItWritesFalse)
{
    f.junkFile(u"a"_s);
    f.make();
    f.scanHome();
    f.model->requestRun();
    EXPECT_TRUE(f.model->showConfirm());
    EXPECT_TRUE(f.model->core().showConfirm);
    EXPECT_EQ(f.model->confirmTitle(), u"Move 2 KB to Trash and run 2 tasks?"_s);
    EXPECT_EQ(f.model->confirmMessage(), u"Files go to Trash. Maintenance asks for your password once."_s);
    f.model->setShowConfirm(false);
    EXPECT_FALSE(f.model->core().showConfirm);
    EXPECT_FALSE(f.model->core().isRunning());
    EXPECT_FALSE(f.model->hasSummary());
}

TEST_F(SmartCareViewModelTest, ConfirmingRunsTheCareAndTheResultCardsTellIt)
{
    const QString cache = f.junkFile(u"a"_s);
    f.make();
    f.scanHome();
    f.model->requestRun();
    f.model->confirmRun();
    EXPECT_FALSE(f.model->showConfirm());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->hasSummary() && !f.model->isRunning(); }, Waits::patient));

    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_EQ(f.store->count(), 1);
    EXPECT_EQ(f.model->phase(), int(SmartCarePhase::done));
    EXPECT_EQ(f.model->status(), u"Done"_s);
    EXPECT_EQ(f.model->heroState(), int(BubbleHeroState::done));
    EXPECT_EQ(f.model->cleanupOutcomeText(), u"Freed 2 KB"_s);
    EXPECT_EQ(f.model->cleanupOutcomeState(), int(LuminousStateKind::good));
    EXPECT_EQ(f.model->cleanupOutcomeTint(), int(LuminousTextTint::mint));
    EXPECT_EQ(f.model->speedOutcomeText(), u"2 tasks done"_s);
    EXPECT_EQ(f.model->speedOutcomeState(), int(LuminousStateKind::good));
}

TEST_F(SmartCareViewModelTest, RecommendationsAreRowsWithTheirDotsAndDestinations)
{
    f.make();
    QAbstractItemModelTester tester(f.model->recommendations(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(f.model->recommendations()->rowCount(), 0);

    f.dangerous = 2;
    f.brokenStartup = 1;
    f.fdaGranted = false;
    f.clutter.reset();
    f.model->refresh();

    const QList<QVariantMap>& rows = f.model->recommendations()->rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].value(u"recId"_s), u"protection"_s);
    EXPECT_EQ(rows[0].value(u"text"_s), u"Protection: 2 dangerous items"_s);
    EXPECT_EQ(rows[0].value(u"dot"_s), int(LuminousStateKind::danger));
    EXPECT_EQ(rows[0].value(u"room"_s), u"protection"_s);
    EXPECT_EQ(rows[1].value(u"text"_s), u"Startup: 1 item points to deleted apps"_s);
    EXPECT_EQ(rows[1].value(u"dot"_s), int(LuminousStateKind::attention));
    EXPECT_EQ(rows[2].value(u"text"_s), u"Clutter: Find large and old files"_s);
    EXPECT_EQ(rows[2].value(u"dot"_s), -1);
    EXPECT_EQ(rows[3].value(u"recId"_s), u"fda"_s);
    EXPECT_EQ(rows[3].value(u"room"_s), QString());  // the Full Disk Access prompt

    f.dangerous = 0;
    f.fdaGranted = true;
    f.model->refresh();
    EXPECT_EQ(f.model->recommendations()->rowCount(), 2);
}

// --- The Smart Care room -----------------------------------------------------------------

class SmartCareViewTest : public QmlFixture {
protected:
    void TearDown() override
    {
        f.runner.hold = false;
        f.holdScan = false;
        QmlFixture::TearDown();
    }

    void show(int width = 1100, int height = 760)
    {
        engine->rootContext()->setContextProperty(u"careModel"_s, f.model.get());
        load(u"SmartCareView { anchors.fill: parent; model: careModel; heroTime: 0 }"_s, width, height);
        settle();
    }

    QString text(const QString& name) const { return read(name, "text").toString(); }
    int heroState() const { return read(u"hero"_s, "heroState").toInt(); }
    bool shown(const QString& name) const { return !QuickHost::findAll(root, name, true).isEmpty(); }

    CareRoomFixture f;
};

TEST_F(SmartCareViewTest, ReadyShowsTheCaptionTheRunButtonAndTheStepCards)
{
    f.junkFile(u"a"_s);
    f.make();
    f.scanHome();
    show();
    EXPECT_EQ(heroState(), int(BubbleHeroState::ready));
    EXPECT_EQ(read(u"heroCaption"_s, "status").toString(), u"Ready for care"_s);
    EXPECT_EQ(read(u"heroCaption"_s, "detail").toString(), u"Free 2 KB · 2 tasks"_s);
    EXPECT_TRUE(read(u"runButton"_s, "enabled").toBool());
    EXPECT_TRUE(shown(u"cleanupCard"_s));
    EXPECT_TRUE(shown(u"speedCard"_s));
    EXPECT_FALSE(shown(u"cleanupResult"_s));
    EXPECT_FALSE(shown(u"doneButtons"_s));
    const QList<QQuickItem*> switches = QuickHost::findAll(root, u"stepSwitch"_s, true);
    ASSERT_EQ(switches.size(), 2);
    EXPECT_TRUE(switches[0]->isEnabled());
    // The hero keeps to its bounds in a room of this size.
    EXPECT_DOUBLE_EQ(read(u"hero"_s, "size").toDouble(), 360.0);
}

// A computer without the speed tasks' Mac tools: the room offers the cleanup alone, says
// the tasks are not available here, asks for no password, and a run ends as a success.
TEST_F(SmartCareViewTest, WithoutTheSpeedToolsTheRunIsACleanupThatEndsDone)
{
    f.missingTools = {u"/usr/bin/dscacheutil"_s, u"/usr/bin/killall"_s,
                      u"/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/"
                      u"LaunchServices.framework/Versions/A/Support/lsregister"_s};
    f.junkFile(u"a"_s);
    f.make();
    f.scanHome();
    show();
    EXPECT_EQ(read(u"heroCaption"_s, "detail").toString(), u"Free 2 KB"_s);
    QQuickItem* speed = QuickHost::findAll(root, u"speedCard"_s, true).value(0);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(QuickHost::findAll(speed, u"cardDetail"_s, true).value(0)->property("text").toString(),
              u"Not available on this system"_s);
    QQuickItem* speedSwitch = QuickHost::findAll(speed, u"stepSwitch"_s, true).value(0);
    ASSERT_NE(speedSwitch, nullptr);
    EXPECT_FALSE(speedSwitch->isEnabled());
    EXPECT_FALSE(speedSwitch->property("checked").toBool());
    EXPECT_EQ(f.model->confirmMessage(), u"Files go to Trash."_s);

    f.model->confirmRun();
    ASSERT_TRUE(QTest::qWaitFor([this] { return f.model->hasSummary() && !f.model->isRunning(); }, Waits::patient));
    settle();
    EXPECT_EQ(read(u"heroCaption"_s, "status").toString(), u"Done"_s);
    EXPECT_EQ(heroState(), int(BubbleHeroState::done));
    EXPECT_EQ(f.model->speedOutcomeText(), u"Not available on this system"_s);
    EXPECT_EQ(f.runner.batchCalls, 0);
    EXPECT_EQ(f.runner.commandCalls, 0);
}

// The room beside the rail in the smallest window (980 × 640 less the 220-point rail and
// the menu bar): after a run the result line and every recommendation are read whole,
// their figures never split from their units. Before the mend the result line was cut
// ("Freed 15.2 MB · Health G…. Trash was not emptied.") and a recommendation of three
// lines lost its last.
TEST_F(SmartCareViewTest, AtTheSmallestWindowTheResultAndTheRecommendationsAreReadWhole)
{
    f.missingTools = {u"/usr/bin/dscacheutil"_s, u"/usr/bin/killall"_s,
                      u"/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/"
                      u"LaunchServices.framework/Versions/A/Support/lsregister"_s};
    f.junkSize = 15'200'000;
    f.junkFile(u"a"_s);
    f.dangerous = 15;
    f.brokenStartup = 6;
    f.clutter = ClutterSummary{150'000'000, u"100 MB"_s, 10'500'000};
    f.make();
    f.scanHome();
    show(760, 612);
    f.model->confirmRun();
    ASSERT_TRUE(QTest::qWaitFor([this] { return f.model->hasSummary() && !f.model->isRunning(); }, Waits::patient));
    settle();

    QQuickItem* detail = find(u"heroDetailText"_s);
    ASSERT_NE(detail, nullptr);
    const QString shown = detail->property("text").toString();
    EXPECT_TRUE(shown.startsWith(u"Freed 15.2\u00a0MB"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u"Trash was not emptied."_s)) << shown.toStdString();
    EXPECT_FALSE(detail->property("truncated").toBool()) << shown.toStdString();
    // The pill holds its text and stays in the hero's column.
    QQuickItem* pill = find(u"heroDetail"_s);
    QQuickItem* column = find(u"heroColumn"_s);
    const QRectF pillRect = pill->mapRectToItem(column, QRectF(0, 0, pill->width(), pill->height()));
    EXPECT_GE(pillRect.left(), -0.5);
    EXPECT_LE(pillRect.right(), column->width() + 0.5);
    const QRectF textRect = detail->mapRectToItem(pill, QRectF(0, 0, detail->width(), detail->height()));
    EXPECT_LE(textRect.top() + detail->property("contentHeight").toReal(), pill->height() + 0.5);

    const QList<QQuickItem*> recommendations = QuickHost::findAll(root, u"recommendationText"_s, true);
    ASSERT_GE(recommendations.size(), 3);
    for (QQuickItem* line : recommendations) {
        EXPECT_FALSE(line->property("truncated").toBool()) << line->property("text").toString().toStdString();
        EXPECT_FALSE(line->property("text").toString().contains(u"10.5 MB"_s)) << "a figure split from its unit";
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The room beside the rail in the smallest window, its cards taller than the column: the
// column scrolls, and no card runs under its scroll bar. Before the mend the cards kept the
// column's whole width and the bar lay over their switches and chevrons.
TEST_F(SmartCareViewTest, AtTheSmallestWindowTheCardsKeepClearOfTheScrollBar)
{
    f.dangerous = 1;
    f.brokenStartup = 1;
    f.fdaGranted = false;
    f.clutter = std::nullopt;
    f.junkFile(u"a"_s);
    f.make();
    f.scanHome();
    show(760, 530);
    QQuickItem* scroller = find(u"cardsScroller"_s);
    ASSERT_NE(scroller, nullptr);
    ASSERT_GT(scroller->property("contentHeight").toDouble(), scroller->height()) << "the cards fit";
    QQuickItem* bar = QuickHost::findAll(scroller, u"scrollBar"_s, true).value(0);
    ASSERT_NE(bar, nullptr) << "no scroll bar shows";
    const double barLeft = bar->mapToItem(root, QPointF()).x();
    for (const QString& name : {u"cleanupCard"_s, u"speedCard"_s, u"recommendationsCard"_s}) {
        QQuickItem* card = QuickHost::findAll(root, name, true).value(0);
        ASSERT_NE(card, nullptr) << name.toStdString();
        const double right = card->mapToItem(root, QPointF(card->width(), 0)).x();
        EXPECT_LE(right, barLeft + 0.5) << name.toStdString() << " ends at " << right << ", the bar begins at "
                                        << barLeft;
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

TEST_F(SmartCareViewTest, WithBothSwitchesOffThereIsNothingToDo)
{
    f.junkFile(u"a"_s);
    f.make();
    f.scanHome();
    show();
    const QList<QQuickItem*> switches = QuickHost::findAll(root, u"stepSwitch"_s, true);
    ASSERT_EQ(switches.size(), 2);
    click(switches[0]);
    click(switches[1]);
    settle();
    EXPECT_FALSE(f.model->core().cleanupOn);
    EXPECT_FALSE(f.model->core().speedOn);
    EXPECT_EQ(read(u"heroCaption"_s, "detail").toString(), u"Nothing to do"_s);
    EXPECT_FALSE(read(u"runButton"_s, "enabled").toBool());
    QObject* confirmation = root->findChild<QObject*>(u"runConfirmation"_s);
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->property("message").toString(), QString());
}

TEST_F(SmartCareViewTest, WithoutSafeJunkTheCleanupCardStaysAndItsLinksLeadToTheStepsRooms)
{
    f.make();
    f.scanHome();
    show();
    QQuickItem* cleanup = find(u"cleanupCard"_s);
    ASSERT_NE(cleanup, nullptr);
    EXPECT_EQ(cleanup->property("detail").toString(), u"Safe junk · Zero KB"_s);
    EXPECT_EQ(find(u"speedCard"_s)->property("detail").toString(),
              u"2 maintenance tasks · asks for your password once"_s);
    const QList<QQuickItem*> switches = QuickHost::findAll(root, u"stepSwitch"_s, true);
    ASSERT_EQ(switches.size(), 2);
    EXPECT_TRUE(switches[0]->isEnabled());
    EXPECT_EQ(read(u"heroCaption"_s, "detail").toString(), u"2 tasks"_s);

    QSignalSpy opened(root, SIGNAL(openRoom(QString)));
    const QList<QQuickItem*> links = QuickHost::findAll(root, u"reviewLink"_s, true);
    ASSERT_EQ(links.size(), 2);
    click(links[0]);
    click(links[1]);
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened[0].first().toString(), u"home"_s);
    EXPECT_EQ(opened[1].first().toString(), u"optimize"_s);
}

TEST_F(SmartCareViewTest, ScanningShowsTheProgressWithTheRunButtonAndSwitchesDisabled)
{
    f.junkFile(u"a"_s);
    f.make();
    f.holdScan = true;
    QCoro::Task<> scan = f.home->core().scan();
    show();
    EXPECT_EQ(heroState(), int(BubbleHeroState::scanning));
    EXPECT_EQ(read(u"heroCaption"_s, "status").toString(), u"Scanning…"_s);
    EXPECT_FALSE(read(u"runButton"_s, "enabled").toBool());
    for (QQuickItem* item : QuickHost::findAll(root, u"stepSwitch"_s, true))
        EXPECT_FALSE(item->isEnabled());
    f.holdScan = false;
    QCoro::waitFor(std::move(scan));
    settle();
    EXPECT_EQ(heroState(), int(BubbleHeroState::ready));
    EXPECT_TRUE(read(u"runButton"_s, "enabled").toBool());
}

// Where a quit asked as the window appears (Ctrl+Q, the menu's Quit, the tray's, a log-out)
// finds the room's first scan of a home that holds junk.
struct QuitAtStartCase {
    const char* label;
    bool scanBegun;  // the scan had begun (and is stopped where it is); else it never begins
};

void PrintTo(const QuitAtStartCase& row, std::ostream* out)
{
    *out << row.label;
}

class SmartCareQuitAtStartTest : public SmartCareViewTest, public testing::WithParamInterface<QuitAtStartCase> {};

// The room shows nothing its scan did not measure: it goes on saying that it scans, with no
// verdict and no figure of junk, and the stopped scan records no figure of the home. Before
// the mend it drew "Ready for care", "Nothing to do" and "Safe junk · Zero KB" over 4 KB of
// junk until the process ended.
TEST_P(SmartCareQuitAtStartTest, TheRoomShowsNothingItsScanDidNotMeasure)
{
    const QuitAtStartCase& row = GetParam();
    f.junkFile(u"a"_s);
    f.junkFile(u"b"_s);
    f.make();
    std::optional<QCoro::Task<>> scan;
    if (row.scanBegun) {
        f.holdScan = true;
        scan.emplace(f.home->core().scan());
    }
    f.quitAsked = true;
    f.holdScan = false;
    if (scan)
        QCoro::waitFor(std::move(*scan));
    show();

    const QString status = read(u"heroCaption"_s, "status").toString();
    const QString detail = read(u"heroCaption"_s, "detail").toString();
    const QString cleanup = find(u"cleanupCard"_s)->property("detail").toString();
    EXPECT_EQ(heroState(), int(BubbleHeroState::scanning));
    EXPECT_EQ(status, u"Scanning…"_s);
    EXPECT_NE(detail, u"Nothing to do"_s);
    EXPECT_EQ(cleanup, u"Safe junk"_s);
    EXPECT_FALSE(read(u"runButton"_s, "enabled").toBool());
    for (const QString& shownText : {status, detail, cleanup}) {
        EXPECT_FALSE(shownText.contains(u"KB"_s) || shownText.contains(u"Ready"_s)) << shownText.toStdString();
    }
    EXPECT_EQ(f.settings->lastScanDate(), std::nullopt);
    EXPECT_FALSE(f.settings->didFirstScan());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Start, SmartCareQuitAtStartTest,
                         testing::Values(QuitAtStartCase{"WhileItsFirstScanRuns", true},
                                         QuitAtStartCase{"BeforeItsFirstScanBegins", false}),
                         [](const testing::TestParamInfo<QuitAtStartCase>& row) { return std::string(row.param.label); });

TEST_F(SmartCareViewTest, RunningShowsTheStageAndLocksTheSwitches)
{
    f.make();
    f.scanHome();
    f.runner.hold = true;
    show();
    f.model->requestRun();
    settle();
    QObject* confirmation = root->findChild<QObject*>(u"runConfirmation"_s);
    ASSERT_NE(confirmation, nullptr);
    EXPECT_TRUE(confirmation->property("visible").toBool());
    EXPECT_EQ(confirmation->property("title").toString(), u"Run 2 tasks?"_s);
    QMetaObject::invokeMethod(confirmation, "confirm");
    settle();

    EXPECT_TRUE(f.model->isRunning());
    EXPECT_FALSE(confirmation->property("visible").toBool());
    EXPECT_EQ(heroState(), int(BubbleHeroState::running));
    EXPECT_EQ(read(u"heroCaption"_s, "status").toString(), u"Running…"_s);
    EXPECT_EQ(read(u"heroCaption"_s, "detail").toString(), u"Running maintenance…"_s);
    EXPECT_FALSE(read(u"runButton"_s, "enabled").toBool());
    for (QQuickItem* item : QuickHost::findAll(root, u"stepSwitch"_s, true))
        EXPECT_FALSE(item->isEnabled());

    f.runner.hold = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model->isRunning(); }, Waits::patient));
}

TEST_F(SmartCareViewTest, DoneShowsTheResultCardsAndScanAgainBringsTheStepsBack)
{
    f.junkFile(u"a"_s);
    f.make();
    f.scanHome();
    QCoro::waitFor(f.model->core().run());
    show();
    EXPECT_EQ(heroState(), int(BubbleHeroState::done));
    EXPECT_EQ(read(u"heroCaption"_s, "status").toString(), u"Done"_s);
    EXPECT_EQ(read(u"heroCaption"_s, "detail").toString(),
              u"Freed 2 KB · 2 tasks done · Health Fair → Good. Trash was not emptied."_s);
    EXPECT_FALSE(shown(u"runButton"_s));
    EXPECT_TRUE(shown(u"doneButtons"_s));
    EXPECT_FALSE(shown(u"cleanupCard"_s));
    EXPECT_TRUE(shown(u"cleanupResult"_s));
    EXPECT_TRUE(shown(u"speedResult"_s));
    EXPECT_EQ(QuickHost::findAll(root, u"outcomeDisc"_s, true).size(), 2);

    QSignalSpy opened(root, SIGNAL(openRoom(QString)));
    click(find(u"showInActivity"_s));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().first().toString(), u"activity"_s);

    f.junk.clear();
    f.junkFile(u"b"_s);
    click(find(u"scanAgain"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.home->state().isScanning && !f.model->hasSummary(); }, Waits::patient));
    settle();
    EXPECT_EQ(heroState(), int(BubbleHeroState::ready));
    EXPECT_TRUE(shown(u"cleanupCard"_s));
    EXPECT_TRUE(shown(u"runButton"_s));
    EXPECT_EQ(read(u"heroCaption"_s, "detail").toString(), u"Free 2 KB · 2 tasks"_s);
}

TEST_F(SmartCareViewTest, ARunThatFailedNeedsAttention)
{
    const QString cache = f.junkFile(u"a"_s);
    f.make();
    f.scanHome();
    f.trasher.refused = {cache};
    f.model->setSpeedOn(false);
    QCoro::waitFor(f.model->core().run());
    show();
    EXPECT_EQ(heroState(), int(BubbleHeroState::attention));
    EXPECT_EQ(read(u"heroCaption"_s, "status").toString(), u"Needs attention"_s);
    EXPECT_TRUE(read(u"heroCaption"_s, "detail").toString().startsWith(u"Cleanup failed: Couldn't move 1 item"_s))
        << read(u"heroCaption"_s, "detail").toString().toStdString();
    EXPECT_TRUE(QFileInfo::exists(cache));
}

// "Empty Trash after cleaning" is on and nothing can be deleted from the Trash (a Trash
// that cannot be read): the run moved the junk there and freed nothing. The room says what
// it moved and that it could not be deleted, and needs attention; the history counts the
// run with what it moved to the Trash, none of it as having left the disk. Before the mend
// the room said "Done" and "Freed 2 KB · Health Fair → Good. 1 item could not be deleted
// from the Trash. Trash was not emptied.", and the history counted 2 KB freed; later the
// history left the run out whole.
TEST_F(SmartCareViewTest, ARunWhoseEmptyingFailedSaysItFreedNothing)
{
    const QString cache = f.junkFile(u"a"_s);
    f.defaults->set(SettingsKey::emptyTrashAfterClean, true);
    f.emptiesTrash = true;
    f.make();
    f.scanHome();
    f.trasher.refused = {f.fake.trashFiles() + u"/a"_s};
    f.model->setSpeedOn(false);
    EXPECT_EQ(f.model->confirmTitle(), u"Delete 2 KB for good?"_s);
    QCoro::waitFor(f.model->core().run());
    show();

    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_TRUE(QFileInfo::exists(f.fake.trashFiles() + u"/a"_s));
    EXPECT_EQ(read(u"heroCaption"_s, "status").toString(), u"Needs attention"_s);
    EXPECT_EQ(heroState(), int(BubbleHeroState::attention));
    const QString sentence = u"1 item (2 KB) was moved to the Trash but could not be deleted from it."_s;
    EXPECT_EQ(read(u"heroCaption"_s, "detail").toString(), u"Cleanup failed: "_s + sentence);
    EXPECT_EQ(f.model->core().doneText(),
              u"Nothing was freed and no task ran \u00b7 Health Fair \u2192 Good. Cleanup failed: "_s + sentence);
    ASSERT_EQ(f.store->count(), 1);
    const ActivityEntry entry = f.store->log().entries()->constFirst();
    EXPECT_EQ(entry.leftTheDisk(), 0u) << "nothing left the disk";
    EXPECT_EQ(entry.trashedBytes, 2000u);
    EXPECT_TRUE(shown(u"showInActivity"_s));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// "Empty Trash after cleaning" is on and one of the two caches the run moved to the Trash
// cannot be deleted from it: the run did part of what the user confirmed. The room needs
// attention and says what could not be done, the Cleanup card is no success, and the log
// line says "Failed"; what lies in the Trash is counted in the history. Before the mend the
// room said "Done" over the success ring, the log "Success; … 1 item could not be deleted
// from the Trash", and the history counted only what was deleted.
TEST_F(SmartCareViewTest, ARunWhoseEmptyingWentInPartNeedsAttention)
{
    const QString a = f.junkFile(u"a"_s);
    const QString b = f.junkFile(u"b"_s);
    f.defaults->set(SettingsKey::emptyTrashAfterClean, true);
    f.emptiesTrash = true;
    f.make();
    f.scanHome();
    f.trasher.refused = {f.fake.trashFiles() + u"/b"_s};
    f.model->setSpeedOn(false);
    show();
    click(find(u"runButton"_s));
    settle();
    ASSERT_TRUE(f.model->showConfirm());
    EXPECT_EQ(read(u"confirmationTitle"_s, "text").toString().replace(QChar(0x00a0), u' '), u"Delete 4 KB for good?"_s);
    QQuickItem* action = find(u"confirmationAction"_s);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(action, "clicked"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return f.model->hasSummary() && !f.model->isRunning(); }, Waits::patient));
    settle();

    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(f.fake.trashFiles() + u"/a"_s));
    EXPECT_TRUE(QFileInfo::exists(f.fake.trashFiles() + u"/b"_s));
    EXPECT_EQ(read(u"heroCaption"_s, "status").toString(), u"Needs attention"_s);
    EXPECT_EQ(heroState(), int(BubbleHeroState::attention));
    EXPECT_EQ(read(u"heroCaption"_s, "detail").toString(), u"1 item could not be deleted from the Trash"_s);
    EXPECT_EQ(f.model->cleanupOutcomeText(), u"Freed 2 KB"_s);
    EXPECT_EQ(f.model->cleanupOutcomeState(), int(LuminousStateKind::attention));
    QFile log(f.logger->logFileURL());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.endsWith(u"[Smart Care] Safe 2 items (4 KB) \u2014 Failed: 1 item could not be deleted from the "
                                u"Trash; 2 KB deleted for good, 2 KB moved to the Trash\n"_s))
        << logged.toStdString();
    ASSERT_EQ(f.store->count(), 1);
    const ActivityEntry entry = f.store->log().entries()->constFirst();
    EXPECT_EQ(entry.freedBytes, 4000u);
    EXPECT_EQ(entry.trashedBytes, 2000u) << "b lies in the Trash";
    EXPECT_TRUE(shown(u"showInActivity"_s));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The texts shown anywhere in the window (the room and its sheets) that hold `sentence`.
QStringList shownWith(QQuickItem* item, const QString& sentence)
{
    QStringList found;
    if (!item || !item->isVisible())
        return found;
    const QString text = item->property("text").toString();
    if (text.contains(sentence))
        found.append(item->objectName());
    for (QQuickItem* child : item->childItems())
        found += shownWith(child, sentence);
    return found;
}

// A settings file that could not be read holds removals until its notice is dismissed.
// Smart Care then asks as every room asks: the sheet says that nothing can be removed yet
// and offers the protected items, never "Run". A run made anyway (the hold came while the
// sheet asked) moves nothing, leaves the Clean room untold, and says why once, on the
// Cleanup card, never as a failure; the sentence goes when the hold lifts. Before the
// mend the sheet asked "Move 2 KB to Trash and run 2 tasks?" with Run, and the run said
// "Cleanup failed: Nothing was removed: …" under the hero and on the card (and in the
// Clean room), still after the notice was dismissed.
TEST_F(SmartCareViewTest, WhileRemovalsAreHeldTheRunAsksAsEveryRoomAndSaysTheHoldOnceUntilItLifts)
{
    const QString cache = f.junkFile(u"a"_s);
    ASSERT_NO_FATAL_FAILURE(f.holdRemovals());
    f.make();
    f.scanHome();
    show(760, 530);
    const QString sentence = AppSettings::protectedRemovalHoldText();

    click(find(u"runButton"_s));
    settle();
    ASSERT_TRUE(f.model->showConfirm());
    EXPECT_EQ(read(u"confirmationTitle"_s, "text").toString(), u"Nothing can be removed yet"_s);
    EXPECT_EQ(read(u"confirmationAction"_s, "text").toString(), u"Protected Items…"_s);
    QSignalSpy asked(root, SIGNAL(protectedItemsRequested()));
    QQuickItem* action = find(u"confirmationAction"_s);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(action, "clicked"));
    settle();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_FALSE(f.model->showConfirm());
    EXPECT_FALSE(f.model->isRunning());
    EXPECT_FALSE(f.model->hasSummary());

    f.model->confirmRun();
    ASSERT_TRUE(QTest::qWaitFor([this] { return f.model->hasSummary() && !f.model->isRunning(); }, Waits::patient));
    settle();
    EXPECT_TRUE(QFileInfo::exists(cache));
    EXPECT_TRUE(f.trasher.calls().isEmpty()) << f.trasher.calls().join(u", "_s).toStdString();
    EXPECT_EQ(read(u"heroCaption"_s, "status").toString(), u"Done"_s);
    EXPECT_EQ(heroState(), int(BubbleHeroState::done));
    const QString detail = read(u"heroCaption"_s, "detail").toString();
    EXPECT_FALSE(detail.contains(u"failed"_s)) << detail.toStdString();
    EXPECT_FALSE(detail.contains(u"Trash"_s)) << detail.toStdString();
    EXPECT_EQ(shownWith(window->contentItem(), sentence), QStringList{u"cardDetail"_s});
    QQuickItem* card = QuickHost::findAll(root, u"cleanupResult"_s, true).value(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(shownWith(card, sentence).size(), 1);
    EXPECT_EQ(f.model->cleanupOutcomeState(), int(LuminousStateKind::attention));
    // Nothing was asked of the Clean room: it has nothing to say.
    EXPECT_EQ(f.home->state().heldNote, std::nullopt);
    EXPECT_EQ(f.home->state().lastResult, std::nullopt);

    f.liftHold();
    settle();
    EXPECT_TRUE(shownWith(window->contentItem(), sentence).isEmpty());
    EXPECT_TRUE(shownWith(window->contentItem(), u"dismiss the notice"_s).isEmpty());
    EXPECT_EQ(f.model->cleanupOutcomeText(), u"Nothing was moved"_s);
    EXPECT_EQ(f.model->cleanupOutcomeState(), -1);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// While a change to the settings waits to be saved, the notice offers no Dismiss: the
// run's confirmation and the Cleanup card say that the notice offers it once the change
// is saved, and once it is, both say to dismiss it. Before the mend both said "then
// dismiss the notice" with no Dismiss there, and the card kept the words it was made with.
TEST_F(SmartCareViewTest, AHeldRunSaysWhatLiftsTheHoldAsTheNoticeStands)
{
    const QString cache = f.junkFile(u"a"_s);
    ASSERT_NO_FATAL_FAILURE(f.holdRemovals());
    std::optional<StoreLock> another(std::in_place, f.defaults->filePath(), std::chrono::milliseconds(0));
    ASSERT_TRUE(another->held());
    f.defaults->set(u"settings.logRetentionDays"_s, 45);
    ASSERT_TRUE(f.defaults->pending());
    f.hold->recheck();
    f.make();
    f.scanHome();
    show(760, 530);

    click(find(u"runButton"_s));
    settle();
    ASSERT_TRUE(f.model->showConfirm());
    EXPECT_EQ(read(u"confirmationTitle"_s, "text").toString(), u"Nothing can be removed yet"_s);
    EXPECT_EQ(read(u"confirmationMessage"_s, "text").toString(), RemovalHold::reasonIn(AppSettings::unsavedHoldText()));
    f.model->confirmRun();
    ASSERT_TRUE(QTest::qWaitFor([this] { return f.model->hasSummary() && !f.model->isRunning(); }, Waits::patient));
    settle();
    QQuickItem* card = QuickHost::findAll(root, u"cleanupResult"_s, true).value(0);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(shownWith(card, AppSettings::unsavedHoldText()).size(), 1);
    EXPECT_TRUE(shownWith(window->contentItem(), u"then dismiss the notice"_s).isEmpty());

    // Saved: the notice offers Dismiss, and the card says to use it.
    another.reset();
    f.defaults->set(u"settings.careReminderDays"_s, 30);
    f.defaults->flush();
    ASSERT_FALSE(f.defaults->pending());
    f.hold->recheck();
    settle();
    EXPECT_EQ(shownWith(card, AppSettings::protectedRemovalHoldText()).size(), 1);
    EXPECT_TRUE(shownWith(window->contentItem(), AppSettings::unsavedHoldText()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(cache));

    f.liftHold();
    settle();
    EXPECT_TRUE(shownWith(window->contentItem(), u"dismiss the notice"_s).isEmpty());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// A run that failed in nothing yet changed nothing (its cleanup held, its only task
// skipped at the password prompt, the tasks not available here) is no success: no "Done",
// no success ring, and no way to an Activity entry it never left. Before the mend such a
// run said "Done" over the green ring and "Show in Activity" led to "No care yet".
struct NothingChangedCase {
    const char* name;
    bool held = false;
    bool junk = true;
    QSet<QString> missingTools;
    bool passwordRefused = false;
    const char* status;
    BubbleHeroState hero;
    bool activityLink;
};

void PrintTo(const NothingChangedCase& c, std::ostream* os)
{
    *os << c.name;
}

const QString lsregister = u"/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/"
                           u"LaunchServices.framework/Versions/A/Support/lsregister"_s;

class SmartCareRunOutcome : public SmartCareViewTest, public testing::WithParamInterface<NothingChangedCase> {};

TEST_P(SmartCareRunOutcome, ShowsSuccessAndItsEntryOnlyWhereTheRunChangedSomething)
{
    const NothingChangedCase& c = GetParam();
    const QString cache = c.junk ? f.junkFile(u"a"_s) : QString();
    f.missingTools = c.missingTools;
    f.runner.batchRefused = c.passwordRefused;
    if (c.held) {
        ASSERT_NO_FATAL_FAILURE(f.holdRemovals());
    }
    f.make();
    f.scanHome();
    show(760, 530);
    ASSERT_TRUE(f.model->canRun());
    QCoro::waitFor(f.model->core().run());
    settle();

    EXPECT_EQ(read(u"heroCaption"_s, "status").toString(), QString::fromUtf8(c.status));
    EXPECT_EQ(heroState(), int(c.hero));
    EXPECT_EQ(shown(u"showInActivity"_s), c.activityLink);
    EXPECT_EQ(f.store->count(), c.activityLink ? 1 : 0);
    // "Scan again" is always the way on.
    EXPECT_TRUE(shown(u"scanAgain"_s));
    if (c.held) {
        EXPECT_TRUE(QFileInfo::exists(cache));
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SmartCareRunOutcome,
    testing::Values(
        NothingChangedCase{"HeldWithoutTheTasksTools", true, true,
                           {u"/usr/bin/dscacheutil"_s, u"/usr/bin/killall"_s, lsregister}, false, "Nothing changed",
                           BubbleHeroState::attention, false},
        NothingChangedCase{"NothingToCleanAndThePasswordRefused", false, false, {lsregister}, true,
                           "Nothing changed", BubbleHeroState::ready, false},
        NothingChangedCase{"HeldWhileTheTasksRan", true, true, {}, false, "Done", BubbleHeroState::done, true},
        NothingChangedCase{"Freed", false, true, {}, false, "Done", BubbleHeroState::done, true}),
    [](const testing::TestParamInfo<NothingChangedCase>& param) { return std::string(param.param.name); });

TEST_F(SmartCareViewTest, EscapeClosesTheConfirmationWithoutARun)
{
    f.junkFile(u"a"_s);
    f.make();
    f.scanHome();
    show();
    click(find(u"runButton"_s));
    settle();
    ASSERT_TRUE(f.model->showConfirm());
    QObject* confirmation = root->findChild<QObject*>(u"runConfirmation"_s);
    ASSERT_TRUE(confirmation->property("visible").toBool());
    pressKey(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(confirmation->property("visible").toBool());
    EXPECT_FALSE(f.model->showConfirm());
    EXPECT_FALSE(f.model->core().showConfirm);
    EXPECT_FALSE(f.model->isRunning());
    EXPECT_EQ(f.store->count(), 0);
}

TEST_F(SmartCareViewTest, RecommendationsLeadToTheirRoomsOrToTheAccessPrompt)
{
    f.dangerous = 1;
    f.brokenStartup = 1;
    f.fdaGranted = false;
    f.make();
    show();
    ASSERT_TRUE(shown(u"recommendationsCard"_s));
    // A hairline above every entry but the first.
    EXPECT_EQ(QuickHost::findAll(root, u"recommendationHairline"_s, true).size(), 2);
    QSignalSpy rooms(root, SIGNAL(openRoom(QString)));
    QSignalSpy access(root, SIGNAL(openFullDiskAccess()));
    QQuickItem* protection = find(u"recommendation:protection"_s);
    ASSERT_NE(protection, nullptr);
    // A click anywhere in the row, not only on its text.
    click(protection, QPointF(protection->width() - 30, protection->height() / 2));
    ASSERT_EQ(rooms.count(), 1);
    EXPECT_EQ(rooms.first().first().toString(), u"protection"_s);
    click(find(u"recommendation:fda"_s));
    EXPECT_EQ(access.count(), 1);
}

// --- The Activity room -------------------------------------------------------------------

class ActivityViewTest : public QmlFixture {
protected:
    void TearDown() override
    {
        QmlFixture::TearDown();
        activity.reset();
        late.reset();
    }

    void add(ActivitySource source, qint64 daysAgo, quint64 freed, qint64 tasks, qint64 before, qint64 after)
    {
        ActivityEntry entry;
        entry.date = f.now.addDays(-daysAgo);
        entry.source = source;
        entry.freedBytes = freed;
        entry.tasksDone = tasks;
        entry.healthBefore = before;
        entry.healthAfter = after;
        f.store->log().append(entry);
    }

    void show() { showOver(f.store.get()); }

    void showOver(ActivityStore* store)
    {
        activity = std::make_unique<ActivityViewModel>();
        activity->setClock([this] { return f.now; });
        activity->setStore(store);
        activity->setHome(f.home.get());
        engine->rootContext()->setContextProperty(u"activityModel"_s, activity.get());
        load(u"ActivityView { anchors.fill: parent; model: activityModel }"_s, 1100, 760);
        settle();
    }

    // The room over a history that cannot be read yet (its file is a link that leads to
    // itself) and holds one Smart Care entry of 3 days ago once it reads.
    void showOverAHistoryNotReadYet()
    {
        latePath = f.fake.home(u"late/activity.json"_s);
        readyPath = f.fake.home(u"late/ready.json"_s);
        {
            ActivityLog written(readyPath);
            written.append(ActivityEntry{f.now.addDays(-3), ActivitySource::smartCare, 1'000'000});
        }
        ASSERT_TRUE(QFile::link(u"activity.json"_s, latePath));
        late = std::make_unique<ActivityStore>(latePath);
        showOver(late.get());
    }

    // The late history's file becomes readable; true once the store has read it.
    bool letTheHistoryRead()
    {
        if (!QFile::remove(latePath) || !QFile::rename(readyPath, latePath))
            return false;
        const bool read = QTest::qWaitFor([this] { return late->isRead(); }, Waits::patient);
        settle();
        return read;
    }

    QString latePath;
    QString readyPath;
    std::unique_ptr<ActivityStore> late;

    QString text(const QString& name) const { return read(name, "text").toString(); }
    int bar(const QString& name) const { return read(name, "value").toInt(); }
    bool shown(const QString& name) const { return !QuickHost::findAll(root, name, true).isEmpty(); }

    CareRoomFixture f;
    std::unique_ptr<ActivityViewModel> activity;
};

TEST_F(ActivityViewTest, AFixtureHistoryGivesTheScoreTheTotalAndTheRows)
{
    add(ActivitySource::clean, 12, 1'500'000'000, 0, 40, 60);
    add(ActivitySource::smartCare, 3, 2'000'000'000, 2, 55, 85);
    add(ActivitySource::clutter, 20, 500'000'000, 0, 50, 55);
    f.make();
    f.home->core().refreshDisk();  // 20 % free
    show();

    // 20 disk points, 30 for no junk, 30 for care 3 days ago.
    EXPECT_EQ(bar(u"diskBar"_s), 20);
    EXPECT_EQ(bar(u"junkBar"_s), 30);
    EXPECT_EQ(bar(u"careBar"_s), 30);
    EXPECT_EQ(text(u"gradeText"_s), u"Good"_s);
    EXPECT_EQ(read(u"gradeDisc"_s, "stateKind").toInt(), int(LuminousStateKind::good));
    EXPECT_EQ(text(u"freedText"_s), ByteCount::fileStyle(quint64(4'000'000'000)));
    // The total says what it adds up.
    EXPECT_EQ(text(u"freedSources"_s), u"By Smart Care, Clean, Clutter and Protection"_s);
    EXPECT_EQ(text(u"lastCareText"_s), ActivityRoomTexts::lastCareText(f.now.addDays(-3)));
    EXPECT_FALSE(shown(u"historyEmpty"_s));

    const QList<QQuickItem*> rows = QuickHost::findAll(root, u"historyRow"_s, true);
    ASSERT_EQ(rows.size(), 3);
    QStringList labels;
    QStringList details;
    for (QQuickItem* row : rows) {
        labels << row->property("label").toString();
        details << row->property("detail").toString();
    }
    EXPECT_EQ(labels, (QStringList{u"Smart Care"_s, BrimvelModules::consumerLabel(BrimvelModule::home), u"Clutter"_s}));
    EXPECT_EQ(details, (QStringList{u"2 tasks · Health 55 → 85"_s, u"Health 40 → 60"_s, u"Health 50 → 55"_s}));
    EXPECT_EQ(rows[1]->property("asset").toInt(), int(LuminousAsset::iconBroom));
    EXPECT_EQ(rows[0]->property("freedText").toString(), ByteCount::fileStyle(quint64(2'000'000'000)));

    // A new run adds a row at the top and moves the total.
    add(ActivitySource::smartCare, 0, 1000, 1, 60, 90);
    settle();
    EXPECT_EQ(QuickHost::findAll(root, u"historyRow"_s, true).size(), 4);
    EXPECT_EQ(text(u"freedText"_s), ByteCount::fileStyle(quint64(4'000'001'000)));
    QAbstractItemModelTester tester(activity->history(), QAbstractItemModelTester::FailureReportingMode::Warning);
}

TEST_F(ActivityViewTest, AnEmptyHistorySaysNeverAndInvitesAFirstRun)
{
    f.disk.reset();  // the disk cannot be read
    f.make();
    show();
    EXPECT_EQ(text(u"freedText"_s), ByteCount::fileStyle(quint64(0)));
    EXPECT_EQ(text(u"lastCareText"_s), u"Never"_s);
    EXPECT_EQ(bar(u"careBar"_s), 0);
    // No disk figures: no disk points.
    EXPECT_EQ(bar(u"diskBar"_s), 0);
    EXPECT_TRUE(shown(u"historyEmpty"_s));
    EXPECT_EQ(QuickHost::findAll(root, u"historyRow"_s, true).size(), 0);
}

// The history cannot be read yet (its file fails to open: a link that leads to itself): the
// room says so instead of "Never" and "No care yet", and shows what the file holds once it
// reads. Before the mend it showed the unread history as an empty one.
TEST_F(ActivityViewTest, AHistoryNotReadYetIsSaidSoUntilItReads)
{
    f.make();
    showOverAHistoryNotReadYet();
    EXPECT_EQ(text(u"lastCareText"_s), u"Not read yet"_s);
    EXPECT_EQ(text(u"freedText"_s), u"Not read yet"_s);
    EXPECT_EQ(text(u"historyEmpty"_s), u"Brimvel can't read the history yet; it tries again in a moment."_s);
    EXPECT_TRUE(shown(u"historyEmpty"_s));

    ASSERT_TRUE(letTheHistoryRead()) << "the history was never read";
    EXPECT_EQ(late->count(), 1);
    EXPECT_EQ(text(u"lastCareText"_s), ActivityRoomTexts::lastCareText(f.now.addDays(-3)));
    EXPECT_EQ(text(u"freedText"_s), ByteCount::fileStyle(quint64(1'000'000)));
    EXPECT_FALSE(shown(u"historyEmpty"_s));
    EXPECT_EQ(QuickHost::findAll(root, u"historyRow"_s, true).size(), 1);
    activity->setStore(nullptr);
}

// While the history cannot be read yet the health tile tells no grade, which would lack
// the care points, and its care part says it is not read yet instead of 0/30; once the
// history reads, the tile grades with them. Before the mend it said "Fair" and "0/30"
// beside "Not read yet", and jumped to "Good" when the history read.
TEST_F(ActivityViewTest, AHistoryNotReadYetGivesNoGradeUntilItReads)
{
    f.make();
    f.home->core().refreshDisk();  // 20 % free: 20 disk points, and 30 for no junk
    showOverAHistoryNotReadYet();
    EXPECT_EQ(text(u"gradeText"_s), u"Not read yet"_s);
    EXPECT_FALSE(shown(u"gradeDisc"_s));
    EXPECT_EQ(read(u"careBar"_s, "valueText").toString(), u"Not read yet"_s);
    EXPECT_EQ(read(u"diskBar"_s, "valueText").toString(), u"20/40"_s);

    ASSERT_TRUE(letTheHistoryRead()) << "the history was never read";
    EXPECT_EQ(text(u"gradeText"_s), u"Good"_s);
    EXPECT_TRUE(shown(u"gradeDisc"_s));
    EXPECT_EQ(read(u"careBar"_s, "valueText").toString(), u"30/30"_s);
    activity->setStore(nullptr);
}

// A Smart Care run while "Empty Trash after cleaning" is on, and the Trash refuses to let go
// of all or some of the caches the run moved there: Activity lists the run and counts what
// lies in the Trash as moved there, what left the disk as freed. Before the mend a run whose
// emptying failed whole left no row at all, and one that went in part counted only what it
// deleted: neither said "Plus … moved to the Trash" of the caches lying in the Trash.
struct LeftInTheTrashCase {
    const char* name;
    QStringList refused;  // of the two caches, once in the Trash
    const char* freed;    // what left the disk
    const char* trashed;  // what lies in the Trash
    const char* detail;   // how the row's detail begins
};

void PrintTo(const LeftInTheTrashCase& row, std::ostream* os)
{
    *os << row.name;
}

class ActivityAfterARun : public ActivityViewTest, public testing::WithParamInterface<LeftInTheTrashCase> {};

TEST_P(ActivityAfterARun, CountsWhatTheRunLeftInTheTrash)
{
    const LeftInTheTrashCase& row = GetParam();
    f.junkFile(u"a"_s);
    f.junkFile(u"b"_s);
    f.defaults->set(SettingsKey::emptyTrashAfterClean, true);
    f.emptiesTrash = true;
    f.make();
    f.scanHome();
    for (const QString& name : row.refused)
        f.trasher.refused.insert(f.fake.trashFiles() + u'/' + name);
    f.model->setSpeedOn(false);
    QCoro::waitFor(f.model->core().run());
    show();

    const QList<QQuickItem*> rows = QuickHost::findAll(root, u"historyRow"_s, true);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->property("label").toString(), u"Smart Care"_s);
    EXPECT_EQ(rows[0]->property("freedText").toString(), ByteCount::fileStyle(quint64(4000)));
    const QString detail = rows[0]->property("detail").toString();
    EXPECT_TRUE(detail.startsWith(QString::fromUtf8(row.detail) + u" · Health "_s)) << detail.toStdString();
    EXPECT_EQ(text(u"freedText"_s), QString::fromUtf8(row.freed));
    EXPECT_EQ(text(u"trashedText"_s).replace(QChar(0x00a0), u' '),
              u"Plus %1 moved to the Trash"_s.arg(QString::fromUtf8(row.trashed)));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ActivityAfterARun,
    testing::Values(LeftInTheTrashCase{"RefusedWhole", {u"a"_s, u"b"_s}, "Zero KB", "4 KB", "Moved to the Trash"},
                    LeftInTheTrashCase{"RefusedInPart", {u"b"_s}, "2 KB", "2 KB", "2 KB of it moved to the Trash"}),
    [](const testing::TestParamInfo<LeftInTheTrashCase>& param) { return std::string(param.param.name); });

TEST_F(ActivityViewTest, OnlyTheTwentyNewestEntriesAreListed)
{
    for (int i = 0; i < 25; ++i)
        add(ActivitySource::clean, i, 1000, 0, 50, 50 + i);
    f.make();
    show();
    const QList<QQuickItem*> rows = QuickHost::findAll(root, u"historyRow"_s, true);
    ASSERT_EQ(rows.size(), 20);
    EXPECT_EQ(rows.first()->property("detail").toString(), u"Health 50 → 50"_s);
    EXPECT_EQ(rows.last()->property("detail").toString(), u"Health 50 → 69"_s);
}

TEST_F(ActivityViewTest, AHomeScanShowsCheckingAndNoJunkPoints)
{
    f.junkFile(u"a"_s);
    f.make();
    f.holdScan = true;
    QCoro::Task<> scan = f.home->core().scan();
    show();
    EXPECT_EQ(text(u"gradeText"_s), u"Checking…"_s);
    EXPECT_EQ(bar(u"junkBar"_s), 0);
    EXPECT_FALSE(shown(u"gradeDisc"_s));
    f.holdScan = false;
    QCoro::waitFor(std::move(scan));
    settle();
    EXPECT_EQ(bar(u"junkBar"_s), 30);
    EXPECT_TRUE(shown(u"gradeDisc"_s));
}

} // namespace

// --- The main window's room --------------------------------------------------------------

namespace {

TEST(SmartCareWindowRoomTest, WithoutTheHomeOrOptimizeViewModelsTheWindowKeepsThePlaceholder)
{
    PlaceholderHomeRoom home;
    PlaceholderRoom optimize;
    PlaceholderStartupRoom startup;
    PlaceholderRoom clutter;
    PlaceholderProtectionRoom protection;
    ActivityStore store(TestEnvironment::home() + u"/window-activity.json"_s);
    EXPECT_EQ(SmartCareWindowRoom::make({home, optimize, startup, clutter, protection, store}), nullptr);
    std::unique_ptr<SmartCareRoomModel> room =
        RoomFactories::production().smartCare({home, optimize, startup, clutter, protection, store});
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->viewModel(), nullptr);  // the placeholder
}

TEST(SmartCareWindowRoomTest, OverTheWindowsRoomsItDrivesTheirViewModelsAndLeavesOutMissingCounts)
{
    CareRoomFixture f;
    f.junkFile(u"a"_s);
    f.make();
    f.model.reset();
    HomeRoomAdapter home(std::move(f.home));
    OptimizeWindowRoom optimize(std::move(f.optimize));
    PlaceholderStartupRoom startup;
    PlaceholderRoom clutter;
    PlaceholderProtectionRoom protection;
    std::unique_ptr<SmartCareWindowRoom> room =
        SmartCareWindowRoom::make({home, optimize, startup, clutter, protection, *f.store});
    ASSERT_NE(room, nullptr);
    SmartCareViewModel& model = room->smartCare();
    EXPECT_EQ(&model.home(), home.viewModel());
    EXPECT_EQ(&model.optimize(), optimize.viewModel());

    QCoro::waitFor(home.scan());
    // No Startup, Clutter or Protection view model: none of their rows.
    for (const QVariantMap& row : model.recommendations()->rows()) {
        EXPECT_NE(row.value(u"recId"_s), u"startup"_s);
        EXPECT_NE(row.value(u"recId"_s), u"clutter"_s);
        EXPECT_NE(row.value(u"recId"_s), u"protection"_s);
    }
    room->requestRun();  // what the shell's run command calls
    EXPECT_TRUE(model.showConfirm());
    EXPECT_EQ(model.confirmTitle(), u"Move 2 KB to Trash and run 2 tasks?"_s);
}

// Broken startup items on a fixture Mac (Example installed in /Applications), as the
// window's Startup room finds them and Smart Care, over the same room, recommends them:
// Smart Care says an item points to a deleted app only where the Startup room says its app
// is no longer installed, and where the room says the app is still installed, that the
// program is gone. Before the mend Smart Care said "1 item points to deleted apps" beside
// the room's "… though Example is still installed.".
struct BrokenAgentsCase {
    const char* name;
    std::vector<const char*> agents;   // "updater": Example's, its program gone; "helper": Gone.app's
    std::vector<const char*> details;  // the Startup room's sentences, in the items' order; "%1" the label
    const char* recommendation;        // Smart Care's row
};

void PrintTo(const BrokenAgentsCase& value, std::ostream* out)
{
    *out << value.name;
}

class BrokenAgentsInBothRooms : public testing::TestWithParam<BrokenAgentsCase> {};

TEST_P(BrokenAgentsInBothRooms, SmartCareCallsAnAppDeletedOnlyWhereTheStartupRoomDoes)
{
    const BrokenAgentsCase& c = GetParam();
    QTemporaryDir mac;
    const PathRoots roots{mac.filePath(u"mac/Users/me"_s), mac.filePath(u"mac"_s), mac.filePath(u"tmp"_s)};
    const QString example = roots.system(u"/Applications/Example.app");
    ASSERT_TRUE(FixtureFiles::write(example + u"/Contents/Info.plist"_s,
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                    "<key>CFBundleIdentifier</key><string>com.example.app</string></dict></plist>\n"));
    ASSERT_TRUE(FixtureFiles::write(example + u"/Contents/MacOS/Example"_s, "x"));
    for (const char* agent : c.agents) {
        const QByteArray keys = agent == std::string("updater")
            ? "<key>Program</key><string>/Library/Application Support/Example/updater</string>"
              "<key>AssociatedBundleIdentifiers</key><string>com.example.app</string>"
            : "<key>Program</key><string>/Applications/Gone.app/Contents/MacOS/helper</string>";
        const QByteArray label = QByteArray("com.example.") + agent;
        ASSERT_TRUE(FixtureFiles::write(roots.inHome(u"Library/LaunchAgents/"_s + QString::fromUtf8(label) + u".plist"_s),
                                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                        "<key>Label</key><string>" + label + "</string>" + keys + "</dict></plist>\n"));
    }

    CareRoomFixture f;
    f.make();
    f.model.reset();
    HomeRoomAdapter home(std::move(f.home));
    OptimizeWindowRoom optimize(std::move(f.optimize));
    StartupCore::Deps startupDeps;
    startupDeps.scanner = StartupScanner(roots);
    startupDeps.uid = 501;
    startupDeps.printDisabled = [](QString) -> QCoro::Task<Fallible<QString>> { co_return QString(); };
    startupDeps.analytics = f.analytics.get();
    startupDeps.toolExists = [](const QString&) { return true; };
    StartupWindowRoom startup(std::make_unique<StartupViewModel>(std::move(startupDeps), StartupViewModel::Deps{}));
    PlaceholderRoom clutter;
    PlaceholderProtectionRoom protection;
    std::unique_ptr<SmartCareWindowRoom> room =
        SmartCareWindowRoom::make({home, optimize, startup, clutter, protection, *f.store});
    ASSERT_NE(room, nullptr);
    QCoro::waitFor(startup.scan());

    QStringList details;
    QStringList expected;
    for (const StartupItem& item : startup.startup().core().items()) {
        details << StartupRoom::detail(item).value_or(QString());
        expected << QString::fromUtf8(c.details.at(expected.size())).arg(item.label);
    }
    ASSERT_EQ(details.size(), qsizetype(c.details.size()));
    EXPECT_EQ(details, expected);

    QString recommended;
    for (const QVariantMap& row : room->smartCare().recommendations()->rows()) {
        if (row.value(u"recId"_s) == u"startup"_s)
            recommended = row.value(u"text"_s).toString();
    }
    EXPECT_EQ(recommended.toStdString(), c.recommendation);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenAgentsInBothRooms,
    testing::Values(
        BrokenAgentsCase{"ProgramGoneAppInstalled",
                         {"updater"},
                         {"%1 points to a program that is no longer there, though Example is still installed."},
                         "Startup: 1 item points to a program that is no longer there"},
        BrokenAgentsCase{"AppGone",
                         {"helper"},
                         {"%1 points to an app that is no longer installed."},
                         "Startup: 1 item points to deleted apps"},
        BrokenAgentsCase{"OneOfEach",
                         {"helper", "updater"},
                         {"%1 points to an app that is no longer installed.",
                          "%1 points to a program that is no longer there, though Example is still installed."},
                         "Startup: 1 item points to deleted apps \u00b7 1 item points to a program that is no longer "
                         "there"}),
    [](const testing::TestParamInfo<BrokenAgentsCase>& c) { return std::string(c.param.name); });

} // namespace
