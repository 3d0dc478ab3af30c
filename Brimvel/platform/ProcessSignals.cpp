#include "platform/ProcessSignals.h"

#include "platform/ProcTable.h"

#include <cerrno>
#include <csignal>

#include <sys/syscall.h>
#include <unistd.h>

namespace ProcessSignals {

int send(qint32 pid, quint64 startTime, int signal)
{
    if (pid < 2)
        return EPERM;
    const auto table = ProcTable::system();

#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    const long handle = ::syscall(SYS_pidfd_open, pid_t(pid), 0u);
    if (handle >= 0) {
        // The handle names the process that held the pid when it was opened; the start
        // time read after that tells whether it is still the one the caller means (had
        // it ended and the pid been reused, the reading would differ).
        const int fd = int(handle);
        int result = 0;
        if (table->startTime(pid) != startTime)
            result = ESRCH;
        else if (::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0u) != 0)
            result = errno;
        ::close(fd);
        return result;
    }
    if (errno == ESRCH)
        return ESRCH;
    if (errno != ENOSYS)
        return errno;
#endif
    // A kernel without pidfds: check, then signal by pid.
    if (table->startTime(pid) != startTime)
        return ESRCH;
    return ::kill(pid_t(pid), signal) == 0 ? 0 : errno;
}

} // namespace ProcessSignals
