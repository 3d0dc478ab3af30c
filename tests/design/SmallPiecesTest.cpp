/*
 * Checks the small rules behind several controls: the hero's motion and glow, the asset names, the
 * link label, the steps of the segmented picker and the layout of a room. Each rule is a plain
 * function or constant, so a case passes values in and compares the result, with no window or
 * clock; the hero's time is an argument. Where a rule can decline to answer, as for an unknown
 * asset name or a step past the end, the result is an empty optional. The link and picker cases
 * are tables, and a new example is one more row.
 */
#include "design/BubbleHeroMotion.h"
#include "design/LuminousAssets.h"
#include "design/LuminousLink.h"
#include "design/LuminousSegmentStep.h"
#include "design/RoomScaffoldLayout.h"

#include <gtest/gtest.h>

#include <QSet>

#include <ostream>

namespace {

// --- Hero motion -----------------------------------------------------------------------

TEST(BubbleHeroMotion, BreathesOnlyWhenReadyAndMotionIsAllowed)
{
    // 2 and 6 seconds are the crest and the trough of a swing of 0.015 around 1, which fits a sine
    // with a period of 8 seconds. With motion reduced, or in another state, the scale rests at
    // exactly 1.
    EXPECT_DOUBLE_EQ(BubbleHeroMotion::breathingScale(BubbleHeroState::ready, 2, false), 1.015);
    EXPECT_DOUBLE_EQ(BubbleHeroMotion::breathingScale(BubbleHeroState::ready, 6, false), 0.985);
    EXPECT_DOUBLE_EQ(BubbleHeroMotion::breathingScale(BubbleHeroState::ready, 2, true), 1.0);
    EXPECT_DOUBLE_EQ(BubbleHeroMotion::breathingScale(BubbleHeroState::running, 2, false), 1.0);
}

TEST(BubbleHeroMotion, SweepAndSpinArePhasesOfTheirPeriods)
{
    // A sweep takes 2.4 seconds, so 1.2 is half way. After 1000 whole sweeps another 0.6 seconds
    // gives 0.25; the looser tolerance there allows for the digits lost in a large time.
    EXPECT_NEAR(BubbleHeroMotion::sweep(1.2, false), 0.5, 1e-12);
    EXPECT_NEAR(BubbleHeroMotion::sweep(2.4 * 1000 + 0.6, false), 0.25, 1e-9);
    EXPECT_DOUBLE_EQ(BubbleHeroMotion::sweep(1.2, true), 0.0);
    // A spin takes 5 seconds: 2.5 / 5 = 0.5. For -1 the quotient is -0.2, and taking the fraction
    // from the floor below gives 0.8, where a plain remainder would stay negative.
    EXPECT_NEAR(BubbleHeroMotion::spin(2.5), 0.5, 1e-12);
    // Times before the reference date still give phases in 0...1.
    EXPECT_NEAR(BubbleHeroMotion::spin(-1), 0.8, 1e-12);
    EXPECT_NEAR(BubbleHeroMotion::fract(-0.25), 0.75, 1e-12);
}

TEST(BubbleHeroMotion, TheArcHeadStartsAtTwelveOClock)
{
    // The 30 % arc spans 108 degrees; its head is at 12 o'clock (-90) for sweep 0.
    EXPECT_DOUBLE_EQ(BubbleHeroMotion::arcRotation(0) + 108, -90);
    // Half a sweep adds 180 degrees, which brings the head from the top to the bottom: -18 + 108 =
    // 90.
    EXPECT_DOUBLE_EQ(BubbleHeroMotion::arcRotation(0.5) + 108, 90);
}

TEST(BubbleHeroMotion, TimelineRunsOnlyInMovingStates)
{
    using enum BubbleHeroState;
    EXPECT_TRUE(BubbleHeroMotion::animates(ready, false, false));
    EXPECT_TRUE(BubbleHeroMotion::animates(scanning, false, false));
    EXPECT_TRUE(BubbleHeroMotion::animates(running, false, false));
    EXPECT_FALSE(BubbleHeroMotion::animates(done, false, false));
    EXPECT_FALSE(BubbleHeroMotion::animates(attention, false, false));
    // Either flag alone is enough to stop the timeline, even in a state that moves.
    EXPECT_FALSE(BubbleHeroMotion::animates(running, true, false));
    EXPECT_FALSE(BubbleHeroMotion::animates(running, false, true));
    EXPECT_TRUE(BubbleHeroMotion::showsSheen(scanning, false));
    EXPECT_FALSE(BubbleHeroMotion::showsSheen(scanning, true));
    EXPECT_FALSE(BubbleHeroMotion::showsSheen(ready, false));
}

TEST(BubbleHeroMotion, GlowScalesWithTheSizeButTheCoreDoesNot)
{
    // Size 360 is the reference. At 180 the first two values halve from 14 to 7, while the opacity
    // of 0.55 stays; core() takes no size at all.
    EXPECT_EQ(BubbleHeroMotion::wideGlow(360), (BubbleHeroMotion::GlowLayer{14, 14, 0.55}));
    EXPECT_EQ(BubbleHeroMotion::wideGlow(180), (BubbleHeroMotion::GlowLayer{7, 7, 0.55}));
    EXPECT_EQ(BubbleHeroMotion::narrowGlow(360), (BubbleHeroMotion::GlowLayer{6, 4, 0.8}));
    EXPECT_EQ(BubbleHeroMotion::core(), (BubbleHeroMotion::GlowLayer{3, 0, 1}));
}

// --- Assets ----------------------------------------------------------------------------

TEST(LuminousAssets, NamesAreExactAndCaseSensitive)
{
    // The lookup compares the whole name as written, so a change of case, even in one letter,
    // finds nothing. The empty name is no asset either.
    EXPECT_EQ(LuminousAssets::fromRawValue(u"icon-cpu"), LuminousAsset::iconCPU);
    EXPECT_EQ(LuminousAssets::fromRawValue(u"ICON-CPU"), std::nullopt);
    EXPECT_EQ(LuminousAssets::fromRawValue(u"Icon-cpu"), std::nullopt);
    EXPECT_EQ(LuminousAssets::fromRawValue(u""), std::nullopt);
    EXPECT_EQ(LuminousAssets::rawValue(LuminousAsset::heroBubble), QStringLiteral("hero-bubble"));
    EXPECT_EQ(LuminousAssets::rawValue(LuminousAsset::appStack), QStringLiteral("object-app-stack"));
    EXPECT_EQ(LuminousAssets::rawValue(LuminousAsset::iconMagnifier), QStringLiteral("icon-magnifier"));
}

TEST(LuminousAssets, ThirtyFourDistinctNamesInCatalogueOrder)
{
    const QList<LuminousAsset>& all = LuminousAssets::allCases();
    ASSERT_EQ(all.size(), 34);
    QSet<QString> seen;
    for (qsizetype i = 0; i < all.size(); ++i) {
        // The number of each enumerator must equal its place in allCases(), so a new asset has to
        // go into the enum and the list at the same position, and the count of 34 here has to
        // follow.
        EXPECT_EQ(int(all[i]), i);
        const QString name = LuminousAssets::rawValue(all[i]);
        EXPECT_TRUE(name == u"hero-bubble" || name.startsWith(u"object-") || name.startsWith(u"icon-")) << name.toStdString();
        // Names must convert both ways. Two assets with one name would fail here, since the lookup
        // can return only one of them.
        EXPECT_EQ(LuminousAssets::fromRawValue(name), all[i]);
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 34);
}

// --- Link label ------------------------------------------------------------------------

struct LinkCase {
    const char* action;
    const char* target;
    const char* expected;
};

// GoogleTest finds PrintTo through the namespace of its argument, so it must stay beside the
// struct; without it a failure would show the raw bytes of the case.
void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << '"' << c.action << "\" + \"" << c.target << '"';
}

