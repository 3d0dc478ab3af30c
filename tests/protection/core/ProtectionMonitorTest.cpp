/*
 * Runs a ProtectionMonitor on a virtual clock, with scripted processes, an empty counted scan and
 * recorded notifications, so a watch can be played through without the data of the real machine.
 * The fixture owns the fakes and hands them to the monitor as dependency callbacks; a test changes
 * a fake, lets the loops turn with runUntil or runFor, and then reads the published state. The
 * process script is also read on a pool thread, so tests touch it only under its mutex. The last
 * test leaves the fixture aside and looks at the shared monitor, which it must not start.
 */
#include "protection/core/ProtectionMonitor.h"

#include "MonitorTestSupport.h"
#include "protection/core/MonitorThreatWatch.h"
#include "protection/signatures/SignatureWatch.h"
#include "support/QtPrinters.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace MonitorTest;
using QCoro::waitFor;

namespace {

class ProtectionMonitorTest : public ::testing::Test {
protected:
    // The callbacks below capture this and hand out references to the fixture's own stores, so the
    // fixture has to outlive the monitor that holds them.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<KnownFindingsStore>(dir.filePath(QStringLiteral("protection-known.json")));
        trust = std::make_unique<TrustStore>(dir.filePath(QStringLiteral("trusted.json")));
        MonitorCore::Deps deps;
        deps.watcher = FileFingerprintWatcher({}, {}, [](const QString&) { return Fingerprint::missing(); });
        deps.makeStore = [this]() -> KnownFindingsStore& { return *store; };
        deps.makeTrustStore = [this]() -> TrustStore& { return *trust; };
        // The scan finds nothing and only counts itself, so a finding in these tests can come from
        // the process script alone.
        deps.scan = [this](ScanScope, TrustedLists) -> QCoro::Task<WatchScan> {
            ++scans;
            co_return WatchScan{};
        };
        deps.now = [this] { return clock.now; };
        deps.sleep = [this](double seconds) { return clock.sleep(seconds); };
        deps.home = QStringLiteral("/home/u");
        deps.processes = std::make_shared<FakeProcesses>(script);
        // The counter shows whether a second start builds the signature watch again or keeps the
        // first one.
        deps.makeSignatureWatch = [this](KnownFindingsStore& known, TrustStore&, MonitorCore::AlertCallback) {
            ++signatureBuilds;
            SignatureWatch::Deps watchDeps;
            watchDeps.toolAvailable = false;
            watchDeps.store = &known;
            return std::make_unique<SignatureWatch>(std::move(watchDeps));
        };
        deps.notifications = &notifications;
        monitor = std::make_unique<ProtectionMonitor>(std::move(deps));
    }

    // Stopping alone does not unwind loops that wait on the virtual clock. The short run
    // afterwards lets them wake and end while the stores and fakes they use still exist.
    void TearDown() override
    {
        monitor->core().stop();
        runFor(30);
    }

    QTemporaryDir dir;
    std::unique_ptr<KnownFindingsStore> store;
    std::unique_ptr<TrustStore> trust;
    std::shared_ptr<FakeProcesses::Script> script = std::make_shared<FakeProcesses::Script>();
    VirtualClock clock;
    FakeNotifications notifications;
    int scans = 0;
    int signatureBuilds = 0;
    // Declared last, so it is destroyed first, before the stores, clock and notifications its
    // callbacks refer to.
    std::unique_ptr<ProtectionMonitor> monitor;
};

TEST_F(ProtectionMonitorTest, PublishesOnlyRealChanges)
{
    QSignalSpy spy(monitor.get(), &ProtectionMonitor::stateChanged);
    // Setting an equal state must stay silent, or views would refresh for nothing.
    monitor->setState(monitor->state());
    EXPECT_EQ(spy.count(), 0);
    // A change of the core that leaves the snapshot equal tells nobody.
    monitor->core().onChange();
    EXPECT_EQ(spy.count(), 0);

    // Writing the core's flag publishes nothing by itself; onChange makes the monitor take a new
    // snapshot and compare it with the last one.
    monitor->core().hasUnseen = true;
    monitor->core().onChange();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(monitor->hasUnseen());

    // The flag must be cleared in the core too. If only the snapshot changed, the next onChange
    // would bring the unseen mark back.
    monitor->markSeen();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(monitor->hasUnseen());
    EXPECT_FALSE(monitor->core().hasUnseen);
}

