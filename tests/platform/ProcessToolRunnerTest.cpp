/*
 * Runs real programs, mostly /bin/sh scripts, and compares exit status and captured output with
 * what the script is known to do. runTool waits for the asynchronous run on the test's thread, and
 * shell wraps a script as arguments for sh; one test calls runBlocking directly because it
 * inspects the calling thread's signal state. A status without a value means the child was not
 * launched or was ended by a signal, including the kill at the time limit, and output read before
 * that is kept. Time bounds are wide so that a slow machine does not fail them.
 */
#include "platform/ProcessToolRunner.h"

#include "MarkedProcesses.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <signal.h>

namespace {

// waitFor runs an event loop until the task is done, so the local runner outlives the run it
// started.
ToolResult runTool(const QString& executable, const QStringList& arguments, const QByteArray& input = {},
                   double timeLimit = 30)
{
    ProcessToolRunner runner;
    return QCoro::waitFor(runner.run(executable, arguments, input, timeLimit));
}

QStringList shell(const char* script)
{
    return {QStringLiteral("-c"), QString::fromUtf8(script)};
}

struct ToolCase {
    const char* name;
    const char* script;  // run by /bin/sh -c
    QByteArray input;
    std::optional<int> status;
    QByteArray stdout;
    QByteArray stderr;
};

void PrintTo(const ToolCase& value, std::ostream* out)
{
    *out << value.name;
}

class ToolRunnerCases : public testing::TestWithParam<ToolCase> {};

TEST_P(ToolRunnerCases, GivesStatusAndBothOutputs)
{
    const ToolCase& c = GetParam();
    const ToolResult result = runTool(QStringLiteral("/bin/sh"), shell(c.script), c.input);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.stdout, c.stdout);
    EXPECT_EQ(result.stderr, c.stderr);
}

// The last argument turns the name into part of the test's own name, so names must be unique and
// free of spaces. The binary row gives its length, 3, because its second byte is a NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, ToolRunnerCases,
    testing::Values(
        ToolCase{"ExitStatusAndStandardError", "printf out; printf oops >&2; exit 3", {}, 3, "out", "oops"},
        ToolCase{"ZeroStatus", "true", {}, 0, {}, {}},
        ToolCase{"InputReachesTheChild", "cat; printf done >&2", "hello\nworld\n", 0, "hello\nworld\n", "done"},
        ToolCase{"EmptyInputIsAnImmediateEnd", "cat; echo end", {}, 0, "end\n", {}},
        ToolCase{"BinaryBytesKept", "printf '\\377\\000\\376'", {}, 0, QByteArray("\xff\x00\xfe", 3), {}},
        ToolCase{"EndedBySignalHasNoStatus", "printf partial; kill -TERM $$", {}, std::nullopt, "partial", {}},
        ToolCase{"HighExitStatus", "exit 255", {}, 255, {}, {}}),
    [](const testing::TestParamInfo<ToolCase>& testCase) { return std::string(testCase.param.name); });

TEST(ProcessToolRunner, MissingExecutableFailsAtOnceWithoutOutput)
{
    QElapsedTimer clock;
    clock.start();
    const ToolResult result = runTool(QStringLiteral("/nonexistent/brimvel-no-such-tool"), {}, "input", 30);
    EXPECT_FALSE(result.status.has_value());
    EXPECT_TRUE(result.stdout.isEmpty());
    EXPECT_TRUE(result.stderr.isEmpty());
    // Far below the 30 seconds a run that waited for its limit would take.
    EXPECT_LT(clock.elapsed(), 15'000);
}

TEST(ProcessToolRunner, FileThatIsNotExecutableIsNotLaunched)
{
    // The file exists, so what stops the launch here is the missing execute bit.
    const ToolResult result = runTool(QStringLiteral("/etc/passwd"), {});
    EXPECT_FALSE(result.status.has_value());
    EXPECT_TRUE(result.stdout.isEmpty());
}

TEST(ProcessToolRunner, ArgumentsReachTheChildWordForWord)
{
    // A shell parsing these words would split, expand or run them. The empty word counts too:
    // dropping it would remove a line from the output.
    const QStringList words{QStringLiteral("two words"), QStringLiteral("it's \"quoted\""), QStringLiteral("$(id)"),
                            QStringLiteral("; rm -rf ~"), QStringLiteral(""), QStringLiteral("ünïcødé")};
    // The word after the script becomes $0, so the tested words start at $1 and "$@" yields them
    // all; printf repeats its format for every one.
    const ToolResult result =
        runTool(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), QStringLiteral("printf '%s\\n' \"$@\""),
                                                       QStringLiteral("sh")}
                                               + words);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(QString::fromUtf8(result.stdout), words.join(u'\n') + u'\n');
}

TEST(ProcessToolRunner, OutputLargerThanAPipeOnBothStreamsIsReadWhole)
{
    // Both amounts are far larger than a pipe holds. A runner that read standard output to its end
    // first would hang, as the shell keeps that pipe open while the second head waits for room on
    // standard error. The first size is 3,000,000 plus the three bytes of "end".
    const ToolResult result = runTool(
        QStringLiteral("/bin/sh"), shell("head -c 3000000 /dev/zero; head -c 2500000 /dev/zero >&2; printf end"));
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.stdout.size(), 3000003);
    EXPECT_TRUE(result.stdout.endsWith("end"));
    EXPECT_EQ(result.stderr.size(), 2500000);
}

