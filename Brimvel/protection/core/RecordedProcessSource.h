#pragma once

#include "protection/core/ProcessTypes.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>

// A process table written down in a JSON file, for headless runs of the watch over a
// fixture ("a fake process list") and for tests. The file is read again on every call of
// processes(), so a run can change the list while it watches. Its form:
//
//   {"processes": [{"pid": 300, "ppid": 1, "pgid": 300, "startTime": 1765590000000000,
//                   "executablePath": "/usr/bin/curl", "sessionLeader": false,
//                   "arguments": ["curl", "-fsSL", "https://…"],
//                   "stdin": {"handle": 8, "peer": 9}, "stdout": {"handle": 11, "peer": 10}}]}
//
// "arguments", "stdin" and "stdout" may be left out (unreadable arguments, a descriptor
// that is no pipe); "pgid" defaults to the pid, "sessionLeader" to false. A pipe's
// "handle" and "peer" are read exactly as whole numbers up to 2^64 - 1 (the kernel's
// handles use all 64 bits); a list with a handle that cannot be read so is refused,
// rather than joining unrelated processes into one pipeline. Nothing in the file is ever
// run, and its pids are no real processes: what it holds is never signalled. Safe to call
// from any thread.
class RecordedProcessSource : public ProcessSource {
public:
    explicit RecordedProcessSource(QString path);

    std::optional<QList<RunningProcess>> processes() override;
    std::optional<QStringList> arguments(qint32 pid) override;
    std::optional<StdioPipes> pipes(qint32 pid) override;
    // A listed process; its signals reach nothing and give EPERM.
    std::shared_ptr<HeldProcess> hold(const ProcessIdentity& identity, const QString& executablePath,
                                      const std::optional<QStringList>& arguments, const ProcessMarks& marks) override;

    // Why the latest processes() call found no list, in words ("it cannot be read");
    // empty after a list was read.
    QString problem() const;

    // What a file's bytes describe; absent when they are no such list, with the reason in
    // `problem` when it is given.
    struct Recorded {
        QList<RunningProcess> table;
        QHash<qint32, QStringList> arguments;
        QHash<qint32, StdioPipes> pipes;
    };
    static std::optional<Recorded> parse(const QByteArray& json, QString* problem = nullptr);

private:
    QString m_path;
    mutable std::mutex m_lock;
    Recorded m_last;  // as of the latest processes() call
    QString m_problem;
};
