/*
 * Checks the program's regular expression class against behaviour expected from ICU. A table
 * covers syntax and options by their first match, and separate tests cover whole matches, capture
 * offsets, repeated matches and replacement. The rest shows that a pattern that doesn't compile is
 * reported through isValid() and errorText() and then simply finds nothing, and that one compiled
 * pattern can be used by several threads at once.
 */
#include "shared/Regex.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

namespace {

// One row: a pattern with its options, a text, and the first match expected in it.
struct MatchCase {
    const char* name;
    const char* pattern;
    Regex::Options options;
    const char* text;
    const char* firstMatch;  // nullptr when nothing matches
};

void PrintTo(const MatchCase& value, std::ostream* out)
{
    *out << value.name;
}

class RegexSyntax : public testing::TestWithParam<MatchCase> {};

// contains() and firstMatch() are checked against the same row, so the two can't disagree about
// whether there is a match.
TEST_P(RegexSyntax, FindsWhatICUFinds)
{
    const MatchCase& test = GetParam();
    const Regex regex(QString::fromUtf8(test.pattern), test.options);
    // Has to come first: a pattern that doesn't compile matches nothing, so the rows that expect
    // no match would otherwise pass for the wrong reason.
    ASSERT_TRUE(regex.isValid()) << qPrintable(regex.errorText());
    const auto match = regex.firstMatch(QString::fromUtf8(test.text));
    EXPECT_EQ(regex.contains(QString::fromUtf8(test.text)), test.firstMatch != nullptr);
    if (test.firstMatch == nullptr) {
        EXPECT_FALSE(match.has_value());
    } else {
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->captured(), QString::fromUtf8(test.firstMatch));
    }
}

// Several rows come in pairs that differ in one point. On aaaa, a++a fails because a++ takes all
// four letters and gives none back, while a+a gives one back and matches all of them. The
// look-behind row requires the dollar sign but leaves it out of the match. With the literal
// option, a.b* skips axb and finds only its own characters.
INSTANTIATE_TEST_SUITE_P(
    Table, RegexSyntax,
    testing::Values(
        MatchCase{"look-behind", R"((?<=\$)\w+)", Regex::NoOption, "echo $HOME now", "HOME"},
        MatchCase{"negative look-behind", R"((?<!/)bin\b)", Regex::NoOption, "/bin and bin", "bin"},
        MatchCase{"possessive quantifier gives nothing back", "a++a", Regex::NoOption, "aaaa", nullptr},
        MatchCase{"greedy quantifier backtracks", "a+a", Regex::NoOption, "aaaa", "aaaa"},
        MatchCase{"word boundary", R"(\bcurl\b)", Regex::NoOption, "libcurl curl -s", "curl"},
        MatchCase{"no word inside a word", R"(\bcurl\b)", Regex::NoOption, "libcurl", nullptr},
        MatchCase{"word characters are Unicode", R"(\w+)", Regex::NoOption, "  Grüße!", "Grüße"},
        MatchCase{"case-insensitive option", "base64 -d", Regex::CaseInsensitive, "BASE64 -D x", "BASE64 -D"},
        MatchCase{"case matters without it", "base64 -d", Regex::NoOption, "BASE64 -D x", nullptr},
        MatchCase{"inline flag", "(?i)osascript", Regex::NoOption, "OsaScript -e", "OsaScript"},
        MatchCase{"literal option", "a.b*", Regex::IgnoreMetacharacters, "axb a.b* ", "a.b*"},
        MatchCase{"anchors per line", "^rm -rf", Regex::AnchorsMatchLines, "ls\nrm -rf /tmp/x", "rm -rf"},
        MatchCase{"dot stops at a line end", "a.b", Regex::NoOption, "a\nb", nullptr},
        MatchCase{"dot takes line ends when asked", "a.b", Regex::DotMatchesLineSeparators, "a\nb", "a\nb"}));

// The pattern has no anchors, so the whole-text rule comes from matchesWhole() itself: one
// trailing blank is enough to fail. Empty text matches only if the pattern accepts it, as x* does
// and [a-z]+ doesn't.
TEST(Regex, WholeMatchNeedsTheWholeText)
{
    const Regex regex(QStringLiteral(R"([a-z]+\d*)"));
    EXPECT_TRUE(regex.matchesWhole(u"abc123"));
    EXPECT_FALSE(regex.matchesWhole(u"abc123 "));
    EXPECT_FALSE(regex.matchesWhole(u""));
    EXPECT_TRUE(Regex(QStringLiteral("x*")).matchesWhole(u""));
}

