#include "platform/FileReplacement.h"

#include "platform/FileSave.h"
#include "platform/PathBytes.h"
#include "platform/WriteFaults.h"

#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

int openRetrying(const QByteArray& path, int flags, mode_t mode = 0)
{
    int fd = -1;
    do {
        fd = ::open(path.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

Failure lastError()
{
    return Failure::fromErrno(errno);
}

// Rewrites the open file in place with `bytes`, its content having been `old`. The room
// for a longer content is taken before the first byte is overwritten, so a full disk
// fails before anything changed; a write that fails later all the same (an error of the
// disk) puts the old content back as far as it can.
Fallible<void> rewriteInPlace(int fd, const QByteArray& bytes, const QByteArray& old)
{
    if (bytes.size() > old.size()) {
        const int reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size()));
        if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
            return lastError();
    }
    if (!FileSave::writeAll(fd, bytes, 0) || ::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0) {
        const Failure failure = lastError();
        if (FileSave::writeAll(fd, old, 0) && ::ftruncate(fd, off_t(old.size())) == 0)
            ::fsync(fd);
        return failure;
    }
    return {};
}

// rewriteInPlace(), then closes the file, checked: a file system that reports a failure to
// write back only at close has the old content put back (through a second descriptor kept
// for that) and the failure is reported.
Fallible<void> rewriteInPlaceAndClose(int fd, const QByteArray& bytes, const QByteArray& old)
{
    const Fallible<void> result = rewriteInPlace(fd, bytes, old);
    if (!result) {
        ::close(fd);
        return result;
    }
    const int spare = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (WriteFaults::close(fd) == 0) {
        if (spare >= 0)
            ::close(spare);
        return {};
    }
    const Failure failure = lastError();
    if (spare >= 0) {
        if (FileSave::writeAll(spare, old, 0) && ::ftruncate(spare, off_t(old.size())) == 0)
            ::fsync(spare);
        ::close(spare);
    }
    return failure;
}

// The name a rewrite's new file carries after its prefix: a UUID in capitals.
bool isUuid(const QByteArray& rest)
{
    if (rest.size() != 36)
        return false;
    for (qsizetype at = 0; at < rest.size(); ++at) {
        const char c = rest.at(at);
        const bool dash = at == 8 || at == 13 || at == 18 || at == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

void syncFolder(const QString& folder)
{
    const int fd = openRetrying(PathBytes::bytes(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // a folder that cannot be synced loses nothing already renamed
        ::close(fd);
    }
}

FileReplacement::Version versionOf(const struct stat& info)
{
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::optional<FileReplacement::Version> versionOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return versionOf(info);
}

// Everything from the start of the open file to its end.
std::optional<QByteArray> readAll(int fd, qint64 maxBytes)
{
    QByteArray bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            return bytes;
        if (bytes.size() + got > maxBytes)
            return std::nullopt;
        bytes.append(buffer, got);
        at += got;
    }
}

// The most a file may have grown to in the instant of its rename for what was written to
// it to be carried over.
constexpr qint64 maxPutBackBytes = 256 << 20;
// How long writers that had the old file open are given to finish after the rename.
constexpr std::chrono::milliseconds settleTime{20};

Fallible<FileReplacement::Outcome> replace(const QString& path, const QByteArray& bytes,
                                          const FileReplacement::Content& read, bool carryOver);

// After the new file went in, the old one (still open at `oldFd`) turned out to have
// changed in the instant of the rename: a line appended just then, by a writer that had
// it open. What was appended is carried to the end of the new file (so is what comes
// while this runs, a few times at most) and the replacement stands; an old file changed
// otherwise is put back whole, and nothing is replaced.
Fallible<FileReplacement::Outcome> carryOver(int oldFd, const QString& path, const FileReplacement::Content& read,
                                             QByteArray newBytes, FileReplacement::Version newVersion)
{
    using Outcome = FileReplacement::Outcome;
    const QByteArray encoded = PathBytes::bytes(path);
    qsizetype carried = read.bytes.size();
    for (int pass = 0; pass < 3; ++pass) {
        const std::optional<QByteArray> old = readAll(oldFd, maxPutBackBytes);
        if (!old || old->size() == carried)
            return Outcome::replaced;
        if (!old->startsWith(read.bytes)) {
            const Fallible<Outcome> restored = replace(path, *old, {newBytes, newVersion}, false);
            if (!restored)
                return restored.error();
            return Outcome::changed;
        }
        const QByteArray tail = old->mid(carried);
        const int fd = openRetrying(encoded, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return lastError();
        // Only onto the new file (others may have appended to it meanwhile, after which
        // these lines go): anything else now at the path is no place for them.
        const std::optional<FileReplacement::Version> now = versionOf(fd);
        const bool same = now && now->device == newVersion.device && now->inode == newVersion.inode;
        bool written = same && FileSave::writeAll(fd, tail) && ::fsync(fd) == 0;
        const std::optional<FileReplacement::Version> after = versionOf(fd);
        int error = errno;
        if (WriteFaults::close(fd) != 0 && written) {
            written = false;
            error = errno;
        }
        if (!same)
            return Outcome::replaced;
        if (!written || !after)
            return Failure::fromErrno(error);
        newVersion = *after;
        carried = old->size();
    }
    return Outcome::replaced;
}

// The one step of a replacement; `carry` says whether a change of the old file in the
// instant of the rename may still be carried over to the new one.
Fallible<FileReplacement::Outcome> replace(const QString& path, const QByteArray& bytes,
                                          const FileReplacement::Content& read, bool carry)
{
    using Outcome = FileReplacement::Outcome;
    const FileReplacement::Version& expected = read.version;
    const QByteArray encoded = PathBytes::bytes(path);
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
    if (versionOf(info) != expected) {
        ::close(fd);
        return Outcome::changed;
    }
    if (info.st_nlink > 1) {
        const Fallible<void> result = rewriteInPlaceAndClose(fd, bytes, read.bytes);
        if (!result)
            return result.error();
        return Outcome::replaced;
    }

    const QFileInfo file(path);
    const QByteArray folder = PathBytes::bytes(file.path());
    const QByteArray prefix = "." + PathBytes::bytes(file.fileName()) + ".brimvel-";
    // What killed rewrites of this file left beside it goes first.
    FileSave::removeLeftovers(folder, prefix, isUuid);
    Fallible<FileSave::SideFile> made = FileSave::SideFile::create(
        folder + '/' + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1(), 0600);
    if (!made) {
        ::close(fd);
        return made.error();
    }
    FileSave::SideFile& sibling = made.value();
    const int out = sibling.fd();
    WriteFaults::step("write");
    bool ok = FileSave::writeAll(out, bytes);
    bool ownerKept = true;
    if (ok && (info.st_uid != ::geteuid() || info.st_gid != ::getegid()))
        ownerKept = ::fchown(out, info.st_uid, info.st_gid) == 0;
    if (ok && ownerKept)
        ok = ::fchmod(out, info.st_mode & 07777) == 0 && (WriteFaults::step("sync"), ::fsync(out)) == 0;
    int savedErrno = errno;
    std::optional<FileReplacement::Version> written = ok && ownerKept ? versionOf(out) : std::nullopt;
    // What reached the disk, not what the writes said; a failure to write back can also
    // show only when the file is closed.
    if (written && written->size != qint64(bytes.size())) {
        ok = false;
        savedErrno = EIO;
        written.reset();
    }
    if (const Fallible<> closed = sibling.closeWriting(); !closed && ok && ownerKept) {
        ok = false;
        savedErrno = closed.error().code;
        written.reset();
    }
    if (!ok || !ownerKept) {
        sibling.remove();
        if (ok && !ownerKept) {
            // The new file could not be given the owner: keep the file and its owner.
            const Fallible<void> result = rewriteInPlaceAndClose(fd, bytes, read.bytes);
            if (!result)
                return result.error();
            return Outcome::replaced;
        }
        ::close(fd);
        return Failure::fromErrno(savedErrno);
    }
    const QByteArray siblingName = sibling.path();
    // The last look before the rename: writing and syncing took a while, and whatever
    // was appended meanwhile would go with the old file.
    if (versionOf(fd) != expected) {
        sibling.remove();
        ::close(fd);
        return Outcome::changed;
    }
    WriteFaults::step("rename");
    if (::rename(siblingName.constData(), encoded.constData()) != 0) {
        const Failure failure = lastError();
        sibling.remove();
        ::close(fd);
        return failure;
    }
    sibling.keep();
    syncFolder(file.path());
    if (!carry || !written) {
        ::close(fd);
        return Outcome::replaced;
    }
    // A writer that opened the old file just before the rename writes to it just after:
    // it gets a moment for that, and what it wrote is carried over.
    std::this_thread::sleep_for(settleTime);
    if (versionOf(fd) == expected) {
        ::close(fd);
        return Outcome::replaced;
    }
    const Fallible<Outcome> carried = carryOver(fd, path, read, bytes, *written);
    ::close(fd);
    return carried;
}

} // namespace

std::optional<FileReplacement::Content> FileReplacement::read(const QString& path, qint64 maxBytes)
{
    const int fd = openRetrying(PathBytes::bytes(path), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<Content> content;
    // A file written to while it is read is read again, a few times at most.
    for (int attempt = 0; attempt < 3 && !content; ++attempt) {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes)
            break;
        std::optional<QByteArray> bytes = readAll(fd, maxBytes);
        if (!bytes)
            break;
        if (versionOf(fd) == versionOf(info))
            content = Content{std::move(*bytes), versionOf(info)};
    }
    ::close(fd);
    return content;
}

Fallible<FileReplacement::Outcome> FileReplacement::replaceIfUnchanged(const QString& path, const QByteArray& bytes,
                                                                       const Content& read)
{
    return replace(path, bytes, read, true);
}

bool FileReplacement::isWritable(const QString& path)
{
    // With the effective ids and capabilities, as opening the file would use them.
    return ::faccessat(AT_FDCWD, PathBytes::bytes(path).constData(), W_OK, AT_EACCESS) == 0;
}
