#include "RemediatorFixture.h"
#include "shared/Sha256.h"
#include "shared/ShellQuote.h"
#include "shared/StartupCommands.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

const QString launchctl = u"/bin/launchctl"_s;

ProtectionFinding launchFinding(const StartupItem& item, const QString& hash)
{
    return ProtectionFinding(ProtectionSource::LaunchItem{item}, {ProtectionRule::d1}, hash);
}

class StartupItemRemoval : public ::testing::Test {
protected:
    RemediatorFixture fixture;
    QString agents = fixture.home + u"/Library/LaunchAgents"_s;
    QString daemons = fixture.root + u"/Library/LaunchDaemons"_s;
    QByteArray plistBytes = "<plist><dict><key>Label</key><string>com.evil.agent</string></dict></plist>\n";

    StartupItem userItem(const QString& name = u"com.evil.agent.plist"_s)
    {
        StartupItem item;
        item.label = u"com.evil.agent"_s;
        item.plistPath = agents + u'/' + name;
        item.group = StartupGroup::yourAccount;
        EXPECT_TRUE(FixtureFiles::write(item.plistPath, plistBytes));
        return item;
    }
    StartupItem systemItem(const QString& name = u"com.evil.daemon.plist"_s)
    {
        StartupItem item;
        item.label = u"com.evil.daemon"_s;
        item.plistPath = daemons + u'/' + name;
        item.group = StartupGroup::system;
        EXPECT_TRUE(FixtureFiles::write(item.plistPath, plistBytes));
        return item;
    }
    Removal<quint64> remove(const StartupItem& item, bool alsoTrashProgram = false,
                            std::optional<QString> hash = std::nullopt)
    {
        const ProtectionRemediator remediator(fixture.deps());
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
    EXPECT_EQ(result.value(), quint64(plistBytes.size()) + 1000);
    EXPECT_EQ(fixture.tools->argumentsOf(launchctl),
              (QList<QStringList>{{u"bootout"_s, u"gui/501"_s, item.plistPath},
                                  {u"disable"_s, u"gui/501/com.evil.agent"_s}}));
    for (const RecordingToolRunner::Call& call : fixture.tools->calls)
        EXPECT_GT(call.timeLimit, 0.0);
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
    fixture.tools->answer = [](const RecordingToolRunner::Call& call) {
        if (call.arguments.value(0) == u"bootout"_s)
            return ToolResult{5, {}, "Boot-out failed: 5: Input/output error\n"};
        return ToolResult{0, {}, {}};
    };
    EXPECT_TRUE(remove(item).ok());

    const StartupItem again = userItem();
    fixture.tools->answer = [](const RecordingToolRunner::Call& call) {
        if (call.arguments.value(0) == u"disable"_s)
            return ToolResult{113, {}, {}};
        return ToolResult{0, {}, {}};
    };
    const Removal<quint64> refused = remove(again);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), RemovalError::commandFailed(u"launchctl failed (113)"_s));
    EXPECT_TRUE(QFileInfo::exists(again.plistPath));
}

TEST_F(StartupItemRemoval, LaunchctlThatDoesNotFinishStopsTheRemoval)
{
    const StartupItem item = userItem();
    fixture.tools->answer = [](const RecordingToolRunner::Call&) { return ToolResult{std::nullopt, {}, {}}; };
    const Removal<quint64> result = remove(item);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, RemovalError::Case::commandFailed);
    EXPECT_EQ(fixture.tools->calls.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(item.plistPath));
}

TEST_F(StartupItemRemoval, ChangedOrDeletedPropertyListIsRefusedBeforeAnythingRuns)
{
    const StartupItem item = userItem();
    const Removal<quint64> changed = remove(item, false, Sha256::hex("older bytes"));
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.error(), RemovalError::changedSinceScan());

    QFile::remove(item.plistPath);
    const Removal<quint64> deleted = remove(item);
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.error(), RemovalError::changedSinceScan());
    EXPECT_TRUE(fixture.tools->calls.isEmpty());
    EXPECT_TRUE(fixture.remover.targets.isEmpty());
}

TEST_F(StartupItemRemoval, PipeInPlaceOfThePropertyListIsNotWaitedOn)
{
    StartupItem item = userItem();
    QFile::remove(item.plistPath);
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
    const Removal<quint64> result = remove(item);
    ASSERT_TRUE(result.ok()) << outcome(result).toStdString();
    EXPECT_TRUE(QFileInfo(fixture.trash + u"/files/com.evil.agent.plist"_s).isSymLink());
    EXPECT_EQ(readAll(real), plistBytes);
}

