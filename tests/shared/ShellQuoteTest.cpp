/*
 * Checks shell quoting from two sides: a table compares quote() with the exact expected words, and
 * a round trip has /bin/sh parse what join() built and compares the words that come back.
 */
#include "shared/ShellQuote.h"

#include <QProcess>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct QuoteCase {
    const char* text;
    const char* quoted;
};

// GoogleTest finds this by argument-dependent lookup; PrintToString escapes the line feed in a
// case so the printed value stays readable.
void PrintTo(const QuoteCase& value, std::ostream* out)
{
    *out << testing::PrintToString(std::string(value.text));
}

class ShellQuoteCases : public testing::TestWithParam<QuoteCase> {};

TEST_P(ShellQuoteCases, QuotesForPosixShell)
{
    EXPECT_EQ(ShellQuote::quote(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().quoted));
}

// An apostrophe closes the quotes, adds an escaped one and reopens them, so it's becomes
// 'it'\''s'; empty text still gives a word.
INSTANTIATE_TEST_SUITE_P(Table, ShellQuoteCases,
                         testing::Values(QuoteCase{"", "''"}, QuoteCase{"plain", "'plain'"},
                                         QuoteCase{"it's", "'it'\\''s'"},
                                         QuoteCase{"a b", "'a b'"},
                                         QuoteCase{"$(rm -rf ~)", "'$(rm -rf ~)'"},
                                         QuoteCase{"line\nfeed", "'line\nfeed'"},
                                         QuoteCase{"''", "''\\'''\\'''"}));

// The shell itself must read each quoted word back as the original text.
TEST(ShellQuote, ShellReadsQuotedWordsBackUnchanged)
{
    const QStringList words{QStringLiteral("it's"), QStringLiteral("$(touch /tmp/x)"), QStringLiteral("`id`"),
                            QStringLiteral("a\nb"), QStringLiteral("back\\slash"), QStringLiteral("\"dq\""),
                            QStringLiteral("")};
    QProcess shell;
    // printf repeats its format for each word, and the NUL terminator cannot occur inside an
    // argument, so "a\nb" stays one part.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("printf '%s\\0' ") + ShellQuote::join(words)});
    ASSERT_TRUE(shell.waitForFinished(10000));
    const QList<QByteArray> parts = shell.readAllStandardOutput().split('\0');
    ASSERT_EQ(parts.size(), words.size() + 1);  // the last terminator leaves an empty tail
    for (qsizetype i = 0; i < words.size(); ++i)
        EXPECT_EQ(QString::fromUtf8(parts[i]), words[i]);
}

} // namespace
