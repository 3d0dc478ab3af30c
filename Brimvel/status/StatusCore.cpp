#include "status/StatusCore.h"

#include "platform/WorkPool.h"
#include "shared/DisplayText.h"
#include "status/ProcessTable.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

StatusCore::StatusCore(SystemReadings& readings, QObject* parent) : StatusCore(readings, Deps{}, parent) {}

StatusCore::StatusCore(SystemReadings& readings, Deps deps, QObject* parent)
    : QObject(parent), m_readings(readings), m_deps(std::move(deps))
{
    if (!m_deps.coreTicks) {
        m_deps.coreTicks = []() -> std::optional<QList<ProcReaders::CoreTicks>> {
            const std::optional<QByteArray> text = ProcReaders::readProcFile(ProcReaders::procRoot() + QStringLiteral("/stat"));
            if (!text)
                return std::nullopt;
            return ProcReaders::parseStat(*text).cores;
        };
    }
    if (!m_deps.processes) {
        auto table = std::make_shared<ProcessTable>();
        m_deps.processes = [table] { return table->sample(); };
    }
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StatusCore::refresh);
}

StatusCore::~StatusCore() = default;

void StatusCore::changed()
{
    if (onChange)
        onChange();
}

void StatusCore::startMonitoring()
{
    m_timer.stop();
    refresh();
    m_timer.start(m_deps.intervalMs);
}

void StatusCore::stopMonitoring()
{
    m_timer.stop();
    ++m_generation;
}

void StatusCore::refresh()
{
    m_readings.refresh();
    m_state.cpuUsage = m_readings.currentCPU();
    m_state.cpuHistory = m_readings.cpuHistory();
    m_state.memoryInfo = m_readings.currentMemory();
    m_state.diskInfo = m_readings.currentDisk();
    m_state.available = m_readings.state().available;

    const NetworkThroughput current = m_readings.currentNetwork();
    const QDateTime now = m_deps.now();
    if (!m_state.available.network) {
        // No counters: no speed, and the next reading starts a new baseline.
        m_state.networkInSpeed = 0;
        m_state.networkOutSpeed = 0;
        m_previousNetworkTime.reset();
    } else if (m_previousNetworkTime) {
        const double seconds = double(m_previousNetworkTime->msecsTo(now)) / 1000.0;
        if (seconds > 0) {
            const NetworkThroughput rate = networkRateBetween(m_previousNetwork, current, seconds);
            m_state.networkInSpeed = rate.bytesIn;
            m_state.networkOutSpeed = rate.bytesOut;
        }
    }
    if (m_state.available.network) {
        m_previousNetwork = current;
        m_previousNetworkTime = now;
    }

    if (const auto cores = m_deps.coreTicks())
        m_state.perCoreCPU = perCoreShares(m_previousCoreTicks, *cores);
    else
        m_state.perCoreCPU.clear();
    changed();
    fetchProcesses();
}

void StatusCore::fetchProcesses()
{
    const int generation = m_generation;
    auto* watcher = new QFutureWatcher<QList<ProcessEntry>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        const QList<ProcessEntry> processes = watcher->result();
        m_state.topProcessesByCPU = topByCPU(processes);
        m_state.topProcessesByRAM = topByMemory(processes);
        m_state.processesUnavailable = processes.isEmpty();
        changed();
    });
    watcher->setFuture(QtConcurrent::run(&WorkPool::shared(), m_deps.processes));
}

QString StatusCore::formattedSpeed(quint64 bytesPerSecond)
{
    return DisplayText::speed(bytesPerSecond);
}

QList<CPUCoreUsage> StatusCore::perCoreShares(QList<ProcReaders::CoreTicks>& previous,
                                              const QList<ProcReaders::CoreTicks>& current)
{
    // In floating point: counters near 2^64 cannot wrap a sum, so busy never exceeds total
    // and the share stays within 0 to 100.
    auto grown = [](quint64 before, quint64 now) { return now >= before ? double(now - before) : 0.0; };
    bool sameProcessors = previous.size() == current.size();
    for (qsizetype i = 0; sameProcessors && i < current.size(); ++i)
        sameProcessors = previous[i].cpu == current[i].cpu;

    QList<CPUCoreUsage> shares;
    shares.reserve(current.size());
    for (qsizetype i = 0; i < current.size(); ++i) {
        double share = 0.0;
        if (sameProcessors) {
            const ProcReaders::CPUTicks& a = previous[i].ticks;
            const ProcReaders::CPUTicks& b = current[i].ticks;
            const double busy = grown(a.user, b.user) + grown(a.system, b.system) + grown(a.nice, b.nice);
            const double total = busy + grown(a.idle, b.idle);
            share = total > 0 ? std::clamp(busy / total * 100.0, 0.0, 100.0) : 0.0;
        }
        shares.append(CPUCoreUsage{current[i].cpu, share});
    }
    previous = current;
    return shares;
}

QList<ProcessEntry> StatusCore::topByCPU(QList<ProcessEntry> processes)
{
    std::stable_sort(processes.begin(), processes.end(),
                     [](const ProcessEntry& a, const ProcessEntry& b) { return a.cpu > b.cpu; });
    return processes.mid(0, 5);
}

QList<ProcessEntry> StatusCore::topByMemory(QList<ProcessEntry> processes)
{
    std::stable_sort(processes.begin(), processes.end(),
                     [](const ProcessEntry& a, const ProcessEntry& b) { return a.memory > b.memory; });
    return processes.mid(0, 5);
}