TEST(ProcessToolRunner, LargeInputIsEchoedWhileItIsWritten)
{
    // cat writes while it reads: the run deadlocks unless input and output flow together.
    QByteArray input;
    // Counting lines differ from one another, so a lost or swapped piece shows in the comparison.
    for (int i = 0; input.size() < 4 * 1024 * 1024; ++i)
        input += QByteArray::number(i) + '\n';
    const ToolResult result = runTool(QStringLiteral("/bin/cat"), {}, input);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.stdout, input);
}

TEST(ProcessToolRunner, ChildThatNeverReadsItsInputDoesNotSignalTheProgram)
{
    // Run on this thread so its signal state can be checked afterwards.
    sigset_t before;
    sigemptyset(&before);
    // With a null set the call changes nothing and just reports the current mask.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &before), 0);

    // 8 MiB do not fit into the pipe, so the runner is still writing when the child closes its
    // input. Such a write fails with EPIPE and raises SIGPIPE; the sleep keeps the child alive, so
    // the closed input and not its exit is the cause.
    const QByteArray input(8 * 1024 * 1024, 'x');
    const ToolResult result =
        ProcessToolRunner::runBlocking(QStringLiteral("/bin/sh"), shell("exec 0<&-; printf closed; sleep 0.2"), input, 30);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.stdout, "closed");

    sigset_t pending;
    sigemptyset(&pending);
    ASSERT_EQ(sigpending(&pending), 0);
    // A SIGPIPE raised while blocked stays pending and, with its default action, would end the
    // program once unblocked.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "a SIGPIPE was left pending";
    sigset_t after;
    sigemptyset(&after);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &after), 0);
    EXPECT_EQ(sigismember(&after, SIGPIPE), sigismember(&before, SIGPIPE)) << "the signal mask was not restored";
}

TEST(ProcessToolRunner, ChildThatExitsAtOnceWithUnreadInputGivesANormalResult)
{
    const ToolResult result = runTool(QStringLiteral("/bin/true"), {}, QByteArray(2 * 1024 * 1024, 'y'));
    EXPECT_EQ(result.status, 0);
}

TEST(ProcessToolRunner, ChildPastTheLimitIsKilledAndKeepsWhatItWrote)
{
    QElapsedTimer clock;
    clock.start();
    // exec puts sleep in the shell's place, so the kill hits the process that holds the output
    // pipes and no descendant is left with them.
    const ToolResult result =
        runTool(QStringLiteral("/bin/sh"), shell("printf before; printf warn >&2; exec sleep 30"), {}, 0.5);
    EXPECT_FALSE(result.status.has_value());
    EXPECT_EQ(result.stdout, "before");
    EXPECT_EQ(result.stderr, "warn");
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(ProcessToolRunner, ZeroLimitKillsTheChildRightAfterLaunch)
{
    QElapsedTimer clock;
    clock.start();
    // A limit of 0 means no time at all, not "without a limit".
    const ToolResult result = runTool(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, {}, 0);
    EXPECT_FALSE(result.status.has_value());
    // Far below the 30 seconds of the child.
    EXPECT_LT(clock.elapsed(), 15'000);
}

TEST(ProcessToolRunner, DescendantHoldingTheOutputsDoesNotHoldTheCallPastTheLimit)
{
    // The child exits at once; a background descendant keeps the output pipes open for a
    // minute (and is ended with the test).
    const MarkedProcesses marked;
    QElapsedTimer clock;
    clock.start();
    const ToolResult result = runTool(QStringLiteral("/bin/sh"), shell("printf started; sleep 60 & exit 5"), {}, 0.5);
    // The child ended by itself, so its status stands although the limit cuts short the wait for
    // the outputs.
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.stdout, "started");
    EXPECT_LT(clock.elapsed(), 30'000);
}

TEST(ProcessToolRunner, WaitingNeverBlocksTheCallingThread)
{
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);

    ProcessToolRunner runner;
    QElapsedTimer clock;
    clock.start();
    // Four runs at once share no thread with the caller and finish together: one after
    // another they would take 20 seconds.
    auto all = [&runner]() -> QCoro::Task<QList<ToolResult>> {
        // The four runs are started before the first co_await; awaiting each call directly would
        // run them in turn. The lambda is kept in a variable because the coroutine uses its
        // capture until it ends.
        auto a = runner.run(QStringLiteral("/bin/sleep"), {QStringLiteral("5")}, {}, 30);
        auto b = runner.run(QStringLiteral("/bin/sleep"), {QStringLiteral("5")}, {}, 30);
        auto c = runner.run(QStringLiteral("/bin/sleep"), {QStringLiteral("5")}, {}, 30);
        auto d = runner.run(QStringLiteral("/bin/sleep"), {QStringLiteral("5")}, {}, 30);
        QList<ToolResult> done;
        done.append(co_await a);
        done.append(co_await b);
        done.append(co_await c);
        done.append(co_await d);
        co_return done;
    };
    const QList<ToolResult> results = QCoro::waitFor(all());
    for (const ToolResult& result : results)
        EXPECT_EQ(result.status, 0);
    // Side by side takes about 5 seconds and in turn 20, so 14 separates the two. A 20 ms ticker
    // could fire some 250 times meanwhile; 10 is enough to show a live event loop.
    EXPECT_LT(clock.elapsed(), 14'000);
    EXPECT_GE(ticks, 10) << "the calling thread's event loop stalled";
}

} // namespace
