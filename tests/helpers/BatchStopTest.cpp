#include "DelegatedGroup.h"
#include "MarkedProcesses.h"
#include "QtPrinters.h"
#include "UserFileSystem.h"
#include "platform/AdministratorHelper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <ctime>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

// How the helper is run: as root, where the batch gets a cgroup of its own, as a user who
// may make none, where the batch walks /proc alone, or as this test's own user.
enum class Run { asRootInAGroup, asAUserWithoutAGroup, asThisUser };

// The application's word to run, with the batch's mark.
const QByteArray goWord = "go 00112233445566778899aabbccddeeff\n";

// How long a helper's word or end is waited for: generous, for a machine with every
// processor busy and a helper that walks a thousand groups.
constexpr int helperWaitMs = 60'000;

// Waits for the helper's word that it is ready and tells it to go on, as the application
// does; false when it did not say it (it ran nothing).
bool tellToGo(QProcess& batch)
{
    while (!batch.canReadLine() && batch.waitForReadyRead(helperWaitMs)) {
    }
    if (batch.readLine() != "---BRIMVEL:ab:READY---\n")
        return false;
    batch.write(goWord);
    return batch.waitForBytesWritten(10'000);
}

// The helper's batch over the script, as a process of this test, told to go on; null when
// it cannot be run that way here. `more`: words of the helper's command line before the script.
std::unique_ptr<QProcess> startBatch(Run run, const QString& script, int seconds = 60, const QStringList& more = {})
{
    QStringList arguments = QStringList{u"batch"_s, u"--seconds"_s, QString::number(seconds), u"--token"_s, u"ab"_s}
                            + more + QStringList{u"--script"_s, script};
    QString program = AdministratorHelper::path();
    if (run == Run::asAUserWithoutAGroup && ::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
        if (setpriv.isEmpty())
            return nullptr;
        arguments = QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"--"_s, program}
                    + arguments;
        program = setpriv;
    }
    if (run == Run::asRootInAGroup && ::geteuid() != 0)
        return nullptr;
    auto batch = std::make_unique<QProcess>();
    batch->start(program, arguments);
    if (!batch->waitForStarted(10'000))
        return nullptr;
    tellToGo(*batch);
    return batch;
}

// Whether the batch gets a group of its own when run so: nothing is raced in a group that
// is not there.
bool batchGetsAGroup(Run run)
{
    const std::unique_ptr<QProcess> batch = startBatch(run, u"cat /proc/self/cgroup"_s);
    if (!batch || !batch->waitForFinished(10'000))
        return false;
    return groupOf(batch->readAllStandardOutput()).section(u'/', -1).startsWith(u"brimvel-batch-"_s);
}

// The script runs in a group of the batch's own, which goes when the batch returns, with
// everything in it.
TEST(BatchGroup, HoldsTheScriptAndGoesWithTheBatch)
{
    if (::geteuid() != 0 || unifiedMountPoint().isEmpty() || !batchGetsAGroup(Run::asRootInAGroup))
        GTEST_SKIP() << "this machine gives the batch no cgroup v2 group";
    const MarkedProcesses marked;
    const std::unique_ptr<QProcess> batch = startBatch(
        Run::asRootInAGroup, u"cat /proc/self/cgroup; sleep 60 & setsid sleep 60 & (trap '' TERM; sleep 60) &"_s);
    ASSERT_TRUE(batch);
    ASSERT_TRUE(batch->waitForFinished(20'000));
    const QString group = groupOf(batch->readAllStandardOutput());
    ASSERT_TRUE(group.section(u'/', -1).startsWith(u"brimvel-batch-"_s)) << group.toStdString();
    EXPECT_FALSE(QFileInfo::exists(unifiedMountPoint() + group)) << "the group stayed";
    // The helper's own group, which held the batch's, goes with the helper.
    EXPECT_FALSE(QFileInfo::exists(unifiedMountPoint() + group.section(u'/', 0, -2))) << "the helper's group stayed";
    const QList<int> left = marked.leftAfter(10'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

// A batch killed before it could remove its group (only root can kill it) leaves the group
// behind; a later batch removes it once it is empty, never while it holds a process.
TEST(BatchGroup, OneLeftByAKilledBatchGoesOnceEmpty)
{
    if (::geteuid() != 0 || unifiedMountPoint().isEmpty() || !batchGetsAGroup(Run::asRootInAGroup))
        GTEST_SKIP() << "this machine gives the batch no cgroup v2 group";
    const MarkedProcesses marked;
    const std::unique_ptr<QProcess> killed = startBatch(Run::asRootInAGroup, u"cat /proc/self/cgroup; sleep 60"_s);
    ASSERT_TRUE(killed);
    QByteArray said;
    while (!said.contains("0::") && killed->waitForReadyRead(10'000))
        said += killed->readAllStandardOutput();
    const QString group = unifiedMountPoint() + groupOf(said);
    ASSERT_TRUE(groupOf(said).section(u'/', -1).startsWith(u"brimvel-batch-"_s)) << said.toStdString();
    ASSERT_EQ(::kill(pid_t(killed->processId()), SIGKILL), 0);
    ASSERT_TRUE(killed->waitForFinished(10'000));
    const auto runBatch = [] {
        const std::unique_ptr<QProcess> next = startBatch(Run::asRootInAGroup, u"true"_s);
        return next && next->waitForFinished(10'000) && next->exitCode() == 0;
    };

    ASSERT_TRUE(runBatch());
    EXPECT_TRUE(QFileInfo::exists(group)) << "a group that holds the killed batch's script went";

    for (const int pid : marked.alive())
        ::kill(pid, SIGKILL);
    ASSERT_TRUE(marked.leftAfter(5'000).isEmpty());
    ASSERT_TRUE(runBatch());
    EXPECT_FALSE(QFileInfo::exists(group)) << "the empty group stayed";
}

// Processes of this test that only sleep: other processes of the machine, which make a
// walk over /proc take longer after it read the raced child.
class Bystanders {
public:
    explicit Bystanders(int count)
    {
        char program[] = "/bin/sleep";
        char duration[] = "600";
        char* const arguments[] = {program, duration, nullptr};
        for (int i = 0; i < count; ++i) {
            pid_t pid = 0;
            if (::posix_spawn(&pid, program, nullptr, nullptr, arguments, environ) == 0)
                m_pids.push_back(pid);
        }
    }
    ~Bystanders()
    {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    Bystanders(const Bystanders&) = delete;
    Bystanders& operator=(const Bystanders&) = delete;

private:
    std::vector<pid_t> m_pids;
};

// The batch's stop returns only when nothing the script started is left. Raced at the
// moment a walk over /proc can miss a process: the batch ends with a shell that ends on
// SIGTERM, a moment after the signal (a random one each time), and its child, which
// ignores SIGTERM, comes to the batch in that instant.
struct StopRace {
    const char* name;
    Run run;
    // Starts the child that ignores SIGTERM: "%1" is `sleep 60` in its place.
    const char* child;
};

void PrintTo(const StopRace& value, std::ostream* out)
{
    *out << value.name;
}

class BatchStopRaced : public testing::TestWithParam<StopRace> {};

TEST_P(BatchStopRaced, ReturnsOnlyWhenNothingIsLeft)
{
    const StopRace race = GetParam();
    const std::unique_ptr<QProcess> probe = startBatch(race.run, u"true"_s);
    if (!probe || !probe->waitForFinished(10'000) || probe->exitCode() != 0)
        GTEST_SKIP() << "the helper cannot be run that way here";
    if (race.run == Run::asRootInAGroup && !batchGetsAGroup(race.run))
        GTEST_SKIP() << "this machine gives the batch no cgroup v2 group";
    const QString child = QString::fromLatin1(race.child).arg(u"sh -c \"trap \\\"\\\" TERM; exec sleep 60\""_s);
    const QString script =
        u"bash -c 'trap \"n=\\$((RANDOM % 8000)); for ((i = 0; i < n; i++)); do :; done; exit 0\" TERM; "_s + child
        + u" & wait' & sleep 0.2; echo up; read line"_s;
    const MarkedProcesses marked;
    constexpr int waves = 8;
    constexpr int batchesAtOnce = 6;
    int wavesWithLeftovers = 0;
    QString described;
    for (int wave = 0; wave < waves; ++wave) {
        std::vector<std::unique_ptr<QProcess>> batches;
        for (int i = 0; i < batchesAtOnce; ++i) {
            batches.push_back(startBatch(race.run, script));
            ASSERT_TRUE(batches.back());
        }
        for (const auto& batch : batches) {
            QByteArray said;
            while (!said.contains("up") && batch->waitForReadyRead(10'000))
                said += batch->readAllStandardOutput();
            ASSERT_TRUE(said.contains("up")) << said.toStdString() << batch->readAllStandardError().toStdString();
        }
        {
            const Bystanders bystanders(150);
            // All at once: each batch's script ends as the line comes.
            for (const auto& batch : batches) {
                batch->write("\n");
                batch->waitForBytesWritten(10'000);
            }
            for (const auto& batch : batches)
                EXPECT_TRUE(batch->waitForFinished(30'000)) << "the batch did not end";
        }
        const QList<int> left = marked.leftAfter(10'000);
        if (!left.isEmpty()) {
            ++wavesWithLeftovers;
            described += MarkedProcesses::describe(left);
            for (const int pid : left)
                ::kill(pid, SIGKILL);
            marked.leftAfter(5'000);
        }
    }
    EXPECT_EQ(wavesWithLeftovers, 0) << "processes were left running after " << wavesWithLeftovers << " of " << waves
                                     << " rounds of " << batchesAtOnce << " batches: " << described.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchStopRaced,
    testing::Values(
        StopRace{"AChildUnderAShellThatEndsOnSigtermInAGroup", Run::asRootInAGroup, "%1"},
        StopRace{"AChildUnderAShellThatEndsOnSigtermWithoutAGroup", Run::asAUserWithoutAGroup, "%1"},
        StopRace{"ANewPidNamespaceUnderAShellThatEndsOnSigtermInAGroup", Run::asRootInAGroup, "unshare --pid --fork %1"},
        StopRace{"ANewPidNamespaceUnderAShellThatEndsOnSigtermWithoutAGroup", Run::asAUserWithoutAGroup,
                 "unshare --user --map-root-user --pid --fork %1"}),
    [](const testing::TestParamInfo<StopRace>& testCase) { return std::string(testCase.param.name); });

// What stops a batch before its script's end.
enum class StopCause {
    timeLimit,
    told,         // the helper is told to end (SIGTERM)
    outputBound,  // the script printed more than the helper's output bound
};

void PrintTo(StopCause value, std::ostream* out)
{
    *out << (value == StopCause::timeLimit ? "timeLimit" : value == StopCause::told ? "told" : "outputBound");
}

// What the script prints while the batch stops (here the shell's last words on SIGTERM) is
// kept and passed on, and the helper's marker comes after all of it: at the time limit, when
// the helper is told to end and at once when the script printed past the bound (here 2
// bytes, which its first word passes), with a group of the batch's own or without one.
struct LastWords {
    const char* name;
    Run run;
    StopCause cause;
};

void PrintTo(const LastWords& value, std::ostream* out)
{
    *out << value.name;
}

class BatchStopKeeps : public testing::TestWithParam<LastWords> {};

TEST_P(BatchStopKeeps, WhatTheScriptPrintsWhileItStops)
{
    if (GetParam().run == Run::asRootInAGroup && !batchGetsAGroup(GetParam().run))
        GTEST_SKIP() << "this machine gives the batch no cgroup v2 group";
    const MarkedProcesses marked;
    const StopCause cause = GetParam().cause;
    const std::unique_ptr<QProcess> batch =
        startBatch(GetParam().run, u"trap 'echo \"last words\"; exit 0' TERM; echo up; sleep 60 & wait"_s,
                   cause == StopCause::timeLimit ? 1 : 60,
                   cause == StopCause::outputBound ? QStringList{u"--output-bound"_s, u"2"_s} : QStringList{});
    if (!batch)
        GTEST_SKIP() << "the helper cannot be run that way here";
    QByteArray said;
    while (!said.contains("up\n") && batch->waitForReadyRead(10'000))
        said += batch->readAllStandardOutput();
    // Nothing more before the stop; past the bound, the stop comes at once.
    if (cause != StopCause::outputBound) {
        ASSERT_EQ(said, "up\n") << batch->readAllStandardError().toStdString();
    }
    if (cause == StopCause::told) {
        ASSERT_EQ(::kill(pid_t(batch->processId()), SIGTERM), 0);
    }

    // Far within the minute the batch is given, but for the time-limit rows' one second.
    ASSERT_TRUE(batch->waitForFinished(20'000));
    said += batch->readAllStandardOutput();
    const QByteArray marker = cause == StopCause::told          ? "STOPPED:SIGTERM"
                              : cause == StopCause::outputBound ? "OUTPUT-BOUND"
                                                                : "TIMEOUT";
    EXPECT_EQ(said, "up\nlast words\n---BRIMVEL:" + goWord.mid(3).trimmed() + ":" + marker + "---\n");
    EXPECT_EQ(batch->exitCode(), cause == StopCause::told ? 128 + SIGTERM : 0);
    const QList<int> left = marked.leftAfter(10'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchStopKeeps,
    testing::Values(LastWords{"AtTheTimeLimitInAGroup", Run::asRootInAGroup, StopCause::timeLimit},
                    LastWords{"WhenToldInAGroup", Run::asRootInAGroup, StopCause::told},
                    LastWords{"PastTheOutputBoundInAGroup", Run::asRootInAGroup, StopCause::outputBound},
                    LastWords{"AtTheTimeLimitWithoutAGroup", Run::asAUserWithoutAGroup, StopCause::timeLimit},
                    LastWords{"WhenToldWithoutAGroup", Run::asAUserWithoutAGroup, StopCause::told},
                    LastWords{"PastTheOutputBoundWithoutAGroup", Run::asAUserWithoutAGroup, StopCause::outputBound}),
    [](const testing::TestParamInfo<LastWords>& testCase) { return std::string(testCase.param.name); });

// The helper runs its batch only on the application's word to run, "go", a space, the
// batch's mark and a line feed on its input, which the application gives only while it
// still waits for the batch: an input that ends (the application stopped waiting, or went
// away) or that says anything else runs nothing, even while the helper's output is still
// read.
struct Word {
    const char* name;
    QByteArray input;
    bool runs;
};

void PrintTo(const Word& value, std::ostream* out)
{
    *out << value.name;
}

class BatchWord : public testing::TestWithParam<Word> {};

TEST_P(BatchWord, RunsTheBatchOnlyOnGo)
{
    const QTemporaryDir dir;
    const QString canary = dir.filePath(u"canary"_s);
    QProcess batch;
    batch.start(AdministratorHelper::path(), {u"batch"_s, u"--seconds"_s, u"60"_s, u"--token"_s, u"ab"_s,
                                              u"--script"_s, u"touch '"_s + canary + u"'"_s});
    ASSERT_TRUE(batch.waitForStarted(10'000));
    batch.write(GetParam().input);
    batch.closeWriteChannel();
    ASSERT_TRUE(batch.waitForFinished(20'000));

    EXPECT_EQ(batch.readAllStandardOutput(), "---BRIMVEL:ab:READY---\n");
    EXPECT_EQ(QFileInfo::exists(canary), GetParam().runs);
    if (!GetParam().runs) {
        EXPECT_EQ(batch.exitCode(), 125);
        EXPECT_EQ(batch.readAllStandardError(),
                  "brimvel-refused: Nothing was run as administrator: Brimvel did not tell its helper to go on within "
                  "a minute, or stopped waiting for it.\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BatchWord,
                         testing::Values(Word{"Go", goWord, true}, Word{"AnInputThatEnds", "", false},
                                         Word{"AnotherWord", "yes\n", false},
                                         Word{"GoWithoutItsLineEnd", goWord.chopped(1), false},
                                         Word{"GoAfterMore", "gone\n", false}, Word{"GoWithoutAMark", "go\n", false},
                                         Word{"GoWithAShortMark", "go 0123456789abcdef\n", false},
                                         Word{"GoWithAMarkThatIsNotHex", "go 0123456789abcdef0123456789abcdeX\n", false}),
                         [](const testing::TestParamInfo<Word>& testCase) { return std::string(testCase.param.name); });

// Milliseconds on CLOCK_MONOTONIC, the clock of the application's deadline.
long long monotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The helper told the application's deadline (one second from its start) runs nothing once
// that has come, whoever says the word to run, and waits for nothing past it: not for the
// word, not to write that it is ready to a reader that does not read.
struct Deadline {
    const char* name;
    bool outputKeptFull;  // the helper's output pipe is full before it starts, and not read
    int wordAfterMs;      // when the word to run comes, from the helper's start
};

void PrintTo(const Deadline& value, std::ostream* out)
{
    *out << value.name;
}

class BatchDeadline : public testing::TestWithParam<Deadline> {};

TEST_P(BatchDeadline, RunsNothingOnceItCame)
{
    const MarkedProcesses marked;
    const QTemporaryDir dir;
    const QString canary = dir.filePath(u"canary"_s);
    int input[2];
    int output[2];
    int error[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(error, O_CLOEXEC), 0);
    // Filled through a description of its own: the helper's end stays as blocking as any.
    const int filling = ::open(QFile::encodeName(u"/proc/self/fd/%1"_s.arg(output[1])).constData(),
                               O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filling, 0);
    const QByteArray filler(4096, 'x');
    while (GetParam().outputKeptFull && ::write(filling, filler.constData(), size_t(filler.size())) > 0) {
    }
    ::close(filling);
    const QByteArray helper = QFile::encodeName(AdministratorHelper::path());
    const QByteArray deadline = QByteArray::number(monotonicMs() + 1'000);
    const QByteArray script = QFile::encodeName(u"touch '"_s + canary + u"'"_s);
    const char* const arguments[] = {helper.constData(), "batch", "--seconds", "60", "--token", "ab", "--deadline",
                                     deadline.constData(), "--script", script.constData(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);
    pid_t pid = 0;
    QElapsedTimer started;
    started.start();
    const int spawned = ::posix_spawn(&pid, helper.constData(), &actions, nullptr, const_cast<char* const*>(arguments), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    ::close(error[1]);
    ASSERT_EQ(spawned, 0);
    QThread::msleep(static_cast<unsigned long>(GetParam().wordAfterMs));
    // The word comes late: the helper may have gone (a write without a reader, no signal).
    const auto previous = ::signal(SIGPIPE, SIG_IGN);
    const ssize_t said = ::write(input[1], goWord.constData(), size_t(goWord.size()));
    ::signal(SIGPIPE, previous);
    static_cast<void>(said);
    int status = 0;
    pid_t ended = 0;
    // A helper that waited past the deadline would wait for its minute's limit, or for ever
    // behind its full pipe.
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && started.elapsed() < 30'000)
        QThread::msleep(10);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    QByteArray complaint(4096, '\0');
    const ssize_t got = ::read(error[0], complaint.data(), size_t(complaint.size()));
    complaint.truncate(got < 0 ? 0 : got);
    for (const int fd : {input[1], output[0], error[0]})
        ::close(fd);

    ASSERT_NE(ended, 0) << "the helper waited past the deadline";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 125) << status;
    EXPECT_EQ(complaint, "brimvel-refused: Nothing was run as administrator: Brimvel had stopped waiting for its "
                         "helper before the helper could start these commands.\n");
    EXPECT_FALSE(QFileInfo::exists(canary)) << "the batch ran after the deadline";
    const QList<int> left = marked.leftAfter(10'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, BatchDeadline,
                         testing::Values(Deadline{"TheWordToRunAfterIt", false, 1'500},
                                         Deadline{"ReadyHeldBackBehindAFullPipeUntilAfterIt", true, 1'500}),
                         [](const testing::TestParamInfo<Deadline>& testCase) { return std::string(testCase.param.name); });

// The helper told to end (SIGTERM, or SIGINT as a terminal's Ctrl-C sends it) first stops
// everything its script started, whatever session it moved to or signal it ignores.
class BatchSignalled : public testing::TestWithParam<int> {};

TEST_P(BatchSignalled, StopsEverythingTheScriptStartedBeforeItEnds)
{
    const MarkedProcesses marked;
    const std::unique_ptr<QProcess> batch =
        startBatch(Run::asThisUser, u"setsid sleep 60 & (trap '' TERM INT; sleep 60) & sleep 0.2; echo up; sleep 60"_s);
    ASSERT_TRUE(batch);
    QByteArray said;
    while (!said.contains("up") && batch->waitForReadyRead(10'000))
        said += batch->readAllStandardOutput();
    ASSERT_TRUE(said.contains("up"));

    ASSERT_EQ(::kill(pid_t(batch->processId()), GetParam()), 0);

    ASSERT_TRUE(batch->waitForFinished(20'000));
    EXPECT_EQ(batch->exitCode(), 128 + GetParam());
    const QList<int> left = marked.leftAfter(10'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchSignalled, testing::Values(SIGTERM, SIGINT, SIGQUIT),
                         [](const testing::TestParamInfo<int>& signal) { return std::string(sigabbrev_np(signal.param)); });

// The helper started into a group of the cgroup v2 hierarchy, as the password prompt
// leaves it in the group of whoever asked for it, and told to go on. `groupIsRoot`: in a
// cgroup namespace of its own whose root is that group, with the hierarchy mounted anew for
// it, as in a container whose whole hierarchy is the group. `caller`: a program and its
// words that set the process settings the helper is started with (`prlimit --nofile=16 --`).
std::unique_ptr<QProcess> startBatchIn(const QString& group, const QString& script, bool groupIsRoot = false,
                                       const QStringList& caller = {})
{
    QStringList arguments{u"-c"_s, uR"(echo $$ > "$1/cgroup.procs" && shift && exec "$@")"_s, u"sh"_s, group};
    arguments << caller;
    if (groupIsRoot)
        arguments << u"unshare"_s << u"--cgroup"_s << u"--mount"_s << u"--propagation"_s << u"private"_s << u"/bin/sh"_s
                  << u"-c"_s << uR"(umount -l "$0" && mount -t cgroup2 cgroup2 "$0" && exec "$@")"_s
                  << unifiedMountPoint();
    arguments << AdministratorHelper::path() << u"batch"_s << u"--seconds"_s << u"60"_s << u"--token"_s << u"ab"_s
              << u"--script"_s << script;
    auto batch = std::make_unique<QProcess>();
    batch->start(u"/bin/sh"_s, arguments);
    if (!batch->waitForStarted(10'000))
        return nullptr;
    tellToGo(*batch);
    return batch;
}

// What the batch printed until `word` came (or a minute went by without a word of it).
QByteArray readUntil(QProcess& batch, const QByteArray& word)
{
    QByteArray said;
    while (!said.contains(word) && batch.waitForReadyRead(helperWaitMs))
        said += batch.readAllStandardOutput();
    return said;
}

// The batch runs to its end, whatever the user does to the group it was started in: the
// helper and everything it starts lie in a group only root can write.
struct UserAct {
    const char* name;
    // A shell line run as the user, given $APP and $OTHER (its groups), $SUPERVISOR (the
    // helper's process) and $SCRIPT (the script's).
    const char* line;
};

void PrintTo(const UserAct& value, std::ostream* out)
{
    *out << value.name;
}

class BatchOutOfTheUsersReach : public testing::TestWithParam<UserAct> {
protected:
    MarkedProcesses marked;
    DelegatedGroup groups;
};

TEST_P(BatchOutOfTheUsersReach, RunsToItsEnd)
{
    if (!groups.made())
        GTEST_SKIP() << groups.why().toStdString();
    const std::unique_ptr<QProcess> batch =
        startBatchIn(groups.app(), u"echo \"up $$\"; sleep 2; echo done; sleep 60 &"_s);
    ASSERT_TRUE(batch);
    const QByteArray said = readUntil(*batch, "\n");
    ASSERT_TRUE(said.startsWith("up ")) << said.toStdString() << batch->readAllStandardError().toStdString();
    const QString script = QString::fromLatin1(said.mid(3).trimmed());

    runAsTheUser(QString::fromLatin1(GetParam().line),
                 {u"APP="_s + groups.app(), u"OTHER="_s + groups.other(),
                  u"SUPERVISOR="_s + QString::number(batch->processId()), u"SCRIPT="_s + script});

    EXPECT_TRUE(batch->waitForFinished(15'000)) << "the batch did not return";
    EXPECT_EQ(batch->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(batch->exitCode(), 0);
    EXPECT_TRUE((said + batch->readAllStandardOutput()).contains("done")) << "the script did not run to its end";
    // And the stop still ended what the script left running.
    const QList<int> left = marked.leftAfter(10'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchOutOfTheUsersReach,
    testing::Values(UserAct{"TheUserFreezesItsGroup", R"(echo 1 > "$APP/cgroup.freeze")"},
                    UserAct{"TheUserKillsItsGroup", R"(echo 1 > "$APP/cgroup.kill")"},
                    UserAct{"TheUserMovesTheSupervisorAwayAndKillsIt",
                            R"(echo "$SUPERVISOR" > "$OTHER/cgroup.procs"; echo 1 > "$OTHER/cgroup.kill")"},
                    UserAct{"TheUserMovesTheScriptAwayAndKillsIt",
                            R"(echo "$SCRIPT" > "$OTHER/cgroup.procs"; echo 1 > "$OTHER/cgroup.kill")"},
                    UserAct{"TheUserMovesTheScriptAwayAndFreezesIt",
                            R"(echo "$SCRIPT" > "$OTHER/cgroup.procs"; echo 1 > "$OTHER/cgroup.freeze")"}),
    [](const testing::TestParamInfo<UserAct>& testCase) { return std::string(testCase.param.name); });

// The helper leaves the user's group for one of root's however deep the user nested its own
// groups, with as many descriptors as its caller left it: the user can then neither move
// it nor kill it, and the batch runs to its end.
struct DeepGroups {
    const char* name;
    int descriptors;  // the limit the caller sets
    int depth;        // the user's groups below its delegated one
};

void PrintTo(const DeepGroups& value, std::ostream* out)
{
    *out << value.name;
}

class BatchFromADeepGroup : public testing::TestWithParam<DeepGroups> {
protected:
    MarkedProcesses marked;
    DelegatedGroup groups;
};

TEST_P(BatchFromADeepGroup, RunsInAGroupOfRootsToItsEnd)
{
    if (!groups.made() || QStandardPaths::findExecutable(u"prlimit"_s).isEmpty())
        GTEST_SKIP() << "no group to delegate, or no prlimit: " << groups.why().toStdString();
    QString deep = groups.app();
    for (int level = 0; level < GetParam().depth; ++level)
        deep += u"/d"_s;
    ASSERT_EQ(runAsTheUser(uR"(mkdir -p "$DEEP")"_s, {u"DEEP="_s + deep}), 0);

    const std::unique_ptr<QProcess> batch =
        startBatchIn(deep, u"cat /proc/self/cgroup; echo \"up $$\"; sleep 2; echo done"_s, false,
                     {u"prlimit"_s, u"--nofile=%1"_s.arg(GetParam().descriptors), u"--"_s});
    ASSERT_TRUE(batch);
    const QByteArray said = readUntil(*batch, "up ");
    ASSERT_TRUE(said.contains("up ")) << said.toStdString() << batch->readAllStandardError().toStdString();
    const QString group = groupOf(said);
    EXPECT_TRUE(group.startsWith(DelegatedGroup::named(groups.top()) + u"/brimvel-admin-"_s))
        << "the batch ran in " << group.toStdString();

    runAsTheUser(uR"(echo "$SUPERVISOR" > "$OTHER/cgroup.procs"; echo 1 > "$OTHER/cgroup.kill")"_s,
                 {u"OTHER="_s + groups.other(), u"SUPERVISOR="_s + QString::number(batch->processId())});

    EXPECT_TRUE(batch->waitForFinished(helperWaitMs)) << "the batch did not return";
    EXPECT_EQ(batch->exitCode(), 0) << batch->readAllStandardError().toStdString();
    EXPECT_TRUE(batch->readAllStandardOutput().contains("done")) << "the script did not run to its end";
    const QList<int> left = marked.leftAfter(10'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, BatchFromADeepGroup,
                         testing::Values(DeepGroups{"SixteenDescriptorsTenGroupsDeep", 16, 10},
                                         DeepGroups{"TheDesktopsDescriptors1100GroupsDeep", 1024, 1100}),
                         [](const testing::TestParamInfo<DeepGroups>& testCase) { return std::string(testCase.param.name); });

// Where the group the helper made its own in takes no process (it hands a controller down
// to the groups below it), the helper ends in its own group, never back in the group it
// started in: the user may write that one, and freezes it while it stands empty. The next
// helper removes the group the last one ended in.
TEST(BatchGroup, EndsInItsOwnGroupWhereThePlaceTakesNoProcess)
{
    const MarkedProcesses marked;
    const DelegatedGroup groups(true);
    if (!groups.made())
        GTEST_SKIP() << groups.why().toStdString();

    const std::unique_ptr<QProcess> batch = startBatchIn(groups.app(), u"echo up; sleep 1; echo done"_s);
    ASSERT_TRUE(batch);
    const QByteArray said = readUntil(*batch, "\n");
    ASSERT_EQ(said, "up\n") << batch->readAllStandardError().toStdString();
    // The helper and its script have left the user's group, which the user freezes.
    ASSERT_EQ(runAsTheUser(uR"(echo 1 > "$APP/cgroup.freeze")"_s, {u"APP="_s + groups.app()}), 0);

    EXPECT_TRUE(batch->waitForFinished(15'000)) << "the helper froze on its way out";
    EXPECT_EQ(batch->exitCode(), 0) << batch->readAllStandardError().toStdString();
    EXPECT_TRUE((said + batch->readAllStandardOutput()).contains("done"));
    const QStringList left = QDir(groups.top()).entryList({u"brimvel-admin-*"_s}, QDir::Dirs);
    EXPECT_EQ(left.size(), 1) << left.join(u' ').toStdString();

    const std::unique_ptr<QProcess> next = startBatchIn(groups.other(), u"true"_s);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->waitForFinished(15'000)) << "the next helper froze on its way out";
    for (const QString& name : left)
        EXPECT_FALSE(QFileInfo::exists(groups.top() + u'/' + name)) << "the last helper's group stayed";
    const QList<int> running = marked.leftAfter(10'000);
    EXPECT_TRUE(running.isEmpty()) << MarkedProcesses::describe(running).toStdString();
}

// Where no group only root can write can be made, root's batch runs nothing (not in a
// group of its own in the user's group, which the user could freeze or kill, nor in the
// user's group itself), and says why: here the whole hierarchy the helper sees is the
// user's group.
TEST(BatchGroup, RunsNothingWhereNoGroupOfRootsCanBeMade)
{
    const MarkedProcesses marked;
    const DelegatedGroup groups;
    if (!groups.made() || QStandardPaths::findExecutable(u"unshare"_s).isEmpty())
        GTEST_SKIP() << "no group to delegate, or no unshare: " << groups.why().toStdString();

    const std::unique_ptr<QProcess> batch = startBatchIn(
        groups.app(), u"cat /proc/self/cgroup; setsid sleep 60 & (trap '' TERM; sleep 60) &"_s, true);
    ASSERT_TRUE(batch);
    batch->waitForFinished(20'000);
    ASSERT_EQ(batch->state(), QProcess::NotRunning);

    EXPECT_EQ(batch->exitCode(), 125);
    EXPECT_EQ(batch->readAllStandardOutput(), "") << "the script ran";
    EXPECT_EQ(batch->readAllStandardError(),
              "brimvel-refused: Nothing was run as administrator: Brimvel's helper could not make a group of processes "
              "that only the administrator controls, so programs of this user could have stopped or moved these "
              "commands.\n");
    EXPECT_EQ(QDir(groups.app()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    const QList<int> left = marked.leftAfter(10'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

// A process that not even SIGKILL ends (one waiting on a user's file system that never
// answers) does not hold the batch forever: after SIGKILL its stop gives up within a
// bound, and the batch returns with a sentence that names what could not be ended.
class BatchStopCapped : public testing::TestWithParam<StopCause> {};

TEST_P(BatchStopCapped, ReturnsAndNamesWhatCouldNotBeEnded)
{
    const MarkedProcesses marked;
    const QTemporaryDir dir;
    const QString mountPoint = dir.filePath(u"mounted"_s);
    ASSERT_TRUE(QDir().mkdir(mountPoint));
    UserFileSystem fuse(mountPoint);
    if (!fuse.mounted())
        GTEST_SKIP() << fuse.why().toStdString();
    const bool timeLimit = GetParam() == StopCause::timeLimit;
    QStringList arguments{u"batch"_s, u"--seconds"_s, timeLimit ? u"3"_s : u"60"_s, u"--token"_s, u"ab"_s,
                          u"--script"_s, u"echo up; cat "_s + mountPoint + u"/file"_s};
    QProcess batch;
    batch.start(AdministratorHelper::path(), arguments);
    ASSERT_TRUE(batch.waitForStarted(10'000));
    ASSERT_TRUE(tellToGo(batch));
    ASSERT_TRUE(readUntil(batch, "up").contains("up"));
    ASSERT_TRUE(fuse.waitForHeld(1, 10'000)) << "the script's request never reached the file system";
    if (!timeLimit) {
        ASSERT_EQ(::kill(pid_t(batch.processId()), SIGTERM), 0);
    }

    // A stop that did not give up would wait for the file system for ever.
    const bool returned = batch.waitForFinished(60'000);
    EXPECT_TRUE(returned) << "the stop did not give up";
    const QString said = QString::fromUtf8(batch.readAllStandardError());
    EXPECT_TRUE(said.contains(u"could not be stopped: cat (process "_s)) << said.toStdString();
    if (!timeLimit) {
        EXPECT_EQ(batch.exitCode(), 128 + SIGTERM);
    }
    if (!returned) {
        // The file system answers no more: what waited on it ends, and the batch with it.
        fuse.abort();
        batch.waitForFinished(10'000);
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, BatchStopCapped, testing::Values(StopCause::timeLimit, StopCause::told),
                         [](const testing::TestParamInfo<StopCause>& cause) {
                             return std::string(cause.param == StopCause::timeLimit ? "AtTheTimeLimit" : "WhenTold");
                         });

} // namespace
