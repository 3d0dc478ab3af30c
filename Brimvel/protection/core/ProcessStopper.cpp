#include "protection/core/ProcessStopper.h"

#include "platform/ProcessSignals.h"
#include "protection/core/ProcessWatcher.h"

#include <QCoreApplication>
#include <QCoroTimer>

#include <cerrno>
#include <chrono>

namespace {

// Signals every identity; the first failure other than "already gone" is kept.
void signalAll(const QList<ProcessIdentity>& identities, int number, const ProcessStopper::Signal& signal,
               std::optional<QString>& error)
{
    for (const ProcessIdentity& identity : identities) {
        const int result = signal(identity, number);
        if (result != 0 && result != ESRCH && !error)
            error = ProcessSignals::errorText(result);
    }
}

QCoro::Task<std::optional<QString>> run(ProcessStopper stopper, QList<ProcessIdentity> targets,
                                        ProcessStopper::Collect collect)
{
    if (targets.isEmpty())
        co_return std::nullopt;
    const auto before = stopper.source->processes();
    if (!before)
        co_return ProcessStopper::unreadableTableText();
    const QList<ProcessIdentity> first = ProcessStopper::alive(targets, *before, stopper.selfPID);
    if (first.isEmpty())
        co_return std::nullopt;

    std::optional<QString> error;
    signalAll(first, ProcessStopper::terminateSignal, stopper.signal, error);

    co_await stopper.sleep(ProcessStopper::pause);

    const auto after = stopper.source->processes();
    if (!after)
        co_return error ? error : ProcessStopper::unreadableTableText();
    const QList<ProcessIdentity> survivors = ProcessStopper::alive(first, *after, stopper.selfPID);
    QList<ProcessIdentity> second;
    if (!survivors.isEmpty() && collect)
        second = ProcessStopper::alive(collect(survivors, *after), *after, stopper.selfPID);
    signalAll(second, ProcessStopper::killSignal, stopper.signal, error);
    co_return error;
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

QCoro::Task<std::optional<QString>> ProcessStopper::stop(QList<ProcessIdentity> targets, Collect collect) const
{
    return run(*this, std::move(targets), std::move(collect));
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
    return [](const ProcessIdentity& process, int number) {
        return ProcessSignals::send(process.pid, process.startTime, number);
    };
}

ProcessStopper::Sleep ProcessStopper::defaultSleep()
{
    return [](double seconds) -> QCoro::Task<> {
        const double wait = seconds > 0 ? seconds : 0;
        co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(wait * 1000)));
    };
}
