#include "protection/core/ProcessStopper.h"

#include "platform/ChildProcess.h"
#include "platform/WorkPool.h"
#include "protection/core/ProcessWatcher.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTimer>

#include <cerrno>
#include <chrono>

namespace {

// The hold through which a process may be signalled now; null when it may not be (it is
// gone, or no longer the process meant).
std::shared_ptr<HeldProcess> holdFor(const ProcessStopper& stopper, const ProcessIdentity& identity,
                                     const RunningProcess& listed, const ProcessStopper::Judged& judged)
{
    const auto found = judged.constFind(identity);
    if (found == judged.cend())
        return stopper.source->hold(identity, listed.executablePath, std::nullopt, ProcessMarks{{}, listed.ppid});
    if (found->lost)
        return nullptr;
    if (found->held)
        return found->held;
    return stopper.source->hold(identity, found->executablePath, found->arguments, found->marks);
}

// Signals every identity (each listed in the table) through its hold; the first failure
// other than "already gone" is kept.
void signalAll(const ProcessStopper& stopper, const QList<ProcessIdentity>& identities, int number,
               const QList<RunningProcess>& table, const ProcessStopper::Judged& judged, std::optional<QString>& error)
{
    QHash<ProcessIdentity, const RunningProcess*> listed;
    listed.reserve(table.size());
    for (const RunningProcess& process : table)
        listed.insert(process.identity(), &process);
    for (const ProcessIdentity& identity : identities) {
        const RunningProcess* row = listed.value(identity);
        if (!row)
            continue;
        const std::shared_ptr<HeldProcess> process = holdFor(stopper, identity, *row, judged);
        if (!process)
            continue;
        const int result = stopper.signal(*process, number);
        if (result != 0 && result != ESRCH && !error)
            error = ChildProcess::errorText(result);
    }
}

// What the first pass did: whether the table could be read, the targets it signalled
// and its first error.
struct FirstPass {
    bool tableRead = false;
    QList<ProcessIdentity> signalled;
    std::optional<QString> error;
};

// The first pass, blocking: SIGTERM to every target still alive in the table, which is
// read now when the caller has none.
FirstPass terminateAlive(const ProcessStopper& stopper, const QList<ProcessIdentity>& targets,
                         std::optional<QList<RunningProcess>> table, const ProcessStopper::Judged& judged)
{
    FirstPass pass;
    if (!table)
        table = stopper.source->processes();
    if (!table)
        return pass;
    pass.tableRead = true;
    pass.signalled = ProcessStopper::alive(targets, *table, stopper.selfPID);
    signalAll(stopper, pass.signalled, ProcessStopper::terminateSignal, *table, judged, pass.error);
    return pass;
}

// The second pass, blocking: a fresh table, then SIGKILL to the survivors of the first
// pass and what `collect` adds to them.
std::optional<QString> killSurvivors(const ProcessStopper& stopper, const QList<ProcessIdentity>& first,
                                     const ProcessStopper::Collect& collect, const ProcessStopper::Judged& judged,
                                     std::optional<QString> error)
{
    const auto after = stopper.source->processes();
    if (!after)
        return error ? error : ProcessStopper::unreadableTableText();
    const QList<ProcessIdentity> survivors = ProcessStopper::alive(first, *after, stopper.selfPID);
    QList<ProcessIdentity> second;
    if (!survivors.isEmpty() && collect)
        second = ProcessStopper::alive(collect(survivors, *after), *after, stopper.selfPID);
    signalAll(stopper, second, ProcessStopper::killSignal, *after, judged, error);
    return error;
}

// The table reads and the signals run on the pool; only the pause waits here.
QCoro::Task<std::optional<QString>> run(ProcessStopper stopper, QList<ProcessIdentity> targets,
                                        ProcessStopper::Collect collect, std::optional<QList<RunningProcess>> table,
                                        ProcessStopper::Judged judged)
{
    if (targets.isEmpty())
        co_return std::nullopt;
    auto terminating =
        QtConcurrent::run(&WorkPool::shared(), &terminateAlive, stopper, targets, std::move(table), judged);
    const FirstPass first = co_await terminating;
    if (!first.tableRead)
        co_return ProcessStopper::unreadableTableText();
    if (first.signalled.isEmpty())
        co_return std::nullopt;

    co_await stopper.sleep(ProcessStopper::pause);

    auto killing = QtConcurrent::run(&WorkPool::shared(), &killSurvivors, stopper, first.signalled, collect,
                                     std::move(judged), first.error);
    co_return co_await killing;
}

} // namespace

QString ProcessStopper::unreadableTableText()
{
    return QStringLiteral("Couldn't read the process list");
}

ProcessStopper::ProcessStopper(std::shared_ptr<ProcessSource> processSource)
    : ProcessStopper(std::move(processSource), defaultSignal(), defaultSleep(),
                     qint32(QCoreApplication::applicationPid()))
{
}

ProcessStopper::ProcessStopper(std::shared_ptr<ProcessSource> processSource, Signal signalFunction,
                               Sleep sleepFunction, qint32 self)
    : source(std::move(processSource)), signal(std::move(signalFunction)), sleep(std::move(sleepFunction)),
      selfPID(self)
{
}

QCoro::Task<std::optional<QString>> ProcessStopper::stop(QList<ProcessIdentity> targets, Collect collect,
                                                         std::optional<QList<RunningProcess>> table,
                                                         Judged judged) const
{
    return run(*this, std::move(targets), std::move(collect), std::move(table), std::move(judged));
}

QList<ProcessIdentity> ProcessStopper::alive(const QList<ProcessIdentity>& identities,
                                             const QList<RunningProcess>& table, qint32 self)
{
    QSet<ProcessIdentity> listed;
    listed.reserve(table.size());
    for (const RunningProcess& process : table)
        listed.insert(process.identity());
    const QSet<qint32> own = ProcessWatcher::ownSubtree(table, self);
    QList<ProcessIdentity> result;
    for (const ProcessIdentity& identity : identities)
        if (identity.pid >= 2 && listed.contains(identity) && !own.contains(identity.pid))
            result.append(identity);
    return result;
}

ProcessStopper::Signal ProcessStopper::defaultSignal()
{
    return [](HeldProcess& process, int number) { return process.signal(number); };
}

ProcessStopper::Sleep ProcessStopper::defaultSleep()
{
    return [](double seconds) -> QCoro::Task<> {
        const double wait = seconds > 0 ? seconds : 0;
        co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(wait * 1000)));
    };
}
