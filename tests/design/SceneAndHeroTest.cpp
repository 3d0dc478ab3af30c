/*
 * Checks when the clock, the timelines, the scene and the hero move, how often they ask for
 * frames, and what they draw when still. Motion runs from the clock through timelines to the QML
 * items: a running timeline subscribes to the clock, and the clock ticks as fast as its
 * subscribers need. Tests steer this by freezing the shared clock at a chosen time or letting it
 * run, then read item properties or grab the window. The clock, the accessibility settings and the
 * idle state are shared by the whole process, so a test that changes them depends on their being
 * put back afterwards.
 */
#include "QmlFixture.h"

#include "design/LuminousAccessibility.h"
#include "design/LuminousClock.h"
#include "design/LuminousEnums.h"
#include "design/LuminousIdle.h"
#include "design/LuminousPalette.h"

#include "Waits.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace {

// Adds nothing to the fixture but a suite name. SetUp freezes the shared clock at 1000, so a test
// that expects ticks must unfreeze it first; TearDown resets the clock and the accessibility
// settings.
class Motion : public QmlFixture {};

TEST(LuminousClock, TicksOnlyWhileATimelineRuns)
{
    double now = 10;
    // A clock of its own with a time source handed in, so the shared clock and the real time play
    // no part.
    LuminousClock clock([&] { return now; });
    EXPECT_FALSE(clock.ticking());
    QObject subscriber;
    clock.subscribe(&subscriber);
    EXPECT_TRUE(clock.ticking());
    // Freezing stops the ticks but keeps the subscriber: after unfreeze() the clock ticks again
    // without a new subscribe(). Meanwhile time() gives the frozen 3, not the source's 10.
    clock.freezeAt(3);
    EXPECT_FALSE(clock.ticking()) << "a frozen clock has nothing to tick for";
    EXPECT_EQ(clock.time(), 3);
    clock.unfreeze();
    EXPECT_TRUE(clock.ticking());
    clock.unsubscribe(&subscriber);
    EXPECT_FALSE(clock.ticking());
    EXPECT_EQ(LuminousClock::frameInterval, 33);
}

// The tick interval is the smallest one asked for, but not below frameInterval: 250 alone, then 40
// beside it, then 33 when 5 is asked for. Unsubscribing the faster ones brings it back to 250.
TEST(LuminousClock, TicksAsOftenAsTheMostDemandingSubscriberAsksAndNeverOver30ASecond)
{
    LuminousClock clock([] { return 10.0; });
    QObject slow;
    QObject fast;
    QObject greedy;
    clock.subscribe(&slow, 250);
    EXPECT_EQ(clock.tickInterval(), 250);
    clock.subscribe(&fast, 40);
    EXPECT_EQ(clock.tickInterval(), 40);
    clock.subscribe(&greedy, 5);
    EXPECT_EQ(clock.tickInterval(), LuminousClock::frameInterval);
    clock.unsubscribe(&greedy);
    clock.unsubscribe(&fast);
    EXPECT_EQ(clock.tickInterval(), 250);
    EXPECT_TRUE(clock.ticking());
}

// A timeline's frames over a second of the running clock, the clock's ticks meanwhile and
// the milliseconds that went by (more than a second on a busy machine, with fewer ticks).
struct Frames {
    int frames = 0;
    int ticks = 0;
    qint64 ms = 0;
};

