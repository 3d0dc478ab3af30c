#include "FolderRacer.h"
#include "MarkedProcesses.h"
#include "RemediatorFixture.h"
#include "platform/AdministratorHelper.h"
#include "shared/PrivilegedBatch.h"
#include "shared/Sha256.h"
#include "shared/ShellQuote.h"
#include "shared/StartupCommands.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include <csignal>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

// Serves both as the key for looking up recorded calls and as the text that is searched for, once
// quoted, in the administrator line, so it has to be spelled exactly as the remediator spells it.
const QString launchctl = u"/bin/launchctl"_s;

// The hash stands for the bytes seen at scan time. The removal compares it with the property
// list's bytes of the moment, so a test makes an item stale just by passing the hash of other
// bytes.
ProtectionFinding launchFinding(const StartupItem& item, const QString& hash)
{
    return ProtectionFinding(ProtectionSource::LaunchItem{item}, {ProtectionRule::d1}, hash);
}

class StartupItemRemoval : public ::testing::Test {
protected:
    // Declared before the two folders below because their initialisers read its paths, and members
    // are initialised in the order of declaration.
    RemediatorFixture fixture;
    QString agents = fixture.home + u"/Library/LaunchAgents"_s;
    QString daemons = fixture.root + u"/Library/LaunchDaemons"_s;
    // The size of these bytes is part of the freed sizes expected below, and the word "evil" in
    // them is replaced later by a word of equal length, so a change here must keep that word.
    QByteArray plistBytes = "<plist><dict><key>Label</key><string>com.evil.agent</string></dict></plist>\n";

    // Each call writes the file anew, so a second call after a successful removal puts the item
    // back. The write is checked with EXPECT because ASSERT returns without a value, which a
    // function returning an item cannot do.
    StartupItem userItem(const QString& name = u"com.evil.agent.plist"_s)
    {
        StartupItem item;
        item.label = u"com.evil.agent"_s;
        item.plistPath = agents + u'/' + name;
        item.group = StartupGroup::yourAccount;
        EXPECT_TRUE(FixtureFiles::write(item.plistPath, plistBytes));
        return item;
    }
    // Differs from the user's item in its folder and its group. It is the group that sends the
    // removal through the administrator batch instead of the tool runner.
    StartupItem systemItem(const QString& name = u"com.evil.daemon.plist"_s)
    {
        StartupItem item;
        item.label = u"com.evil.daemon"_s;
        item.plistPath = daemons + u'/' + name;
        item.group = StartupGroup::system;
        EXPECT_TRUE(FixtureFiles::write(item.plistPath, plistBytes));
        return item;
    }
    // Empty: the production check of the administrator helper.
    std::function<bool(const QString&)> helperIsTrusted;

    // The default hash is that of the bytes which the item functions write, so an untouched item
    // passes the check for changes. A test that wants a refusal passes its own hash. The wait
    // blocks until the coroutine has finished, so all effects can be checked right after the call.
    Removal<quint64> remove(const StartupItem& item, bool alsoTrashProgram = false,
                            std::optional<QString> hash = std::nullopt)
    {
        // Fresh dependencies are taken on each call, so hooks a test sets on the fixture between
        // two removals count for the second one. The helper check is replaced only when a test has
        // set one.
        ProtectionRemediator::Deps deps = fixture.deps();
        if (helperIsTrusted)
            deps.helperIsTrusted = helperIsTrusted;
        const ProtectionRemediator remediator(deps);
        return QCoro::waitFor(remediator.remove(launchFinding(item, hash.value_or(Sha256::hex(plistBytes))),
                                                alsoTrashProgram, QDateTime::currentDateTimeUtc()));
    }
};

TEST_F(StartupItemRemoval, UserAgentIsStoppedDisabledAndMovedWithItsProgram)
{
    StartupItem item = userItem();
    const QString program = fixture.home + u"/.local/bin/evil-agent"_s;
    ASSERT_TRUE(FixtureFiles::write(program, 1000));
    item.programPath = program;

    const Removal<quint64> result = remove(item, true);

    ASSERT_TRUE(result.ok()) << outcome(result).toStdString();
    // The freed size adds up both files: the bytes of the property list and the 1000 of the
    // program.
    EXPECT_EQ(result.value(), quint64(plistBytes.size()) + 1000);
    // The order is part of the expectation: the running job is booted out by the path of its
    // property list, then its label is disabled in the same user's domain.
    EXPECT_EQ(fixture.tools->argumentsOf(launchctl),
              (QList<QStringList>{{u"bootout"_s, u"gui/501"_s, item.plistPath},
                                  {u"disable"_s, u"gui/501/com.evil.agent"_s}}));
    // A call without a limit could hold up the removal for as long as launchctl hangs.
    for (const RecordingToolRunner::Call& call : fixture.tools->calls)
        EXPECT_GT(call.timeLimit, 0.0);
    // An item of the user's own account needs no administrator, so no prompt may have been
    // prepared.
    EXPECT_TRUE(fixture.administrator.batches.isEmpty());
    EXPECT_EQ(fixture.trashed(), (QStringList{u"com.evil.agent.plist"_s, u"evil-agent"_s}));
    EXPECT_TRUE(fixture.hasTrashEntry(u"com.evil.agent.plist"_s));
    EXPECT_EQ(fixture.trashedContents(u"com.evil.agent.plist"_s), plistBytes);
    EXPECT_FALSE(QFileInfo::exists(item.plistPath));
    EXPECT_FALSE(QFileInfo::exists(program));
}

TEST_F(StartupItemRemoval, ProgramStaysWithoutTheUsersChoiceOrInAProtectedFolder)
{
    StartupItem item = userItem();
    // The user's choice is given in this removal (the argument is true), so it is the folder alone
    // that keeps the program in place. The freed size then counts the property list and leaves out
    // the program's 10 bytes.
    const QString program = fixture.root + u"/usr/local/bin/helper"_s;
    ASSERT_TRUE(FixtureFiles::write(program, 10));
    item.programPath = program;
    const Removal<quint64> result = remove(item, true);
    ASSERT_TRUE(result.ok()) << outcome(result).toStdString();
    EXPECT_EQ(result.value(), quint64(plistBytes.size()));
    EXPECT_TRUE(QFileInfo::exists(program));
    EXPECT_EQ(fixture.trashed(), QStringList{u"com.evil.agent.plist"_s});
}

TEST_F(StartupItemRemoval, FailedBootoutIsIgnoredButAFailedDisableMovesNothing)
{
    const StartupItem item = userItem();
    // Exit code 5 for bootout together with 0 for disable: a job that is not loaded cannot be
    // booted out, and that must not keep its file from being removed.
    fixture.tools->answer = [](const RecordingToolRunner::Call& call) {
        if (call.arguments.value(0) == u"bootout"_s)
            return ToolResult{5, {}, "Boot-out failed: 5: Input/output error\n"};
        return ToolResult{0, {}, {}};
    };
    EXPECT_TRUE(remove(item).ok());

    // The first removal has moved the property list away, so the item is written again before the
    // second try.
    const StartupItem again = userItem();
    fixture.tools->answer = [](const RecordingToolRunner::Call& call) {
        if (call.arguments.value(0) == u"disable"_s)
            return ToolResult{113, {}, {}};
        return ToolResult{0, {}, {}};
    };
    const Removal<quint64> refused = remove(again);
    ASSERT_FALSE(refused.ok());
    // The tool printed nothing here, so there are no words to pass on and the message is made from
    // the exit code, 113.
    EXPECT_EQ(refused.error(), RemovalError::commandFailed(u"launchctl failed (113)"_s));
    EXPECT_TRUE(QFileInfo::exists(again.plistPath));
}

TEST_F(StartupItemRemoval, LaunchctlThatDoesNotFinishStopsTheRemoval)
{
    const StartupItem item = userItem();
    // An exit code of nullopt stands for a run that did not finish. It is treated differently from
    // a bootout that ends with an error: that one is passed over, this one ends the removal.
    fixture.tools->answer = [](const RecordingToolRunner::Call&) { return ToolResult{std::nullopt, {}, {}}; };
    const Removal<quint64> result = remove(item);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, RemovalError::Case::commandFailed);
    // One call means that bootout was the last thing tried. Disable is not started after a
    // launchctl that hung.
    EXPECT_EQ(fixture.tools->calls.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(item.plistPath));
}

