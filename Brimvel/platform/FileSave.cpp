#include "platform/FileSave.h"

#include "platform/ItemStatus.h"
#include "platform/PathBytes.h"
#include "platform/WriteFaults.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <optional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

SideFile::SideFile(SideFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_lock(std::exchange(other.m_lock, -1)), m_path(std::move(other.m_path))
{
    other.m_path.clear();
}

SideFile& SideFile::operator=(SideFile&& other) noexcept
{
    if (this != &other) {
        remove();
        m_fd = std::exchange(other.m_fd, -1);
        m_lock = std::exchange(other.m_lock, -1);
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

SideFile::~SideFile()
{
    remove();
}

Fallible<SideFile> SideFile::create(const QByteArray& path, unsigned mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        WriteFaults::step("create");
        int fd = -1;
        do {
            fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return Failure::fromErrno(errno);
        SideFile made;
        made.m_fd = fd;
        made.m_path = path;
        WriteFaults::step("lock");
        while (::flock(fd, LOCK_EX) != 0) {
            // Where the file system has no locks, the file is written without: a later
            // writer cannot lock it either, so it never takes it for a killed writer's.
            if (errno == ENOLCK)
                break;
            if (errno != EINTR)
                return Failure::fromErrno(errno);
        }
        // Between the creation and the lock, the file was free for removeLeftovers() to
        // take for a killed writer's: it must still be the file at the name.
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino) {
            // Holds the lock once the written descriptor is closed; never handed to a
            // program started meanwhile, which would hold the lock as long as it runs.
            made.m_lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (made.m_lock < 0)
                return Failure::fromErrno(errno);
            return made;
        }
        made.m_path.clear();  // not ours to remove: another one may be there now
        made.release();
    }
    return Failure::fromErrno(EEXIST);
}

Fallible<> SideFile::closeWriting()
{
    if (m_fd < 0)
        return {};
    const int fd = std::exchange(m_fd, -1);
    if (WriteFaults::close(fd) != 0)
        return Failure::fromErrno(errno);
    return {};
}

void SideFile::release()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (m_lock >= 0)
        ::close(std::exchange(m_lock, -1));
}

void SideFile::keep()
{
    m_path.clear();
    release();
}

void SideFile::remove()
{
    if (!m_path.isEmpty())
        ::unlink(m_path.constData());
    m_path.clear();
    release();
}

int removeLeftovers(const QByteArray& folder, const QByteArray& prefix, bool (*isOurs)(const QByteArray& rest))
{
    DIR* listing = ::opendir(folder.constData());
    if (!listing)
        return 0;
    int removed = 0;
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || !isOurs(name.mid(prefix.size())))
            continue;
        const int folderFd = ::dirfd(listing);
        const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat opened {};
        struct stat named {};
        // A live writer holds its lock until its file is renamed or removed.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == user && opened.st_nlink == 1
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev
            && named.st_ino == opened.st_ino && ::unlinkat(folderFd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(listing);
    return removed;
}

Fallible<> makeFolders(const QString& folder)
{
    const QByteArray path = PathBytes::bytes(folder);
    if (path.isEmpty())
        return Failure::fromErrno(ENOENT);
    struct stat info {};
    if (::stat(path.constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? Fallible<>() : Failure::fromErrno(ENOTDIR);
    // Each folder from the top down; one that is there already must be a folder.
    for (qsizetype at = path.indexOf('/', 1); ; at = path.indexOf('/', at + 1)) {
        const QByteArray part = at < 0 ? path : path.left(at);
        if (!part.isEmpty() && !part.endsWith('/') && ::mkdir(part.constData(), 0777) != 0) {
            const int error = errno;
            if (error != EEXIST)
                return Failure::fromErrno(error);
            if (::stat(part.constData(), &info) != 0)
                return Failure::fromErrno(errno);
            if (!S_ISDIR(info.st_mode))
                return Failure::fromErrno(ENOTDIR);
        }
        if (at < 0)
            return {};
    }
}

QString Staged::target() const
{
    return PathBytes::text(m_target);
}

Fallible<> Staged::commit(bool syncFolder)
{
    if (m_staged.isEmpty())
        return Failure::fromErrno(EINVAL);
    WriteFaults::step("rename");
    if (::rename(m_staged.path().constData(), m_target.constData()) != 0) {
        const Failure failure = Failure::fromErrno(errno);
        m_staged.remove();
        return failure;
    }
    m_staged.keep();
    if (syncFolder)
        FileSave::syncFolder(PathBytes::text(m_target));
    return {};
}

namespace {

bool isSaveSuffix(const QByteArray& rest)
{
    if (rest.isEmpty() || rest.size() > 16)
        return false;
    return std::all_of(rest.cbegin(), rest.cend(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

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

    const QByteArray prefix = "." + name.left(maxNamePart) + ".save-";
    removeLeftovers(folder, prefix, isSaveSuffix);
    std::optional<SideFile> file;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        const QByteArray staged = folder + '/' + prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        Fallible<SideFile> made = SideFile::create(staged, 0666);
        if (made)
            file = std::move(made.value());
        else if (made.error().code != EEXIST)
            return made.error();
    }
    if (!file)
        return Failure::fromErrno(EEXIST);

    const int fd = file->fd();
    WriteFaults::step("write");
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
        } else if (replacing && (WriteFaults::step("mode"), ::fchmod(fd, existing.st_mode & 07777)) != 0) {
            failure = Failure::fromErrno(errno);
        } else if ((WriteFaults::step("sync"), ::fsync(fd)) != 0) {
            failure = Failure::fromErrno(errno);
        }
    }
    // A failure to write back can also show only when the file is closed.
    if (const Fallible<> closed = file->closeWriting(); !closed && !failure)
        failure = closed.error();
    if (failure)
        return *failure;  // the side file is removed as it goes
    return Staged(final, std::move(*file));
}

Fallible<FileIdentity> writeNew(const QString& path, const QByteArray& bytes, unsigned mode)
{
    const QByteArray name = PathBytes::bytes(path);
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Failure::fromErrno(errno);
    const std::optional<ItemStatus> made = ItemStatus::ofDescriptor(fd);
    int error = made ? 0 : (errno != 0 ? errno : EIO);
    if (error == 0 && !writeAll(fd, bytes))
        error = errno;
    if (WriteFaults::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        // Only while the name is still the file made here: another may have taken it since.
        struct stat named {};
        if (made && ::lstat(name.constData(), &named) == 0 && quint64(named.st_dev) == made->identity.device
            && quint64(named.st_ino) == made->identity.inode)
            ::unlink(name.constData());
        return Failure::fromErrno(error);
    }
    return made->identity;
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
    WriteFaults::step("sync folder");
    ::fsync(fd);
    ::close(fd);
}

} // namespace FileSave
