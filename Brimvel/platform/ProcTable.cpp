/*
 * Reads facts about processes from the text files and links of a /proc tree. The constructor
 * settles the tick rate and the boot time, and no method changes them later. entries() and entry()
 * need the boot time to turn start ticks into absolute time and give nothing without it; the
 * lookups of executable, arguments and pipes do not use it. The lookups fetch the text and leave
 * its reading to static parsers, which touch no state of the table.
 */
#include "platform/ProcTable.h"

#include <QFile>

#include <cerrno>
#include <charconv>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads a whole (small or large) /proc file through an open descriptor.
std::optional<QByteArray> readAll(int fd, qsizetype chunk)
{
    QByteArray bytes;
    qsizetype used = 0;
    for (;;) {
        // The size of a /proc file is not known beforehand, so the buffer grows by one chunk
        // before each read until read() gives 0. After EINTR `used` is unchanged and the same
        // space is used again.
        bytes.resize(used + chunk);
        const ssize_t got = ::read(fd, bytes.data() + used, size_t(chunk));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        used += got;
    }
    bytes.resize(used);
    return bytes;
}

std::optional<QByteArray> readFileAt(int dirfd, const char* relative, qsizetype chunk)
{
    const Descriptor file(::openat(dirfd, relative, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0)
        return std::nullopt;
    return readAll(file.fd, chunk);
}

std::optional<QByteArray> readLinkAt(int dirfd, const char* relative)
{
    char buffer[4096];
    const ssize_t length = ::readlinkat(dirfd, relative, buffer, sizeof buffer);
    if (length < 0)
        return std::nullopt;
    // A target that fills the buffer may have been cut short.
    if (size_t(length) >= sizeof buffer) {
        // Set by hand because readlinkat itself succeeded. stdioPipes() reads errno after a
        // failure, and an ENOENT left from an earlier call would pass for a closed descriptor.
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    return QByteArray(buffer, qsizetype(length));
}

// The whole text must be one number that fits T: "12x", an empty text and an overflow all fail.
// from_chars skips no leading spaces, which is why callers trim first where padding can occur.
template <typename T>
bool parseNumber(QByteArrayView text, T& value, int base = 10)
{
    if (text.isEmpty())
        return false;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, value, base);
    return error == std::errc() && end == last;
}

QByteArray pidName(qint32 pid)
{
    return QByteArray::number(pid);
}

} // namespace

std::shared_ptr<const ProcTable> ProcTable::system()
{
    static const std::shared_ptr<const ProcTable> table = std::make_shared<const ProcTable>(QStringLiteral("/proc"));
    return table;
}

ProcTable::ProcTable(QString folder, qint64 ticksPerSecond)
    : m_folder(std::move(folder)), m_folderBytes(QFile::encodeName(m_folder))
{
    m_ticksPerSecond = ticksPerSecond > 0 ? ticksPerSecond : qint64(::sysconf(_SC_CLK_TCK));
    // sysconf gives -1 on failure; the rate must stay positive, as it is a divisor.
    if (m_ticksPerSecond <= 0)
        m_ticksPerSecond = 100;
    const Descriptor folderFd(::open(m_folderBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.fd < 0)
        return;
    if (const auto text = readFileAt(folderFd.fd, "stat", 8192))
        m_bootSeconds = parseBootTime(*text);
}

std::optional<ProcTable::StatFields> ProcTable::parseStat(QByteArrayView line)
{
    // In "7 (a) b) S 1 …" the first "(" and the last ")" give the name "a) b". At least one
    // character must stand before the "(", since the pid is read from there.
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 1 || close < open)
        return std::nullopt;
    StatFields fields;
    if (!parseNumber(line.first(open).trimmed(), fields.pid))
        return std::nullopt;
    fields.comm = QString::fromUtf8(line.sliced(open + 1, close - open - 1));

    // After the name: state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt
    // cmajflt utime stime cutime cstime priority nice num_threads itrealvalue starttime …
    QByteArrayView rest = line.sliced(close + 1);
    QList<QByteArrayView> words;
    qsizetype i = 0;
    // Splitting stops after 20 words, the last one needed. Counted from the state as words[0], the
    // parent is words[1], the flags words[6] and the start ticks words[19]; a change to this list
    // shifts the indexes below.
    while (i < rest.size() && words.size() < 20) {
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\n'))
            ++i;
        const qsizetype start = i;
        while (i < rest.size() && rest[i] != ' ' && rest[i] != '\n')
            ++i;
        if (i > start)
            words.append(rest.sliced(start, i - start));
    }
    if (words.size() < 20 || words[0].size() != 1)
        return std::nullopt;
    fields.state = words[0][0];
    if (!parseNumber(words[1], fields.ppid) || !parseNumber(words[2], fields.pgid)
        || !parseNumber(words[3], fields.session) || !parseNumber(words[6], fields.flags)
        || !parseNumber(words[19], fields.startTicks))
        return std::nullopt;
    return fields;
}

