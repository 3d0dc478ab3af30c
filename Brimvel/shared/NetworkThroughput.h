#pragma once

#include <QtGlobal>

// Network bytes: the running link-level totals over all interfaces in a reading, or
// bytes per second where a reader turned two readings into a rate.
struct NetworkThroughput {
    quint64 bytesIn = 0;
    quint64 bytesOut = 0;

    bool operator==(const NetworkThroughput&) const = default;
};
