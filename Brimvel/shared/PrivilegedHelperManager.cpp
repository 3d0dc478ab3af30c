#include "shared/PrivilegedHelperManager.h"

#include "platform/ChildProcess.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>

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
    notes->outputCut = outcome.outputCut;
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
    co_return result;
}

QCoro::Task<Fallible<QList<CommandResult>>> PrivilegedHelperManager::runPrivilegedCommands(QStringList commands)
{
    if (commands.isEmpty())
        co_return QList<CommandResult>{};

    const QString token = PrivilegedBatch::newToken();
    const QString script = PrivilegedBatch::makeScript(commands, token);
    const QString helper = m_deps.helper();
    const Fallible<PrivilegedBatch::Elevation> elevated =
        m_deps.elevate(helper, PrivilegedBatch::helperArguments(script, token, m_deps.batchTimeLimitSeconds));
    if (!elevated)
        co_return elevated.error();
    const PrivilegedBatch::Elevation& elevation = elevated.value();
    for (const QString& argument : elevation.arguments) {
        if (argument.toUtf8().size() > PrivilegedBatch::maxArgumentBytes)
            co_return Failure{PrivilegedHelperError::systemDomain, E2BIG,
                              tr("These commands are too long to run as administrator in one batch.")};
    }
    // The helper ends everything the batch started; a process group of its own keeps it
    // apart from this program's. Until its first marker (it is ready) it is waited for as
    // long as a person may take to type a password; it is told to go on only while that
    // wait lasts, and runs nothing otherwise. From that marker on it is waited for until the
    // batch's own limit and a grace have passed.
    const int waitSeconds = qMax(m_deps.batchTimeLimitSeconds, 1) + qMax(m_deps.helperGraceSeconds, 0);
    ChildProcess::Limits limits{waitSeconds, m_deps.maxOutputBytes, pipesAfterExitSeconds, true};
    limits.timeLimitFromOutput = PrivilegedBatch::scriptStartText(token).toUtf8();
    limits.startTextWithinSeconds = qMax(m_deps.promptWaitSeconds, 0);
    limits.answerToStartText = PrivilegedBatch::goAnswer();
    RunNotes notes;
    const Fallible<CommandResult> ran =
        co_await runBounded(elevation.executable, elevation.arguments, limits, &notes);
    if (!ran)
        co_return ran.error();

    const CommandResult& tool = ran.value();
    if (const std::optional<Failure> refused = PrivilegedBatch::refusal(tool.output, tool.error, token))
        co_return *refused;
    if (!notes.startTextCame && notes.unheard)
        co_return PrivilegedBatch::notReadyInTime(qMax(m_deps.promptWaitSeconds, 0));
    if (tool.exitCode != 0 && !PrivilegedBatch::scriptStarted(tool.output, token)) {
        if (tool.output.contains(PrivilegedBatch::untrustedHelperMarker()))
            co_return PrivilegedBatch::untrustedHelper(helper);
        co_return PrivilegedBatch::authorizationFailure(elevation, tool.exitCode, tool.error);
    }
    QList<CommandResult> results;
    if (tool.output.contains(PrivilegedBatch::timeOutMarker(token)))
        results = PrivilegedBatch::parseTimedOutOutput(tool.output, commands, token, m_deps.batchTimeLimitSeconds);
    else if (notes.outputCut)
        results = PrivilegedBatch::parseCutOutput(tool.output, commands.size(), token);
    else
        results = PrivilegedBatch::parseOutput(tool.output, commands.size(), token);
    // A helper that did not end in time: what its output told stands, and the rest is said.
    if (notes.unheard)
        results = PrivilegedBatch::withHelperUnended(std::move(results), tool.output, commands, token, waitSeconds);
    // A helper that ended unexpectedly: what it had not told of is not known.
    else if (notes.endedUnexpectedly)
        results = PrivilegedBatch::withHelperEnded(std::move(results), tool.output, commands, token);
    // Processes the helper's stop could not end are named where the user reads the results.
    co_return PrivilegedBatch::withUnended(std::move(results), tool.error);
}
