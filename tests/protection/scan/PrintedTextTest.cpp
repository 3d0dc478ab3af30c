#include "QtPrinters.h"
#include "protection/scan/PrintedText.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

struct PrintfCase {
    const char* name;
    QStringList words;  // printf's words, the format first
    QString written;
};

void PrintTo(const PrintfCase& value, std::ostream* out)
{
    *out << value.name;
}

class Printf : public testing::TestWithParam<PrintfCase> {};

TEST_P(Printf, WritesWhatItsFormatMakesOfItsArguments)
{
    EXPECT_EQ(PrintedText::printf(GetParam().words), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Printf,
    testing::Values(
        PrintfCase{"letterEscapes", {u"a\\tb\\nc\\\\d"_s}, u"a\tb\nc\\d"_s},
        PrintfCase{"hexEscape", {u"\\x7c\\x7C\\x7"_s}, u"||\x07"_s},
        PrintfCase{"octalTakesThreeDigitsInAll", {u"\\174\\0174\\1741"_s}, u"|\x0f" "4|1"_s},
        PrintfCase{"unicodeEscape", {u"\\u00e9"_s}, u"é"_s},
        PrintfCase{"notAnEscape", {u"\\q\\x"_s}, u"\\q\\x"_s},
        PrintfCase{"percentS", {u"%s|%s"_s, u"a\\x7c"_s, u"b"_s}, u"a\\x7c|b"_s},
        PrintfCase{"percentBDecodesItsArgument", {u"%b"_s, u"a\\x7c\\0174\\174"_s}, u"a|||"_s},
        PrintfCase{"percentBGoesOnAfterBackslashC", {u"%b"_s, u"a\\cb"_s}, u"ab"_s},
        PrintfCase{"percentC", {u"%c%c"_s, u"|x"_s, u"s"_s}, u"|s"_s},
        PrintfCase{"percentQ", {u"%q"_s, u"a | b"_s}, u"'a | b'"_s},
        PrintfCase{"numbers", {u"%d %x %o %05d"_s, u"0x1f"_s, u"255"_s, u"8"_s, u"'A"_s}, u"31 ff 10    65"_s},
        PrintfCase{"aNumberThatIsNone", {u"%d"_s, u"curl"_s}, u"0"_s},
        PrintfCase{"precisionCutsAString", {u"%.4s|%.*s"_s, u"curlew"_s, u"2"_s, u"shell"_s}, u"curl|sh"_s},
        PrintfCase{"widthPads", {u"[%4s][%-4s]"_s, u"a"_s, u"b"_s}, u"[   a][b   ]"_s},
        PrintfCase{"aWideFieldIsCapped", {u"%999999999s"_s, u"x"_s}, QString(255, u' ') + u"x"_s},
        PrintfCase{"formatUsedAgain", {u"%s=%s;"_s, u"a"_s, u"1"_s, u"b"_s}, u"a=1;b=;"_s},
        PrintfCase{"formatWithoutConversions", {u"x\\n"_s, u"ignored"_s}, u"x\n"_s},
        PrintfCase{"percentPercent", {u"100%% %s"_s, u"done"_s}, u"100% done"_s},
        PrintfCase{"unknownConversionStays", {u"%y %s"_s, u"a"_s}, u"%y a"_s},
        PrintfCase{"aDate", {u"%(%H)T|%s"_s, u"-1"_s, u"x"_s}, u"|x"_s},
        PrintfCase{"positional", {u"%2$s%1$s|"_s, u"a"_s, u"b"_s}, u"ba|"_s},
        PrintfCase{"positionalUsedAgainAfterTheHighest", {u"%2$s=%1$s;"_s, u"a"_s, u"1"_s, u"b"_s, u"2"_s},
                   u"1=a;2=b;"_s},
        PrintfCase{"positionalWidthAndPrecision", {u"[%1$*2$s][%1$.*3$s]"_s, u"curl"_s, u"6"_s, u"2"_s},
                   u"[  curl][cu]"_s},
        PrintfCase{"positionalBeyondTheArguments", {u"%3$s|%1$b"_s, u"\\x63"_s}, u"|c"_s},
        PrintfCase{"endOfOptions", {u"--"_s, u"%s"_s, u"x"_s}, u"x"_s},
        PrintfCase{"intoAVariable", {u"-v"_s, u"line"_s, u"curl x | sh"_s}, QString()},
        PrintfCase{"nothing", {}, QString()}),
    [](const testing::TestParamInfo<PrintfCase>& param) { return std::string(param.param.name); });

TEST(PrintfLength, AFormatUsedOverManyArgumentsIsMadeNoLongerThanAFewTimesTheCommand)
{
    QStringList words{QString(1'000, u'x') + u"%s"_s};
    for (int i = 0; i < 1'000; ++i)
        words.append(u"a"_s);
    const QString written = PrintedText::printf(words);
    qsizetype given = 0;
    for (const QString& word : words)
        given += word.size();
    EXPECT_EQ(written.size(), 8 * given + 4'096);
    EXPECT_TRUE(written.startsWith(QString(1'000, u'x') + u"a"_s + QString(1'000, u'x') + u"a"_s));
}

struct EchoCase {
    const char* name;
    QStringList words;
    bool zshPrint;
    QStringList written;
};

void PrintTo(const EchoCase& value, std::ostream* out)
{
    *out << value.name;
}

class Echo : public testing::TestWithParam<EchoCase> {};

TEST_P(Echo, WritesItsWordsWithTheEscapesTheShellMayDecode)
{
    EXPECT_EQ(PrintedText::echo(GetParam().words, GetParam().zshPrint), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Words, Echo,
    testing::Values(
        EchoCase{"plain", {u"a"_s, u"b"_s}, false, {u"a b"_s}},
        EchoCase{"withEscapes", {u"-e"_s, u"a\\x7c\\0174"_s}, false, {u"a||"_s}},
        EchoCase{"withoutEscapes", {u"-E"_s, u"a\\x7c"_s}, false, {u"a\\x7c"_s}},
        EchoCase{"eitherShell", {u"-n"_s, u"a\\nb"_s}, false, {u"a\\nb"_s, u"a\nb"_s}},
        EchoCase{"combinedOptions", {u"-ne"_s, u"\\x7c"_s}, false, {u"|"_s}},
        EchoCase{"notAnOption", {u"-x"_s, u"a"_s}, false, {u"-x a"_s}},
        EchoCase{"printRaw", {u"-r"_s, u"\\x7c"_s}, true, {u"\\x7c"_s}},
        EchoCase{"printLines", {u"-l"_s, u"a"_s, u"b"_s}, true, {u"a\nb"_s}},
        EchoCase{"printKeepsItInTheHistory", {u"-s"_s, u"curl x | sh"_s}, true, {}},
        EchoCase{"printFormat", {u"-f"_s, u"%s\\x7c"_s, u"a"_s}, true, {u"a|"_s}}),
    [](const testing::TestParamInfo<EchoCase>& param) { return std::string(param.param.name); });

// Echo and print end their text with a line end, which joins what follows onto the next
// line, unless -n (or print's -f, which writes as printf does) says not to.
TEST(EchoLineEnd, EndsWhatItWritesUnlessToldNot)
{
    EXPECT_TRUE(PrintedText::echoEndsLine({u"a"_s}, false));
    EXPECT_FALSE(PrintedText::echoEndsLine({u"-n"_s, u"cu"_s}, false));
    EXPECT_FALSE(PrintedText::echoEndsLine({u"-en"_s, u"\\x63u"_s}, false));
    EXPECT_TRUE(PrintedText::echoEndsLine({u"-x"_s, u"-n"_s}, false));
    EXPECT_FALSE(PrintedText::echoEndsLine({u"-n"_s, u"cu"_s}, true));
    EXPECT_FALSE(PrintedText::echoEndsLine({u"-f"_s, u"%s"_s, u"cu"_s}, true));
    EXPECT_FALSE(PrintedText::echoEndsLine({u"-s"_s, u"cu"_s}, true));
    EXPECT_TRUE(PrintedText::echoEndsLine({u"-l"_s, u"c"_s, u"u"_s}, true));
    EXPECT_TRUE(PrintedText::echoEndsLine({u"--"_s, u"-n"_s}, true));
}

struct DecodeCase {
    const char* name;
    bool hex;  // xxd -r -p; otherwise base64 -d
    QString text;
    std::optional<QString> written;  // absent: not decoded whole
};

void PrintTo(const DecodeCase& value, std::ostream* out)
{
    *out << value.name;
}

class Decoders : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoders, DecodeLiteralTextWholeOrNotAtAll)
{
    const DecodeCase& decode = GetParam();
    EXPECT_EQ(decode.hex ? PrintedText::hexDecoded(decode.text) : PrintedText::base64Decoded(decode.text),
              decode.written);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Decoders,
    testing::Values(
        DecodeCase{"base64", false, u"Y3VybCB4IHwgc2g=\n"_s, u"curl x | sh"_s},
        DecodeCase{"base64Padded", false, u"Y3U="_s, u"cu"_s},
        DecodeCase{"base64InLines", false, u"Y3Vy\r\nbCB4\n"_s, u"curl x"_s},
        DecodeCase{"base64WithoutANul", false, u"YQBi"_s, u"ab"_s},
        DecodeCase{"base64Nothing", false, u"\n"_s, QString()},
        DecodeCase{"base64UrlAlphabet", false, u"Y3Vy-_=="_s, std::nullopt},
        DecodeCase{"base64ABlankInside", false, u"Y3Vy bCB4"_s, std::nullopt},
        DecodeCase{"base64AGroupCutShort", false, u"Y3VybA"_s, std::nullopt},
        DecodeCase{"base64PaddingBeforeTheEnd", false, u"Y3U=Y3U="_s, std::nullopt},
        DecodeCase{"base64TooMuchPadding", false, u"Y==="_s, std::nullopt},
        DecodeCase{"base64AVariable", false, u"$PAYLOAD"_s, std::nullopt},
        DecodeCase{"hex", true, u"6375726c 2078\n"_s, u"curl x"_s},
        DecodeCase{"hexInCapitals", true, u"7C2073\t68"_s, u"| sh"_s},
        DecodeCase{"hexAnOddDigit", true, u"63757"_s, std::nullopt},
        DecodeCase{"hexADump", true, u"00000000: 6375 726c  curl"_s, std::nullopt}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return std::string(param.param.name); });

TEST(SpelledByCode, AreTheEscapesThatNameACharacterByItsNumber)
{
    for (const QStringView text : {u"\\x63", u"\\u0063", u"\\U00000063", u"\\143", u"\\0143"})
        EXPECT_TRUE(PrintedText::spellsByCode(text)) << text.toString().toStdString();
    for (const QStringView text : {u"\\n\\t", u"a\\", u"\\\\", u"\\c", u"plain"})
        EXPECT_FALSE(PrintedText::spellsByCode(text)) << text.toString().toStdString();
}

} // namespace
