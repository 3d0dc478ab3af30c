#pragma once

#include "shared/CPUCoreUsage.h"
#include "shared/DiskInfo.h"
#include "shared/MemoryInfo.h"
#include "shared/NetworkThroughput.h"
#include "shared/ProcessEntry.h"
#include "status/ProcReaders.h"
#include "status/SystemReadings.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// What the Status room shows, as one value.
struct StatusState {
    double cpuUsage = 0.0;
    QList<double> cpuHistory;
    QList<CPUCoreUsage> perCoreCPU;
    MemoryInfo memoryInfo;
    DiskInfo diskInfo;
    quint64 networkInSpeed = 0;   // bytes per second received
    quint64 networkOutSpeed = 0;  // bytes per second sent
    QList<ProcessEntry> topProcessesByCPU;  // at most 5, busiest first
    QList<ProcessEntry> topProcessesByRAM;  // at most 5, largest first
    ReadingsAvailable available;            // of the last refresh; the speeds follow `network`
    // The last look at the process table found none (a live system always lists this
    // process at least): the table cannot be read. False until the first look.
    bool processesUnavailable = false;

    bool operator==(const StatusState&) const = default;
};

// The Status room's readings: drives its own sampler, measures the network speed and the
// share of each processor itself, and reads the process table off the main thread for
// the five busiest processes by CPU and by memory. Refreshes every 2 seconds while
// monitoring. A process list that arrives after a stop is dropped. Main thread only;
// onChange runs once per refresh and once when a process list is applied.
class StatusCore : public QObject {
    Q_OBJECT

public:
    struct Deps {
        // The online processors' counters; nothing when /proc/stat cannot be read.
        std::function<std::optional<QList<ProcReaders::CoreTicks>>()> coreTicks;  // empty: /proc/stat
        // Runs on a pool thread.
        std::function<QList<ProcessEntry>()> processes;  // empty: a ProcessTable over /proc
        std::function<QDateTime()> now;                  // empty: the current time
        int intervalMs = 2000;
    };

    explicit StatusCore(SystemReadings& readings, QObject* parent = nullptr);
    StatusCore(SystemReadings& readings, Deps deps, QObject* parent = nullptr);
    ~StatusCore() override;

    StatusState state() const { return m_state; }
    std::function<void()> onChange;

    // A refresh at once, then one every interval until stopMonitoring().
    void startMonitoring();
    // Ends the loop; process lists still being read are dropped when they arrive.
    void stopMonitoring();
    bool isMonitoring() const { return m_timer.isActive(); }
    // One refresh of every reading; the process lists follow when read.
    void refresh();

    // "0.0 KB/s", "1.5 KB/s", "1.0 MB/s" (1 KB = 1,024 bytes here).
    static QString formattedSpeed(quint64 bytesPerSecond);

    // The shares of each processor since `previous`, which becomes the new counters.
    // Shares are 0 when the set of online processors changed (one went offline or came
    // back) or on the first reading; a counter that went back counts as no growth.
    static QList<CPUCoreUsage> perCoreShares(QList<ProcReaders::CoreTicks>& previous,
                                             const QList<ProcReaders::CoreTicks>& current);
    // The five highest, stable (equal values keep the table's order).
    static QList<ProcessEntry> topByCPU(QList<ProcessEntry> processes);
    static QList<ProcessEntry> topByMemory(QList<ProcessEntry> processes);

private:
    void changed();
    void fetchProcesses();

    SystemReadings& m_readings;
    Deps m_deps;
    StatusState m_state;
    NetworkThroughput m_previousNetwork;
    std::optional<QDateTime> m_previousNetworkTime;
    QList<ProcReaders::CoreTicks> m_previousCoreTicks;
    QTimer m_timer;
    int m_generation = 0;
};
