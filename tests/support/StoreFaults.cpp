// A library preloaded into a child process (LD_PRELOAD) that makes the system fail as a
// busy or odd machine does, for the stores' tests (and a long copy of the administrator
// helper's, below):
//
// - brimvel_store_faults_emfile(text): every open of a path that ends with `text` fails
//   with EMFILE (the process out of descriptors for a moment, just then); null: opens go
//   through again.
// - brimvel_store_faults_eio(text): the same with EIO (a disk or network file system that
//   could not read the file just then).
// - brimvel_store_faults_enolck(on): every flock fails with ENOLCK (a file system without
//   locks: a network home whose lock manager is not running).
// - brimvel_store_faults_slow_fsync(folder, ms): every fsync or fdatasync of the folder or
//   of a file in it takes `ms` milliseconds longer (a slow disk, a network home); null:
//   syncs go at their own pace again.
// - brimvel_store_faults_slow_open(folder, ms): the same for every open of the folder or of
//   a path in it.
// - brimvel_store_faults_slow_create(folder, ms): the same for every open that may create a
//   file (O_CREAT) in the folder: a network home whose server stopped answering still
//   serves what it cached, but nothing new.
// - brimvel_store_faults_slow_folder_sync(folder, ms): the same for every sync of the
//   folder itself (the sync after a rename into it), not of the files in it.
// - brimvel_store_faults_slow_write(folder, ms): the same for every write to a file in the
//   folder (a disk that stops answering while a file is written).
// - brimvel_store_faults_rename_eio(text): every rename whose source path holds `text` fails
//   with EIO (a network home that refuses the rename); null: renames go through again.
//
// The child finds them with dlsym(RTLD_DEFAULT, ...); nothing fails until it calls them.
// A program that cannot call them (the driver) is faulted from its start by its
// environment: BRIMVEL_STORE_FAULTS_EIO=<text> makes every open of a path that ends with
// `text` fail with EIO for the first BRIMVEL_STORE_FAULTS_EIO_MS milliseconds (default
// 1000) after the library was loaded, and then go through; BRIMVEL_STORE_FAULTS_SLOW_FSYNC,
// BRIMVEL_STORE_FAULTS_SLOW_OPEN and BRIMVEL_STORE_FAULTS_SLOW_WRITE name a folder whose
// syncs, opens or writes take BRIMVEL_STORE_FAULTS_SLOW_MS milliseconds (default 600)
// longer for the whole run (a write to a file made there unnamed as well: a disk that takes
// its time with each piece of a long copy); BRIMVEL_STORE_FAULTS_RENAME_EIO=<text> fails
// the renames as brimvel_store_faults_rename_eio does, for the whole run.
//
// It also tells what the program opened: BRIMVEL_STORE_FAULTS_NOTE_OPEN=<folder> writes
// "opened <path>" to the error output for every open of the folder or of a path in it.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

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
char failingRenames[512] = {};  // guarded
std::atomic<bool> anyRenameFailing{false};

// A folder whose syncs or opens are slowed, and by how much.
struct Slow {
    char folder[512] = {};  // guarded
    std::atomic<int> milliseconds{0};
};
Slow slowSyncs;
Slow slowOpens;
Slow slowCreates;
Slow slowFolderSyncs;
Slow slowWrites;

void slowDown(Slow& slow, const char* folder, int milliseconds)
{
    const std::lock_guard lock(guard);
    std::snprintf(slow.folder, sizeof slow.folder, "%s", folder ? folder : "");
    // No slash at the end: the folder's own name matches as well as every path below it.
    for (size_t length = std::strlen(slow.folder); length > 1 && slow.folder[length - 1] == '/'; --length)
        slow.folder[length - 1] = '\0';
    slow.milliseconds = slow.folder[0] != '\0' ? milliseconds : 0;
}

// Whether the full path is the slowed folder or lies below it.
bool inFolder(Slow& slow, const std::string& path)
{
    const std::lock_guard lock(guard);
    const size_t size = std::strlen(slow.folder);
    return size > 0 && path.compare(0, size, slow.folder) == 0 && (path.size() == size || path[size] == '/');
}

// Whether the full path is the slowed folder itself.
bool isFolder(Slow& slow, const std::string& path)
{
    const std::lock_guard lock(guard);
    return slow.folder[0] != '\0' && path == slow.folder;
}

// The path an open descriptor stands for; empty when it cannot be told.
std::string pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

// The full path of `path`, relative to `folder` when not absolute.
std::string fullPath(int folder, const char* path)
{
    if (path[0] == '/')
        return path;
    char here[4096];
    const std::string base = folder == AT_FDCWD ? std::string(::getcwd(here, sizeof here) ? here : "") : pathOf(folder);
    return base + '/' + path;
}

