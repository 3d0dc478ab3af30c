/*
 * Puts files, nodes and links on disk for tests and reads them back, going to the system calls
 * where Qt offers no way. Failure comes back as a result, not an exception, so the test decides
 * whether to fail or skip. Paths given as QString are turned into the file system's bytes on the
 * way, while the QByteArray variants use the bytes as they are. Two scope objects change something
 * wider, the thread's capabilities and a folder's inode flag, and note whether the change took
 * hold so that their destructors undo just that.
 */
#include "FixtureFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace FixtureFiles {

bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool write(const QString& path, qint64 size)
{
    return write(path, QByteArray(qsizetype(size), 'x'));
}

bool writeBytes(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure. close() stands first in the return below so that the
    // descriptor is closed either way, and its own result counts because some file systems report
    // a failed write there.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    return ::close(fd) == 0 && written;
}

QList<QByteArray> namesIn(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* listing = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(listing)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names.append(entry->d_name);
        }
        ::closedir(listing);
    }
    // readdir() gives no particular order, and tests compare the list.
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray readBytes(const QByteArray& path)
{
    // O_NONBLOCK keeps the open of a pipe without a writer from hanging; the read then ends at
    // once and gives no bytes.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    ::close(fd);
    return bytes;
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeSocket(const QString& path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFSOCK | 0600, 0) == 0;
}

bool makeHardLink(const QString& existing, const QString& newPath)
{
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(newPath).constData()) == 0;
}

bool setMode(const QString& path, unsigned mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

quint64 allocatedBytes(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // st_blocks counts units of 512 bytes whatever the file system's block size is.
    return quint64(info.st_blocks) * 512;
}

bool writeSparse(const QString& path, const QByteArray& bytes)
{
    constexpr qsizetype kBlock = 4096;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool written = true;
    // Goes block by block: 10,000 bytes make blocks at 0, 4096 and 8192, the last 1808 bytes long.
    // A shorter last block of zeros is left out as well.
    for (qsizetype at = 0; written && at < bytes.size(); at += kBlock) {
        const qsizetype length = std::min(kBlock, bytes.size() - at);
        const char* block = bytes.constData() + at;
        if (std::all_of(block, block + length, [](char c) { return c == '\0'; }))
            continue;  // a hole: nothing written there
        written = ::pwrite(fd, block, size_t(length), off_t(at)) == ssize_t(length);
    }
    // Sets the length when the end was skipped: without it 8192 zeros would leave an empty file.
    written = written && ::ftruncate(fd, off_t(bytes.size())) == 0;
    return ::close(fd) == 0 && written;
}

bool reserveBeyondEnd(const QString& path, qint64 bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // The reservation starts at the present end, and FALLOC_FL_KEEP_SIZE leaves the length alone.
    // A count of zero or less is refused by the kernel.
    const bool reserved =
        ::fstat(fd, &info) == 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, info.st_size, off_t(bytes)) == 0;
    return ::close(fd) == 0 && reserved;
}

bool recreateWithSameInode(const QString& path, const std::function<bool(const QString&)>& make)
{
    const QByteArray bytes = QFile::encodeName(path);
    struct stat old {};
    if (::lstat(bytes.constData(), &old) != 0)
        return false;
    // unlink() removes a symbolic link itself, matching the lstat() above, which did not follow it
    // either.
    const bool removed = S_ISDIR(old.st_mode) ? QDir(path).removeRecursively() : ::unlink(bytes.constData()) == 0;
    if (!removed)
        return false;
    // `make` is called afresh in each round and must leave an item at the path. After 64 other
    // numbers the search gives up.
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (!make(path))
            return false;
        struct stat made {};
        if (::lstat(bytes.constData(), &made) != 0)
            return false;
        // Inode numbers are unique within one file system, so the device is compared too.
        if (made.st_ino == old.st_ino && made.st_dev == old.st_dev)
            return true;
        // Kept aside, so that its number is not the one handed out next.
        if (::rename(bytes.constData(), (bytes + ".aside-" + QByteArray::number(attempt)).constData()) != 0)
            return false;
    }
    return false;
}

namespace {
constexpr quint32 kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
}

NoAccessOverride::NoAccessOverride(bool ownerRights)
{
    if (::geteuid() != 0)
        return;
    // Version 3 spreads the capabilities over two 32-bit words, hence the array of two. The pid 0
    // means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    // The effective set alone is reduced. The permitted set keeps the capabilities, and that is
    // what allows the destructor to raise them again. All three bits have numbers below 32, so
    // they lie in the first word.
    data[0].effective &= ~(kOverrides | (ownerRights ? 0u : 1u << CAP_FOWNER));
    m_dropped = ::syscall(SYS_capset, &header, data) == 0;
}

NoAccessOverride::~NoAccessOverride()
{
    if (!m_dropped)
        return;
    // Acts on the calling thread again, so the object must be destroyed on the thread that made
    // it. The sets are read anew, and just the effective one is put back.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    ::syscall(SYS_capset, &header, data);
}

namespace {

// Sets or clears the folder's immutable flag; whether it holds as asked.
// Sets or clears one of the folder's inode flags ("chattr"); whether it holds as asked.
bool setFlag(const QByteArray& folder, int flag, bool on)
{
    // O_NOATIME is granted to the folder's owner or a holder of CAP_FOWNER, so for anyone else the
    // open fails and the flag counts as not set.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME);
    if (fd < 0)
        return false;
    int flags = 0;
    // The flags are read first because FS_IOC_SETFLAGS replaces the whole set: the folder's other
    // flags must be written back with the changed one.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | flag) : (flags & ~flag);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

bool setImmutable(const QByteArray& folder, bool on)
{
    return setFlag(folder, FS_IMMUTABLE_FL, on);
}

} // namespace

bool keepAccessDate(const QString& folder)
{
    // Nothing clears this flag again; it stays for the folder's lifetime.
    return setFlag(QFile::encodeName(folder), FS_NOATIME_FL, true);
}

FrozenFolder::FrozenFolder(const QString& folder) : m_folder(QFile::encodeName(folder))
{
    m_made = setImmutable(m_folder, true);
}

FrozenFolder::~FrozenFolder()
{
    // Until this has run the folder cannot be emptied or removed, so this object must go before
    // whatever cleans up the fixture.
    if (m_made)
        setImmutable(m_folder, false);
}

} // namespace FixtureFiles
