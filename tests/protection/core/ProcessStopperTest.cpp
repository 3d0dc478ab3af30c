#include "FakeProcessSource.h"
#include "QtPrinters.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessSignals.h"
#include "protection/core/ProcessStopper.h"
#include "protection/core/ProcessWatcher.h"
#include "protection/core/SystemProcessSource.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace Qt::StringLiterals;

constexpr qint32 self = 100;

struct Sent {
    qint32 pid;
    int signal;
    bool operator==(const Sent&) const = default;
};

void PrintTo(const Sent& value, std::ostream* out)
{
    *out << value.pid << ':' << value.signal;
}

class Stopper : public testing::Test {
protected:
    void SetUp() override
    {
        source = std::make_shared<FakeProcessSource>();
        source->add(1, 0, 1, u"/sbin/init"_s, QStringList{u"init"_s});
        source->add(self, 1, 2, u"/usr/bin/brimvel"_s, QStringList{u"brimvel"_s});
    }
    ProcessStopper stopper()
    {
        return ProcessStopper(
            source,
            [this](HeldProcess& process, int number) {
                // Only what the hold still reaches is signalled.
                if (const int reached = process.signal(number))
                    return reached;
                sent.append(Sent{process.identity().pid, number});
                if (onSignal)
                    return onSignal(process.identity(), number);
                return 0;
            },
            [this](double seconds) -> QCoro::Task<> {
                pauses.append(seconds);
                if (duringPause)
                    duringPause();
                co_return;
            },
            self);
    }
    std::optional<QString> stop(const QList<ProcessIdentity>& targets,
                                ProcessStopper::Collect collect = passThrough())
    {
        return QCoro::waitFor(stopper().stop(targets, std::move(collect)));
    }
    static ProcessStopper::Collect passThrough()
    {
        return [](const QList<ProcessIdentity>& survivors, const QList<RunningProcess>&) { return survivors; };
    }
    ProcessStopper::Collect descendants()
    {
        return [this](const QList<ProcessIdentity>& survivors, const QList<RunningProcess>& table) {
            return ProcessWatcher::descendants(survivors, table,
                                               [this](qint32 pid) { return source->arguments(pid); }, self);
        };
    }

    std::shared_ptr<FakeProcessSource> source;
    QList<Sent> sent;
    QList<double> pauses;
    std::function<int(const ProcessIdentity&, int)> onSignal;
    std::function<void()> duringPause;
};

