/*
 * Checks the launchctl argument lists built for enabling and disabling startup items, and the
 * shell line made from them. The lists go from disable() or enable() into shellLine(), which
 * quotes the words and can let one chosen command fail. A table of awkward labels and paths is run
 * through a real /bin/sh to prove that no word changes or executes. The last table covers turning
 * the output of a separate check into a readable phrase about what it could not read.
 */
#include "shared/StartupCommands.h"
#include "shared/StartupItem.h"

#include <QProcess>
#include <QTemporaryDir>

#include <ostream>

#include <gtest/gtest.h>

namespace {

// Sets the three fields these tests depend on and leaves the others at their defaults.
StartupItem item(const QString& label, const QString& plistPath, StartupGroup group)
{
    StartupItem value;
    value.label = label;
    value.plistPath = plistPath;
    value.group = group;
    return value;
}

TEST(StartupCommands, DomainOfEachGroup)
{
    // The user number is ignored for the system group. The other two groups both map to the gui
    // domain of the given user, even when that number is 0.
    EXPECT_EQ(StartupCommands::domain(StartupGroup::system, 501), QStringLiteral("system"));
    EXPECT_EQ(StartupCommands::domain(StartupGroup::allUsers, 501), QStringLiteral("gui/501"));
    EXPECT_EQ(StartupCommands::domain(StartupGroup::yourAccount, 0), QStringLiteral("gui/0"));
}

TEST(StartupCommands, DisableBootsOutThenDisables)
{
    // The slash in the label shows that it is appended to the domain as it stands, giving
    // gui/501/com.a/b.
    const StartupItem agent = item(QStringLiteral("com.a/b"), QStringLiteral("/Users/ann/Library/LaunchAgents/x.plist"),
                                   StartupGroup::yourAccount);
    // Booting out and bootstrapping name the domain and the plist path, while enabling and
    // disabling name the domain and label in one word.
    EXPECT_EQ(StartupCommands::disable(agent, 501),
              (QList<QStringList>{{"bootout", "gui/501", "/Users/ann/Library/LaunchAgents/x.plist"},
                                  {"disable", "gui/501/com.a/b"}}));
    // The order is the reverse of disabling: launchd refuses to bootstrap a service that is still
    // disabled, so enable has to come first.
    EXPECT_EQ(StartupCommands::enable(agent, 501),
              (QList<QStringList>{{"enable", "gui/501/com.a/b"},
                                  {"bootstrap", "gui/501", "/Users/ann/Library/LaunchAgents/x.plist"}}));
}

TEST(StartupCommands, ShellLineOfASystemItem)
{
    const StartupItem daemon = item(QStringLiteral("sample.daemon"),
                                    QStringLiteral("/Library/LaunchDaemons/sample.daemon.plist"), StartupGroup::system);
    // The second argument is the index of the command allowed to fail: 0 puts "|| true" after the
    // bootout, so its failure is swallowed. Commands are joined with "; ", so the line's exit
    // status is that of the last one.
    EXPECT_EQ(StartupCommands::shellLine(StartupCommands::disable(daemon, 501), 0),
              QStringLiteral("'/bin/launchctl' 'bootout' 'system' '/Library/LaunchDaemons/sample.daemon.plist' || true; "
                             "'/bin/launchctl' 'disable' 'system/sample.daemon'"));
    EXPECT_EQ(StartupCommands::shellLine(StartupCommands::enable(daemon, 501), 1),
              QStringLiteral("'/bin/launchctl' 'enable' 'system/sample.daemon'; "
                             "'/bin/launchctl' 'bootstrap' 'system' '/Library/LaunchDaemons/sample.daemon.plist' || true"));
    // An index outside the list excuses no command. With two commands, 5, -1 and 2 all give the
    // same line without "|| true".
    EXPECT_EQ(StartupCommands::shellLine(StartupCommands::enable(daemon, 501), 5),
              QStringLiteral("'/bin/launchctl' 'enable' 'system/sample.daemon'; "
                             "'/bin/launchctl' 'bootstrap' 'system' '/Library/LaunchDaemons/sample.daemon.plist'"));
    EXPECT_EQ(StartupCommands::shellLine(StartupCommands::enable(daemon, 501), -1),
              StartupCommands::shellLine(StartupCommands::enable(daemon, 501), 2));
    EXPECT_EQ(StartupCommands::shellLine({}, 0), QString());
    // An empty argument list still counts as a command and gives the bare program, whereas an
    // empty list of commands gives an empty line.
    EXPECT_EQ(StartupCommands::shellLine({{}}, 0), QStringLiteral("'/bin/launchctl' || true"));
}

// The text MARKER in a label or path is replaced at run time by a file path inside the test's
// temporary folder.
struct HostileCase {
    const char* name;
    QString label;
    QString plistPath;
};

void PrintTo(const HostileCase& value, std::ostream* out)
{
    *out << value.name;
}

class HostileWords : public testing::TestWithParam<HostileCase> {};

// The shell must hand every label and path to launchctl as one unchanged word, whatever
// it holds: the line is run with printf standing in for launchctl, and nothing in the
// words may run.
TEST_P(HostileWords, ReachLaunchctlUnchanged)
{
    QTemporaryDir dir;
    // If a word is executed, its touch creates this file, so the file's existence is the sign of a
    // breakout.
    const QString marker = dir.path() + QStringLiteral("/ran");
    QString label = GetParam().label;
    QString plistPath = GetParam().plistPath;
    label.replace(QStringLiteral("MARKER"), marker);
    plistPath.replace(QStringLiteral("MARKER"), marker);
    const StartupItem daemon = item(label, plistPath, StartupGroup::system);

    QString line = StartupCommands::shellLine(StartupCommands::disable(daemon, 501), 0);
    // Both commands must be found before the swap below; otherwise the shell would start the real
    // program instead of printf.
    ASSERT_EQ(line.count(QStringLiteral("'/bin/launchctl'")), 2);
    // printf repeats '<%s>' for each argument, so the brackets show where each word begins and
    // ends: a word split at a blank would print as two bracketed parts.
    line.replace(QStringLiteral("'/bin/launchctl'"), QStringLiteral("printf '<%s>'"));

    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    ASSERT_TRUE(shell.waitForFinished(10'000));
    EXPECT_EQ(shell.exitCode(), 0);
    // The expected text holds the label and path after the MARKER replacement, with the label
    // joined to "system/" as one word.
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()),
              QStringLiteral("<bootout><system><") + plistPath + QStringLiteral("><disable><system/") + label + u'>');
    EXPECT_FALSE(QFile::exists(marker));
}

// The rows cover ways out of single quotes and characters the shell would expand or split on. In
// the Empty row both strings are empty, yet the path must still arrive as its own argument,
// printed as <>, and the label leaves <system/>.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileWords,
    testing::Values(
        HostileCase{"Plain", QStringLiteral("com.vendor.daemon"), QStringLiteral("/Library/LaunchDaemons/a.plist")},
        HostileCase{"Apostrophe", QStringLiteral("it's"), QStringLiteral("/Library/Ann's Stuff/a.plist")},
        HostileCase{"CommandSubstitution", QStringLiteral("$(touch MARKER)"),
                    QStringLiteral("/Library/LaunchDaemons/$(touch MARKER).plist")},
        HostileCase{"Backticks", QStringLiteral("`touch MARKER`"), QStringLiteral("/tmp/`touch MARKER`")},
        HostileCase{"Blanks", QStringLiteral("a label  with blanks"), QStringLiteral("/Library/With Blanks/a b.plist")},
        HostileCase{"LineFeeds", QStringLiteral("one\ntouch MARKER\n"), QStringLiteral("/x\n; touch MARKER\n.plist")},
        HostileCase{"QuoteBreakout", QStringLiteral("x'; touch MARKER; echo '"), QStringLiteral("/a'\\''b.plist")},
        HostileCase{"DoubleQuotesAndVariables", QStringLiteral("\"$HOME\" ${IFS}"), QStringLiteral("/a/\"$PATH\".plist")},
        HostileCase{"SeparatorsAndGlobs", QStringLiteral("; touch MARKER && * || |"), QStringLiteral("/L/*.plist")},
        HostileCase{"Empty", QString(), QString()}));

