/*
 * Checks the arithmetic behind two effects: the dark scrim laid under text and the swaying ribbons
 * of light. The scrim cases go from a wanted contrast to a peak opacity, and from a peak to
 * gradient stops. The ribbon cases build on one another: the strokes add up to the coverage, the
 * sway gives the motion, and the peak speed of that motion sets how long a frame may stay up.
 * Nothing is drawn, and the cases share no state.
 */
#include "design/LightRibbons.h"
#include "design/LuminousTextScrim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>

namespace {

TEST(LuminousTextScrim, PeakOpacityReachesTheRequestedContrast)
{
    EXPECT_DOUBLE_EQ(LuminousTextScrim::peakOpacity(LuminousFamily::smartCare, 4.5), 0.32);
    EXPECT_DOUBLE_EQ(LuminousTextScrim::peakOpacity(LuminousFamily::apps, 4.5), 0.37);
    EXPECT_DOUBLE_EQ(LuminousTextScrim::peakOpacity(LuminousFamily::smartCare, 3.0), 0.15);
    EXPECT_DOUBLE_EQ(LuminousTextScrim::peakOpacity(LuminousFamily::apps, 3.0), 0.21);
}

TEST(LuminousTextScrim, NoScrimForAContrastOfOneAndFullDarknessForTheImpossible)
{
    // Two equal colours already have a contrast of 1, so a request of 1 or less must end at 0 and
    // not at a negative opacity.
    EXPECT_DOUBLE_EQ(LuminousTextScrim::peakOpacity(LuminousFamily::protection, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(LuminousTextScrim::peakOpacity(LuminousFamily::protection, 0.5), 0.0);
    // White over black is 21:1; nothing reaches 25.
    EXPECT_DOUBLE_EQ(LuminousTextScrim::peakOpacity(LuminousFamily::speed, 25), 1.0);
}

TEST(LuminousTextScrim, StopsHoldThePeakThenFadeSmoothlyToNothing)
{
    const QList<LuminousTextScrim::Stop> stops = LuminousTextScrim::stops(0.5);
    ASSERT_EQ(stops.size(), 8);
    EXPECT_EQ(stops[0], (LuminousTextScrim::Stop{0.5, 0.0}));
    EXPECT_EQ(stops[1], (LuminousTextScrim::Stop{0.5, 0.5896238207535377}));
    EXPECT_DOUBLE_EQ(stops[7].location, 1.0);
    EXPECT_DOUBLE_EQ(stops[7].opacity, 0.0);
    // The middle of the fade is half the peak (smoothstep of 0.5 is 0.5).
    EXPECT_NEAR(stops[4].opacity, 0.25, 1e-12);
    // Starts at 2 because stops 0 and 1 both hold the peak. The fade spans stops 1 to 7, which is
    // why stop 4, three steps of six, is its middle.
    for (qsizetype i = 2; i < stops.size(); ++i) {
        EXPECT_LT(stops[i].opacity, stops[i - 1].opacity);
        EXPECT_GT(stops[i].location, stops[i - 1].location);
    }
}

TEST(LuminousTextScrim, AZeroPeakGivesEightClearStops)
{
    const QList<LuminousTextScrim::Stop> stops = LuminousTextScrim::stops(0);
    ASSERT_EQ(stops.size(), 8);
    for (const LuminousTextScrim::Stop& stop : stops)
        EXPECT_EQ(stop.opacity, 0.0);
}

TEST(LightRibbons, PeakCoverageIsRibbonOnesDensestPoint)
{
    // The figure follows from the strokes of ribbon 0: 1 - (1 - 0.03)^14 * (1 - 0.04725)^8 =
    // 0.5568.
    EXPECT_NEAR(LightRibbons::peakCoverage(), 0.556763068848944, 1e-15);
    EXPECT_DOUBLE_EQ(LightRibbons::coverage(LightRibbons::ribbons()[0]), LightRibbons::peakCoverage());
    for (const LightRibbons::Ribbon& ribbon : LightRibbons::ribbons())
        EXPECT_LE(LightRibbons::coverage(ribbon), LightRibbons::peakCoverage());
}

TEST(LightRibbons, StrokesOfTheFirstRibbonInAThousandBySixHundredFrame)
{
    const QList<LightRibbons::Stroke> strokes = LightRibbons::strokes(LightRibbons::ribbons()[0], 600);
    // Two groups make up the 22: strokes 0 to 13 at 0.42 / 14 = 0.03 each, and strokes 14 to 21 at
    // 0.378 / 8 = 0.04725 each. For a height of 600 they start at widths 120 and 36, and the last
    // stroke of either group must still have a width above zero.
    ASSERT_EQ(strokes.size(), 22);
    EXPECT_DOUBLE_EQ(strokes[0].lineWidth, 120);
    EXPECT_DOUBLE_EQ(strokes[14].lineWidth, 36);
    EXPECT_DOUBLE_EQ(strokes[0].opacity, 0.42 / 14);
    EXPECT_DOUBLE_EQ(strokes[14].opacity, 0.42 * 0.9 / 8);
    EXPECT_GT(strokes[13].lineWidth, 0);
    EXPECT_GT(strokes[21].lineWidth, 0);

    // Laying the 22 strokes over one another reaches exactly the coverage.
    double clear = 1;
    for (const LightRibbons::Stroke& stroke : strokes)
        clear *= 1 - stroke.opacity;
    EXPECT_NEAR(1 - clear, LightRibbons::peakCoverage(), 1e-12);
}

TEST(LightRibbons, SwayAtPhaseZero)
{
    const auto& ribbons = LightRibbons::ribbons();
    // The ribbons start a quarter turn apart. The first is at the end of its sideways travel, 0.03
    // * 1000 = 30; the second has its full 3 degrees and 0.02 * 600 = 12 downwards; the third is
    // at the opposite side, -30.
    const LightRibbons::Sway first = LightRibbons::sway(ribbons[0], 0, 1000, 600);
    EXPECT_NEAR(first.rotationDegrees, 0, 1e-12);
    EXPECT_NEAR(first.dx, 30, 1e-12);
    EXPECT_NEAR(first.dy, 0, 1e-12);
    const LightRibbons::Sway second = LightRibbons::sway(ribbons[1], 0, 1000, 600);
    EXPECT_NEAR(second.rotationDegrees, 3, 1e-12);
    EXPECT_NEAR(second.dx, 0, 1e-12);
    EXPECT_NEAR(second.dy, 12, 1e-12);
    const LightRibbons::Sway third = LightRibbons::sway(ribbons[2], 0, 1000, 600);
    EXPECT_NEAR(third.dx, -30, 1e-12);
}

TEST(LightRibbons, PhaseOneDrawsWhatPhaseZeroDraws)
{
    for (const LightRibbons::Ribbon& ribbon : LightRibbons::ribbons()) {
        const LightRibbons::Sway zero = LightRibbons::sway(ribbon, 0, 800, 500);
        const LightRibbons::Sway one = LightRibbons::sway(ribbon, 1, 800, 500);
        // A tolerance is needed because the sine of a full turn is not exactly 0 in floating
        // point.
        EXPECT_NEAR(zero.rotationDegrees, one.rotationDegrees, 1e-9);
        EXPECT_NEAR(zero.dx, one.dx, 1e-9);
        EXPECT_NEAR(zero.dy, one.dy, 1e-9);
    }
}

TEST(LightRibbons, CanvasIsTwentyPercentLargerAndCentred)
{
    // The canvas is 1200 by 720, so the frame sits inside it with margins of 100 and 60. The unit
    // square maps onto the frame, not onto the whole canvas.
    EXPECT_EQ(LightRibbons::canvasPoint({0, 0}, 1000, 600), QPointF(100, 60));
    EXPECT_EQ(LightRibbons::canvasPoint({1, 1}, 1000, 600), QPointF(1100, 660));
}

TEST(LightRibbons, PeakSpeedLiesBetweenTheTurnAtTheCornersAndAllMotionsAtOnce)
{
    // At a = 0 the band turns fastest (3 degrees of amplitude, a turn in ten seconds) and
    // moves down fastest; the corner of a 1440 by 900 frame lies 849 points from the centre.
    const double rate = 2 * std::numbers::pi / 10;
    // Lower bound, about 39.2: the speed really reached at one moment, downward travel plus the
    // turn at the corner.
    const double atZero = 0.02 * 900 * rate + 3 * std::numbers::pi / 180 * rate * std::hypot(720.0, 450.0);
    // Upper bound, about 66.4: as if the sideways travel were fastest at that moment too.
    const double apart = (0.03 * 1440 + 0.02 * 900) * rate + 3 * std::numbers::pi / 180 * rate * std::hypot(720.0, 450.0);
    EXPECT_GE(LightRibbons::peakSpeed(1440, 900), atZero);
    EXPECT_LE(LightRibbons::peakSpeed(1440, 900), apart);
    EXPECT_NEAR(LightRibbons::peakSpeed(1440, 900), 41.0, 0.05);
    EXPECT_NEAR(LightRibbons::peakSpeed(2880, 1800), 2 * LightRibbons::peakSpeed(1440, 900), 1e-9) << "twice the frame, twice the speed";
    EXPECT_EQ(LightRibbons::peakSpeed(0, 900), 0);
}

struct IntervalCase {
    double width;
    double height;
    double scale;
    int expected;
};

void PrintTo(const IntervalCase& c, std::ostream* out)
{
    *out << c.width << "x" << c.height << " at " << c.scale;
}

class LightRibbonsInterval : public testing::TestWithParam<IntervalCase> {};

TEST_P(LightRibbonsInterval, NoPointMovesOverATexelBetweenFrames)
{
    const IntervalCase& c = GetParam();
    // 33 is the clock's own interval in milliseconds and the shortest answer possible; 1000 is the
    // longest.
    const int interval = LightRibbons::frameInterval(c.width, c.height, c.scale, 33);
    EXPECT_EQ(interval, c.expected);
    // Only results between the two limits follow the one texel rule. At full scale 1000 / 41 is
    // about 24 ms, which is raised to 33, and a point then moves about 1.35 texels.
    if (interval > 33 && interval < 1000) {
        EXPECT_LE(LightRibbons::peakSpeed(c.width, c.height) * c.scale * interval / 1000, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LightRibbonsInterval,
    testing::Values(IntervalCase{1440, 900, LightRibbons::drawingScale, 73},  // about 13 frames a second
                    IntervalCase{1440, 900, 1, 33},      // at full resolution the clock's 30 a second
                    IntervalCase{1100, 700, LightRibbons::drawingScale, 95},
                    IntervalCase{100, 60, LightRibbons::drawingScale, 1000},  // a thumbnail: once a second
                    IntervalCase{0, 0, LightRibbons::drawingScale, 1000}));

} // namespace
