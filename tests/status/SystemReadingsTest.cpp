/*
 * Drives SystemReadings with scripted samplers and a scripted clock, so that shares, rates,
 * history and availability can be checked as exact numbers. A test fills a Script, hands its
 * closures to SystemReadings, and steps it by hand with refresh() or through startPolling(). CPU
 * share and network rate are differences between two samples, so a first refresh can only set a
 * baseline and the figures come from the second on. One test reads the machine's real figures
 * instead, and one goes through SystemMonitor to see its state signal.
 */
#include "status/SystemReadings.h"

#include "StatusFixtures.h"

#include "platform/PathRoots.h"

#include "Waits.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ProcReaders::CPUTicks;

// A sampler over scripted readings: each refresh takes the next CPU sample and the next
// network counters; the clock moves 2 seconds per refresh unless told otherwise.
struct Script {
    QList<std::optional<CPUTicks>> cpu;
    QList<NetworkThroughput> network;
    // When it is filled, it needs one entry per refresh: value() gives 0 past the end, which would
    // set the clock back.
    QList<qint64> secondsAt;  // wall-clock second of each refresh
    MemoryInfo memory{16, 8, 4, 2, 2, 4};
    DiskInfo disk{1000, 250};
    int cpuReads = 0;
    int networkReads = 0;
    int clockReads = 0;

