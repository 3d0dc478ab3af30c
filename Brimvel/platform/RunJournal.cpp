#include "platform/RunJournal.h"

#include "platform/FileSave.h"
#include "platform/PathBytes.h"
#include "platform/StoreMarks.h"

#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens a journal's file: a new one (O_EXCL), or one taken, to be written on.
int openJournal(const QByteArray& path, bool made)
{
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (made ? O_CREAT | O_EXCL : 0);
    int fd = -1;
    do {
        fd = ::open(path.constData(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The whole lines of the file at `path`, read to `maxBytes` at most; a piece after the last
// line feed is no line.
QList<QByteArray> wholeLines(const QByteArray& path, qint64 maxBytes)
{
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return {};
    QByteArray bytes;
    char buffer[65536];
    while (bytes.size() < maxBytes) {
        const ssize_t read = ::read(fd, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        bytes.append(buffer, qsizetype(read));
    }
    ::close(fd);
    bytes.truncate(qsizetype(std::min<qint64>(bytes.size(), maxBytes)));
    const qsizetype end = bytes.lastIndexOf('\n');
    if (end < 0)
        return {};
    QList<QByteArray> lines = bytes.left(end).split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace

RunJournal::~RunJournal()
{
    const std::lock_guard guard(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<RunJournal> RunJournal::begin(const QString& folder)
{
    if (!FileSave::makeFolders(folder))
        return nullptr;
    const QString path = folder + u'/' + QString::fromLatin1(StoreMarks::ownName());
    const int fd = openJournal(PathBytes::bytes(path), true);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<RunJournal>(new RunJournal(path, fd));
}

bool RunJournal::write(QByteArrayView line)
{
    const std::lock_guard guard(m_mutex);
    if (m_fd < 0)
        return false;
    QByteArray bytes;
    bytes.reserve(line.size() + 2);
    if (m_torn)
        bytes.append('\n');
    bytes.append(line);
    bytes.append('\n');
    // One write where it fits (O_APPEND puts it at the end); what a full disk cut short is
    // ended by the next line.
    const ssize_t written = ::write(m_fd, bytes.constData(), size_t(bytes.size()));
    m_torn = written != bytes.size();
    return !m_torn;
}

void RunJournal::end()
{
    const std::lock_guard guard(m_mutex);
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(PathBytes::bytes(m_path).constData());
}

std::vector<RunJournal::Left> RunJournal::takeLeft(const QString& folder, qint64 maxBytes)
{
    std::vector<Left> taken;
    const QByteArray folderBytes = PathBytes::bytes(folder);
    DIR* const listing = ::opendir(folderBytes.constData());
    if (!listing)
        return taken;
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(listing))
        names.append(QByteArray(entry->d_name));
    ::closedir(listing);

    for (const QByteArray& name : std::as_const(names)) {
        const QByteArray path = folderBytes + '/' + name;
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const auto written = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        if (!StoreMarks::writerOver(name, written))
            continue;
        // Taken by renaming it to a name of this process's own: a run that took it first
        // (another copy starting at the same moment) leaves nothing at its name.
        const QByteArray mine = folderBytes + '/' + StoreMarks::ownName();
        if (FileSave::renameNoReplace(AT_FDCWD, path, mine) != 0)
            continue;
        const int fd = openJournal(mine, false);
        if (fd < 0)
            continue;
        Left left;
        left.journal.reset(new RunJournal(PathBytes::text(mine), fd));
        left.lines = wholeLines(mine, maxBytes);
        left.written = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000,
                                                      QTimeZone::utc());
        taken.push_back(std::move(left));
    }
    return taken;
}
