// A library preloaded into a child process (LD_PRELOAD) that makes the system fail as a
// busy or odd machine does, for the stores' tests:
//
// - brimvel_store_faults_emfile(text): every open of a path that ends with `text` fails
//   with EMFILE (the process out of descriptors for a moment, just then); null: opens go
//   through again.
// - brimvel_store_faults_eio(text): the same with EIO (a disk or network file system that
//   could not read the file just then).
// - brimvel_store_faults_enolck(on): every flock fails with ENOLCK (a file system without
//   locks: a network home whose lock manager is not running).
//
// The child finds them with dlsym(RTLD_DEFAULT, ...); nothing fails until it calls them.
// A program that cannot call them (the driver) is faulted from its start by its
// environment: BRIMVEL_STORE_FAULTS_EIO=<text> makes every open of a path that ends with
// `text` fail with EIO for the first BRIMVEL_STORE_FAULTS_EIO_MS milliseconds (default
// 1000) after the library was loaded, and then go through.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

std::mutex guard;
// Constant-initialized (no constructor of its own), so that the environment's fault, set
// as the library loads, is never undone by one.
char failing[512] = {};  // guarded
int failingWith = EMFILE;  // guarded
// Where the failing ends by itself (from the environment); none: until it is told.
std::optional<std::chrono::steady_clock::time_point> failingUntil;  // guarded
std::atomic<bool> anyFailing{false};
std::atomic<bool> noLocks{false};

__attribute__((constructor)) void faultFromTheEnvironment()
{
    const char* text = std::getenv("BRIMVEL_STORE_FAULTS_EIO");
    if (!text || !*text)
        return;
    const char* milliseconds = std::getenv("BRIMVEL_STORE_FAULTS_EIO_MS");
    const long span = milliseconds ? std::strtol(milliseconds, nullptr, 10) : 1000;
    const std::lock_guard lock(guard);
    std::snprintf(failing, sizeof failing, "%s", text);
    failingWith = EIO;
    failingUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(span);
    anyFailing = true;
}

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The error an open of the path fails with; 0: it goes through.
int refused(const char* path)
{
    if (!anyFailing.load() || !path)
        return 0;
    const std::lock_guard lock(guard);
    if (failingUntil && std::chrono::steady_clock::now() >= *failingUntil) {
        failing[0] = '\0';
        failingUntil.reset();
        anyFailing = false;
        return 0;
    }
    const size_t length = std::strlen(path);
    const size_t size = std::strlen(failing);
    const bool matches = size > 0 && length >= size && std::strcmp(path + length - size, failing) == 0;
    return matches ? failingWith : 0;
}

void failOpens(const char* text, int error)
{
    const std::lock_guard lock(guard);
    std::snprintf(failing, sizeof failing, "%s", text ? text : "");
    failingWith = error;
    failingUntil.reset();
    anyFailing = failing[0] != '\0';
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : mode_t(0);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void brimvel_store_faults_emfile(const char* text)
{
    failOpens(text, EMFILE);
}

__attribute__((visibility("default"))) void brimvel_store_faults_eio(const char* text)
{
    failOpens(text, EIO);
}

__attribute__((visibility("default"))) void brimvel_store_faults_enolck(int on)
{
    noLocks = on != 0;
}

#define BRIMVEL_OPEN(name)                                                                                          \
    __attribute__((visibility("default"))) int name(const char* path, int flags, ...)                               \
    {                                                                                                               \
        va_list arguments;                                                                                          \
        va_start(arguments, flags);                                                                                 \
        const mode_t mode = modeOf(flags, arguments);                                                               \
        va_end(arguments);                                                                                          \
        if (const int error = refused(path)) {                                                                      \
            errno = error;                                                                                          \
            return -1;                                                                                              \
        }                                                                                                           \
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
        if (const int error = refused(path)) {                                                                      \
            errno = error;                                                                                          \
            return -1;                                                                                              \
        }                                                                                                           \
        static const auto next = real<int (*)(int, const char*, int, ...)>(#name);                                  \
        return next(folder, path, flags, mode);                                                                     \
    }
BRIMVEL_OPENAT(openat)
BRIMVEL_OPENAT(openat64)
#undef BRIMVEL_OPENAT

__attribute__((visibility("default"))) int flock(int fd, int operation)
{
    if (noLocks.load()) {
        errno = ENOLCK;
        return -1;
    }
    static const auto next = real<int (*)(int, int)>("flock");
    return next(fd, operation);
}

} // extern "C"