    // The closures hold this, so the script must stay in place and outlive the readings made from
    // them; the tests declare it first for that reason.
    SystemReadings::Deps deps()
    {
        SystemReadings::Deps deps;
        // The last sample repeats once the list runs out. With an empty list the index is -1 and
        // value() gives an empty optional, which is a failed read.
        deps.cpuTicks = [this] { return cpu.value(std::min<qsizetype>(cpuReads++, cpu.size() - 1)); };
        deps.memory = [this] { return memory; };
        deps.disk = [this] { return disk; };
        deps.network = [this] { return network.value(std::min<qsizetype>(networkReads++, network.size() - 1)); };
        deps.now = [this] {
            // Counts clock reads, not refreshes, so the seconds match the samples only while a
            // refresh asks for the time once.
            const qint64 second = secondsAt.isEmpty() ? 2 * clockReads : secondsAt.value(clockReads);
            ++clockReads;
            return QDateTime::fromSecsSinceEpoch(1'800'000'000 + second, Qt::UTC);
        };
        return deps;
    }
};

TEST(SystemReadings, TheFirstSampleSetsTheBaselinesAndTheSecondIsLive)
{
    Script script;
    script.cpu = {totalTicksOf(QStringLiteral("stat-before")), totalTicksOf(QStringLiteral("stat-after"))};
    script.network = {{1000, 500}, {5000, 700}};
    SystemReadings readings(script.deps());

    readings.refresh();
    EXPECT_EQ(readings.currentCPU(), 0.0);
    EXPECT_EQ(readings.networkRate(), NetworkThroughput{});
    EXPECT_EQ(readings.cpuHistory(), QList<double>{0.0});
    EXPECT_TRUE(readings.hasPreviousTicks());
    EXPECT_TRUE(readings.hasPreviousNetworkSample());
    EXPECT_EQ(readings.currentMemory(), script.memory);
    EXPECT_EQ(readings.currentDisk(), script.disk);

    readings.refresh();
    EXPECT_NEAR(readings.currentCPU(), 400.0 / 900.0 * 100.0, 1e-9);
    // The clock moved 2 seconds: (5000 - 1000) / 2 = 2000 and (700 - 500) / 2 = 100.
    EXPECT_EQ(readings.networkRate(), (NetworkThroughput{2000, 100}));
    EXPECT_EQ(readings.currentNetwork(), (NetworkThroughput{5000, 700}));
    EXPECT_EQ(readings.cpuHistory().size(), 2);
}

struct ShareCase {
    const char* name;
    CPUTicks before;
    CPUTicks after;
    double share;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in a failure instead of
// the struct's bytes.
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class BusyShare : public testing::TestWithParam<ShareCase> {};

TEST_P(BusyShare, OfTwoSamples)
{
    EXPECT_NEAR(SystemReadings::busyShare(GetParam().before, GetParam().after), GetParam().share, 1e-9);
}

// The third count is idle and the other three are busy, so "half busy" is (50 + 50) / 200. In the
// wrapped case user goes 6 ticks to 2^32 and 4 beyond, 10 busy against 10 idle; the 64-bit case
// also advances by 10 but must not be taken for a wrap. Idle falling from 1000 to 999 counts as no
// idle time: read as a wrap it would add almost 2^32 idle ticks and push the share to nearly 0.
INSTANTIATE_TEST_SUITE_P(
    Counters, BusyShare,
    testing::Values(
        ShareCase{"half busy", {100, 100, 100, 0}, {150, 150, 200, 0}, 50.0},
        ShareCase{"nice counts as busy", {0, 0, 0, 0}, {0, 0, 30, 10}, 25.0},
        ShareCase{"no time passed", {7, 8, 9, 1}, {7, 8, 9, 1}, 0.0},
        ShareCase{"user wrapped past 2^32", {4294967290u, 0, 0, 0}, {4, 0, 10, 0}, 10.0 / 20.0 * 100.0},
        ShareCase{"a 64-bit counter crossing 2^32", {4294967290u, 0, 0, 0}, {4294967300u, 0, 10, 0}, 50.0},
        ShareCase{"idle went back a little", {100, 100, 1000, 0}, {200, 100, 999, 0}, 100.0}),
    [](const testing::TestParamInfo<ShareCase>& param) {
        std::string name = param.param.name;
        // Test names may not hold spaces, "^" or "-". The cast is needed because isalnum is
        // undefined for a negative char.
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(SystemReadings, RecordedCountersThatWrapGiveTheTrueShare)
{
    Script script;
    script.cpu = {totalTicksOf(QStringLiteral("stat-wrap-before")), totalTicksOf(QStringLiteral("stat-wrap-after"))};
    script.network = {{}};
    SystemReadings readings(script.deps());
    readings.refresh();
    readings.refresh();
    EXPECT_NEAR(readings.currentCPU(), 696.0 / 1600.0 * 100.0, 1e-9);
}

TEST(SystemReadings, TheHistoryKeepsTheNewestSixty)
{
    Script script;
    // Busy grows by 10 and idle by 20 each time, so each share after the first is 10 / 30, about
    // 33.3, and the baseline's 0 can be told apart.
    for (int i = 0; i < 62; ++i)
        script.cpu.append(CPUTicks{quint64(i) * 10, 0, quint64(i) * 10 + quint64(i) * 10, 0});
    script.network = {{}};
    SystemReadings readings(script.deps());
    // One refresh more than the limit: the 60th fills the history with the 0 still in front, the
    // 61st pushes it out.
    for (int i = 0; i < 61; ++i) {
        readings.refresh();
        EXPECT_LE(readings.cpuHistory().size(), SystemReadings::maxHistoryCount);
    }
    ASSERT_EQ(readings.cpuHistory().size(), 60);
    EXPECT_NE(readings.cpuHistory().first(), 0.0);  // the first sample's 0 was dropped
}

TEST(SystemReadings, ACounterThatWentDownGivesNoRateForThatDirectionOnly)
{
    Script script;
    script.cpu = {CPUTicks{}};
    // The first counter's fall is not treated as a 32-bit wrap, which would show about 147 million
    // per second. The second still gives (4100 - 100) / 2 = 2000.
    script.network = {{4'000'000'000, 100}, {10'000, 4100}};
    SystemReadings readings(script.deps());
    readings.refresh();
    readings.refresh();
    EXPECT_EQ(readings.networkRate(), (NetworkThroughput{0, 2000}));
}

TEST(SystemReadings, NoTimePassedKeepsTheRateButMovesTheBaseline)
{
    Script script;
    script.cpu = {CPUTicks{}};
    script.network = {{0, 0}, {1000, 1000}, {1000, 1000}, {3000, 1000}};
    // The third refresh has no elapsed time to divide by. The fourth comes 2 seconds later: (3000
    // - 1000) / 2 = 1000, and 0 for the unchanged counter.
    script.secondsAt = {0, 1, 1, 3};
    SystemReadings readings(script.deps());
    readings.refresh();
    readings.refresh();
    EXPECT_EQ(readings.networkRate(), (NetworkThroughput{1000, 1000}));
    readings.refresh();  // same second: rate kept
    EXPECT_EQ(readings.networkRate(), (NetworkThroughput{1000, 1000}));
    readings.refresh();  // measured from the third sample, not the second
    EXPECT_EQ(readings.networkRate(), (NetworkThroughput{1000, 0}));
}

TEST(SystemReadings, ARestartTakesNoShareAndNoRateOnItsFirstSample)
{
    Script script;
    script.cpu = {CPUTicks{0, 0, 0, 0}, CPUTicks{50, 0, 50, 0}, CPUTicks{60, 0, 1000, 0}};
    script.network = {{0, 0}, {200, 200}, {999'999, 999'999}};
    SystemReadings readings(script.deps());
    // Starting takes the baseline sample itself, so the refresh below is already the second. The
    // long interval keeps the timer from using up scripted samples.
    readings.startPolling(3600);
    readings.refresh();
    EXPECT_EQ(readings.currentCPU(), 50.0);
    readings.stopPolling();
    EXPECT_FALSE(readings.isPolling());
    EXPECT_FALSE(readings.hasPreviousTicks());
    readings.startPolling(3600);  // samples at once
    EXPECT_TRUE(readings.isPolling());
    EXPECT_EQ(readings.currentCPU(), 50.0);
    EXPECT_EQ(readings.networkRate(), (NetworkThroughput{100, 100}));
    // Stopping keeps the history, and the new baseline sample repeats the last share. Measured
    // across the stop it would have been 10 / 960, about 1.
    EXPECT_EQ(readings.cpuHistory(), (QList<double>{0.0, 50.0, 50.0}));
    readings.stopPolling();
}

TEST(SystemReadings, AFailedCPUReadKeepsTheBaseline)
{
    Script script;
    // The third sample is measured from the first, 30 / 60; had the failed read dropped the
    // baseline, the share would still be 0.
    script.cpu = {CPUTicks{0, 0, 0, 0}, std::nullopt, CPUTicks{30, 0, 30, 0}};
    script.network = {{}};
    SystemReadings readings(script.deps());
    readings.refresh();
    readings.refresh();
    EXPECT_EQ(readings.currentCPU(), 0.0);
    readings.refresh();
    EXPECT_EQ(readings.currentCPU(), 50.0);
}

TEST(SystemReadings, AReadingThatCannotBeTakenIsMarkedUnavailable)
{
    std::optional<MemoryInfo> memory;
    std::optional<DiskInfo> disk;
    std::optional<NetworkThroughput> network = NetworkThroughput{1000, 1000};
    std::optional<CPUTicks> ticks;
    qint64 second = 0;
    SystemReadings::Deps deps;
    // Captured by reference, so assigning to a local between refreshes changes what the next one
    // reads.
    deps.cpuTicks = [&] { return ticks; };
    deps.memory = [&] { return memory; };
    deps.disk = [&] { return disk; };
    deps.network = [&] { return network; };
    deps.now = [&] { return QDateTime::fromSecsSinceEpoch(1'800'000'000 + (second += 2), Qt::UTC); };
    SystemReadings readings(deps);
    readings.refresh();
    EXPECT_EQ(readings.state().available, (ReadingsAvailable{false, false, false, true}));
    EXPECT_EQ(readings.currentMemory(), MemoryInfo{});
    EXPECT_EQ(readings.currentDisk(), DiskInfo{});

    // The counters go missing: no rate, and the baseline goes with them, so the
    // counters' return does not count the gap as traffic.
    network.reset();
    readings.refresh();
    EXPECT_FALSE(readings.state().available.network);
    EXPECT_EQ(readings.networkRate(), NetworkThroughput{});
    network = NetworkThroughput{9000, 9000};
    readings.refresh();
    // Measured from the first sample this would be (9000 - 1000) / 4 = 2000; instead it only sets
    // a new baseline.
    EXPECT_EQ(readings.networkRate(), NetworkThroughput{});
    network = NetworkThroughput{11000, 9000};
    readings.refresh();
    EXPECT_EQ(readings.networkRate(), (NetworkThroughput{1000, 0}));

    memory = MemoryInfo{16, 8, 4, 2, 2, 4};
    disk = DiskInfo{1000, 250};
    // All-zero ticks still count as a reading taken; availability depends on there being a value,
    // not on its size.
    ticks = CPUTicks{};
    readings.refresh();
    EXPECT_EQ(readings.state().available, ReadingsAvailable{});
}

// Over a fixture Mac (a file-system root of its own) the kernel's figures still come
// from this machine: a fixture tree has no /proc.
TEST(SystemReadings, AFixtureRootReadsTheRealKernelFigures)
{
    QTemporaryDir fixture;
    const PathRoots before = PathRoots::current();
    PathRoots::setCurrent({fixture.filePath(QStringLiteral("Users/me")), fixture.path(), before.temp});
    const std::optional<MemoryInfo> memory = SystemReadings::readMemoryInfo();
    const std::optional<CPUTicks> ticks = SystemReadings::readCPUTicks();
    const QString proc = ProcReaders::procRoot();
    // Restored before the first ASSERT, which returns from the test on failure and would leave the
    // fixture's roots set for later tests.
    PathRoots::setCurrent(before);
    ASSERT_TRUE(memory.has_value());
    EXPECT_GT(memory->total, 0u);
    EXPECT_TRUE(ticks.has_value());
    EXPECT_EQ(proc, QStringLiteral("/proc"));
}

TEST(SystemMonitor, PublishesOneStatePerRefreshAndOnlyWhenItChanged)
{
    Script script;
    script.cpu = {CPUTicks{0, 0, 0, 0}, CPUTicks{10, 0, 10, 0}};
    script.network = {{}};
    SystemMonitor monitor(script.deps());
    EXPECT_EQ(monitor.state(), SystemReadingsState{});
    QSignalSpy published(&monitor, &SystemMonitor::stateChanged);
    monitor.readings().refresh();
    // One signal covers the whole refresh, although CPU, memory, disk and network are each read in
    // it.
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(monitor.state(), monitor.readings().state());
    monitor.readings().refresh();
    EXPECT_EQ(published.count(), 2);
    EXPECT_EQ(monitor.state().currentCPU, 50.0);
}

TEST(SystemReadings, PollingSamplesOnItsTimer)
{
    Script script;
    script.cpu = {CPUTicks{}};
    script.network = {{}};
    SystemReadings readings(script.deps());
    int changes = 0;
    // Set before polling starts, because startPolling() samples, and so calls this, before it
    // returns.
    readings.onChange = [&] { ++changes; };
    readings.startPolling(0.05);
    EXPECT_EQ(changes, 1);
    // qWaitFor runs the event loop, which the timer needs to fire; three changes are the immediate
    // sample and at least two ticks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes >= 3; }, Waits::patient));
    readings.stopPolling();
    const int stopped = changes;
    // Waiting with the event loop running gives a timer that was still active the chance to fire
    // and raise the count.
    QTest::qWait(150);
    EXPECT_EQ(changes, stopped);
}

} // namespace
