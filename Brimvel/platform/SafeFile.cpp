/*
 * Opens a path first and judges it only from the descriptor, so the size, identity and times kept
 * belong to the very file later read. The sequential reads share the descriptor's one position,
 * while fillAt() leaves it alone. A descriptor of -1 marks an object that was moved from, and it
 * is tested before each system call on it. The two comparisons set the state kept at opening
 * against the descriptor or a path, so they can be made after reading.
 */
#include "platform/SafeFile.h"

#include "platform/PathBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 nanoseconds(const timespec& time)
{
    // Seconds and fraction become one number that compares exactly: 5 s and 7 ns give 5000000007.
    return qint64(time.tv_sec) * 1'000'000'000 + qint64(time.tv_nsec);
}

} // namespace

std::optional<SafeFile> SafeFile::forReadingRegularFileAtPath(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray encoded = PathBytes::bytes(path);
    int fd = -1;
    do {
        fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return SafeFile(fd, qint64(info.st_size),
                    Opened{quint64(info.st_dev), quint64(info.st_ino), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)});
}

std::optional<QByteArray> SafeFile::readWhole(const QString& path, qint64 maxBytes)
{
    auto file = forReadingRegularFileAtPath(path);
    if (!file || maxBytes < 0 || file->size() > maxBytes)
        return std::nullopt;
    // One byte more than the cap is asked for, so a file that grew past the cap since it
    // was opened is noticed rather than cut short.
    QByteArray content;
    // With 10 bytes reported and a cap of 100 the buffer is 11: the first read can fill 10, and
    // the next finds the end in the spare byte without growing.
    content.resize(qsizetype(qMin(file->size(), maxBytes)) + 1);
    qint64 filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (filled > maxBytes)
                return std::nullopt;
            // At most maxBytes bytes are held here, so this adds at least one and the next read
            // never asks for zero bytes, which would look like the end. A reported size of 0 with
            // a cap of 5 grows 1, 2, 4, 6.
            content.resize(qsizetype(qMin<qint64>(content.size() * 2, maxBytes + 1)));
        }
        const qint64 got = file->read(content.data() + filled, content.size() - filled);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxBytes)
        return std::nullopt;
    content.truncate(qsizetype(filled));
    return content;
}

SafeFile::SafeFile(SafeFile&& other) noexcept : m_fd(other.m_fd), m_size(other.m_size), m_opened(other.m_opened)
{
    // Ownership moves with the number; otherwise both destructors would close it, the second
    // perhaps hitting a file opened since.
    other.m_fd = -1;
}

SafeFile& SafeFile::operator=(SafeFile&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_size = other.m_size;
        m_opened = other.m_opened;
        other.m_fd = -1;
    }
    return *this;
}

SafeFile::~SafeFile()
{
    close();
}

void SafeFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);  // a failure to close a read-only descriptor loses nothing
    m_fd = -1;
}

qint64 SafeFile::read(char* buffer, qint64 maxBytes)
{
    if (m_fd < 0 || maxBytes < 0)
        return -1;
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, size_t(maxBytes));
        if (got >= 0)
            return qint64(got);
        if (errno != EINTR)
            return -1;
    }
}

std::optional<QByteArray> SafeFile::read(qint64 maxBytes)
{
    if (maxBytes < 0)
        return std::nullopt;
    // All of maxBytes is allocated up front, however little of the file is left.
    QByteArray bytes(qsizetype(maxBytes), Qt::Uninitialized);
    qint64 got = read(bytes.data(), maxBytes);
    if (got < 0)
        return std::nullopt;
    bytes.truncate(qsizetype(got));
    return bytes;
}

qint64 SafeFile::fill(char* buffer, qint64 count)
{
    qint64 filled = 0;
    while (filled < count) {
        const qint64 got = read(buffer + filled, count - filled);
        // Bytes read before the error are not reported, though the position has moved past them.
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        filled += got;
    }
    return filled;
}

qint64 SafeFile::fillAt(char* buffer, qint64 count, qint64 offset)
{
    if (m_fd < 0 || count < 0 || offset < 0)
        return -1;
    qint64 filled = 0;
    while (filled < count) {
        const ssize_t got = ::pread(m_fd, buffer + filled, size_t(count - filled), off_t(offset + filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        filled += got;
    }
    return filled;
}

bool SafeFile::isUnchanged() const
{
    struct stat info {};
    // The change time shows a write even when the modification time was set back afterwards.
    return m_fd >= 0 && ::fstat(m_fd, &info) == 0 && qint64(info.st_size) == m_size
           && nanoseconds(info.st_mtim) == m_opened.modifiedNs && nanoseconds(info.st_ctim) == m_opened.changedNs;
}

bool SafeFile::isAt(const QString& path) const
{
    struct stat info {};
    return m_fd >= 0 && ::lstat(PathBytes::bytes(path).constData(), &info) == 0
           && quint64(info.st_dev) == m_opened.device && quint64(info.st_ino) == m_opened.inode;
}

void SafeFile::adviseSequential()
{
#ifdef POSIX_FADV_SEQUENTIAL
    if (m_fd >= 0)
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}
