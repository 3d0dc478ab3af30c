#include "platform/OnlyRoot.h"

#include <QList>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// Whether the item carries no access control list of the kind named; a file system that
// keeps no extended attributes keeps no such list either.
bool withoutList(const QByteArray& path, const char* kind)
{
    return ::lgetxattr(path.constData(), kind, nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP);
}

// The rule both readings below hold to: root's, and writable by no one else as its mode tells
// (where an access list lets others write, its mask shows in the group's bits), a folder with
// the sticky bit aside; a link of root's, where `linkCounts`. The administrator helper's steps
// judge by the same rule (helpers/admin/FolderWalk.h, onlyRootChanges()).
bool rootsByMode(const struct stat& info, bool linkCounts)
{
    if (info.st_uid != 0)
        return false;
    if (S_ISLNK(info.st_mode))
        return linkCounts;
    const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    return sticky || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A file or a folder (no link, nothing else) that is root's by its mode, with no access control
// list at all. The same answer as the line the batch runs as root gives
// (PrivilegedBatch::helperTrustCheck), which reads `ls -ldn`: its type letter must be "-" or
// "d", and a "+" after the mode (any access list, a folder's default one included) refuses it.
bool onlyRootWrites(const QByteArray& path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))
        || !rootsByMode(info, false))
        return false;
    // A folder's default list gives one to whatever is made in it later.
    return withoutList(path, "system.posix_acl_access") && withoutList(path, "system.posix_acl_default");
}

bool plainAbsolute(const QByteArray& path)
{
    if (!path.startsWith('/') || path.contains('\0'))
        return false;
    for (const QByteArray& part : path.split('/')) {
        if (part == "." || part == "..")
            return false;
    }
    return true;
}

// Whether `holds` says so of the path itself (told that it is the entry) and of every
// folder above it, up to "/"; false for a path that is not absolute and plain.
bool everyFolderUp(const QByteArray& path, const std::function<bool(const QByteArray& item, bool isEntry)>& holds)
{
    if (!plainAbsolute(path))
        return false;
    QByteArray current = path;
    while (current.size() > 1 && current.endsWith('/'))
        current.chop(1);
    for (bool isEntry = true;; isEntry = false) {
        if (!holds(current, isEntry))
            return false;
        if (current == "/")
            return true;
        const qsizetype slash = current.lastIndexOf('/');
        current = slash <= 0 ? QByteArray("/") : current.left(slash);
    }
}

} // namespace

namespace OnlyRoot {

bool canChange(const QByteArray& path)
{
    return everyFolderUp(path, [](const QByteArray& item, bool) { return onlyRootWrites(item); });
}

bool holdsItem(const QByteArray& path)
{
    return everyFolderUp(path, [](const QByteArray& item, bool isEntry) {
        struct stat info {};
        return ::lstat(item.constData(), &info) == 0 && (isEntry || S_ISDIR(info.st_mode))
               && rootsByMode(info, isEntry);
    });
}

} // namespace OnlyRoot
