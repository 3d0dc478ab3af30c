/*
 * Takes an application from the inventory to the Trash through three coroutines that hand the slow
 * file work to the shared WorkPool and store the results when they resume. loadApps() fills m_apps
 * and m_targets, selectApp() adds the leftovers with their targets, and uninstall() passes both to
 * the service and then loads again. m_targets is keyed by the ids in those lists, so the two have
 * to be replaced together. After a co_await, members are touched only once a QPointer shows that
 * the core still exists. forgetRemoved() and forgetProtected() edit the same lists when a notice
 * arrives, and store the news for a load or search still running.
 */
#include "uninstall/UninstallCore.h"

#include "platform/PathRoots.h"

#include "platform/WorkPool.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/FunnelEvent.h"
#include "shared/OperationLogger.h"
#include "shared/ProtectedPaths.h"
#include "shared/RemovalHold.h"
#include "shared/RemovalText.h"
#include "shared/TextOrder.h"
#include "uninstall/AppsFormat.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

namespace {

// Like the two functions below, this takes the service as a shared pointer by value, so the
// service outlives the core if the room is left while the worker thread is busy.
QList<AppUninstaller::InventoryEntry> collectWith(std::shared_ptr<AppUninstaller> service)
{
    return service->collectAppPaths();
}

QList<AppUninstaller::FoundRemnant> findWith(std::shared_ptr<AppUninstaller> service, QString bundleId,
                                             QStringList whitelist)
{
    return service->findRemnants(bundleId, whitelist);
}

AppUninstaller::Outcome moveWith(std::shared_ptr<AppUninstaller> service, InstalledApp app,
                                  QHash<QUuid, RemovalTarget> targets)
{
    return service->moveToTrash(app, targets);
}

// The operation log takes signed byte totals.
qint64 logBytes(quint64 bytes)
{
    // A plain cast of a value above the signed maximum would turn negative, so such a total is
    // logged as the maximum.
    return bytes > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(bytes);
}

// A strict ordering, as std::stable_sort requires: two missing dates are not earlier than one
// another and so count as equal, and a missing date comes before any real one.
bool earlier(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    // A missing date counts as the most distant past.
    if (!a)
        return b.has_value();
    if (!b)
        return false;
    return *a < *b;
}

} // namespace

UninstallCore::UninstallCore(QObject* parent) : UninstallCore(Deps{}, parent) {}

// Each dependency left empty gets its shared default before anything is connected, so the rest of
// the class uses these pointers without testing them. Injected objects are held as raw pointers,
// apart from the service, and must outlive the core.
UninstallCore::UninstallCore(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.service)
        m_deps.service = std::make_shared<AppUninstaller>();
    if (!m_deps.whitelist)
        m_deps.whitelist = [] { return AppSettings::shared().protectedPathsNow(); };
    if (!m_deps.hold)
        m_deps.hold = &RemovalHold::shared();
    if (!m_deps.logger)
        m_deps.logger = &OperationLogger::shared();
    if (!m_deps.analytics)
        m_deps.analytics = &Analytics::shared();
    if (!m_deps.notice)
        m_deps.notice = &RemovalNotice::shared();
    connect(m_deps.notice, &RemovalNotice::itemsRemoved, this, &UninstallCore::forgetRemoved);
    if (!m_deps.protectedPaths)
        m_deps.protectedPaths = &ProtectedPathsNotice::shared();
    connect(m_deps.protectedPaths, &ProtectedPathsNotice::protectedPathsChanged, this,
            &UninstallCore::forgetProtected);
    // follow() gets the current note and returns the one to show now, so a note set by a refused
    // uninstall is brought up to date when the hold changes. The announcement is needed even if
    // the note stays the same, because state() also reads the hold's sentence.
    connect(m_deps.hold, &RemovalHold::changed, this, [this] {
        m_heldNote = m_deps.hold->follow(m_heldNote);
        changed();
    });
}

