/*
 * Holds the test hook and the pending close failures in atomics, which step() and close() consult
 * on each call.
 */
#include "platform/WriteFaults.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace WriteFaults {

namespace {

std::atomic<Hook> hooked{nullptr};
std::atomic<int> failingCloses{0};
std::atomic<int> failingError{0};

} // namespace

void setHook(Hook hook)
{
    hooked.store(hook);
}

void step(const char* name)
{
    if (const Hook hook = hooked.load(std::memory_order_relaxed))
        hook(name);
}

void failCloses(int error, int count)
{
    // Stored before the count, so a close that claims a failure finds its error already set.
    failingError.store(error);
    failingCloses.store(count);
}

int close(int fd)
{
    step("close");
    const int closed = ::close(fd);
    const int error = errno;
    int left = failingCloses.load(std::memory_order_relaxed);
    // Claims one failure per call; concurrent closes cannot take the count below zero.
    while (left > 0 && !failingCloses.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0) {
        errno = failingError.load();
        return -1;
    }
    if (closed != 0 && error == EINTR)
        return 0;
    errno = error;
    return closed;
}

} // namespace WriteFaults
