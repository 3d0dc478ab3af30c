/*
 * Pins the numbers of the palette: family colours, glass mixes, text tints, contrast ratios and
 * the way glass reacts to accessibility settings. Most tests call one palette function and compare
 * its channels with fixed figures, on the 0-255 scale through expectBytes or on the 0-1 scale
 * through expectColour. Others walk through allFamilies() and check a relation between palette
 * functions, so they hold without a figure per family. The last part is a table of cases fed to a
 * single parameterised test. Nothing here needs a window or keeps state between tests.
 */
#include "design/LuminousGlassAppearance.h"
#include "design/LuminousPalette.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace LuminousPalette;

// Channels on the 0-255 scale, for comparing with the figures written that way.
struct Bytes {
    // Doubles rather than integers, so that a mix such as 13.77 keeps its fraction.
    double r, g, b;
};

Bytes bytesOf(const LuminousRGB& colour)
{
    return {colour.r * 255, colour.g * 255, colour.b * 255};
}

// The tolerance is in 0-255 units and follows how the figure was written: 1e-9 for exact table
// bytes, 0.01 for figures with two decimals, 0.6 for figures rounded to whole bytes.
void expectBytes(const LuminousRGB& colour, Bytes expected, double tolerance)
{
    const Bytes actual = bytesOf(colour);
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

// Compares on the 0-1 scale and leaves room for floating-point rounding alone, so it suits colours
// computed along two routes, not figures rounded by hand.
void expectColour(const LuminousRGB& actual, const LuminousRGB& expected)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-12);
    EXPECT_NEAR(actual.g, expected.g, 1e-12);
    EXPECT_NEAR(actual.b, expected.b, 1e-12);
}

TEST(LuminousPalette, FamilyColoursAreTheTableBytes)
{
    expectBytes(start(LuminousFamily::smartCare), {123, 63, 228}, 1e-9);
    expectBytes(end(LuminousFamily::smartCare), {227, 91, 216}, 1e-9);
    expectBytes(start(LuminousFamily::protection), {62, 70, 184}, 1e-9);
    expectBytes(end(LuminousFamily::status), {110, 143, 214}, 1e-9);
    expectBytes(start(LuminousFamily::apps), {21, 70, 199}, 1e-9);
    expectBytes(end(LuminousFamily::cleanup), {72, 148, 117}, 1e-9);
    // The tests that loop over allFamilies() would pass without checking anything if the list were
    // empty; the count rules that out.
    EXPECT_EQ(allFamilies().size(), 6);
}

// Position 0 has the end colour and 0.7 the start colour; the second argument of mixed() is the
// share of the start colour in between. Positions outside the stops take the nearest stop's
// colour.
TEST(LuminousPalette, BloomColourFollowsTheStopsAndClamps)
{
    for (const LuminousFamily family : allFamilies()) {
        SCOPED_TRACE(int(family));
        const LuminousRGB s = start(family);
        const LuminousRGB e = end(family);
        expectColour(bloomColor(family, -0.5), e);
        expectColour(bloomColor(family, 0), e);
        expectColour(bloomColor(family, 0.105), e.mixed(s, 0.15));
        // Half-way between the stops at 0.105 and 0.315 the mix is half-way between 0.15 and 0.5.
        expectColour(bloomColor(family, 0.21), e.mixed(s, 0.325));
        expectColour(bloomColor(family, 0.7), s);
        expectColour(bloomColor(family, 1), s);
        expectColour(bloomColor(family, 2), s);
    }
}

// Black adds nothing to the mix, so what remains is the tint times its weight: 76.50 * 0.18 =
// 13.77 for red, and 30.67 * 0.18 = 5.52 for green.
TEST(LuminousPalette, StandardGlassOverBlackIsTheTintAtItsWeight)
{
    expectBytes(glass(LuminousFamily::smartCare, GlassProminence::standard, {0, 0, 0}), {13.77, 5.52, 13.10}, 0.01);
    expectBytes(glassTint(LuminousFamily::smartCare, GlassProminence::standard), {76.50, 30.67, 72.79}, 0.01);
}

