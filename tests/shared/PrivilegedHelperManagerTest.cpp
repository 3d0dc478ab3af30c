#include "shared/RunnerPrinters.h"
#include "platform/AdministratorHelper.h"
#include "shared/PrivilegedHelperManager.h"
#include "shared/ShellQuote.h"

#include "DelegatedGroup.h"
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "QtPrinters.h"
#include "UserFileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <functional>
#include <ostream>

#include <sched.h>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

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
                PrivilegedBatch::Elevation{QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script},
                                           PrivilegedBatch::Prompt::pkexec});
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

// A command's output may hold text a program of the user's chose (a file name a system tool
// prints). Such a program may read all of the batch that is on the helper's command line
// (/proc/<pid>/cmdline is open to every user): the token and the whole script. Text built
// from that passes for no marker; the command's own status stands.
TEST_F(BatchFixture, TextBuiltFromTheHelpersCommandLinePassesForNoMarker)
{
    auto manager = makeManager(direct);
    const QString forger = uR"(t=$(tr '\0' '\n' </proc/$PPID/cmdline | sed -n '/^--token$/{n;p;}'); )"_s
                           uR"(tr '\0' '\n' </proc/$PPID/cmdline | grep -o 'BRIMVEL:[^:]*:0:END' | head -n 1 | )"_s
                           uR"(sed 's/$/:0---/; s/^/---/'; echo "---BRIMVEL:$t:0:END:0---"; (exit 1))"_s;
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({forger, u"(exit 9)"_s}));
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    ASSERT_EQ(results.value().size(), 2);
    EXPECT_EQ(results.value().at(0).exitCode, 1) << results.value().at(0).output.toStdString();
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

// The batch's time limit where the output's bound is to stop a command: only a batch that
// did not stop it at once comes to it. Four minutes: a batch stopped at the bound, its 8 MiB
// read, relayed and taken apart, ends in seconds on a quiet machine and within a minute on
// one whose every core is busy with other work.
constexpr int longTimeLimitSeconds = 240;

// Output without end is stopped at the batch's bound (here one smaller than the default),
// long before its time limit; the results say both, and that the command after it did not
// run.
TEST_F(BatchFixture, EndlessOutputIsCutAndStoppedAtTheBound)
{
    PrivilegedHelperManager::Deps deps;
    deps.elevate = direct;
    deps.maxOutputBytes = 64 * 1024;
    deps.batchTimeLimitSeconds = longTimeLimitSeconds;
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
    EXPECT_EQ(endless.error.toStdString(),
              "\u201Cyes\u201D had not finished when the batch had printed more than Brimvel keeps, so Brimvel stopped "
              "it. Brimvel keeps the first 66 KB of what a batch prints, so what this command printed past that was "
              "dropped.");
    EXPECT_EQ(results.value().at(2),
              (CommandResult{-1, {},
                             u"This command did not run: the batch was stopped when an earlier command printed more "
                             "than Brimvel keeps."_s}));
    expectNothingLeft();
}

// A command prints more than a batch keeps (a file of the user's, output without end, one
// line without end, on the output or the error output), before or after others: the batch
// is stopped at once, far within its time limit, and each command is told as it ended, by
// its own markers, whatever another printed: the commands before it with their results, it
// stopped, the commands after it not run. What a command printed past the bound is dropped,
// and its result says so. Commands that print much, each output within the bound, run whole.
struct PastTheBound {
    const char* name;
    // What the command that prints much prints: the big file (empty), or this text again and
    // again. The big file's text is of characters of several bytes each with `wide`.
    QByteArray repeated;
    bool wide;
    QStringList commands;  // "%1": the big file, "%2": the folder for the commands' own files
    // What each command is told: its exit code, its text (cutText: what the batch kept of
    // what it printed; headText: the first 7 MiB of the big file), its sentence ("%1": the
    // command).
    QList<CommandResult> expected;
    QStringList written;  // the files the commands wrote
};

