#include "platform/ItemStatus.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

ItemStatus statusOf(const struct stat& info)
{
    return ItemStatus{FileIdentity{quint64(info.st_dev), quint64(info.st_ino)}, quint32(info.st_mode)};
}

} // namespace

bool ItemStatus::isRegularFile() const
{
    return S_ISREG(mode);
}

bool ItemStatus::isFolder() const
{
    return S_ISDIR(mode);
}

bool ItemStatus::isSymbolicLink() const
{
    return S_ISLNK(mode);
}

std::optional<ItemStatus> ItemStatus::ofPath(const QString& path)
{
    struct stat info {};
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || ::lstat(bytes.constData(), &info) != 0)
        return std::nullopt;
    return statusOf(info);
}

std::optional<ItemStatus> ItemStatus::ofDescriptor(int descriptor)
{
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        return std::nullopt;
    return statusOf(info);
}

bool ItemStatus::isOnReadOnlyVolume(const QString& path)
{
    struct statvfs info {};
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || ::statvfs(bytes.constData(), &info) != 0)
        return false;
    return (info.f_flag & ST_RDONLY) != 0;
}