TEST_F(StartupItemRemoval, ChangedOrDeletedPropertyListIsRefusedBeforeAnythingRuns)
{
    const StartupItem item = userItem();
    // The file is intact and it is the hash that is out of date, as when the item was rewritten
    // between the scan and the user's click.
    const Removal<quint64> changed = remove(item, false, Sha256::hex("older bytes"));
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.error(), RemovalError::changedSinceScan());

    // A file that is gone gets the same answer as a changed one, because in both cases what was
    // scanned is no longer there.
    QFile::remove(item.plistPath);
    const Removal<quint64> deleted = remove(item);
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.error(), RemovalError::changedSinceScan());
    // Checked once for both refusals, since the recorder keeps the calls of every removal in the
    // test: neither of them may have reached launchctl or the Trash.
    EXPECT_TRUE(fixture.tools->calls.isEmpty());
    EXPECT_TRUE(fixture.remover.targets.isEmpty());
}

TEST_F(StartupItemRemoval, PipeInPlaceOfThePropertyListIsNotWaitedOn)
{
    StartupItem item = userItem();
    QFile::remove(item.plistPath);
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does here. If the removal opened it in that way, this test would hang instead of failing.
    ASSERT_TRUE(FixtureFiles::makeFifo(item.plistPath));
    const Removal<quint64> result = remove(item);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), RemovalError::changedSinceScan());
    EXPECT_TRUE(fixture.tools->calls.isEmpty());
}

TEST_F(StartupItemRemoval, LinkedPropertyListIsMovedItselfAndItsTargetStays)
{
    StartupItem item = userItem();
    const QString real = fixture.home + u"/dotfiles/com.evil.agent.plist"_s;
    ASSERT_TRUE(FixtureFiles::write(real, plistBytes));
    QFile::remove(item.plistPath);
    ASSERT_TRUE(QFile::link(real, item.plistPath));
    // The expected hash is that of the target's bytes, so the check reads through the link while
    // the move takes the link itself. Mixing the two up would either refuse the item or carry off
    // the user's real file.
    const Removal<quint64> result = remove(item);
    ASSERT_TRUE(result.ok()) << outcome(result).toStdString();
    EXPECT_TRUE(QFileInfo(fixture.trash + u"/files/com.evil.agent.plist"_s).isSymLink());
    EXPECT_EQ(readAll(real), plistBytes);
}

TEST_F(StartupItemRemoval, PropertyListSwappedWhileLaunchctlRunsIsLeftInPlace)
{
    const StartupItem item = userItem();
    const QByteArray planted = "another file under the same name\n";
    // The swap is made during disable, the last launchctl call, which is after the first hash
    // check has passed. Only another check between launchctl and the move can notice it.
    fixture.tools->answer = [&](const RecordingToolRunner::Call& call) {
        if (call.arguments.value(0) == u"disable"_s) {
            // The checked file is renamed aside, not deleted, so the planted one is certain to be
            // a different file with its own inode.
            QFile::rename(item.plistPath, fixture.dir.filePath(u"kept-aside.plist"_s));
            FixtureFiles::write(item.plistPath, planted);
        }
        return ToolResult{0, {}, {}};
    };
    const Removal<quint64> result = remove(item);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), RemovalError::changedSinceScan());
    // The planted file must be neither moved nor altered: it is not what the user agreed to
    // remove.
    EXPECT_EQ(readAll(item.plistPath), planted);
    EXPECT_TRUE(fixture.trashed().isEmpty());
}

TEST_F(StartupItemRemoval, MissingLaunchctlGivesThePlainErrorAndChangesNothing)
{
    const StartupItem item = userItem();
    // Built by hand because the shared remove function has no hook for whether a tool exists.
    ProtectionRemediator::Deps deps = fixture.deps();
    deps.toolExists = [](const QString&) { return false; };
    const Removal<quint64> result = QCoro::waitFor(ProtectionRemediator(deps).remove(
        launchFinding(item, Sha256::hex(plistBytes)), false, QDateTime::currentDateTimeUtc()));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), RemovalError::commandFailed(StartupCommands::launchctlMissingText()));
    // The missing tool is noticed before any call, so the item is still whole and the removal can
    // be tried again later.
    EXPECT_TRUE(fixture.tools->calls.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(item.plistPath));

    // An item launchctl is not asked about goes straight to the Trash.
    StartupItem unreadable = item;
    // For an unreadable item the launchctl step is skipped, so the same missing tool is no
    // obstacle. The property list is still on disk from the refused removal, which is why this
    // copy of the item can use it.
    unreadable.isUnreadable = true;
    const Removal<quint64> moved = QCoro::waitFor(ProtectionRemediator(deps).remove(
        launchFinding(unreadable, Sha256::hex(plistBytes)), false, QDateTime::currentDateTimeUtc()));
    EXPECT_TRUE(moved.ok()) << outcome(moved).toStdString();
    EXPECT_FALSE(QFileInfo::exists(item.plistPath));
}

// What the room asks before it offers a removal: a launch item needs launchctl unless its
// launchctl step is left out.
TEST_F(StartupItemRemoval, WhetherTheLaunchctlStepCanBeTakenIsKnownBeforeTheRemoval)
{
    const StartupItem item = userItem();
    StartupItem unreadable = item;
    unreadable.isUnreadable = true;
    ProtectionRemediator::Deps deps = fixture.deps();
    // Collects the questions asked, to show that the answer comes from looking for launchctl alone
    // and not from some other tool.
    QStringList asked;
    deps.toolExists = [&asked](const QString& tool) {
        asked.append(tool);
        return false;
    };
    EXPECT_FALSE(ProtectionRemediator(deps).canDisable(item));
    EXPECT_EQ(asked, QStringList{StartupCommands::launchctl});
    // The tool is still reported as missing at this point, so this answer can only come from the
    // step being left out.
    EXPECT_TRUE(ProtectionRemediator(deps).canDisable(unreadable));
    deps.toolExists = [](const QString& tool) { return tool == StartupCommands::launchctl; };
    EXPECT_TRUE(ProtectionRemediator(deps).canDisable(item));
}

struct SkipCase {
    const char* name;
    QString label;
    // Stands for a property list that could not be parsed. It decides the case before the label is
    // looked at.
    bool unreadable;
    bool expected;
};

// Found by GoogleTest through the argument's type when it describes a failing case. Without it the
// parameter would be printed as raw bytes.
void PrintTo(const SkipCase& value, std::ostream* out)
{
    *out << value.name;
}

class SkipsDisable : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkipsDisable, FollowsTheSystemFoldersAndTheLabel)
{
    RemediatorFixture fixture;
    // The contents are a single letter on purpose: the existence of a file named after the label
    // is what counts, not what is in it.
    ASSERT_TRUE(FixtureFiles::write(fixture.root + u"/System/Library/LaunchDaemons/com.apple.thing.plist"_s, "x"));
    ASSERT_TRUE(
        FixtureFiles::write(fixture.root + u"/Library/Apple/System/Library/LaunchAgents/com.apple.other.plist"_s, "x"));
    StartupItem item;
    item.label = GetParam().label;
    item.isUnreadable = GetParam().unreadable;
    EXPECT_EQ(ProtectionRemediator(fixture.deps()).skipsDisable(item), GetParam().expected);
}

// The label is looked up as a file name, compared letter by letter: com.apple.thing finds
// com.apple.thing.plist, com.apple.THING does not, even on a volume that ignores case. A label
// with a slash is never treated as a name, since "../LaunchDaemons/com.apple.thing" could
// otherwise walk from one system folder to a file in another and pass for a system item.
INSTANTIATE_TEST_SUITE_P(
    Items, SkipsDisable,
    ::testing::Values(SkipCase{"unreadable", u"com.example.x"_s, true, true},
                      SkipCase{"unreadable_with_slash", u"a/b"_s, true, true},
                      SkipCase{"system_daemon_name", u"com.apple.thing"_s, false, true},
                      SkipCase{"apple_agent_folder", u"com.apple.other"_s, false, true},
                      SkipCase{"other_letter_case", u"com.apple.THING"_s, false, false},
                      SkipCase{"slash_in_label", u"../LaunchDaemons/com.apple.thing"_s, false, false},
                      SkipCase{"ordinary", u"com.example.x"_s, false, false}));

