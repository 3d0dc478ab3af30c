/*
 * Fills a Status from one statx or fstatat call, chosen at build time, with times joined into
 * nanoseconds: 2 s and 5 ns give 2000000005.
 */
#include "platform/FileLookup.h"

#include <cerrno>

namespace FileLookup {

int at(int folder, const char* name, int flags, Status& out)
{
#if defined(__linux__) && defined(STATX_BTIME)
    struct statx info {};
    // On failure this returns before out is written, so the caller's Status keeps its earlier
    // values.
    if (::statx(folder, name, flags | AT_NO_AUTOMOUNT, kMask, &info) != 0)
        return errno;
    out.identity = identityOf(info);
    out.mode = info.stx_mode;
    out.size = info.stx_size;
    out.blocks = info.stx_blocks;
    out.modifiedNs = nanoseconds(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    out.changedNs = nanoseconds(info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec);
#else
    struct stat info {};
    if (::fstatat(folder, name, &info, flags) != 0)
        return errno;
    // struct stat overloads identityOf to give Stamp::Change, so sameFileAs then compares device
    // and inode only.
    out.identity = identityOf(info);
    out.mode = quint32(info.st_mode);
    out.size = quint64(info.st_size);
    out.blocks = quint64(info.st_blocks);
    out.modifiedNs = nanoseconds(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    out.changedNs = nanoseconds(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
#endif
    return 0;
}

} // namespace FileLookup