class LinkLabel : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkLabel, TrimsAndJoinsTheNonEmptyTexts)
{
    const LinkCase& c = GetParam();
    EXPECT_EQ(LuminousLink::label(QString::fromUtf8(c.action), QString::fromUtf8(c.target)),
              QString::fromUtf8(c.expected));
}

// Only the ends of each text are trimmed: the double space inside "My  Report.pdf" stays. The
// joining space appears only when both texts have something left, so two blank texts give an empty
// label and not a single space.
INSTANTIATE_TEST_SUITE_P(LuminousLink, LinkLabel,
                         testing::Values(LinkCase{"Open", "  Login Items \n", "Open Login Items"},
                                         LinkCase{"Open", "   ", "Open"},
                                         LinkCase{"", " Finder ", "Finder"},
                                         LinkCase{" \t", "\n", ""},
                                         LinkCase{"", "", ""},
                                         LinkCase{"Show in Finder", "My  Report.pdf", "Show in Finder My  Report.pdf"},
                                         LinkCase{"\tReview\r\n", "junk", "Review junk"}));

// --- Segmented picker steps ------------------------------------------------------------

struct StepCase {
    const char* name;
    qsizetype current;
    int offset;
    qsizetype count;
    // Empty when the key press must leave the selection alone.
    std::optional<qsizetype> expected;
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

class SegmentStep : public testing::TestWithParam<StepCase> {};

TEST_P(SegmentStep, StopsAtBothEndsAndNeverWraps)
{
    const StepCase& c = GetParam();
    EXPECT_EQ(LuminousSegmentStep::move(c.current, c.offset, c.count), c.expected);
}

// The row with -1 stands for a selection that is not among the options. It needs a check of its
// own, because -1 + 1 = 0 would otherwise pass as a valid index and select the first option.
INSTANTIATE_TEST_SUITE_P(LuminousSegmentedPicker, SegmentStep,
                         testing::Values(StepCase{"right from the first", 0, 1, 3, 1},
                                         StepCase{"left from the middle", 1, -1, 3, 0},
                                         StepCase{"left from the first is ignored", 0, -1, 3, std::nullopt},
                                         StepCase{"right from the last is ignored", 2, 1, 3, std::nullopt},
                                         StepCase{"unknown selection is ignored", -1, 1, 3, std::nullopt},
                                         StepCase{"single option, right", 0, 1, 1, std::nullopt},
                                         StepCase{"single option, left", 0, -1, 1, std::nullopt},
                                         StepCase{"no options", 0, 1, 0, std::nullopt}));

// --- Room layout -----------------------------------------------------------------------

TEST(RoomScaffoldLayout, ArtworkShowsFromSevenHundredTwentyPoints)
{
    // The limit itself counts as wide enough, and 719.5 must not be rounded up to it. Width alone
    // does not suffice: without an object there is nothing to show.
    EXPECT_TRUE(RoomScaffoldLayout::showsObject(true, 720));
    EXPECT_TRUE(RoomScaffoldLayout::showsObject(true, 1100));
    EXPECT_FALSE(RoomScaffoldLayout::showsObject(true, 719.5));
    EXPECT_FALSE(RoomScaffoldLayout::showsObject(false, 1100));
}

TEST(RoomScaffoldLayout, CleanupAndSpeedRoomsNeverTintTheirSubtitle)
{
    // These families pass the tint through unchanged, and an absent tint stays absent. Cleanup and
    // speed drop whatever tint they are given.
    for (const LuminousFamily family :
         {LuminousFamily::smartCare, LuminousFamily::protection, LuminousFamily::apps, LuminousFamily::status}) {
        EXPECT_EQ(RoomScaffoldLayout::storedSubtitleTint(family, LuminousTextTint::amber), LuminousTextTint::amber);
        EXPECT_EQ(RoomScaffoldLayout::storedSubtitleTint(family, std::nullopt), std::nullopt);
    }
    EXPECT_EQ(RoomScaffoldLayout::storedSubtitleTint(LuminousFamily::cleanup, LuminousTextTint::mint), std::nullopt);
    EXPECT_EQ(RoomScaffoldLayout::storedSubtitleTint(LuminousFamily::speed, LuminousTextTint::coral), std::nullopt);
}

// The artwork's inset is measured from the edge of the room, the header's padding from inside the
// horizontal padding. Subtracting the difference of the two puts both on one scale, so a change to
// any of these constants must keep the gap at 16.
TEST(RoomScaffoldLayout, HeaderClearsTheArtworkAndContentStartsBelowIt)
{
    using namespace RoomScaffoldLayout;
    // 16 points between the header text and the artwork.
    EXPECT_EQ(headerTrailingPaddingWithObject - objectSize - (objectTrailingInset - horizontalPadding), 16);
    // The content starts at 24 + 156 + 20 = 200, below the artwork's bottom at 12 + 180 = 192.
    EXPECT_GT(topPadding + headerMinimumHeightWithObject + spacing, objectTopInset + objectSize);
}

} // namespace