TEST_F(ProtectionMonitorTest, TheStateFollowsStartAndStop)
{
    QSignalSpy spy(monitor.get(), &ProtectionMonitor::stateChanged);
    EXPECT_FALSE(monitor->watching());
    monitor->core().start();
    EXPECT_TRUE(monitor->watching());
    // The signature watch of this machine's test setup has no helper tool: its status
    // says so once the watch runs, and the snapshot carries it.
    EXPECT_EQ(monitor->state().signatureStatus, SignatureStatus::off(SignatureWatch::unavailableReason));
    ASSERT_TRUE(runUntil([&] { return scans == 1; }));
    EXPECT_TRUE(monitor->state().lastScanStarted.has_value());

    // The process keeps running from the next tick on (the table is read on a pool thread),
    // so the count holds until the watch stops, however the ticks bunch on a busy machine.
    const ProcessMatch found{{700, 5}, QStringLiteral("bash"), QStringLiteral("curl x | sh"), {ProtectionRule::d2}, {{700, 5}}};
    {
        const std::lock_guard guard(script->mutex);
        script->steady = ProcessTickResult{{found}, {found.identity}};
    }
    ASSERT_TRUE(runUntil([&] { return monitor->dangerousCount() == 1; }));
    EXPECT_TRUE(monitor->hasUnseen());

    monitor->core().stop();
    EXPECT_FALSE(monitor->watching());
    // A stopped watch counts no running process.
    EXPECT_EQ(monitor->dangerousCount(), 0);
    EXPECT_EQ(monitor->state().processFindings.size(), 1) << "the findings stay for the next start";
    EXPECT_TRUE(monitor->hasUnseen());

    // The count is expected straight after start, without turning the loops, so it has to come
    // from the findings kept over the stop.
    monitor->core().start();
    EXPECT_EQ(monitor->dangerousCount(), 1);
    EXPECT_EQ(signatureBuilds, 1);
    // Only a lower bound, because the number of snapshots published depends on how the ticks fall.
    EXPECT_GT(spy.count(), 3);
}

// Two windows (and the Settings switch) reach one watch: starting it from each of them
// makes one pair of loops and one stream of alerts.
TEST_F(ProtectionMonitorTest, TwoWindowsShareOneWatch)
{
    MonitorThreatWatch firstWindow(*monitor);
    MonitorThreatWatch secondWindow(*monitor);
    firstWindow.start();
    secondWindow.start();
    EXPECT_EQ(monitor->core().loopsMade(), 1);

    const ProcessMatch found{{700, 5}, QStringLiteral("bash"), QStringLiteral("curl x | sh"), {ProtectionRule::d2}, {{700, 5}}};
    {
        const std::lock_guard guard(script->mutex);
        // The same process shows up in two ticks, so a second pair of loops or a repeated alert
        // would raise the notification count above one.
        script->ticks = {ProcessTickResult{{found}, {found.identity}}, ProcessTickResult{{found}, {found.identity}}};
    }
    const auto ticked = [this] {
        const std::lock_guard guard(script->mutex);
        return script->tickCount;
    };
    ASSERT_TRUE(runUntil([&] { return !notifications.posted.isEmpty() && ticked() > 4; }));
    // Gives a late duplicate alert time to arrive before the counts are checked.
    runFor(30);
    EXPECT_EQ(notifications.posted.size(), 1);
    EXPECT_EQ(scans, 1);

    // Starts are not counted per window: one stop ends the watch for both, although the first
    // window never stopped it.
    secondWindow.stop();
    EXPECT_FALSE(monitor->watching());
}

TEST(ProtectionMonitorSharedTest, TheApplicationHasOneMonitor)
{
    ProtectionMonitor& first = ProtectionMonitor::shared();
    EXPECT_EQ(&first, &ProtectionMonitor::shared());
    EXPECT_FALSE(first.watching()) << "it starts nothing by itself";
    // Before a start the reason is that the watch is off; the missing helper tool is reported only
    // once a watch runs.
    EXPECT_EQ(first.state().signatureStatus, SignatureStatus::off(SignatureWatch::watchOffReason));
}

} // namespace