std::optional<qint64> ProcTable::parseBootTime(QByteArrayView procStat)
{
    qsizetype start = 0;
    while (start < procStat.size()) {
        qsizetype end = procStat.indexOf('\n', start);
        if (end < 0)
            end = procStat.size();
        const QByteArrayView line = procStat.sliced(start, end - start);
        if (line.startsWith("btime ")) {
            qint64 seconds = 0;
            // The first btime line decides: a malformed or negative number gives nothing, and
            // later lines are not searched.
            if (parseNumber(line.sliced(6).trimmed(), seconds) && seconds >= 0)
                return seconds;
            return std::nullopt;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<quint64> ProcTable::parsePipeLink(QByteArrayView target)
{
    if (!target.startsWith("pipe:[") || !target.endsWith("]"))
        return std::nullopt;
    quint64 inode = 0;
    // The 7 is the six characters of "pipe:[" and the closing bracket: "pipe:[42]" has 9
    // characters, so 2 are taken from offset 6. Both tests above passing means at least 7
    // characters, so the length cannot be negative.
    if (!parseNumber(target.sliced(6, target.size() - 7), inode))
        return std::nullopt;
    return inode;
}

std::optional<bool> ProcTable::parseWriteOnly(QByteArrayView fdinfo)
{
    qsizetype start = 0;
    while (start < fdinfo.size()) {
        qsizetype end = fdinfo.indexOf('\n', start);
        if (end < 0)
            end = fdinfo.size();
        const QByteArrayView line = fdinfo.sliced(start, end - start);
        if (line.startsWith("flags:")) {
            quint64 flags = 0;
            if (!parseNumber(line.sliced(6).trimmed(), flags, 8))
                return std::nullopt;
            // The access mode is a small value, not one bit for each right, so it is masked out
            // and compared. Octal 0100001 gives true; 0100002, open for reading and writing, gives
            // false.
            return (flags & O_ACCMODE) == O_WRONLY;
        }
        start = end + 1;
    }
    return std::nullopt;
}

quint64 ProcTable::startMicros(qint64 bootSeconds, quint64 ticks, qint64 ticksPerSecond)
{
    const quint64 boot = bootSeconds > 0 ? quint64(bootSeconds) : 0;
    const quint64 rate = ticksPerSecond > 0 ? quint64(ticksPerSecond) : 100;
    // Whole seconds and the remainder apart, so that no product overflows.
    const quint64 seconds = ticks / rate;
    // With a boot at 1000 s, 250 ticks and a rate of 100, seconds is 2 and micros is 50 * 1000000
    // / 100 = 500000, so the result is 1002500000.
    const quint64 micros = (ticks % rate) * 1'000'000 / rate;
    return (boot + seconds) * 1'000'000 + micros;
}

std::optional<QList<ProcTable::Entry>> ProcTable::entries(quint32 uid) const
{
    if (!m_bootSeconds)
        return std::nullopt;
    DIR* folder = ::opendir(m_folderBytes.constData());
    if (!folder)
        return std::nullopt;
    const int folderFd = ::dirfd(folder);
    QList<Entry> result;
    result.reserve(512);
    char buffer[4096];
    while (const dirent* item = ::readdir(folder)) {
        const char* name = item->d_name;
        // Process folders are named by their pid, which has no leading zero; entries such as
        // "self" and "stat" are passed over.
        if (name[0] < '1' || name[0] > '9')
            continue;
        char path[64];
        const int length = std::snprintf(path, sizeof path, "%s/stat", name);
        if (length <= 0 || size_t(length) >= sizeof path)
            continue;
        // The owner check and the read share this one descriptor, so both concern the same process
        // even if its pid is given to a new one in between.
        const Descriptor file(::openat(folderFd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (file.fd < 0)
            continue;
        struct stat info {};
        if (::fstat(file.fd, &info) != 0 || quint32(info.st_uid) != uid)
            continue;
        ssize_t got = 0;
        do
            got = ::read(file.fd, buffer, sizeof buffer);
        while (got < 0 && errno == EINTR);
        // A process may end between the open and the read; only its row is dropped, not the list.
        if (got <= 0)
            continue;
        const auto fields = parseStat(QByteArrayView(buffer, qsizetype(got)));
        if (!fields || (fields->flags & kernelThreadFlag) != 0 || fields->state == 'Z' || fields->state == 'X')
            continue;
        Entry entry;
        entry.pid = fields->pid;
        entry.ppid = fields->ppid;
        entry.pgid = fields->pgid;
        entry.session = fields->session;
        entry.startTime = startMicros(*m_bootSeconds, fields->startTicks, m_ticksPerSecond);
        entry.comm = fields->comm;
        result.append(std::move(entry));
    }
    ::closedir(folder);
    return result;
}

QString ProcTable::executablePath(qint32 pid) const
{
    if (pid < 1)
        return {};
    // For a program whose file was removed, the kernel adds " (deleted)" to the link's text, and
    // that is passed on unchanged.
    const QByteArray path = m_folderBytes + '/' + pidName(pid) + "/exe";
    const auto target = readLinkAt(AT_FDCWD, path.constData());
    return target ? QString::fromUtf8(*target) : QString();
}

std::optional<QByteArray> ProcTable::commandLine(qint32 pid) const
{
    if (pid < 1)
        return std::nullopt;
    const QByteArray path = m_folderBytes + '/' + pidName(pid) + "/cmdline";
    // 16384 is the step by which the buffer grows, not a limit; longer argument lists are read
    // whole.
    auto bytes = readFileAt(AT_FDCWD, path.constData(), 16384);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return bytes;
}

std::optional<ProcTable::StdioLinks> ProcTable::stdioPipes(qint32 pid) const
{
    if (pid < 1)
        return std::nullopt;
    const QByteArray base = m_folderBytes + '/' + pidName(pid);
    // Opening the folder first tells a process that cannot be examined, which ends the lookup,
    // from a single closed descriptor, which only leaves its end absent.
    const Descriptor fdFolder(::open((base + "/fd").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fdFolder.fd < 0)
        return std::nullopt;
    StdioLinks links;
    for (int descriptor : {0, 1}) {
        const QByteArray name = QByteArray::number(descriptor);
        const auto target = readLinkAt(fdFolder.fd, name.constData());
        if (!target) {
            // Not open (the folder itself was readable): that end is absent.
            if (errno == ENOENT)
                continue;
            return std::nullopt;
        }
        const auto inode = parsePipeLink(*target);
        if (!inode)
            continue;
        // Descriptor 1 is taken as the writing end and 0 as the reading end unless the
        // descriptor's own access mode says otherwise.
        PipeLink link{*inode, descriptor == 1};
        // When fdinfo cannot be read or has no usable flags, the assumed direction stands and the
        // pipe is still reported.
        if (const auto info = readFileAt(AT_FDCWD, (base + "/fdinfo/" + name).constData(), 512))
            if (const auto writeOnly = parseWriteOnly(*info))
                link.writeEnd = *writeOnly;
        (descriptor == 0 ? links.in : links.out) = link;
    }
    return links;
}

std::optional<quint64> ProcTable::startTime(qint32 pid) const
{
    // Going through entry() applies the same boot time and tick rate as entries(), so start times
    // from both can be compared to recognize a process.
    const std::optional<Entry> row = entry(pid);
    if (!row)
        return std::nullopt;
    return row->startTime;
}

// Unlike entries(), this does not test the kernel-thread flag, so the pid of a kernel thread gives
// a row. A line that names another pid than the one asked for is refused.
std::optional<ProcTable::Entry> ProcTable::entry(qint32 pid) const
{
    if (pid < 1 || !m_bootSeconds)
        return std::nullopt;
    const QByteArray path = m_folderBytes + '/' + pidName(pid) + "/stat";
    const auto line = readFileAt(AT_FDCWD, path.constData(), 4096);
    if (!line)
        return std::nullopt;
    const auto fields = parseStat(*line);
    if (!fields || fields->pid != pid || fields->state == 'Z' || fields->state == 'X')
        return std::nullopt;
    Entry row;
    row.pid = fields->pid;
    row.ppid = fields->ppid;
    row.pgid = fields->pgid;
    row.session = fields->session;
    row.startTime = startMicros(*m_bootSeconds, fields->startTicks, m_ticksPerSecond);
    row.comm = fields->comm;
    return row;
}
