#pragma once

#include "maintenance/OptimizeState.h"
#include "shared/OptimizeOperation.h"
#include "shared/PrivilegedRunning.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <optional>

class OperationLogger;

// Runs the maintenance catalogue: keeps the operations with the user's selection and
// their results, runs the selected ones (those that need administrator rights first,
// in one batch under one password prompt, then the others one at a time), keeps a
// time-stamped run log and writes one operation-log line per finished operation.
// Lives on the main thread; calls onChange after every change of its state.
//
// A task whose Mac tool this computer lacks is not run (and never asks for a
// password): it fails at once with a sentence that says so.
class OptimizeCore : public QObject {
    Q_OBJECT

public:
    struct Deps {
        PrivilegedRunning* helper = nullptr;             // null: PrivilegedHelperManager::shared()
        std::function<QList<OptimizeOperation>()> catalogue;  // empty: SystemOptimizer::availableOperations
        std::function<QDateTime()> now;                   // empty: the current time
        std::function<bool(const QString& program)> toolExists;  // empty: an executable file at that path
        OperationLogger* logger = nullptr;               // null: OperationLogger::shared()
    };

    explicit OptimizeCore(QObject* parent = nullptr);
    explicit OptimizeCore(Deps deps, QObject* parent = nullptr);

    OptimizeState state() const { return m_state; }
    const QList<OptimizeOperation>& operations() const { return m_state.operations; }
    bool isRunning() const { return m_state.isRunning; }
    bool authorizationFailed() const { return m_state.authorizationFailed; }
    int selectedCount() const { return m_state.selectedCount(); }

    // Selection changes and reset() are refused (ignored) while a run is going, so the
    // results of a run always land on the operations it ran.
    void toggleOperation(const QUuid& id);
    void selectAll();
    void deselectAll();
    // Selects exactly the operations whose name is in the set (exact match).
    void select(const QSet<QString>& names);
    // A fresh catalogue (new ids, nothing selected, all idle), an empty log, no current
    // operation.
    void reset();

    // Runs the selected operations; returns when all are done. Does nothing while a
    // run is going.
    QCoro::Task<> runSelected();

    // A sentence naming the first tool of the operation this computer lacks; nothing when
    // it can run here. A run fails such an operation with this sentence.
    std::optional<QString> missingToolReason(const OptimizeOperation& operation) const;
    // Why this copy of Brimvel runs no administrator steps at all, and how to install one
    // that does (PrivilegedRunning::withoutAdministratorSteps); nothing where it may run them.
    std::optional<QString> withoutAdministratorSteps() const { return m_deps.helper->withoutAdministratorSteps(); }

    // Called after each change of state().
    std::function<void()> onChange;
    // Called with true when a run starts and false when it ends.
    std::function<void(bool)> onActiveChange;

private:
    void changed();
    void setStatus(qsizetype index, const OperationStatus& status);
    void setSelected(qsizetype index, bool selected);
    void setCurrentOperation(const std::optional<QString>& name);
    void appendLog(const QString& message);
    void handleResult(const CommandResult& result, qsizetype index);
    // Marks the operation failed with the text and logs it.
    void fail(qsizetype index, const QString& text);
    void logFinished(qsizetype index);

    Deps m_deps;
    OptimizeState m_state;
};