TEST(LuminousPalette, LightCleanupGlassUsesItsOwnTint)
{
    expectBytes(glass(LuminousFamily::cleanup, GlassProminence::light, {1, 1, 1}), {102.72, 140.80, 143.04}, 0.01);
    // Light glass of the apps family takes the family's start colour as its tint; cleanup is the
    // exception with a constant of its own.
    EXPECT_EQ(glassTint(LuminousFamily::cleanup, GlassProminence::light), cleanupLightTint);
    EXPECT_EQ(glassTint(LuminousFamily::apps, GlassProminence::light), start(LuminousFamily::apps));
}

TEST(LuminousPalette, QuietGlassDarkensMoreAndTintsLess)
{
    // Over white: 0.12 * tint + 0.88 * 0.5.
    const LuminousRGB tint = glassTint(LuminousFamily::speed, GlassProminence::quiet);
    // White shows the darkening in full: the background's 1 drops to 0.5 and counts for 0.88,
    // which gives the 0.44 below, the same in each channel.
    const LuminousRGB quiet = glass(LuminousFamily::speed, GlassProminence::quiet, {1, 1, 1});
    EXPECT_NEAR(quiet.r, 0.12 * tint.r + 0.44, 1e-12);
    EXPECT_NEAR(quiet.b, 0.12 * tint.b + 0.44, 1e-12);
}

TEST(LuminousPalette, TextTintsAreTheSameInEveryFamily)
{
    expectBytes(textTint(LuminousTextTint::link), {135, 229, 255}, 1e-9);
    expectBytes(textTint(LuminousTextTint::mint), {144, 233, 197}, 1e-9);
    expectBytes(textTint(LuminousTextTint::amber), {247, 212, 142}, 1e-9);
    expectBytes(textTint(LuminousTextTint::coral), {255, 204, 204}, 1e-9);
}

TEST(LuminousPalette, WhiteIsTooFaintOnEveryStateColourAndInkIsNot)
{
    // Indexed by int(state), so the order must match the enum values: good, attention, danger. A
    // reordered enum would compare against the wrong ratio.
    const double expected[] = {1.58, 1.60, 2.27};
    for (const LuminousStateKind state :
         {LuminousStateKind::good, LuminousStateKind::attention, LuminousStateKind::danger}) {
        const double whiteRatio = LuminousContrast::ratio(white, stateColor(state));
        EXPECT_NEAR(whiteRatio, expected[int(state)], 0.01);
        // 4.5 is the contrast WCAG asks of normal text. White reaches 2.27 at best here, while ink
        // passes 8 on all three colours, which is why the badge label is ink for each state.
        EXPECT_LT(whiteRatio, 4.5);
        EXPECT_GT(LuminousContrast::ratio(ink, stateColor(state)), 8);
        EXPECT_EQ(badgeLabelColor(state), ink);
    }
}

// The ratio puts the lighter colour on top, whichever argument it is: (1 + 0.05) / (0 + 0.05) = 21
// for white and black in either order, and 1 for a colour against itself.
TEST(LuminousPalette, ContrastIsSymmetricAndSpansOneToTwentyOne)
{
    EXPECT_DOUBLE_EQ(LuminousContrast::ratio(white, {0, 0, 0}), 21.0);
    EXPECT_DOUBLE_EQ(LuminousContrast::ratio({0, 0, 0}, white), 21.0);
    EXPECT_DOUBLE_EQ(LuminousContrast::ratio(ink, ink), 1.0);
}

TEST(LuminousPalette, DeepColourOfSmartCare)
{
    expectBytes(deepColor(LuminousFamily::smartCare), {36, 5, 89}, 0.6);
}

// The share of white is 0.55 * 0.5568, about 0.306. For smartCare the red channel of the end
// colour goes from 227 to about 235.6.
TEST(LuminousPalette, RibbonOverBloomIsTheEndColourMovedTowardWhite)
{
    for (const LuminousFamily family : allFamilies()) {
        SCOPED_TRACE(int(family));
        const LuminousRGB expected = end(family).mixed(white, 0.55 * 0.556763068848944);
        const LuminousRGB actual = ribbonOverBloom(family);
        EXPECT_NEAR(actual.r, expected.r, 1e-9);
        EXPECT_NEAR(actual.g, expected.g, 1e-9);
        EXPECT_NEAR(actual.b, expected.b, 1e-9);
    }
}

