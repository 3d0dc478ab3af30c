// readdir() defined in the test's executable stands in front of the C library's for the
// code linked into it (the program's own libraries are static); it hands every call on to
// the library's readdir, but for the folder a ListingFault names.

#include "ListingFaults.h"

#include <QFile>

#include <atomic>
#include <cerrno>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {

std::atomic<bool> armedNow{false};
std::atomic<dev_t> faultedDevice{0};
std::atomic<ino_t> faultedInode{0};
std::atomic<int> faultedError{EIO};
std::atomic<int> faultedCount{0};

bool faults(DIR* dir)
{
    if (!armedNow.load())
        return false;
    struct stat info {};
    return ::fstat(::dirfd(dir), &info) == 0 && info.st_dev == faultedDevice.load() && info.st_ino == faultedInode.load();
}

} // namespace

extern "C" struct dirent* readdir(DIR* dir)
{
    using Readdir = struct dirent* (*)(DIR*);
    static const auto real = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
    if (faults(dir)) {
        faultedCount.fetch_add(1);
        errno = faultedError.load();
        return nullptr;
    }
    return real(dir);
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