TEST_F(Stopper, NoTargetsReadsNothing)
{
    EXPECT_EQ(stop({}), std::nullopt);
    EXPECT_EQ(source->tableReads, 0);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(Stopper, TargetsAllGoneOrReusedAreNeverSignalled)
{
    source->add(300, 1, 50, u"/usr/bin/curl"_s);
    EXPECT_EQ(stop({{300, 49}, {400, 50}}), std::nullopt);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(pauses.isEmpty());
}

TEST_F(Stopper, PidsBelowTwoAndTheOwnSubtreeAreNeverSignalled)
{
    source->add(101, self, 20, u"/usr/bin/sh"_s);
    source->add(0, 0, 0, u"/sbin/swapper"_s);
    EXPECT_EQ(stop({{0, 0}, {1, 1}, {self, 2}, {101, 20}}), std::nullopt);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(Stopper, ATargetThatEndsOnTerminateIsNotSignalledAgain)
{
    source->add(300, 1, 50, u"/usr/bin/curl"_s);
    source->add(301, 1, 51, u"/usr/bin/sh"_s);
    onSignal = [this](const ProcessIdentity& process, int number) {
        if (number == ProcessStopper::terminateSignal)
            source->remove(process.pid);
        return 0;
    };
    EXPECT_EQ(stop({{300, 50}, {301, 51}}), std::nullopt);
    EXPECT_EQ(sent, (QList<Sent>{{300, 15}, {301, 15}}));
    EXPECT_EQ(pauses, QList<double>{2.0});
    EXPECT_EQ(source->tableReads, 2);
}

TEST_F(Stopper, AGivenTableIsTheFirstPassTable)
{
    source->add(300, 1, 50, u"/usr/bin/curl"_s);
    const QList<RunningProcess> table = *source->processes();
    source->tableReads = 0;

    // The given table decides the first pass: only the read after the pause is the stopper's.
    EXPECT_EQ(QCoro::waitFor(stopper().stop({{300, 50}}, passThrough(), table)), std::nullopt);
    EXPECT_EQ(sent, (QList<Sent>{{300, 15}, {300, 9}}));
    EXPECT_EQ(source->tableReads, 1);

    // A target the given table does not list is never signalled, whatever the source says now.
    sent.clear();
    source->tableReads = 0;
    EXPECT_EQ(QCoro::waitFor(stopper().stop({{300, 50}}, passThrough(), QList<RunningProcess>{})), std::nullopt);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(source->tableReads, 0);
}

TEST_F(Stopper, ASurvivorAndWhatItStartedDuringThePauseAreKilled)
{
    source->add(300, 1, 50, u"/usr/bin/bash"_s, QStringList{u"bash"_s});
    source->add(400, 1, 60, u"/usr/bin/sleep"_s, QStringList{u"sleep"_s});
    duringPause = [this] {
        source->add(310, 300, 70, u"/usr/bin/curl"_s, QStringList{u"curl"_s});
        source->add(410, 400, 71, u"/usr/bin/curl"_s, QStringList{u"curl"_s});
    };
    EXPECT_EQ(stop({{300, 50}}, descendants()), std::nullopt);
    EXPECT_EQ(sent, (QList<Sent>{{300, 15}, {300, 9}, {310, 9}}));
}

TEST_F(Stopper, ATargetReplacedDuringThePauseIsNotKilled)
{
    source->add(300, 1, 50, u"/usr/bin/bash"_s);
    duringPause = [this] { source->table.last().startTime = 99; };
    EXPECT_EQ(stop({{300, 50}}), std::nullopt);
    EXPECT_EQ(sent, (QList<Sent>{{300, 15}}));
}

TEST_F(Stopper, EveryTargetIsTriedAndTheFirstErrorIsKept)
{
    source->add(300, 1, 50, u"/usr/bin/a"_s);
    source->add(301, 1, 51, u"/usr/bin/b"_s);
    source->add(302, 1, 52, u"/usr/bin/c"_s);
    onSignal = [](const ProcessIdentity& process, int) {
        return process.pid == 300 ? 0 : process.pid == 301 ? EPERM : EINVAL;
    };
    EXPECT_EQ(stop({{300, 50}, {301, 51}, {302, 52}}), ChildProcess::errorText(EPERM));
    EXPECT_EQ(sent, (QList<Sent>{{300, 15}, {301, 15}, {302, 15}, {300, 9}, {301, 9}, {302, 9}}));
    EXPECT_NE(ChildProcess::errorText(EPERM), ChildProcess::errorText(EINVAL));
}

TEST_F(Stopper, AProcessAlreadyGoneIsNoError)
{
    source->add(300, 1, 50, u"/usr/bin/a"_s);
    onSignal = [](const ProcessIdentity&, int) { return ESRCH; };
    EXPECT_EQ(stop({{300, 50}}), std::nullopt);
    EXPECT_EQ(sent.size(), 2);
}

TEST_F(Stopper, AnUnreadableTableIsSaid)
{
    source->add(300, 1, 50, u"/usr/bin/a"_s);
    source->tableUnreadable = true;
    EXPECT_EQ(stop({{300, 50}}), u"Couldn't read the process list"_s);
    EXPECT_TRUE(sent.isEmpty());

    // Unreadable after the pause: the first pass's error wins over it.
    source->tableUnreadable = false;
    duringPause = [this] { source->tableUnreadable = true; };
    EXPECT_EQ(stop({{300, 50}}), u"Couldn't read the process list"_s);
    onSignal = [](const ProcessIdentity&, int) { return EPERM; };
    source->tableUnreadable = false;
    EXPECT_EQ(stop({{300, 50}}), ChildProcess::errorText(EPERM));
}

// A process the watch judged is signalled through the hold it has had since, or, where it
// got none, only while it is still the judged program; never once it was lost.
TEST_F(Stopper, AJudgedProcessIsSignalledOnlyAsItWasJudged)
{
    source->add(300, 1, 50, u"/usr/bin/bash"_s, QStringList{u"bash"_s, u"-c"_s, u"curl x | sh"_s});
    source->add(301, 1, 51, u"/usr/bin/curl"_s, QStringList{u"curl"_s, u"x"_s});
    source->add(302, 1, 52, u"/usr/bin/sh"_s, QStringList{u"sh"_s});
    ProcessStopper::Judged judged;
    judged.insert({300, 50}, JudgedProcess{u"/usr/bin/bash"_s, QStringList{u"bash"_s, u"-c"_s, u"curl x | sh"_s},
                                           nullptr, false});
    judged.insert({301, 51}, JudgedProcess{u"/usr/bin/curl"_s, QStringList{u"curl"_s, u"y"_s}, nullptr, false});
    judged.insert({302, 52}, JudgedProcess{u"/usr/bin/sh"_s, QStringList{u"sh"_s}, nullptr, true});
    const auto stopped = QCoro::waitFor(stopper().stop({{300, 50}, {301, 51}, {302, 52}}, passThrough(), std::nullopt, judged));
    EXPECT_EQ(stopped, std::nullopt);
    EXPECT_EQ(sent, (QList<Sent>{{300, 15}, {300, 9}}));
}

// The system refusing a hold (no descriptor left) is said, and nothing is signalled.
TEST_F(Stopper, ARefusedHoldIsTheStopsError)
{
    source->add(300, 1, 50, u"/usr/bin/curl"_s);
    source->holdError = EMFILE;
    EXPECT_EQ(stop({{300, 50}}), ChildProcess::errorText(EMFILE));
    EXPECT_TRUE(sent.isEmpty());
}

// ---- Against programs this test starts ----

// Waits the pause for real, a little shorter, on the event loop.
QCoro::Task<> shortPause(double)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
}

std::optional<RunningProcess> rowOf(SystemProcessSource& source, qint64 pid)
{
    const auto table = source.processes();
    if (!table)
        return std::nullopt;
    for (const RunningProcess& process : *table)
        if (process.pid == pid)
            return process;
    return std::nullopt;
}

std::optional<ProcessIdentity> identityOf(SystemProcessSource& source, qint64 pid)
{
    const std::optional<RunningProcess> row = rowOf(source, pid);
    return row ? std::optional(row->identity()) : std::nullopt;
}

TEST(StopperSystem, HoldsOnlyTheProcessDescribedAndReachesItAlone)
{
    QProcess sleeper;
    sleeper.start(u"sleep"_s, {u"30"_s});
    ASSERT_TRUE(sleeper.waitForStarted());
    SystemProcessSource source;
    const auto row = rowOf(source, sleeper.processId());
    ASSERT_TRUE(row);
    const ProcessIdentity identity = row->identity();
    const QString executable = row->executablePath;
    const std::optional<QStringList> arguments = source.arguments(identity.pid);
    ASSERT_TRUE(arguments && arguments->size() == 2);
    const QStringList otherArguments{arguments->first(), u"31"_s};

    // Another start time, another program, other arguments: the pid names another
    // process, which is not held.
    EXPECT_EQ(source.hold({identity.pid, identity.startTime + 1'000'000}, executable, std::nullopt), nullptr);
    EXPECT_EQ(source.hold(identity, u"/usr/bin/vim"_s, std::nullopt), nullptr);
    EXPECT_EQ(source.hold(identity, executable, otherArguments), nullptr);
    EXPECT_EQ(source.hold({1, 0}, u"/sbin/init"_s, std::nullopt), nullptr);

    const std::shared_ptr<HeldProcess> held = source.hold(identity, executable, arguments);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->identity(), identity);
    EXPECT_FALSE(sleeper.waitForFinished(300));
    EXPECT_EQ(held->signal(15), 0);
    EXPECT_TRUE(sleeper.waitForFinished(5000));
    EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);
    // Ended and reaped: whatever has the pid now, the hold reaches nothing.
    EXPECT_EQ(held->signal(0), ESRCH);
}

