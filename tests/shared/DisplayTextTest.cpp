/*
 * Checks the texts shown to the user: counts with singular or plural, percentages, speeds,
 * shortened paths and figures tied to their units. Each case passes its input as arguments and
 * compares the returned string, so the tests share no state and need no order. Percentages, paths
 * and figures run from tables, where a row's name serves both as the failure description and as
 * the suffix of the test's name.
 */
#include "shared/DisplayText.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <limits>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// ---- Counts

TEST(DisplayTextCounted, OneTakesTheSingularAndEveryOtherCountThePlural)
{
    const QString one = u"%1 item"_s;
    const QString many = u"%1 items"_s;
    EXPECT_EQ(DisplayText::counted(0, one, many), u"0 items"_s);
    EXPECT_EQ(DisplayText::counted(1, one, many), u"1 item"_s);
    EXPECT_EQ(DisplayText::counted(2, one, many), u"2 items"_s);
    EXPECT_EQ(DisplayText::counted(21, one, many), u"21 items"_s);
    // The sign is kept and only exactly 1 is singular, so -1 takes the plural.
    EXPECT_EQ(DisplayText::counted(-1, one, many), u"-1 items"_s);
}

TEST(DisplayTextCounted, TheCountMayStandAnywhereAndOtherPlaceholdersStay)
{
    // counted fills %1 and leaves %2, giving "Hashing %2 of 1 file"; the arg call then fills %2,
    // the lowest placeholder left.
    EXPECT_EQ(DisplayText::counted(1, u"Hashing %2 of %1 file"_s, u"Hashing %2 of %1 files"_s).arg(1),
              u"Hashing 1 of 1 file"_s);
    EXPECT_EQ(DisplayText::counted(3, u"Hashing %2 of %1 file"_s, u"Hashing %2 of %1 files"_s).arg(2),
              u"Hashing 2 of 3 files"_s);
}

TEST(DisplayTextCounted, ALocaleGroupsTheDigits)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(DisplayText::counted(12345, u"%1 file"_s, u"%1 files"_s, english), u"12,345 files"_s);
    EXPECT_EQ(DisplayText::counted(1, u"%1 file"_s, u"%1 files"_s, english), u"1 file"_s);
    EXPECT_EQ(DisplayText::counted(12345, u"%1 file"_s, u"%1 files"_s), u"12345 files"_s);
}

// ---- Percentages and rates

struct PercentCase {
    // Becomes part of the test's name through the lambda at the end of the suite, so it must be
    // unique in the table and made of letters and digits without blanks.
    const char* name;
    double value;
    int digits;
    const char* text;
};

