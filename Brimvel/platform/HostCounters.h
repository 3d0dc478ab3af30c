#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// The host facts the live readings need beyond the files of /proc: the page size, the
// clock-tick rate of the process table, and the byte counters of the network interfaces
// (getifaddrs; their link-level entries carry 32-bit counters, which wrap at 4 GiB).
namespace HostCounters {

quint64 pageSize();
// Ticks per second of the CPU times in /proc (USER_HZ).
quint64 clockTicksPerSecond();

struct InterfaceBytes {
    QString name;
    bool loopback = false;
    quint32 bytesIn = 0;
    quint32 bytesOut = 0;

    bool operator==(const InterfaceBytes&) const = default;
};

// One entry per link-level interface; nothing when the list cannot be read.
std::optional<QList<InterfaceBytes>> interfaces();

} // namespace HostCounters