void PrintTo(const PastTheBound& value, std::ostream* out)
{
    *out << value.name;
}

class BatchPastItsOutputBound : public BatchFixture, public testing::WithParamInterface<PastTheBound> {};

const QString cutText = u"<cut at the bound>"_s;
const QString headText = u"<the first 7 MiB of the file>"_s;
constexpr qsizetype headBytes = 7 * 1024 * 1024;
const QString droppedPastTheBound =
    u"Brimvel keeps the first 8.4 MB of what a batch prints, so what this command printed past that was dropped."_s;
const QString stoppedAtTheBound =
    u"\u201C%1\u201D had not finished when the batch had printed more than Brimvel keeps, so Brimvel stopped it."_s;
const QString notRunPastTheBound =
    u"This command did not run: the batch was stopped when an earlier command printed more than Brimvel keeps."_s;

TEST_P(BatchPastItsOutputBound, StopsItAtOnceAndTellsEachCommandAsItEnded)
{
    // 8.5 MiB of the user's text, lines that tell where they stand.
    QByteArray big;
    const QByteArray words = GetParam().wide ? u"\u00ABl\u00EDnea\u00BB \u2713 \u6587\u4EF6\n"_s.toUtf8()
                                             : QByteArray(" of a file of the user's\n");
    for (int line = 0; big.size() < 8704 * 1024; ++line)
        big += "line " + QByteArray::number(line).rightJustified(8, '0') + words;
    const QString bigPath = temp.filePath(u"big.txt"_s);
    ASSERT_TRUE(FixtureFiles::write(bigPath, big));
    const QString folder = temp.filePath(u"written"_s);
    ASSERT_TRUE(QDir().mkdir(folder));
    QStringList commands;
    for (QString command : GetParam().commands)
        commands << command.replace(u"%1"_s, ShellQuote::quote(bigPath)).replace(u"%2"_s, ShellQuote::quote(folder));
    // What the command that prints much prints, as far as the batch may keep of it.
    const QByteArray printed =
        GetParam().repeated.isEmpty() ? big : GetParam().repeated.repeated(8 * 1024 * 1024 / GetParam().repeated.size());

    PrivilegedHelperManager::Deps deps;
    deps.elevate = direct;
    deps.batchTimeLimitSeconds = longTimeLimitSeconds;
    PrivilegedHelperManager manager(deps);
    QElapsedTimer timer;
    timer.start();
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands(commands));
    // Stopped by the bound, before the time limit that a batch waits for where the bound stops
    // nothing.
    EXPECT_LT(timer.elapsed(), longTimeLimitSeconds * 1000);
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    ASSERT_EQ(results.value().size(), GetParam().expected.size());
    for (qsizetype i = 0; i < results.value().size(); ++i) {
        CommandResult told = results.value().at(i);
        CommandResult expected = GetParam().expected.at(i);
        expected.error.replace(u"%1"_s, commands.at(i));
        if (expected.output == cutText) {
            // The first 8 MiB of what the batch printed: the beginning of what the command
            // printed, cut (in a character of several bytes, which is then not one).
            QString kept = told.output;
            if (kept.endsWith(QChar::ReplacementCharacter))
                kept.chop(1);
            EXPECT_TRUE(printed.startsWith(kept.toUtf8())) << "command " << i;
            EXPECT_GT(kept.toUtf8().size(), 8 * 1024 * 1024 - 4096) << "command " << i;
            EXPECT_LE(kept.toUtf8().size(), 8 * 1024 * 1024) << "command " << i;
            told.output = expected.output;
        } else if (expected.output == headText) {
            EXPECT_EQ(told.output.toUtf8(), big.first(headBytes).trimmed()) << "command " << i;
            told.output = expected.output;
        }
        EXPECT_EQ(told, expected) << "command " << i;
    }
    QStringList written = QDir(folder).entryList(QDir::Files);
    EXPECT_EQ(written, GetParam().written);
    expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchPastItsOutputBound,
    testing::Values(
        PastTheBound{"AFileOfTheUsersPrintedBeforeAnotherCommand", {}, false,
                     {u"cat %1; touch %2/first"_s, u"touch %2/second"_s},
                     {{-1, cutText, stoppedAtTheBound + u' ' + droppedPastTheBound}, {-1, {}, notRunPastTheBound}},
                     {}},
        PastTheBound{"TheFileAndTheCommandsAfterIt", {}, false,
                     {u"echo one; touch %2/first"_s, u"cat %1; (exit 3)"_s, u"echo three; touch %2/third"_s},
                     {{0, u"one"_s, {}},
                      {-1, cutText, stoppedAtTheBound + u' ' + droppedPastTheBound},
                      {-1, {}, notRunPastTheBound}},
                     {u"first"_s}},
        // Text of characters of several bytes: the places of what was dropped stand all the same.
        PastTheBound{"AFileInCharactersOfSeveralBytes", {}, true,
                     {u"echo one"_s, u"cat %1; (exit 3)"_s, u"true"_s, u"echo four"_s},
                     {{0, u"one"_s, {}},
                      {-1, cutText, stoppedAtTheBound + u' ' + droppedPastTheBound},
                      {-1, {}, notRunPastTheBound},
                      {-1, {}, notRunPastTheBound}},
                     {}},
        PastTheBound{"TheFileThenASleep", {}, false,
                     {u"cat %1; sleep 300"_s, u"touch %2/second"_s},
                     {{-1, cutText, stoppedAtTheBound + u' ' + droppedPastTheBound}, {-1, {}, notRunPastTheBound}},
                     {}},
        PastTheBound{"LinesWithoutEnd", "y\n", false,
                     {u"echo before; touch %2/before"_s, u"yes"_s, u"touch %2/never"_s},
                     {{0, u"before"_s, {}},
                      {-1, cutText, stoppedAtTheBound + u' ' + droppedPastTheBound},
                      {-1, {}, notRunPastTheBound}},
                     {u"before"_s}},
        PastTheBound{"OneLineWithoutEnd", "x", false,
                     {u"echo before"_s, u"tr '\\0' x </dev/zero"_s, u"touch %2/never"_s},
                     {{0, u"before"_s, {}},
                      {-1, cutText, stoppedAtTheBound + u' ' + droppedPastTheBound},
                      {-1, {}, notRunPastTheBound}},
                     {}},
        // The error output is kept by a bound of its own, and stops the batch past it too.
        PastTheBound{"ErrorOutputWithoutEnd", {}, false,
                     {u"echo before"_s, u"echo going; yes >&2"_s, u"touch %2/never"_s},
                     {{0, u"before"_s, {}}, {-1, u"going"_s, stoppedAtTheBound}, {-1, {}, notRunPastTheBound}},
                     {}},
        // 7 MiB on the output and 7 MiB on the error output: each within its bound.
        PastTheBound{"MuchOnBothOutputsEachWithinTheBound", {}, false,
                     {u"head -c 7340032 %1"_s,
                      u"head -c 7340032 %1 >&2; touch %2/second"_s},
                     {{0, headText, {}}, {0, {}, {}}},
                     {u"second"_s}}),
    [](const testing::TestParamInfo<PastTheBound>& testCase) { return std::string(testCase.param.name); });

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
    // It says that it is ready, takes the batch's mark from the word to go on, prints with
    // that mark, and stops answering.
    deps.elevate = [&](const QString&, const QStringList& arguments) {
        const QString token = arguments.at(arguments.indexOf(QStringLiteral("--token")) + 1);
        QString printed;
        for (const QString& line : GetParam().printed)
            printed += line + u'\n';
        return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::Elevation{
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("echo \"---BRIMVEL:$1:READY---\"; read -r word mark; printf '%s' \"$2\" | sed \"s/:T:/:$mark:/\"; ")
                 + hang,
             QStringLiteral("sh"), token, printed},
            PrivilegedBatch::Prompt::pkexec});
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
            PrivilegedBatch::Prompt::pkexec});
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
                   {helperDomain, PrivilegedHelperError::notAuthorized,
                    "Nothing was run as administrator: the system did not allow it (the password was not accepted, or "
                    "this user may not act as administrator), so nothing was changed."}},
        // A desktop without polkit's service, or without an agent to ask for the password.
        RefusalRun{"NoPolkitService",
                   "echo 'Error getting authority: Error initializing authority: Could not connect: No such file or "
                   "directory' >&2; exit 127",
                   {helperDomain, PrivilegedHelperError::passwordNotAsked,
                    "Nothing was run as administrator: the system's service that asks for the administrator password "
                    "(polkit) did not answer, so the password could not be asked and nothing was changed."}},
        RefusalRun{"NoAuthenticationAgent",
                   "echo 'Error executing command as another user: No authentication agent found.' >&2; exit 127",
                   {helperDomain, PrivilegedHelperError::passwordNotAsked,
                    "Nothing was run as administrator: no program on this desktop asks for the administrator password "
                    "(a polkit authentication agent), so the password could not be asked and nothing was changed."}},
        RefusalRun{"SilentFailure", "exit 127",
                   {helperDomain, 127,
                    "Nothing was run as administrator: the password prompt ended before Brimvel's helper could start "
                    "(status 127), so nothing was changed."}},
        // The line run as root found that others could change the helper, and ran nothing.
        RefusalRun{"HelperOthersCouldChange", "echo brimvel-untrusted-helper; exit 1",
                   PrivilegedBatch::untrustedHelper(AdministratorHelper::path())}),
    [](const testing::TestParamInfo<RefusalRun>& testCase) { return std::string(testCase.param.name); });

