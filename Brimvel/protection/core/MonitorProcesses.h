#pragma once

#include "protection/core/ProcessTypes.h"

#include <QList>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

// What one look at the process table gave the watch: the matches of command lines
// seen for the first time, and every process listed.
struct ProcessTickResult {
    QList<ProcessMatch> matches;
    QSet<ProcessIdentity> alive;

    bool operator==(const ProcessTickResult&) const = default;
};

// The process side of the background watch: judging the process table once per tick
// and stopping processes. The production one reads the system's table; tests and the
// driver give a fake table.
class MonitorProcesses {
public:
    virtual ~MonitorProcesses() = default;

    // A copy whose watcher state (what it knows of each process) is its own; the table
    // reader and the stopper are shared. A tick runs on a copy, so a tick whose loop was
    // stopped meanwhile can be dropped whole.
    virtual std::shared_ptr<MonitorProcesses> clone() const = 0;

    // One tick: reads the table and judges what is new. Runs on a pool thread, never
    // twice at a time; absent when the table cannot be read.
    virtual std::optional<ProcessTickResult> tick(const QSet<QString>& trustedHosts) = 0;
    // The executable path the watcher keeps for a listed process since the last tick;
    // absent when it holds no facts for it. Called between ticks.
    virtual std::optional<QString> executablePath(const ProcessIdentity& identity) const = 0;

    // Stops the processes of a match (and what belongs to them); a sentence on failure.
    // Runs its table reads and signals off the main thread.
    virtual QCoro::Task<std::optional<QString>> stop(ProcessMatch match) = 0;
    // Stops every process of the user that runs a program under the path.
    virtual QCoro::Task<std::optional<QString>> stopRunningFrom(QString path) = 0;
};
