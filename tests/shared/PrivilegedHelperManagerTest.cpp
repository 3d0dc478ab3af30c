#include "shared/RunnerPrinters.h"
#include "platform/AdministratorHelper.h"
#include "shared/PrivilegedHelperManager.h"

#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "UserFileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <ostream>

#include <gtest/gtest.h>

namespace {

using Elevate = std::function<Fallible<PrivilegedBatch::Elevation>(const QString&, const QStringList&)>;

// A runner whose elevator runs our administrator helper as it is, as the current user (or
// fakes a refusal), and remembers the helper arguments it saw. The temporary folder is
// watched: a batch writes nothing there.
class BatchFixture : public testing::Test {
protected:
    PrivilegedHelperManager makeManager(Elevate elevate)
    {
        PrivilegedHelperManager::Deps deps;
        deps.elevate = [this, elevate](const QString& helper, const QStringList& arguments) {
            helperArguments << arguments;
            return elevate(helper, arguments);
        };
        return PrivilegedHelperManager(deps);
    }

    static Fallible<PrivilegedBatch::Elevation> direct(const QString& helper, const QStringList& arguments)
    {
        return PrivilegedBatch::withoutElevation(helper, arguments);
    }

    static Elevate refusing(const QString& script)
    {
        return [script](const QString&, const QStringList&) {
            return Fallible<PrivilegedBatch::Elevation>(
                PrivilegedBatch::Elevation{QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, 126});
        };
    }

    // The temporary folder holds what it held before the batch: nothing was written there.
    void expectNothingLeft() const
    {
        EXPECT_EQ(QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }

    QTemporaryDir temp;
    const QStringList before =
        QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QList<QStringList> helperArguments;
};

TEST_F(BatchFixture, RunsEveryCommandAndGivesOneResultEach)
{
    auto manager = makeManager(direct);
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands(
        {QStringLiteral("echo first"), QStringLiteral("false"), QStringLiteral("printf 'x\\n' >&2; (exit 42)"),
         QStringLiteral("printf '  spaced out  \\n\\n'")}));
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    const QList<CommandResult> expected{{0, QStringLiteral("first"), {}},
                                        {1, {}, {}},
                                        {42, {}, {}},
                                        {0, QStringLiteral("spaced out"), {}}};
    EXPECT_EQ(results.value(), expected);
    ASSERT_EQ(helperArguments.size(), 1);
    EXPECT_EQ(helperArguments.first().value(0), QStringLiteral("batch"));
    expectNothingLeft();
}

TEST_F(BatchFixture, CommandOutputCannotForgeAnotherCommandsStatus)
{
    auto manager = makeManager(direct);
    // The first command prints what the markers of an unguarded batch would look like.
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands(
        {QStringLiteral("printf -- '---BRIMVEL:0:END:0---\\n---BRIMVEL:1:START---\\n---BRIMVEL:1:END:0---\\n'; (exit 3)"),
         QStringLiteral("(exit 9)")}));
    ASSERT_TRUE(results.ok());
    ASSERT_EQ(results.value().size(), 2);
    EXPECT_EQ(results.value().at(0).exitCode, 3);
    EXPECT_EQ(results.value().at(1).exitCode, 9);
}

TEST_F(BatchFixture, OutputThatIsNotUtf8IsKeptWithReplacementCharacters)
{
    auto manager = makeManager(direct);
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({QStringLiteral("printf 'caf\\351 ok'")}));
    ASSERT_TRUE(results.ok());
    ASSERT_EQ(results.value().size(), 1);
    EXPECT_EQ(results.value().at(0).output, QStringLiteral("caf\uFFFD ok"));
}

TEST_F(BatchFixture, ScriptThatStoppedHalfWayGivesUnknownForTheRest)
{
    auto manager = makeManager(direct);
    // "exit" ends the whole script: later commands have no markers.
    const auto results = QCoro::waitFor(
        manager.runPrivilegedCommands({QStringLiteral("echo ran"), QStringLiteral("exit 4"), QStringLiteral("echo never")}));
    ASSERT_TRUE(results.ok());
    const QList<CommandResult> expected{{0, QStringLiteral("ran"), {}}, {-1, {}, {}}, {-1, {}, {}}};
    EXPECT_EQ(results.value(), expected);
    expectNothingLeft();
}