namespace {

// Drops the removed leftovers of the application; true when any went.
bool dropRemnants(InstalledApp& app, const RemovedItems& removed, bool shrink)
{
    const auto path = [](const AppRemnant& remnant) -> const QString& { return remnant.path; };
    const auto size = [](AppRemnant& remnant) -> quint64& { return remnant.size; };
    // With shrink set, a leftover that stays also has its size adjusted for what was removed
    // inside it; otherwise only the covered leftovers go and the sizes stand.
    return shrink ? removed.dropAndShrink(app.remnants, path, size) : removed.dropCovered(app.remnants, path);
}

// What an uninstall leaves in place for the protected paths: a leftover a protected path
// begins with (as text), or one the protected paths keep with links resolved: protected,
// inside a protected folder, or holding a protected path (ProtectedCover::keeps).
bool keptFromUninstall(const AppRemnant& remnant, const ProtectedCover& cover)
{
    // The two tests differ: the first compares the path as written, the second resolves links.
    // Either one is enough to keep the leftover.
    return ProtectedPaths::hasTextPrefix(remnant.path, cover.paths()) || cover.keeps(remnant.path);
}

// Drops the leftovers the protected paths keep; true when any went.
bool dropKeptRemnants(QList<AppRemnant>& remnants, const ProtectedCover& cover)
{
    return remnants.removeIf([&cover](const AppRemnant& remnant) { return keptFromUninstall(remnant, cover); }) > 0;
}

} // namespace

// Edits both the listed applications and m_selectedApp, which is a separate copy with its own
// leftovers. Targets of dropped leftovers may stay in m_targets without effect, as uninstall()
// picks targets by the leftovers still in the selection.
void UninstallCore::forgetProtected(const ProtectedCover& cover)
{
    // The newest cover replaces an earlier one, unlike removals, which add up: the protected paths
    // arrive as a full list each time.
    if (m_isFindingRemnants)
        m_protectedDuringSearch = cover;
    bool any = false;
    // The call stands left of the || so that it runs for every application; with any first, the
    // loop would stop dropping after the first hit.
    for (InstalledApp& app : m_apps)
        any = dropKeptRemnants(app.remnants, cover) || any;
    if (m_selectedApp)
        any = dropKeptRemnants(m_selectedApp->remnants, cover) || any;
    if (any)
        changed();
}

// Applies a removal to the inventory, to the leftovers of each application and to the selection's
// own copy. One announcement at the end covers all of it, and none is made when no entry was
// dropped or shrunk.
void UninstallCore::forgetRemoved(const RemovedItems& removed)
{
    // The running load or search may have seen the items before they went, so the removals are
    // gathered here and taken out of its result when it arrives.
    if (m_isLoading)
        m_removedDuringLoad = m_removedDuringLoad.joined(removed);
    if (m_isFindingRemnants)
        m_removedDuringSearch = m_removedDuringSearch.joined(removed);
    const auto appPath = [](const InstalledApp& app) -> const QString& { return app.path; };
    const auto appSize = [](InstalledApp& app) -> quint64& { return app.size; };
    bool any = removed.dropAndShrink(m_apps, appPath, appSize);
    for (InstalledApp& app : m_apps)
        any = dropRemnants(app, removed, true) || any;
    if (m_selectedApp) {
        // The bundle itself is gone, so the selection has nothing left to uninstall.
        // clearSelection() also drops a search in progress.
        if (removed.covers(m_selectedApp->path)) {
            clearSelection();
            any = true;
        } else {
            any = dropRemnants(*m_selectedApp, removed, true) || any;
            // The sizes are unsigned, so the subtraction is capped at what is there: with 100
            // bytes recorded and 120 removed inside, the size becomes 0 instead of wrapping round
            // to a huge number.
            m_selectedApp->size -= std::min(m_selectedApp->size, removed.bytesInside(m_selectedApp->path));
        }
    }
    if (any)
        changed();
}

UninstallCore::~UninstallCore() = default;

void UninstallCore::changed()
{
    if (onChange)
        onChange();
}

UninstallState UninstallCore::state() const
{
    UninstallState state;
    state.apps = m_apps;
    state.selectedApp = m_selectedApp;
    state.isLoading = m_isLoading;
    state.searchText = m_searchText;
    state.sortBy = m_sortBy;
    state.uninstallError = m_uninstallError;
    state.uninstallResult = m_uninstallResult;
    state.isUninstalling = m_isUninstalling;
    state.isFindingRemnants = m_isFindingRemnants;
    // Read from the hold at each snapshot and not stored in the core, which is why a change of the
    // hold has to be announced.
    state.removalHold = m_deps.hold->sentence().value_or(QString());
    state.heldNote = m_heldNote;
    return state;
}

QString UninstallCore::nameForLog(const QString& name)
{
    QString cleaned;
    cleaned.reserve(name.size());
    // Line breaks and tabs are control characters too, so a name cannot split its log entry: "My",
    // a line break and "App" come out as "MyApp".
    for (const QChar character : name) {
        if (character.category() != QChar::Other_Control)
            cleaned.append(character);
    }
    return cleaned;
}

