#include "status/SystemReadings.h"

#include "platform/HostCounters.h"
#include "platform/PathRoots.h"
#include "shared/DiskCapacity.h"

#include <cmath>

namespace {

quint64 growth32(quint64 previous, quint64 current)
{
    const quint32 step = quint32(current) - quint32(previous);
    return step >= (quint32(1) << 31) ? 0 : step;
}

quint64 wholeRate(quint64 delta, double seconds)
{
    const double rate = std::trunc(double(delta) / seconds);
    return rate <= 0 ? 0 : quint64(rate);
}

} // namespace

NetworkThroughput networkRateBetween(const NetworkThroughput& previous, const NetworkThroughput& current,
                                     double seconds)
{
    const quint64 in = current.bytesIn >= previous.bytesIn ? current.bytesIn - previous.bytesIn : 0;
    const quint64 out = current.bytesOut >= previous.bytesOut ? current.bytesOut - previous.bytesOut : 0;
    return NetworkThroughput{wholeRate(in, seconds), wholeRate(out, seconds)};
}

SystemReadings::SystemReadings(QObject* parent) : SystemReadings(Deps{}, parent) {}

SystemReadings::SystemReadings(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.cpuTicks)
        m_deps.cpuTicks = readCPUTicks;
    if (!m_deps.memory)
        m_deps.memory = readMemoryInfo;
    if (!m_deps.disk)
        m_deps.disk = readDiskInfo;
    if (!m_deps.network)
        m_deps.network = readNetworkThroughput;
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SystemReadings::refresh);
}

double SystemReadings::busyShare(const ProcReaders::CPUTicks& previous, const ProcReaders::CPUTicks& current)
{
    const quint64 busy = growth32(previous.user, current.user) + growth32(previous.system, current.system)
        + growth32(previous.nice, current.nice);
    const quint64 total = busy + growth32(previous.idle, current.idle);
    return total == 0 ? 0.0 : double(busy) / double(total) * 100.0;
}

double SystemReadings::cpuUsage()
{
    const std::optional<ProcReaders::CPUTicks> ticks = m_deps.cpuTicks();
    m_state.available.cpu = ticks.has_value();
    if (!ticks)
        return 0.0;
    const double share = m_hasPreviousTicks ? busyShare(m_previousTicks, *ticks) : 0.0;
    m_previousTicks = *ticks;
    m_hasPreviousTicks = true;
    return share;
}

void SystemReadings::refresh()
{
    const bool hadTicks = m_hasPreviousTicks;
    const double share = cpuUsage();
    if (hadTicks)
        m_state.currentCPU = share;
    const std::optional<MemoryInfo> memory = m_deps.memory();
    m_state.currentMemory = memory.value_or(MemoryInfo{});
    m_state.available.memory = memory.has_value();
    const std::optional<DiskInfo> disk = m_deps.disk();
    m_state.currentDisk = disk.value_or(DiskInfo{});
    m_state.available.disk = disk.has_value();
    const std::optional<NetworkThroughput> network = m_deps.network();
    m_state.currentNetwork = network.value_or(NetworkThroughput{});
    m_state.available.network = network.has_value();

    const QDateTime now = m_deps.now();
    if (!network) {
        // No counters: no rate, and the next reading starts a new baseline.
        m_state.networkRate = NetworkThroughput{};
        m_previousNetwork.reset();
    } else {
        if (m_previousNetwork) {
            const double seconds = double(m_previousNetwork->time.msecsTo(now)) / 1000.0;
            if (seconds > 0)
                m_state.networkRate = networkRateBetween(m_previousNetwork->value, m_state.currentNetwork, seconds);
        }
        m_previousNetwork = NetworkSample{m_state.currentNetwork, now};
    }

    m_state.cpuHistory.append(m_state.currentCPU);
    if (m_state.cpuHistory.size() > maxHistoryCount)
        m_state.cpuHistory.remove(0, m_state.cpuHistory.size() - maxHistoryCount);
    if (onChange)
        onChange();
}

void SystemReadings::startPolling(double interval)
{
    stopPolling();
    refresh();
    m_timer.start(int(std::max(interval, 0.0) * 1000.0));
}

void SystemReadings::stopPolling()
{
    m_timer.stop();
    m_hasPreviousTicks = false;
    m_previousNetwork.reset();
}

std::optional<MemoryInfo> SystemReadings::readMemoryInfo()
{
    const std::optional<QByteArray> text = ProcReaders::readProcFile(ProcReaders::procRoot() + QStringLiteral("/meminfo"));
    if (!text)
        return std::nullopt;
    const MemoryInfo memory = ProcReaders::parseMemInfo(*text);
    return memory.total > 0 ? std::optional(memory) : std::nullopt;
}

std::optional<ProcReaders::CPUTicks> SystemReadings::readCPUTicks()
{
    const std::optional<QByteArray> text = ProcReaders::readProcFile(ProcReaders::procRoot() + QStringLiteral("/stat"));
    return text ? ProcReaders::parseStat(*text).total : std::nullopt;
}

std::optional<DiskInfo> SystemReadings::readDiskInfo()
{
    const std::optional<DiskCapacity> capacity = DiskCapacity::read(PathRoots::current().system(u"/"));
    if (!capacity || capacity->total == 0)
        return std::nullopt;
    return DiskInfo{capacity->total, capacity->free};
}

std::optional<NetworkThroughput> SystemReadings::readNetworkThroughput()
{
    NetworkThroughput sum;
    const auto interfaces = HostCounters::interfaces();
    if (!interfaces)
        return std::nullopt;
    for (const HostCounters::InterfaceBytes& interface : *interfaces) {
        if (interface.loopback)
            continue;  // traffic of the machine with itself is not network use
        sum.bytesIn += interface.bytesIn;
        sum.bytesOut += interface.bytesOut;
    }
    return sum;
}

SystemMonitor::SystemMonitor(QObject* parent) : SystemMonitor(SystemReadings::Deps{}, parent) {}

SystemMonitor::SystemMonitor(SystemReadings::Deps deps, QObject* parent)
    : QObject(parent), m_readings(std::move(deps)), m_state(m_readings.state())
{
    m_readings.onChange = [this] {
        if (m_readings.state() == m_state)
            return;
        m_state = m_readings.state();
        emit stateChanged();
    };
}
