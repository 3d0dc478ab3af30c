/*
 * Stands between an OptimizeCore and the room's QML: calls from the room go down to the core, and
 * the core's onChange comes back to coreChanged(), which compares the new state with the mirrored
 * copy, announces it and rebuilds the rows. Selection and results are read from that copy, so what
 * the room shows of them moves with stateChanged. A second callback, onActiveChange, marks the
 * module active or inactive without touching the view model.
 */
#include "maintenance/OptimizeViewModel.h"

#include "design/KeyedRowsModel.h"
#include "maintenance/OptimizeRoom.h"
#include "shared/Analytics.h"
#include "shared/DisplayText.h"
#include "shared/FunnelEvent.h"
#include "shared/ModuleStateManager.h"

#include <QPointer>

namespace {

// The word a row carries in its "status" role. The return after the switch answers for a value
// outside the listed kinds, which reads as idle.
QString statusName(OperationStatus::Kind kind)
{
    switch (kind) {
    case OperationStatus::Kind::idle:
        return QStringLiteral("idle");
    case OperationStatus::Kind::running:
        return QStringLiteral("running");
    case OperationStatus::Kind::success:
        return QStringLiteral("success");
    case OperationStatus::Kind::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("idle");
}

} // namespace

OptimizeViewModel::OptimizeViewModel(QObject* parent) : OptimizeViewModel(OptimizeCore::Deps{}, Deps{}, parent) {}

OptimizeViewModel::OptimizeViewModel(OptimizeCore::Deps coreDeps, Deps deps, QObject* parent)
    : QObject(parent), m_core(std::make_unique<OptimizeCore>(std::move(coreDeps))), m_deps(deps),
      m_rows(new KeyedRowsModel(rowRoles(), "operationID", this))
{
    if (!m_deps.analytics)
        m_deps.analytics = &Analytics::shared();
    if (!m_deps.modules)
        m_deps.modules = &ModuleStateManager::shared();
    // The first state is taken and its rows built before the callbacks are set, so the model is
    // complete once constructed, without waiting for a change.
    m_state = m_core->state();
    rebuildRows();
    // A guarded pointer turns null when the view model is destroyed, so a late call does nothing.
    QPointer<OptimizeViewModel> self(this);
    m_core->onChange = [self] {
        if (self)
            self->coreChanged();
    };
    // The callback captures the manager, not the view model: marking the module needs nothing
    // else.
    ModuleStateManager* modules = m_deps.modules;
    m_core->onActiveChange = [modules](bool active) {
        if (active)
            modules->setActive(BrimvelModule::optimize);
        else
            modules->setInactive(BrimvelModule::optimize);
    };
}

OptimizeViewModel::~OptimizeViewModel()
{
    // The core is destroyed with the members, after this body; with the callbacks cleared first,
    // nothing it does while ending reaches a view model half gone.
    m_core->onChange = nullptr;
    m_core->onActiveChange = nullptr;
    // A run still going ends with the core, which then never says so: the room is no
    // longer busy.
    if (m_core->isRunning())
        m_deps.modules->setInactive(BrimvelModule::optimize);
}

const QList<QByteArray>& OptimizeViewModel::rowRoles()
{
    static const QList<QByteArray> roles{"operationID", "name",       "description", "requiresAuth", "isSelected",
                                         "status",      "statusText", "asset",       "isFirst"};
    return roles;
}

void OptimizeViewModel::coreChanged()
{
    const OptimizeState next = m_core->state();
    // A report that leaves the state equal to the copy ends here, with no signal and no
    // rebuilding.
    if (next == m_state)
        return;
    // Stored before the signal, so that a handler reading the properties gets the new values. The
    // rows follow the signal: a directly connected handler still finds the old ones.
    m_state = next;
    emit stateChanged();
    rebuildRows();
}

void OptimizeViewModel::rebuildRows()
{
    QList<QVariantMap> rows;
    rows.reserve(m_state.operations.size());
    for (qsizetype index = 0; index < m_state.operations.size(); ++index) {
        const OptimizeOperation& operation = m_state.operations.at(index);
        // The keys are the names in rowRoles(). The id goes out without braces, and
        // toggleOperation() parses that text back.
        rows.append({
            {QStringLiteral("operationID"), operation.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("name"), operation.name},
            {QStringLiteral("description"), operation.description},
            {QStringLiteral("requiresAuth"), operation.requiresAuth},
            {QStringLiteral("isSelected"), operation.isSelected},
            {QStringLiteral("status"), statusName(operation.status.kind())},
            {QStringLiteral("statusText"), operation.status.text()},
            {QStringLiteral("asset"), int(OptimizeTaskIcon::asset(operation.name))},
            {QStringLiteral("isFirst"), index == 0},
        });
    }
    m_rows->setRows(rows);
}

int OptimizeViewModel::outcome() const
{
    const std::optional<LuminousStateKind> result = OptimizeRoom::outcome(m_state.operations);
    return result ? int(*result) : -1;
}

bool OptimizeViewModel::needsAdministrator() const
{
    // Only selected operations count here, while administratorStepsNote() looks at the whole
    // catalogue.
    return std::any_of(m_state.operations.begin(), m_state.operations.end(),
                       [](const OptimizeOperation& operation) { return operation.isSelected && operation.requiresAuth; });
}

QString OptimizeViewModel::administratorStepsNote() const
{
    const bool asks = std::any_of(m_state.operations.begin(), m_state.operations.end(),
                                  [](const OptimizeOperation& operation) { return operation.requiresAuth; });
    return asks ? m_core->withoutAdministratorSteps().value_or(QString()) : QString();
}

QString OptimizeViewModel::lockText() const
{
    // The optional serves as a yes or no: a sentence present means this copy runs no administrator
    // steps.
    return m_core->withoutAdministratorSteps() ? tr("Needs an administrator step, which this copy of Brimvel does not run")
                                               : tr("Touch ID or password will be required");
}

void OptimizeViewModel::toggleOperation(const QString& id)
{
    m_core->toggleOperation(QUuid::fromString(id));
}

void OptimizeViewModel::selectAll()
{
    m_core->selectAll();
}

void OptimizeViewModel::deselectAll()
{
    m_core->deselectAll();
}

void OptimizeViewModel::reset()
{
    m_core->reset();
}

void OptimizeViewModel::runSelected()
{
    // Checked before the event is sent, so a tap that starts no run is not counted as one.
    if (m_core->isRunning() || m_core->selectedCount() == 0)
        return;
    m_deps.analytics->send(FunnelEvent::actionTapped(BrimvelModule::optimize, QStringLiteral("run")));
    m_core->runSelected();
}

QString OptimizeViewModel::selectedCountText(int count)
{
    return DisplayText::counted(count, tr("%1 operation selected"), tr("%1 operations selected"));
}