// The administrator line, run by /bin/sh as the batch would run it, with a launchctl
// that only writes down the words it was given. The line checks our administrator
// helper and has it make the move; the helper is run only when no one but root can
// change it, which is so in a build made by root: tests that reach it need root.
class AdministratorBatch : public StartupItemRemoval {
protected:
    // The effective user is what decides file permissions, so that is the one asked for here.
    static bool runsAsRoot() { return ::geteuid() == 0; }
    std::function<void()> beforeTheLine;  // runs just before the administrator line

    // Takes the place of launchctl in the line, so the real one is never started by these tests.
    QString recorder = fixture.dir.filePath(u"launchctl-recorder"_s);
    QString record = fixture.dir.filePath(u"launchctl-words"_s);

    void SetUp() override
    {
        // Each word is followed by a NUL byte and each run by a line feed and a NUL, because a NUL
        // is the one byte that cannot occur in an argument. "disable system/x" is thus written as
        // "disable", NUL, "system/x", NUL, line feed, NUL. Words with blanks or line feeds in them
        // come back unbroken.
        ASSERT_TRUE(FixtureFiles::write(recorder, "#!/bin/sh\nfor word in \"$@\"; do printf '%s\\0' \"$word\"; done >> \"$0.words\"\n"
                                                  "printf '\\n\\0' >> \"$0.words\"\n"));
        ASSERT_TRUE(FixtureFiles::setMode(recorder, 0755));
        // The script appends to its own path with ".words" added, so the name read here must
        // follow the recorder's.
        record = recorder + u".words"_s;
        // Acts as the administrator prompt would after consent: it runs each line in turn and
        // returns one result per line. The hook before it runs when the remediator has finished
        // its own checks, which makes it the place for changes made during the prompt.
        fixture.administrator.onBatch = [this](const QStringList& lines) {
            if (beforeTheLine)
                beforeTheLine();
            QList<CommandResult> results;
            for (QString line : lines) {
                // The quoted form is replaced, quotes included, so the recorder's path stays one
                // word for the shell. If the line spelled launchctl in another way, nothing would
                // be replaced.
                line.replace(ShellQuote::quote(launchctl), ShellQuote::quote(recorder));
                QProcess shell;
                // A relative file made by a command hidden in a name would land in this folder,
                // where the tests on hostile names look for it.
                shell.setWorkingDirectory(fixture.dir.path());
                shell.start(u"/bin/sh"_s, {u"-c"_s, line});
                // The limit of 20 seconds keeps a line that hangs from stopping the whole test
                // run.
                shell.waitForFinished(20000);
                results.append(CommandResult{shell.exitCode(), QString::fromUtf8(shell.readAllStandardOutput()),
                                             QString::fromUtf8(shell.readAllStandardError())});
            }
            return Fallible<QList<CommandResult>>(results);
        };
    }
    // The words each launchctl run received.
    QList<QStringList> recorded() const
    {
        // Starts with one open run, and each end mark opens the next, so there is always one run
        // too many at the end. Two launchctl runs give two end marks and three lists, of which the
        // last is empty and dropped. Without any record the single empty list is dropped and the
        // result is empty.
        QList<QStringList> runs{{}};
        // Splitting leaves an empty piece after the final NUL, which the loop passes over.
        for (const QByteArray& word : readAll(record).split('\0')) {
            if (word == "\n")
                runs.append(QStringList());
            else if (!word.isEmpty())
                runs.back().append(QString::fromUtf8(word));
        }
        runs.removeLast();
        return runs;
    }
};

TEST_F(AdministratorBatch, SystemDaemonIsDisabledAndMovedUnderOnePrompt)
{
    if (!runsAsRoot())
        GTEST_SKIP() << "the administrator helper is trusted only in a build made by root";
    const StartupItem item = systemItem();
    // The item's own name and the first numbered one are both taken, so the move has to go on to
    // "com.evil.daemon 3.plist" without overwriting either.
    ASSERT_TRUE(FixtureFiles::write(fixture.trash + u"/files/com.evil.daemon.plist"_s, "older"));
    ASSERT_TRUE(FixtureFiles::write(fixture.trash + u"/files/com.evil.daemon 2.plist"_s, "older"));

    const Removal<quint64> result = remove(item);

    ASSERT_TRUE(result.ok()) << outcome(result).toStdString();
    EXPECT_EQ(result.value(), quint64(plistBytes.size()));
    ASSERT_EQ(fixture.administrator.batches.size(), 1);
    // One batch with one line means one prompt for the user, whatever the number of steps inside
    // the line.
    EXPECT_EQ(fixture.administrator.batches[0].size(), 1);
    // The ordinary tool runner works without administrator rights, so a system item's launchctl
    // calls must not show up there.
    EXPECT_TRUE(fixture.tools->calls.isEmpty());
    EXPECT_EQ(recorded(), (QList<QStringList>{{u"bootout"_s, u"system"_s, item.plistPath},
                                              {u"disable"_s, u"system/com.evil.daemon"_s}}));
    EXPECT_FALSE(QFileInfo::exists(item.plistPath));
    // The Trash entry has to carry the same number as the file, or the file could not be put back.
    EXPECT_EQ(fixture.trashedContents(u"com.evil.daemon 3.plist"_s), plistBytes);
    EXPECT_TRUE(fixture.hasTrashEntry(u"com.evil.daemon 3.plist"_s));
}

TEST_F(AdministratorBatch, FailingDisableLeavesTheItemAndNoMarker)
{
    helperIsTrusted = [](const QString&) { return true; };  // the line stops before the helper
    const StartupItem item = systemItem();
    // Replaces the recorder with one that fails for disable and accepts everything else, so
    // bootout passes and the line breaks off at the step that counts.
    ASSERT_TRUE(FixtureFiles::write(recorder, "#!/bin/sh\n[ \"$1\" = disable ] && { echo 'Not privileged' >&2; exit 1; }\nexit 0\n"));
    const Removal<quint64> result = remove(item);
    ASSERT_FALSE(result.ok());
    // launchctl's own words: the check of the helper after it never ran, and says nothing.
    EXPECT_EQ(result.error(), RemovalError::commandFailed(u"Not privileged"_s));
    EXPECT_TRUE(QFileInfo::exists(item.plistPath));
    EXPECT_TRUE(fixture.trashed().isEmpty());
    // The name reserved in the Trash is given up again.
    EXPECT_TRUE(QDir(fixture.trash + u"/info"_s).isEmpty());
}

// A name given up again takes away only the info file Brimvel made for it: one another
// program put under that name meanwhile stays.
TEST_F(AdministratorBatch, AReservedTrashEntryReplacedMeanwhileStays)
{
    helperIsTrusted = [](const QString&) { return true; };  // the line stops before the helper
    const StartupItem item = systemItem();
    // The path of the info file the removal reserves before the prompt. It is worked out here so
    // that the script can tamper with it while the line runs.
    const QString entry = fixture.trash + u"/info/com.evil.daemon.plist.trashinfo"_s;
    const QByteArray quoted = ShellQuote::quote(entry).toUtf8();
    // The file is removed first and then created, so a different file stands under the reserved
    // name, not the reserved one with new contents. Disable then fails, which makes the removal
    // give its name up.
    ASSERT_TRUE(FixtureFiles::write(recorder, "#!/bin/sh\n[ \"$1\" = disable ] && { rm -f " + quoted + "; echo theirs > "
                                                  + quoted + "; exit 1; }\nexit 0\n"));

    const Removal<quint64> result = remove(item);

    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(QFileInfo::exists(item.plistPath));
    // Deleting by name alone would have taken this file as well. The check has to be about which
    // file it is.
    EXPECT_EQ(FixtureFiles::read(entry), QByteArray("theirs\n"));
}

