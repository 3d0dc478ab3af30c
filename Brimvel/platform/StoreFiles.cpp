#include "platform/StoreFiles.h"

#include "platform/FileSave.h"
#include "platform/PathBytes.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("StoreFiles", text);
}

// Which file is at the path, as a store compares it: a save renames a new file into
// place, so another inode (or a changed one) means the file must be read again.
FileIdentity identityOf(const struct stat& info)
{
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino),
                        qint64(info.st_ctim.tv_sec) * 1'000'000'000 + qint64(info.st_ctim.tv_nsec),
                        FileIdentity::Stamp::Change};
}

// Reads the file open at `fd` from where it stands, at most `maxBytes`: whether it holds
// more is told by its size and by one byte more read. Only `cut` reads a file larger than
// that (its first bytes); otherwise its size is looked at first, and nothing is read.
ReadAnswer<FileStart> readFrom(int fd, qint64 maxBytes, bool cut)
{
    using Cause = FileUnreadable::Cause;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return FileUnreadable{Cause::now, Failure::fromErrno(errno).localizedDescription};
    if (!S_ISREG(info.st_mode))
        return FileUnreadable{Cause::notRegular, tr("it is not a regular file")};
    FileStart read{{}, false, identityOf(info)};
    if (qint64(info.st_size) > maxBytes && !cut) {
        read.more = true;
        return read;
    }
    // Read straight into the bytes: as many as the size tells and one more, which tells a
    // file that grew meanwhile, or goes on past the bound (a bound of the largest number has
    // none past it).
    const qint64 limit = maxBytes == std::numeric_limits<qint64>::max() ? maxBytes : maxBytes + 1;
    qsizetype have = 0;
    read.bytes.resize(qsizetype(std::min<qint64>(qint64(info.st_size) + 1, limit)));
    for (;;) {
        if (have == read.bytes.size())
            read.bytes.resize(qsizetype(std::min<qint64>(qint64(have) * 2 + 65536, limit)));
        const ssize_t got = ::read(fd, read.bytes.data() + have, size_t(read.bytes.size() - have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return FileUnreadable{Cause::now, Failure::fromErrno(errno).localizedDescription};
        if (got == 0) {
            read.bytes.truncate(have);
            return read;
        }
        have += qsizetype(got);
        if (have > maxBytes) {
            read.more = true;
            read.bytes.truncate(cut ? qsizetype(maxBytes) : 0);
            return read;
        }
    }
}

} // namespace

namespace StoreFiles {

namespace {

// Opens the file at the path without waiting on it and reads it with `reader`.
template <typename Reader>
auto readWith(const QString& path, Reader reader) -> decltype(reader(0))
{
    using Answer = decltype(reader(0));
    using Cause = FileUnreadable::Cause;
    const QByteArray name = PathBytes::bytes(path);
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Nothing there (a file where a folder on the way belongs included), or a link to
        // nothing (a save writes where it leads): missing. What no open reads (a socket) is
        // no regular file. Any other failure to open is no judgement of what the file holds.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return Answer(FileMissing{});
        struct stat info {};
        if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
            return Answer(FileUnreadable{Cause::notRegular, tr("it is not a regular file")});
        return Answer(FileUnreadable{Cause::now, Failure::fromErrno(error).localizedDescription});
    }
    const Answer result = reader(fd);
    ::close(fd);
    return result;
}

} // namespace

std::optional<FileIdentity> identity(const QString& path)
{
    struct stat info {};
    if (::stat(PathBytes::bytes(path).constData(), &info) != 0)
        return std::nullopt;
    return identityOf(info);
}

StoreRead read(const QString& path, qint64 maxBytes)
{
    return readWith(path, [maxBytes](int fd) { return readOpen(fd, maxBytes); });
}

StoreRead readOpen(int fd, qint64 maxBytes)
{
    return readFrom(fd, maxBytes, false).answer(
        [](FileMissing missing) -> StoreRead { return missing; },
        [maxBytes](const FileStart& start) -> StoreRead {
            if (start.more)
                return StoreRead::Unreadable{FileUnreadable::Cause::tooLarge,
                                             tr("it is larger than %1 MB").arg(maxBytes >> 20)};
            return StoreRead::Bytes{start.bytes, start.identity};
        },
        [](const FileUnreadable& unread) -> StoreRead { return unread; });
}

ReadAnswer<FileStart> readStart(const QString& path, qint64 maxBytes)
{
    return readWith(path, [maxBytes](int fd) { return readFrom(fd, maxBytes, true); });
}

QString asideStem(const QString& path)
{
    return path + QStringLiteral(".unreadable-")
           + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

Fallible<QString> setAside(const QString& path, const QString& aside,
                           const std::function<Fallible<>(const QString& name)>& before)
{
    const QByteArray from = PathBytes::bytes(path);
    for (int counter = 1; counter < 1000; ++counter) {
        const QString name = counter == 1 ? aside : aside + u'-' + QString::number(counter);
        const QByteArray to = PathBytes::bytes(name);
        if (before) {
            // The record names a free name; one taken meanwhile is passed over below.
            struct stat taken {};
            if (::lstat(to.constData(), &taken) == 0)
                continue;
            if (const Fallible<> noted = before(name); !noted)
                return noted.error();
        }
        const int error = FileSave::renameNoReplace(AT_FDCWD, from, to);
        if (error == 0)
            return name;
        if (error != EEXIST)
            return Failure::fromErrno(error);
    }
    return Failure::fromErrno(EEXIST);
}

bool putBack(const QString& aside, const QString& path)
{
    return FileSave::renameNoReplace(AT_FDCWD, PathBytes::bytes(aside), PathBytes::bytes(path)) == 0;
}

bool remove(const QString& path)
{
    return ::unlink(PathBytes::bytes(path).constData()) == 0 || errno == ENOENT;
}

std::optional<QString> inTheWay(const QString& path)
{
    struct stat info {};
    if (::lstat(PathBytes::bytes(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return std::nullopt;
    return tr("it is not a regular file");
}

std::optional<QString> clearSideName(const QString& path, std::optional<Failure>* failure)
{
    if (!inTheWay(path))
        return std::nullopt;
    const Fallible<QString> aside = setAside(path, asideStem(path));
    if (!aside) {
        if (failure)
            *failure = aside.error();
        return std::nullopt;
    }
    return aside.value();
}

} // namespace StoreFiles
