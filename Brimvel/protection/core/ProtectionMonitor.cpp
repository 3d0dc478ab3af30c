/*
 * Republishes the state of MonitorCore to the application and works out the one dangerous-items
 * figure. The core reports through onChange, which leads to setState(); rooms report their own
 * counts through setRoomDangerousCount(). Both paths store their news inside changing(), which
 * compares the figure before and after, so dangerousItemsChanged goes out only when it moved.
 */
#include "protection/core/ProtectionMonitor.h"

#include "platform/PathRoots.h"
#include "protection/core/ProcessWatching.h"
#include "protection/scan/TrustStore.h"
#include "shared/AppSettings.h"
#include "shared/SystemNotificationScheduler.h"

#include <QCoreApplication>

#include <QCoroTimer>

#include <chrono>

ProtectionMonitor::ProtectionMonitor(MonitorCore::Deps deps, QObject* parent) : QObject(parent)
{
    // Replaces any whitelist the caller passed, and must be set before deps is moved into the
    // core. The settings are read at each call, so later edits count.
    deps.whitelist = [] { return AppSettings::shared().whitelist(); };
    m_core = std::make_unique<MonitorCore>(std::move(deps));
    // Copied by hand because onChange is not attached yet.
    m_state = m_core->state();
    QPointer<ProtectionMonitor> self(this);
    m_core->onChange = [self] {
        if (self)
            self->setState(self->m_core->state());
    };
}

ProtectionMonitor::~ProtectionMonitor()
{
    if (m_core)
        m_core->onChange = nullptr;
}

template <typename Change>
void ProtectionMonitor::changing(Change change)
{
    const std::optional<int> before = dangerousItems();
    change();
    if (dangerousItems() != before)
        emit dangerousItemsChanged();
}

void ProtectionMonitor::setState(const MonitorState& state)
{
    if (state == m_state)
        return;
    // dangerousItemsChanged goes out before stateChanged, but after m_state is stored, so its
    // observers already read the new state.
    changing([&] { m_state = state; });
    emit stateChanged();
}

std::optional<int> ProtectionMonitor::dangerousItems() const
{
    if (!m_roomCounts.isEmpty())
        return m_roomCounts.constLast().second;
    return m_state.knownDangerous;
}

void ProtectionMonitor::setRoomDangerousCount(const void* room, std::optional<int> count)
{
    changing([&] {
        // Removing before appending moves the room to the back. If A tells 2 and B tells 5, the
        // figure is 5; A telling 3 makes it 3, and A withdrawing makes it 5 again.
        m_roomCounts.removeIf([room](const std::pair<const void*, int>& told) { return told.first == room; });
        if (count)
            m_roomCounts.append({room, *count});
    });
}

void ProtectionMonitor::markSeen()
{
    // Written to the core and not to m_state, which the core's next snapshot would overwrite.
    m_core->hasUnseen = false;
    if (m_core->onChange)
        m_core->onChange();
}

MonitorCore::Deps ProtectionMonitor::productionDeps()
{
    MonitorCore::Deps deps;
    deps.makeStore = []() -> KnownFindingsStore& { return KnownFindingsStore::shared(); };
    deps.makeTrustStore = []() -> TrustStore& { return TrustStore::shared(); };
    deps.scan = [](ScanScope scope, TrustedLists trusted) {
        return MonitorCore::defaultScan(scope, std::move(trusted));
    };
    deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    deps.sleep = [](double seconds) -> QCoro::Task<> {
        // 0.25 seconds become 250 ms; a negative wait becomes zero.
        co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(std::max(seconds, 0.0) * 1000.0)));
    };
    deps.home = PathRoots::current().home;
    deps.processes = ProcessWatching::system();
    deps.notifications = &SystemNotificationScheduler::shared();
    return deps;
}

ProtectionMonitor& ProtectionMonitor::shared()
{
    // Lives until the process ends; the application stops its watch at the end of its run
    // (main), once the quit's stores are saved or marked.
    static ProtectionMonitor* monitor = new ProtectionMonitor(productionDeps());
    return *monitor;
}

ThreatWatchReading& ThreatWatchReading::shared()
{
    return ProtectionMonitor::shared();
}

void ProtectionMonitor::watch(QObject* context, std::function<void()> changed)
{
    // A change that moves both signals calls `changed` twice. The first connect copies it, since
    // the second moves it away.
    connect(this, &ProtectionMonitor::stateChanged, context, changed);
    connect(this, &ProtectionMonitor::dangerousItemsChanged, context, std::move(changed));
}
