/*
 * Turns one FileLookup::at call, by path or by descriptor, into an identity and mode, and asks
 * statvfs separately about the volume.
 */
#include "platform/ItemStatus.h"

#include "platform/FileLookup.h"
#include "platform/PathBytes.h"

#include <sys/statvfs.h>

namespace {

std::optional<ItemStatus> lookUp(int folder, const char* name, int flags)
{
    FileLookup::Status status;
    if (FileLookup::at(folder, name, flags, status) != 0)
        return std::nullopt;
    return ItemStatus{status.identity, status.mode};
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
    const QByteArray bytes = PathBytes::bytes(path);
    if (bytes.isEmpty())
        return std::nullopt;
    // AT_FDCWD makes a relative path start at the working directory.
    return lookUp(AT_FDCWD, bytes.constData(), AT_SYMLINK_NOFOLLOW);
}

std::optional<ItemStatus> ItemStatus::ofDescriptor(int descriptor)
{
    // AT_FDCWD is itself negative, so without this check it would pass for a descriptor and yield
    // the working directory.
    if (descriptor < 0)
        return std::nullopt;
    // The empty name with AT_EMPTY_PATH makes the descriptor itself the item looked up.
    return lookUp(descriptor, "", AT_EMPTY_PATH);
}

bool ItemStatus::isOnReadOnlyVolume(const QString& path)
{
    struct statvfs info {};
    const QByteArray bytes = PathBytes::bytes(path);
    if (bytes.isEmpty() || ::statvfs(bytes.constData(), &info) != 0)
        return false;
    return (info.f_flag & ST_RDONLY) != 0;
}
