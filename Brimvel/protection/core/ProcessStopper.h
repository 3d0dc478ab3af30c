#pragma once

#include "protection/core/ProcessTypes.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Ends a set of processes in two passes: a polite SIGTERM to every target that is still
// the same process, a pause of 2 seconds, then SIGKILL to whatever survived together
// with what the survivors started meanwhile (as `collect` finds it). Every pass is
// checked against a process table read just before it, and each process is signalled
// only through a hold (ProcessSource::hold) that names it: a process the watch judged
// through the hold taken then (JudgedProcess), or, past the bound of held processes,
// through one taken just before its signal that must name the process judged (its
// start time, program and arguments, and the serial the system gave it, or where the
// system gives none its parent); any other through one taken just before its signal
// for the process the table lists (same start time, executable and parent). So a pid
// the kernel gave to a new process is never signalled, even one started within the same
// clock tick as the judged process, running the same program with the same arguments.
// Pids 0 and 1 and the application's own process and everything below it never are.
// Which processes are targets is the caller's choice (ProcessWatcher::stopTargets,
// runningFrom, descendants).
//
// At most one hold is taken at a time (the judged processes keep theirs), however many
// processes a stop reaches.
class ProcessStopper {
public:
    // Sends a signal to a held process; 0 on success, else an errno value (ESRCH when it
    // is gone).
    using Signal = std::function<int(HeldProcess& process, int signal)>;
    using Sleep = std::function<QCoro::Task<>(double seconds)>;
    // From the survivors of the first pass and the fresh table, the second pass.
    using Collect = std::function<QList<ProcessIdentity>(const QList<ProcessIdentity>& survivors,
                                                         const QList<RunningProcess>& table)>;
    // The processes the watch judged, by identity.
    using Judged = QHash<ProcessIdentity, JudgedProcess>;

    static constexpr int terminateSignal = 15;  // SIGTERM
    static constexpr int killSignal = 9;        // SIGKILL
    static constexpr double pause = 2.0;

    static QString unreadableTableText();

    // Over `source`, signalling through the holds, with a timer pause and the
    // application's pid.
    explicit ProcessStopper(std::shared_ptr<ProcessSource> source);
    ProcessStopper(std::shared_ptr<ProcessSource> source, Signal signal, Sleep sleep, qint32 selfPID);

    std::shared_ptr<ProcessSource> source;
    Signal signal;
    Sleep sleep;
    qint32 selfPID = 0;

    // Stops the targets; the first signal error as the system words it, "Couldn't read
    // the process list", or nothing when all went well. `table`, when given, is the table
    // the caller has just read, which the first pass then checks against instead of
    // reading its own. The table reads, holds and signals run on WorkPool::shared(), so
    // the source and the signal function must not care which thread calls them. The
    // stopper is copied into the task, so it may go away while the task waits.
    QCoro::Task<std::optional<QString>> stop(QList<ProcessIdentity> targets, Collect collect,
                                             std::optional<QList<RunningProcess>> table = std::nullopt,
                                             Judged judged = {}) const;

    // Of the identities, in order, those whose pid is 2 or more, whose pid and start time
    // are both in the table and which are not in the own subtree of `selfPID`.
    static QList<ProcessIdentity> alive(const QList<ProcessIdentity>& identities,
                                        const QList<RunningProcess>& table, qint32 selfPID);

    // Signals the held process itself.
    static Signal defaultSignal();
    static Sleep defaultSleep();
};
