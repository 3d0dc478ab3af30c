/*
 * Pins down two families of string ordering. The first composes text and then orders it by Unicode
 * scalar value, without regard to locale; a table checks compare(), equal() and the
 * sortKey()/compareNormalized() pair against the same expected signs, and a sort checks that both
 * routes give one order. The second family follows the default locale, which a fixture sets and
 * later puts back. The last test counts characters as a reader sees them.
 */
#include "shared/TextOrder.h"

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

struct OrderCase {
    const char* name;
    const char16_t* a;
    const char16_t* b;
    int expected;  // sign of compare(a, b)
};

void PrintTo(const OrderCase& value, std::ostream* out)
{
    *out << value.name;
}

class TextOrderScalar : public testing::TestWithParam<OrderCase> {};

TEST_P(TextOrderScalar, OrdersByScalarValuesAfterNormalisation)
{
    const QString a = QString::fromUtf16(GetParam().a);
    const QString b = QString::fromUtf16(GetParam().b);
    EXPECT_EQ(TextOrder::compare(a, b), GetParam().expected);
    // Swapping the arguments must flip the sign: "abc" against "abcd" gives -1 and the reverse 1.
    // The results are compared for equality, so compare() has to return exactly -1, 0 or 1.
    EXPECT_EQ(TextOrder::compare(b, a), -GetParam().expected);
    EXPECT_EQ(TextOrder::equal(a, b), GetParam().expected == 0);
    EXPECT_EQ(TextOrder::compareNormalized(TextOrder::sortKey(a), TextOrder::sortKey(b)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextOrderScalar,
    testing::Values(OrderCase{"equal", u"abc", u"abc", 0}, OrderCase{"prefix first", u"abc", u"abcd", -1},
                    OrderCase{"upper case before lower case", u"Zebra", u"apple", -1},
                    OrderCase{"not numeric-aware", u"file10", u"file9", -1},
                    OrderCase{"composed equals decomposed", u"caf\u00e9", u"cafe\u0301", 0},
                    OrderCase{"decomposed sorts as composed", u"cafe\u0301", u"caff", 1},
                    OrderCase{"Hangul syllable equals its jamo", u"\uAC00", u"\u1100\u1161", 0},
                    // UTF-16 would put U+1F600 (surrogates D83D…) before U+FF21; scalars do not.
                    OrderCase{"astral after the BMP", u"\U0001F600", u"\uFF21", 1},
                    OrderCase{"empty first", u"", u"a", -1}));

TEST(TextOrder, SortingWithKeysMatchesSortingWithCompare)
{
    // Expected order: B, a10, a9, b, é, éa, U+FF21, U+1F600. The first é is decomposed and the
    // second composed, so they stand together only if both are normalised.
    QStringList names{QStringLiteral("b"), QString::fromUtf16(u"e\u0301"), QStringLiteral("B"),
                      QString::fromUtf16(u"\u00e9a"), QStringLiteral("a10"), QStringLiteral("a9"),
                      QString::fromUtf16(u"\U0001F600"), QString::fromUtf16(u"\uFF21")};
    QStringList byCompare = names;
    std::stable_sort(byCompare.begin(), byCompare.end(), [](const QString& x, const QString& y) {
        return TextOrder::lessThan(x, y);
    });
    QStringList byKey = names;
    std::stable_sort(byKey.begin(), byKey.end(), [](const QString& x, const QString& y) {
        return TextOrder::compareNormalized(TextOrder::sortKey(x), TextOrder::sortKey(y)) < 0;
    });
    EXPECT_EQ(byCompare, byKey);
    EXPECT_EQ(byCompare.first(), QStringLiteral("B"));
    EXPECT_EQ(byCompare.last(), QString::fromUtf16(u"\U0001F600"));
}

class TextOrderLocalized : public testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the default is replaced. The fixed locale keeps the results from depending
        // on the machine's own settings.
        m_before = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(m_before); }

private:
    QLocale m_before;
};

TEST_F(TextOrderLocalized, FinderLikeFormsIgnoreCaseAndReadNumbers)
{
    EXPECT_LT(TextOrder::localizedStandardCompare(u"file9", u"file10"), 0);
    // This form reads digits one by one, so "9" sorts after the "1" of "10", the reverse of the
    // line above.
    EXPECT_GT(TextOrder::localizedCaseInsensitiveCompare(u"file9", u"file10"), 0);
    EXPECT_EQ(TextOrder::localizedCaseInsensitiveCompare(u"Safari", u"safari"), 0);
    EXPECT_EQ(TextOrder::localizedStandardCompare(u"Safari", u"SAFARI"), 0);
    EXPECT_NE(TextOrder::localizedCompare(u"Safari", u"safari"), 0);
    // Unlike scalar order, a lower-case word can come before an upper-case one.
    EXPECT_LT(TextOrder::localizedCaseInsensitiveCompare(u"apple", u"Zebra"), 0);
    EXPECT_LT(TextOrder::localizedCompare(u"\u00e9clair", u"zebra"), 0);
}

TEST(TextOrder, CountsUserPerceivedCharacters)
{
    EXPECT_EQ(TextOrder::characterCount(u""), 0);
    EXPECT_EQ(TextOrder::characterCount(u"abc"), 3);
    // The accent joins the e before it, so five code points count as four.
    EXPECT_EQ(TextOrder::characterCount(u"cafe\u0301"), 4);
    EXPECT_EQ(TextOrder::characterCount(u"\U0001F1E9\U0001F1EA!"), 2);  // a flag and "!"
    EXPECT_EQ(TextOrder::characterCount(u"\r\n"), 1);
}

} // namespace
