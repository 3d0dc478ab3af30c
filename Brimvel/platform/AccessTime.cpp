/*
 * Sets a path's access time from milliseconds since the epoch, leaving its modification time
 * alone; a symbolic link is changed itself, not its target.
 */
#include "platform/AccessTime.h"

#include "platform/PathBytes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace AccessTime {

bool restore(const QString& path, qint64 accessedMs)
{
    if (path.isEmpty() || accessedMs < 0)
        return false;
    timespec times[2] = {};
    times[0].tv_sec = time_t(accessedMs / 1000);
    // For 1234 ms this gives 1 s and 234,000,000 ns.
    times[0].tv_nsec = long((accessedMs % 1000) * 1'000'000);
    times[1].tv_nsec = UTIME_OMIT;
    return ::utimensat(AT_FDCWD, PathBytes::bytes(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace AccessTime
