#include "platform/OnlyRoot.h"

#include <QList>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// Whether the item carries no access control list of the kind named; a file system that
// keeps no extended attributes keeps no such list either.
bool withoutList(const QByteArray& path, const char* kind)
{
    return ::lgetxattr(path.constData(), kind, nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP);
}

// A file or a folder (no link, nothing else), owned by root, writable by root alone, with
// no access control list; or a folder of root's with the sticky bit. The same answer as
// the line the batch runs as root gives (PrivilegedBatch::helperTrustCheck), which reads
// `ls -ldn`: its type letter must be "-" or "d", and a "+" after the mode (any access
// list, a folder's default one included) refuses it.
bool onlyRootWrites(const QByteArray& path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
        return false;
    const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    if (info.st_uid != 0 || (!sticky && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0))
        return false;
    // An access list could let others write where the mode does not; a folder's default
    // list gives one to whatever is made in it later.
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

} // namespace

namespace OnlyRoot {

bool canChange(const QByteArray& path)
{
    if (!plainAbsolute(path))
        return false;
    QByteArray current = path;
    while (current.size() > 1 && current.endsWith('/'))
        current.chop(1);
    for (;;) {
        if (!onlyRootWrites(current))
            return false;
        if (current == "/")
            return true;
        const qsizetype slash = current.lastIndexOf('/');
        current = slash <= 0 ? QByteArray("/") : current.left(slash);
    }
}

} // namespace OnlyRoot