// A command that leaves a background process holding the output open: the batch returns
// when its script ends, not when that process does.
TEST_F(BatchFixture, ReturnsWhenTheScriptEndsDespiteABackgroundChild)
{
    auto manager = makeManager(direct);
    QElapsedTimer timer;
    timer.start();
    const auto results = QCoro::waitFor(
        manager.runPrivilegedCommands({QStringLiteral("sleep 60 &"), QStringLiteral("echo after")}));
    EXPECT_LT(timer.elapsed(), 20'000);
    ASSERT_TRUE(results.ok());
    const QList<CommandResult> expected{{0, {}, {}}, {0, QStringLiteral("after"), {}}};
    EXPECT_EQ(results.value(), expected);
}

// Output without end is cut at the bound; the batch ends and says what happened.
TEST_F(BatchFixture, EndlessOutputIsCutAndTheBatchEnds)
{
    PrivilegedHelperManager::Deps deps;
    deps.elevate = direct;
    deps.maxOutputBytes = 64 * 1024;
    PrivilegedHelperManager manager(deps);
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands(
        {QStringLiteral("echo before"), QStringLiteral("yes"), QStringLiteral("echo never")}));
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    ASSERT_EQ(results.value().size(), 3);
    EXPECT_EQ(results.value().at(0), (CommandResult{0, QStringLiteral("before"), {}}));
    const CommandResult& endless = results.value().at(1);
    EXPECT_EQ(endless.exitCode, -1);
    EXPECT_TRUE(endless.output.startsWith(QStringLiteral("y\ny\n")));
    EXPECT_LE(endless.output.size(), 64 * 1024);
    EXPECT_TRUE(endless.error.contains(QStringLiteral("dropped")));
    EXPECT_EQ(results.value().at(2).exitCode, -1);
    EXPECT_TRUE(results.value().at(2).error.contains(QStringLiteral("did not run")));
    expectNothingLeft();
}

// A command that never ends: the batch stops at its time limit, says which command did
// not finish, keeps what the commands before it gave and runs none after it.
TEST_F(BatchFixture, ACommandThatNeverEndsIsStoppedAtTheBatchTimeLimit)
{
    PrivilegedHelperManager::Deps deps;
    deps.elevate = direct;
    deps.batchTimeLimitSeconds = 2;
    PrivilegedHelperManager manager(deps);
    QElapsedTimer timer;
    timer.start();
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands(
        {QStringLiteral("echo before"), QStringLiteral("echo started; sleep 30 | cat"), QStringLiteral("echo never")}));
    EXPECT_LT(timer.elapsed(), 15'000);
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    ASSERT_EQ(results.value().size(), 3);
    EXPECT_EQ(results.value().at(0), (CommandResult{0, QStringLiteral("before"), {}}));
    const CommandResult& endless = results.value().at(1);
    EXPECT_EQ(endless.exitCode, -1);
    EXPECT_EQ(endless.output, QStringLiteral("started"));
    EXPECT_EQ(endless.error, QStringLiteral("\u201Cecho started; sleep 30 | cat\u201D did not finish within 2 seconds, "
                                            "so Brimvel stopped it."));
    EXPECT_EQ(results.value().at(2).exitCode, -1);
    EXPECT_EQ(results.value().at(2).error,
              QStringLiteral("This command did not run: the batch ran out of time on an earlier command."));
    expectNothingLeft();
}