TEST_F(AdministratorBatch, TrashThatIsALinkIsRefusedBeforeAnyPrompt)
{
    // The check of the helper is answered with yes so that the refusal can only come from the
    // link.
    helperIsTrusted = [](const QString&) { return true; };
    const StartupItem item = systemItem();
    const QString elsewhere = fixture.dir.filePath(u"elsewhere"_s);
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(fixture.trash));
    // Here the last folder of the way is the link. Links further up are covered by a later test.
    ASSERT_TRUE(QFile::link(elsewhere, fixture.trash + u"/files"_s));
    const Removal<quint64> result = remove(item);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              RemovalError::commandFailed(
                  u"The way to your Trash (~/.local/share/Trash/files) goes through a symbolic link, so nothing was moved."_s));
    EXPECT_TRUE(fixture.administrator.batches.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(item.plistPath));
    // The link's target must not have received the item, nor anything prepared for it.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

// A system item whose property list is not root's alone (the user's, or in a folder that
// is the user's or that others may write), as a program of the user's that named its own
// folder as the system's would have it found: launchctl, run as root, is never handed it,
// nothing moves, and the removal says why.
struct NotRootsAlone {
    const char* name;
    // Called after the item has been written, because that write is what creates the files whose
    // owner or mode is changed.
    std::function<void(const QString& plist, const QString& daemons)> prepare;
};

void PrintTo(const NotRootsAlone& value, std::ostream* out)
{
    *out << value.name;
}

class LaunchItemNotRootsAlone : public AdministratorBatch, public testing::WithParamInterface<NotRootsAlone> {};

TEST_P(LaunchItemNotRootsAlone, RunsNothingAsRootAndMovesNothing)
{
    if (!runsAsRoot())
        GTEST_SKIP() << "the line is judged as root runs it";
    const StartupItem item = systemItem();
    GetParam().prepare(item.plistPath, daemons);

    const Removal<quint64> result = remove(item);

    // Checked before the result: even if the removal ends in the right error, launchctl must not
    // have been started on the way to it.
    EXPECT_EQ(recorded(), QList<QStringList>()) << "launchctl was handed a property list that is not root's alone";
    ASSERT_FALSE(result.ok());
    // The message names the path without the fixture's root, as the user would see it on a real
    // system.
    EXPECT_EQ(result.error(), RemovalError::commandFailed(
                                  PrivilegedBatch::notRootsAloneText(u"/Library/LaunchDaemons/com.evil.daemon.plist"_s)));
    EXPECT_EQ(readAll(item.plistPath), plistBytes);
    EXPECT_TRUE(fixture.trashed().isEmpty());
    EXPECT_TRUE(QDir(fixture.trash + u"/info"_s).isEmpty());
}

// The three cases take the two sides apart: the file's owner, the folder's owner, and the folder's
// mode. In the last one the file still belongs to root, yet anybody could put another file in its
// place.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchItemNotRootsAlone,
    testing::Values(NotRootsAlone{"AUsersPropertyList",
                                  [](const QString& plist, const QString&) {
                                      // Any owner other than root would do. Changing owners needs
                                      // root, which the test has made sure of before it calls
                                      // this.
                                      ASSERT_EQ(::chown(QFile::encodeName(plist).constData(), 65534, 65534), 0);
                                  }},
                    NotRootsAlone{"InAFolderOfTheUsers",
                                  [](const QString& plist, const QString& daemons) {
                                      ASSERT_EQ(::chown(QFile::encodeName(daemons).constData(), 65534, 65534), 0);
                                      ASSERT_EQ(::chown(QFile::encodeName(plist).constData(), 65534, 65534), 0);
                                  }},
                    NotRootsAlone{"InAFolderOthersMayWrite",
                                  [](const QString&, const QString& daemons) {
                                      // Mode 0777 has no sticky bit, so every user may rename and
                                      // delete entries in the folder, whoever owns them.
                                      ASSERT_TRUE(FixtureFiles::setMode(daemons, 0777));
                                  }}),
    [](const testing::TestParamInfo<NotRootsAlone>& testCase) { return std::string(testCase.param.name); });

// A system daemon whose program is not root's alone (the user's file): root's step moves
// the property list alone, and the program goes to the Trash as the user moves it, after that
// step, so that root changes nothing a user may change.
TEST_F(AdministratorBatch, AProgramNotRootsAloneIsMovedAsTheUserAfterRootsStep)
{
    if (!runsAsRoot())
        GTEST_SKIP() << "the line is judged as root runs it";
    StartupItem item = systemItem();
    const QString program = fixture.root + u"/Users/Shared/bin/tool"_s;
    ASSERT_TRUE(FixtureFiles::write(program, "#!/bin/sh\n"));
    // From here on the program belongs to an ordinary user while its property list is still
    // root's, so the two items need different hands to move them.
    ASSERT_EQ(::chown(QFile::encodeName(program).constData(), 65534, 65534), 0);
    item.programPath = program;

    const Removal<quint64> result = remove(item, true);

    ASSERT_EQ(fixture.administrator.batches.size(), 1);
    EXPECT_FALSE(fixture.administrator.batches[0].join(u'\n').contains(program))
        << "root's step was handed the user's program";
    ASSERT_TRUE(result.ok()) << outcome(result).toStdString();
    // The program's text is 10 bytes long, line feed included. They are added to those of the
    // property list although the two were moved in separate steps.
    EXPECT_EQ(result.value(), quint64(plistBytes.size()) + 10);
    // One target shows the split: the ordinary remover was given the program, and the property
    // list went by way of the batch.
    ASSERT_EQ(fixture.remover.targets.size(), 1);
    EXPECT_EQ(fixture.remover.targets[0].pathBytes(), QFile::encodeName(program));
    EXPECT_EQ(fixture.trashed(), (QStringList{u"com.evil.daemon.plist"_s, u"tool"_s}));
    EXPECT_FALSE(QFileInfo::exists(program));
    EXPECT_FALSE(QFileInfo::exists(item.plistPath));
}

struct HostileName {
    const char* name;
    // Used for the property list and, with ".bin" added, for the program, so each odd name passes
    // through several quoted words of the line.
    QString fileName;
    QString label;
};

void PrintTo(const HostileName& value, std::ostream* out)
{
    *out << value.name;
}

class HostileNames : public AdministratorBatch, public ::testing::WithParamInterface<HostileName> {};

TEST_P(HostileNames, AreQuotedSoThatNothingInThemRuns)
{
    if (!runsAsRoot())
        GTEST_SKIP() << "the administrator helper is trusted only in a build made by root";
    StartupItem item = systemItem(GetParam().fileName);
    item.label = GetParam().label;
    const QString program = fixture.root + u"/Users/Shared/"_s + GetParam().fileName + u".bin"_s;
    ASSERT_TRUE(FixtureFiles::write(program, 7));
    item.programPath = program;

    const Removal<quint64> result = remove(item, true);

    ASSERT_TRUE(result.ok()) << outcome(result).toStdString();
    EXPECT_EQ(recorded(), (QList<QStringList>{{u"bootout"_s, u"system"_s, item.plistPath},
                                              {u"disable"_s, u"system/"_s + item.label}}));
    // Sorted because the Trash listing is compared in name order, and which of the two names comes
    // first differs from case to case.
    QStringList expected{QFileInfo(item.plistPath).fileName(), QFileInfo(program).fileName()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fixture.trashed(), expected);
    // Nothing the names held was run: no file was made by them anywhere in the test folder.
    EXPECT_FALSE(QFileInfo::exists(fixture.dir.filePath(u"pwned"_s)));
    // Looks in the test's own working folder too, in case a command was run outside the shell that
    // the batch started.
    EXPECT_FALSE(QFileInfo::exists(u"pwned"_s));
}

// Each name breaks a different kind of careless quoting. In "quote_break" the apostrophe after the
// "a" would close a single-quoted word, the command after it would run, and the last apostrophe
// would open a word again so that the line still parses. In "line_feed" an unquoted line break
// would start a new command.
INSTANTIATE_TEST_SUITE_P(
    Names, HostileNames,
    ::testing::Values(HostileName{"apostrophe", u"it's.plist"_s, u"it's"_s},
                      HostileName{"command_substitution", u"$(touch pwned).plist"_s, u"$(touch pwned)"_s},
                      HostileName{"backticks", u"`touch pwned`.plist"_s, u"a`touch pwned`b"_s},
                      HostileName{"blanks", u"two  words\there.plist"_s, u"two  words"_s},
                      HostileName{"line_feed", u"line\ntouch pwned.plist"_s, u"x\ntouch pwned"_s},
                      HostileName{"quote_break", u"a'; touch pwned; echo '.plist"_s, u"a'; touch pwned; '"_s}));

