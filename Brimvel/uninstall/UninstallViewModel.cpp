/*
 * Turns the core's snapshots into rows and texts for the Uninstall view and passes the user's
 * actions to the core. Every core change arrives in coreChanged(), which compares the new snapshot
 * with m_state, rebuilds the rows and then emits the signal. The filter lives only here, on top of
 * the core's search and sorting, and m_shown holds the result that selection by id and by keyboard
 * works on. Actions that start a coroutine drop the returned task, and their progress comes back
 * through the snapshots.
 */
#include "uninstall/UninstallViewModel.h"

#include "design/KeyedRowsModel.h"
#include "platform/PathRoots.h"
#include "shared/Analytics.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"
#include "shared/FunnelEvent.h"
#include "shared/ModuleStateManager.h"
#include "uninstall/AppsFormat.h"

#include <QCoroTask>

namespace {

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

UninstallViewModel::UninstallViewModel(QObject* parent) : UninstallViewModel(Deps{}, parent) {}

UninstallViewModel::UninstallViewModel(Deps deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_rows(new KeyedRowsModel(rowRoles(), "appID", this))
{
    // The core gets a copy of m_deps.core, so its analytics and home have to be filled in before
    // it is built; later changes to m_deps would not reach it.
    if (!m_deps.modules)
        m_deps.modules = &ModuleStateManager::shared();
    if (!m_deps.analytics)
        m_deps.analytics = &Analytics::shared();
    if (!m_deps.core.analytics)
        m_deps.core.analytics = m_deps.analytics;
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTime(); };
    if (m_deps.home.isEmpty())
        m_deps.home = PathRoots::current().home;
    if (m_deps.core.home.isEmpty())
        m_deps.core.home = m_deps.home;

    m_core = std::make_unique<UninstallCore>(m_deps.core);
    // Taken before onChange is set, so the first change is compared with a real snapshot of the
    // core.
    m_state = m_core->state();
    const QPointer<UninstallViewModel> self(this);
    m_core->onChange = [self] {
        if (self)
            self->coreChanged();
    };
    // The handler captures the manager and not the model, so it does not depend on the model being
    // alive.
    ModuleStateManager* const modules = m_deps.modules;
    m_core->onActiveChange = [modules](bool active) {
        if (active)
            modules->setActive(BrimvelModule::uninstall);
        else
            modules->setInactive(BrimvelModule::uninstall);
    };
}

UninstallViewModel::~UninstallViewModel()
{
    // An uninstall still moving items keeps the room busy no longer than its model.
    if (m_core->isUninstalling())
        m_deps.modules->setInactive(BrimvelModule::uninstall);
    // With both handlers cleared, nothing the core still does while it is destroyed calls back
    // into a model that is going away.
    m_core->onChange = nullptr;
    m_core->onActiveChange = nullptr;
}

const QList<QByteArray>& UninstallViewModel::rowRoles()
{
    // These names must match the keys that row() fills in. "appID" is also the key the rows model
    // was constructed with.
    static const QList<QByteArray> roles{"appID",    "name",       "path",    "bundleIdentifier", "detail",
                                         "toolTip", "isUnused", "isSelected", "isFirst"};
    return roles;
}

void UninstallViewModel::coreChanged()
{
    UninstallState next = m_core->state();
    // The core announces some steps that change nothing visible, and the comparison keeps those
    // from rebuilding the rows.
    if (next == m_state)
        return;
    m_state = std::move(next);
    // The rows come first because listeners of stateChanged may call selectedRow(), which needs
    // m_shown and m_state to belong together.
    rebuildRows();
    emit stateChanged();
}

void UninstallViewModel::setSearchText(const QString& text)
{
    // The core's setter stores the text silently, so the change is announced by hand. It then
    // takes the usual path through coreChanged().
    m_core->setSearchText(text);
    if (m_core->onChange)
        m_core->onChange();
}

void UninstallViewModel::setSortBy(SortOption option)
{
    m_core->setSortBy(option);
    if (m_core->onChange)
        m_core->onChange();
}

void UninstallViewModel::setSortByValue(int value)
{
    // The number comes from outside the enum, so it is matched against the known options instead
    // of being cast; an unknown number changes nothing.
    for (const SortOption option : SortOptions::allCases()) {
        if (int(option) == value) {
            setSortBy(option);
            return;
        }
    }
}

void UninstallViewModel::setFilter(AppsFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    // The filter is not part of the core's snapshot, so coreChanged() would see no difference and
    // the rows are rebuilt directly.
    rebuildRows();
    emit filterChanged();
}

void UninstallViewModel::setFilterValue(int value)
{
    for (const AppsFilter filter : AppsFilters::allCases()) {
        if (int(filter) == value) {
            setFilter(filter);
            return;
        }
    }
}

QVariantMap UninstallViewModel::row(const InstalledApp& app, bool first, const QSet<QString>& sharedNames) const
{
    const bool selected = m_state.selectedApp && m_state.selectedApp->id == app.id;
    // An application whose name another one shares (one in each Applications folder) says
    // where it is, on its second line and in its tool tip.
    QString detail = AppsFormat::detail(app);
    QString toolTip = app.name;
    if (sharedNames.contains(app.name.toCaseFolded())) {
        detail = AppsFormat::withFolder(detail, AppsFormat::shownFolder(app, m_deps.home));
        toolTip += u'\n' + DisplayText::path(app.path, PathRoots{m_deps.home, PathRoots::current().root, QString()});
    }
    return {
        {QStringLiteral("appID"), idText(app.id)},
        {QStringLiteral("name"), app.name},
        {QStringLiteral("path"), app.path},
        {QStringLiteral("bundleIdentifier"), app.bundleIdentifier},
        {QStringLiteral("detail"), detail},
        {QStringLiteral("toolTip"), toolTip},
        {QStringLiteral("isUnused"), app.isUnused(m_deps.now())},
        {QStringLiteral("isSelected"), selected},
        {QStringLiteral("isFirst"), first},
    };
}

void UninstallViewModel::rebuildRows()
{
    m_shown = AppsFilters::apply(m_filter, m_core->filteredApps(), m_deps.now());
    QSet<QString> names;
    QSet<QString> sharedNames;
    // Goes through the whole inventory, not only the rows shown, so an application keeps its
    // folder text when its namesake is filtered out. Case is folded: "Notes" and "notes" count as
    // one shared name.
    for (const InstalledApp& app : m_state.apps) {
        const QString name = app.name.toCaseFolded();
        if (names.contains(name))
            sharedNames.insert(name);
        names.insert(name);
    }
    QList<QVariantMap> rows;
    rows.reserve(m_shown.size());
    for (qsizetype index = 0; index < m_shown.size(); ++index)
        rows.append(row(m_shown.at(index), index == 0, sharedNames));
    m_rows->setRows(rows);
    emit rowsChanged();
}

int UninstallViewModel::selectedRow() const
{
    if (!m_state.selectedApp)
        return -1;
    for (qsizetype index = 0; index < m_shown.size(); ++index) {
        if (m_shown.at(index).id == m_state.selectedApp->id)
            return int(index);
    }
    // The selection exists but the search text, the filter or a reload with new ids leaves it
    // without a row.
    return -1;
}

QString UninstallViewModel::selectedID() const
{
    return m_state.selectedApp ? idText(m_state.selectedApp->id) : QString();
}

QString UninstallViewModel::subtitle() const
{
    return AppsFormat::installedCount(m_state.apps.size());
}

QString UninstallViewModel::selectionText() const
{
    return AppsFormat::selection(m_state.selectedApp);
}

QString UninstallViewModel::confirmationMessage() const
{
    if (!m_state.selectedApp)
        return {};
    // Named as the list tells it apart from another of its name: with its folder.
    const InstalledApp& app = *m_state.selectedApp;
    return AppsFormat::confirmation(app, AppsFormat::folderApart(app, m_state.apps, m_deps.home));
}

bool UninstallViewModel::canUninstall() const
{
    // A removal hold does not count here: uninstall() can still be called, moves nothing and
    // explains itself through heldNote.
    return m_state.selectedApp.has_value() && !m_state.isUninstalling && !m_state.isFindingRemnants;
}

QVariant UninstallViewModel::selectedInfo() const
{
    if (!m_state.selectedApp)
        return QVariant();
    return QVariantMap{
        {QStringLiteral("name"), m_state.selectedApp->name},
        {QStringLiteral("bundleIdentifier"), m_state.selectedApp->bundleIdentifier},
        {QStringLiteral("path"), m_state.selectedApp->path},
    };
}

QVariantList UninstallViewModel::remnants() const
{
    QVariantList list;
    if (!m_state.selectedApp)
        return list;
    for (const AppRemnant& remnant : m_state.selectedApp->remnants) {
        list.append(QVariantMap{
            {QStringLiteral("id"), idText(remnant.id)},
            {QStringLiteral("type"), remnant.type},
            {QStringLiteral("sizeText"), ByteCount::fileStyle(remnant.size)},
            {QStringLiteral("path"), remnant.path},
            {QStringLiteral("shortPath"),
             DisplayText::path(remnant.path, PathRoots{m_deps.home, PathRoots::current().root, QString()})},
            {QStringLiteral("asset"), int(AppsRemnantIcon::asset(remnant.type))},
        });
    }
    return list;
}

QVariantList UninstallViewModel::sortOptions() const
{
    QVariantList options;
    for (const SortOption option : SortOptions::allCases())
        options.append(QVariantMap{{QStringLiteral("text"), SortOptions::rawValue(option)},
                                   {QStringLiteral("value"), int(option)}});
    return options;
}

QString UninstallViewModel::sortLabel() const
{
    return SortOptions::rawValue(m_state.sortBy);
}

void UninstallViewModel::load()
{
    if (m_deps.isUnderTest)
        return;
    m_core->loadApps();
}

void UninstallViewModel::select(const QString& appID)
{
    const QUuid id = QUuid::fromString(appID);
    // Only rows in view can be chosen. Text that is not an id parses to a null QUuid, which
    // matches no loaded application.
    for (const InstalledApp& app : std::as_const(m_shown)) {
        if (app.id == id) {
            m_core->selectApp(app);
            // The loop must end here, as selectApp() announces changes before its first wait and
            // that can replace m_shown while it is being walked.
            return;
        }
    }
}

void UninstallViewModel::deselect()
{
    m_core->clearSelection();
    if (m_core->onChange)
        m_core->onChange();
}

// Returns false only when no row is shown, and true also when the selection is already at the
// edge.
bool UninstallViewModel::moveSelection(int step)
{
    const QList<InstalledApp> list = m_shown;
    if (list.isEmpty())
        return false;
    const qsizetype last = list.size() - 1;
    const int current = selectedRow();
    qsizetype target = 0;
    if (current >= 0) {
        // Clamped to the list: with 5 rows, row 3 and a step of 4, the target is 4. From row 4 a
        // further step down gives 4 again, and no new search starts.
        target = std::clamp<qsizetype>(current + step, 0, last);
        if (target == current)
            return true;
    } else {
        // Without a selected row, a step down enters at the first row and a step up at the last; a
        // step of 0 also takes the last.
        target = step < 1 ? last : 0;
    }
    m_core->selectApp(list.at(target));
    return true;
}

void UninstallViewModel::requestUninstall()
{
    // Only reports the tap; nothing moves before confirmUninstall().
    m_deps.analytics->send(FunnelEvent::actionTapped(BrimvelModule::uninstall, QStringLiteral("trash")));
}

void UninstallViewModel::confirmUninstall()
{
    // Needs no checks of its own, as the core returns at once without a selection or during a
    // running uninstall.
    m_core->uninstall();
}