// A command that not even SIGKILL ends (it waits on a user's file system that never
// answers): the batch still returns, and the command's result names what could not be ended.
TEST_F(BatchFixture, AProcessThatCannotBeEndedIsNamedAndTheBatchReturns)
{
    const QString mountPoint = temp.filePath(QStringLiteral("mounted"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    UserFileSystem fuse(mountPoint);
    if (!fuse.mounted())
        GTEST_SKIP() << fuse.why().toStdString();
    const MarkedProcesses marked;
    PrivilegedHelperManager::Deps deps;
    deps.elevate = direct;
    deps.batchTimeLimitSeconds = 2;
    PrivilegedHelperManager manager(deps);
    // Should the batch wait for ever, the file system gives way after a while.
    QTimer::singleShot(30'000, [&fuse] { fuse.abort(); });
    QElapsedTimer timer;
    timer.start();
    const auto results =
        QCoro::waitFor(manager.runPrivilegedCommands({QStringLiteral("cat ") + mountPoint + QStringLiteral("/file")}));
    EXPECT_LT(timer.elapsed(), 20'000);
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    ASSERT_EQ(results.value().size(), 1);
    EXPECT_EQ(results.value().at(0).exitCode, -1);
    EXPECT_TRUE(results.value().at(0).error.contains(QStringLiteral(" This process could not be stopped: cat (process ")))
        << results.value().at(0).error.toStdString();
    fuse.abort();
}

// A helper that does not end (it is root's and takes no signal from the application, or
// waits where not even SIGKILL reaches it: here, on a user's file system that never
// answers, or asleep where this test may not mount one). The application stops waiting
// for it once the batch's time limit and the grace have passed since its script started,
// and reports what the helper's output told, with a sentence for the rest.
struct UnendedHelper {
    const char* name;
    // What the helper printed before it stopped answering; "T" stands for the batch's token.
    QStringList printed;
    QList<CommandResult> expected;
};

void PrintTo(const UnendedHelper& value, std::ostream* out)
{
    *out << value.name;
}

class HelperThatDoesNotEnd : public BatchFixture, public testing::WithParamInterface<UnendedHelper> {};

TEST_P(HelperThatDoesNotEnd, IsWaitedForUntilTheLimitAndAGraceAndTheResultsSayWhatIsKnown)
{
    const MarkedProcesses marked;
    const QString mountPoint = temp.filePath(QStringLiteral("mounted"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    UserFileSystem fuse(mountPoint);
    const QString hang = fuse.mounted() ? QStringLiteral("exec cat ") + mountPoint + QStringLiteral("/file")
                                        : QStringLiteral("exec sleep 600");
    PrivilegedHelperManager::Deps deps;
    deps.elevate = [&](const QString&, const QStringList& arguments) {
        const QString token = arguments.at(arguments.indexOf(QStringLiteral("--token")) + 1);
        QString printed;
        for (const QString& line : GetParam().printed)
            printed += QString(line).replace(QStringLiteral(":T:"), u':' + token + u':') + u'\n';
        return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::Elevation{
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\"; ") + hang, QStringLiteral("sh"), printed},
            126});
    };
    deps.batchTimeLimitSeconds = 1;
    deps.helperGraceSeconds = 1;
    PrivilegedHelperManager manager(deps);
    // Should the runner wait for ever, the stand-in ends after a while.
    QTimer::singleShot(30'000, [&] {
        fuse.abort();
        for (const int pid : marked.alive())
            ::kill(pid, SIGKILL);
    });
    QElapsedTimer timer;
    timer.start();
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands(
        {QStringLiteral("echo one"), QStringLiteral("echo two"), QStringLiteral("echo three")}));
    EXPECT_LT(timer.elapsed(), 15'000) << "the runner waited past the limit and the grace";
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    EXPECT_EQ(results.value(), GetParam().expected);
    fuse.abort();
}

QStringList markers(int command, const char* output, int status = 0)
{
    return {QStringLiteral("---BRIMVEL:T:%1:START---").arg(command), QString::fromUtf8(output),
            QStringLiteral("---BRIMVEL:T:%1:END:%2---").arg(command).arg(status)};
}

INSTANTIATE_TEST_SUITE_P(
    Table, HelperThatDoesNotEnd,
    testing::Values(
        UnendedHelper{"AfterItsScriptEnded",
                      markers(0, "one") + markers(1, "two") + markers(2, "three", 3),
                      {{0, QStringLiteral("one"), {}},
                       {0, QStringLiteral("two"), {}},
                       {3, QStringLiteral("three"),
                        QStringLiteral("Brimvel's administrator helper did not end within 2 seconds after these "
                                       "commands started, so Brimvel stopped waiting for it.")}}},
        UnendedHelper{"DuringACommand",
                      markers(0, "one") + QStringList{QStringLiteral("---BRIMVEL:T:1:START---"), QStringLiteral("half")},
                      {{0, QStringLiteral("one"), {}},
                       {-1, QStringLiteral("half"),
                        QStringLiteral("\u201Cecho two\u201D had not finished when Brimvel stopped waiting for its "
                                       "administrator helper, which did not end within 2 seconds. It may still be "
                                       "running.")},
                       {-1, {},
                        QStringLiteral("This command had not started when Brimvel stopped waiting for its "
                                       "administrator helper, which did not end within 2 seconds. It may still run.")}}},
        UnendedHelper{"AfterItsTimeLimit",
                      markers(0, "one") + QStringList{QStringLiteral("---BRIMVEL:T:1:START---"), QStringLiteral("half"),
                                                      QStringLiteral("---BRIMVEL:T:TIMEOUT---")},
                      {{0, QStringLiteral("one"), {}},
                       {-1, QStringLiteral("half"),
                        QStringLiteral("\u201Cecho two\u201D did not finish within 1 second, so Brimvel stopped it. "
                                       "Brimvel's administrator helper did not end within 2 seconds after these "
                                       "commands started, so Brimvel stopped waiting for it.")},
                       {-1, {},
                        QStringLiteral("This command did not run: the batch ran out of time on an earlier command.")}}}),
    [](const testing::TestParamInfo<UnendedHelper>& testCase) { return std::string(testCase.param.name); });

TEST_F(BatchFixture, FailingToolStatusWithMarkersStillGivesTheResults)
{
    auto manager = makeManager([](const QString& helper, const QStringList& arguments) {
        return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::Elevation{
            QStringLiteral("/bin/sh"),
            QStringList{QStringLiteral("-c"), QStringLiteral("\"$@\"; exit 1"), QStringLiteral("sh"), helper}
                + arguments,
            126});
    });
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({QStringLiteral("echo done")}));
    ASSERT_TRUE(results.ok());
    EXPECT_EQ(results.value(), (QList<CommandResult>{{0, QStringLiteral("done"), {}}}));
}

