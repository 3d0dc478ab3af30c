/*
 * Pins the sentences the user reads about the protection state: status line, place and time of a
 * finding, process state, offer to trust a host, removal errors and row names. Most tests are
 * tables, where a case sets fields of the harness, the harness builds a core, and the resulting
 * text is compared word for word. Times are given as local time and read back in English short
 * form, so results do not depend on the time zone. An empty optional stands for a line that is not
 * shown at all.
 */
#include "ProtectionCoreHarness.h"
#include "QtPrinters.h"
#include "protection/core/ProtectionTexts.h"

#include <gtest/gtest.h>

namespace {

using namespace ProtectionTesting;

// Qt's English short time may put a narrow no-break space before AM and PM.
QString plain(QString text)
{
    return text.replace(u'\u202F', u' ');
}

// A process that started at 9:41 AM local time on 5 March 2026.
quint64 nineFortyOne() { return quint64(QDateTime(QDate(2026, 3, 5), QTime(9, 41)).toMSecsSinceEpoch()) * 1000u; }

// The name becomes part of the test's name through the generator passed to the suite, so it must
// be unique within its table and hold only letters, digits or underscores. The same holds for the
// other case tables here.
struct StatusCase {
    const char* name;
    bool watching;
    SignatureStatus status;
    QString line;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class StatusLine : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusLine, WordsTheWatchAndTheSignatureStatus)
{
    const StatusCase& c = GetParam();
    Harness h;
    // The harness plays the watch: the core takes both the switch and the signature status from it
    // when it words the line.
    h.watchOn = c.watching;
    h.status = c.status;
    EXPECT_EQ(h.make().statusLine(), c.line);
}

// The first case has two things to report, and the switched-off watch wins, since an unreadable
// folder means little while nothing runs. In the ready cases an empty version still names its rule
// set, while nullopt leaves the set out. The count is grouped, 12345 as "12,345", and 1 gives
// "file" instead of "files".
INSTANTIATE_TEST_SUITE_P(
    ProtectionTexts, StatusLine,
    testing::Values(
        StatusCase{"watchOffWinsOverUnreadable", false, SignatureStatus::unreadable(u"Downloads"_s),
                   u"Signature check runs while Watch for threats in the background is on"_s},
        StatusCase{"offGivesItsReason", true, SignatureStatus::off(u"The rules could not be read."_s),
                   u"The rules could not be read."_s},
        StatusCase{"unreadableNamesTheFolder", true, SignatureStatus::unreadable(u"Downloads"_s),
                   u"Brimvel can't read Downloads"_s},
        // Both rule sets in use, neither with a version.
        StatusCase{"readyWithoutVersions", true, SignatureStatus::ready(QString(), QString(), 0),
                   u"Signatures: Apple XProtect · Brimvel · 0 files checked"_s},
        StatusCase{"readyWithVersionsAndGrouping", true, SignatureStatus::ready(u"5290"_s, u"2026.03"_s, 12345),
                   u"Signatures: Apple XProtect 5290 · Brimvel 2026.03 · 12,345 files checked"_s},
        // Apple's rule files are not on this computer: only the rules in use are named.
        StatusCase{"readyWithOwnRulesAlone", true, SignatureStatus::ready(std::nullopt, u"2026.03"_s, 1),
                   u"Signatures: Brimvel 2026.03 · 1 file checked"_s},
        StatusCase{"readyWithApplesRulesAlone", true, SignatureStatus::ready(u"5290"_s, std::nullopt, 2),
                   u"Signatures: Apple XProtect 5290 · 2 files checked"_s}),
    [](const testing::TestParamInfo<StatusCase>& param) { return std::string(param.param.name); });

// Times are kept by finding id. The file /tmp/y has no entry, so it gets no line at all instead of
// one without a time.
TEST(ProtectionTexts, FoundLineUsesTheShortTimeOfTheWatch)
{
    Harness h;
    const ProtectionFinding file = fileFinding(u"/tmp/x"_s);
    h.foundAt = {{file.id(), QDateTime(QDate(2026, 3, 5), QTime(9, 41))}};
    ProtectionCore& core = h.make();
    EXPECT_EQ(plain(core.foundLine(file).value_or(u"<none>"_s)), u"Found at 9:41 AM"_s);
    EXPECT_FALSE(core.foundLine(fileFinding(u"/tmp/y"_s)));
}

// The origin and the path are given separately, which lets a case show which of the two the
// wording comes from.
struct FolderCase {
    const char* name;
    FileOrigin origin;
    QString path;  // relative to the home folder when it does not start with "/"
    std::optional<QString> line;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class FolderLine : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderLine, NamesWhereTheFileWasFound)
{
    const FolderCase& c = GetParam();
    Harness h;
    // Relative paths are put under the harness's home, because that home is not known when the
    // table is written.
    const QString path = c.path.startsWith(u'/') ? c.path : h.home + u'/' + c.path;
    EXPECT_EQ(h.make().folderLine(fileFinding(path, {ProtectionRule::d7}, c.origin)), c.line);
}

// Only the program cases show the file's own parent folder: bin/tools/x in the home folder gives
// "~/bin/tools", and /opt/x/y gives "/opt/x". The other origins have a wording of their own, as
// appSupport shows, where the path Library/x still reads "Application Support". A volume is named
// by the label its origin carries.
INSTANTIATE_TEST_SUITE_P(
    ProtectionTexts, FolderLine,
    testing::Values(FolderCase{"volume", FileOrigin::volume(u"Backup"_s), u"/media/u/Backup/x"_s,
                               u"the disk “Backup”"_s},
                    FolderCase{"downloads", FileOrigin::downloads(), u"Downloads/x"_s, u"~/Downloads"_s},
                    FolderCase{"desktop", FileOrigin::desktop(), u"Desktop/x"_s, u"the Desktop"_s},
                    FolderCase{"temporary", FileOrigin::temporary(), u"/tmp/x"_s, u"a temporary folder"_s},
                    FolderCase{"shared", FileOrigin::shared(), u"/Users/Shared/x"_s, u"/Users/Shared"_s},
                    FolderCase{"appSupport", FileOrigin::appSupport(), u"Library/x"_s, u"Application Support"_s},
                    FolderCase{"programInHome", FileOrigin::program(), u"bin/tools/x"_s, u"~/bin/tools"_s},
                    FolderCase{"programElsewhere", FileOrigin::program(), u"/opt/x/y"_s, u"/opt/x"_s}),
    [](const testing::TestParamInfo<FolderCase>& param) { return std::string(param.param.name); });

// A cron line belongs to no folder, so the row has to leave this part out.
TEST(ProtectionTexts, FolderLineOfAnythingButAFileIsNone)
{
    Harness h;
    EXPECT_FALSE(h.make().folderLine(cronFinding(1, u"x"_s)));
}

// The watch switch and the running flag are separate, because a process noted as running can no
// longer be vouched for once the watch is off.
struct ProcessCase {
    const char* name;
    bool watching;
    bool running;
    std::optional<qint64> stopOffsetSeconds;  // the stop, relative to the start
    QString line;
};

void PrintTo(const ProcessCase& c, std::ostream* out) { *out << c.name; }

class ProcessLine : public testing::TestWithParam<ProcessCase> {};

TEST_P(ProcessLine, SaysWhetherItRunsRanOrWasStopped)
{
    const ProcessCase& c = GetParam();
    Harness h;
    h.watchOn = c.watching;
    const ProtectionFinding process = processFinding(u"curl x | sh"_s, u"/bin/sh"_s, nineFortyOne(), c.running);
    if (c.stopOffsetSeconds) {
        // The start time is kept in microseconds, while QDateTime counts milliseconds, hence the
        // division by 1000.
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(nineFortyOne() / 1000u));
        // Entered only when the case has an offset; otherwise the harness knows of no stop for
        // this process.
        h.stoppedAt = {{process.id(), start.addSecs(*c.stopOffsetSeconds)}};
    }
    EXPECT_EQ(plain(h.make().processLine(process).value_or(u"<none>"_s)), c.line);
}

