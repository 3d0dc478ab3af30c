#pragma once

#include "shared/ProtectionRule.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The values by which the protection watch knows a running process. A pid alone is
// reused by the kernel; a pid with its start time names one process for its life.

struct ProcessIdentity {
    qint32 pid = 0;
    quint64 startTime = 0;  // microseconds since 1970-01-01 00:00 UTC

    bool operator==(const ProcessIdentity&) const = default;
};

inline size_t qHash(const ProcessIdentity& identity, size_t seed = 0) noexcept
{
    return qHashMulti(seed, identity.pid, identity.startTime);
}

// One row of the process table.
struct RunningProcess {
    qint32 pid = 0;
    qint32 ppid = 0;
    qint32 pgid = 0;
    quint64 startTime = 0;      // as in ProcessIdentity
    QString executablePath;     // empty when it cannot be read
    bool isSessionLeader = false;

    ProcessIdentity identity() const { return {pid, startTime}; }
    bool operator==(const RunningProcess&) const = default;
};

// One end of a pipe: the kernel's identifier of this end and of the other end.
struct PipeEnd {
    quint64 handle = 0;
    quint64 peer = 0;

    bool operator==(const PipeEnd&) const = default;
};

inline size_t qHash(const PipeEnd& end, size_t seed = 0) noexcept
{
    return qHashMulti(seed, end.handle, end.peer);
}

// The pipes on a process's standard input and output; absent when that descriptor
// is not a pipe.
struct StdioPipes {
    std::optional<PipeEnd> stdinPipe;
    std::optional<PipeEnd> stdoutPipe;

    bool operator==(const StdioPipes&) const = default;
};

// Where the watch reads processes from: the system's table in production, a fake in
// tests. Each read may fail (absent).
class ProcessSource {
public:
    virtual ~ProcessSource() = default;
    // The user's current processes, in the kernel's order.
    virtual std::optional<QList<RunningProcess>> processes() = 0;
    // The argument vector of one process, first element included.
    virtual std::optional<QStringList> arguments(qint32 pid) = 0;
    // The pipe ends on descriptors 0 and 1 of one process.
    virtual std::optional<StdioPipes> pipes(qint32 pid) = 0;
};

// A running command (or pipeline) that breaks the history rules.
struct ProcessMatch {
    ProcessIdentity identity;          // the process the finding is reported for
    QString executable;                // last path component, or "unknown"
    QString commandLine;               // display form; a pipeline's members joined with " | "
    QList<ProtectionRule> rules;       // in the order found, without repeats
    QList<ProcessIdentity> members;    // one element, or every member in pipeline order

    bool operator==(const ProcessMatch&) const = default;
};