QList<InstalledApp> UninstallCore::filteredApps() const
{
    QList<InstalledApp> kept;
    if (m_searchText.isEmpty()) {
        kept = m_apps;
    } else {
        const QString query = m_searchText.toLower();
        for (const InstalledApp& app : m_apps) {
            if (app.name.toLower().contains(query) || app.bundleIdentifier.toLower().contains(query))
                kept.append(app);
        }
    }
    switch (m_sortBy) {
    case SortOption::size:
        // Stable sorting leaves applications of equal size in the order of m_apps; the other two
        // orders treat their ties the same way.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const InstalledApp& a, const InstalledApp& b) { return a.size > b.size; });
        break;
    case SortOption::name:
        std::stable_sort(kept.begin(), kept.end(), [](const InstalledApp& a, const InstalledApp& b) {
            return TextOrder::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
        });
        break;
    case SortOption::lastUsed:
        std::stable_sort(kept.begin(), kept.end(),
                         [](const InstalledApp& a, const InstalledApp& b) { return earlier(a.lastOpened, b.lastOpened); });
        break;
    }
    return kept;
}

void UninstallCore::clearSelection()
{
    m_selectedApp.reset();
    // Raising the number makes a running selectApp() return at its check after the wait. That
    // search then never reaches its own reset of m_isFindingRemnants, so the flag is cleared here.
    ++m_selectGeneration;
    m_isFindingRemnants = false;
}

// Reads the inventory on the pool, then measures the applications one after another, and replaces
// m_apps only when all sizes are known. Until then the old list stays in view with m_isLoading
// set.
QCoro::Task<> UninstallCore::loadApps()
{
    const QPointer<UninstallCore> self(this);
    // Only the load holding the newest number may store its result. If a second load starts while
    // the first waits, the first finds 1 against 2 and returns, leaving m_isLoading for the second
    // to clear.
    const quint64 generation = ++m_loadGeneration;
    m_isLoading = true;
    m_removedDuringLoad = {};
    changed();

    const std::shared_ptr<AppUninstaller> service = m_deps.service;
    auto future = QtConcurrent::run(&WorkPool::shared(), &collectWith, service);
    const QList<AppUninstaller::InventoryEntry> entries = co_await future;
    if (!self || generation != m_loadGeneration)
        co_return;

    QList<InstalledApp> apps;
    QHash<QUuid, RemovalTarget> targets;
    apps.reserve(entries.size());
    for (const AppUninstaller::InventoryEntry& entry : entries) {
        const quint64 size = co_await service->appSize(entry.path);
        // Left, or overtaken by a newer load: the rest is not measured.
        if (!self || generation != m_loadGeneration)
            co_return;
        InstalledApp app;
        // Each load makes new ids, so an id kept from an earlier list matches no entry of the new
        // one. That is why the selection's targets are carried over separately below.
        app.id = QUuid::createUuid();
        app.name = entry.name;
        app.bundleIdentifier = entry.bundleId;
        app.path = entry.path;
        app.iconData.reset();
        app.size = size;
        app.lastOpened = entry.lastOpened;
        app.remnants.clear();
        targets.insert(app.id, entry.target);
        apps.append(std::move(app));
    }

    // The selection outlives a reload, and so does the place its bundle was found in.
    if (m_selectedApp && m_targets.contains(m_selectedApp->id))
        targets.insert(m_selectedApp->id, m_targets.value(m_selectedApp->id));
    for (const AppRemnant& remnant : m_selectedApp ? m_selectedApp->remnants : QList<AppRemnant>()) {
        if (m_targets.contains(remnant.id))
            targets.insert(remnant.id, m_targets.value(remnant.id));
    }
    // What a room removed while the inventory was read is not listed again.
    m_removedDuringLoad.dropCovered(apps, [](const InstalledApp& app) -> const QString& { return app.path; });
    m_removedDuringLoad = {};
    // The new targets are stored together with the list whose ids they belong to, and before the
    // announcement, so a listener that selects an entry finds its target.
    m_targets = std::move(targets);
    m_apps = std::move(apps);
    changed();
    m_isLoading = false;
    changed();
}

QCoro::Task<> UninstallCore::reload()
{
    co_await loadApps();
}