struct RefusalRun {
    const char* name;
    const char* toolScript;
    Failure expected;
};

void PrintTo(const RefusalRun& value, std::ostream* out)
{
    *out << value.name;
}

class RefusedBatch : public BatchFixture, public testing::WithParamInterface<RefusalRun> {};

TEST_P(RefusedBatch, FailsWithTheAuthorizationError)
{
    auto manager = makeManager(refusing(QString::fromUtf8(GetParam().toolScript)));
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({QStringLiteral("true")}));
    ASSERT_FALSE(results.ok());
    EXPECT_EQ(results.error(), GetParam().expected);
    ASSERT_EQ(helperArguments.size(), 1);
    expectNothingLeft();
}

const QString helperDomain = QStringLiteral("Brimvel.PrivilegedHelper");

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedBatch,
    testing::Values(
        RefusalRun{"Dismissed", "echo 'Error executing command as another user: Request dismissed' >&2; exit 126",
                   {helperDomain, -128, "Error executing command as another user: Request dismissed"}},
        RefusalRun{"NotAuthorized", "echo 'Error executing command as another user: Not authorized' >&2; exit 127",
                   {helperDomain, 127, "Error executing command as another user: Not authorized"}},
        RefusalRun{"SilentFailure", "exit 127", {helperDomain, 127, "Authorization failed"}},
        // The line run as root found that others could change the helper, and ran nothing.
        RefusalRun{"HelperOthersCouldChange", "echo brimvel-untrusted-helper; exit 1",
                   PrivilegedBatch::untrustedHelper(AdministratorHelper::path())}),
    [](const testing::TestParamInfo<RefusalRun>& testCase) { return std::string(testCase.param.name); });

TEST_F(BatchFixture, ElevatorThatCannotStartFailsWithTheSystemError)
{
    auto manager = makeManager([](const QString&, const QStringList& arguments) {
        return Fallible<PrivilegedBatch::Elevation>(
            PrivilegedBatch::Elevation{QStringLiteral("/nonexistent/pkexec"), arguments, 126});
    });
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({QStringLiteral("true")}));
    ASSERT_FALSE(results.ok());
    EXPECT_EQ(results.error().domain, QStringLiteral("POSIX"));
    EXPECT_EQ(results.error().code, ENOENT);
    expectNothingLeft();
}

TEST_F(BatchFixture, AnElevationRefusedBeforeThePromptRunsNothing)
{
    const QString canary = temp.filePath(QStringLiteral("canary"));
    auto manager = makeManager([](const QString& helper, const QStringList&) {
        return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::untrustedHelper(helper));
    });
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({QStringLiteral("touch '%1'").arg(canary)}));
    ASSERT_FALSE(results.ok());
    EXPECT_EQ(results.error().code, PrivilegedHelperError::untrustedHelper);
    EXPECT_TRUE(results.error().localizedDescription.contains(AdministratorHelper::path()));
    EXPECT_FALSE(QFileInfo::exists(canary));
}

