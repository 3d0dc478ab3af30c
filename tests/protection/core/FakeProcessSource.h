#pragma once

#include "protection/core/ProcessTypes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <ostream>

// A process table held in memory, with a record of what was read from it.
class FakeProcessSource : public ProcessSource {
public:
    std::optional<QList<RunningProcess>> processes() override
    {
        ++tableReads;
        if (tableUnreadable)
            return std::nullopt;
        return table;
    }
    std::optional<QStringList> arguments(qint32 pid) override
    {
        argumentReads.append(pid);
        const auto found = argv.constFind(pid);
        if (found == argv.cend())
            return std::nullopt;
        return *found;
    }
    std::optional<StdioPipes> pipes(qint32 pid) override
    {
        ++pipeReads;
        if (pipeFailures.contains(pid))
            return std::nullopt;
        return stdio.value(pid);
    }

    // Adds a process (and its arguments, when given).
    RunningProcess& add(qint32 pid, qint32 ppid, quint64 start, const QString& executable,
                        std::optional<QStringList> arguments = std::nullopt, bool sessionLeader = false)
    {
        table.append(RunningProcess{pid, ppid, pid, start, executable, sessionLeader});
        if (arguments)
            argv.insert(pid, *arguments);
        return table.last();
    }
    void remove(qint32 pid)
    {
        table.removeIf([pid](const RunningProcess& process) { return process.pid == pid; });
    }
    // Joins `writer`'s standard output to `reader`'s standard input through one pipe.
    void pipe(qint32 writer, qint32 reader, quint64 id)
    {
        stdio[writer].stdoutPipe = PipeEnd{id * 2 + 1, id * 2};
        stdio[reader].stdinPipe = PipeEnd{id * 2, id * 2 + 1};
    }

    QList<RunningProcess> table;
    QHash<qint32, QStringList> argv;
    QHash<qint32, StdioPipes> stdio;
    QSet<qint32> pipeFailures;
    bool tableUnreadable = false;

    int tableReads = 0;
    QList<qint32> argumentReads;
    int pipeReads = 0;
};

inline void PrintTo(const ProcessIdentity& identity, std::ostream* out)
{
    *out << identity.pid << '@' << identity.startTime;
}