// The application is taken by value because the coroutine runs on after the caller's list may have
// been rebuilt. The previous selection stays in place until the search ends, with
// m_isFindingRemnants telling that it is about to change.
QCoro::Task<> UninstallCore::selectApp(InstalledApp app)
{
    // The selection stays what it is while its uninstall runs.
    if (m_isUninstalling)
        co_return;
    const QPointer<UninstallCore> self(this);
    m_uninstallError.reset();
    m_uninstallResult.reset();
    changed();

    const quint64 generation = ++m_selectGeneration;
    m_isFindingRemnants = true;
    m_removedDuringSearch = {};
    m_protectedDuringSearch.reset();
    changed();
    const std::shared_ptr<AppUninstaller> service = m_deps.service;
    // When the paths cannot be read just now, m_protectedRead keeps the list read last and the
    // search goes on with that. uninstall() is stricter and refuses in the same case.
    if (std::optional<QStringList> read = m_deps.whitelist())
        m_protectedRead = std::move(*read);
    auto future = QtConcurrent::run(&WorkPool::shared(), &findWith, service, app.bundleIdentifier, m_protectedRead);
    const QList<AppUninstaller::FoundRemnant> found = co_await future;
    if (!self || generation != m_selectGeneration)
        co_return;
    m_isFindingRemnants = false;

    QList<AppRemnant> remnants;
    remnants.reserve(found.size());
    // Only the bundles and the leftovers of this selection keep their places.
    QHash<QUuid, RemovalTarget> targets;
    // Rebuilt from the current m_apps after the wait, so a load that finished during the search is
    // taken into account, and the targets of the previous selection's leftovers drop out.
    for (const InstalledApp& listed : std::as_const(m_apps)) {
        if (m_targets.contains(listed.id))
            targets.insert(listed.id, m_targets.value(listed.id));
    }
    // The chosen application may no longer be in m_apps under this id if the inventory was loaded
    // again, yet its bundle still needs a target.
    if (m_targets.contains(app.id))
        targets.insert(app.id, m_targets.value(app.id));
    for (const AppUninstaller::FoundRemnant& remnant : found) {
        // What a room removed while the search ran is not offered again.
        if (m_removedDuringSearch.covers(remnant.remnant.path))
            continue;
        // Nor what the protected paths came to keep meanwhile (the settings read at last).
        if (m_protectedDuringSearch && keptFromUninstall(remnant.remnant, *m_protectedDuringSearch))
            continue;
        remnants.append(remnant.remnant);
        targets.insert(remnant.remnant.id, remnant.target);
    }
    m_removedDuringSearch = {};
    m_protectedDuringSearch.reset();
    m_targets = std::move(targets);

    // Found by id in the list as it is now. If a reload has replaced the entry, the application
    // passed in becomes the selection with its new leftovers, and the list stays as it is.
    const auto listed = std::find_if(m_apps.begin(), m_apps.end(),
                                     [&app](const InstalledApp& candidate) { return candidate.id == app.id; });
    if (listed != m_apps.end()) {
        listed->remnants = remnants;
        changed();
        m_selectedApp = *listed;
        changed();
    } else {
        app.remnants = remnants;
        m_selectedApp = std::move(app);
        changed();
    }
}

