/*
 * Checks how the first bytes of a file are turned into a kind of program, and which files have
 * those bytes read at all. One parameterized test feeds literal headers to ExecutableSniffer::kind
 * and compares the optional result, where no value means the bytes begin no known program. A
 * separate test builds real files, a link and a pipe in a temporary folder and checks
 * ExecutableSniffer::header on them. The two halves meet at eight bytes, the most that header
 * returns here and the length of the longest row in the table.
 */
#include "protection/signatures/ExecutableSniffer.h"

#include "support/FixtureFiles.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Lets GoogleTest print a kind by name when a comparison fails.
inline void PrintTo(ExecutableKind kind, std::ostream* out)
{
    // Indexed by the enumerator's value, so the names must stay in the order of the enum, counted
    // from zero. A kind added there without a name here would read past the end of the array.
    static const char* const names[] = {"machO", "universal", "script", "compiledScript"};
    *out << names[static_cast<int>(kind)];
}

namespace {

struct HeaderCase {
    const char* name;
    QByteArray header;
    // Empty when the header must not be taken for a program.
    std::optional<ExecutableKind> kind;
};

void PrintTo(const HeaderCase& row, std::ostream* out)
{
    *out << row.name;
}

class ExecutableSnifferTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ExecutableSnifferTest, TellsTheKindOfProgramAHeaderBegins)
{
    EXPECT_EQ(ExecutableSniffer::kind(GetParam().header), GetParam().kind);
}

constexpr auto machO = ExecutableKind::machO;
constexpr auto universal = ExecutableKind::universal;
constexpr auto script = ExecutableKind::script;
constexpr auto compiledScript = ExecutableKind::compiledScript;
constexpr std::optional<ExecutableKind> none;

// The byte count is passed wherever a header holds zero bytes, since QByteArray would otherwise
// stop at the first one. The universal rows mark the accepted range of the big-endian count after
// the magic: 0x1E = 30 passes, while 0, 0x1F = 31 and 0x34 = 52 fail, the last being how a Java
// class with the same magic is told apart. The ELF literal is split because E is a hex digit and
// would be drawn into the \x7F escape.
INSTANTIATE_TEST_SUITE_P(
    Headers, ExecutableSnifferTest,
    ::testing::Values(HeaderCase{"MachO64", QByteArray("\xCF\xFA\xED\xFE\x07\x00\x00\x01", 8), machO},
                      HeaderCase{"MachO32", QByteArray("\xCE\xFA\xED\xFE\x07\x00\x00\x01", 8), machO},
                      HeaderCase{"MachO64BigEndian", QByteArray("\xFE\xED\xFA\xCF", 4), machO},
                      HeaderCase{"MachO32BigEndian", QByteArray("\xFE\xED\xFA\xCE", 4), machO},
                      HeaderCase{"UniversalTwoArchitectures", QByteArray("\xCA\xFE\xBA\xBE\x00\x00\x00\x02", 8), universal},
                      HeaderCase{"UniversalThirty", QByteArray("\xCA\xFE\xBA\xBE\x00\x00\x00\x1E", 8), universal},
                      HeaderCase{"Universal64Thirty", QByteArray("\xCA\xFE\xBA\xBF\x00\x00\x00\x1E", 8), universal},
                      HeaderCase{"UniversalThirtyOne", QByteArray("\xCA\xFE\xBA\xBE\x00\x00\x00\x1F", 8), none},
                      HeaderCase{"JavaClassLooksAlike", QByteArray("\xCA\xFE\xBA\xBE\x00\x00\x00\x34", 8), none},
                      HeaderCase{"UniversalZero", QByteArray("\xCA\xFE\xBA\xBE\x00\x00\x00\x00", 8), none},
                      HeaderCase{"UniversalMagicAlone", QByteArray("\xCA\xFE\xBA\xBE", 4), none},
                      HeaderCase{"UniversalSwapped", QByteArray("\xBE\xBA\xFE\xCA", 4), universal},
                      HeaderCase{"Elf", QByteArray("\x7F" "ELF\x02\x01\x01\x00", 8), machO},
                      HeaderCase{"Script", QByteArray("#!/b"), script},
                      HeaderCase{"ShortScript", QByteArray("#!\n"), none},
                      HeaderCase{"CompiledAppleScript", QByteArray("FasdUAS "), compiledScript},
                      HeaderCase{"AppleScriptWithoutBlank", QByteArray("FasdUAS"), none},
                      HeaderCase{"CompiledJavaScript", QByteArray("JsOsaDAS"), compiledScript},
                      HeaderCase{"Text", QByteArray("hello wo"), none},
                      HeaderCase{"Empty", QByteArray(), none}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ExecutableSnifferHeaderTest, ReadsRegularFilesOnly)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("tool"));
    FixtureFiles::write(program, QByteArray("\xCF\xFA\xED\xFE\x07\x00\x00\x01rest", 12));
    // Twelve bytes were written and eight come back, so the trailing "rest" is cut off.
    EXPECT_EQ(ExecutableSniffer::header(program), std::optional<QByteArray>(QByteArray("\xCF\xFA\xED\xFE\x07\x00\x00\x01", 8)));
    ASSERT_TRUE(QFile::link(program, dir.filePath(QStringLiteral("link"))));
    // The link leads to the very file that was just read, so it is refused for being a link and
    // not for its content.
    EXPECT_FALSE(ExecutableSniffer::header(dir.filePath(QStringLiteral("link"))));
    EXPECT_FALSE(ExecutableSniffer::header(dir.path()));
    ASSERT_TRUE(FixtureFiles::makeFifo(dir.filePath(QStringLiteral("pipe"))));
    // Opening a pipe that has no writer normally blocks, so a reader that did not rule it out
    // first could hang here.
    EXPECT_FALSE(ExecutableSniffer::header(dir.filePath(QStringLiteral("pipe"))));
    // An empty file is read, as no bytes.
    ASSERT_TRUE(FixtureFiles::write(dir.filePath(QStringLiteral("empty")), QByteArray()));
    EXPECT_EQ(ExecutableSniffer::header(dir.filePath(QStringLiteral("empty"))), std::optional<QByteArray>(QByteArray()));
}

} // namespace
