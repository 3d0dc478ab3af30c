#include "status/ProcessTable.h"
#include "status/StatusCore.h"
#include "status/SystemReadings.h"

#include "StatusFixtures.h"
#include "support/FixtureFiles.h"

#include "Waits.h"

#include <QSemaphore>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

using ProcReaders::CoreTicks;

QList<CoreTicks> coresOf(const QString& name)
{
    return ProcReaders::parseStat(statusFixtureBytes(name)).cores;
}

SystemReadings::Deps quietReadings(QList<NetworkThroughput>* network = nullptr)
{
    SystemReadings::Deps deps;
    deps.cpuTicks = [] { return std::optional<ProcReaders::CPUTicks>(ProcReaders::CPUTicks{}); };
    deps.memory = [] { return MemoryInfo{100, 50, 30, 10, 10, 20}; };
    deps.disk = [] { return DiskInfo{1000, 400}; };
    deps.network = [network] { return network && !network->isEmpty() ? network->takeFirst() : NetworkThroughput{}; };
    return deps;
}

TEST(StatusCore, PerCoreSharesFromRecordedCounters)
{
    QList<CoreTicks> previous;
    const QList<CPUCoreUsage> first = StatusCore::perCoreShares(previous, coresOf(QStringLiteral("stat-before")));
    EXPECT_EQ(first, (QList<CPUCoreUsage>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));

    const QList<CPUCoreUsage> live = StatusCore::perCoreShares(previous, coresOf(QStringLiteral("stat-after")));
    ASSERT_EQ(live.size(), 4);
    EXPECT_DOUBLE_EQ(live[0].usage, 50.0);
    EXPECT_DOUBLE_EQ(live[1].usage, 0.0);
    EXPECT_NEAR(live[2].usage, 200.0 / 300.0 * 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(live[3].usage, 50.0);
}

TEST(StatusCore, AProcessorGoingOfflineGivesZerosOnceThenLiveShares)
{
    QList<CoreTicks> previous = coresOf(QStringLiteral("stat-after"));
    const QList<CPUCoreUsage> changed = StatusCore::perCoreShares(previous, coresOf(QStringLiteral("stat-offline")));
    EXPECT_EQ(changed, (QList<CPUCoreUsage>{{0, 0}, {1, 0}, {3, 0}}));

    QList<CoreTicks> later = coresOf(QStringLiteral("stat-offline"));
    for (CoreTicks& core : later) {
        core.ticks.user += 30;
        core.ticks.idle += 10;
    }
    const QList<CPUCoreUsage> live = StatusCore::perCoreShares(previous, later);
    EXPECT_EQ(live, (QList<CPUCoreUsage>{{0, 75}, {1, 75}, {3, 75}}));
}

TEST(StatusCore, FirstRefreshThenLiveReadings)
{
    QList<NetworkThroughput> network{{0, 0}, {4096, 2048}};
    SystemReadings readings(quietReadings(&network));
    QList<QList<CoreTicks>> cores{coresOf(QStringLiteral("stat-before")), coresOf(QStringLiteral("stat-after"))};
    qint64 clock = 0;
    StatusCore::Deps deps;
    deps.coreTicks = [&] { return std::optional(cores.takeFirst()); };
    deps.processes = [] {
        return QList<ProcessEntry>{{10, u"a"_s, 1.0, 300}, {11, u"b"_s, 9.0, 100}, {12, u"c"_s, 9.0, 900}};
    };
    deps.now = [&] { return QDateTime::fromSecsSinceEpoch(1'800'000'000 + (clock += 2), Qt::UTC); };
    StatusCore core(readings, deps);
    int changes = 0;
    core.onChange = [&] { ++changes; };

    core.refresh();
    EXPECT_EQ(changes, 1);
    StatusState state = core.state();
    EXPECT_EQ(state.cpuUsage, 0.0);
    EXPECT_EQ(state.cpuHistory.size(), 1);
    EXPECT_EQ(state.networkInSpeed, 0u);
    EXPECT_EQ(state.memoryInfo, (MemoryInfo{100, 50, 30, 10, 10, 20}));
    EXPECT_EQ(state.diskInfo, (DiskInfo{1000, 400}));
    EXPECT_EQ(state.perCoreCPU.size(), 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, Waits::patient));
    state = core.state();
    ASSERT_EQ(state.topProcessesByCPU.size(), 3);
    EXPECT_EQ(state.topProcessesByCPU[0].id, 11);  // equal shares keep the table's order
    EXPECT_EQ(state.topProcessesByCPU[1].id, 12);
    EXPECT_EQ(state.topProcessesByRAM[0].id, 12);

    core.refresh();
    state = core.state();
    EXPECT_EQ(state.networkInSpeed, 2048u);
    EXPECT_EQ(state.networkOutSpeed, 1024u);
    EXPECT_EQ(state.perCoreCPU[0].usage, 50.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes >= 4; }, Waits::patient));
}

TEST(StatusCore, AListThatArrivesAfterAStopIsDropped)
{
    SystemReadings readings(quietReadings());
    QSemaphore release;
    std::atomic<int> calls = 0;
    StatusCore::Deps deps;
    deps.coreTicks = [] { return std::optional<QList<CoreTicks>>(); };
    deps.processes = [&] {
        const int call = ++calls;
        release.acquire();
        return QList<ProcessEntry>{{call, u"p"_s, 1.0, 1}};
    };
    deps.intervalMs = 3'600'000;
    StatusCore core(readings, deps);
    core.startMonitoring();
    EXPECT_TRUE(core.isMonitoring());
    core.stopMonitoring();
    release.release();
    QTest::qWait(100);
    EXPECT_TRUE(core.state().topProcessesByCPU.isEmpty());
    EXPECT_TRUE(core.state().perCoreCPU.isEmpty());

    core.startMonitoring();
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !core.state().topProcessesByCPU.isEmpty(); }, Waits::patient));
    EXPECT_EQ(core.state().topProcessesByCPU[0].id, 2);
    core.stopMonitoring();
}

