#include "shared/PrivilegedHelperManager.h"

#include "platform/ChildProcess.h"
#include "platform/ProcessSeal.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <chrono>

PrivilegedHelperManager::PrivilegedHelperManager() : PrivilegedHelperManager(Deps{}) {}

PrivilegedHelperManager::PrivilegedHelperManager(Deps deps) : m_deps(std::move(deps)) {}

PrivilegedHelperManager& PrivilegedHelperManager::shared()
{
    static PrivilegedHelperManager* const manager = new PrivilegedHelperManager;
    return *manager;
}

QCoro::Task<Fallible<CommandResult>> PrivilegedHelperManager::runCommand(QString executable, QStringList arguments)
{
    // No time limit here: the command is waited for until it ends. Its output is bounded,
    // and a background process it left holding the pipes is not waited for.
    RunNotes notes;
    co_return co_await runBounded(std::move(executable), std::move(arguments),
                                  ChildProcess::Limits{std::nullopt, m_deps.maxOutputBytes, pipesAfterExitSeconds, false},
                                  &notes);
}

QCoro::Task<Fallible<CommandResult>> PrivilegedHelperManager::runBounded(QString executable, QStringList arguments,
                                                                        ChildProcess::Limits limits, RunNotes* notes)
{
    auto ran = QtConcurrent::run(&ChildProcess::pool(),
                                 [executable, arguments, limits] {
                                     return ChildProcess::run(executable, arguments, QByteArray(), limits);
                                 });
    const ChildProcess::Outcome outcome = co_await ran;
    notes->unheard = outcome.end == ChildProcess::End::killedAtLimit;
    notes->startTextCame = outcome.startTextCame;
    notes->endedUnexpectedly = outcome.end == ChildProcess::End::signalled || outcome.end == ChildProcess::End::lost;

    if (outcome.end == ChildProcess::End::notStarted) {
        co_return Failure{PrivilegedHelperError::systemDomain, outcome.code,
                          tr("“%1” could not be started: %2").arg(executable, ChildProcess::errorText(outcome.code))};
    }
    CommandResult result;
    switch (outcome.end) {
    case ChildProcess::End::exited:
    case ChildProcess::End::signalled:
    case ChildProcess::End::killedAtLimit:
        result.exitCode = outcome.code;
        break;
    case ChildProcess::End::notStarted:
    case ChildProcess::End::lost:
        result.exitCode = -1;
        break;
    }
    result.output = QString::fromUtf8(outcome.standardOutput);
    result.error = QString::fromUtf8(outcome.standardError);
    // What was kept from the first drop on is markers alone, one byte to a character: each
    // place counts as far from the text's end as from the bytes'.
    for (const qsizetype at : outcome.standardOutputDropped)
        notes->droppedAt.append(result.output.size() - (outcome.standardOutput.size() - at));
    co_return result;
}

