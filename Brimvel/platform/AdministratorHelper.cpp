#include "platform/AdministratorHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

const QString helperName = QStringLiteral("brimvel-admin");

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Whether the item carries no access control list of the kind named; a file system that
// keeps no extended attributes keeps no such list either.
bool withoutList(const QByteArray& path, const char* kind)
{
    return ::lgetxattr(path.constData(), kind, nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP);
}

// A file or a folder (no link, nothing else), owned by root, writable by root alone, with
// no access control list. A folder others may write to with the sticky bit set (as /tmp)
// counts too: there no one but an entry's owner and root may rename or remove it, so
// root's entries stay root's. The same answer as the line the batch runs as root gives
// (PrivilegedBatch::helperTrustCheck), which reads `ls -ldn`: its type letter must be "-"
// or "d", and a "+" after the mode (any access list, a folder's default one included)
// refuses it.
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

} // namespace

namespace AdministratorHelper {

QString path()
{
    QString found = QDir::cleanPath(QStringLiteral(BRIMVEL_BUILD_LIBEXEC_DIR) + u'/' + helperName);
    if (QCoreApplication::instance() != nullptr) {
        const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath()
                                                  + QStringLiteral("/../libexec/brimvel/") + helperName);
        if (isExecutableFile(installed))
            found = installed;
    }
    // Without links: the path handed to the system is the one that was checked, whatever a
    // link on the way points at later.
    const QString canonical = QFileInfo(found).canonicalFilePath();
    return canonical.isEmpty() ? found : canonical;
}

bool onlyRootCanChange(const QString& path)
{
    if (!path.startsWith(u'/'))
        return false;
    QByteArray current = QFile::encodeName(QDir::cleanPath(path));
    for (;;) {
        if (!onlyRootWrites(current))
            return false;
        if (current == "/")
            return true;
        const qsizetype slash = current.lastIndexOf('/');
        current = slash <= 0 ? QByteArray("/") : current.left(slash);
    }
}

} // namespace AdministratorHelper
