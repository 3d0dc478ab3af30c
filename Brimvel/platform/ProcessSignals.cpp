/*
 * Wraps the kernel's pidfd calls in a handle that owns one descriptor. open() yields either a
 * descriptor or the errno value that explains its absence, and the signalling methods work from
 * that stored state without looking the pid up again.
 */
#include "platform/ProcessSignals.h"

#include <cerrno>
#include <utility>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#if !defined(SYS_pidfd_open)
#define SYS_pidfd_open 434
#endif
#if !defined(SYS_pidfd_send_signal)
#define SYS_pidfd_send_signal 424
#endif

namespace {

// The magic number of the kernel's pidfd file system ("PIDF").
constexpr long pidfdFileSystem = 0x50494446;

std::optional<quint64> serialOf(int fd)
{
    struct statfs system {};
    struct stat info {};
    // The file system is checked before the inode is used, since elsewhere the inode does not tell
    // one process from another.
    if (::fstatfs(fd, &system) != 0 || long(system.f_type) != pidfdFileSystem || ::fstat(fd, &info) != 0)
        return std::nullopt;
    return quint64(info.st_ino);
}

} // namespace

ProcessHandle ProcessHandle::open(qint32 pid)
{
    // Refuses 0, 1 (init) and negative numbers before any system call.
    if (pid < 2)
        return ProcessHandle(-1, EPERM);
    // Called through syscall(): older C libraries have no wrapper. The kernel opens a
    // pidfd close-on-exec.
    const long fd = ::syscall(SYS_pidfd_open, pid_t(pid), 0u);
    if (fd < 0)
        return ProcessHandle(-1, errno);
    return ProcessHandle(int(fd), 0, serialOf(int(fd)));
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error), m_serial(std::exchange(other.m_serial, std::nullopt))
{
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept
{
    // Without this test, a self-move would close the very descriptor it is meant to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
        m_serial = std::exchange(other.m_serial, std::nullopt);
    }
    return *this;
}

ProcessHandle::~ProcessHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ProcessHandle::running() const
{
    // Signal 0 delivers nothing: the kernel only checks that the process could be signalled.
    return m_fd >= 0 && ::syscall(SYS_pidfd_send_signal, m_fd, 0, nullptr, 0u) == 0;
}

int ProcessHandle::send(int signal) const
{
    if (m_fd < 0)
        return m_error;
    return ::syscall(SYS_pidfd_send_signal, m_fd, signal, nullptr, 0u) == 0 ? 0 : errno;
}