TEST(LuminousPalette, PrimaryFillIsFlatUnderIncreasedContrast)
{
    const QList<LuminousRGB> flat = primaryFillColors(LuminousFamily::apps, true);
    // Stops the test before flat[0] is read from an empty list.
    ASSERT_EQ(flat.size(), 1);
    EXPECT_EQ(flat[0], start(LuminousFamily::apps));
    const QList<LuminousRGB> gradient = primaryFillColors(LuminousFamily::apps, false);
    ASSERT_EQ(gradient.size(), 2);
    EXPECT_EQ(gradient[0], start(LuminousFamily::apps));
    // Worked out from the start colour (21, 70, 199), the second stop is (31, 112.8, 205).
    expectBytes(gradient[1], {21 + 25 * 0.4, 70 + 107 * 0.4, 199 + 15 * 0.4}, 1e-9);
}

TEST(LuminousPalette, OpaqueGlassIsTheMixOverADeepShadeOfTheStartColour)
{
    for (const LuminousFamily family : allFamilies()) {
        SCOPED_TRACE(int(family));
        const LuminousRGB base = opaqueGlassBase(family);
        // The deep shade keeps the start colour's hue and lies between brightness 0.35 and the start's.
        EXPECT_NEAR(base.hsb().hue, start(family).hsb().hue, 0.01);
        EXPECT_LT(base.hsb().brightness, start(family).hsb().brightness);
        // The base depends on the family alone; the prominence comes in with the ordinary glass
        // mix over it, so opaque glass needs no backdrop.
        EXPECT_EQ(opaqueGlass(family, GlassProminence::light), glass(family, GlassProminence::light, base));
    }
}

// One row of the table: the inputs of resolve() and the whole result expected for them.
struct GlassCase {
    GlassProminence prominence;
    bool increasedContrast;
    bool reduceTransparency;
    LuminousGlassResolved expected;
};

// Found by GoogleTest through the argument's type, so it must stay in the same namespace as
// GlassCase; a failing row then names its settings instead of dumping bytes.
void PrintTo(const GlassCase& c, std::ostream* os)
{
    *os << "prominence " << int(c.prominence) << (c.increasedContrast ? " increased contrast" : "")
        << (c.reduceTransparency ? " reduce transparency" : "");
}

class GlassResolution : public testing::TestWithParam<GlassCase> {};

TEST_P(GlassResolution, FollowsTheAccessibilitySettings)
{
    const GlassCase& c = GetParam();
    EXPECT_EQ(LuminousGlassAppearance::resolve(c.prominence, c.increasedContrast, c.reduceTransparency), c.expected);
}

// The first figure follows the prominence alone (0.18, 0.12, 0.32). The second rises from 0.14 to
// 0.4 under increased contrast. The third is true just for standard and quiet glass with both
// settings off, and the fourth is true as soon as either setting is on. Light glass with increased
// contrast thus gives 0.32, 0.4, false, true.
INSTANTIATE_TEST_SUITE_P(
    LuminousGlass, GlassResolution,
    testing::Values(GlassCase{GlassProminence::standard, false, false, {0.18, 0.14, true, false}},
                    GlassCase{GlassProminence::quiet, false, false, {0.12, 0.14, true, false}},
                    GlassCase{GlassProminence::light, false, false, {0.32, 0.14, false, false}},
                    GlassCase{GlassProminence::standard, false, true, {0.18, 0.14, false, true}},
                    GlassCase{GlassProminence::light, false, true, {0.32, 0.14, false, true}},
                    GlassCase{GlassProminence::standard, true, false, {0.18, 0.4, false, true}},
                    GlassCase{GlassProminence::quiet, true, true, {0.12, 0.4, false, true}},
                    GlassCase{GlassProminence::light, true, false, {0.32, 0.4, false, true}}));

} // namespace