TEST(Regex, CapturesWithUTF16OffsetsAndGroupsThatTookNoPart)
{
    const Regex regex(QStringLiteral(R"((\w+)@(\w+)(?:\.(org))?)"));
    // Three, because neither the whole match nor the (?:...) group is counted.
    ASSERT_EQ(regex.captureCount(), 3);
    // The emoji before the match takes two UTF-16 code units.
    const QString text = QStringLiteral("😀 mail ann@example now");
    const auto match = regex.firstMatch(text);
    ASSERT_TRUE(match.has_value());
    // Offsets count UTF-16 units, as QString does: the emoji takes 0 and 1, a blank 2, mail 3 to
    // 6, a blank 7, so ann starts at 8. The end is one past the last unit, 19.
    EXPECT_EQ(match->start(), 8);
    EXPECT_EQ(match->end(), 19);
    EXPECT_EQ(match->captured(1), QStringLiteral("ann"));
    EXPECT_EQ(match->captured(2), QStringLiteral("example"));
    // The optional .org part is not in the text, so group 3 took no part and reads as null. A
    // group number that doesn't exist, such as 9, also reads as null.
    EXPECT_FALSE(match->hasCaptured(3));
    EXPECT_TRUE(match->captured(3).isNull());
    EXPECT_TRUE(match->captured(9).isNull());
    // Index 0 is the whole match, so index 2 is the second group: example, from 12 up to but not
    // including 19.
    EXPECT_EQ(match->ranges[2], std::make_pair(qsizetype(12), qsizetype(19)));

    // Starting past the first match finds the next one.
    const QString two = QStringLiteral("a@b c@d");
    // From offset 1 the first address has lost its name, so the search moves on to c@d. An offset
    // beyond the end of the text gives no match.
    EXPECT_EQ(regex.firstMatch(two, 1)->captured(), QStringLiteral("c@d"));
    EXPECT_FALSE(regex.firstMatch(two, 99).has_value());
}

// In the replacement text, $1 and $2 stand for groups, and a backslash makes the dollar sign
// literal.
TEST(Regex, AllMatchesAndReplaceAll)
{
    const Regex number(QStringLiteral(R"(\d+)"));
    QStringList found;
    for (const Regex::Match& match : number.allMatches(u"a1 b22 c333"))
        found.append(match.captured());
    EXPECT_EQ(found, (QStringList{QStringLiteral("1"), QStringLiteral("22"), QStringLiteral("333")}));

    // Empty matches do not stall the search.
    EXPECT_EQ(Regex(QStringLiteral("x*")).allMatches(u"ab").size(), 3);

    EXPECT_EQ(Regex(QStringLiteral(R"((\w+)=(\w+))")).replaceAll(u"a=1, b=2", QStringLiteral("$2:$1")),
              QStringLiteral("1:a, 2:b"));
    EXPECT_EQ(number.replaceAll(u"cost 10", QStringLiteral("\\$")), QStringLiteral("cost $"));
    EXPECT_EQ(number.replaceAll(u"none here", QStringLiteral("#")), QStringLiteral("none here"));
}

// A broken pattern does no harm to its callers: searches find nothing, even in a text equal to the
// pattern, and replaceAll() returns the text unchanged. The error text starts with ICU's own name
// for the error. A default-constructed Regex counts as invalid too.
TEST(Regex, PatternThatDoesNotCompileMatchesNothing)
{
    const Regex broken(QStringLiteral("(unclosed"));
    EXPECT_FALSE(broken.isValid());
    EXPECT_TRUE(broken.errorText().startsWith(QStringLiteral("U_REGEX_MISMATCHED_PAREN")))
        << qPrintable(broken.errorText());
    EXPECT_FALSE(broken.contains(u"(unclosed"));
    EXPECT_FALSE(broken.firstMatch(u"(unclosed").has_value());
    EXPECT_TRUE(broken.allMatches(u"(unclosed").isEmpty());
    EXPECT_EQ(broken.replaceAll(u"keep", QStringLiteral("x")), QStringLiteral("keep"));
    EXPECT_FALSE(Regex().isValid());
    EXPECT_TRUE(Regex(QStringLiteral("ok")).errorText().isEmpty());
}

// Eight threads search with the same object 2000 times each, so match state kept in the shared
// pattern would mix up their results.
TEST(Regex, OnePatternServesManyThreadsAtOnce)
{
    const Regex regex(QStringLiteral(R"((?<=id=)(\d++)\b)"));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The pattern
        // and the counter are captured by reference, so they must outlive the threads, which the
        // joins below ensure.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Each number occurs only once: thread 3 at step 7 searches for 300007, and steps
                // stay below 2000, so the ranges never overlap. A result from another thread is
                // therefore recognised as wrong.
                const QString text = QStringLiteral("x id=%1 y").arg(t * 100'000 + i);
                const auto match = regex.firstMatch(text);
                if (!match || match->captured(1) != QString::number(t * 100'000 + i))
                    ++wrong;
            }
        });
    }
    // The counter is read only after all threads have been joined. A std::thread destroyed while
    // still joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
