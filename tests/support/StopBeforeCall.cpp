// A library preloaded into a child process (LD_PRELOAD) that ends the process with SIGKILL
// just before its Nth call, counted from brimvel_stop_before_call_arm(), of any of the
// system calls below that open, write, sync, rename, link, remove, lock or close a file.
// N is read from $BRIMVEL_STOP_AT when armed (none or 0: never). Tests use it to stop the
// program at every step of a save, one run per step, and look at what is left on disk.
// Before it stops the process it writes "stopped before <call> (<N>)" to the error output.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Gate for the counting: while it is false, before() returns at once, so calls made at start-up,
// before arming, do not shift the numbering.
std::atomic<bool> armed{false};
// Calls seen since the last arming. Disarming does not reset it, so the total can still be read
// afterwards.
std::atomic<long> calls{0};
// Number of the call to stop at. Numbering starts at 1, so 0 or a negative value matches no call.
long stopAt = 0;

// Run by every wrapper ahead of the real function, so the call that is stopped has had no effect
// on disk. With stopAt 3 and the sequence open, write, fsync, the first two go through and the
// process ends before the fsync starts. SIGKILL cannot be caught, so no exit handler, destructor
// or buffer flush runs to tidy up what the test wants to inspect.
void before(const char* name)
{
    if (!armed.load())
        return;
    // Increment and read are one atomic step, so two threads never get the same number and only
    // one of them can match stopAt.
    const long call = ++calls;
    if (call != stopAt)
        return;
    char line[128];
    // The message and the kill use raw system calls because write is itself wrapped here: going
    // through it would enter before() again and count one more call. For the 12th call, a rename,
    // the line is "stopped before rename (12)" and a newline, 27 bytes, well within the buffer.
    const int length = std::snprintf(line, sizeof line, "stopped before %s (%ld)\n", name, call);
    ::syscall(SYS_write, 2, line, size_t(length > 0 ? length : 0));
    ::syscall(SYS_kill, ::getpid(), SIGKILL);
}

// Looks the name up in the libraries that come after this one in the search order. A default
// lookup could find the wrapper itself and recurse without end. The cast is unchecked, so Function
// must match the real signature.
template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list arguments)
{
    // The mode may be read only if the caller passed one; fetching an absent variadic argument is
    // undefined. O_TMPFILE is made of several bits, among them O_DIRECTORY, so the whole mask is
    // compared: a plain O_DIRECTORY open shares a bit but yields mode 0.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : mode_t(0);
}

} // namespace

extern "C" {

// Can be called again: each call rereads the variable and restarts the count from zero.
__attribute__((visibility("default"))) void brimvel_stop_before_call_arm()
{
    const char* at = std::getenv("BRIMVEL_STOP_AT");
    // Text that does not start with a number gives 0 as well, which means no stop.
    stopAt = at ? std::atol(at) : 0;
    calls = 0;
    // Set last, so that when arming from the disarmed state, a thread that sees true also sees the
    // new stopAt and the zeroed count.
    armed = true;
}

__attribute__((visibility("default"))) void brimvel_stop_before_call_disarm()
{
    armed = false;
}

// After a run with no stop set, this is the number of stopping points: if it returns 7, N from 1
// to 7 each hit a call.
__attribute__((visibility("default"))) long brimvel_stop_before_call_count()
{
    return calls.load();
}

// The name serves both as the text reported and as the symbol looked up. The lookup happens once
// per wrapper, on its first call that is not stopped. The mode is always passed on, since the real
// function ignores it when the flags do not ask for one.
#define BRIMVEL_OPEN(name)                                                                                          \
    __attribute__((visibility("default"))) int name(const char* path, int flags, ...)                               \
    {                                                                                                               \
        va_list arguments;                                                                                          \
        va_start(arguments, flags);                                                                                 \
        const mode_t mode = modeOf(flags, arguments);                                                               \
        va_end(arguments);                                                                                          \
        before(#name);                                                                                              \
        static const auto next = real<int (*)(const char*, int, ...)>(#name);                                       \
        return next(path, flags, mode);                                                                             \
    }
BRIMVEL_OPEN(open)
BRIMVEL_OPEN(open64)
#undef BRIMVEL_OPEN

#define BRIMVEL_OPENAT(name)                                                                                        \
    __attribute__((visibility("default"))) int name(int folder, const char* path, int flags, ...)                   \
    {                                                                                                               \
        va_list arguments;                                                                                          \
        va_start(arguments, flags);                                                                                 \
        const mode_t mode = modeOf(flags, arguments);                                                               \
        va_end(arguments);                                                                                          \
        before(#name);                                                                                              \
        static const auto next = real<int (*)(int, const char*, int, ...)>(#name);                                  \
        return next(folder, path, flags, mode);                                                                     \
    }
BRIMVEL_OPENAT(openat)
BRIMVEL_OPENAT(openat64)
#undef BRIMVEL_OPENAT

// A call passed on as it is: its name, its result type and its parameters with their names.
#define BRIMVEL_PASS(result, name, parameters, arguments)                                                           \
    __attribute__((visibility("default"))) result name parameters                                                   \
    {                                                                                                               \
        before(#name);                                                                                              \
        static const auto next = real<result(*) parameters>(#name);                                                 \
        return next arguments;                                                                                      \
    }
BRIMVEL_PASS(ssize_t, write, (int fd, const void* bytes, size_t count), (fd, bytes, count))
BRIMVEL_PASS(ssize_t, pwrite, (int fd, const void* bytes, size_t count, off_t at), (fd, bytes, count, at))
BRIMVEL_PASS(ssize_t, pwrite64, (int fd, const void* bytes, size_t count, off64_t at), (fd, bytes, count, at))
BRIMVEL_PASS(int, fsync, (int fd), (fd))
BRIMVEL_PASS(int, fdatasync, (int fd), (fd))
BRIMVEL_PASS(int, close, (int fd), (fd))
BRIMVEL_PASS(int, fchmod, (int fd, mode_t mode), (fd, mode))
BRIMVEL_PASS(int, ftruncate, (int fd, off_t length), (fd, length))
BRIMVEL_PASS(int, flock, (int fd, int operation), (fd, operation))
BRIMVEL_PASS(int, rename, (const char* from, const char* to), (from, to))
BRIMVEL_PASS(int, renameat, (int fromFolder, const char* from, int toFolder, const char* to),
             (fromFolder, from, toFolder, to))
BRIMVEL_PASS(int, renameat2, (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags),
             (fromFolder, from, toFolder, to, flags))
BRIMVEL_PASS(int, link, (const char* from, const char* to), (from, to))
BRIMVEL_PASS(int, linkat, (int fromFolder, const char* from, int toFolder, const char* to, int flags),
             (fromFolder, from, toFolder, to, flags))
BRIMVEL_PASS(int, unlink, (const char* path), (path))
BRIMVEL_PASS(int, unlinkat, (int folder, const char* path, int flags), (folder, path, flags))
BRIMVEL_PASS(int, mkdir, (const char* path, mode_t mode), (path, mode))
#undef BRIMVEL_PASS

} // extern "C"
