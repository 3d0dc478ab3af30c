#include "platform/TrashEmptying.h"

#include "platform/FreedesktopTrash.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace TrashEmptying {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// Removes `name` inside the folder open at `parent`: unlinks a non-folder, empties and
// removes a folder. Returns 0 or the first errno met; keeps going past errors so that as
// much as possible goes.
int removeAt(int parent, const char* name, Removed& removed)
{
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(parent, name, 0) != 0)
            return errno == ENOENT ? 0 : errno;
        removed.bytes += quint64(info.st_blocks) * 512;
        ++removed.items;
        return 0;
    }

    const int fd = ::openat(parent, name, kFolderFlags);
    if (fd < 0)
        return errno;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
        ::close(fd);
        return ENOENT;
    }
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    // Names first, then removal, so that removing does not disturb the listing.
    std::vector<std::string> names;
    int firstError = 0;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(folder);
        if (!item) {
            if (errno != 0)
                firstError = errno;
            break;
        }
        const char* child = item->d_name;
        if (child[0] == '.' && (child[1] == '\0' || (child[1] == '.' && child[2] == '\0')))
            continue;
        names.emplace_back(child);
    }
    for (const std::string& child : names) {
        if (const int error = removeAt(::dirfd(folder), child.c_str(), removed); error != 0 && firstError == 0)
            firstError = error;
    }
    ::closedir(folder);
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) {
        if (errno != ENOENT && firstError == 0)
            firstError = errno;
    } else {
        ++removed.items;
    }
    return firstError;
}

int removePath(const QString& path, Removed& removed)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QByteArray parent = QFile::encodeName(slash <= 0 ? QStringLiteral("/") : path.left(slash));
    const QByteArray name = QFile::encodeName(path.mid(slash + 1));
    const int fd = ::open(parent.constData(), kFolderFlags);
    if (fd < 0)
        return errno;
    const int error = removeAt(fd, name.constData(), removed);
    ::close(fd);
    return error;
}

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

QString userTrashFiles()
{
    return FreedesktopTrash::Locations::current().homeTrash + QStringLiteral("/files");
}

Fallible<Removed> removeTrashed(const QString& rawPath, const QString& rawFilesFolder)
{
    const QString filesFolder = withoutTrailingSlashes(rawFilesFolder);
    const QString path = withoutTrailingSlashes(rawPath);
    const QString prefix = filesFolder + u'/';
    if (!filesFolder.endsWith(QStringLiteral("/files")) || !path.startsWith(prefix) || path.size() == prefix.size())
        return Failure::fromErrno(EINVAL);
    const QString relative = path.mid(prefix.size());
    if (relative.split(u'/').contains(QStringLiteral("..")))
        return Failure::fromErrno(EINVAL);

    Removed removed;
    if (const int error = removePath(path, removed); error != 0)
        return Failure::fromErrno(error);

    // The folders left empty above the item, up to the trashed entry.
    const QString top = prefix + relative.section(u'/', 0, 0);
    QString folder = path.left(path.lastIndexOf(u'/'));
    while (folder.size() >= top.size() && folder != filesFolder) {
        if (!QDir().rmdir(folder))
            break;
        ++removed.items;
        folder = folder.left(folder.lastIndexOf(u'/'));
    }
    if (!exists(top)) {
        const QString trash = filesFolder.left(filesFolder.size() - int(sizeof("/files") - 1));
        QFile::remove(trash + QStringLiteral("/info/") + top.mid(prefix.size()) + QStringLiteral(".trashinfo"));
    }
    return removed;
}

Emptied emptyFolder(const QString& rawFilesFolder)
{
    const QString filesFolder = withoutTrailingSlashes(rawFilesFolder);
    Emptied emptied;
    const QStringList names =
        QDir(filesFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        const Fallible<Removed> result = removeTrashed(filesFolder + u'/' + name, filesFolder);
        if (result) {
            emptied.removed.bytes += result.value().bytes;
            emptied.removed.items += result.value().items;
        } else {
            if (emptied.failedItems == 0)
                emptied.firstError = result.error();
            ++emptied.failedItems;
        }
    }
    return emptied;
}

} // namespace TrashEmptying
