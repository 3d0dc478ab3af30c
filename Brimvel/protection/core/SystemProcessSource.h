#pragma once

#include "protection/core/ProcessTypes.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class ProcTable;

// The executable paths of the processes of the latest table read, so that a steady
// table costs no path reads. An entry is kept with the process's short command name at
// the time of the read; a process that execs into another program changes that name and
// has its path read again. Shared by every copy of a source and locked for the whole of
// a call (path reads included), since the process loop and the stop operations read the
// table from different threads.
class ExecutablePathCache {
public:
    using PathReader = std::function<QString(qint32 pid)>;

    // The path of each (identity, comm) pair, in input order. Entries of processes no
    // longer listed are dropped; an empty path is never kept, so it is tried again.
    QStringList paths(const QList<std::pair<ProcessIdentity, QString>>& processes, const PathReader& read);

    // How many processes have a path kept.
    qsizetype size() const;

private:
    struct Entry {
        QString comm;
        QString path;
    };
    mutable std::mutex m_lock;
    QHash<ProcessIdentity, Entry> m_entries;
};

// The production process source: the processes of the user running the application,
// read from /proc. Copies share one path cache.
//
// Pipes: /proc names a pipe by one inode for both its ends ("pipe:[inode]"). This
// source gives each end its own identifier, 2 × inode for the reading end and
// 2 × inode + 1 for the writing end; a descriptor's `handle` is the end it holds and its
// `peer` the other end. So a writer's standard-output `handle` equals its reader's
// standard-input `peer`, as the pipeline search expects, and two readers of one pipe
// share one `peer`.
class SystemProcessSource : public ProcessSource {
public:
    // The machine's /proc, the real user id, a fresh path cache.
    SystemProcessSource();
    SystemProcessSource(std::shared_ptr<const ProcTable> table, quint32 userID,
                        std::shared_ptr<ExecutablePathCache> paths = std::make_shared<ExecutablePathCache>());

    std::shared_ptr<ExecutablePathCache> paths;

    std::optional<QList<RunningProcess>> processes() override;
    std::optional<QStringList> arguments(qint32 pid) override;
    std::optional<StdioPipes> pipes(qint32 pid) override;
    // Held by a pidfd, then checked against /proc; the serial is the pidfd's own (where
    // the kernel gives one), the parent the one /proc lists.
    std::shared_ptr<HeldProcess> hold(const ProcessIdentity& identity, const QString& executablePath,
                                      const std::optional<QStringList>& arguments,
                                      const ProcessMarks& marks) override;

    // The argument vector from the kernel's argument buffer of the BSD layout: a 32-bit
    // little-endian count, the executable path and its NUL padded to a multiple of 8
    // bytes from byte 4, then the arguments, each ending with a NUL. Absent for any
    // malformed or truncated buffer, never a partial list.
    static std::optional<QStringList> parseProcArgs(QByteArrayView buffer);

    // The argument vector of a /proc "cmdline" buffer: the arguments split at NUL bytes.
    // A program that rewrote its arguments may leave the last one without its NUL; it is
    // taken all the same. Absent for an empty buffer.
    static std::optional<QStringList> parseCommandLine(QByteArrayView buffer);

    // The pipe end of a descriptor on the pipe with this inode (see above).
    static PipeEnd pipeEnd(quint64 inode, bool writeEnd);

private:
    std::shared_ptr<const ProcTable> m_table;
    quint32 m_userID = 0;
};