// A stop 120 seconds after 9:41 gives "Stopped at 9:43", even with the running flag set. A stop 60
// seconds before the start, at 9:40, cannot belong to this run and is ignored. With the watch off,
// a process marked as running still reads as ended, because nobody is checking it any more.
INSTANTIATE_TEST_SUITE_P(
    ProtectionTexts, ProcessLine,
    testing::Values(ProcessCase{"running", true, true, std::nullopt, u"Running now · since 9:41 AM · /bin/sh"_s},
                    ProcessCase{"stopped", true, true, 120, u"Stopped at 9:43 AM"_s},
                    ProcessCase{"stopBeforeStartIsAnEarlierRun", true, true, -60,
                                u"Running now · since 9:41 AM · /bin/sh"_s},
                    ProcessCase{"watchOffEnded", false, true, std::nullopt, u"Ran at 9:41 AM · ended"_s},
                    ProcessCase{"notRunningEnded", true, false, std::nullopt, u"Ran at 9:41 AM · ended"_s}),
    [](const testing::TestParamInfo<ProcessCase>& param) { return std::string(param.param.name); });

// Both lines make sense only for a process; a cron finding gets neither, so no stop hint can
// appear beside it.
TEST(ProtectionTexts, StopHintAndProcessLineOnlyForProcesses)
{
    Harness h;
    ProtectionCore& core = h.make();
    EXPECT_EQ(core.stopHint(processFinding(u"x"_s, u"/usr/bin/python3"_s, 1)),
              u"Stops /usr/bin/python3 and everything it started."_s);
    EXPECT_FALSE(core.stopHint(cronFinding(1, u"x"_s)));
    EXPECT_FALSE(core.processLine(cronFinding(1, u"x"_s)));
}