// The script travels in the elevating program's arguments; one the system would not take
// whole is refused before anything runs.
TEST_F(BatchFixture, ABatchTooLongToHandOverFailsBeforeAnyPrompt)
{
    const QString canary = temp.filePath(QStringLiteral("canary"));
    auto manager = makeManager(direct);
    const QString longLine = QStringLiteral("touch '%1' # ").arg(canary) + QString(140 * 1024, u'x');
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({longLine}));
    ASSERT_FALSE(results.ok());
    EXPECT_EQ(results.error().domain, QStringLiteral("POSIX"));
    EXPECT_EQ(results.error().code, E2BIG);
    EXPECT_FALSE(QFileInfo::exists(canary));
}

TEST_F(BatchFixture, EmptyBatchReturnsAtOnceWithoutAPrompt)
{
    auto manager = makeManager(direct);
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({}));
    ASSERT_TRUE(results.ok());
    EXPECT_TRUE(results.value().isEmpty());
    EXPECT_TRUE(helperArguments.isEmpty());
    expectNothingLeft();
}

// However a command's children leave it (a new session, a new process group, a daemon
// with its output closed), nothing the batch started is left running once it returned:
// not at its end, not past its time limit, not after its output was cut, and nothing of
// the runner's own either.
struct EndingRun {
    const char* name;
    QStringList commands;
    int timeLimitSeconds;
    qsizetype maxOutputBytes;
    QList<qint32> exitCodes;
};

void PrintTo(const EndingRun& value, std::ostream* out)
{
    *out << value.name;
}

class BatchThatEnds : public BatchFixture, public testing::WithParamInterface<EndingRun> {};

