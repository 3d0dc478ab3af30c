#include "platform/FileReplacement.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int openRetrying(const QByteArray& path, int flags, mode_t mode = 0)
{
    int fd = -1;
    do {
        fd = ::open(path.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t got = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += got;
    }
    return true;
}

Failure lastError()
{
    return Failure::fromErrno(errno);
}

Fallible<void> rewriteInPlace(int fd, const QByteArray& bytes)
{
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0)
        return lastError();
    return {};
}

void syncFolder(const QString& folder)
{
    const int fd = openRetrying(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // a folder that cannot be synced loses nothing already renamed
        ::close(fd);
    }
}

} // namespace

Fallible<void> FileReplacement::replaceContents(const QString& path, const QByteArray& bytes)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = openRetrying(encoded, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const Failure failure = lastError();
        ::close(fd);
        return failure;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Failure::fromErrno(EINVAL);
    }
    if (info.st_nlink > 1) {
        const Fallible<void> result = rewriteInPlace(fd, bytes);
        ::close(fd);
        return result;
    }

    const QFileInfo file(path);
    const QString sibling = file.path() + QStringLiteral("/.") + file.fileName() + QStringLiteral(".brimvel-")
                            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray siblingName = QFile::encodeName(sibling);
    const int out = openRetrying(siblingName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const Failure failure = lastError();
        ::close(fd);
        return failure;
    }
    bool ok = writeAll(out, bytes);
    bool ownerKept = true;
    if (ok && (info.st_uid != ::geteuid() || info.st_gid != ::getegid()))
        ownerKept = ::fchown(out, info.st_uid, info.st_gid) == 0;
    if (ok && ownerKept)
        ok = ::fchmod(out, info.st_mode & 07777) == 0 && ::fsync(out) == 0;
    const int savedErrno = errno;
    ::close(out);
    if (!ok || !ownerKept) {
        ::unlink(siblingName.constData());
        if (ok && !ownerKept) {
            // The new file could not be given the owner: keep the file and its owner.
            const Fallible<void> result = rewriteInPlace(fd, bytes);
            ::close(fd);
            return result;
        }
        ::close(fd);
        return Failure::fromErrno(savedErrno);
    }
    ::close(fd);
    if (::rename(siblingName.constData(), encoded.constData()) != 0) {
        const Failure failure = lastError();
        ::unlink(siblingName.constData());
        return failure;
    }
    syncFolder(file.path());
    return {};
}

bool FileReplacement::isWritable(const QString& path)
{
    // With the effective ids and capabilities, as opening the file would use them.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}
