#pragma once

#include "shared/ProcessEntry.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>

// The process table from /proc, with each process's CPU share measured between two
// samples (as `top` does; a process busy on several cores can pass 100 %), never as an
// average over its lifetime. The first sample takes two readings a moment apart, so it
// already shows live shares. Safe to call from any thread; calls run one at a time.
class ProcessTable {
public:
    struct Deps {
        QString procRoot;                        // empty: ProcReaders::procRoot()
        std::function<quint64()> ticksPerSecond;  // empty: HostCounters::clockTicksPerSecond
        std::function<quint64()> pageSize;        // empty: HostCounters::pageSize
        std::function<qint64()> elapsedMs;        // empty: a monotonic clock
        std::function<void(int ms)> pause;        // empty: sleeps the calling thread
        int primeDelayMs = 250;
    };

    ProcessTable();
    explicit ProcessTable(Deps deps);

    // Every process now, in process-id order.
    QList<ProcessEntry> sample();

private:
    struct Reading {
        ProcessEntry entry;
        quint64 ticks = 0;
    };
    QList<Reading> read() const;

    Deps m_deps;
    std::mutex m_mutex;
    QHash<qint32, quint64> m_previousTicks;
    qint64 m_previousMs = 0;
    bool m_hasBaseline = false;
};
