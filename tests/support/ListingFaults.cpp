// readdir() and syscall() defined in the test's executable stand in front of the C
// library's for the code linked into it (the program's own libraries are static); they hand
// every call on to the library's, but a listing of the folder a ListingFault names: the
// folder walks read a folder with the getdents64 system call, the others with readdir.

#include "ListingFaults.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdarg>

#include <dirent.h>
#include <dlfcn.h>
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

} // namespace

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
    return real(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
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