// Leaves the shared clock running, so later calls in the same test start from a running clock.
Frames framesInASecond(int interval)
{
    LuminousClock::shared().unfreeze();
    LuminousTimeline timeline;
    timeline.setInterval(interval);
    Frames counted;
    // Connected before the timeline starts, so a time change caused by starting it counts as a
    // frame too.
    QObject::connect(&timeline, &LuminousTimeline::timeChanged, [&counted] { ++counted.frames; });
    timeline.setRunning(true);
    const QMetaObject::Connection ticking =
        QObject::connect(&LuminousClock::shared(), &LuminousClock::timeChanged, [&counted] { ++counted.ticks; });
    QElapsedTimer clock;
    clock.start();
    // processEvents returns as soon as nothing is pending, so the loop polls until the second is
    // over. A slow event can carry it past 1000 ms, which is why the time is measured again
    // afterwards.
    while (clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    counted.ms = clock.elapsed();
    // The shared clock outlives this function and the lambda refers to a local, so the connection
    // must not stay behind.
    QObject::disconnect(ticking);
    timeline.setRunning(false);
    return counted;
}

// A slow timeline takes at most a frame each time its interval passes, however often the
// clock ticks; one at the clock's rate takes every tick, but one that a busy machine
// delivers right after a late one (at least every other tick). Whatever a busy machine
// leaves out, a frame never comes early.
TEST_F(Motion, ASlowTimelineTakesAFrameOnlyOnceItsIntervalHasPassed)
{
    const Frames slow = framesInASecond(200);
    EXPECT_GE(slow.frames, 1);
    // Whole-number division plus one for the first frame: 1004 ms allow 1004 / 200 + 1 = 6 frames,
    // while the clock could tick about 30 times.
    EXPECT_LE(slow.frames, slow.ms / 200 + 1) << "a frame every 200 ms, not every tick (" << slow.ticks << " ticks)";
    // Even while another piece makes the clock tick 30 times a second.
    LuminousTimeline fast;
    fast.setRunning(true);
    const Frames beside = framesInASecond(200);
    EXPECT_LE(beside.frames, beside.ms / 200 + 1) << beside.ticks << " ticks";
    // With the fast timeline stopped, the ticks of the last measurement come from the timeline
    // under test.
    fast.setRunning(false);
    const Frames every = framesInASecond(33);
    // Without ticks the comparison below would hold as 0 >= 0 and prove nothing.
    EXPECT_GE(every.ticks, 2);
    EXPECT_GE(2 * every.frames, every.ticks) << every.frames << " frames of " << every.ticks
                                             << " ticks: a timeline at the clock's rate takes every tick";
}

TEST_F(Motion, TheSceneAsksForAFrameOnlyWhenARibbonHasMovedATexel)
{
    load(uR"(Item {
        LuminousScene { objectName: "scene"; width: 1440; height: 900 }
    })"_s, 1440, 900);
    LuminousClock::shared().unfreeze();
    // The tick interval says something about the scene only while the scene subscribes, so the
    // test stops here if it does not.
    ASSERT_TRUE(read(u"scene"_s, "animating").toBool());
    EXPECT_EQ(LuminousClock::shared().tickInterval(), 73) << "about 14 frames a second at 1440 by 900";
    EXPECT_EQ(read(u"sceneLayers"_s, "textureSize").toSize(), QSize(480, 300)) << "drawn at a third of its size";
}

TEST_F(Motion, ABreathingHeroNeedsFewFramesAndATurningOneEveryTick)
{
    load(uR"(Item {
        BubbleHero { objectName: "ready"; size: 360; heroState: BubbleHeroState.ready }
    })"_s);
    // The hero is the one piece loaded, so the shared clock's interval is the interval this hero
    // asked for.
    LuminousClock::shared().unfreeze();
    ASSERT_TRUE(read(u"ready"_s, "animating").toBool());
    // The edge of a 360-point hero moves at most 2.1 points a second: half a point takes
    // about 235 ms.
    EXPECT_EQ(LuminousClock::shared().tickInterval(), 235);
    // The state changes on a live item: the running timeline has to hand the clock its new
    // interval without being stopped and started by the test.
    find(u"ready"_s)->setProperty("heroState", int(BubbleHeroState::scanning));
    EXPECT_EQ(LuminousClock::shared().tickInterval(), LuminousClock::frameInterval);
}

TEST_F(Motion, APausedTimelineKeepsTheLastFrameItShowed)
{
    // The piece passes on the timeline's time because read() looks up items by name. Pausing is
    // set on the root and read on the child, so the test also covers how the attached property
    // reaches items further down.
    load(uR"(Item {
        property bool paused: false
        Luminous.paused: paused
        Item {
            id: piece
            objectName: "piece"
            readonly property real time: timeline.time
            LuminousTimeline { id: timeline; running: !piece.Luminous.paused }
        }
    })"_s);
    LuminousClock::shared().freezeAt(2000);
    EXPECT_EQ(read(u"piece"_s, "time").toDouble(), 2000);
    root->setProperty("paused", true);
    // The clock moves on by 500 while the piece is paused, and the piece must not notice. On
    // resuming, this plain timeline takes the clock's 2500 at once.
    LuminousClock::shared().freezeAt(2500);
    EXPECT_EQ(read(u"piece"_s, "time").toDouble(), 2000);
    root->setProperty("paused", false);
    EXPECT_EQ(read(u"piece"_s, "time").toDouble(), 2500);
}