TEST_F(BatchFixture, ElevatorThatCannotStartFailsWithTheSystemError)
{
    auto manager = makeManager([](const QString&, const QStringList& arguments) {
        return Fallible<PrivilegedBatch::Elevation>(
            PrivilegedBatch::Elevation{QStringLiteral("/nonexistent/pkexec"), arguments, PrivilegedBatch::Prompt::pkexec});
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
    const QList<int> left = marked.leftAfter(10'000);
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
        EndingRun{"OutputCutWithAChildInANewSession", {QStringLiteral("setsid sleep 60 & yes")}, 2, 64 * 1024,
                  {-1}}),
    [](const testing::TestParamInfo<EndingRun>& testCase) { return std::string(testCase.param.name); });

// The program that started the batch goes away while a command runs (here: the reader of
// the batch's output exits after the helper's word that it is ready and the first bytes
// after it). The batch still ends by its time limit, and everything it started with it.
TEST_F(BatchFixture, TheLimitHoldsWhenNoOneReadsTheOutputAnyMore)
{
    const MarkedProcesses marked;
    PrivilegedHelperManager::Deps deps;
    deps.elevate = [](const QString& helper, const QStringList& helperArguments) {
        const QStringList arguments =
            QStringList{QStringLiteral("-c"), QStringLiteral("\"$@\" | dd bs=1 count=60 status=none"), QStringLiteral("sh"), helper}
            + helperArguments;
        return Fallible<PrivilegedBatch::Elevation>(
            PrivilegedBatch::Elevation{QStringLiteral("/bin/sh"), arguments, PrivilegedBatch::Prompt::pkexec});
    };
    deps.batchTimeLimitSeconds = 2;
    PrivilegedHelperManager manager(deps);
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(manager.runPrivilegedCommands({QStringLiteral("setsid sleep 60 & sleep 50")}));
    EXPECT_LT(timer.elapsed(), 12'000);
    const QList<int> left = marked.leftAfter(10'000);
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

// The helper started as the password prompt leaves it: in the group of the user who asked
// for it (here a group delegated to a user), with the process settings that `caller` sets
// (a program and its words, which then run the rest: `prlimit --stack=65536 --`).
Elevate inTheUsersGroup(const QString& group, const QStringList& caller)
{
    return [group, caller](const QString& helper, const QStringList& arguments) {
        return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::Elevation{
            QStringLiteral("/bin/sh"),
            QStringList{QStringLiteral("-c"), QStringLiteral(R"(echo $$ > "$1/cgroup.procs" && shift && exec "$@")"),
                        QStringLiteral("sh"), group}
                + caller + QStringList{helper} + arguments,
            PrivilegedBatch::Prompt::none});
    };
}

// The processors this process may run on.
QList<int> allowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    QList<int> processors;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                processors << cpu;
        }
    }
    return processors;
}

// Whether this process may raise a hard resource limit (CAP_SYS_RESOURCE): root has that
// right outside a container that withholds it.
bool mayRaiseHardLimits()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("CapEff:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> 24) & 1;
    }
    return false;
}

