#include "platform/PathStat.h"

#include <QFile>

#include <sys/stat.h>

namespace PathStat {

std::optional<Info> lookup(const QString& path, bool followLinks)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    const int result = followLinks ? ::stat(encoded.constData(), &info) : ::lstat(encoded.constData(), &info);
    if (result != 0)
        return std::nullopt;
    Info out;
    out.inode = static_cast<quint64>(info.st_ino);
    out.size = static_cast<qint64>(info.st_size);
    out.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return out;
}

} // namespace PathStat