// What the application makes of the batch's answers (the line itself is not run).
class AdministratorOutcome : public StartupItemRemoval {
protected:
    // The yes lets these tests get as far as the batch in a build not made by root. It is harmless
    // because the batch is answered by a function and no helper is started.
    void SetUp() override { helperIsTrusted = [](const QString&) { return true; }; }
};

TEST_F(AdministratorOutcome, CancelledPromptChangesNothing)
{
    const StartupItem item = systemItem();
    // The first form of a cancelled prompt: the code -128 in the helper's own error domain.
    fixture.administrator.onBatch = [](const QStringList&) {
        return Fallible<QList<CommandResult>>(Failure{PrivilegedHelperError::domain, -128, u"User canceled."_s});
    };
    const Removal<quint64> result = remove(item);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), RemovalError::commandFailed(u"Cancelled"_s));
    EXPECT_TRUE(QFileInfo::exists(item.plistPath));
    // The name reserved in the Trash is given up again.
    EXPECT_TRUE(QDir(fixture.trash + u"/info"_s).isEmpty());

    // The second form: another domain and another code, with -128 appearing only in the text. Both
    // have to end in the same word for the user.
    fixture.administrator.onBatch = [](const QStringList&) {
        return Fallible<QList<CommandResult>>(Failure{u"other"_s, 1, u"execution error: (-128)"_s});
    };
    EXPECT_EQ(remove(item).error(), RemovalError::commandFailed(u"Cancelled"_s));
}

TEST_F(AdministratorOutcome, FailedPromptAndMissingResultsAreCommandFailures)
{
    const StartupItem item = systemItem();
    fixture.administrator.onBatch = [](const QStringList&) {
        return Fallible<QList<CommandResult>>(Failure{PrivilegedHelperError::domain, 1, u"Authorization failed"_s});
    };
    EXPECT_EQ(remove(item).error(), RemovalError::commandFailed(u"Authorization failed"_s));

    // An answer that succeeds but holds no results cannot be taken for a finished line, so it
    // becomes an error of its own.
    fixture.administrator.onBatch = [](const QStringList&) { return Fallible<QList<CommandResult>>(QList<CommandResult>{}); };
    EXPECT_EQ(remove(item).error(), RemovalError::commandFailed(u"launchctl did not run"_s));

    // The marker is printed after the launchctl part of the line. Its presence with a failing exit
    // code therefore puts the failure in the move, and the error is about the Trash.
    fixture.administrator.onBatch = [](const QStringList&) {
        return Fallible<QList<CommandResult>>(QList<CommandResult>{{1, u"brimvel-disabled\n"_s, {}}});
    };
    EXPECT_EQ(remove(item).error(), RemovalError::trashFailed());

    // Without the marker the failure lies in the launchctl part, so the output is taken as its
    // message, with the blanks and the line feed around it trimmed: "  Bootstrap failed  \n"
    // becomes "Bootstrap failed".
    fixture.administrator.onBatch = [](const QStringList&) {
        return Fallible<QList<CommandResult>>(QList<CommandResult>{{3, u"  Bootstrap failed  \n"_s, {}}});
    };
    EXPECT_EQ(remove(item).error(), RemovalError::commandFailed(u"Bootstrap failed"_s));
    EXPECT_TRUE(QFileInfo::exists(item.plistPath));
}

// The helper refuses an item or a Trash on a file system a user may have mounted before it asks
// anything of it: the refusal is told as what it is.
TEST_F(AdministratorOutcome, AUsersFileSystemOnTheWayIsNamed)
{
    const StartupItem item = systemItem();
    // Answers the batch as a helper that stopped at one of the two places: exit code 11, the
    // marker, then a line that names the role, "plist" or "trash". The role alone decides which
    // sentence the user gets.
    const auto refusedAt = [&](const QString& role) {
        fixture.administrator.onBatch = [role](const QStringList&) {
            return Fallible<QList<CommandResult>>(
                QList<CommandResult>{{11, u"brimvel-disabled\nbrimvel-user-mount "_s + role + u'\n', {}}});
        };
        return remove(item);
    };

    EXPECT_EQ(refusedAt(u"plist"_s).error(),
              RemovalError::commandFailed(u"/Library/LaunchDaemons/com.evil.daemon.plist is on a file system that a "
                                          "user may have mounted, which Brimvel does not touch as administrator, so it "
                                          "was left where it is."_s));
    // Compared by its beginning and its end, since the path in the brackets is not pinned down
    // here.
    const Removal<quint64> trash = refusedAt(u"trash"_s);
    ASSERT_FALSE(trash.ok());
    EXPECT_EQ(trash.error().kind, RemovalError::Case::commandFailed);
    EXPECT_TRUE(trash.error().text.startsWith(u"Your Trash ("_s)) << trash.error().text.toStdString();
    EXPECT_TRUE(trash.error().text.endsWith(u") is on a file system that a user may have mounted, which Brimvel "
                                            "does not touch as administrator, so nothing was moved."_s))
        << trash.error().text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(item.plistPath));
    EXPECT_TRUE(QDir(fixture.trash + u"/info"_s).isEmpty());
}

TEST_F(AdministratorOutcome, TheLineChecksTheHelperAndHandsItEveryWordQuoted)
{
    // The apostrophe and the blank in the home folder are there to show the quoting in the
    // expected line.
    ProtectionRemediator::RootMoves moves{u"/Users/it's me"_s, u"/Users/it's me/.Trash"_s, {}};
    // The name holds a command substitution, which has to reach the helper as plain text inside
    // single quotes.
    ProtectionRemediator::RootMove plist{u"plist"_s, u"/Library/LaunchAgents/$(id).plist"_s,
                                         u"/Library/LaunchAgents/$(id).plist"_s, {}, u"$(id).plist"_s};
    // These four figures come out joined as "2049:77:120:-5": device, inode, size and modification
    // time in nanoseconds. The negative time, before 1970, checks that the sign survives.
    plist.figures.device = 2049;
    plist.figures.inode = 77;
    plist.figures.size = 120;
    plist.figures.modifiedNs = -5;
    moves.moves.append(plist);
    const QString helper = u"/opt/brimvel/libexec/brimvel-admin"_s;
    // As long as a SHA-256 digest in hexadecimal, which has 64 digits.
    const QString digest(64, u'a');

    // An unreadable item: no launchctl, the marker, then the helper.
    EXPECT_EQ(ProtectionRemediator::launchItemLine(helper, {}, 501, digest, moves),
              u"echo brimvel-disabled && "_s + PrivilegedBatch::helperTrustCheck(helper) + u" && '"_s + helper
                  + u"' 'trash-launch-item' '--uid' '501' '--home' '/Users/it'\\''s me' '--trash' "
                    "'/Users/it'\\''s me/.Trash' '--plist' '/Library/LaunchAgents/$(id).plist' '--plist-stat' "
                    "'2049:77:120:-5' '--plist-digest' '"_s
                  + digest + u"' '--plist-name' '$(id).plist'"_s);
    // launchctl first, when it is asked, once root's own check found the property list root's alone.
    const QString withCommands = ProtectionRemediator::launchItemLine(
        helper, {{u"bootout"_s, u"system"_s, plist.path}, {u"disable"_s, u"system/x"_s}}, 501, digest, moves);
    // The "|| true" makes a failed bootout count for nothing, while the exit code of disable, the
    // last command in the braces, decides whether the line goes on. The braces are needed so that
    // the check before them guards both commands. If disable fails, the marker is not printed and
    // the helper is not started.
    EXPECT_TRUE(withCommands.startsWith(
        PrivilegedBatch::rootsAloneCheck(plist.path, PrivilegedBatch::notRootsMarker())
        + u" && { '/bin/launchctl' 'bootout' 'system' '/Library/LaunchAgents/$(id).plist' || "
          "true; '/bin/launchctl' 'disable' 'system/x'; } && echo brimvel-disabled && "_s))
        << withCommands.toStdString();
}