TEST_F(Motion, TheSceneStopsUnderPauseReduceMotionAndAFixedPhase)
{
    load(uR"(Item {
        property bool paused: false
        Luminous.paused: paused
        LuminousScene { objectName: "live"; width: 400; height: 300 }
        LuminousScene { objectName: "fixed"; width: 400; height: 300; fixedPhase: 0.25 }
    })"_s);
    LuminousClock::shared().unfreeze();
    EXPECT_TRUE(read(u"live"_s, "animating").toBool());
    EXPECT_FALSE(read(u"fixed"_s, "animating").toBool());
    EXPECT_DOUBLE_EQ(read(u"fixed"_s, "phase").toDouble(), 0.25);

    root->setProperty("paused", true);
    EXPECT_FALSE(read(u"live"_s, "animating").toBool());
    // Counts the subscribers of both scenes, so a fixed scene that subscribed without animating
    // would show up here as well.
    EXPECT_EQ(LuminousClock::shared().subscriberCount(), 0) << "nothing ticks while everything is paused";
    // Pause is lifted first, so that reduced motion alone accounts for the scene stopping next.
    root->setProperty("paused", false);

    LuminousAccessibility::shared().setReduceMotion(true);
    EXPECT_FALSE(read(u"live"_s, "animating").toBool());
    // Reduced motion puts the scene at phase 0 rather than holding the phase it had, although the
    // clock is still running.
    EXPECT_DOUBLE_EQ(read(u"live"_s, "phase").toDouble(), 0.0);
}

TEST_F(Motion, AmbientMotionRestsWhileTheWindowIsLeftAloneAndProgressDoesNot)
{
    LuminousClock::shared().unfreeze();
    load(uR"(Item {
        LuminousScene { objectName: "scene"; width: 400; height: 300 }
        BubbleHero { objectName: "ready"; size: 180; heroState: BubbleHeroState.ready }
        BubbleHero { objectName: "running"; size: 180; heroState: BubbleHeroState.running }
    })"_s);
    LuminousIdle& idle = LuminousIdle::shared();
    // Short enough for the rest to come well within the wait below.
    idle.setRestAfter(60);
    EXPECT_TRUE(read(u"scene"_s, "animating").toBool()) << "input just now";
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle.resting(); }, Waits::patient));
    EXPECT_FALSE(read(u"scene"_s, "animating").toBool());
    // Resting depends on the hero's state: the breathing of a ready hero is decoration and stops,
    // while a running one goes on.
    EXPECT_FALSE(read(u"ready"_s, "animating").toBool());
    EXPECT_TRUE(read(u"running"_s, "animating").toBool()) << "a running sweep tells progress";

    // Input that reaches a window wakes it; the same kind of event sent to an item alone
    // (delivered again after the window had it) does not count twice.
    QWindow window;
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // This window is not the fixture's, yet its input wakes the fixture's scene and hero: resting
    // is one state for the whole application.
    QCoreApplication::sendEvent(&window, &move);
    EXPECT_FALSE(idle.resting());
    EXPECT_TRUE(read(u"scene"_s, "animating").toBool());
    EXPECT_TRUE(read(u"ready"_s, "animating").toBool());
    idle.setRestAfter(0);
    EXPECT_FALSE(idle.resting());
    // The fixture does not reset the idle state in TearDown, so the default goes back here;
    // otherwise later tests would inherit the changed value.
    idle.setRestAfter(LuminousIdle::defaultRestAfter);
}

// Both timelines run from 1000 to 1002 and stop there. At 1030 the continuous one leaves out the
// 28 seconds it was stopped, so it shows 1030 - 28 = 1002 and one second later 1031 - 28 = 1003.
TEST_F(Motion, AContinuousTimelineResumesWhereItStoppedInsteadOfJumping)
{
    LuminousClock::shared().freezeAt(1000);
    LuminousTimeline plain;
    LuminousTimeline continuous;
    continuous.setContinuous(true);
    plain.setRunning(true);
    continuous.setRunning(true);
    LuminousClock::shared().freezeAt(1002);
    EXPECT_EQ(continuous.time(), 1002);

    plain.setRunning(false);
    continuous.setRunning(false);
    LuminousClock::shared().freezeAt(1030);  // 28 seconds stopped
    plain.setRunning(true);
    continuous.setRunning(true);
    EXPECT_EQ(plain.time(), 1030) << "a plain timeline jumps to the clock";
    EXPECT_EQ(continuous.time(), 1002) << "the stopped stretch is left out";
    LuminousClock::shared().freezeAt(1031);
    EXPECT_EQ(continuous.time(), 1003);
    plain.setRunning(false);
    continuous.setRunning(false);
}

