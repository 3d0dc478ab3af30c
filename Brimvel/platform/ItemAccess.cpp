/*
 * Decides by the rights on the enclosing folder, not on the item, whether the item may leave it.
 */
#include "platform/ItemAccess.h"

#include "platform/PathBytes.h"
#include "platform/PathText.h"

#include <sys/stat.h>
#include <unistd.h>

namespace ItemAccess {

bool canMoveToTrash(const QString& rawPath)
{
    const QString path = PathText::withoutTrailingSlashes(rawPath);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0 || path == u"/")
        return false;
    const QByteArray item = PathBytes::bytes(path);
    // For "/a" the slash is at 0 and left(0) would be empty, so the root is named outright.
    const QByteArray folder = PathBytes::bytes(slash == 0 ? QStringLiteral("/") : path.left(slash));

    struct stat itemInfo {};
    struct stat folderInfo {};
    // lstat lets a dangling link count as an item, while stat looks through a linked folder to the
    // real one.
    if (::lstat(item.constData(), &itemInfo) != 0 || ::stat(folder.constData(), &folderInfo) != 0)
        return false;
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return false;
    if ((folderInfo.st_mode & S_ISVTX) == 0)
        return true;
    const uid_t user = ::geteuid();
    return user == 0 || itemInfo.st_uid == user || folderInfo.st_uid == user;
}

} // namespace ItemAccess