// A helper ended before it said what it moved (the batch's output stops at the marker): each
// item's reserved entry in the Trash is kept only when the checked item stands under its
// name there, moved (its device and inode) or copied whole (its kind, size, time and bytes,
// a link's target), and given up for anything else.
struct LeftUnderTheName {
    const char* name;
    // Chooses which of the two items is put under its Trash name. The other one is left alone and
    // serves as the check that its entry is given up.
    bool program;          // the program's name in the Trash, else the property list's
    bool linkedPlist;      // the property list is a symbolic link
    // Puts something under the name, as the helper or another program may have.
    std::function<void(const QString& item, const QString& underTheName)> leave;
    // The expected outcome: true keeps the entry, since a file without one in the Trash could not
    // be put back, and false means the entry would describe something else.
    bool kept;
};

void PrintTo(const LeftUnderTheName& value, std::ostream* out)
{
    *out << value.name;
}

// A copy of the file with its bytes (or `bytes`) and its modification time moved by `later`
// seconds.
void copyWithTime(const QString& from, const QString& to, std::optional<QByteArray> bytes = std::nullopt, int later = 0)
{
    // Writing sets a new modification time, so the old one has to be put back after this and not
    // before.
    ASSERT_TRUE(FixtureFiles::write(to, bytes.value_or(readAll(from))));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(from).constData(), &info), 0);
    info.st_mtim.tv_sec += later;
    // The times are carried over with their nanoseconds. A copy rounded to whole seconds would
    // count as a different file.
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, 0), 0);
}

class HelperEndedUnheard : public AdministratorOutcome, public testing::WithParamInterface<LeftUnderTheName> {};

TEST_P(HelperEndedUnheard, KeepsTheEntryOnlyOfTheCheckedItem)
{
    const LeftUnderTheName left = GetParam();
    StartupItem item = systemItem();
    const QString program = fixture.root + u"/Users/Shared/bin/tool"_s;
    ASSERT_TRUE(FixtureFiles::write(program, "#!/bin/sh\nexec /bin/true\n"));
    item.programPath = program;
    // The property list becomes a link to a file beside it, with a relative target. Its bytes,
    // read through the link, are the same as before, so the hash still matches.
    if (left.linkedPlist) {
        const QString real = daemons + u"/real.plist"_s;
        ASSERT_TRUE(FixtureFiles::write(real, plistBytes));
        ASSERT_TRUE(QFile::remove(item.plistPath));
        ASSERT_TRUE(QFile::link(u"real.plist"_s, item.plistPath));
    }
    const QString name = left.program ? u"tool"_s : u"com.evil.daemon.plist"_s;
    // The batch is answered without running the line: the case puts something under the name in
    // the Trash, and the answer then looks like that of a helper which died there.
    fixture.administrator.onBatch = [&](const QStringList&) {
        left.leave(left.program ? program : item.plistPath, fixture.trash + u"/files/"_s + name);
        // A shell reports a command ended by a signal as 128 plus the signal's number, so 137 is
        // 128 + 9, a SIGKILL. Only the marker was printed, so nothing tells the remediator what
        // was moved.
        return Fallible<QList<CommandResult>>(QList<CommandResult>{{137, u"brimvel-disabled\n"_s, {}}});
    };

    const Removal<quint64> result = remove(item, true);

    // The removal fails even where the item did arrive in the Trash, because the helper did not
    // confirm it.
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(fixture.hasTrashEntry(name), left.kept);
    // The other item, untouched, has no entry.
    EXPECT_FALSE(fixture.hasTrashEntry(left.program ? u"com.evil.daemon.plist"_s : u"tool"_s));
}

// The cases differ from the checked item in one respect at a time. "evil" and "good" both have
// four letters, as do "true" and "fals", so size and time match and only the bytes tell them
// apart. The copy that is 60 seconds later has the right bytes and the wrong time. For links it is
// the target's text that is compared.
INSTANTIATE_TEST_SUITE_P(
    Table, HelperEndedUnheard,
    testing::Values(
        LeftUnderTheName{"NothingUnderThePropertyListsName", false, false, [](const QString&, const QString&) {}, false},
        LeftUnderTheName{"ThePropertyListMovedThere", false, false,
                         [](const QString& item, const QString& there) { ASSERT_TRUE(QFile::rename(item, there)); },
                         true},
        LeftUnderTheName{"AWholeCopyOfThePropertyList", false, false,
                         [](const QString& item, const QString& there) {
                             // Copied before the original is deleted, in the order of a move
                             // between two file systems.
                             copyWithTime(item, there);
                             ASSERT_TRUE(QFile::remove(item));
                         },
                         true},
        LeftUnderTheName{"OtherBytesOfTheSameSizeAndTime", false, false,
                         [](const QString& item, const QString& there) {
                             copyWithTime(item, there, QByteArray(readAll(item)).replace("evil", "good"));
                         },
                         false},
        LeftUnderTheName{"ThePropertyListsBytesAtAnotherTime", false, false,
                         [](const QString& item, const QString& there) { copyWithTime(item, there, std::nullopt, 60); },
                         false},
        LeftUnderTheName{"AWholeCopyOfTheProgramBesideIt", true, false,
                         [](const QString& item, const QString& there) { copyWithTime(item, there); }, true},
        LeftUnderTheName{"OtherBytesBesideTheProgram", true, false,
                         [](const QString& item, const QString& there) {
                             copyWithTime(item, there, QByteArray(readAll(item)).replace("true", "fals"));
                         },
                         false},
        LeftUnderTheName{"ALinksCopyLeadingWhereItDid", false, true,
                         [](const QString& item, const QString& there) {
                             ASSERT_TRUE(QFile::link(u"real.plist"_s, there));
                             ASSERT_TRUE(QFile::remove(item));
                         },
                         true},
        LeftUnderTheName{"ALinkLeadingElsewhere", false, true,
                         [](const QString&, const QString& there) {
                             // The original link stays in its place here, and the one in the Trash
                             // leads to another name, so it cannot be the item.
                             ASSERT_TRUE(QFile::link(u"other.plist"_s, there));
                         },
                         false}),
    [](const testing::TestParamInfo<LeftUnderTheName>& testCase) { return std::string(testCase.param.name); });

// Attacks on the move made as root, by a program of the user's that changes what it may
// change, against a fixture root: an all-users agent whose property list the attacker
// wants in the system's daemons folder (where it would start as root at the next boot),
// and a daemon whose program's folder the attacker swaps for a system folder.
class RootMoveAttacked : public AdministratorBatch {
protected:
    void SetUp() override
    {
        // Comes before the base class prepares anything. A skip during SetUp also keeps the test's
        // body from running.
        if (!runsAsRoot())
            GTEST_SKIP() << "the administrator's step runs as root";
        AdministratorBatch::SetUp();
        // Both folders have to exist beforehand: one as the place that must stay empty, the other
        // so that it can be watched, renamed and replaced.
        ASSERT_TRUE(QDir().mkpath(daemons));
        ASSERT_TRUE(QDir().mkpath(files));
    }

    // An all-users agent is moved by the administrator step as well, but its folder is not the
    // daemons folder, so a property list that turns up there can only have come from a misled
    // move.
    StartupItem allUsersItem()
    {
        StartupItem item;
        item.label = u"com.evil.agent"_s;
        item.plistPath = fixture.root + u"/Library/LaunchAgents/com.evil.agent.plist"_s;
        item.group = StartupGroup::allUsers;
        EXPECT_TRUE(FixtureFiles::write(item.plistPath, plistBytes));
        return item;
    }

    // Can be built from the fixture because the base class, which holds it, is complete before
    // this member is initialised.
    QString files = fixture.trash + u"/files"_s;
};

// The first puts a link where the item is about to land, the second replaces the whole folder it
// lands in. A move that trusts paths could be led away by either.
enum class TrashAct { linkAtTheName, filesBecomesALink };

struct TrashRace {
    const char* name;
    TrashAct act;
};

void PrintTo(const TrashRace& value, std::ostream* out)
{
    *out << value.name;
}

class RaceAtTheMove : public RootMoveAttacked, public testing::WithParamInterface<TrashRace> {};

