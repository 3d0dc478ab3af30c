/*
 * Keeps one state of operations, selection, log and progress, and drives a run through it. A run
 * marks the selected operations as running, sends the privileged ones to the helper as one batch,
 * then awaits the direct ones in turn. Outcomes become a status and a line of the run log, then a
 * line of the operation log, which reads that status back. Operations are addressed by index
 * throughout, which holds because the list is not replaced while isRunning is set.
 */
#include "maintenance/OptimizeCore.h"

#include "maintenance/SystemOptimizer.h"
#include "platform/PathStatus.h"
#include "shared/OperationLogger.h"
#include "shared/PrivilegedHelperManager.h"

#include <QLocale>
#include <QPointer>

int OptimizeState::selectedCount() const
{
    return int(std::count_if(operations.begin(), operations.end(),
                             [](const OptimizeOperation& operation) { return operation.isSelected; }));
}

QVariantList OptimizeState::operationValues() const
{
    QVariantList values;
    values.reserve(operations.size());
    for (const OptimizeOperation& operation : operations)
        values.append(QVariant::fromValue(operation));
    return values;
}

OptimizeCore::OptimizeCore(QObject* parent) : OptimizeCore(Deps{}, parent) {}

OptimizeCore::OptimizeCore(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    // Empty dependencies are filled in here once, so the other methods call them without a check.
    if (!m_deps.helper)
        m_deps.helper = &PrivilegedHelperManager::shared();
    if (!m_deps.catalogue)
        m_deps.catalogue = [] { return SystemOptimizer::availableOperations(); };
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTime(); };
    if (!m_deps.toolExists)
        m_deps.toolExists = PathStatus::isExecutableFile;
    if (!m_deps.logger)
        m_deps.logger = &OperationLogger::shared();
    // Comes after the defaults, since the catalogue may be one of them. No onChange call is
    // needed: nobody can have set the callback yet.
    m_state.operations = m_deps.catalogue();
}

void OptimizeCore::changed()
{
    if (onChange)
        onChange();
}

void OptimizeCore::setStatus(qsizetype index, const OperationStatus& status)
{
    m_state.operations[index].status = status;
    changed();
}

// One element at a time through operator[]: the state may be shared with a snapshot
// taken in onChange, and a reference kept across that call would write into both.
void OptimizeCore::setSelected(qsizetype index, bool selected)
{
    m_state.operations[index].isSelected = selected;
    changed();
}

void OptimizeCore::setCurrentOperation(const std::optional<QString>& name)
{
    m_state.currentOperation = name;
    changed();
}

void OptimizeCore::toggleOperation(const QUuid& id)
{
    if (m_state.isRunning)
        return;
    // An id that is not in the list, such as one from before a reset(), changes nothing and calls
    // no onChange.
    for (qsizetype index = 0; index < m_state.operations.size(); ++index) {
        if (m_state.operations.at(index).id == id) {
            setSelected(index, !m_state.operations.at(index).isSelected);
            return;
        }
    }
}

void OptimizeCore::selectAll()
{
    if (m_state.isRunning)
        return;
    // onChange runs once per operation, so a listener sees the selection grow step by step: eight
    // operations give eight calls.
    for (qsizetype index = 0; index < m_state.operations.size(); ++index)
        setSelected(index, true);
}

void OptimizeCore::deselectAll()
{
    if (m_state.isRunning)
        return;
    for (qsizetype index = 0; index < m_state.operations.size(); ++index)
        setSelected(index, false);
}

void OptimizeCore::select(const QSet<QString>& names)
{
    if (m_state.isRunning)
        return;
    // Operations outside the set are deselected, so an empty set clears the selection. Names that
    // match no operation are ignored.
    for (qsizetype index = 0; index < m_state.operations.size(); ++index)
        setSelected(index, names.contains(m_state.operations.at(index).name));
}

void OptimizeCore::reset()
{
    if (m_state.isRunning)
        return;
    // The new list may differ in length and ids, so indexes and ids held from before no longer
    // apply.
    m_state.operations = m_deps.catalogue();
    changed();
    m_state.logOutput.clear();
    changed();
    setCurrentOperation(std::nullopt);
}

void OptimizeCore::appendLog(const QString& message)
{
    // The C locale keeps the stamp the same in every user language: five past nine gives
    // "[09:05:00] " before the message.
    const QString time = QLocale::c().toString(m_deps.now().time(), QStringLiteral("HH:mm:ss"));
    m_state.logOutput.append(u'[' + time + QStringLiteral("] ") + message);
    changed();
}

void OptimizeCore::handleResult(const CommandResult& result, qsizetype index)
{
    // A copy of the name, because setStatus() below writes to the list and calls out through
    // onChange before the name is used.
    const QString name = m_state.operations.at(index).name;
    // The exit code alone decides. A zero exit with blank output shows the stock sentence and logs
    // only the Success line; otherwise the trimmed output becomes both the status text and a
    // second log line.
    if (result.exitCode == 0) {
        const QString output = result.output.trimmed();
        setStatus(index, OperationStatus::success(output.isEmpty() ? tr("Completed successfully") : output));
        appendLog(u'[' + name + QStringLiteral("] Success"));
        if (!output.isEmpty())
            appendLog(output);
        return;
    }
    // Only the error text explains a failure; normal output is not shown. With exit code 2 and a
    // blank error the status reads "Exit code 2".
    QString text = result.error.trimmed();
    if (text.isEmpty())
        text = tr("Exit code %1").arg(result.exitCode);
    fail(index, text);
}