TEST_F(StartupItemRemoval, PropertyListSwappedWhileLaunchctlRunsIsLeftInPlace)
{
    const StartupItem item = userItem();
    const QByteArray planted = "another file under the same name\n";
    fixture.tools->answer = [&](const RecordingToolRunner::Call& call) {
        if (call.arguments.value(0) == u"disable"_s) {
            QFile::rename(item.plistPath, fixture.dir.filePath(u"kept-aside.plist"_s));
            FixtureFiles::write(item.plistPath, planted);
        }
        return ToolResult{0, {}, {}};
    };
    const Removal<quint64> result = remove(item);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), RemovalError::changedSinceScan());
    EXPECT_EQ(readAll(item.plistPath), planted);
    EXPECT_TRUE(fixture.trashed().isEmpty());
}

TEST_F(StartupItemRemoval, MissingLaunchctlGivesThePlainErrorAndChangesNothing)
{
    const StartupItem item = userItem();
    ProtectionRemediator::Deps deps = fixture.deps();
    deps.toolExists = [](const QString&) { return false; };
    const Removal<quint64> result = QCoro::waitFor(ProtectionRemediator(deps).remove(
        launchFinding(item, Sha256::hex(plistBytes)), false, QDateTime::currentDateTimeUtc()));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), RemovalError::commandFailed(StartupCommands::launchctlMissingText()));
    EXPECT_TRUE(fixture.tools->calls.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(item.plistPath));

    // An item launchctl is not asked about goes straight to the Trash.
    StartupItem unreadable = item;
    unreadable.isUnreadable = true;
    const Removal<quint64> moved = QCoro::waitFor(ProtectionRemediator(deps).remove(
        launchFinding(unreadable, Sha256::hex(plistBytes)), false, QDateTime::currentDateTimeUtc()));
    EXPECT_TRUE(moved.ok()) << outcome(moved).toStdString();
    EXPECT_FALSE(QFileInfo::exists(item.plistPath));
}

struct SkipCase {
    const char* name;
    QString label;
    bool unreadable;
    bool expected;
};

void PrintTo(const SkipCase& value, std::ostream* out)
{
    *out << value.name;
}

class SkipsDisable : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkipsDisable, FollowsTheSystemFoldersAndTheLabel)
{
    RemediatorFixture fixture;
    ASSERT_TRUE(FixtureFiles::write(fixture.root + u"/System/Library/LaunchDaemons/com.apple.thing.plist"_s, "x"));
    ASSERT_TRUE(
        FixtureFiles::write(fixture.root + u"/Library/Apple/System/Library/LaunchAgents/com.apple.other.plist"_s, "x"));
    StartupItem item;
    item.label = GetParam().label;
    item.isUnreadable = GetParam().unreadable;
    EXPECT_EQ(ProtectionRemediator(fixture.deps()).skipsDisable(item), GetParam().expected);
}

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
// that only writes down the words it was given.
class AdministratorBatch : public StartupItemRemoval {
protected:
    QString recorder = fixture.dir.filePath(u"launchctl-recorder"_s);
    QString record = fixture.dir.filePath(u"launchctl-words"_s);

    void SetUp() override
    {
        ASSERT_TRUE(FixtureFiles::write(recorder, "#!/bin/sh\nfor word in \"$@\"; do printf '%s\\0' \"$word\"; done >> \"$0.words\"\n"
                                                  "printf '\\n\\0' >> \"$0.words\"\n"));
        ASSERT_TRUE(FixtureFiles::setMode(recorder, 0755));
        record = recorder + u".words"_s;
        fixture.administrator.onBatch = [this](const QStringList& lines) {
            QList<CommandResult> results;
            for (QString line : lines) {
                line.replace(ShellQuote::quote(launchctl), ShellQuote::quote(recorder));
                QProcess shell;
                shell.setWorkingDirectory(fixture.dir.path());
                shell.start(u"/bin/sh"_s, {u"-c"_s, line});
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
        QList<QStringList> runs{{}};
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
    const StartupItem item = systemItem();
    ASSERT_TRUE(FixtureFiles::write(fixture.trash + u"/files/com.evil.daemon.plist"_s, "older"));
    ASSERT_TRUE(FixtureFiles::write(fixture.trash + u"/files/com.evil.daemon 2.plist"_s, "older"));

    const Removal<quint64> result = remove(item);

    ASSERT_TRUE(result.ok()) << outcome(result).toStdString();
    EXPECT_EQ(result.value(), quint64(plistBytes.size()));
    ASSERT_EQ(fixture.administrator.batches.size(), 1);
    EXPECT_EQ(fixture.administrator.batches[0].size(), 1);
    EXPECT_TRUE(fixture.tools->calls.isEmpty());
    EXPECT_EQ(recorded(), (QList<QStringList>{{u"bootout"_s, u"system"_s, item.plistPath},
                                              {u"disable"_s, u"system/com.evil.daemon"_s}}));
    EXPECT_FALSE(QFileInfo::exists(item.plistPath));
    EXPECT_EQ(fixture.trashedContents(u"com.evil.daemon 3.plist"_s), plistBytes);
    EXPECT_TRUE(fixture.hasTrashEntry(u"com.evil.daemon 3.plist"_s));
}

TEST_F(AdministratorBatch, FailingDisableLeavesTheItemAndNoMarker)
{
    const StartupItem item = systemItem();
    ASSERT_TRUE(FixtureFiles::write(recorder, "#!/bin/sh\n[ \"$1\" = disable ] && { echo 'Not privileged' >&2; exit 1; }\nexit 0\n"));
    const Removal<quint64> result = remove(item);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, RemovalError::Case::commandFailed);
    EXPECT_TRUE(QFileInfo::exists(item.plistPath));
    EXPECT_TRUE(fixture.trashed().isEmpty());
}

TEST_F(AdministratorBatch, TrashThatIsALinkStopsAfterTheMarker)
{
    const StartupItem item = systemItem();
    const QString elsewhere = fixture.dir.filePath(u"elsewhere"_s);
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(fixture.trash));
    ASSERT_TRUE(QFile::link(elsewhere, fixture.trash + u"/files"_s));
    const Removal<quint64> result = remove(item);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), RemovalError::trashFailed());
    EXPECT_TRUE(QFileInfo::exists(item.plistPath));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

