// readdir(), syscall() and openat() defined in the test's executable stand in front of the
// C library's for the code linked into it (the program's own libraries are static); they hand
// every call on to the library's, but a listing of the folder a ListingFault names (the
// folder walks read a folder with the getdents64 system call, the others with readdir), the
// end of the listing a ListingHold holds, and the opening of a VanishingEntry.

#include "ListingFaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<bool> armedNow{false};
std::atomic<dev_t> faultedDevice{0};
std::atomic<ino_t> faultedInode{0};
std::atomic<int> faultedError{EIO};
std::atomic<int> faultedCount{0};

bool faults(int folder)
{
    if (!armedNow.load())
        return false;
    struct stat info {};
    return ::fstat(folder, &info) == 0 && info.st_dev == faultedDevice.load() && info.st_ino == faultedInode.load();
}

// The hold: armed until the first listing of its folder that reads to its end takes it.
std::atomic<bool> holdArmed{false};
std::atomic<dev_t> heldDevice{0};
std::atomic<ino_t> heldInode{0};
std::mutex holdMutex;
std::condition_variable holdChanged;
bool holding = false;   // a walk waits in the hold
bool holdOpen = false;  // released: it goes on

bool holds(int folder)
{
    if (!holdArmed.load())
        return false;
    struct stat info {};
    if (::fstat(folder, &info) != 0 || info.st_dev != heldDevice.load() || info.st_ino != heldInode.load())
        return false;
    return holdArmed.exchange(false);
}

// Waits, on the walk's thread, until the hold is released.
void waitInHold()
{
    std::unique_lock lock(holdMutex);
    holding = true;
    holdChanged.notify_all();
    holdChanged.wait(lock, [] { return holdOpen; });
}

// The vanishing entry: its folder, its name, and its path for the deletion.
std::atomic<bool> vanishArmed{false};
std::atomic<bool> vanishDone{false};
dev_t vanishDevice = 0;
ino_t vanishInode = 0;
std::string vanishName;
QString vanishPath;

// Deletes the entry when `folder` and `name` are it, once.
void vanishIfIt(int folder, const char* name)
{
    if (!vanishArmed.load() || name == nullptr || vanishName != name)
        return;
    struct stat info {};
    if (::fstat(folder, &info) != 0 || info.st_dev != vanishDevice || info.st_ino != vanishInode)
        return;
    if (!vanishArmed.exchange(false))
        return;
    // Qt lists and removes through the C library's own calls, never through this openat.
    if (QFileInfo(vanishPath).isDir() && !QFileInfo(vanishPath).isSymLink())
        QDir(vanishPath).removeRecursively();
    else
        QFile::remove(vanishPath);
    vanishDone.store(true);
}

using OpenAt = int (*)(int, const char*, int, ...);

int openAt(OpenAt real, int folder, const char* name, int flags, va_list more)
{
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(more, int)) : mode_t(0);
    vanishIfIt(folder, name);
    return real(folder, name, flags, mode);
}

} // namespace

extern "C" int openat(int folder, const char* name, int flags, ...)
{
    static const auto real = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
    va_list more;
    va_start(more, flags);
    const int fd = openAt(real, folder, name, flags, more);
    va_end(more);
    return fd;
}

extern "C" int openat64(int folder, const char* name, int flags, ...)
{
    static const auto real = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat64"));
    va_list more;
    va_start(more, flags);
    const int fd = openAt(real, folder, name, flags, more);
    va_end(more);
    return fd;
}

extern "C" struct dirent* readdir(DIR* dir)
{
    using Readdir = struct dirent* (*)(DIR*);
    static const auto real = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
    if (faults(::dirfd(dir))) {
        faultedCount.fetch_add(1);
        errno = faultedError.load();
        return nullptr;
    }
    return real(dir);
}

// The C library's own syscall() reads six arguments whatever the call takes; so does this
// one, and hands them all on.
extern "C" long syscall(long number, ...) noexcept
{
    using Syscall = long (*)(long, ...) noexcept;
    static const auto real = reinterpret_cast<Syscall>(::dlsym(RTLD_NEXT, "syscall"));
    va_list list;
    va_start(list, number);
    long arguments[6];
    for (long& argument : arguments)
        argument = va_arg(list, long);
    va_end(list);
    if (number == SYS_getdents64 && faults(int(arguments[0]))) {
        faultedCount.fetch_add(1);
        errno = faultedError.load();
        return -1;
    }
    const long got = real(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
    if (number == SYS_getdents64 && got == 0 && holds(int(arguments[0]))) {
        const int error = errno;
        waitInHold();
        errno = error;
    }
    return got;
}

ListingFault::ListingFault(const QString& folder, int error)
{
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    faultedDevice.store(info.st_dev);
    faultedInode.store(info.st_ino);
    faultedError.store(error);
    faultedCount.store(0);
    armedNow.store(true);
    m_armed = true;
}

ListingFault::~ListingFault()
{
    if (m_armed)
        armedNow.store(false);
}

int ListingFault::faulted() const
{
    return faultedCount.load();
}

ListingHold::ListingHold(const QString& folder)
{
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    {
        std::lock_guard guard(holdMutex);
        holding = false;
        holdOpen = false;
    }
    heldDevice.store(info.st_dev);
    heldInode.store(info.st_ino);
    holdArmed.store(true);
    m_armed = true;
}

ListingHold::~ListingHold()
{
    release();
}

bool ListingHold::waitUntilHeld(std::chrono::milliseconds wait) const
{
    std::unique_lock lock(holdMutex);
    return holdChanged.wait_for(lock, wait, [] { return holding; });
}

void ListingHold::release()
{
    holdArmed.store(false);
    {
        std::lock_guard guard(holdMutex);
        holdOpen = true;
    }
    holdChanged.notify_all();
}

VanishingEntry::VanishingEntry(const QString& folder, const QByteArray& name)
{
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    vanishDevice = info.st_dev;
    vanishInode = info.st_ino;
    vanishName = name.toStdString();
    vanishPath = folder + u'/' + QFile::decodeName(name);
    vanishDone.store(false);
    vanishArmed.store(true);
    m_armed = true;
}

VanishingEntry::~VanishingEntry()
{
    vanishArmed.store(false);
}

bool VanishingEntry::vanished() const
{
    return vanishDone.load();
}
