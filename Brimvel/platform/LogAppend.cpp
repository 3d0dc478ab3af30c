#include "platform/LogAppend.h"

#include "platform/FileSave.h"
#include "platform/PathBytes.h"
#include "platform/StoreLock.h"
#include "platform/WriteFaults.h"

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LogAppend {

namespace {

std::optional<QByteArray> readAll(int fd, qint64 size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size_t(size - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

struct Opened {
    int fd = -1;
    bool locked = false;  // false: the wait for the lock ran out (or the file system has none)
};

// The open file, locked, while it is still the one at the path (a cut-back by another
// writer replaces it while this one waits for the lock).
Fallible<Opened> openLocked(const QByteArray& path)
{
    for (int attempt = 0;; ++attempt) {
        WriteFaults::step("open log");
        const int fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
        if (fd < 0)
            return Failure::fromErrno(errno);
        const bool locked = StoreLock::lockWithin(fd, std::chrono::milliseconds(lockWaitMs));
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) != 0) {
            const Failure failure = Failure::fromErrno(errno);
            ::close(fd);
            return failure;
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(fd);
            return Failure::fromErrno(EINVAL);
        }
        const bool same = ::stat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev
                          && named.st_ino == opened.st_ino;
        if (same || !locked || attempt >= 10)
            return Opened{fd, locked};
        ::close(fd);
    }
}

// Where this writer's bytes went: with O_APPEND each write lands at the end of the file as
// it is then, wherever other writers left it, and the descriptor's offset ends after it.
struct OwnBytes {
    qint64 start = -1;
    qint64 end = -1;
    bool contiguous = true;  // no other writer's bytes between two of its writes
};

// Writes all of `bytes` at the end of the file; false with errno set when a write fails,
// `own` then holding where what was written lies.
bool appendAll(int fd, const QByteArray& bytes, OwnBytes& own)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = ENOSPC;
            return false;
        }
        const int saved = errno;
        const off_t after = ::lseek(fd, 0, SEEK_CUR);
        errno = saved;
        if (after >= 0) {
            const qint64 start = qint64(after) - wrote;
            if (own.start < 0)
                own.start = start;
            else if (start != own.end)
                own.contiguous = false;
            own.end = qint64(after);
        } else {
            own.contiguous = false;
        }
        done += wrote;
    }
    return true;
}

// What fitted of a line that could not be written whole goes again, and nothing of any
// other writer's: under the lock, when this writer's bytes are the file's last, the file is
// cut back to where they began. Otherwise (no lock: another writer may append at any
// moment; or another writer's line already follows) the file keeps its length and only
// this writer's bytes are overwritten, in place (their blocks are there already), with a
// blank line, so that nothing joins what was written before or after them.
void undoOwnBytes(int fd, const OwnBytes& own, bool locked)
{
    if (own.start < 0 || own.end <= own.start)
        return;
    WriteFaults::step("cut back");
    struct stat now {};
    if (locked && own.contiguous && ::fstat(fd, &now) == 0 && qint64(now.st_size) == own.end) {
        while (::ftruncate(fd, off_t(own.start)) != 0 && errno == EINTR) {
        }
        return;
    }
    if (!own.contiguous)
        return;  // where its pieces lie is not known: nothing is touched
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0)
        return;
    QByteArray blank(qsizetype(own.end - own.start), ' ');
    blank.back() = '\n';
    qsizetype done = 0;
    while (done < blank.size()) {
        const ssize_t wrote = ::pwrite(fd, blank.constData() + done, size_t(blank.size() - done), off_t(own.start + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += wrote;
    }
}

} // namespace

Fallible<> append(const QString& path, const QByteArray& line, const std::optional<CutBack>& cutBack)
{
    const QByteArray name = PathBytes::bytes(path);
    Fallible<Opened> opened = openLocked(name);
    if (!opened)
        return opened.error();
    const int fd = opened.value().fd;
    const bool locked = opened.value().locked;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const Failure failure = Failure::fromErrno(errno);
        ::close(fd);
        return failure;
    }
    const qint64 size = qint64(info.st_size);

    // Only under the lock: the file replaced would take with it a line another writer
    // appends meanwhile.
    if (cutBack && locked && size > cutBack->maxBytes) {
        const std::optional<QByteArray> whole = readAll(fd, size);
        if (whole) {
            QByteArray kept = cutBack->kept(*whole);
            if (!kept.isEmpty() && !kept.endsWith('\n'))
                kept += '\n';
            const Fallible<> written = FileSave::write(path, kept + line);
            ::close(fd);  // lets go of the lock once the new file is in place
            return written;
        }
    }

    QByteArray bytes = line;
    char last = '\n';
    if (size > 0 && ::pread(fd, &last, 1, off_t(size - 1)) == 1 && last != '\n')
        bytes.prepend('\n');
    WriteFaults::step("write log");
    OwnBytes own;
    if (!appendAll(fd, bytes, own)) {
        const Failure failure = Failure::fromErrno(errno);
        // What fitted of the line goes again: the next line must not join it.
        undoOwnBytes(fd, own, locked);
        ::close(fd);
        return failure;
    }
    if (WriteFaults::close(fd) != 0)
        return Failure::fromErrno(errno);
    return {};
}

} // namespace LogAppend