void PrintTo(const PercentCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayTextPercent : public testing::TestWithParam<PercentCase> {};

TEST_P(DisplayTextPercent, WritesTheNumberABlankAndTheSign)
{
    const PercentCase& c = GetParam();
    EXPECT_EQ(DisplayText::percent(c.value, c.digits), QString::fromUtf8(c.text));
}

// 12.5 lies exactly between 12 and 13 and goes to the even 12. Values are held between 0 and 100,
// so 130 gives 100 and -4 gives 0; NaN also reads as 0, with the digits asked for.
INSTANTIATE_TEST_SUITE_P(
    Shares, DisplayTextPercent,
    testing::Values(PercentCase{"whole", 71.2, 0, "71 %"}, PercentCase{"oneDigit", 12.34, 1, "12.3 %"},
                    PercentCase{"halfToEven", 12.5, 0, "12 %"}, PercentCase{"zero", 0.0, 0, "0 %"},
                    PercentCase{"aboveAHundred", 130.0, 0, "100 %"}, PercentCase{"negative", -4.0, 0, "0 %"},
                    PercentCase{"notANumber", std::numeric_limits<double>::quiet_NaN(), 1, "0.0 %"}),
    [](const testing::TestParamInfo<PercentCase>& param) { return std::string(param.param.name); });

TEST(DisplayTextSpeed, KilobytesBelowAThousandTwentyFourOfThemElseMegabytes)
{
    EXPECT_EQ(DisplayText::speed(0), u"0.0 KB/s"_s);
    EXPECT_EQ(DisplayText::speed(1536), u"1.5 KB/s"_s);
    // The unit is chosen from the byte count before rounding: 1,048,575 is one below 1024 times
    // 1024, so it stays in KB, and 1023.999 rounds to 1024.0.
    EXPECT_EQ(DisplayText::speed(1'048'575), u"1024.0 KB/s"_s);
    EXPECT_EQ(DisplayText::speed(1'048'576), u"1.0 MB/s"_s);
}

// ---- Paths

struct PathCase {
    const char* name;
    const char* home;
    const char* root;
    const char* path;
    const char* shown;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayTextPath : public testing::TestWithParam<PathCase> {};

TEST_P(DisplayTextPath, ShowsThePathAsTheMacNamesIt)
{
    const PathCase& c = GetParam();
    const PathRoots roots{QString::fromUtf8(c.home), QString::fromUtf8(c.root), u"/tmp"_s};
    EXPECT_EQ(DisplayText::path(QString::fromUtf8(c.path), roots), QString::fromUtf8(c.shown));
}

// The home wins over the root: /f/mac/Users/me/.zshrc lies in both and is shown as ~/.zshrc, not
// as /Users/me/.zshrc. Both match whole components only, so /Users/meg is not in /Users/me and
// /f/machine is not in /f/mac. With an empty root nothing is stripped from a system path.
INSTANTIATE_TEST_SUITE_P(
    Places, DisplayTextPath,
    testing::Values(
        PathCase{"inTheHome", "/Users/me", "", "/Users/me/Library/Logs/a.log", "~/Library/Logs/a.log"},
        PathCase{"theHomeItself", "/Users/me", "", "/Users/me", "~"},
        PathCase{"aSiblingOfTheHome", "/Users/me", "", "/Users/meg/a", "/Users/meg/a"},
        PathCase{"aSystemPathOnTheRealRoot", "/Users/me", "", "/etc/zshenv", "/etc/zshenv"},
        PathCase{"aSystemPathOfAFixtureMac", "/f/mac/Users/me", "/f/mac", "/f/mac/etc/zshenv", "/etc/zshenv"},
        PathCase{"theHomeInsideAFixtureMac", "/f/mac/Users/me", "/f/mac", "/f/mac/Users/me/.zshrc", "~/.zshrc"},
        PathCase{"anotherUserOfAFixtureMac", "/f/mac/Users/me", "/f/mac", "/f/mac/Users/Shared/x", "/Users/Shared/x"},
        PathCase{"theFixtureRootItself", "/f/home", "/f/mac", "/f/mac", "/"},
        PathCase{"aSiblingOfTheFixtureRoot", "/f/home", "/f/mac", "/f/machine/etc", "/f/machine/etc"},
        PathCase{"outsideBoth", "/f/home", "/f/mac", "/tmp/x.dmg", "/tmp/x.dmg"}),
    [](const testing::TestParamInfo<PathCase>& param) { return std::string(param.param.name); });

// A figure shown where a line may wrap keeps its unit: the blank between them is a
// no-break space; every other blank stays a place to break. "_" stands for the no-break
// space in the expected texts.
struct FigureCase {
    const char* name;
    const char* text;
    const char* shown;
};

void PrintTo(const FigureCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayTextWholeFigures : public testing::TestWithParam<FigureCase> {};

TEST_P(DisplayTextWholeFigures, AFigureKeepsItsUnitAndNothingElseIsTied)
{
    const FigureCase& c = GetParam();
    const QString shown = DisplayText::wholeFigures(QString::fromUtf8(c.text));
    // The replacement is made on a copy because replace changes the string in place and shown is
    // const. The input texts hold no underscore of their own, so each one in the result marks a
    // tied blank.
    EXPECT_EQ(QString(shown).replace(QChar(0x00a0), u'_'), QString::fromUtf8(c.shown));
}

// A blank is tied only between a figure and a complete unit: MBA and GBit merely begin like units,
// and Hero merely ends like Zero. Two blanks in a row are left alone, as is a unit with no figure
// before it.
INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayTextWholeFigures,
    testing::Values(
        FigureCase{"reviewTitle", "Worth a look · 17.8 MB", "Worth a look · 17.8_MB"},
        FigureCase{"zero", "Safe junk · Zero KB", "Safe junk · Zero_KB"},
        FigureCase{"zeroMustBeAWord", "Hero KB", "Hero KB"},
        FigureCase{"groupedBytes", "1,024 bytes and 1 byte", "1,024_bytes and 1_byte"},
        FigureCase{"percentAndRate", "CPU 71 % · 1.5 KB/s", "CPU 71_% · 1.5_KB/s"},
        FigureCase{"unitBeforePunctuation", "Freed 15.2 MB. Trash (2 GB), 3 TB;", "Freed 15.2_MB. Trash (2_GB), 3_TB;"},
        FigureCase{"nounsStayBreakable", "Move 3 files (22.7 MB) to Trash?", "Move 3 files (22.7_MB) to Trash?"},
        FigureCase{"aWordThatBeginsLikeAUnit", "2 MBA students, 4 GBit", "2 MBA students, 4 GBit"},
        FigureCase{"unitWithoutFigure", "Values in MB and GB", "Values in MB and GB"},
        FigureCase{"twoBlanks", "12  MB", "12  MB"},
        FigureCase{"atTheEnds", " MB 5 ", " MB 5 "},
        FigureCase{"empty", "", ""}),
    [](const testing::TestParamInfo<FigureCase>& param) { return std::string(param.param.name); });

} // namespace
