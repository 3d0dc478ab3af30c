/*
 * Checks how weights become circles packed inside a rectangle, each returned as its bounding
 * square. The helpers measure between centres, because two circles are apart exactly when that
 * distance is at least the sum of their radii. Some tests check properties that hold for whatever
 * layout comes out, such as area, order, containment and centring; others pin the spiral search
 * itself by recomputing its steps. Sizes are compared after the final scaling, so tests about gaps
 * and steps must allow for it.
 */
#include "design/BubblePacking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

QPointF centre(const QRectF& rect)
{
    return rect.center();
}

double distance(const QRectF& a, const QRectF& b)
{
    const QPointF d = centre(a) - centre(b);
    return std::hypot(d.x(), d.y());
}

TEST(BubblePacking, NoWeightsGiveNoRectangles)
{
    EXPECT_TRUE(BubblePacking::layout({}, {400, 300}).isEmpty());
}

// The expected point is the middle of the rectangle with a negative side taken as 0: 400 by -10
// gives (200, 0). A side that is infinite or not a number moves the point to the origin on both
// axes, even if the other side is usable.
struct DegenerateCase {
    const char* name;
    QList<double> weights;
    QSizeF size;
    QPointF point;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the type
// it prints.
void PrintTo(const DegenerateCase& c, std::ostream* os)
{
    *os << c.name;
}

class DegenerateInput : public testing::TestWithParam<DegenerateCase> {};

TEST_P(DegenerateInput, GivesZeroSizedRectanglesAtTheCentre)
{
    const DegenerateCase& c = GetParam();
    const QList<QRectF> rects = BubblePacking::layout(c.weights, c.size);
    // Unusable weights still get an entry, so callers can pair results with weights by index. The
    // assertion stops here because the loop below would pass on an empty list.
    ASSERT_EQ(rects.size(), c.weights.size());
    for (const QRectF& rect : rects) {
        EXPECT_EQ(rect.width(), 0);
        EXPECT_EQ(rect.height(), 0);
        EXPECT_EQ(rect.topLeft(), c.point);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BubblePacking, DegenerateInput,
    testing::Values(DegenerateCase{"all zero", {0, 0, 0}, {400, 300}, {200, 150}},
                    DegenerateCase{"negative, infinite, not a number", {-3, inf, nan}, {400, 300}, {200, 150}},
                    DegenerateCase{"zero width", {1, 2}, {0, 300}, {0, 150}},
                    DegenerateCase{"negative height", {1, 2}, {400, -10}, {200, 0}},
                    DegenerateCase{"infinite width", {1, 2}, {inf, 300}, {0, 0}},
                    DegenerateCase{"height not a number", {1}, {400, nan}, {0, 0}}));

TEST(BubblePacking, OneBubbleFillsTheShorterSideAndIsCentred)
{
    // The weight itself does not matter when there is only one: the circle grows to the shorter
    // side, 300, and the spare 100 units of width are split evenly, which puts the centre at 200.
    const QList<QRectF> rects = BubblePacking::layout({42}, {400, 300});
    ASSERT_EQ(rects.size(), 1);
    EXPECT_NEAR(rects[0].width(), 300, 1e-9);
    EXPECT_NEAR(rects[0].height(), 300, 1e-9);
    EXPECT_NEAR(rects[0].center().x(), 200, 1e-9);
    EXPECT_NEAR(rects[0].center().y(), 150, 1e-9);
}

TEST(BubblePacking, AreasFollowTheWeightsAndNothingOverlapsOrLeavesTheRectangle)
{
    const QList<double> weights{50, 20, 20, 9, 5, 3, 1, 0.5, 0.2, 12, 7, 30};
    const QSizeF size(640, 420);
    const QList<QRectF> rects = BubblePacking::layout(weights, size);
    ASSERT_EQ(rects.size(), weights.size());
    // The squared diameter stands for the area, since the factor of pi over 4 is the same for all
    // circles and cancels out in the comparison.
    const double areaPerWeight = rects[0].width() * rects[0].width() / weights[0];
    for (qsizetype i = 0; i < rects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(rects[i].width() * rects[i].width() / weights[i], areaPerWeight, 1e-6 * areaPerWeight);
        EXPECT_EQ(rects[i].width(), rects[i].height());
        EXPECT_GE(rects[i].left(), -1e-9);
        EXPECT_GE(rects[i].top(), -1e-9);
        EXPECT_LE(rects[i].right(), size.width() + 1e-9);
        EXPECT_LE(rects[i].bottom(), size.height() + 1e-9);
        // Looking only at earlier circles checks each pair once. No tolerance is needed, as the
        // packing leaves a gap between circles.
        for (qsizetype j = 0; j < i; ++j)
            EXPECT_GE(distance(rects[i], rects[j]), (rects[i].width() + rects[j].width()) / 2);
    }
}

TEST(BubblePacking, TheClusterTouchesTheLimitingSidesAndIsCentredOnTheOther)
{
    const QSizeF size(500, 500);
    const QList<QRectF> rects = BubblePacking::layout({9, 4, 4, 1, 1, 1}, size);
    // Each bound starts at the opposite side of the square, so the first rectangle inside it
    // replaces the value.
    double left = size.width(), right = 0, top = size.height(), bottom = 0;
    for (const QRectF& rect : rects) {
        left = std::min(left, rect.left());
        right = std::max(right, rect.right());
        top = std::min(top, rect.top());
        bottom = std::max(bottom, rect.bottom());
    }
    // Scaling stops when one axis is full, and which one depends on the cluster's shape. Either is
    // accepted, but the centring must hold on both.
    const bool fillsWidth = std::abs(left) < 1e-9 && std::abs(right - size.width()) < 1e-9;
    const bool fillsHeight = std::abs(top) < 1e-9 && std::abs(bottom - size.height()) < 1e-9;
    EXPECT_TRUE(fillsWidth || fillsHeight);
    EXPECT_NEAR((left + right) / 2, 250, 1e-9);
    EXPECT_NEAR((top + bottom) / 2, 250, 1e-9);
}

TEST(BubblePacking, OutputOrderFollowsInputOrderWhateverThePlacementOrder)
{
    const QList<QRectF> forward = BubblePacking::layout({1, 8, 3}, {300, 200});
    const QList<QRectF> backward = BubblePacking::layout({3, 8, 1}, {300, 200});
    // The placement is by weight, so both lists hold the same circles, listed as given.
    EXPECT_EQ(forward[0], backward[2]);
    EXPECT_EQ(forward[1], backward[1]);
    EXPECT_EQ(forward[2], backward[0]);
}

TEST(BubblePacking, OfTwoEqualWeightsTheLowerIndexSitsAtTheSpiralsOrigin)
{
    // In a 400 by 400 square both radii are 112.84 units and the spiral step 2.2568 units;
    // the second circle finds room after 2916 steps of 2 degrees, 72 degrees past a whole
    // number of turns: below and to the right of the first (y grows downwards).
    const QList<QRectF> rects = BubblePacking::layout({5, 5}, {400, 400});
    const QPointF offset = centre(rects[1]) - centre(rects[0]);
    EXPECT_GT(offset.x(), 0);
    EXPECT_GT(offset.y(), 0);
    // atan2 returns only angles within half a turn either way, so the 16 whole turns are taken
    // off: 5832 degrees less 5760 leaves 72, about 1.2566 radians.
    EXPECT_NEAR(std::atan2(offset.y(), offset.x()), 2916 * 0.03490658503988659 - 16 * 2 * std::numbers::pi, 1e-9);
}

TEST(BubblePacking, AZeroWeightGetsNoAreaButKeepsItsGap)
{
    const QList<QRectF> rects = BubblePacking::layout({4, 0, 4}, {300, 300});
    ASSERT_EQ(rects.size(), 3);
    EXPECT_EQ(rects[1].width(), 0);
    EXPECT_GT(rects[0].width(), 0);
    // The empty circle still stands apart from the others (the 4-unit gap, scaled).
    EXPECT_GT(distance(rects[1], rects[0]), rects[0].width() / 2);
    EXPECT_GT(distance(rects[1], rects[2]), rects[2].width() / 2);
    EXPECT_TRUE(QRectF(0, 0, 300, 300).contains(rects[1].center()));
}

TEST(BubblePacking, AWideRectangleStretchesTheSpiralAlongItsLength)
{
    const QList<double> weights(15, 1.0);
    const QList<QRectF> rects = BubblePacking::layout(weights, {900, 300});
    // The bounds start far outside the rectangle, so any circle replaces them.
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const QRectF& rect : rects) {
        left = std::min(left, rect.left());
        right = std::max(right, rect.right());
        top = std::min(top, rect.top());
        bottom = std::max(bottom, rect.bottom());
    }
    EXPECT_GT((right - left) / (bottom - top), 1.8);

    const QList<QRectF> tall = BubblePacking::layout(weights, {300, 900});
    double tallWidth = 0, tallHeight = 0;
    for (const QRectF& rect : tall) {
        // The far edges are measured from the origin here, and the factor comes to 1.8 × 0.9 =
        // 1.62.
        tallWidth = std::max(tallWidth, rect.right());
        tallHeight = std::max(tallHeight, rect.bottom());
    }
    EXPECT_GT(tallHeight, 1.8 * tallWidth * 0.9);
}

TEST(BubblePacking, ABubbleWithNoRoomBeforeTheLimitTakesItsLastCandidate)
{
    // A 1 by 1 target: radii of 0.28 units but a gap of 4 units, while the search stops
    // past twice the diagonal (2.83 units). The second circle stops at the first spiral
    // point beyond it: 163 steps of 2 degrees at 0.5 units per radian, 2.845 units out.
    const QList<QRectF> rects = BubblePacking::layout({1, 1}, {1, 1});
    // The circles together take half of the unit square, so each has an area of 0.25 and a radius
    // of about 0.282.
    const double radiusUnits = std::sqrt(0.5 / (2 * std::numbers::pi));
    // The result is scaled to fill the square. Dividing by this ratio brings distances back to the
    // units in which the spiral was walked.
    const double scale = rects[0].width() / 2 / radiusUnits;
    const double unscaled = distance(rects[0], rects[1]) / scale;
    EXPECT_GT(unscaled, 2 * std::sqrt(2.0));
    // One step fewer gives 2.8274, still just inside the limit of 2.8284, so step 163 is the first
    // one past it.
    EXPECT_NEAR(unscaled, 0.5 * 163 * 0.03490658503988659, 1e-9);
    // Two radii and the gap need about 4.56 units, so this shows that the full gap was not
    // reached.
    EXPECT_LT(unscaled, 2 * radiusUnits + 4);
}

} // namespace
