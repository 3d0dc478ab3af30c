#include "platform/FileSave.h"

#include "platform/PathBytes.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSave {

namespace {

constexpr int maxLinks = 40;
// The most of the target's name the new file's name repeats, so that it stays within
// NAME_MAX with its prefix and suffix.
constexpr qsizetype maxNamePart = 200;

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The file a link at `path` names, link after link; the path itself when it is no link.
// A chain longer than maxLinks gives ELOOP.
Fallible<QByteArray> resolved(QByteArray path)
{
    for (int hop = 0; hop < maxLinks; ++hop) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return Failure::fromErrno(errno);
        target.truncate(qsizetype(length));
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    return Failure::fromErrno(ELOOP);
}

Failure shortFile(qint64 held, qsizetype wanted)
{
    return Failure{Failure::systemDomain(), EIO,
                   QCoreApplication::translate("FileSave", "only %1 of its %2 bytes reached the disk").arg(held).arg(wanted)};
}

} // namespace

Staged::Staged(Staged&& other) noexcept : m_target(std::move(other.m_target)), m_staged(std::move(other.m_staged))
{
    other.m_staged.clear();
}

Staged& Staged::operator=(Staged&& other) noexcept
{
    if (this != &other) {
        discard();
        m_target = std::move(other.m_target);
        m_staged = std::move(other.m_staged);
        other.m_staged.clear();
    }
    return *this;
}

Staged::~Staged()
{
    discard();
}

void Staged::discard()
{
    if (!m_staged.isEmpty())
        ::unlink(m_staged.constData());
    m_staged.clear();
}

QString Staged::target() const
{
    return PathBytes::text(m_target);
}

Fallible<> Staged::commit(bool syncFolder)
{
    if (m_staged.isEmpty())
        return Failure::fromErrno(EINVAL);
    if (::rename(m_staged.constData(), m_target.constData()) != 0) {
        const Failure failure = Failure::fromErrno(errno);
        discard();
        return failure;
    }
    m_staged.clear();
    if (syncFolder)
        FileSave::syncFolder(PathBytes::text(m_target));
    return {};
}

Fallible<Staged> stage(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return Failure::fromErrno(ENOENT);
    Fallible<QByteArray> target = resolved(PathBytes::bytes(path));
    if (!target)
        return target.error();
    const QByteArray& final = target.value();
    const QByteArray folder = folderOf(final);
    const QByteArray name = final.mid(final.lastIndexOf('/') + 1);
    if (name.isEmpty())
        return Failure::fromErrno(EISDIR);

    struct stat existing {};
    const bool replacing = ::stat(final.constData(), &existing) == 0 && S_ISREG(existing.st_mode);

    int fd = -1;
    QByteArray staged;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        staged = folder + "/." + name.left(maxNamePart) + ".save-"
                 + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        do {
            fd = ::open(staged.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST)
            return Failure::fromErrno(errno);
    }
    if (fd < 0)
        return Failure::fromErrno(EEXIST);

    bool ok = writeAll(fd, bytes);
    std::optional<Failure> failure;
    if (!ok)
        failure = Failure::fromErrno(errno);
    if (ok) {
        // What the file holds now, not what the writes said: a file system that takes
        // fewer bytes than it reported is caught here.
        struct stat written {};
        if (::fstat(fd, &written) != 0) {
            failure = Failure::fromErrno(errno);
        } else if (qint64(written.st_size) != qint64(bytes.size())) {
            failure = shortFile(qint64(written.st_size), bytes.size());
        } else if (replacing && ::fchmod(fd, existing.st_mode & 07777) != 0) {
            failure = Failure::fromErrno(errno);
        } else if (::fsync(fd) != 0) {
            failure = Failure::fromErrno(errno);
        }
    }
    // A failure to write back can also show only when the file is closed.
    if (::close(fd) != 0 && !failure && errno != EINTR)
        failure = Failure::fromErrno(errno);
    if (failure) {
        ::unlink(staged.constData());
        return *failure;
    }
    return Staged(final, staged);
}

Fallible<> write(const QString& path, const QByteArray& bytes)
{
    Fallible<Staged> staged = stage(path, bytes);
    if (!staged)
        return staged.error();
    return staged.value().commit();
}

bool writeAll(int fd, const QByteArray& bytes, qint64 at)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const size_t left = size_t(bytes.size() - done);
        const ssize_t wrote = at < 0 ? ::write(fd, bytes.constData() + done, left)
                                     : ::pwrite(fd, bytes.constData() + done, left, off_t(at + done));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        done += wrote;
    }
    return true;
}

int renameNoReplace(int fromFolder, const QByteArray& from, const QByteArray& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(fromFolder, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system cannot refuse to replace; the target was checked to be free.
#endif
    struct stat info {};
    if (::lstat(to.constData(), &info) == 0)
        return EEXIST;
    return ::renameat(fromFolder, from.constData(), AT_FDCWD, to.constData()) == 0 ? 0 : errno;
}

void syncFolder(const QString& path)
{
    const QByteArray folder = folderOf(PathBytes::bytes(path));
    int fd = -1;
    do {
        fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace FileSave
