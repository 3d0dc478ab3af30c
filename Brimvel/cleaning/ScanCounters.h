#pragma once

#include <QtGlobal>

#include <atomic>

// Live progress of a long scan or removal, written by the workers and read by the view
// on a short timer: never one signal per file. All fields only ever grow during a run.
struct ScanCounters {
    std::atomic<quint64> items{0};  // files (or candidates) met so far
    std::atomic<quint64> bytes{0};  // their allocated bytes
    std::atomic<quint64> total{0};  // for removals: how many items the run takes; 0 while unknown

    void reset()
    {
        items.store(0, std::memory_order_relaxed);
        bytes.store(0, std::memory_order_relaxed);
        total.store(0, std::memory_order_relaxed);
    }
};