struct HostileName {
    const char* name;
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
    StartupItem item = systemItem(GetParam().fileName);
    item.label = GetParam().label;
    const QString program = fixture.root + u"/Users/Shared/"_s + GetParam().fileName + u".bin"_s;
    ASSERT_TRUE(FixtureFiles::write(program, 7));
    item.programPath = program;

    const Removal<quint64> result = remove(item, true);

    ASSERT_TRUE(result.ok()) << outcome(result).toStdString();
    EXPECT_EQ(recorded(), (QList<QStringList>{{u"bootout"_s, u"system"_s, item.plistPath},
                                              {u"disable"_s, u"system/"_s + item.label}}));
    QStringList expected{QFileInfo(item.plistPath).fileName(), QFileInfo(program).fileName()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fixture.trashed(), expected);
    // Nothing the names held was run: no file was made by them anywhere in the test folder.
    EXPECT_FALSE(QFileInfo::exists(fixture.dir.filePath(u"pwned"_s)));
    EXPECT_FALSE(QFileInfo::exists(u"pwned"_s));
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileNames,
    ::testing::Values(HostileName{"apostrophe", u"it's.plist"_s, u"it's"_s},
                      HostileName{"command_substitution", u"$(touch pwned).plist"_s, u"$(touch pwned)"_s},
                      HostileName{"backticks", u"`touch pwned`.plist"_s, u"a`touch pwned`b"_s},
                      HostileName{"blanks", u"two  words\there.plist"_s, u"two  words"_s},
                      HostileName{"line_feed", u"line\ntouch pwned.plist"_s, u"x\ntouch pwned"_s},
                      HostileName{"quote_break", u"a'; touch pwned; echo '.plist"_s, u"a'; touch pwned; '"_s}));

class AdministratorOutcome : public StartupItemRemoval {};

TEST_F(AdministratorOutcome, CancelledPromptChangesNothing)
{
    const StartupItem item = systemItem();
    fixture.administrator.onBatch = [](const QStringList&) {
        return Fallible<QList<CommandResult>>(Failure{PrivilegedHelperError::domain, -128, u"User canceled."_s});
    };
    const Removal<quint64> result = remove(item);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), RemovalError::commandFailed(u"Cancelled"_s));
    EXPECT_TRUE(QFileInfo::exists(item.plistPath));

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

    fixture.administrator.onBatch = [](const QStringList&) { return Fallible<QList<CommandResult>>(QList<CommandResult>{}); };
    EXPECT_EQ(remove(item).error(), RemovalError::commandFailed(u"launchctl did not run"_s));

    fixture.administrator.onBatch = [](const QStringList&) {
        return Fallible<QList<CommandResult>>(QList<CommandResult>{{1, u"brimvel-disabled\n"_s, {}}});
    };
    EXPECT_EQ(remove(item).error(), RemovalError::trashFailed());

    fixture.administrator.onBatch = [](const QStringList&) {
        return Fallible<QList<CommandResult>>(QList<CommandResult>{{3, u"  Bootstrap failed  \n"_s, {}}});
    };
    EXPECT_EQ(remove(item).error(), RemovalError::commandFailed(u"Bootstrap failed"_s));
    EXPECT_TRUE(QFileInfo::exists(item.plistPath));
}

TEST_F(AdministratorOutcome, UnreadableItemLineBeginsWithTheMarkerAndTheTrashCheck)
{
    StartupItem item = systemItem();
    item.isUnreadable = true;
    const ProtectionRemediator remediator(fixture.deps());
    const QString line = remediator.administratorLine({}, {item.plistPath});
    const QString trashFiles = ShellQuote::quote(fixture.trash + u"/files"_s);
    EXPECT_TRUE(line.startsWith(u"echo brimvel-disabled && [ -d "_s + trashFiles + u" ] && [ ! -L "_s + trashFiles + u" ]"_s))
        << line.toStdString();
}

} // namespace