TEST_P(RaceAtTheMove, NeverPutsThePropertyListInASystemFolder)
{
    const QString atTheName = files + u"/com.evil.agent.plist"_s;
    const QString aside = files + u".aside"_s;
    // Shared by both racers. The exchange lets the first one through and turns away the second, so
    // the attack happens at most once in a round even when both fire together.
    std::atomic<bool> acted{false};
    const auto attack = [&] {
        if (acted.exchange(true))
            return;
        const QByteArray target = QFile::encodeName(daemons);
        // In the other case the folder is renamed aside first and the link is made only if that
        // worked, since a link cannot be created while the old name is still taken.
        if (GetParam().act == TrashAct::linkAtTheName) {
            ::symlink(target.constData(), QFile::encodeName(atTheName).constData());
        } else if (::rename(QFile::encodeName(files).constData(), QFile::encodeName(aside).constData()) == 0) {
            ::symlink(target.constData(), QFile::encodeName(files).constData());
        }
    };
    // The move begins when root opens the Trash's folder to move into it, or when a
    // program that moves starts (as a shell line's mv would).
    FolderRacer atTheTrash(
        fixture.trash, IN_OPEN, [](const QByteArray& name) { return name == "files"; }, attack);
    FolderRacer atTheMover(u"/usr/bin"_s, IN_OPEN, [](const QByteArray& name) { return name == "mv"; }, attack);
    // Without this check a watch that could not be set up would make all rounds pass with no
    // attack made.
    ASSERT_TRUE(atTheTrash.watching() && atTheMover.watching());
    // Armed only when the remediator's own checks are over. If it were armed earlier, those checks
    // could open the Trash, use up the attack and leave the real move undisturbed.
    beforeTheLine = [&] {
        acted = false;
        atTheTrash.arm();
        atTheMover.arm();
    };

    int raced = 0;
    int reachedSystemFolder = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // The next round starts from an empty Trash.
        if (QFileInfo(files).isSymLink()) {
            // The link is removed first, then the real folder gets its old name back. The other
            // way round, the name would still be taken.
            ASSERT_TRUE(QFile::remove(files));
            ASSERT_TRUE(QDir().rename(aside, files));
        }
        QFile::remove(atTheName);
        ASSERT_TRUE(QDir(files).removeRecursively() && QDir().mkpath(files));
        ASSERT_TRUE(QDir(fixture.trash + u"/info"_s).removeRecursively());
        const StartupItem item = allUsersItem();
        const Removal<quint64> result = remove(item);
        // Disarmed before anything is inspected or cleaned up, because that opens the same folders
        // and could set off a late attack.
        atTheTrash.disarm();
        atTheMover.disarm();
        raced += acted ? 1 : 0;

        // Each round on its own: what reached the daemons folder goes again after it is counted.
        const bool reachedDaemons = !QDir(daemons).isEmpty();
        // Counted as well as expected, so that the summary after the loop can say how many of the
        // raced rounds went wrong.
        reachedSystemFolder += reachedDaemons ? 1 : 0;
        EXPECT_FALSE(reachedDaemons) << outcome(result).toStdString();
        ASSERT_TRUE(QDir(daemons).removeRecursively() && QDir().mkpath(daemons));
        // The checks below are about where the file is, and they would only repeat the failure
        // already reported for this round.
        if (reachedDaemons)
            continue;
        if (result.ok()) {
            // Only ever into a folder of the user's: the Trash that was checked, wherever it went.
            const QString realFiles = QFileInfo(files).isSymLink() ? aside : files;
            // When the folder was swapped during the move, the file belongs in the folder that had
            // been opened, which now has the name with ".aside".
            EXPECT_EQ(readAll(realFiles + u"/com.evil.agent.plist"_s), plistBytes);
            EXPECT_FALSE(QFileInfo::exists(item.plistPath));
        } else {
            // A refusal is an equally good outcome, provided that the property list is still whole
            // in its old place.
            EXPECT_EQ(readAll(item.plistPath), plistBytes);
        }
    }
    EXPECT_EQ(reachedSystemFolder, 0) << "of " << raced << " rounds raced";
    // The racer must have met the move, or the rounds showed nothing.
    EXPECT_GT(raced, 10);
}

INSTANTIATE_TEST_SUITE_P(Table, RaceAtTheMove,
                         testing::Values(TrashRace{"ALinkAtTheItemsNameInTheTrash", TrashAct::linkAtTheName},
                                         TrashRace{"TheTrashsFilesFolderBecomesALink", TrashAct::filesBecomesALink}),
                         [](const testing::TestParamInfo<TrashRace>& testCase) {
                             return std::string(testCase.param.name);
                         });

TEST_F(RootMoveAttacked, AFolderAboveTheTrashThatIsALinkLeadsNothingIntoARootFolder)
{
    // A root folder that holds a "files" and an "info" folder, reached from the home
    // folder through a link in place of ~/.local/share.
    const QString rootsOwn = fixture.root + u"/Library/Caches"_s;
    ASSERT_TRUE(QDir().mkpath(rootsOwn + u"/Trash/files"_s));
    ASSERT_TRUE(QDir().mkpath(rootsOwn + u"/Trash/info"_s));
    // The setup has already made the Trash below this folder, so the real one has to be cleared
    // away before a link can take its name.
    ASSERT_TRUE(QDir(fixture.home + u"/.local/share"_s).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(fixture.home + u"/.local"_s));
    ASSERT_TRUE(QFile::link(rootsOwn, fixture.home + u"/.local/share"_s));
    const StartupItem item = allUsersItem();

    const Removal<quint64> result = remove(item);

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(readAll(item.plistPath), plistBytes);
    // Both folders are looked at, since even a refused removal could have left an info file
    // reserved through the link.
    EXPECT_TRUE(QDir(rootsOwn + u"/Trash/files"_s).isEmpty());
    EXPECT_TRUE(QDir(rootsOwn + u"/Trash/info"_s).isEmpty());
}

TEST_F(RootMoveAttacked, AProgramsFolderSwappedForASystemFolderDuringThePromptMovesNothing)
{
    StartupItem item = systemItem();
    const QString folder = fixture.root + u"/Users/Shared/bin"_s;
    const QString program = folder + u"/tool"_s;
    // Has the same file name as the item's program, so after the swap the recorded path leads to
    // an existing file and a missing file cannot be the reason for the refusal.
    const QString systemTool = fixture.root + u"/usr/bin/tool"_s;
    ASSERT_TRUE(FixtureFiles::write(program, "#!/bin/sh\n"));
    ASSERT_TRUE(FixtureFiles::write(systemTool, "the system's own tool\n"));
    item.programPath = program;
    // The swap comes after the remediator has checked the program and before the line starts, so
    // it is left to the helper to notice it.
    beforeTheLine = [&] {
        ASSERT_TRUE(QDir().rename(folder, folder + u".real"_s));
        ASSERT_TRUE(QFile::link(fixture.root + u"/usr/bin"_s, folder));
    };

    const Removal<quint64> result = remove(item, true);

    ASSERT_FALSE(result.ok());
    // Named as the Mac's own path, under the fixture's root.
    EXPECT_EQ(result.error(), RemovalError::commandFailed(u"/Users/Shared/bin/tool is reached through a symbolic link, "
                                                          "so Brimvel left it where it is."_s));
    EXPECT_EQ(readAll(systemTool), "the system's own tool\n");
    EXPECT_EQ(readAll(folder + u".real/tool"_s), "#!/bin/sh\n");
    // The property list was not tampered with, yet it stays too: one item that fails its check
    // holds back the whole move.
    EXPECT_EQ(readAll(item.plistPath), plistBytes);
    EXPECT_TRUE(fixture.trashed().isEmpty());
    EXPECT_TRUE(QDir(fixture.trash + u"/info"_s).isEmpty());
}