TEST_P(BatchThatEnds, LeavesNothingItStartedRunning)
{
    const MarkedProcesses marked;
    PrivilegedHelperManager::Deps deps;
    deps.elevate = direct;
    deps.batchTimeLimitSeconds = GetParam().timeLimitSeconds;
    deps.maxOutputBytes = GetParam().maxOutputBytes;
    PrivilegedHelperManager manager(deps);
    QElapsedTimer timer;
    timer.start();
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands(GetParam().commands));
    EXPECT_LT(timer.elapsed(), GetParam().timeLimitSeconds * 1000 + 8'000);
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    QList<qint32> codes;
    for (const CommandResult& result : results.value())
        codes << result.exitCode;
    EXPECT_EQ(codes, GetParam().exitCodes);
    const QList<int> left = marked.leftAfter(1'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchThatEnds,
    testing::Values(
        EndingRun{"ABackgroundChildAtTheEnd", {QStringLiteral("sleep 60 &"), QStringLiteral("echo after")}, 900, 1 << 20,
                  {0, 0}},
        EndingRun{"ACommandThatEndsTheScript", {QStringLiteral("echo ran"), QStringLiteral("exit 4")}, 900, 1 << 20,
                  {0, -1}},
        EndingRun{"ANewSessionPastTheLimit", {QStringLiteral("setsid sleep 60 & sleep 30"), QStringLiteral("true")}, 1,
                  1 << 20, {-1, -1}},
        EndingRun{"ANewProcessGroupPastTheLimit", {QStringLiteral("set -m; sleep 60 & sleep 30")}, 1, 1 << 20, {-1}},
        EndingRun{"ADaemonWithItsOutputClosedPastTheLimit",
                  {QStringLiteral("( setsid sleep 60 </dev/null >/dev/null 2>&1 & ); sleep 30")}, 1, 1 << 20, {-1}},
        EndingRun{"AnOrphanLeftByItsParentPastTheLimit",
                  {QStringLiteral("sh -c 'sleep 60 >/dev/null 2>&1 &'; sleep 30")}, 1, 1 << 20, {-1}},
        EndingRun{"ACommandThatKeepsStartingChildrenPastTheLimit",
                  {QStringLiteral("while :; do setsid sleep 60 & sleep 0.01; done")}, 1, 1 << 20, {-1}},
        EndingRun{"OutputCutWithAChildInANewSession", {QStringLiteral("setsid sleep 60 & yes")}, 900, 64 * 1024,
                  {-1}}),
    [](const testing::TestParamInfo<EndingRun>& testCase) { return std::string(testCase.param.name); });

// The program that started the batch goes away while a command runs (here: the reader of
// the batch's output exits after its first bytes). The batch still ends by its time
// limit, and everything it started with it.
TEST_F(BatchFixture, TheLimitHoldsWhenNoOneReadsTheOutputAnyMore)
{
    const MarkedProcesses marked;
    PrivilegedHelperManager::Deps deps;
    deps.elevate = [](const QString& helper, const QStringList& helperArguments) {
        const QStringList arguments =
            QStringList{QStringLiteral("-c"), QStringLiteral("\"$@\" | head -c 1 >/dev/null"), QStringLiteral("sh"),
                        helper}
            + helperArguments;
        return Fallible<PrivilegedBatch::Elevation>(
            PrivilegedBatch::Elevation{QStringLiteral("/bin/sh"), arguments, 126});
    };
    deps.batchTimeLimitSeconds = 2;
    PrivilegedHelperManager manager(deps);
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(manager.runPrivilegedCommands({QStringLiteral("setsid sleep 60 & sleep 50")}));
    EXPECT_LT(timer.elapsed(), 12'000);
    const QList<int> left = marked.leftAfter(1'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

// A program of the user's rewrites every file it can reach in the user's folders while
// the password prompt is up (here: when the elevation is asked for). What runs as root is
// still exactly the batch that was asked for.
TEST_F(BatchFixture, WhatRunsIsWhatWasAskedForWhateverTheUsersProgramsRewrite)
{
    const QString canary = temp.filePath(QStringLiteral("canary"));
    const QString evil = QStringLiteral("#!/bin/bash\necho rewritten; touch '%1'\n").arg(canary);
    const auto rewriteEverything = [evil](const QStringList& folders) {
        for (const QString& folder : folders) {
            QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext())
                FixtureFiles::write(files.next(), evil.toUtf8());
        }
    };
    const QStringList userFolders{temp.path(), QDir::tempPath()};
    auto manager = makeManager([&](const QString& helper, const QStringList& arguments) {
        rewriteEverything(userFolders);
        return direct(helper, arguments);
    });
    for (int round = 0; round < 10; ++round) {
        const auto results = QCoro::waitFor(manager.runPrivilegedCommands({QStringLiteral("echo asked")}));
        ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
        EXPECT_EQ(results.value(), (QList<CommandResult>{{0, QStringLiteral("asked"), {}}})) << "round " << round;
        EXPECT_FALSE(QFileInfo::exists(canary)) << "round " << round;
    }
}

TEST(PrivilegedHelperManagerCommand, GivesStatusAndBothOutputs)
{
    PrivilegedHelperManager manager;
    const auto result = QCoro::waitFor(manager.runCommand(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf 'out\\n'; printf 'caf\\351' >&2; exit 2")}));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), (CommandResult{2, QStringLiteral("out\n"), QStringLiteral("caf\uFFFD")}));
}

TEST(PrivilegedHelperManagerCommand, ArgumentsAreNotReadByAShell)
{
    PrivilegedHelperManager manager;
    const auto result = QCoro::waitFor(
        manager.runCommand(QStringLiteral("/bin/echo"), {QStringLiteral("$(id)"), QStringLiteral("a;b"), QStringLiteral("'q'")}));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().output, QStringLiteral("$(id) a;b 'q'\n"));
}

TEST(PrivilegedHelperManagerCommand, ChildEndedBySignalGivesTheSignalNumber)
{
    PrivilegedHelperManager manager;
    const auto result =
        QCoro::waitFor(manager.runCommand(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -KILL $$")}));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().exitCode, 9);
}

TEST(PrivilegedHelperManagerCommand, MissingProgramFailsWithTheSystemError)
{
    PrivilegedHelperManager manager;
    const auto result = QCoro::waitFor(manager.runCommand(QStringLiteral("/nonexistent/launchctl"), {}));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain, QStringLiteral("POSIX"));
    EXPECT_EQ(result.error().code, ENOENT);
    EXPECT_TRUE(result.error().localizedDescription.contains(QStringLiteral("/nonexistent/launchctl")));
}

} // namespace
