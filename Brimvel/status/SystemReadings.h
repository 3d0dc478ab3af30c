#pragma once

#include "shared/DiskInfo.h"
#include "shared/MemoryInfo.h"
#include "shared/NetworkThroughput.h"
#include "status/ProcReaders.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

// Which readings the last sample could take. A reading that could not be taken holds
// zeros, which the rooms must not show as figures: they say it is unavailable.
struct ReadingsAvailable {
    bool cpu = true;
    bool memory = true;
    bool disk = true;
    bool network = true;

    bool operator==(const ReadingsAvailable&) const = default;
};

// The live figures of one sampler, as one value.
struct SystemReadingsState {
    double currentCPU = 0.0;
    MemoryInfo currentMemory;
    DiskInfo currentDisk;
    NetworkThroughput currentNetwork;  // running byte counters
    NetworkThroughput networkRate;     // bytes per second between the last two samples
    QList<double> cpuHistory;          // oldest first, at most 60
    ReadingsAvailable available;

    bool operator==(const SystemReadingsState&) const = default;
};

// The sampler behind every live number: each refresh() takes one sample of the CPU share,
// memory, the start-up volume and the network counters, and appends the CPU share to a
// 60-value history. Every owner has its own sampler and so its own baselines: the first
// sample after a start gives no CPU share and no network rate (the old values stay). A
// reading that cannot be taken is marked unavailable and holds zeros (the network's
// baseline is dropped with it). Main thread only; onChange runs once at the end of each
// refresh.
class SystemReadings : public QObject {
    Q_OBJECT

public:
    struct Deps {
        // Each reader gives nothing when its reading cannot be taken.
        std::function<std::optional<ProcReaders::CPUTicks>()> cpuTicks;  // empty: the "cpu" line of /proc/stat
        std::function<std::optional<MemoryInfo>()> memory;               // empty: readMemoryInfo()
        std::function<std::optional<DiskInfo>()> disk;                   // empty: the volume of "/"
        std::function<std::optional<NetworkThroughput>()> network;  // empty: every interface but loopback, summed
        std::function<QDateTime()> now;                             // empty: the current time
    };

    static constexpr int maxHistoryCount = 60;

    explicit SystemReadings(QObject* parent = nullptr);
    explicit SystemReadings(Deps deps, QObject* parent = nullptr);

    double currentCPU() const { return m_state.currentCPU; }
    const MemoryInfo& currentMemory() const { return m_state.currentMemory; }
    const DiskInfo& currentDisk() const { return m_state.currentDisk; }
    const NetworkThroughput& currentNetwork() const { return m_state.currentNetwork; }
    const NetworkThroughput& networkRate() const { return m_state.networkRate; }
    const QList<double>& cpuHistory() const { return m_state.cpuHistory; }
    const SystemReadingsState& state() const { return m_state; }
    bool hasPreviousTicks() const { return m_hasPreviousTicks; }
    bool hasPreviousNetworkSample() const { return m_previousNetwork.has_value(); }
    bool isPolling() const { return m_timer.isActive(); }

    // Called once after every refresh (also when nothing changed).
    std::function<void()> onChange;

    // One sample of everything.
    void refresh();
    // The CPU share since the last CPU sample, in percent (0 without one), moving the
    // baseline. Only refresh() calls it.
    double cpuUsage();
    // Stops any loop, samples at once, then every `interval` seconds.
    void startPolling(double interval);
    // Ends the loop and forgets both baselines; the figures keep their values.
    void stopPolling();

    // Busy share of two CPU samples in percent: each counter's growth is taken modulo
    // 2^32 (a counter that wrapped still gives its true growth); a growth of 2^31 or
    // more means the counter went back (the kernel's idle and iowait times can) and
    // counts as 0. 0 when no time passed.
    static double busyShare(const ProcReaders::CPUTicks& previous, const ProcReaders::CPUTicks& current);

    // The production readers; nothing when the system does not tell (memory without a
    // total, no interface list, a volume that cannot be asked).
    static std::optional<MemoryInfo> readMemoryInfo();
    static std::optional<ProcReaders::CPUTicks> readCPUTicks();
    static std::optional<DiskInfo> readDiskInfo();
    static std::optional<NetworkThroughput> readNetworkThroughput();

private:
    Deps m_deps;
    SystemReadingsState m_state;
    ProcReaders::CPUTicks m_previousTicks;
    bool m_hasPreviousTicks = false;
    struct NetworkSample {
        NetworkThroughput value;
        QDateTime time;
    };
    std::optional<NetworkSample> m_previousNetwork;
    QTimer m_timer;
};

// A sampler with an observable copy of its figures, which changes only when a figure
// really changed.
class SystemMonitor : public QObject {
    Q_OBJECT

public:
    explicit SystemMonitor(QObject* parent = nullptr);
    explicit SystemMonitor(SystemReadings::Deps deps, QObject* parent = nullptr);

    SystemReadings& readings() { return m_readings; }
    const SystemReadingsState& state() const { return m_state; }

signals:
    void stateChanged();

private:
    SystemReadings m_readings;
    SystemReadingsState m_state;
};

// Bytes per second between two counter readings `seconds` apart: a counter that went
// down (a 32-bit interface counter wrapped, an interface went away) gives 0 for that
// direction; each rate is cut to a whole number.
NetworkThroughput networkRateBetween(const NetworkThroughput& previous, const NetworkThroughput& current,
                                     double seconds);
