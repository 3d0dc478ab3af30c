#pragma once

#include <QString>
#include <QtGlobal>

// Sending a signal to one process named by its pid and its start time. The process is
// pinned first (a pidfd where the kernel has one), then its start time is read again
// from the process table; only when it still matches does the signal go, through the
// pinned handle, so a pid that the kernel gave to a new process in the meantime is never
// signalled. Pids 0 and 1 are refused.
namespace ProcessSignals {

// Sends `signal` to the process; 0 on success, else an errno value: ESRCH when the
// process is gone or the pid now names another process, EPERM for pids below 2.
int send(qint32 pid, quint64 startTime, int signal);

} // namespace ProcessSignals
