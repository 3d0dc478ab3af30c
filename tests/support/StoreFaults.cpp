// A library preloaded into a child process (LD_PRELOAD) that makes the system fail as a
// busy or odd machine does, for the stores' tests:
//
// - brimvel_store_faults_emfile(text): every open of a path that ends with `text` fails
//   with EMFILE (the process out of descriptors for a moment, just then); null: opens go
//   through again.
// - brimvel_store_faults_enolck(on): every flock fails with ENOLCK (a file system without
//   locks: a network home whose lock manager is not running).
//
// The child finds both with dlsym(RTLD_DEFAULT, ...); nothing fails until it calls them.

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

std::mutex guard;
std::string failing;  // guarded
std::atomic<bool> anyFailing{false};
std::atomic<bool> noLocks{false};

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool refused(const char* path)
{
    if (!anyFailing.load() || !path)
        return false;
    const std::lock_guard lock(guard);
    const size_t length = std::strlen(path);
    return !failing.empty() && length >= failing.size()
           && std::strcmp(path + length - failing.size(), failing.c_str()) == 0;
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : mode_t(0);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void brimvel_store_faults_emfile(const char* text)
{
    const std::lock_guard lock(guard);
    failing = text ? text : "";
    anyFailing = !failing.empty();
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
        if (refused(path)) {                                                                                        \
            errno = EMFILE;                                                                                         \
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
        if (refused(path)) {                                                                                        \
            errno = EMFILE;                                                                                         \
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
