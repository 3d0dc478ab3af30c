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

// The open file, locked, while it is still the one at the path (a cut-back by another
// writer replaces it while this one waits for the lock).
Fallible<int> openLocked(const QByteArray& path)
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
            return fd;
        ::close(fd);
    }
}

} // namespace

Fallible<> append(const QString& path, const QByteArray& line, const std::optional<CutBack>& cutBack)
{
    const QByteArray name = PathBytes::bytes(path);
    Fallible<int> opened = openLocked(name);
    if (!opened)
        return opened.error();
    const int fd = opened.value();
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const Failure failure = Failure::fromErrno(errno);
        ::close(fd);
        return failure;
    }
    const qint64 size = qint64(info.st_size);

    if (cutBack && size > cutBack->maxBytes) {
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
    if (!FileSave::writeAll(fd, bytes)) {
        const Failure failure = Failure::fromErrno(errno);
        // What fitted of the line goes again: the next line must not join it.
        WriteFaults::step("cut back");
        while (::ftruncate(fd, off_t(size)) != 0 && errno == EINTR) {
        }
        ::close(fd);
        return failure;
    }
    if (WriteFaults::close(fd) != 0)
        return Failure::fromErrno(errno);
    return {};
}

} // namespace LogAppend
