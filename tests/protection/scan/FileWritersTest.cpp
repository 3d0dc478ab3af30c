/*
 * Checks which files a command's words say it will write, given the program name and its arguments
 * as separate lists. Each row pairs a command with three expected results: files filled from
 * standard input, source and target pairs taken from named files, and a flag for text altered on
 * the way. One parameterised body compares all three for every row. Paths are compared as typed,
 * so ~ and $HOME must come back unexpanded.
 */
#include "QtPrinters.h"
#include "protection/scan/FileWriters.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using FileWriters::Copy;

// Rows fill this aggregate by position, so reordering the fields would silently change what the
// rows mean or stop them compiling. The flag stands last with a default because just the dd row
// with conv=ucase sets it.
struct WriterCase {
    const char* name;
    QString program;
    QStringList arguments;
    QStringList fromInput;
    QList<Copy> copies;
    bool changesText = false;
};

// gtest finds this through argument-dependent lookup, so it must stay in the same namespace as
// WriterCase; without it a failure would print the raw bytes of the row.
void PrintTo(const WriterCase& value, std::ostream* out)
{
    *out << value.name;
}

class Writers : public testing::TestWithParam<WriterCase> {};

TEST_P(Writers, PutWhatTheyReadOrCopyIntoTheFilesTheirWordsName)
{
    const FileWriters::Writes writes = FileWriters::writes(GetParam().program, GetParam().arguments);
    EXPECT_EQ(writes.fromInput, GetParam().fromInput);
    // A wrong count does not end the test. The loop stops at the shorter list, so the pairs both
    // sides have are still compared and at() never runs past the end.
    EXPECT_EQ(writes.copies.size(), GetParam().copies.size());
    for (qsizetype i = 0; i < std::min(writes.copies.size(), GetParam().copies.size()); ++i) {
        EXPECT_EQ(writes.copies.at(i).source, GetParam().copies.at(i).source);
        EXPECT_EQ(writes.copies.at(i).target, GetParam().copies.at(i).target);
    }
    EXPECT_EQ(writes.changesText, GetParam().changesText);
}

// Row names become test names, so they must be unique and hold only letters, digits or
// underscores. For cp, a.plist into ~/Library/LaunchAgents/ gives ~/Library/LaunchAgents/a.plist,
// and /Library/LaunchDaemons is taken as a folder even without its slash, while -T keeps ~/.zshrc/
// as the target itself. /dev/stdin as a source moves the target to fromInput.
INSTANTIATE_TEST_SUITE_P(
    Cases, Writers,
    testing::Values(
        WriterCase{"teeEachFile", u"tee"_s, {u"-a"_s, u"~/.zshrc"_s, u"log"_s}, {u"~/.zshrc"_s, u"log"_s}, {}},
        WriterCase{"spongeAppends", u"sponge"_s, {u"-a"_s, u"~/.bashrc"_s}, {u"~/.bashrc"_s}, {}},
        WriterCase{"spongeWithoutAFile", u"sponge"_s, {}, {}, {}},
        WriterCase{"cpFromTheInput", u"cp"_s, {u"/dev/stdin"_s, u"~/.zprofile"_s}, {u"~/.zprofile"_s}, {}},
        WriterCase{"cpOfAFile", u"cp"_s, {u"-f"_s, u"/tmp/rc"_s, u"~/.zshrc"_s}, {}, {Copy{u"/tmp/rc"_s, u"~/.zshrc"_s}}},
        WriterCase{"cpIntoAFolder", u"cp"_s, {u"a.plist"_s, u"b.plist"_s, u"~/Library/LaunchAgents/"_s}, {},
                   {Copy{u"a.plist"_s, u"~/Library/LaunchAgents/a.plist"_s}, Copy{u"b.plist"_s, u"~/Library/LaunchAgents/b.plist"_s}}},
        WriterCase{"cpIntoALaunchFolderWithoutItsSlash", u"cp"_s, {u"/tmp/x/a.plist"_s, u"/Library/LaunchDaemons"_s}, {},
                   {Copy{u"/tmp/x/a.plist"_s, u"/Library/LaunchDaemons/a.plist"_s}}},
        WriterCase{"cpsTargetDirectory", u"cp"_s, {u"-t"_s, u"/var/at/tabs"_s, u"/dev/stdin"_s}, {u"/var/at/tabs/stdin"_s}, {}},
        WriterCase{"cpsLongTargetDirectory", u"cp"_s, {u"--target-directory=/etc"_s, u"zshrc"_s}, {}, {Copy{u"zshrc"_s, u"/etc/zshrc"_s}}},
        WriterCase{"cpsNoTargetDirectory", u"cp"_s, {u"-T"_s, u"rc"_s, u"~/.zshrc/"_s}, {}, {Copy{u"rc"_s, u"~/.zshrc/"_s}}},
        WriterCase{"mvOfAFile", u"mv"_s, {u"/tmp/rc"_s, u"~/.zshenv"_s}, {}, {Copy{u"/tmp/rc"_s, u"~/.zshenv"_s}}},
        WriterCase{"installFromTheInput", u"install"_s, {u"-m"_s, u"644"_s, u"/dev/stdin"_s, u"~/Library/LaunchAgents/x.plist"_s},
                   {u"~/Library/LaunchAgents/x.plist"_s}, {}},
        WriterCase{"installsModeInItsCluster", u"install"_s, {u"-m644"_s, u"-o"_s, u"root"_s, u"a"_s, u"/usr/local/bin/a"_s}, {},
                   {Copy{u"a"_s, u"/usr/local/bin/a"_s}}},
        WriterCase{"installMakingFolders", u"install"_s, {u"-d"_s, u"-m"_s, u"755"_s, u"/usr/local/a"_s, u"/usr/local/b"_s}, {}, {}},
        WriterCase{"dittoOfAFile", u"ditto"_s, {u"--arch"_s, u"arm64"_s, u"a"_s, u"b"_s}, {}, {Copy{u"a"_s, u"b"_s}}},
        WriterCase{"dittoMakingAnArchive", u"ditto"_s, {u"-c"_s, u"-k"_s, u"a"_s, u"a.zip"_s}, {}, {}},
        WriterCase{"ddFromTheInput", u"dd"_s, {u"of=$HOME/.zshrc"_s, u"oflag=append"_s, u"conv=notrunc"_s}, {u"$HOME/.zshrc"_s}, {}},
        WriterCase{"ddOfAFile", u"dd"_s, {u"if=/tmp/rc"_s, u"of=~/.zshrc"_s}, {}, {Copy{u"/tmp/rc"_s, u"~/.zshrc"_s}}},
        WriterCase{"ddChangingTheText", u"dd"_s, {u"of=~/.zshrc"_s, u"conv=ucase,notrunc"_s}, {u"~/.zshrc"_s}, {}, true},
        WriterCase{"ddToItsOutput", u"dd"_s, {u"bs=1m"_s, u"count=1"_s}, {}, {}},
        WriterCase{"notAWriter", u"cat"_s, {u"a"_s, u"b"_s}, {}, {}}),
    [](const testing::TestParamInfo<WriterCase>& param) { return std::string(param.param.name); });

} // namespace
