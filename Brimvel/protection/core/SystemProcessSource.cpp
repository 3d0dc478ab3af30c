/*
 * Turns rows of a process table into process records, and takes hold of one process so that a
 * signal cannot land on another that got its pid. A listing goes from the table's rows through the
 * path cache, which reads a path again only when none is kept for that process and command name,
 * and comes back in the table's order. hold() opens the handle first and compares the table with
 * what the caller expects afterwards. A table that cannot be read gives an absent result, which
 * callers can tell from an empty list.
 */
#include "protection/core/SystemProcessSource.h"

#include "platform/ProcTable.h"
#include "platform/ProcessSignals.h"
#include "platform/UserIdentity.h"

#include <QtEndian>

#include <cerrno>

namespace {

// A process held by its pidfd (or the system's refusal to hold it, said at each signal).
class HeldByHandle final : public HeldProcess {
public:
    HeldByHandle(ProcessIdentity identity, ProcessHandle handle) : m_identity(identity), m_handle(std::move(handle)) {}
    ProcessIdentity identity() const override { return m_identity; }
    int signal(int number) override { return m_handle.send(number); }
    std::optional<quint64> serial() const override { return m_handle.serial(); }

private:
    ProcessIdentity m_identity;
    ProcessHandle m_handle;
};

} // namespace

// Builds the next cache from nothing but the processes passed in, then swaps it for the old one;
// that is how entries of ended processes go away without a separate sweep. The reader runs under
// the lock, so it must not call back into this cache: the mutex is not recursive.
QStringList ExecutablePathCache::paths(const QList<std::pair<ProcessIdentity, QString>>& processes,
                                       const PathReader& read)
{
    const std::lock_guard guard(m_lock);
    QHash<ProcessIdentity, Entry> next;
    next.reserve(processes.size());
    QStringList result;
    result.reserve(processes.size());
    for (const auto& [identity, comm] : processes) {
        const auto old = m_entries.constFind(identity);
        // The name must match as well as the identity: an exec keeps the pid and start time, so
        // identity alone would go on giving the old program's path.
        if (old != m_entries.cend() && old->comm == comm) {
            next.insert(identity, *old);
            result.append(old->path);
            continue;
        }
        const QString path = read(identity.pid);
        if (!path.isEmpty())
            next.insert(identity, Entry{comm, path});
        // An empty path is still appended, because the caller pairs results with processes by
        // position; leaving it out would shift each later path onto the wrong process.
        result.append(path);
    }
    m_entries = std::move(next);
    return result;
}

qsizetype ExecutablePathCache::size() const
{
    const std::lock_guard guard(m_lock);
    return m_entries.size();
}

SystemProcessSource::SystemProcessSource()
    : SystemProcessSource(ProcTable::system(), UserIdentity::realUserID())
{
}

SystemProcessSource::SystemProcessSource(std::shared_ptr<const ProcTable> table, quint32 userID,
                                         std::shared_ptr<ExecutablePathCache> pathCache)
    : paths(std::move(pathCache)), m_table(std::move(table)), m_userID(userID)
{
}

std::optional<QList<RunningProcess>> SystemProcessSource::processes()
{
    const auto entries = m_table->entries(m_userID);
    if (!entries)
        return std::nullopt;
    QList<std::pair<ProcessIdentity, QString>> named;
    named.reserve(entries->size());
    // Pid and start time together make the key, so a pid used again later does not find the former
    // process's path.
    for (const ProcTable::Entry& entry : *entries)
        named.append({ProcessIdentity{entry.pid, entry.startTime}, entry.comm});
    const std::shared_ptr<const ProcTable> table = m_table;
    const QStringList executablePaths =
        paths->paths(named, [&table](qint32 pid) { return table->executablePath(pid); });

    QList<RunningProcess> result;
    result.reserve(entries->size());
    // The two lists run in step: paths() returned one path for each pair, in the order of the
    // entries.
    for (qsizetype i = 0; i < entries->size(); ++i) {
        const ProcTable::Entry& entry = entries->at(i);
        result.append(RunningProcess{entry.pid, entry.ppid, entry.pgid, entry.startTime, executablePaths.at(i),
                                     entry.isSessionLeader()});
    }
    return result;
}

std::optional<QStringList> SystemProcessSource::arguments(qint32 pid)
{
    const auto buffer = m_table->commandLine(pid);
    if (!buffer)
        return std::nullopt;
    return parseCommandLine(*buffer);
}

std::optional<StdioPipes> SystemProcessSource::pipes(qint32 pid)
{
    const auto links = m_table->stdioPipes(pid);
    if (!links)
        return std::nullopt;
    StdioPipes pipes;
    if (links->in)
        pipes.stdinPipe = pipeEnd(links->in->inode, links->in->writeEnd);
    if (links->out)
        pipes.stdoutPipe = pipeEnd(links->out->inode, links->out->writeEnd);
    return pipes;
}