QCoro::Task<Fallible<QList<CommandResult>>> PrivilegedHelperManager::runPrivilegedCommands(QStringList commands)
{
    if (commands.isEmpty())
        co_return QList<CommandResult>{};

    // From before the mark is made until the helper's pipes are closed, no other program of
    // the user's reaches this process: its memory, where the mark is, or its ends of the
    // pipes, through which one could tell the helper to go on after this process gave up, or
    // rewrite what the helper said. No thread of it may be traced by one when it starts.
    // A program that traces it is named first: one that started it so also started it
    // without its group.
    const ProcessSeal seal;
    if (seal.openAtStart() && seal.tracer() == 0)
        co_return PrivilegedBatch::openAtStart(QCoreApplication::applicationFilePath(), ProcessSeal::start());
    if (!seal.holds())
        co_return PrivilegedBatch::reachable(seal.tracer());
    // The token tells the helper's word that it is ready; the mark, which only the helper
    // learns (on its input, once ready), tells every marker after it.
    const QString token = PrivilegedBatch::newToken();
    const QString mark = PrivilegedBatch::newToken();
    const QString script = PrivilegedBatch::makeScript(commands);
    const QString helper = m_deps.helper();
    // The end of the wait for the helper's word that it is ready, the password prompt
    // included: the helper is told it too, and runs nothing once it has come.
    const auto readyBy = std::chrono::steady_clock::now() + std::chrono::seconds(qMax(m_deps.promptWaitSeconds, 0));
    const Fallible<PrivilegedBatch::Elevation> elevated = m_deps.elevate(
        helper, PrivilegedBatch::helperArguments(
                    script, token, m_deps.batchTimeLimitSeconds, ChildProcess::monotonicMilliseconds(readyBy),
                    m_deps.maxOutputBytes >= 0 ? std::optional<qint64>(m_deps.maxOutputBytes) : std::nullopt));
    if (!elevated)
        co_return elevated.error();
    const PrivilegedBatch::Elevation& elevation = elevated.value();
    for (const QString& argument : elevation.arguments) {
        if (argument.toUtf8().size() > PrivilegedBatch::maxArgumentBytes)
            co_return Failure{PrivilegedHelperError::systemDomain, E2BIG,
                              tr("These commands are too long to run as administrator in one batch.")};
    }
    // The helper ends everything the batch started. It stays in this program's process
    // group, so that it can leave this program's session for one of its own (the leader of
    // a group cannot). Until its first marker (it is ready) it is waited for as long as a
    // person may take to type a password; it is told to go on only while that wait lasts,
    // and runs nothing otherwise. From that marker on it is waited for until the batch's
    // own limit and a grace have passed.
    const int waitSeconds = qMax(m_deps.batchTimeLimitSeconds, 1) + qMax(m_deps.helperGraceSeconds, 0);
    ChildProcess::Limits limits{waitSeconds, m_deps.maxOutputBytes, pipesAfterExitSeconds, false};
    limits.timeLimitFromOutput = PrivilegedBatch::scriptStartText(token).toUtf8();
    limits.startTextBy = readyBy;
    limits.answerToStartText = PrivilegedBatch::goAnswer(mark);
    // The helper stops the batch once its commands printed past the bound; meanwhile the
    // output is read on, each command's markers kept: a command that printed much is never
    // taken for one that did not run, nor one after it.
    limits.standardOutputPast = PrivilegedBatch::markersOf(mark);
    limits.standardErrorPast = PrivilegedBatch::helperWordsPastBound();
    RunNotes notes;
    const Fallible<CommandResult> ran =
        co_await runBounded(elevation.executable, elevation.arguments, limits, &notes);
    if (!ran)
        co_return ran.error();
    // Nothing the helper said is believed unless the seal held until now: had another
    // program reached this process meanwhile, it could have rewritten any of it.
    if (!seal.heldThroughout())
        co_return PrivilegedBatch::untrusted(commands);

    const CommandResult& tool = ran.value();
    if (const std::optional<Failure> refused = PrivilegedBatch::refusal(tool.output, tool.error, mark))
        co_return *refused;
    if (!notes.startTextCame && notes.unheard)
        co_return PrivilegedBatch::notReadyInTime(qMax(m_deps.promptWaitSeconds, 0));
    if (tool.exitCode != 0 && !PrivilegedBatch::scriptStarted(tool.output, token)) {
        if (tool.output.contains(PrivilegedBatch::untrustedHelperMarker()))
            co_return PrivilegedBatch::untrustedHelper(helper);
        co_return PrivilegedBatch::authorizationFailure(elevation, tool.exitCode, tool.error);
    }
    QList<CommandResult> results;
    if (tool.output.contains(PrivilegedBatch::timeOutMarker(mark)))
        results = PrivilegedBatch::parseTimedOutOutput(tool.output, commands, mark, m_deps.batchTimeLimitSeconds);
    else if (tool.output.contains(PrivilegedBatch::outputBoundMarker(mark)))
        results = PrivilegedBatch::parseOutputPastBound(tool.output, commands, mark);
    else if (PrivilegedBatch::stoppedEarly(tool.output, mark))
        results = PrivilegedBatch::parseStoppedOutput(tool.output, commands, mark);
    else
        results = PrivilegedBatch::parseOutput(tool.output, commands.size(), mark);
    results = PrivilegedBatch::withDroppedOutput(std::move(results), tool.output, notes.droppedAt, mark,
                                                 m_deps.maxOutputBytes);
    // A helper that did not end in time: what its output told stands, and the rest is said.
    if (notes.unheard)
        results = PrivilegedBatch::withHelperUnended(std::move(results), tool.output, commands, mark, waitSeconds);
    // A helper that ended unexpectedly: what it had not told of is not known.
    else if (notes.endedUnexpectedly)
        results = PrivilegedBatch::withHelperEnded(std::move(results), tool.output, commands, mark);
    // Processes the helper's stop could not end are named where the user reads the results.
    co_return PrivilegedBatch::withUnended(std::move(results), tool.error);
}

std::optional<QString> PrivilegedHelperManager::withoutAdministratorSteps() const
{
    return PrivilegedBatch::withoutAdministratorSteps(ProcessSeal::start());
}
