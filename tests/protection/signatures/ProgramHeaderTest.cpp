/*
 * Checks the yes-or-no question whether a header begins a program, and the reading of that header
 * from disk. ProgramHeader::isProgram is tested on literal bytes through a table, while
 * ProgramHeader::read is tested on real entries in a temporary folder. Where read gives no value
 * the path was refused; an empty value means a regular file without content, which isProgram then
 * answers with false.
 */
#include "protection/signatures/ProgramHeader.h"

#include "support/FixtureFiles.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct HeaderCase {
    const char* name;
    QByteArray header;
    // One answer for all formats; which of them matched is not told.
    bool program;
};

// Shows the row's name in a failure instead of its raw bytes.
void PrintTo(const HeaderCase& row, std::ostream* out)
{
    *out << row.name;
}

class ProgramHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ProgramHeaderTest, TellsProgramsFromOtherFiles)
{
    EXPECT_EQ(ProgramHeader::isProgram(GetParam().header), GetParam().program);
}

// Several rows sit one step either side of a limit. "#!/b" has four bytes and passes, "#!\n" has
// three and fails; "FasdUAS " needs its final blank. After the universal magic the count must
// follow and lie in range: 30 passes, 0 and 31 fail, and the magic alone fails, while the
// byte-swapped magic passes with its four bytes. Headers with zero bytes carry an explicit length,
// or they would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Headers, ProgramHeaderTest,
    ::testing::Values(HeaderCase{"MachO64", QByteArray("\xCF\xFA\xED\xFE\x07\x00\x00\x01", 8), true},
                      HeaderCase{"MachO32", QByteArray("\xCE\xFA\xED\xFE\x07\x00\x00\x01", 8), true},
                      HeaderCase{"MachO64BigEndian", QByteArray("\xFE\xED\xFA\xCF", 4), true},
                      HeaderCase{"MachO32BigEndian", QByteArray("\xFE\xED\xFA\xCE", 4), true},
                      HeaderCase{"UniversalTwoArchitectures", QByteArray("\xCA\xFE\xBA\xBE\x00\x00\x00\x02", 8), true},
                      HeaderCase{"UniversalThirty", QByteArray("\xCA\xFE\xBA\xBE\x00\x00\x00\x1E", 8), true},
                      HeaderCase{"Universal64Thirty", QByteArray("\xCA\xFE\xBA\xBF\x00\x00\x00\x1E", 8), true},
                      HeaderCase{"UniversalThirtyOne", QByteArray("\xCA\xFE\xBA\xBE\x00\x00\x00\x1F", 8), false},
                      HeaderCase{"JavaClassLooksAlike", QByteArray("\xCA\xFE\xBA\xBE\x00\x00\x00\x34", 8), false},
                      HeaderCase{"UniversalZero", QByteArray("\xCA\xFE\xBA\xBE\x00\x00\x00\x00", 8), false},
                      HeaderCase{"UniversalMagicAlone", QByteArray("\xCA\xFE\xBA\xBE", 4), false},
                      HeaderCase{"UniversalSwapped", QByteArray("\xBE\xBA\xFE\xCA", 4), true},
                      HeaderCase{"Elf", QByteArray("\x7F" "ELF\x02\x01\x01\x00", 8), true},
                      HeaderCase{"Script", QByteArray("#!/b"), true},
                      HeaderCase{"ShortScript", QByteArray("#!\n"), false},
                      HeaderCase{"CompiledAppleScript", QByteArray("FasdUAS "), true},
                      HeaderCase{"AppleScriptWithoutBlank", QByteArray("FasdUAS"), false},
                      HeaderCase{"CompiledJavaScript", QByteArray("JsOsaDAS"), true},
                      HeaderCase{"Text", QByteArray("hello wo"), false},
                      HeaderCase{"Empty", QByteArray(), false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ProgramHeaderReadTest, ReadsRegularFilesOnly)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("tool"));
    // Twelve bytes, four more than read returns, so that the cut after eight shows.
    FixtureFiles::write(program, QByteArray("\xCF\xFA\xED\xFE\x07\x00\x00\x01rest", 12));
    EXPECT_EQ(ProgramHeader::read(program), std::optional<QByteArray>(QByteArray("\xCF\xFA\xED\xFE\x07\x00\x00\x01", 8)));
    ASSERT_TRUE(QFile::link(program, dir.filePath(QStringLiteral("link"))));
    // The target is readable, as just shown, so the refusal is about the link itself.
    EXPECT_FALSE(ProgramHeader::read(dir.filePath(QStringLiteral("link"))));
    // A folder is refused as well, though it exists and can be opened.
    EXPECT_FALSE(ProgramHeader::read(dir.path()));
    ASSERT_TRUE(FixtureFiles::makeFifo(dir.filePath(QStringLiteral("pipe"))));
    // The type has to be settled without waiting on the pipe: no writer ever opens it here, so a
    // plain blocking open would not return.
    EXPECT_FALSE(ProgramHeader::read(dir.filePath(QStringLiteral("pipe"))));
    // An empty file is read, as no bytes.
    ASSERT_TRUE(FixtureFiles::write(dir.filePath(QStringLiteral("empty")), QByteArray()));
    // Compared with an optional that holds an empty array, since an empty optional would mean the
    // file was refused.
    EXPECT_EQ(ProgramHeader::read(dir.filePath(QStringLiteral("empty"))), std::optional<QByteArray>(QByteArray()));
}

} // namespace