TEST_F(Motion, TheScenePhaseFollowsTheClockOnceEveryTenSeconds)
{
    LuminousClock::shared().freezeAt(1234.5);
    load(uR"(LuminousScene { objectName: "scene"; width: 300; height: 200 })"_s);
    // One round takes ten seconds: 1234.5 is 4.5 seconds into its round, and 4.5 / 10 = 0.45.
    EXPECT_NEAR(read(u"scene"_s, "phase").toDouble(), 0.45, 1e-9);
}

TEST_F(Motion, IncreasedContrastLeavesTheSceneOneFlatColour)
{
    LuminousAccessibility::shared().setIncreasedContrast(true);
    load(uR"(LuminousScene { objectName: "scene"; width: 320; height: 200; family: LuminousFamily.smartCare })"_s, 320, 200);
    // The layers still exist and are merely hidden, so the lookup finds them.
    EXPECT_FALSE(find(u"sceneLayers"_s)->isVisible());
    const QImage image = grab();
    const QColor deep = QColor::fromRgbF(float(LuminousPalette::deepColor(LuminousFamily::smartCare).r),
                                         float(LuminousPalette::deepColor(LuminousFamily::smartCare).g),
                                         float(LuminousPalette::deepColor(LuminousFamily::smartCare).b));
    // Two opposite corners and a point near the middle; a bloom or ribbon left visible would make
    // them differ.
    for (const QPoint point : {QPoint(5, 5), QPoint(160, 90), QPoint(310, 190)}) {
        const QColor pixel = image.pixelColor(point * image.devicePixelRatio());
        EXPECT_NEAR(pixel.red(), deep.red(), 1);
        EXPECT_NEAR(pixel.green(), deep.green(), 1);
        EXPECT_NEAR(pixel.blue(), deep.blue(), 1);
    }
    // Ties the expected colour to fixed numbers too, so a change in the palette cannot pass just
    // because scene and palette changed together.
    EXPECT_NEAR(deep.red(), 36, 1);
    EXPECT_NEAR(deep.green(), 5, 1);
    EXPECT_NEAR(deep.blue(), 89, 1);
}

TEST_F(Motion, TheBloomIsBrightestJustAboveTheCentre)
{
    // The fixed phase stops the ribbons, so the picture does not depend on when it is grabbed.
    load(uR"(LuminousScene { width: 400; height: 300; family: LuminousFamily.apps; fixedPhase: 0 })"_s, 400, 300);
    const QImage image = grab();
    const auto brightness = [&](int x, int y) { return image.pixelColor(x, y).lightnessF(); };
    // The bloom's centre sits at half the width and 45 % of the height; the aurora darkens
    // the top edge.
    EXPECT_GT(brightness(200, 135), brightness(40, 135));
    EXPECT_GT(brightness(200, 135), brightness(200, 10));
    EXPECT_GT(brightness(200, 135), brightness(380, 135));
}

TEST_F(Motion, TheHeroAnimatesOnlyInMovingStatesAndHoldsUnderPause)
{
    load(uR"(Item {
        property bool paused: false
        Luminous.paused: paused
        BubbleHero { objectName: "hero"; size: 180; heroState: BubbleHeroState.running }
        BubbleHero { objectName: "done"; size: 180; heroState: BubbleHeroState.done }
        BubbleHero { objectName: "fixed"; size: 180; heroState: BubbleHeroState.ready; fixedTime: 2 }
    })"_s);
    LuminousClock::shared().unfreeze();
    EXPECT_TRUE(read(u"hero"_s, "animating").toBool());
    EXPECT_FALSE(read(u"done"_s, "animating").toBool());
    EXPECT_FALSE(read(u"fixed"_s, "animating").toBool());
    // At time 2 the breathing is away from its rest size of 1, which shows that fixedTime sets the
    // pose even though the hero does not animate.
    EXPECT_DOUBLE_EQ(read(u"fixed"_s, "breathing").toDouble(), 1.015);

    root->setProperty("paused", true);
    EXPECT_FALSE(read(u"hero"_s, "animating").toBool());
    EXPECT_TRUE(find(u"hero"_s)->findChild<QQuickItem*>(u"heroSheen"_s)->isVisible()) << "a paused frame keeps its sheen";

    // Done while still paused: pausing holds time, not state, so the hero must drop its sweep and
    // sheen at once.
    find(u"hero"_s)->setProperty("heroState", int(BubbleHeroState::done));
    EXPECT_FALSE(read(u"hero"_s, "sweeping").toBool());
    EXPECT_FALSE(find(u"hero"_s)->findChild<QQuickItem*>(u"heroSheen"_s)->isVisible());
}

