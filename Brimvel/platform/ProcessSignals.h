#pragma once

#include <QtGlobal>

#include <optional>

// A running process held by a pidfd, so that a signal reaches that process and nothing
// else: once held, the handle names it whatever the kernel does with its pid after it
// has ended (a pid reused by a new process, even one started within the same clock tick,
// is never signalled through it). Move-only; the descriptor is closed with the handle.
class ProcessHandle {
public:
    // Holds the process that has the pid now. Pids below 2 are never held (EPERM). Check
    // isOpen(); error() tells why not: ESRCH when there is no such process, ENOSYS on a
    // kernel without pidfds, EMFILE when no descriptor is left.
    static ProcessHandle open(qint32 pid);

    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle();

    bool isOpen() const { return m_fd >= 0; }
    int error() const { return m_error; }
    // The system's own number for the held process, which no other process gets while
    // the machine runs (a pid given again gets a new one, even within one clock tick):
    // the inode of the pidfd where the kernel keeps pidfds in their own file system
    // (Linux 6.9 and later). Absent on an older kernel, where every pidfd shares one
    // inode, and for a handle that is not open.
    std::optional<quint64> serial() const { return m_serial; }

    // Whether the held process has not ended yet (it is not reaped: its pid is still its
    // own). False for a handle that is not open.
    bool running() const;
    // Sends the signal to the held process; 0, or an errno value (ESRCH once it has
    // ended, or the error of open() for a handle that is not open).
    int send(int signal) const;

private:
    ProcessHandle(int fd, int error, std::optional<quint64> serial = std::nullopt)
        : m_fd(fd), m_error(error), m_serial(serial)
    {
    }

    int m_fd = -1;
    int m_error = 0;
    std::optional<quint64> m_serial;
};