// Passes the hold and the protected paths first, then moves a private copy of the selection on the
// pool and reports one of three ends: all moved, the bundle not moved, or the bundle moved with
// some leftovers staying. Only the second keeps the selection and skips the reload.
QCoro::Task<> UninstallCore::uninstall()
{
    if (!m_selectedApp || m_isUninstalling)
        co_return;
    if (const std::optional<QString> held = m_deps.hold->sentence()) {
        // Nothing moves, and the selection stays for when the hold lifts.
        m_uninstallError.reset();
        m_uninstallResult.reset();
        m_heldNote = *held;
        changed();
        co_return;
    }
    m_heldNote.clear();
    const QPointer<UninstallCore> self(this);
    // A leftover protected since the search (here or in another instance) stays.
    InstalledApp app = *m_selectedApp;
    const std::optional<QStringList> read = m_deps.whitelist();
    if (!read) {
        // Protected paths that cannot be read just then hold the uninstall too.
        m_uninstallError.reset();
        m_uninstallResult.reset();
        m_heldNote = m_deps.hold->unreadSentence();
        changed();
        co_return;
    }
    m_protectedRead = *read;
    // Compared with the count after the drop: of 5 leftovers with 2 now protected, 3 are moved and
    // kept is 2, which the log and the result sentence mention.
    const qsizetype listed = app.remnants.size();
    dropKeptRemnants(app.remnants, ProtectedCover(*read));
    const int kept = int(listed - app.remnants.size());
    // A leftover search still running is for another application: its result is dropped.
    ++m_selectGeneration;
    m_isFindingRemnants = false;
    // Set before the first wait, so that a second uninstall() or a selectApp() called while the
    // items move returns at once.
    m_isUninstalling = true;
    if (onActiveChange)
        onActiveChange(true);
    m_uninstallError.reset();
    m_uninstallResult.reset();
    changed();

    // Holds only what this uninstall may move: the bundle and the leftovers that passed the check
    // above. An id without a recorded target gets a default-constructed one.
    QHash<QUuid, RemovalTarget> targets;
    targets.insert(app.id, m_targets.value(app.id));
    for (const AppRemnant& remnant : app.remnants)
        targets.insert(remnant.id, m_targets.value(remnant.id));

    // What the log and the event need, in case the room is left while the items move.
    OperationLogger* const logger = m_deps.logger;
    Analytics* const analytics = m_deps.analytics;
    const QString logName = nameForLog(app.name);
    // Named as the list tells it apart from another of its name: with its folder.
    const QString folder =
        AppsFormat::folderApart(app, m_apps, m_deps.home.isEmpty() ? PathRoots::current().home : m_deps.home);

    RemovalNotice* const notice = m_deps.notice;
    auto future = QtConcurrent::run(&WorkPool::shared(), &moveWith, m_deps.service, app, targets);
    // The core may be gone from here on, so only locals are used until self is tested. The log
    // line and the event are written before that test, so a finished move is recorded even if the
    // room was left.
    const AppUninstaller::Outcome outcome = co_await future;
    // Every room hears of what left, also when the room has been left meanwhile.
    notice->tell(RemovedItems(outcome.left));

    if (!outcome.failure) {
        const quint64 total = app.totalSize();
        // The bundle counts as one item beside its leftovers: 3 leftovers give 4.
        const int moved = int(app.remnants.size()) + 1;
        logger->log(QStringLiteral("Uninstall"), QStringLiteral("Uninstalled ") + logName, app.remnants.size() + 1,
                    logBytes(total), RemovalText::withKept(QStringLiteral("Success"), moved, 0, 0, kept));
        analytics->send(FunnelEvent::cleanCompleted(BrimvelModule::uninstall, total));
        if (!self)
            co_return;
        m_uninstallResult = kept > 0 ? AppsFormat::result(app, folder) + u' ' + RemovalText::protectedKept(kept)
                                     : AppsFormat::result(app, folder);
        m_selectedApp.reset();
        changed();
    } else {
        const QString description = SafeRemoval::failureSentence(outcome.failedName, *outcome.failure);
        // The bundle is still in its place, so no log line or event is written and the inventory
        // is not loaded again. The busy state has to be ended here, because this path returns
        // before the common ending.
        if (!outcome.bundleMoved()) {
            // Nothing was moved: the selection stays for another try.
            if (!self)
                co_return;
            m_uninstallError = tr("Could not move %1 to Trash: %2").arg(AppsFormat::named(app, folder), description);
            m_isUninstalling = false;
            changed();
            if (onActiveChange)
                onActiveChange(false);
            co_return;
        }
        // A partial move is logged with the counts and bytes from the outcome, not from app, as
        // some of the listed items are still there. No usage event is sent for it.
        logger->log(QStringLiteral("Uninstall"), QStringLiteral("Uninstalled ") + logName, outcome.moved,
                    logBytes(outcome.movedBytes),
                    RemovalText::withKept(QStringLiteral("Failed: ") + description, int(outcome.moved), 1, 0, kept));
        if (!self)
            co_return;
        const QString name = folder.isEmpty() ? app.name : tr("%1 in %2").arg(app.name, folder);
        m_uninstallError = tr("%1 moved to Trash, but some related files could not: %2").arg(name, description);
        changed();
        m_selectedApp.reset();
        changed();
    }

    // m_isUninstalling stays set until the inventory has been read again, so nothing can be
    // selected from the outdated list. If a newer load overtakes this one, the wait still ends and
    // the flag is cleared.
    co_await reload();
    if (!self)
        co_return;
    m_isUninstalling = false;
    changed();
    if (onActiveChange)
        onActiveChange(false);
}