// A process setting a program of the user's sets on the application before it asks for the
// password, which the password prompt hands on to the helper; the batch's commands run with
// the system's own settings for its services all the same, and in their time. A limit is
// lowered as a program may lower its own: its soft limit, or both (which only a helper with
// the right to raise a hard limit again can undo).
struct CallerSetting {
    const char* name;
    QStringList caller;
    QString command;                   // prints what the batch's commands got
    std::function<QString()> expected; // what it prints with the system's own settings
    bool hardLimit = false;            // it lowers a hard limit
    // Why the setting cannot be made here (the kernel has no such setting); empty: it can.
    std::function<QString()> unavailable = [] { return QString(); };
};

void PrintTo(const CallerSetting& value, std::ostream* out)
{
    *out << value.name;
}

class CallerSettings : public BatchFixture, public testing::WithParamInterface<CallerSetting> {
protected:
    MarkedProcesses marked;
    DelegatedGroup groups;
};

TEST_P(CallerSettings, AreNotTheBatchs)
{
    if (!groups.made())
        GTEST_SKIP() << groups.why().toStdString();
    if (QStandardPaths::findExecutable(GetParam().caller.front()).isEmpty())
        GTEST_SKIP() << "no " << GetParam().caller.front().toStdString() << " here";
    if (GetParam().hardLimit && !mayRaiseHardLimits())
        GTEST_SKIP() << "root may raise no hard limit here (a container without CAP_SYS_RESOURCE)";
    if (const QString why = GetParam().unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    PrivilegedHelperManager::Deps deps;
    deps.elevate = inTheUsersGroup(groups.app(), GetParam().caller);
    deps.batchTimeLimitSeconds = 20;
    PrivilegedHelperManager manager(deps);
    QElapsedTimer timer;
    timer.start();
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({GetParam().command}));
    EXPECT_LT(timer.elapsed(), 10'000) << "the batch took its whole time limit";
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    EXPECT_EQ(results.value(), (QList<CommandResult>{{0, GetParam().expected(), {}}}));
    const QList<int> left = marked.leftAfter(10'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

QString text(const char* value)
{
    return QString::fromLatin1(value);
}

// Why the kernel takes no utilisation clamp here; empty when it does.
QString noUtilisationClamps()
{
    QProcess clamp;
    clamp.start(u"uclampset"_s, {u"-M"_s, u"512"_s, u"--"_s, u"true"_s});
    if (!clamp.waitForFinished(10'000) || clamp.exitStatus() != QProcess::NormalExit || clamp.exitCode() != 0)
        return u"this kernel takes no utilisation clamp: "_s + QString::fromUtf8(clamp.readAllStandardError()).trimmed();
    return {};
}

// Why the kernel keeps no autogroups of sessions here; empty when it does.
QString noAutogroups()
{
    QFile enabled(u"/proc/sys/kernel/sched_autogroup_enabled"_s);
    if (!enabled.open(QIODevice::ReadOnly) || enabled.readAll().trimmed() != "1" || !QFileInfo::exists(u"/proc/self/autogroup"_s))
        return u"this kernel keeps no autogroup for each session"_s;
    return {};
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallerSettings,
    testing::Values(
        CallerSetting{"AStackOf64KiB", {u"prlimit"_s, u"--stack=65536:"_s, u"--"_s}, u"ulimit -s"_s, [] { return text("8192"); }},
        CallerSetting{"AStackOf64KiBAtMost", {u"prlimit"_s, u"--stack=65536"_s, u"--"_s}, u"ulimit -s"_s,
                      [] { return text("8192"); }, true},
        CallerSetting{"SixteenDescriptors", {u"prlimit"_s, u"--nofile=16:"_s, u"--"_s}, u"ulimit -n"_s, [] { return text("1024"); }},
        CallerSetting{"SixteenDescriptorsAtMost", {u"prlimit"_s, u"--nofile=16"_s, u"--"_s}, u"ulimit -n"_s,
                      [] { return text("1024"); }, true},
        CallerSetting{"OneSecondOfProcessorTime", {u"prlimit"_s, u"--cpu=1:"_s, u"--"_s}, u"ulimit -t"_s,
                      [] { return text("unlimited"); }},
        CallerSetting{"FilesOfOneKiB", {u"prlimit"_s, u"--fsize=1024:"_s, u"--"_s}, u"ulimit -f"_s,
                      [] { return text("unlimited"); }},
        CallerSetting{"OneProcess", {u"prlimit"_s, u"--nproc=1:"_s, u"--"_s}, u"ulimit -u"_s,
                      [] {
                          QFile threads(u"/proc/sys/kernel/threads-max"_s);
                          return threads.open(QIODevice::ReadOnly)
                                     ? QString::number(threads.readAll().trimmed().toLongLong() / 2)
                                     : QString();
                      }},
        CallerSetting{"TheLowestPriority", {u"nice"_s, u"-n"_s, u"19"_s}, u"nice"_s, [] { return text("0"); }},
        CallerSetting{"TheIdlePolicy", {u"chrt"_s, u"--idle"_s, u"0"_s}, u"chrt -p $$ | sed -n 's/.*policy: //p'"_s,
                      [] { return text("SCHED_OTHER"); }},
        CallerSetting{"OneProcessor", {u"taskset"_s, u"-c"_s, QString::number(allowedProcessors().value(0))}, u"nproc"_s,
                      [] { return QString::number(allowedProcessors().size()); }},
        CallerSetting{"TheIdleInputOutputClass", {u"ionice"_s, u"-c"_s, u"3"_s}, u"ionice"_s,
                      [] { return text("none: prio 0"); }},
        CallerSetting{"AHalfSecondTimerSlack",
                      {u"sh"_s, u"-c"_s, uR"(echo 500000000 > /proc/$$/timerslack_ns && exec "$@")"_s, u"sh"_s},
                      u"cat /proc/$$/timerslack_ns"_s, [] { return text("50000"); }},
        CallerSetting{"FirstForTheOutOfMemoryKiller", {u"choom"_s, u"-n"_s, u"1000"_s, u"--"_s},
                      u"cat /proc/$$/oom_score_adj"_s, [] { return text("0"); }},
        CallerSetting{"AnEmptyUmask", {u"sh"_s, u"-c"_s, uR"(umask 000 && exec "$@")"_s, u"sh"_s}, u"umask"_s,
                      [] { return text("0022"); }},
        CallerSetting{"ChildSignalsIgnored", {u"env"_s, u"--ignore-signal=CHLD"_s}, u"echo ok"_s,
                      [] { return text("ok"); }},
        // pkexec asks for SIGTERM when its parent ends: here the parent, a shell of the
        // caller's, ends while the command runs.
        CallerSetting{"ASignalWhenTheParentEnds",
                      {u"sh"_s, u"-c"_s, uR"(exec 3<&0; setpriv --pdeathsig TERM -- "$@" <&3 3<&- & sleep 0.5)"_s, u"sh"_s},
                      u"sleep 1.5; echo ran"_s, [] { return text("ran"); }},
        // The caller's session has its scheduler's group at the lowest weight.
        CallerSetting{"TheLowestPriorityForTheSession",
                      {u"setsid"_s, u"-w"_s, u"sh"_s, u"-c"_s, uR"(echo 19 > /proc/self/autogroup && "$@")"_s, u"sh"_s},
                      u"sed 's/.* nice //' /proc/$$/autogroup"_s, [] { return text("0"); }, false, noAutogroups},
        CallerSetting{"AUtilisationClampOfAnEighth", {u"uclampset"_s, u"-M"_s, u"128"_s, u"--"_s},
                      u"uclampset -p $$ | sed 's/.*max: //'"_s, [] { return text("1024"); }, false,
                      noUtilisationClamps}),
    [](const testing::TestParamInfo<CallerSetting>& testCase) { return std::string(testCase.param.name); });

// A helper that ended unexpectedly in the middle of its batch (a signal ended it): the
// results never say that the commands did not run, only that what they did is not known.
TEST_F(BatchFixture, AHelperThatEndsUnexpectedlyLeavesWhatItsCommandsDidUnknown)
{
    const MarkedProcesses marked;
    auto manager = makeManager(direct);
    const QString killing = u"sleep 1; kill -SEGV $PPID; sleep 5; echo two"_s;
    const auto results =
        QCoro::waitFor(manager.runPrivilegedCommands({u"echo one"_s, killing, u"echo three"_s}));
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    const QList<CommandResult> expected{
        {0, u"one"_s, {}},
        {-1, {},
         u"\u201C"_s + killing
             + u"\u201D had not finished when Brimvel's administrator helper ended unexpectedly, so what it did is not "
               "known. It may still be running."_s},
        {-1, {},
         u"This command had not started when Brimvel's administrator helper ended unexpectedly, so whether it ran is "
         "not known. It may still run."_s}};
    EXPECT_EQ(results.value(), expected);
}

// A batch that did not come to its own end is said to be, with what is known of it: a
// helper told to end (here by a command of the batch, as root may) stops what runs and
// says so; a shell ended by a signal leaves what its command did unknown. Neither says
// that a command ran or that a later one may have.
struct EarlyEnd {
    const char* name;
    QString command;
    QString said;  // of the command that was running; "%1": the command
};

void PrintTo(const EarlyEnd& value, std::ostream* out)
{
    *out << value.name;
}

class BatchEndedEarly : public BatchFixture, public testing::WithParamInterface<EarlyEnd> {};

TEST_P(BatchEndedEarly, IsSaidToBe)
{
    const MarkedProcesses marked;
    auto manager = makeManager(direct);
    const auto results =
        QCoro::waitFor(manager.runPrivilegedCommands({u"echo one"_s, GetParam().command, u"echo three"_s}));
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    const QList<CommandResult> expected{
        {0, u"one"_s, {}},
        {-1, u"half"_s, GetParam().said.arg(GetParam().command)},
        {-1, {}, u"This command did not run: the batch was stopped before it."_s}};
    EXPECT_EQ(results.value(), expected);
    const QList<int> left = marked.leftAfter(10'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchEndedEarly,
    testing::Values(
        EarlyEnd{"TheHelperToldToEnd", u"echo half; kill -TERM $PPID; sleep 5"_s,
                 u"\u201C%1\u201D had not finished when Brimvel's administrator helper was told to stop (SIGTERM), so "
                 "the helper stopped it."_s},
        EarlyEnd{"TheShellEndedByASignal", u"echo half; kill -KILL $$"_s,
                 u"\u201C%1\u201D did not finish: the shell that ran these commands as administrator was ended by a "
                 "signal (SIGKILL), so what it did is not known."_s}),
    [](const testing::TestParamInfo<EarlyEnd>& testCase) { return std::string(testCase.param.name); });

// A helper held back before it said that it is ready: frozen in the group of the user who
// asked for it, at the lowest priority on one processor that a busy loop keeps. The
// application stops waiting once a person would have typed a password, and says so; the
// helper, let go later, runs nothing.
TEST_F(BatchFixture, AHelperHeldBackBeforeItIsReadyIsGivenUpOnAndRunsNothingLater)
{
    const MarkedProcesses marked;
    const DelegatedGroup groups;
    if (!groups.made() || QStandardPaths::findExecutable(u"chrt"_s).isEmpty()
        || QStandardPaths::findExecutable(u"taskset"_s).isEmpty() || allowedProcessors().isEmpty())
        GTEST_SKIP() << "no group to delegate, or no chrt or taskset: " << groups.why().toStdString();
    const QString processor = QString::number(allowedProcessors().front());
    QProcess busy;
    busy.start(u"taskset"_s, {u"-c"_s, processor, u"/bin/sh"_s, u"-c"_s, u"while :; do :; done"_s});
    ASSERT_TRUE(busy.waitForStarted(10'000));
    const QString canary = temp.filePath(u"canary"_s);
    const QString app = groups.app();
    PrivilegedHelperManager::Deps deps;
    // The outer shell stands for the password prompt; the helper is no process the
    // application may end (it is root's), so it runs below that shell. It is frozen (the
    // freeze of its own group takes hold as its write returns) before its first output, and
    // once let go runs at the lowest priority on the busy processor.
    deps.elevate = [&](const QString& helper, const QStringList& arguments) {
        return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::Elevation{
            u"/bin/sh"_s,
            QStringList{u"-c"_s, uR"(echo $$ > "$1/cgroup.procs" && shift && "$@"; :)"_s, u"sh"_s, app, u"/bin/sh"_s,
                        u"-c"_s, uR"(echo 1 > "$0/cgroup.freeze" && exec "$@")"_s, app, u"chrt"_s, u"--idle"_s,
                        u"0"_s, u"taskset"_s, u"-c"_s, processor, helper}
                + arguments,
            PrivilegedBatch::Prompt::none});
    };
    deps.promptWaitSeconds = 2;
    deps.batchTimeLimitSeconds = 20;
    PrivilegedHelperManager manager(deps);
    const auto thaw = [&app] { return runAsTheUser(uR"(echo 0 > "$APP/cgroup.freeze")"_s, {u"APP="_s + app}); };
    // Should the wait have no end, the user lets the helper go after a while.
    const QObject watchdog;
    QTimer::singleShot(20'000, &watchdog, thaw);
    QElapsedTimer timer;
    timer.start();
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({u"touch "_s + ShellQuote::quote(canary)}));
    EXPECT_LT(timer.elapsed(), 10'000) << "the wait did not end";
    ASSERT_FALSE(results.ok()) << "the batch ran";
    EXPECT_EQ(results.error(),
              (Failure{PrivilegedHelperError::domain, PrivilegedHelperError::notReady,
                       u"Nothing was run as administrator: the password prompt and Brimvel's helper had not started "
                       "these commands within 2 seconds, so Brimvel stopped waiting."_s}));

    QFile events(app + u"/cgroup.events"_s);
    ASSERT_TRUE(events.open(QIODevice::ReadOnly));
    EXPECT_TRUE(events.readAll().contains("frozen 1")) << "the helper was not held back";
    ASSERT_EQ(thaw(), 0);
    // The helper goes on, slowly while the busy loop keeps its processor, and ends by itself.
    // So that how long that takes does not hang on the load of this machine, what is left of
    // it then gets the normal policy on every processor (as the helper gives itself).
    QThread::msleep(1'000);
    busy.kill();
    busy.waitForFinished(10'000);
    cpu_set_t every;
    CPU_ZERO(&every);
    for (const int cpu : allowedProcessors())
        CPU_SET(cpu, &every);
    const sched_param normal{};
    for (const int pid : marked.alive()) {
        ::sched_setscheduler(pid, SCHED_OTHER, &normal);
        ::sched_setaffinity(pid, sizeof every, &every);
    }
    const QList<int> left = marked.leftAfter(20'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
    EXPECT_FALSE(QFileInfo::exists(canary)) << "the helper ran its batch after the application stopped waiting";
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