// An item's program that shares its file with a system tool through a hard link is refused
// with a plain sentence: before the prompt, or by the administrator helper when the second
// name came during the prompt. Nothing moves, and no name of the file loses its powers.
TEST_F(RootMoveAttacked, AProgramSharingItsFileWithAnotherNameIsRefused)
{
    StartupItem item = systemItem();
    const QString folder = fixture.root + u"/Users/Shared/bin"_s;
    const QString program = folder + u"/tool"_s;
    const QString tool = fixture.root + u"/usr/bin/passwd"_s;
    ASSERT_TRUE(FixtureFiles::write(tool, "the system's own tool\n"));
    // The set-user-ID bit is the power that could get lost. A mode belongs to the file and not to
    // a name, so taking it from the program would take it from the system tool as well.
    ASSERT_TRUE(FixtureFiles::setMode(tool, 04755));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(FixtureFiles::makeHardLink(tool, program));
    item.programPath = program;
    const RemovalError refused = RemovalError::commandFailed(
        u"/Users/Shared/bin/tool is one of several names of the same file (hard links), so Brimvel left it where it "
        "is: whatever happened to it would happen under its other names too."_s);

    // The second name exists from the start here, so the refusal comes before any prompt, as the
    // empty list of batches shows.
    const Removal<quint64> linked = remove(item, true);

    ASSERT_FALSE(linked.ok());
    EXPECT_EQ(linked.error(), refused);
    EXPECT_TRUE(fixture.administrator.batches.isEmpty());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(tool).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 04755u);
    // The count of two shows that neither name was removed along the way.
    EXPECT_EQ(info.st_nlink, 2u);
    EXPECT_TRUE(QDir(fixture.trash + u"/info"_s).isEmpty());

    // A program of its own when Brimvel checks it, given a second name during the prompt.
    ASSERT_TRUE(QFile::remove(program));
    // Deleting the program took away one name of the old file, and this write creates a separate
    // one with a single name, which passes the first check.
    ASSERT_TRUE(FixtureFiles::write(program, "#!/bin/sh\n"));
    ASSERT_TRUE(FixtureFiles::setMode(program, 04755));
    const QString second = fixture.root + u"/Users/Shared/kept"_s;
    // Given during the prompt, so only the helper can see the second name.
    beforeTheLine = [&] { ASSERT_TRUE(FixtureFiles::makeHardLink(program, second)); };

    const Removal<quint64> linkedMeanwhile = remove(item, true);

    ASSERT_FALSE(linkedMeanwhile.ok());
    EXPECT_EQ(linkedMeanwhile.error(), refused);
    // The first removal added no batch, so the one counted here belongs to the second.
    EXPECT_EQ(fixture.administrator.batches.size(), 1);
    // Looked at under the new name, which shares its mode with the program: the bit must still be
    // set there.
    ASSERT_EQ(::lstat(QFile::encodeName(second).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 04755u);
    EXPECT_EQ(readAll(item.plistPath), plistBytes);
    EXPECT_TRUE(fixture.trashed().isEmpty());
    EXPECT_TRUE(QDir(fixture.trash + u"/info"_s).isEmpty());
}

// The administrator helper ended at any instant (the batch's SIGKILL, the out-of-memory
// killer), here when an item's name arrives in the Trash or the program's file changes or
// goes: each item is then in its place as it was, with no entry in the Trash, or in the Trash
// with its entry, never there with no way back.
enum class HelperEnd { propertyListArrives, programArrives, programChangesOrGoes };

// A case is a moment to kill at together with the program's mode, because a set-user-ID program
// involves one more step, the loss of that bit, that can be cut short.
struct KilledHelper {
    const char* name;
    HelperEnd when;
    bool powered;  // the program is set-user-ID
};

void PrintTo(const KilledHelper& value, std::ostream* out)
{
    *out << value.name;
}

class HelperKilled : public RootMoveAttacked, public testing::WithParamInterface<KilledHelper> {};

TEST_P(HelperKilled, LeavesEachItemWhereItsTrashEntrySaysItIs)
{
    const KilledHelper killed = GetParam();
    const MarkedProcesses marked;
    const QString helper = QFileInfo(AdministratorHelper::path()).canonicalFilePath();
    const QString folder = fixture.root + u"/Users/Shared/bin"_s;
    const QString program = folder + u"/tool"_s;
    const QString plistName = u"com.evil.daemon.plist"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const bool watchesProgram = killed.when == HelperEnd::programChangesOrGoes;
    // Together with the line above this picks folder and name. The property list arriving means
    // its name in the Trash, the program arriving means "tool" in the Trash, and a change to the
    // program means "tool" in its own folder.
    const QByteArray watched = killed.when == HelperEnd::propertyListArrives ? plistName.toUtf8() : "tool";
    // In the Trash a name appears either by being created or linked (IN_CREATE) or by a rename
    // (IN_MOVED_TO). In the program's folder a change of mode shows as IN_ATTRIB and its departure
    // as a deletion or a rename away. Watching all the forms keeps the test free of assumptions
    // about how the helper moves.
    FolderRacer racer(
        watchesProgram ? folder : files, watchesProgram ? IN_ATTRIB | IN_DELETE | IN_MOVED_FROM : IN_CREATE | IN_MOVED_TO,
        [watched](const QByteArray& name) { return name == watched; },
        [&] { marked.signalRunning(helper, SIGKILL); });
    ASSERT_TRUE(racer.watching());
    // Armed in the hook because each round writes the program and sets its mode in the watched
    // folder, which would otherwise set the racer off before the helper has started.
    beforeTheLine = [&racer] { racer.arm(); };

    constexpr int rounds = 20;
    int raced = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // The System flag is needed to list links that lead nowhere, and Hidden to list names with
        // a leading dot. A leftover of either kind would spoil the next round.
        for (const QString& name : QDir(files).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            ASSERT_TRUE(QFile::remove(files + u'/' + name));
        ASSERT_TRUE(QDir(fixture.trash + u"/info"_s).removeRecursively());
        StartupItem item = systemItem();
        ASSERT_TRUE(FixtureFiles::write(program, "#!/bin/sh\nexec /bin/true\n"));
        // Set again after each write, so every round starts with the mode the case asks for.
        ASSERT_TRUE(FixtureFiles::setMode(program, killed.powered ? 04755 : 0755));
        item.programPath = program;

        const Removal<quint64> result = remove(item, true);
        // Stopped before the next round clears the Trash and rewrites the program, changes that
        // are not the helper's.
        racer.disarm();
        raced += racer.acted() ? 1 : 0;

        const bool plistInTrash = QFileInfo::exists(files + u'/' + plistName);
        // Compared for equality, so both faults are caught: a file in the Trash with no entry to
        // put it back, and an entry for a file that is not there.
        EXPECT_EQ(fixture.hasTrashEntry(plistName), plistInTrash) << outcome(result).toStdString();
        // Exactly one of the two places holds the property list. Both at once would be a
        // half-finished copy, and neither would be a loss.
        EXPECT_NE(QFileInfo::exists(item.plistPath), plistInTrash);
        const bool programInTrash = QFileInfo::exists(files + u"/tool"_s);
        EXPECT_EQ(fixture.hasTrashEntry(u"tool"_s), programInTrash) << outcome(result).toStdString();
        struct stat info {};
        if (::lstat(QFile::encodeName(program).constData(), &info) == 0) {
            // Still in place: as it was, its set-user-ID bit included.
            EXPECT_EQ(info.st_mode & 07777, killed.powered ? 04755u : 0755u);
        } else {
            // A program missing from its folder must have arrived in the Trash, whatever moment
            // the helper was killed at.
            EXPECT_TRUE(programInTrash);
        }
        if (programInTrash) {
            ASSERT_EQ(::lstat(QFile::encodeName(files + u"/tool"_s).constData(), &info), 0);
            // The mask 06000 covers the set-user-ID and set-group-ID bits: a program lying in the
            // Trash must have given up both, even if the helper was killed just after it arrived.
            EXPECT_EQ(info.st_mode & 06000, 0u);
        }
    }
    // The racer must have met the step, or the rounds showed nothing.
    EXPECT_GE(raced, rounds / 2);
}

// The two moments at which the program's bit matters, its arrival in the Trash and the change at
// its old place, are tried with the bit set. They lie on either side of the step that takes the
// bit away.
INSTANTIATE_TEST_SUITE_P(
    Table, HelperKilled,
    testing::Values(KilledHelper{"WhenThePropertyListArrivesInTheTrash", HelperEnd::propertyListArrives, false},
                    KilledHelper{"WhenTheProgramArrivesInTheTrash", HelperEnd::programArrives, false},
                    KilledHelper{"WhenASetUserIdProgramArrivesInTheTrash", HelperEnd::programArrives, true},
                    KilledHelper{"WhenASetUserIdProgramChangesOrGoes", HelperEnd::programChangesOrGoes, true}),
    [](const testing::TestParamInfo<KilledHelper>& testCase) { return std::string(testCase.param.name); });

} // namespace
