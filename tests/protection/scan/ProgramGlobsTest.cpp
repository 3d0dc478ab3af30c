#include "QtPrinters.h"
#include "protection/scan/ProgramGlobs.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

struct GlobCase {
    const char* name;
    QString pattern;
    QStringList programs;
};

void PrintTo(const GlobCase& value, std::ostream* out)
{
    *out << value.name << ": " << value.pattern.toStdString();
}

class ProgramPatterns : public testing::TestWithParam<GlobCase> {};

TEST_P(ProgramPatterns, NameTheKnownProgramsTheyMatch)
{
    EXPECT_EQ(ProgramGlobs::matches(GetParam().pattern), GetParam().programs);
}

// "?" is one character, "*" any run, "[…]" one of a set (a range, "!" or "^" for none of
// it), letter case aside; the folders before the last "/" do not count. A pattern that
// matches more than a few programs is none of them.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ProgramPatterns,
    testing::Values(GlobCase{"questionMark", u"c?rl"_s, {u"curl"_s}},
                    GlobCase{"inAnyFolder", uR"(/???/???/c?rl)"_s, {u"curl"_s}},
                    GlobCase{"bracket", u"[b]ash"_s, {u"bash"_s}},
                    GlobCase{"range", u"/bin/[a-c]ash"_s, {u"bash"_s}},
                    GlobCase{"negatedSet", u"[!b]ash"_s, {u"dash"_s}},
                    GlobCase{"twoShells", u"?a?h"_s, {u"bash"_s, u"dash"_s}},
                    GlobCase{"star", u"secur*"_s, {u"security"_s}},
                    GlobCase{"starBetween", u"b*64"_s, {u"base64"_s}},
                    GlobCase{"otherLetterCase", u"C?RL"_s, {u"curl"_s}},
                    GlobCase{"escapedCharacter", u"cur\\l*"_s, {u"curl"_s}},
                    GlobCase{"tooMany", u"*sh"_s, {}},
                    GlobCase{"everything", u"*"_s, {}},
                    GlobCase{"files", u"*.sh"_s, {}},
                    GlobCase{"noPattern", u"curl"_s, {}},
                    GlobCase{"unclosedBracket", u"[curl"_s, {}}),
    [](const testing::TestParamInfo<GlobCase>& param) { return std::string(param.param.name); });

TEST(PatternWords, TheTestCommandsAreNoPatterns)
{
    EXPECT_FALSE(ProgramGlobs::isPattern(u"["));
    EXPECT_FALSE(ProgramGlobs::isPattern(u"[["));
    EXPECT_TRUE(ProgramGlobs::isPattern(u"[c]url"));
    EXPECT_TRUE(ProgramGlobs::isPattern(u"c?rl"));
}

TEST(PatternWords, SayWhetherATextMayNameATool)
{
    EXPECT_TRUE(ProgramGlobs::mayName(u"x | /usr/bin/c?rl -s y"));
    EXPECT_TRUE(ProgramGlobs::mayName(u"$(/usr/bin/s\"?\"curity dump-keychain)"));
    EXPECT_FALSE(ProgramGlobs::mayName(u"ls *.txt; rm -f build/?.o"));
    EXPECT_FALSE(ProgramGlobs::mayName(u"curl -s https://example.com/?q=1"));
}

} // namespace
