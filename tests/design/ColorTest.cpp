/*
 * Checks the conversion between RGB and HSB in both directions, and the relative luminance. Hue is
 * counted in turns, so a third is green and two thirds blue. The conversion to HSB is first held
 * to a table of known values; the way back is then tested through round trips, which would not
 * reveal an error that both directions share.
 */
#include "design/LuminousColor.h"
#include "design/LuminousPalette.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct HsbCase {
    const char* name;
    LuminousRGB rgb;
    LuminousHSB hsb;
};

// Makes a failed case show its name in the test report.
void PrintTo(const HsbCase& c, std::ostream* os)
{
    *os << c.name;
}

class RgbToHsb : public testing::TestWithParam<HsbCase> {};

TEST_P(RgbToHsb, MatchesTheTable)
{
    const HsbCase& c = GetParam();
    const LuminousHSB actual = c.rgb.hsb();
    EXPECT_NEAR(actual.hue, c.hsb.hue, 1e-12);
    EXPECT_NEAR(actual.saturation, c.hsb.saturation, 1e-12);
    EXPECT_NEAR(actual.brightness, c.hsb.brightness, 1e-12);
}

// Greys have no hue, and black no saturation either; the table fixes these undefined values at 0.
// For yellow the red branch gives (1 - 0) / 1 = 1 sixth of a turn.
INSTANTIATE_TEST_SUITE_P(LuminousRGB, RgbToHsb,
                         testing::Values(HsbCase{"black", {0, 0, 0}, {0, 0, 0}},
                                         HsbCase{"grey", {0.5, 0.5, 0.5}, {0, 0, 0.5}},
                                         HsbCase{"red", {1, 0, 0}, {0, 1, 1}},
                                         HsbCase{"green", {0, 1, 0}, {1.0 / 3, 1, 1}},
                                         HsbCase{"blue", {0, 0, 1}, {2.0 / 3, 1, 1}},
                                         HsbCase{"yellow, a tie of r and g takes the r branch", {1, 1, 0}, {1.0 / 6, 1, 1}},
                                         HsbCase{"half cyan", {0, 0.5, 0.5}, {0.5, 1, 0.5}}));

TEST(LuminousRGB, RedWithMoreBlueThanGreenHasAHueJustBelowOneTurn)
{
    // The red branch gives (0.2 - 0.4) / 0.8 = -0.25 sixths, which must wrap to 5.75 sixths, about
    // 0.958, rather than stay negative.
    const LuminousHSB hsb = LuminousRGB{1, 0.2, 0.4}.hsb();
    EXPECT_GT(hsb.hue, 5.0 / 6);
    EXPECT_LT(hsb.hue, 1.0);
}

TEST(LuminousRGB, HueIsTakenModuloOneTurn)
{
    // The parentheses around the expected colour keep the macro from splitting it at its commas.
    EXPECT_EQ(LuminousRGB::fromHsb({0, 1, 1}), (LuminousRGB{1, 0, 0}));
    EXPECT_EQ(LuminousRGB::fromHsb({1, 1, 1}), (LuminousRGB{1, 0, 0}));
    const LuminousRGB wrapped = LuminousRGB::fromHsb({-0.25, 0.6, 0.8});
    const LuminousRGB direct = LuminousRGB::fromHsb({0.75, 0.6, 0.8});
    EXPECT_NEAR(wrapped.r, direct.r, 1e-12);
    EXPECT_NEAR(wrapped.g, direct.g, 1e-12);
    EXPECT_NEAR(wrapped.b, direct.b, 1e-12);
}

TEST(LuminousRGB, EverySixthOfTheWheelRoundTrips)
{
    // One colour for each sixth of the wheel, in order, so that each branch of the way back is
    // taken once. The first lies at 0.25 sixths and the last at 5.375.
    const LuminousRGB colours[] = {{0.9, 0.3, 0.1}, {0.6, 0.9, 0.2}, {0.1, 0.8, 0.4},
                                   {0.2, 0.4, 0.9}, {0.5, 0.1, 0.9}, {0.9, 0.1, 0.6}};
    for (const LuminousRGB& colour : colours) {
        const LuminousRGB back = LuminousRGB::fromHsb(colour.hsb());
        EXPECT_NEAR(back.r, colour.r, 1e-12);
        EXPECT_NEAR(back.g, colour.g, 1e-12);
        EXPECT_NEAR(back.b, colour.b, 1e-12);
    }
    for (const LuminousFamily family : LuminousPalette::allFamilies()) {
        const LuminousRGB start = LuminousPalette::start(family);
        const LuminousRGB back = LuminousRGB::fromHsb(start.hsb());
        EXPECT_NEAR(back.r, start.r, 1e-12);
        EXPECT_NEAR(back.g, start.g, 1e-12);
        EXPECT_NEAR(back.b, start.b, 1e-12);
    }
}

TEST(LuminousRGB, RelativeLuminanceUsesTheWcagCurve)
{
    // White reaches 1 only if the three channel weights add up to 1.
    EXPECT_DOUBLE_EQ(LuminousRGB({1, 1, 1}).relativeLuminance(), 1.0);
    EXPECT_DOUBLE_EQ(LuminousRGB({0, 0, 0}).relativeLuminance(), 0.0);
    // Below the 0.04045 threshold a channel is linear.
    EXPECT_NEAR(LuminousRGB({0.04, 0.04, 0.04}).relativeLuminance(), 0.04 / 12.92, 1e-15);
    // Mid grey 0.5 is about 0.214 linear.
    EXPECT_NEAR(LuminousRGB({0.5, 0.5, 0.5}).relativeLuminance(), 0.21404, 1e-5);
    // Green weighs most.
    EXPECT_NEAR(LuminousRGB({0, 1, 0}).relativeLuminance(), 0.7152, 1e-12);
}

} // namespace
