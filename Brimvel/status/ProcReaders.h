#pragma once

#include "shared/MemoryInfo.h"
#include "shared/NetworkThroughput.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// Readers of the live figures of this machine, from the kernel's files under a /proc
// folder (the real one, or a recorded copy in tests). Each reader is a plain function of
// the file's text, so the samplers take them as injected functions.
namespace ProcReaders {

// The four CPU time counters of a processor (or of all of them), in clock ticks, folded
// from the kernel's ten columns: user = user (guest time is already in it); nice = nice;
// system = system + irq + softirq + steal; idle = idle + iowait.
struct CPUTicks {
    quint64 user = 0;
    quint64 system = 0;
    quint64 idle = 0;
    quint64 nice = 0;

    bool operator==(const CPUTicks&) const = default;
};

// One online processor: its number as the kernel names it ("cpu3" is 3) and its counters.
// An offline processor has no line in /proc/stat and so no entry.
struct CoreTicks {
    int cpu = 0;
    CPUTicks ticks;

    bool operator==(const CoreTicks&) const = default;
};

struct CPUStat {
    std::optional<CPUTicks> total;  // the "cpu" line
    QList<CoreTicks> cores;         // the "cpuN" lines, in file order

    bool operator==(const CPUStat&) const = default;
};

CPUStat parseStat(QByteArrayView text);

// The memory figures from /proc/meminfo (values in KiB), mapped onto the four kinds the
// rooms show so that `used` is what `free` and `top` call used (total − available):
//   total      = MemTotal
//   wired      = memory the kernel keeps for itself or that cannot be paged out:
//                Unevictable + SUnreclaim + KernelStack + PageTables + Percpu
//   compressed = the compressed swap cache in memory: Zswap (0 without zswap)
//   app        = total − available − wired − compressed (the rest of what is in use:
//                process memory, shared memory, buffers being written)
//   cached     = available − MemFree: file caches and reclaimable kernel caches that the
//                kernel gives back on demand
//   used       = app + wired + compressed = total − available
// MemAvailable missing (very old kernels) reads as MemFree + Buffers + Cached. When
// wired and compressed together exceed total − available, wired is cut to fit. A text
// without MemTotal gives all zeros.
MemoryInfo parseMemInfo(QByteArrayView text);

// One process from /proc/<pid>/stat: its id, command name (the kernel's, at most 15
// characters), CPU time (user + system, clock ticks) and resident pages.
struct ProcessStat {
    qint32 pid = 0;
    QString name;
    quint64 cpuTicks = 0;
    quint64 residentPages = 0;

    bool operator==(const ProcessStat&) const = default;
};

// Nothing for a line that does not have the stat layout.
std::optional<ProcessStat> parseProcessStat(QByteArrayView text);

// The name to show for a process: the kernel's command name, or, when that was cut at
// 15 characters, the file name of the first argument of its command line when it begins
// with the cut name.
QString processName(const QString& commandName, QByteArrayView commandLine);

// Reads a small file of /proc whole (no size is reported there, so it is read to its
// end, up to 1 MiB); nothing when it cannot be opened.
std::optional<QByteArray> readProcFile(const QString& path);

// The /proc folder of this machine: always the real one, never under PathRoots' root.
QString procRoot();

} // namespace ProcReaders