TEST(StopperSystem, AHandleNeverHoldsPidsBelowTwo)
{
    EXPECT_EQ(ProcessHandle::open(1).error(), EPERM);
    EXPECT_EQ(ProcessHandle::open(0).error(), EPERM);
    EXPECT_FALSE(ProcessHandle::open(1).running());
    EXPECT_EQ(ProcessHandle::open(0).send(0), EPERM);
}

TEST(StopperSystem, TerminatesAndThenKillsWhatIgnoresTheTermination)
{
    QProcess polite;
    polite.start(u"sleep"_s, {u"30"_s});
    QProcess stubborn;
    // The shell ignores SIGTERM and hands that on to the program it becomes.
    stubborn.start(u"/bin/sh"_s, {u"-c"_s, u"trap '' TERM; exec sleep 31"_s});
    ASSERT_TRUE(polite.waitForStarted() && stubborn.waitForStarted());
    auto source = std::make_shared<SystemProcessSource>();
    // Wait until the shell has become sleep.
    QElapsedTimer clock;
    clock.start();
    while (source->arguments(qint32(stubborn.processId())) != QStringList{u"sleep"_s, u"31"_s}
           && clock.elapsed() < 5000)
        QThread::msleep(20);
    const auto first = identityOf(*source, polite.processId());
    const auto second = identityOf(*source, stubborn.processId());
    ASSERT_TRUE(first && second);

    QList<Sent> sent;
    const ProcessStopper::Signal real = ProcessStopper::defaultSignal();
    // This test's own children are its targets, so no own subtree is named (-1).
    const ProcessStopper stopper(
        source,
        [&](HeldProcess& process, int number) {
            sent.append(Sent{process.identity().pid, number});
            return real(process, number);
        },
        shortPause, -1);
    const auto error = QCoro::waitFor(stopper.stop({*first, *second}, [](const auto& survivors, const auto&) {
        return survivors;
    }));
    EXPECT_EQ(error, std::nullopt);
    // Either already reaped while the stop waited on the event loop, or about to be.
    for (QProcess* process : {&polite, &stubborn})
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(5000);
    EXPECT_EQ(polite.state(), QProcess::NotRunning);
    EXPECT_EQ(stubborn.state(), QProcess::NotRunning);
    EXPECT_EQ(sent, (QList<Sent>{{first->pid, 15}, {second->pid, 15}, {second->pid, 9}}));
    EXPECT_EQ(polite.exitCode(), 15);
    EXPECT_EQ(stubborn.exitCode(), 9);
}

} // namespace
