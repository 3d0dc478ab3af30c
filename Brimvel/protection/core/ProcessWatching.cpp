/*
 * Joins the watcher, the stopper and one process source into the object the watch works with: a
 * step goes to the watcher, a stop to the stopper. The two kinds of stop differ only in how they
 * choose processes, so the choice is passed as a function and run on the worker pool against a
 * newly read table. The stopper then gets the targets, that same table and the processes the
 * watcher has judged.
 */
#include "protection/core/ProcessWatching.h"

#include "platform/WorkPool.h"
#include "protection/core/SystemProcessSource.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <cerrno>

namespace {

struct Plan {
    std::optional<QList<ProcessIdentity>> targets;  // absent: the table cannot be read
    QList<RunningProcess> table;                    // the table the targets were chosen from
};

// The closure shares ownership of the source, so it can still be called after the function that
// made it has returned.
ProcessWatcher::ArgumentReader readerOf(const std::shared_ptr<ProcessSource>& source)
{
    return [source](qint32 pid) { return source->arguments(pid); };
}

// Lets the stopper find what the surviving processes have started, in whichever table it passes
// in.
ProcessStopper::Collect collectorOf(const std::shared_ptr<ProcessSource>& source, qint32 selfPID)
{
    return [source, selfPID](const QList<ProcessIdentity>& survivors, const QList<RunningProcess>& table) {
        return ProcessWatcher::descendants(survivors, table, readerOf(source), selfPID);
    };
}

using Chooser = std::function<QList<ProcessIdentity>(const QList<RunningProcess>&)>;

// The parameters are taken by value because the coroutine suspends, and a reference to a caller's
// object could dangle by the time it resumes.
QCoro::Task<std::optional<QString>> stopPlanned(ProcessStopper stopper, std::shared_ptr<ProcessSource> source,
                                                Chooser choose, ProcessStopper::Judged judged)
{
    // The table is read and the targets chosen on the pool; the stopper's first pass
    // checks them against that same table.
    auto planned = QtConcurrent::run(&WorkPool::shared(),
        [](std::shared_ptr<ProcessSource> from, std::function<QList<ProcessIdentity>(const QList<RunningProcess>&)> pick) {
            Plan plan;
            if (std::optional<QList<RunningProcess>> table = from->processes()) {
                plan.targets = pick(*table);
                plan.table = std::move(*table);
            }
            return plan;
        },
        source, std::move(choose));
    const Plan plan = co_await planned;
    // Absent targets mean the table could not be read; an empty list is a valid choice and still
    // goes to the stopper.
    if (!plan.targets)
        co_return ProcessStopper::unreadableTableText();
    const ProcessStopper::Collect collect = collectorOf(source, stopper.selfPID);
    auto stopping = stopper.stop(*plan.targets, collect, plan.table, std::move(judged));
    co_return co_await stopping;
}

} // namespace

WatcherProcesses::WatcherProcesses(std::shared_ptr<ProcessSource> source, ProcessStopper stopper,
                                   ProcessWatcher watcher)
    : m_source(std::move(source)), m_stopper(std::move(stopper)), m_watcher(std::move(watcher))
{
}

// The copy has its own cache and judged records, but shares the source and, through the records,
// the holds.
std::shared_ptr<MonitorProcesses> WatcherProcesses::clone() const
{
    return std::make_shared<WatcherProcesses>(*this);
}

std::optional<ProcessTickResult> WatcherProcesses::tick(const QSet<QString>& trustedHosts)
{
    std::optional<ProcessWatcher::TickResult> result = m_watcher.tick(*m_source, trustedHosts);
    if (!result)
        return std::nullopt;
    return ProcessTickResult{std::move(result->matches), std::move(result->alive)};
}

std::optional<QString> WatcherProcesses::executablePath(const ProcessIdentity& identity) const
{
    // Answers from what the last step left in the cache, without asking the system, so an identity
    // not cached gives nothing.
    const auto it = m_watcher.cache.constFind(identity);
    if (it == m_watcher.cache.cend())
        return std::nullopt;
    return it->executablePath;
}

QCoro::Task<std::optional<QString>> WatcherProcesses::stop(ProcessMatch match)
{
    // The lambda below captures copies and not the object itself, because it runs on a pool
    // thread.
    const std::shared_ptr<ProcessSource> source = m_source;
    const qint32 selfPID = m_stopper.selfPID;
    // Named first: GCC 12 destroys a capturing lambda written inside a co_await wrongly.
    std::function<QList<ProcessIdentity>(const QList<RunningProcess>&)> choose =
        [source, selfPID, match](const QList<RunningProcess>& table) {
            return ProcessWatcher::stopTargets(match, table, readerOf(source), selfPID);
        };
    auto stopping = stopPlanned(m_stopper, source, std::move(choose), m_watcher.judged);
    co_return co_await stopping;
}

QCoro::Task<std::optional<QString>> WatcherProcesses::stopRunningFrom(QString path)
{
    const std::shared_ptr<ProcessSource> source = m_source;
    const qint32 selfPID = m_stopper.selfPID;
    std::function<QList<ProcessIdentity>(const QList<RunningProcess>&)> choose =
        [source, selfPID, path](const QList<RunningProcess>& table) {
            // The roots alone are not enough: what they started may run programs from other
            // places, so descendants() adds it.
            const QList<ProcessIdentity> roots = ProcessWatcher::runningFrom(path, table, readerOf(source), selfPID);
            return ProcessWatcher::descendants(roots, table, readerOf(source), selfPID);
        };
    auto stopping = stopPlanned(m_stopper, source, std::move(choose), m_watcher.judged);
    co_return co_await stopping;
}

namespace ProcessWatching {

std::shared_ptr<MonitorProcesses> system()
{
    auto source = std::make_shared<SystemProcessSource>();
    ProcessStopper stopper(source);
    return std::make_shared<WatcherProcesses>(source, stopper, ProcessWatcher(stopper.selfPID));
}

std::shared_ptr<MonitorProcesses> make(std::shared_ptr<ProcessSource> source, ProcessStopper::Signal signal)
{
    // Built only to take over its default sleep and own pid; the signal function is the part that
    // is replaced.
    ProcessStopper defaults(source);
    ProcessStopper stopper(source, std::move(signal), defaults.sleep, defaults.selfPID);
    return std::make_shared<WatcherProcesses>(source, stopper, ProcessWatcher(stopper.selfPID));
}

// Sends nothing and answers with the error of a denied signal, in the errno form
// HeldProcess::signal uses.
int refuseSignals(HeldProcess&, int)
{
    return EPERM;
}

} // namespace ProcessWatching
