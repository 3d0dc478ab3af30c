#pragma once

#include <QtGlobal>

// One memory reading, in bytes (page counts times the page size). A failed reading is
// all zeros.
struct MemoryInfo {
    quint64 total = 0;       // physical memory
    quint64 used = 0;        // app + wired + compressed
    quint64 app = 0;         // active pages
    quint64 wired = 0;       // wired pages
    quint64 compressed = 0;  // pages held by the memory compressor
    quint64 cached = 0;      // inactive pages

    bool operator==(const MemoryInfo&) const = default;
};
