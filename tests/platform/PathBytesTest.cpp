/*
 * Checks that file names survive the way from bytes to QString and back, even where they are not
 * valid UTF-8. The table runs each name both ways through text() and bytes(); the tests after it
 * fix how a bad byte is represented and that ordinary text is encoded as usual.
 */
#include "platform/PathBytes.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct BytesCase {
    const char* name;
    QByteArray bytes;
    bool validUtf8;
};

void PrintTo(const BytesCase& value, std::ostream* out)
{
    *out << value.name;
}

class PathBytesCases : public testing::TestWithParam<BytesCase> {};

// Every name comes back as the very bytes it was; valid UTF-8 reads as itself.
TEST_P(PathBytesCases, GiveTheBytesBack)
{
    const QString text = PathBytes::text(GetParam().bytes);
    EXPECT_EQ(PathBytes::bytes(text), GetParam().bytes);
    if (GetParam().validUtf8)
        EXPECT_EQ(text, QString::fromUtf8(GetParam().bytes));
    else
        EXPECT_NE(text, QString::fromUtf8(GetParam().bytes));
}

// The invalid rows each break another rule: C0 AF would decode to 0x2F, a slash, in two bytes
// instead of one; ED A0 80 to the surrogate U+D800; F4 90 80 80 to U+110000, one past the last
// code point; E2 82 lacks its third byte.
INSTANTIATE_TEST_SUITE_P(
    Table, PathBytesCases,
    testing::Values(BytesCase{"Ascii", "/home/me/file.sh", true},
                    BytesCase{"TwoThreeAndFourByteCharacters", "/caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x98\x80", true},
                    BytesCase{"AReplacementCharacterItself", "/evil\xef\xbf\xbd.sh", true},
                    BytesCase{"Latin1", "/r\xe9sum\xe9", false},
                    BytesCase{"LoneContinuationBytes", "/a\x80\xbf", false},
                    BytesCase{"OverlongSlash", "/a\xc0\xaf", false},
                    BytesCase{"EncodedSurrogate", "/a\xed\xa0\x80", false},
                    BytesCase{"AboveTheLastCodePoint", "/a\xf4\x90\x80\x80", false},
                    BytesCase{"CutShortAtTheEnd", "/a\xe2\x82", false},
                    BytesCase{"FourByteCharacterBeforeABadByte", "/\xf0\x90\x80\x80\xff", false},
                    BytesCase{"Empty", "", true}),
    [](const testing::TestParamInfo<BytesCase>& row) { return std::string(row.param.name); });

// A bad byte and the replacement character it would be shown as are two names.
TEST(PathBytes, ABadByteIsNotItsLookAlike)
{
    EXPECT_NE(PathBytes::text("/evil\xff.sh"), PathBytes::text("/evil\xef\xbf\xbd.sh"));
    EXPECT_NE(PathBytes::text("/evil\xff.sh"), PathBytes::text("/evil\xfe.sh"));
    // A bad byte becomes the lone low surrogate 0xDC00 + byte, here 0xDC00 + 0xFF = 0xDCFF. Valid
    // UTF-8 never decodes to a lone surrogate, so it cannot be mistaken for real text.
    EXPECT_EQ(PathBytes::text("/evil\xff.sh"), QStringLiteral("/evil") + QChar(char16_t(0xDCFF)) + QStringLiteral(".sh"));
}

// Text that never came from bytes is its UTF-8.
TEST(PathBytes, OrdinaryTextIsItsUtf8)
{
    // The emoji is a surrogate pair in a QString; its halves must be encoded together as four
    // bytes, not taken for bad bytes.
    const QString text = QStringLiteral("/Users/me/R\u00e9sum\u00e9 \U0001F600.pdf");
    EXPECT_EQ(PathBytes::bytes(text), text.toUtf8());
}

} // namespace