TEST(StatusCore, TopListsHoldFiveAtMost)
{
    QList<ProcessEntry> processes;
    for (int i = 0; i < 8; ++i)
        processes.append(ProcessEntry{i, QString::number(i), double(i % 3), quint64(100 - i)});
    const QList<ProcessEntry> cpu = StatusCore::topByCPU(processes);
    ASSERT_EQ(cpu.size(), 5);
    EXPECT_EQ(cpu[0].id, 2);
    EXPECT_EQ(cpu[1].id, 5);
    EXPECT_EQ(cpu[2].id, 1);
    const QList<ProcessEntry> memory = StatusCore::topByMemory(processes);
    EXPECT_EQ(memory.first().id, 0);
    EXPECT_EQ(StatusCore::topByCPU({}).size(), 0);
}

TEST(StatusCore, SpeedTexts)
{
    EXPECT_EQ(StatusCore::formattedSpeed(0), u"0.0 KB/s"_s);
    EXPECT_EQ(StatusCore::formattedSpeed(1536), u"1.5 KB/s"_s);
    EXPECT_EQ(StatusCore::formattedSpeed(1'048'575), u"1024.0 KB/s"_s);
    EXPECT_EQ(StatusCore::formattedSpeed(1'048'576), u"1.0 MB/s"_s);
}

// A /proc tree with three processes whose CPU times a test moves.
struct FakeProc {
    QTemporaryDir dir;

    void process(int pid, const QString& name, quint64 user, quint64 system, quint64 rssPages,
                 const QByteArray& commandLine = {})
    {
        const QByteArray line = QByteArray::number(pid) + " (" + name.toUtf8() + ") S 1 1 1 0 -1 0 0 0 0 0 "
            + QByteArray::number(user) + ' ' + QByteArray::number(system) + " 0 0 20 0 1 0 100 1000 "
            + QByteArray::number(rssPages) + " 0 0 0 0 0 0 0 0 0 0 0 0 0 17 0 0 0\n";
        FixtureFiles::write(dir.filePath(QString::number(pid) + QStringLiteral("/stat")), line);
        FixtureFiles::write(dir.filePath(QString::number(pid) + QStringLiteral("/cmdline")), commandLine);
    }
};

TEST(ProcessTable, SharesAreMeasuredBetweenTwoSamplesNotOverTheLifetime)
{
    FakeProc proc;
    proc.process(1, u"init"_s, 50'000, 10'000, 100);  // a long life of CPU time
    proc.process(300, u"busy"_s, 10, 0, 2000);
    proc.process(12, u"Isolated Web Co"_s, 0, 0, 50, QByteArray("/opt/web/Isolated Web Content\0", 31));
    FixtureFiles::write(proc.dir.filePath(u"self/stat"_s), "not a process");

    qint64 ms = 0;
    int pauses = 0;
    ProcessTable::Deps deps;
    deps.procRoot = proc.dir.path();
    deps.ticksPerSecond = [] { return quint64(100); };
    deps.pageSize = [] { return quint64(4096); };
    deps.elapsedMs = [&] { return ms; };
    deps.pause = [&](int wait) {
        ++pauses;
        ms += wait;
        proc.process(300, u"busy"_s, 60, 0, 2000);  // 50 ticks in 0.5 s: one core, full
    };
    deps.primeDelayMs = 500;
    ProcessTable table(deps);

    QList<ProcessEntry> first = table.sample();
    EXPECT_EQ(pauses, 1);
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0], (ProcessEntry{1, u"init"_s, 0.0, 100 * 4096}));
    EXPECT_EQ(first[1].name, u"Isolated Web Content"_s);
    EXPECT_EQ(first[2].id, 300);
    EXPECT_DOUBLE_EQ(first[2].cpu, 100.0);

    ms += 2000;
    proc.process(1, u"init"_s, 50'100, 10'100, 100);  // 200 ticks in 2 s: one core
    proc.process(77, u"new"_s, 40, 0, 1);              // born since: all its time is new
    QDir(proc.dir.filePath(u"12"_s)).removeRecursively();
    const QList<ProcessEntry> second = table.sample();
    EXPECT_EQ(pauses, 1);
    ASSERT_EQ(second.size(), 3);
    EXPECT_DOUBLE_EQ(second[0].cpu, 100.0);
    EXPECT_EQ(second[1].id, 77);
    EXPECT_DOUBLE_EQ(second[1].cpu, 20.0);
    EXPECT_DOUBLE_EQ(second[2].cpu, 0.0);
}

TEST(ProcessTable, ReadsThisMachinesProcessTable)
{
    ProcessTable::Deps deps;
    deps.primeDelayMs = 10;
    ProcessTable table(deps);
    const QList<ProcessEntry> processes = table.sample();
    const qint32 self = qint32(QCoreApplication::applicationPid());
    const auto found = std::find_if(processes.begin(), processes.end(),
                                    [&](const ProcessEntry& entry) { return entry.id == self; });
    ASSERT_NE(found, processes.end());
    EXPECT_GT(found->memory, 0u);
    EXPECT_FALSE(found->name.isEmpty());
}

} // namespace
