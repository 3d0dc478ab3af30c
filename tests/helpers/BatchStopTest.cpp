#include "MarkedProcesses.h"
#include "platform/AdministratorHelper.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

// How the helper is run: as root, where the batch gets a cgroup of its own, as a user who
// may make none, where the batch walks /proc alone, or as this test's own user.
enum class Run { asRootInAGroup, asAUserWithoutAGroup, asThisUser };

// The helper's batch over the script, as a process of this test; null when it cannot be
// run that way here.
std::unique_ptr<QProcess> startBatch(Run run, const QString& script)
{
    QStringList arguments{u"batch"_s, u"--seconds"_s, u"60"_s, u"--token"_s, u"ab"_s, u"--script"_s, script};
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
    return batch;
}

// The group the batch's script ran in ("/brimvel-batch-..."), from its /proc/self/cgroup.
QString groupOf(const QByteArray& output)
{
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("0::"))
            return QString::fromUtf8(line.mid(3));
    }
    return {};
}

// Where the cgroup v2 hierarchy is mounted; empty where it is not.
QString unifiedMountPoint()
{
    QFile table(u"/proc/self/mountinfo"_s);
    if (!table.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (dash > 4 && dash + 1 < fields.size() && fields[dash + 1] == "cgroup2" && fields[3] == "/")
            return QString::fromUtf8(fields[4]);
    }
    return {};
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
    const QList<int> left = marked.leftAfter(1'000);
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
        const QList<int> left = marked.leftAfter(300);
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
    const QList<int> left = marked.leftAfter(1'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchSignalled, testing::Values(SIGTERM, SIGINT, SIGQUIT),
                         [](const testing::TestParamInfo<int>& signal) { return std::string(sigabbrev_np(signal.param)); });

} // namespace
