/*
 * Asks the kernel about a path, for its metadata or for the text of a symbolic link. Any failure
 * comes back as an empty optional without its reason. The type tests on a filled Info read only
 * its stored mode, so they make no further system call.
 */
#include "platform/PathStat.h"

#include "platform/PathBytes.h"

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace PathStat {

std::optional<Info> lookup(const QString& path, bool followLinks)
{
    const QByteArray encoded = PathBytes::bytes(path);
    struct stat info {};
    const int result = followLinks ? ::stat(encoded.constData(), &info) : ::lstat(encoded.constData(), &info);
    if (result != 0)
        return std::nullopt;
    Info out;
    out.device = static_cast<quint64>(info.st_dev);
    out.inode = static_cast<quint64>(info.st_ino);
    out.size = static_cast<qint64>(info.st_size);
    // The cast makes the product 64 bits wide: 2 s and 5 ns give 2000000005.
    out.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    out.mode = static_cast<quint32>(info.st_mode);
    out.owner = static_cast<quint32>(info.st_uid);
    out.links = static_cast<quint64>(info.st_nlink);
    return out;
}

std::optional<QByteArray> linkTarget(const QString& path)
{
    const QByteArray encoded = PathBytes::bytes(path);
    // A link's target is at most PATH_MAX bytes on this system; one byte more tells a
    // target that was cut.
    QByteArray target(PATH_MAX + 1, Qt::Uninitialized);
    const ssize_t length = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
    if (length < 0 || length >= target.size())
        return std::nullopt;
    // readlink writes no terminating NUL, so only its returned length tells where the
    // uninitialized rest begins.
    target.truncate(length);
    return target;
}

bool Info::isRegularFile() const
{
    return S_ISREG(mode);
}

bool Info::isFolder() const
{
    return S_ISDIR(mode);
}

bool Info::isSymbolicLink() const
{
    return S_ISLNK(mode);
}

} // namespace PathStat
