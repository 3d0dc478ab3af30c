#pragma once

#include "protection/core/MonitorProcesses.h"
#include "protection/core/ProcessStopper.h"
#include "protection/core/ProcessWatcher.h"

#include <memory>

// The process side of the background watch over a process table: the process watcher
// judges each tick, the stop target rules choose what a stop signals and the stopper
// signals it. The table reader and the stopper are shared by copies; the watcher's
// knowledge of each process is a value of each copy.
class WatcherProcesses final : public MonitorProcesses {
public:
    WatcherProcesses(std::shared_ptr<ProcessSource> source, ProcessStopper stopper, ProcessWatcher watcher);

    std::shared_ptr<MonitorProcesses> clone() const override;
    std::optional<ProcessTickResult> tick(const QSet<QString>& trustedHosts) override;
    std::optional<QString> executablePath(const ProcessIdentity& identity) const override;
    QCoro::Task<std::optional<QString>> stop(ProcessMatch match) override;
    QCoro::Task<std::optional<QString>> stopRunningFrom(QString path) override;

private:
    std::shared_ptr<ProcessSource> m_source;
    ProcessStopper m_stopper;
    ProcessWatcher m_watcher;
};

namespace ProcessWatching {

// The user's processes of this machine, signalled for real.
std::shared_ptr<MonitorProcesses> system();
// Over any table, with the given signal function.
std::shared_ptr<MonitorProcesses> make(std::shared_ptr<ProcessSource> source, ProcessStopper::Signal signal);
// A signal function for tables of no real processes: signals nothing, answers EPERM.
int refuseSignals(HeldProcess& process, int signal);

} // namespace ProcessWatching