// What root's check could not read whole, as its output names it, in the item's words: each
// word the helper's bytes, none read for another's place holder.
struct NotReadWhole {
    // The name doubles as the test's name suffix, so it may hold only letters, digits and
    // underscores. An empty optional means the output reported nothing unread.
    const char* name;
    QByteArray output;
    std::optional<QString> what;
};

void PrintTo(const NotReadWhole& value, std::ostream* out)
{
    *out << value.name;
}

class NotCheckedWhole : public testing::TestWithParam<NotReadWhole> {};

TEST_P(NotCheckedWhole, NamesWhatWasNotRead)
{
    // The words travel as hex, so the output is plain ASCII and Latin-1 decoding cannot alter it.
    EXPECT_EQ(StartupCommands::notCheckedWhole(QString::fromLatin1(GetParam().output)), GetParam().what);
}

// Each word is hex-encoded after the kind, so "sh" travels as 7368. The option rows give the
// program first, while the phrase names the option first. A byte that is not UTF-8 is kept as
// 0xdc00 plus its value, so 0xff becomes 0xdcff. The %2 and %1 row fails if one inserted word is
// scanned again as a place holder. An unknown kind or a missing word still yields a general
// phrase, while lines with another leading word yield nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, NotCheckedWhole,
    testing::Values(
        NotReadWhole{"AVariable", "brimvel-unchecked variable " + QByteArray("LD_AUDIT").toHex() + "\n",
                     QStringLiteral("the variable LD_AUDIT")},
        NotReadWhole{"AnOptionOfAProgram",
                     "brimvel-unchecked option " + QByteArray("python3").toHex() + ' ' + QByteArray("-m").toHex(),
                     QStringLiteral("the option -m of python3")},
        NotReadWhole{"AProgramsInput", "brimvel-unchecked input " + QByteArray("sh").toHex(),
                     QStringLiteral("the code sh reads from its input")},
        NotReadWhole{"TheMountsAfterOtherLines", "starting\nbrimvel-unchecked mounts\n",
                     QStringLiteral("the folders where users may mount disks")},
        NotReadWhole{"AWordThatIsNotUtf8", "brimvel-unchecked script " + QByteArray("/opt/a\xff").toHex(),
                     QStringLiteral("the words of /opt/a") + QChar(0xdcff)},
        NotReadWhole{"PlaceHoldersInTheWords",
                     "brimvel-unchecked option " + QByteArray("%2").toHex() + ' ' + QByteArray("%1").toHex(),
                     QStringLiteral("the option %1 of %2")},
        NotReadWhole{"AKindNotKnown", "brimvel-unchecked else " + QByteArray("x").toHex(),
                     QStringLiteral("a part it does not read")},
        NotReadWhole{"TooFewWords", "brimvel-unchecked option " + QByteArray("python3").toHex(),
                     QStringLiteral("a part it does not read")},
        NotReadWhole{"NoWordOfTheCheck", "brimvel-roots-alone\n", std::nullopt},
        NotReadWhole{"AnotherWordsLine", "brimvel-not-roots program 2f78\n", std::nullopt}),
    [](const testing::TestParamInfo<NotReadWhole>& row) { return std::string(row.param.name); });

} // namespace