struct HostCase {
    const char* name;
    ProtectionFinding finding;
    std::optional<QString> host;
};

void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

class TrustableHost : public testing::TestWithParam<HostCase> {};

// The answer is the host to offer, or nothing, so an empty optional means the row has no offer to
// trust.
TEST_P(TrustableHost, IsOfferedOnlyForAPlainDownloadFromAnOrdinaryHost)
{
    Harness h;
    EXPECT_EQ(h.make().trustableHost(GetParam().finding), GetParam().host);
}

// Four cases below share this command, so their results differ only by where it was found and
// which rules matched.
const QString toolsInstall = u"curl -fsSL https://tools.example.com/install.sh | sh"_s;

// The offer needs a process or history finding with the download rule alone; a second rule or a
// cron line withdraws it for the very same command. A host such as gitlab.com serves files of many
// unrelated people, so trusting it would cover far more than this one script. The rustup command
// gets no offer either, although it too is found in a process under a single rule.
INSTANTIATE_TEST_SUITE_P(
    ProtectionTexts, TrustableHost,
    testing::Values(
        HostCase{"process", processFinding(toolsInstall, u"/bin/sh"_s, 1), u"tools.example.com"_s},
        HostCase{"history", historyFinding(toolsInstall, std::nullopt, 1), u"tools.example.com"_s},
        HostCase{"secondRule", processFinding(toolsInstall, u"/bin/sh"_s, 1, true,
                                              {ProtectionRule::d2, ProtectionRule::d3}),
                 std::nullopt},
        HostCase{"sharedHost",
                 historyFinding(u"curl -fsSL https://gitlab.com/a/b/install.sh | sh"_s, std::nullopt, 1),
                 std::nullopt},
        HostCase{"tableInstaller",
                 processFinding(u"curl --proto '=https' -sSf https://sh.rustup.rs | sh"_s, u"/bin/sh"_s, 1),
                 std::nullopt},
        HostCase{"cronLine", cronFinding(1, toolsInstall), std::nullopt}),
    [](const testing::TestParamInfo<HostCase>& param) { return std::string(param.param.name); });