// Sleeps as long as `slow` asks when `path` (relative to `folder` when not absolute) lies
// in its folder.
void slowPathOf(Slow& slow, int folder, const char* path)
{
    const int milliseconds = slow.milliseconds.load();
    if (milliseconds <= 0 || !path)
        return;
    if (inFolder(slow, fullPath(folder, path)))
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The folder whose opens are told (its milliseconds unused).
Slow notedOpens;

// Writes "opened <path>" when `path` (relative to `folder` when not absolute) lies in the
// folder whose opens are told.
void noteOpenOf(int folder, const char* path)
{
    if (notedOpens.milliseconds.load() <= 0 || !path)
        return;
    const std::string full = fullPath(folder, path);
    if (!inFolder(notedOpens, full))
        return;
    const std::string line = "opened " + full + '\n';
    ::syscall(SYS_write, 2, line.data(), line.size());
}

void slowOpenOf(int folder, const char* path, int flags)
{
    noteOpenOf(folder, path);
    slowPathOf(slowOpens, folder, path);
    if (flags & O_CREAT)
        slowPathOf(slowCreates, folder, path);
}

// Sleeps as long as `slow` asks when the file open at `fd` lies in its folder.
void slowCallOn(Slow& slow, int fd)
{
    const int milliseconds = slow.milliseconds.load();
    if (milliseconds > 0 && inFolder(slow, pathOf(fd)))
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void slowSyncOf(int fd)
{
    slowCallOn(slowSyncs, fd);
    // The folder itself: a descriptor of the slowed folder, not of what lies in it.
    const int folderMilliseconds = slowFolderSyncs.milliseconds.load();
    struct stat info {};
    if (folderMilliseconds > 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && isFolder(slowFolderSyncs, pathOf(fd)))
        std::this_thread::sleep_for(std::chrono::milliseconds(folderMilliseconds));
}

__attribute__((constructor)) void slownessFromTheEnvironment()
{
    const char* milliseconds = std::getenv("BRIMVEL_STORE_FAULTS_SLOW_MS");
    const int span = milliseconds ? int(std::strtol(milliseconds, nullptr, 10)) : 600;
    if (const char* folder = std::getenv("BRIMVEL_STORE_FAULTS_SLOW_FSYNC"); folder && *folder)
        slowDown(slowSyncs, folder, span);
    if (const char* folder = std::getenv("BRIMVEL_STORE_FAULTS_SLOW_OPEN"); folder && *folder)
        slowDown(slowOpens, folder, span);
    if (const char* folder = std::getenv("BRIMVEL_STORE_FAULTS_SLOW_WRITE"); folder && *folder)
        slowDown(slowWrites, folder, span);
    if (const char* folder = std::getenv("BRIMVEL_STORE_FAULTS_NOTE_OPEN"); folder && *folder)
        slowDown(notedOpens, folder, 1);
}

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

void failRenames(const char* text)
{
    const std::lock_guard lock(guard);
    std::snprintf(failingRenames, sizeof failingRenames, "%s", text ? text : "");
    anyRenameFailing = failingRenames[0] != '\0';
}

__attribute__((constructor)) void renamesFromTheEnvironment()
{
    if (const char* text = std::getenv("BRIMVEL_STORE_FAULTS_RENAME_EIO"); text && *text)
        failRenames(text);
}

// Whether a rename of `path` (relative to `folder` when not absolute) fails.
bool renameRefused(int folder, const char* path)
{
    if (!anyRenameFailing.load() || !path)
        return false;
    const std::string full = fullPath(folder, path);
    const std::lock_guard lock(guard);
    return failingRenames[0] != '\0' && full.find(failingRenames) != std::string::npos;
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

__attribute__((visibility("default"))) void brimvel_store_faults_slow_fsync(const char* folder, int milliseconds)
{
    slowDown(slowSyncs, folder, milliseconds);
}

__attribute__((visibility("default"))) void brimvel_store_faults_slow_open(const char* folder, int milliseconds)
{
    slowDown(slowOpens, folder, milliseconds);
}

__attribute__((visibility("default"))) void brimvel_store_faults_slow_create(const char* folder, int milliseconds)
{
    slowDown(slowCreates, folder, milliseconds);
}

__attribute__((visibility("default"))) void brimvel_store_faults_slow_folder_sync(const char* folder, int milliseconds)
{
    slowDown(slowFolderSyncs, folder, milliseconds);
}

__attribute__((visibility("default"))) void brimvel_store_faults_slow_write(const char* folder, int milliseconds)
{
    slowDown(slowWrites, folder, milliseconds);
}

__attribute__((visibility("default"))) void brimvel_store_faults_rename_eio(const char* text)
{
    failRenames(text);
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
        slowOpenOf(AT_FDCWD, path, flags);                                                                          \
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
        slowOpenOf(folder, path, flags);                                                                            \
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

__attribute__((visibility("default"))) int rename(const char* from, const char* to)
{
    if (renameRefused(AT_FDCWD, from)) {
        errno = EIO;
        return -1;
    }
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

__attribute__((visibility("default"))) int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (renameRefused(fromFolder, from)) {
        errno = EIO;
        return -1;
    }
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    return next(fromFolder, from, toFolder, to);
}

__attribute__((visibility("default"))) int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                                                     unsigned int flags)
{
    if (renameRefused(fromFolder, from)) {
        errno = EIO;
        return -1;
    }
    static const auto next = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return next(fromFolder, from, toFolder, to, flags);
}

__attribute__((visibility("default"))) int fsync(int fd)
{
    slowSyncOf(fd);
    static const auto next = real<int (*)(int)>("fsync");
    return next(fd);
}

__attribute__((visibility("default"))) int fdatasync(int fd)
{
    slowSyncOf(fd);
    static const auto next = real<int (*)(int)>("fdatasync");
    return next(fd);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* data, size_t size)
{
    slowCallOn(slowWrites, fd);
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    return next(fd, data, size);
}

} // extern "C"
