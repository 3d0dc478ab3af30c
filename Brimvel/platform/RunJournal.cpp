#include "platform/RunJournal.h"

#include "platform/FileSave.h"
#include "platform/PathBytes.h"
#include "platform/StoreMarks.h"

#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// The page of running figures at the journal's start; its lines follow it.
struct RunJournal::Page {
    char magic[8];
    // Each slot: its generation (0: never written), then the figures.
    quint64 halves[2][5];
};

namespace {

constexpr qint64 pageBytes = 4096;
constexpr char pageMagic[8] = {'b', 'r', 'i', 'm', 'j', 'r', 'n', '1'};
static_assert(sizeof(RunJournal::Figures) == 4 * sizeof(quint64));

// Opens a journal's file: a new one (O_EXCL, read and written: its page is mapped), or one
// taken, to be written on.
int openJournal(const QByteArray& path, bool made)
{
    const int flags = (made ? O_RDWR | O_CREAT | O_EXCL : O_WRONLY) | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
    int fd = -1;
    do {
        fd = ::open(path.constData(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The file at `path`, read to `maxBytes` at most.
QByteArray readJournal(const QByteArray& path, qint64 maxBytes)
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
    return bytes;
}

// The whole lines after the page; a piece after the last line feed is no line.
QList<QByteArray> wholeLines(const QByteArray& bytes)
{
    const QByteArray text = bytes.mid(pageBytes);
    const qsizetype end = text.lastIndexOf('\n');
    if (end < 0)
        return {};
    QList<QByteArray> lines = text.left(end).split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// The newer slot of the page, where one was written whole.
std::optional<RunJournal::Figures> figuresOf(const QByteArray& bytes)
{
    if (bytes.size() < pageBytes || std::memcmp(bytes.constData(), pageMagic, sizeof pageMagic) != 0)
        return std::nullopt;
    quint64 halves[2][5];
    std::memcpy(halves, bytes.constData() + sizeof pageMagic, sizeof halves);
    const int newer = halves[1][0] > halves[0][0] ? 1 : 0;
    if (halves[newer][0] == 0)
        return std::nullopt;
    return RunJournal::Figures{halves[newer][1], halves[newer][2], halves[newer][3], halves[newer][4]};
}

} // namespace

RunJournal::~RunJournal()
{
    const std::lock_guard guard(m_mutex);
    if (m_page)
        ::munmap(m_page, pageBytes);
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<RunJournal> RunJournal::begin(const QString& folder)
{
    if (!FileSave::makeFolders(folder))
        return nullptr;
    const QString path = folder + u'/' + QString::fromLatin1(StoreMarks::ownName());
    const QByteArray bytes = PathBytes::bytes(path);
    const int fd = openJournal(bytes, true);
    if (fd < 0)
        return nullptr;
    // The page's block is the file's from now on: a store into it never meets a full disk.
    void* mapped = MAP_FAILED;
    if (::posix_fallocate(fd, 0, pageBytes) == 0)
        mapped = ::mmap(nullptr, pageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        ::close(fd);
        ::unlink(bytes.constData());
        return nullptr;
    }
    auto* page = static_cast<Page*>(mapped);
    std::memcpy(page->magic, pageMagic, sizeof pageMagic);
    return std::unique_ptr<RunJournal>(new RunJournal(path, fd, page));
}

void RunJournal::setFigures(const Figures& figures)
{
    const std::lock_guard guard(m_mutex);
    if (!m_page)
        return;
    quint64 (&halves)[2][5] = m_page->halves;
    const quint64 newest = std::max(halves[0][0], halves[1][0]);
    quint64* const slot = halves[(newest + 1) % 2];
    std::copy(figures.begin(), figures.end(), slot + 1);
    // Marked the newer only once written whole.
    std::atomic_ref<quint64>(slot[0]).store(newest + 1, std::memory_order_release);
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
    if (m_page) {
        ::munmap(m_page, pageBytes);
        m_page = nullptr;
    }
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
        const QByteArray bytes = readJournal(mine, maxBytes);
        Left left;
        left.journal.reset(new RunJournal(PathBytes::text(mine), fd, nullptr));
        left.lines = wholeLines(bytes);
        left.figures = figuresOf(bytes);
        left.written = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000,
                                                      QTimeZone::utc());
        taken.push_back(std::move(left));
    }
    return taken;
}