// Null means the process is gone, may not be held, or is not the one the caller described. An
// absent mark or absent expected arguments skip their own check; start time and executable path
// are compared in any case once the handle is open.
std::shared_ptr<HeldProcess> SystemProcessSource::hold(const ProcessIdentity& identity, const QString& executablePath,
                                                       const std::optional<QStringList>& expectedArguments,
                                                       const ProcessMarks& marks)
{
    ProcessHandle handle = ProcessHandle::open(identity.pid);
    if (!handle.isOpen()) {
        if (handle.error() == ESRCH || handle.error() == EPERM)
            return nullptr;  // gone, or a pid that is never held
        // With any other error the object is still returned, around a handle that is not open, so
        // the caller meets the refusal at signal() and not as a missing process.
        return std::make_shared<HeldByHandle>(identity, std::move(handle));
    }
    // The serial tells apart what the start time cannot: a process that got the pid
    // within the same clock tick. Where there is none, the parent stands in for it.
    if (marks.serial && handle.serial() != marks.serial)
        return nullptr;
    // Read after the hold: had the process ended and its pid gone to another meanwhile,
    // these would be the other's, and the hold would name the other.
    const std::optional<ProcTable::Entry> row = m_table->entry(identity.pid);
    if (!row || row->startTime != identity.startTime || m_table->executablePath(identity.pid) != executablePath)
        return nullptr;
    // Compared only when the caller has no serial, which is the stronger mark. A process whose
    // parent has exited is given a new parent, so it would no longer match here.
    if (!marks.serial && marks.parent && row->ppid != *marks.parent)
        return nullptr;
    // Both sides are optionals: a command line that cannot be read now compares unequal to the
    // expected list, and the hold is refused.
    if (expectedArguments && arguments(identity.pid) != expectedArguments)
        return nullptr;
    // Must stay last. A process still running here has owned its pid since the handle was opened,
    // so the table reads above were about it and not about a successor.
    if (!handle.running())
        return nullptr;
    return std::make_shared<HeldByHandle>(identity, std::move(handle));
}

// Doubling leaves the lowest bit free to name the end. Inode 700 gives 1400 for reading and 1401
// for writing, so a writer gets handle 1401 with peer 1400, and a reader the reverse.
PipeEnd SystemProcessSource::pipeEnd(quint64 inode, bool writeEnd)
{
    const quint64 reading = inode * 2;
    const quint64 writing = inode * 2 + 1;
    return writeEnd ? PipeEnd{writing, reading} : PipeEnd{reading, writing};
}

std::optional<QStringList> SystemProcessSource::parseProcArgs(QByteArrayView buffer)
{
    if (buffer.size() < 4)
        return std::nullopt;
    const qint32 count = qFromLittleEndian<qint32>(buffer.data());
    if (count < 0)
        return std::nullopt;
    // A count of zero is a valid empty list, decided before the path is looked for, so a buffer of
    // just the four count bytes is accepted here and refused below for any other count.
    if (count == 0)
        return QStringList();
    if (buffer.size() == 4)
        return std::nullopt;

    const qsizetype pathEnd = buffer.indexOf('\0', 4);
    if (pathEnd < 0)
        return std::nullopt;
    const qsizetype pathLength = pathEnd - 4;
    // Rounds the path and its NUL up to a multiple of 8. A 7-byte path takes 7 + 1 = 8 bytes, so
    // the arguments start at 12; an 8-byte path needs 9, rounded to 16, and they start at 20.
    const qsizetype start = 4 + (pathLength + 1 + 7) / 8 * 8;
    if (buffer.size() < start)
        return std::nullopt;
    for (qsizetype i = pathEnd; i < start; ++i)
        if (buffer[i] != '\0')
            return std::nullopt;

    QStringList arguments;
    qsizetype at = start;
    // Stops at the stated count, so bytes after the last argument are ignored; running out of
    // bytes or of NULs earlier refuses the whole buffer.
    while (arguments.size() < count) {
        if (at >= buffer.size())
            return std::nullopt;
        const qsizetype end = buffer.indexOf('\0', at);
        if (end < 0)
            return std::nullopt;
        arguments.append(QString::fromUtf8(buffer.sliced(at, end - at)));
        at = end + 1;
    }
    return arguments;
}

std::optional<QStringList> SystemProcessSource::parseCommandLine(QByteArrayView buffer)
{
    if (buffer.isEmpty())
        return std::nullopt;
    QStringList arguments;
    qsizetype at = 0;
    // Two NULs in a row give an empty argument, while the final NUL adds none: "ls", NUL, "-l",
    // NUL is 6 bytes, and after the second argument the position is 6, which ends the loop.
    while (at < buffer.size()) {
        qsizetype end = buffer.indexOf('\0', at);
        if (end < 0)
            end = buffer.size();
        arguments.append(QString::fromUtf8(buffer.sliced(at, end - at)));
        at = end + 1;
    }
    return arguments;
}
