#pragma once

#include "protection/core/ProcessTypes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <memory>
#include <ostream>

// A process table held in memory, with a record of what was read from it. Its holds
// behave as pidfds do: each added process is a new one, even under a pid and start time
// seen before, with a serial of its own that its holds show (unless `withoutSerials`),
// and a hold reaches only the very process it was taken on (signal() gives 0 while that
// one is listed, ESRCH after).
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
    std::shared_ptr<HeldProcess> hold(const ProcessIdentity& identity, const QString& executablePath,
                                      const std::optional<QStringList>& expected, const ProcessMarks& marks) override
    {
        holds.append(identity);
        if (holdError)
            return std::make_shared<Held>(*this, identity, 0, holdError);
        const RunningProcess* listed = find(identity.pid);
        if (identity.pid < 2 || !listed || listed->startTime != identity.startTime
            || listed->executablePath != executablePath || (expected && arguments(identity.pid) != expected))
            return nullptr;
        if (marks.serial && (withoutSerials || *marks.serial != serials.value(identity.pid)))
            return nullptr;
        if (!marks.serial && marks.parent && listed->ppid != *marks.parent)
            return nullptr;
        return std::make_shared<Held>(*this, identity, serials.value(identity.pid), 0, !withoutSerials);
    }

    // Adds a process (and its arguments, when given).
    RunningProcess& add(qint32 pid, qint32 ppid, quint64 start, const QString& executable,
                        std::optional<QStringList> arguments = std::nullopt, bool sessionLeader = false)
    {
        table.append(RunningProcess{pid, ppid, pid, start, executable, sessionLeader});
        if (arguments)
            argv.insert(pid, *arguments);
        serials.insert(pid, ++lastSerial);
        return table.last();
    }
    void remove(qint32 pid)
    {
        table.removeIf([pid](const RunningProcess& process) { return process.pid == pid; });
        serials.remove(pid);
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
    int holdError = 0;  // the system's refusal of every hold, when not 0
    bool withoutSerials = false;  // a system that numbers no process (an older kernel)

    int tableReads = 0;
    QList<qint32> argumentReads;
    int pipeReads = 0;
    QList<ProcessIdentity> holds;  // every hold asked for
    int liveHolds = 0;             // the holds that exist now (each a descriptor on the system)

private:
    // One process as a pidfd names it: its pid and the serial of its add().
    class Held final : public HeldProcess {
    public:
        Held(FakeProcessSource& source, ProcessIdentity identity, quint64 serial, int error, bool shown = false)
            : m_source(source), m_identity(identity), m_serial(serial), m_error(error), m_shown(shown)
        {
            ++m_source.liveHolds;
        }
        ~Held() override { --m_source.liveHolds; }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ProcessIdentity identity() const override { return m_identity; }
        std::optional<quint64> serial() const override
        {
            return m_shown ? std::optional<quint64>(m_serial) : std::nullopt;
        }
        int signal(int) override
        {
            if (m_error)
                return m_error;
            const RunningProcess* listed = m_source.find(m_identity.pid);
            const bool same = listed && listed->startTime == m_identity.startTime
                              && m_source.serials.value(m_identity.pid) == m_serial;
            return same ? 0 : ESRCH;
        }

    private:
        FakeProcessSource& m_source;
        ProcessIdentity m_identity;
        quint64 m_serial = 0;
        int m_error = 0;
        bool m_shown = false;  // whether the system shows the serial
    };

    const RunningProcess* find(qint32 pid) const
    {
        for (const RunningProcess& process : table)
            if (process.pid == pid)
                return &process;
        return nullptr;
    }

    QHash<qint32, quint64> serials;
    quint64 lastSerial = 0;
};

inline void PrintTo(const ProcessIdentity& identity, std::ostream* out)
{
    *out << identity.pid << '@' << identity.startTime;
}
