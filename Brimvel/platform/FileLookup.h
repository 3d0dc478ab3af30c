#pragma once

// Looking an item up as every part of platform/ does: one statx call (fstatat where there
// is none) that reads its figures and its identity, birth time included, at the cost of
// a plain fstatat. Only platform/ sources include this header.

#include "platform/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace FileLookup {

// What one look-up read.
struct Status {
    FileIdentity identity;
    quint32 mode = 0;     // st_mode: type and permission bits
    quint64 size = 0;     // logical size
    quint64 blocks = 0;   // allocated 512-byte blocks
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    quint32 type() const { return mode & quint32(S_IFMT); }
};

constexpr qint64 nanoseconds(qint64 seconds, qint64 nanoseconds)
{
    return seconds * 1'000'000'000 + nanoseconds;
}

// Whole milliseconds, rounded down as the walk rounds its times (DirWalker::Entry).
constexpr qint64 milliseconds(qint64 nanoseconds)
{
    return nanoseconds >= 0 ? nanoseconds / 1'000'000 : -((-nanoseconds + 999'999) / 1'000'000);
}

#if defined(__linux__) && defined(STATX_BTIME)
// What statx asks for: the plain figures and the birth time.
constexpr unsigned kMask = STATX_BASIC_STATS | STATX_BTIME;

// The identity a statx result (asked for kMask) gives: the birth time when the file
// system returned one, else the change time.
inline FileIdentity identityOf(const struct statx& info)
{
    FileIdentity identity{quint64(makedev(info.stx_dev_major, info.stx_dev_minor)), info.stx_ino};
    if (info.stx_mask & STATX_BTIME) {
        identity.stamp = nanoseconds(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
        identity.stampKind = FileIdentity::Stamp::Birth;
    } else {
        identity.stamp = nanoseconds(info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec);
        identity.stampKind = FileIdentity::Stamp::Change;
    }
    return identity;
}
#endif

// The identity a stat result gives: it holds no birth time, so the change time.
inline FileIdentity identityOf(const struct stat& info)
{
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino),
                        nanoseconds(info.st_ctim.tv_sec, info.st_ctim.tv_nsec), FileIdentity::Stamp::Change};
}

// Looks up `name` relative to the folder open at `folder` (AT_FDCWD: `name` is a path;
// an empty name with AT_EMPTY_PATH: the descriptor itself) with the AT_ flags given
// (AT_SYMLINK_NOFOLLOW: a final link is looked up itself). Returns 0 or the errno value.
int at(int folder, const char* name, int flags, Status& out);

} // namespace FileLookup