TEST_F(Motion, ReduceMotionStillsTheHero)
{
    LuminousAccessibility::shared().setReduceMotion(true);
    // The time at which a breathing hero would have size 1.015, so a result of exactly 1.0 comes
    // from reduced motion and not from a lucky moment.
    LuminousClock::shared().freezeAt(2);
    load(uR"(Item {
        BubbleHero { objectName: "ready"; size: 180; heroState: BubbleHeroState.ready }
        BubbleHero { objectName: "scanning"; size: 180; heroState: BubbleHeroState.scanning }
    })"_s);
    EXPECT_DOUBLE_EQ(read(u"ready"_s, "breathing").toDouble(), 1.0);
    EXPECT_FALSE(read(u"scanning"_s, "animating").toBool());
    // Unlike a pause, which keeps the sheen on show, reduced motion hides it.
    EXPECT_FALSE(find(u"scanning"_s)->findChild<QQuickItem*>(u"heroSheen"_s)->isVisible());
    // The arc rests with its head at twelve o'clock: rotated by -198 degrees.
    EXPECT_DOUBLE_EQ(find(u"scanning"_s)->findChild<QQuickItem*>(u"heroRing"_s)->rotation(), -198);
}

TEST_F(Motion, TheGlowScalesWithTheHeroAndTheCoreStaysThreePoints)
{
    load(uR"(Row {
        BubbleHero { objectName: "large"; size: 360 }
        BubbleHero { objectName: "small"; size: 180 }
    })"_s);
    // Both heroes have layers of the same names, so the layer is looked up inside the named hero;
    // a search from the root would not tell them apart.
    const auto strokes = [&](const QString& hero, const QString& layer) {
        return find(hero)->findChild<QQuickItem*>(layer);
    };
    EXPECT_DOUBLE_EQ(strokes(u"large"_s, u"heroWideGlow"_s)->property("lineWidth").toDouble(), 14);
    EXPECT_DOUBLE_EQ(strokes(u"large"_s, u"heroWideGlow"_s)->property("blurRadius").toDouble(), 14);
    // The glow is proportional to the size: 14 at 360 points gives 14 * 180 / 360 = 7 at 180. The
    // core keeps its 3 at both sizes so that it stays visible as a line.
    EXPECT_DOUBLE_EQ(strokes(u"small"_s, u"heroWideGlow"_s)->property("lineWidth").toDouble(), 7);
    EXPECT_DOUBLE_EQ(strokes(u"small"_s, u"heroCore"_s)->property("lineWidth").toDouble(), 3);
    EXPECT_DOUBLE_EQ(strokes(u"large"_s, u"heroCore"_s)->property("lineWidth").toDouble(), 3);
}

TEST_F(Motion, TwoHeroesAtTheSameFixedTimeDrawTheSamePicture)
{
    // 60 points apart, so that neither glow reaches into the other's square.
    load(uR"(Row {
        spacing: 60
        BubbleHero { size: 120; heroState: BubbleHeroState.scanning; fixedTime: 7.3 }
        BubbleHero { size: 120; heroState: BubbleHeroState.scanning; fixedTime: 7.3 }
    })"_s, 300, 120);
    const QImage image = grab().convertToFormat(QImage::Format_ARGB32);
    // How far the second hero stands to the right of the first: 120 for the first one's width plus
    // 60 of spacing. Columns 0 to 119 are thus compared with 180 to 299, the last column of the
    // 300 wide window.
    const int half = 180;
    int differing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < 120; ++x) {
            const QColor a = image.pixelColor(x, y);
            const QColor b = image.pixelColor(x + half, y);
            // Up to 2 steps per channel are put down to rounding when the same shape is drawn at
            // another place.
            if (std::abs(a.red() - b.red()) > 2 || std::abs(a.green() - b.green()) > 2 || std::abs(a.blue() - b.blue()) > 2)
                ++differing;
        }
    }
    // Checked once as a count, so that a mismatch gives one message with its extent rather than
    // one for each pixel.
    EXPECT_EQ(differing, 0);
}

} // namespace