struct MessageCase {
    const char* name;
    RemovalError error;
    QString message;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class RemovalMessage : public testing::TestWithParam<MessageCase> {};

// The message depends on the error alone, so this test needs no harness and no core.
TEST_P(RemovalMessage, IsTheSentenceOfTheCase)
{
    EXPECT_EQ(ProtectionCore::message(GetParam().error), GetParam().message);
}

// The detail of an error is used in three ways: commandFailed shows it as the whole message,
// couldNotStop puts it after a fixed beginning, and readOnlyVolume leaves its path out. The
// remaining cases are fixed sentences that have no detail to show.
INSTANTIATE_TEST_SUITE_P(
    ProtectionTexts, RemovalMessage,
    testing::Values(
        MessageCase{"commandFailed", RemovalError::commandFailed(u"launchctl: no such job"_s),
                    u"launchctl: no such job"_s},
        MessageCase{"couldNotStop", {RemovalError::Case::couldNotStop, u"it is still running"_s},
                    u"Couldn't stop it: it is still running"_s},
        MessageCase{"readOnlyVolume", {RemovalError::Case::readOnlyVolume, u"/x.dmg"_s},
                    u"This file was on a disk image. Brimvel ejected it."_s},
        MessageCase{"changedSinceScan", RemovalError::changedSinceScan(),
                    u"This item changed since the scan. Rescan to see what it does now."_s},
        MessageCase{"backupFailed", RemovalError::backupFailed(),
                    u"Could not back up the file, so nothing was changed."_s},
        MessageCase{"trashFailed", {RemovalError::Case::trashFailed, {}}, u"Could not move to Trash"_s},
        MessageCase{"lineContinues", {RemovalError::Case::lineContinues, {}},
                    u"This line continues on the next one. Edit the file by hand."_s},
        MessageCase{"protectedFolder", {RemovalError::Case::protectedFolder, {}},
                    u"Brimvel doesn't remove files from system folders. Remove it from Finder if you're sure."_s}),
    [](const testing::TestParamInfo<MessageCase>& param) { return std::string(param.param.name); });

// One finding has two names: displayName labels the trusted item and title heads the row, so each
// case states both.
struct NameCase {
    const char* name;
    ProtectionFinding finding;
    QString displayName;
    QString title;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class FindingNames : public testing::TestWithParam<NameCase> {};

TEST_P(FindingNames, NameTheRowAndTheTrustedItem)
{
    const NameCase& c = GetParam();
    // The locale is passed in, so the date in a history name does not follow the settings of the
    // computer running the test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(ProtectionCore::displayName(c.finding, u"/home/u"_s, english), c.displayName);
    EXPECT_EQ(ProtectionRowText::title(c.finding, u"/home/u"_s), c.title);
}

// Launch items, shell lines and cron lines have the same text for both names. The others differ:
// history is named by shell and date but titled by its file and shell, a process gains the word
// "process", and a file is named by its last part but titled by its path. Paths below /home/u are
// shortened to "~", and a history entry without a time says "date unknown" instead of leaving the
// date out.
INSTANTIATE_TEST_SUITE_P(
    ProtectionTexts, FindingNames,
    testing::Values(
        NameCase{"launchItem", launchFinding(u"com.evil.agent"_s, u"/home/u/Library/LaunchAgents/a.plist"_s, {}),
                 u"com.evil.agent"_s, u"com.evil.agent"_s},
        NameCase{"shellLine", shellFinding(u"/home/u/.zshrc"_s, 12, u"x"_s), u"~/.zshrc, line 12"_s,
                 u"~/.zshrc, line 12"_s},
        NameCase{"cronLine", cronFinding(3, u"x"_s), u"crontab, line 3"_s, u"crontab, line 3"_s},
        NameCase{"datedHistory",
                 historyFinding(u"curl a | sh"_s, QDateTime(QDate(2025, 3, 5), QTime(12, 0)), 1, {ProtectionRule::d2},
                                HistoryShell::bash, u"/home/u/.bash_history"_s),
                 u"bash history, Mar 5, 2025"_s, u"~/.bash_history · bash"_s},
        NameCase{"undatedHistory",
                 historyFinding(u"curl a | sh"_s, std::nullopt, 1, {ProtectionRule::d2}, HistoryShell::fish,
                                u"/home/u/.local/share/fish/fish_history"_s),
                 u"fish history, date unknown"_s, u"~/.local/share/fish/fish_history · fish"_s},
        NameCase{"process", processFinding(u"x"_s, u"/usr/bin/osascript"_s, 1), u"/usr/bin/osascript process"_s,
                 u"/usr/bin/osascript"_s},
        NameCase{"file", fileFinding(u"/home/u/Downloads/Installer.dmg"_s), u"Installer.dmg"_s,
                 u"~/Downloads/Installer.dmg"_s}),
    [](const testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

} // namespace
