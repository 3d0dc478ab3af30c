#pragma once

#include "shared/ProtectionRule.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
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

// What tells a process apart from another that got its pid within the same clock tick
// (so with the same start time) and runs the same program with the same arguments.
struct ProcessMarks {
    // The system's own number for the process, never given to another one while the
    // machine runs (HeldProcess::serial); absent where the system keeps none.
    std::optional<quint64> serial;
    // Its parent's pid, compared only where there is no serial (a process whose parent
    // ends is handed to another, and is still itself).
    std::optional<qint32> parent;

    bool operator==(const ProcessMarks&) const = default;
};

// A process held so that a signal reaches it and nothing else: whatever the kernel does
// with its pid once it has ended, the hold still names it (a pidfd on this machine).
class HeldProcess {
public:
    virtual ~HeldProcess() = default;
    // The identity it had when it was held.
    virtual ProcessIdentity identity() const = 0;
    // Sends the signal to the held process; 0, or an errno value (ESRCH once it has ended).
    virtual int signal(int number) = 0;
    // The system's own number for the held process (ProcessMarks::serial); absent where
    // the system keeps none.
    virtual std::optional<quint64> serial() const = 0;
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
    // Holds the process that has the identity's pid now when it is the process described:
    // read after it was held, its start time, its executable path, (when given) its
    // argument vector and the marks given are these, and it is still running then. Null
    // when it is not (or has ended). A hold that the system refuses (no pidfds, no
    // descriptor left) is a held process whose signal() gives that error and reaches
    // nothing. Pids below 2 are never held.
    virtual std::shared_ptr<HeldProcess> hold(const ProcessIdentity& identity, const QString& executablePath,
                                              const std::optional<QStringList>& arguments,
                                              const ProcessMarks& marks) = 0;
};

// What a stop may do with a process the watch judged to be part of a match: signal it
// only through the hold taken when it was judged; where that hold was not kept (past the
// bound of held processes), through a hold taken at the signal for the process as judged
// (executable, arguments and marks: its serial, or without one its parent); never when it
// was no longer the judged process by the time it was to be held.
struct JudgedProcess {
    QString executablePath;                // as judged
    std::optional<QStringList> arguments;  // as judged
    std::shared_ptr<HeldProcess> held;     // held since it was judged; null: see above
    bool lost = false;                     // no longer the judged process when it was to be held
    ProcessMarks marks;                    // as judged

    bool operator==(const JudgedProcess&) const = default;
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