void OptimizeCore::fail(qsizetype index, const QString& text)
{
    setStatus(index, OperationStatus::failed(text));
    appendLog(u'[' + m_state.operations.at(index).name + QStringLiteral("] Failed: ") + text);
}

void OptimizeCore::logFinished(qsizetype index)
{
    // Reads the outcome from the status, so it must follow the call that sets it. An operation
    // still idle or running would be logged as Unknown.
    const OptimizeOperation& operation = m_state.operations.at(index);
    QString result;
    switch (operation.status.kind()) {
    case OperationStatus::Kind::success:
        result = QStringLiteral("Success");
        break;
    case OperationStatus::Kind::failed:
        result = QStringLiteral("Failed: ") + operation.status.text();
        break;
    case OperationStatus::Kind::idle:
    case OperationStatus::Kind::running:
        result = QStringLiteral("Unknown");
        break;
    }
    // The log's every line has its count and size: a task counts as the one item it ran.
    m_deps.logger->log(QStringLiteral("Optimize"), operation.name, 1, 0, result);
}

std::optional<QString> OptimizeCore::missingToolReason(const OptimizeOperation& operation) const
{
    for (const QString& tool : SystemOptimizer::requiredTools(operation)) {
        if (!m_deps.toolExists(tool)) {
            // The sentence shows just the last part of the path: "/usr/bin/tool" becomes "tool".
            // The search ends at the first tool missing.
            const QString name = tool.section(u'/', -1);
            return tr("%1 isn't available on this computer, so this task can't run here.").arg(name);
        }
    }
    return std::nullopt;
}

QCoro::Task<> OptimizeCore::runSelected()
{
    if (m_state.isRunning)
        co_return;
    // This object may be destroyed while a command is awaited. The pointer lives in the coroutine
    // and turns null then, so it is checked after each co_await before any member is touched.
    const QPointer<OptimizeCore> self(this);

    // Set before the first suspension, so a second call returns at once and the indexes collected
    // below stay valid.
    m_state.isRunning = true;
    changed();
    m_state.authorizationFailed = false;
    changed();
    m_state.logOutput.clear();
    changed();
    if (onActiveChange)
        onActiveChange(true);

    QList<qsizetype> privileged;
    QList<qsizetype> direct;
    for (qsizetype index = 0; index < m_state.operations.size(); ++index) {
        if (!m_state.operations.at(index).isSelected)
            continue;
        // Every selected operation shows as running from here, including those still waiting their
        // turn.
        setStatus(index, OperationStatus::running());
        (m_state.operations.at(index).requiresAuth ? privileged : direct).append(index);
    }

    // Tasks this computer cannot run fail here and stay out of the batch, so the
    // password is asked only for work that can happen.
    QList<qsizetype> batch;
    for (const qsizetype index : std::as_const(privileged)) {
        if (const std::optional<QString> reason = missingToolReason(m_state.operations.at(index))) {
            setCurrentOperation(m_state.operations.at(index).name);
            fail(index, *reason);
            logFinished(index);
        } else {
            batch.append(index);
        }
    }

    // With no privileged task left to run, the helper is not called for a batch and no
    // authorization is requested.
    if (!batch.isEmpty()) {
        appendLog(QStringLiteral("Requesting administrator authorization..."));
        setCurrentOperation(QStringLiteral("Authorization"));
        QStringList lines;
        for (const qsizetype index : std::as_const(batch))
            lines.append(m_state.operations.at(index).shellCommand());
        const Fallible<QList<CommandResult>> results = co_await m_deps.helper->runPrivilegedCommands(lines);
        if (!self)
            co_return;
        if (results) {
            for (qsizetype k = 0; k < batch.size(); ++k) {
                const qsizetype index = batch.at(k);
                setCurrentOperation(m_state.operations.at(index).name);
                // Results match the batch by position. For batch indexes 0 and 3 with a single
                // result, operation 0 gets it and operation 3 fails with "Missing result".
                const CommandResult result = k < results.value().size()
                                                 ? results.value().at(k)
                                                 : CommandResult{-1, QString(), QStringLiteral("Missing result")};
                handleResult(result, index);
                logFinished(index);
            }
        } else {
            const QString description = results.error().localizedDescription;
            // One error covers the whole batch: the run log gets a single line, while each
            // operation gets the failed status and its own operation-log line. The direct
            // operations below still run.
            m_state.authorizationFailed = true;
            changed();
            appendLog(QStringLiteral("Authorization failed: ") + description);
            for (const qsizetype index : std::as_const(batch)) {
                setStatus(index, OperationStatus::failed(description));
                logFinished(index);
            }
        }
    }

    for (const qsizetype index : std::as_const(direct)) {
        // A copy, so the name, command and arguments stay valid across the onChange calls and the
        // await, whatever happens to the list.
        const OptimizeOperation operation = m_state.operations.at(index);
        setCurrentOperation(operation.name);
        if (const std::optional<QString> reason = missingToolReason(operation)) {
            fail(index, *reason);
            logFinished(index);
            continue;
        }
        appendLog(u'[' + operation.name + QStringLiteral("] Starting..."));
        const Fallible<CommandResult> result = co_await m_deps.helper->runCommand(operation.command, operation.arguments);
        if (!self)
            co_return;
        if (result)
            handleResult(result.value(), index);
        else
            fail(index, result.error().localizedDescription);
        logFinished(index);
    }

    setCurrentOperation(std::nullopt);
    // Cleared before onActiveChange(false), so that listener already finds selection changes and
    // reset() accepted.
    m_state.isRunning = false;
    changed();
    if (onActiveChange)
        onActiveChange(false);
    appendLog(QStringLiteral("--- All operations complete ---"));
}
