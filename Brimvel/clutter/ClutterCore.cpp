/*
 * Scans for large files, downloads and duplicates on worker threads, keeps which rows are chosen,
 * and moves those to the Trash. The scans and the removal are coroutines: they hand the worker
 * copies, and after co_await they test that the core still lives before touching m_state. What is
 * removed or becomes protected meanwhile is noted by forgetRemoved and forgetProtected and applied
 * to the result. Once the core is built, m_state is written through set, which marks the derived
 * values stale and calls onChange. Before a removal, keepOneCopyPerGroup releases one copy of any
 * group that would go whole.
 */
#include "clutter/ClutterCore.h"

#include "platform/FileIdentity.h"
#include "platform/SafeRemoval.h"
#include "platform/WorkPool.h"
#include "shared/ActivityEntry.h"
#include "shared/ActivityLog.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"
#include "shared/FunnelEvent.h"
#include "shared/HealthFigures.h"
#include "shared/MacHealth.h"
#include "shared/OperationLogger.h"
#include "shared/ProtectedPathMatching.h"
#include "shared/RemovalHold.h"
#include "shared/RemovalText.h"
#include "shared/TextOrder.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Free functions have no QObject::tr, so the translation context is named here.
QString tr(const char* text)
{
    return QCoreApplication::translate("ClutterCore", text);
}

// The default for Deps::exists. A path for which no identity can be had counts as absent.
bool somethingAt(const QString& path)
{
    return FileIdentity::of(path).has_value();
}

// Posts a progress report to the main thread; it runs only while the core lives.
template <typename Apply>
void postToMain(const QPointer<ClutterCore>& core, Apply apply)
{
    // The receiver is the application and not the core, because the core may be destroyed while a
    // worker is still reporting. Whether it lives is asked inside the queued call, on the main
    // thread, where nothing can destroy it between the test and the use.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [core, apply] {
            if (core)
                apply(*core);
        },
        Qt::QueuedConnection);
}

// One chosen item as the removal thread takes it.
struct Work {
    QString path;
    QString name;
    RemovalTarget target;
    bool known = false;  // the scan recorded where it was found
    // For each duplicate group the item holds a copy of: the copies that stay, as the
    // duplicate scan read them. One of each must still be as it was when the item moves.
    QList<QList<KeptFile>> mustStay;
};

// What removeAll did, by path. A path found in none of failed, kept and gone was moved to the
// Trash.
struct Outcome {
    QSet<QString> failed;
    QSet<QString> kept;                // protected when the removal came to them: left in place
    QHash<QString, QString> messages;  // by failed or kept path
    // Only the first failure's detail is held, for the one line the log gets.
    QString firstError;
    QStringList gone;  // no longer there when the removal came to them, in order

    bool stayed(const QString& path) const { return failed.contains(path) || kept.contains(path); }
};

// The groups without the copies `drops` takes; a group left with one copy goes.
template <typename Drops>
QList<DuplicateGroup> withoutCopies(const QList<DuplicateGroup>& groups, Drops drops, const QString& downloadsPath,
                                    bool* changed)
{
    QList<DuplicateGroup> kept;
    kept.reserve(groups.size());
    for (const DuplicateGroup& group : groups) {
        QList<ClutterItem> copies = group.items;
        // A group that loses nothing is passed on as it is. `changed` is only ever set to true, so
        // the caller has to start it as false.
        if (copies.removeIf([&drops](const ClutterItem& copy) { return drops(copy.path); }) == 0) {
            kept.append(group);
            continue;
        }
        *changed = true;
        // Three copies less one become a group of two under the same id, worked out anew because
        // the dropped copy may have been its keeper. Two copies less one are no duplicates any
        // more, and the group goes.
        if (copies.size() > 1)
            kept.append(DuplicateFinder::group(group.id, copies, downloadsPath));
    }
    return kept;
}

// The groups without the copies the removal covers.
QList<DuplicateGroup> withoutCovered(const QList<DuplicateGroup>& groups, const RemovedItems& removed,
                                     const QString& downloadsPath, bool* changed)
{
    return withoutCopies(groups, [&removed](const QString& path) { return removed.covers(path); }, downloadsPath,
                         changed);
}

// What the protected paths keep from this room's removal: the paths it resolves through
// links, as its scan and its removal test them (ProtectedPathMatching), so that what the
// room drops when they change is exactly what its removal would leave in place.
std::function<bool(const QString&)> keptBy(const ProtectedCover& cover)
{
    return ProtectedPathMatching::keptMatcher(cover.paths());
}

// The groups without the copies the protected paths keep.
QList<DuplicateGroup> withoutKept(const QList<DuplicateGroup>& groups, const ProtectedCover& cover,
                                  const QString& downloadsPath, bool* changed)
{
    return withoutCopies(groups, keptBy(cover), downloadsPath, changed);
}

// Runs on a worker thread and reads nothing of the core, only its arguments. Items are taken one
// after another, and a failure does not stop the rest. Protection is asked first, so a protected
// item is reported as kept even when its origin is unknown.
Outcome removeAll(const QList<Work>& work, SafeRemoving* remover, const std::function<bool(const QString&)>& kept)
{
    Outcome outcome;
    const auto fail = [&outcome](const QString& path, const QString& message, const QString& detail) {
        outcome.failed.insert(path);
        outcome.messages.insert(path, message);
        if (outcome.firstError.isEmpty())
            outcome.firstError = detail;
    };
    for (const Work& item : work) {
        if (kept(item.path)) {
            // No failure: the row says why it stays, and the log that nothing went for it.
            outcome.kept.insert(item.path);
            outcome.messages.insert(item.path, ClutterCore::protectedRowText());
            continue;
        }
        // Without an origin there is no recorded identity to hold the file against, so the item
        // fails rather than being moved by its path alone.
        if (!item.known) {
            fail(item.path, ClutterCore::couldNotMoveText(), ClutterCore::couldNotMoveText());
            continue;
        }
        // mustStay has one list for each duplicate group the item touches. A group with no copy to
        // vouch for it adds an empty list, and mustStay is then still not empty, so such an item
        // also takes the keeping way.
        const Fallible<QString> moved = item.mustStay.isEmpty() ? remover->moveToTrash(item.target)
                                                                : remover->moveToTrashKeeping(item.target, item.mustStay);
        if (moved)
            continue;
        const Failure& error = moved.error();
        if (SafeRemoval::isGone(error)) {
            outcome.gone.append(item.path);  // removed meanwhile: nothing was left to move
            continue;
        }
        // LastCopy shares its domain with the other changes found on disk, so it is tested first;
        // otherwise its row would get the general sentence. In each case the row gets the message
        // and the log gets the detail.
        if (error.domain == SafeRemoval::changedDomain() && error.code == SafeRemoval::LastCopy)
            fail(item.path, tr("Kept: no other copy is left"), tr("last copy kept"));
        else if (error.domain == SafeRemoval::changedDomain())
            fail(item.path, SafeRemoval::failureSentence(item.name, error), error.localizedDescription);
        else
            fail(item.path, ClutterCore::couldNotMoveText(), error.localizedDescription);
    }
    return outcome;
}

} // namespace

ClutterCore::ClutterCore(QObject* parent) : ClutterCore(Deps{}, parent) {}

// Fills in the dependencies the caller left empty. clean, activity, analytics and logger are not
// filled here: the first two may stay null and are tested where they are used, the other two fall
// back to the shared object at use.
ClutterCore::ClutterCore(Deps deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_finder(m_deps.finder ? *m_deps.finder : DuplicateFinder())
{
    if (!m_deps.whitelist)
        m_deps.whitelist = [] { return AppSettings::shared().protectedPathsNow(); };
    if (!m_deps.hold)
        m_deps.hold = &RemovalHold::shared();
    if (!m_deps.makeScanner)
        m_deps.makeScanner = [this] { return defaultScanner(false); };
    if (!m_deps.makeDuplicateScanner)
        m_deps.makeDuplicateScanner = [this] { return defaultScanner(true); };
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_deps.remover)
        m_deps.remover = &SystemSafeRemover::shared();
    if (!m_deps.exists)
        m_deps.exists = &somethingAt;
    if (!m_deps.notice)
        m_deps.notice = &RemovalNotice::shared();
    connect(m_deps.notice, &RemovalNotice::itemsRemoved, this, &ClutterCore::forgetRemoved);
    if (!m_deps.protectedPaths)
        m_deps.protectedPaths = &ProtectedPathsNotice::shared();
    connect(m_deps.protectedPaths, &ProtectedPathsNotice::protectedPathsChanged, this, &ClutterCore::forgetProtected);
    // Assigned directly and not through set, since nobody can have given this core an onChange
    // yet.
    m_state.removalHold = m_deps.hold->sentence().value_or(QString());
    connect(m_deps.hold, &RemovalHold::changed, this, [this] {
        set(m_state.removalHold, m_deps.hold->sentence().value_or(QString()));
        set(m_state.heldNotice, m_deps.hold->follow(m_state.heldNotice));
    });
}

void ClutterCore::forgetRemoved(const RemovedItems& removed)
{
    // The lists on show are cut at once, but a walk under way may have met the files before they
    // went. Removals are therefore also gathered for the scan to drop from its result, joined
    // because several may come during one scan.
    if (m_state.isScanning)
        m_removedDuringScan = m_removedDuringScan.joined(removed);
    if (m_state.isScanningDuplicates)
        m_removedDuringDuplicates = m_removedDuringDuplicates.joined(removed);
    dropFromLists(removed, true);
}

// With `shrink` the rows' bytes are handed over for change as well as their paths; without it rows
// can only be dropped. Each list is written back only when the call reports a change.
void ClutterCore::dropFromLists(const RemovedItems& removed, bool shrink)
{
    if (removed.isEmpty())
        return;
    const auto path = [](const ClutterItem& item) -> const QString& { return item.path; };
    const auto bytes = [](ClutterItem& item) -> quint64& { return item.bytes; };
    QList<ClutterItem> large = m_state.allLarge;
    if (shrink ? removed.dropAndShrink(large, path, bytes) : removed.dropCovered(large, path))
        set(m_state.allLarge, large);
    QList<ClutterItem> downloads = m_state.allDownloads;
    if (shrink ? removed.dropAndShrink(downloads, path, bytes) : removed.dropCovered(downloads, path))
        set(m_state.allDownloads, downloads);
    bool groupsChanged = false;
    const QList<DuplicateGroup> groups =
        withoutCovered(m_state.duplicateGroups, removed, m_finder.downloadsPath, &groupsChanged);
    if (groupsChanged)
        set(m_state.duplicateGroups, DuplicateFinder::inDisplayOrder(groups));

    // Comes after the three lists are cut, because it keeps just the chosen paths that still have
    // a row in one of them.
    cutSelectionToLists();
    QHash<QString, QString> errors = m_state.errors;
    if (errors.removeIf([&removed](const auto& entry) { return removed.covers(entry.key()); }) > 0)
        set(m_state.errors, errors);
    // Origins go with their rows. One left behind would give a later removal the recorded identity
    // of a file that is no longer there.
    m_origins.removeIf([&removed](const auto& entry) { return removed.covers(entry.key()); });
    m_duplicateOrigins.removeIf([&removed](const auto& entry) { return removed.covers(entry.key()); });
}

void ClutterCore::forgetProtected(const ProtectedCover& cover)
{
    // Overwritten, not joined as removals are: the last cover to arrive is the one that counts.
    if (m_state.isScanning)
        m_protectedDuringScan = cover;
    if (m_state.isScanningDuplicates)
        m_protectedDuringDuplicates = cover;
    // The rows a removal under way finds protected say so when it ends: they go then.
    if (m_state.isTrashing) {
        m_protectedDuringTrash = cover;
        return;
    }
    dropProtected(cover);
}

void ClutterCore::dropProtected(const ProtectedCover& cover)
{
    // Rows are only ever taken away here. A path whose protection has been lifted can come back
    // only with a new scan.
    if (cover.isEmpty())
        return;
    // A row that says why a removal left it (protected, among others) keeps its word.
    const QHash<QString, QString> errors = m_state.errors;
    const std::function<bool(const QString&)> kept = keptBy(cover);
    const auto drops = [&](const QString& path) { return !errors.contains(path) && kept(path); };
    const auto dropsItem = [&drops](const ClutterItem& item) { return drops(item.path); };
    QList<ClutterItem> large = m_state.allLarge;
    if (large.removeIf(dropsItem) > 0)
        set(m_state.allLarge, large);
    QList<ClutterItem> downloads = m_state.allDownloads;
    if (downloads.removeIf(dropsItem) > 0)
        set(m_state.allDownloads, downloads);
    bool groupsChanged = false;
    // Given `drops` and not the plain matcher, so that a copy whose row carries a note stays in
    // its group too.
    const QList<DuplicateGroup> groups = withoutCopies(m_state.duplicateGroups, drops, m_finder.downloadsPath,
                                                       &groupsChanged);
    if (groupsChanged)
        set(m_state.duplicateGroups, DuplicateFinder::inDisplayOrder(groups));
    cutSelectionToLists();
}

ClutterCore::~ClutterCore()
{
    // The workers are told to stop but not waited for. They hold their own share of the flag and
    // copies of the scanner, so they can run to their end after the core has gone.
    if (m_cancelFlag)
        m_cancelFlag->set();
    if (m_duplicateCancelFlag)
        m_duplicateCancelFlag->set();
}

QString ClutterCore::couldNotMoveText()
{
    return tr("Could not move to Trash");
}

QString ClutterCore::protectedRowText()
{
    return RemovalText::protectedRow();
}

ClutterScanner ClutterCore::defaultScanner(bool forDuplicates) const
{
    // Protected paths are read afresh for each scanner. When they cannot be read, the last good
    // reading in m_protectedRead serves instead, whereas trashSelected gives up in that case.
    // Although const, this writes m_protectedRead, so it belongs on the core's own thread.
    ClutterScanner scanner;
    if (std::optional<QStringList> read = m_deps.whitelist())
        m_protectedRead = std::move(*read);
    const QStringList whitelist = m_protectedRead;
    scanner.isWhitelisted = ProtectedPathMatching::whitelistMatcher(whitelist);
    scanner.whitelistedChildExists = ProtectedPathMatching::whitelistChildMatcher(whitelist);
    if (forDuplicates) {
        // 1 MiB, that is 1024 × 1024 bytes. Metadata is answered with an empty value, so this walk
        // looks nothing up for it.
        scanner.minimumBytes = 1'048'576;
        scanner.metadata = [](const QString&) { return ClutterMetadata{}; };
    }
    return scanner;
}

Analytics& ClutterCore::analytics() const
{
    return m_deps.analytics ? *m_deps.analytics : Analytics::shared();
}

// Stores the value and tells the listener at once, even when the value is the same as before.
// onChange therefore also runs between the steps of a longer update, and the order in which a
// method sets its fields is visible from outside.
template <typename T>
void ClutterCore::set(T& field, T value)
{
    field = std::move(value);
    changed();
}

void ClutterCore::changed()
{
    // Any change marks the derived values stale, whichever field it was. They are worked out again
    // only when next asked for.
    m_derivedStale = true;
    if (onChange)
        onChange();
}

// ---- choices

void ClutterCore::setTab(ClutterTab tab) { set(m_state.tab, tab); }
void ClutterCore::setSizeFilter(ClutterSizeFilter filter) { set(m_state.sizeFilter, filter); }
void ClutterCore::setAgeFilter(ClutterAgeFilter filter) { set(m_state.ageFilter, filter); }
void ClutterCore::setDownloadsAgeFilter(DownloadsAgeFilter filter) { set(m_state.downloadsAgeFilter, filter); }
void ClutterCore::setShowConfirm(bool show) { set(m_state.showConfirm, show); }

// ---- derived values

QList<ClutterItem> ClutterCore::largeItems() const
{
    // The size filter's enum value is itself the number of bytes, which summary also formats as
    // the label.
    return ClutterFilter::largeAndOld(m_state.allLarge, quint64(m_state.sizeFilter), m_state.ageFilter, m_deps.now());
}

QList<ClutterItem> ClutterCore::duplicateItems() const
{
    QList<ClutterItem> items;
    for (const DuplicateGroup& group : m_state.duplicateGroups)
        items.append(group.items);
    return items;
}

quint64 ClutterCore::duplicateBytes() const
{
    quint64 total = 0;
    // Freeable bytes are the group's own figure and do not depend on what is chosen;
    // chosenFreeableBytes is the one that follows the selection.
    for (const DuplicateGroup& group : m_state.duplicateGroups)
        total += group.freeableBytes();
    return total;
}

QList<ClutterItem> ClutterCore::selectedItems() const
{
    // Walks the full lists and not the filtered ones, so a chosen row stays chosen while a filter
    // hides it. A path found in several lists is taken once, from the first that has it: large
    // files, then downloads, then duplicates.
    QList<ClutterItem> kept;
    QSet<QString> taken;
    const auto walk = [&](const QList<ClutterItem>& list) {
        for (const ClutterItem& item : list) {
            if (m_state.selection.contains(item.path) && !taken.contains(item.path)) {
                taken.insert(item.path);
                kept.append(item);
            }
        }
    };
    walk(m_state.allLarge);
    walk(m_state.allDownloads);
    for (const DuplicateGroup& group : m_state.duplicateGroups)
        walk(group.items);

    // What lies in a chosen folder goes along with it and must be neither moved nor counted a
    // second time. With the folder /d/a and the file /d/a/x chosen, the prefix "/d/a/" drops the
    // file; its closing slash leaves /d/ab alone.
    QStringList prefixes;
    for (const ClutterItem& item : std::as_const(kept)) {
        if (item.isDirectory)
            prefixes.append(item.path + u'/');
    }
    if (prefixes.isEmpty())
        return kept;
    kept.removeIf([&prefixes](const ClutterItem& item) {
        return std::any_of(prefixes.cbegin(), prefixes.cend(),
                           [&item](const QString& prefix) { return item.path.startsWith(prefix); });
    });
    return kept;
}

QString ClutterCore::confirmTitle() const
{
    const QList<ClutterItem> items = selectedItems();
    return confirmTitle(int(items.size()), ByteCount::fileStyle(ClutterFilter::totalBytes(items)));
}

QString ClutterCore::confirmTitle(int items, const QString& bytes)
{
    const QString count = DisplayText::counted(items, tr("%1 item"), tr("%1 items"));
    return tr("Move %1 (%2) to Trash?").arg(count, bytes);
}

QString ClutterCore::scanningText(const QString& folder, int files)
{
    // The count takes %1 first, and arg then fills the lowest marker left, %2, with the folder.
    // Put in last, a folder name that holds a "%1" itself is not taken for a marker.
    return DisplayText::counted(files, tr("Scanning %2… %1 file"), tr("Scanning %2… %1 files")).arg(folder);
}

QString ClutterCore::hashingText(int done, int total)
{
    // Singular or plural follows the total, not the number done: 3 of 10 reads "Hashing 3 of 10
    // files…".
    return DisplayText::counted(total, tr("Hashing %2 of %1 file…"), tr("Hashing %2 of %1 files…")).arg(done);
}

std::optional<ClutterSummary> ClutterCore::summary() const
{
    // Before the first finished scan there is no summary, which is not the same as one of 0 bytes.
    // The total follows the size and age filters, since it is taken from largeItems.
    if (!m_state.hasScanned)
        return std::nullopt;
    ClutterSummary summary;
    summary.totalBytes = ClutterFilter::totalBytes(largeItems());
    summary.sizeFilterLabel = ByteCount::fileStyle(quint64(m_state.sizeFilter));
    summary.duplicateBytes = duplicateBytes();
    return summary;
}

// Rebuilds the folder prefixes and the group index together when any state has changed since. The
// reference is to a member that the next rebuild clears, so a caller must not change the state
// while walking it.
const QStringList& ClutterCore::chosenFolderPrefixes() const
{
    if (m_derivedStale) {
        m_folderPrefixes.clear();
        for (const ClutterItem& item : m_state.allDownloads) {
            if (item.isDirectory && m_state.selection.contains(item.path))
                m_folderPrefixes.append(item.path + u'/');
        }
        for (const ClutterItem& item : m_state.allLarge) {
            if (item.isDirectory && m_state.selection.contains(item.path))
                m_folderPrefixes.append(item.path + u'/');
        }
        // Holds positions in m_state.duplicateGroups, which are good only until the groups change.
        // A path that stands in two groups belongs to the first.
        m_groupOf.clear();
        for (int g = 0; g < int(m_state.duplicateGroups.size()); ++g) {
            for (const ClutterItem& item : m_state.duplicateGroups.at(g).items) {
                if (!m_groupOf.contains(item.path))
                    m_groupOf.insert(item.path, g);
            }
        }
        m_derivedStale = false;
    }
    return m_folderPrefixes;
}

int ClutterCore::groupIndexOf(const QString& path) const
{
    // Called for its effect: it brings m_groupOf up to date before the lookup. The answer is -1
    // for a path in no group.
    chosenFolderPrefixes();
    return m_groupOf.value(path, -1);
}

bool ClutterCore::isCovered(const QString& path) const
{
    // True for whatever a removal would take: a path chosen itself, or one inside a chosen folder
    // at any depth.
    if (m_state.selection.contains(path))
        return true;
    const QStringList& prefixes = chosenFolderPrefixes();
    return std::any_of(prefixes.cbegin(), prefixes.cend(),
                       [&path](const QString& prefix) { return path.startsWith(prefix); });
}

quint64 ClutterCore::chosenFreeableBytes(const DuplicateGroup& group) const
{
    // Two covered copies of 10 MB each give 20 MB. With none covered, the group's own freeable
    // figure is shown. `any` is kept apart from the sum because covered copies may add 0 bytes.
    quint64 chosen = 0;
    bool any = false;
    for (const ClutterItem& copy : group.items) {
        if (isCovered(copy.path)) {
            chosen += copy.bytes;
            any = true;
        }
    }
    return any ? chosen : group.freeableBytes();
}

bool ClutterCore::selectionIsAllDuplicates() const
{
    // An empty selection is not "all duplicates", and neither is one with a row that belongs to no
    // group. A chosen folder is such a row, even when it has copies inside it.
    const QList<ClutterItem> selected = selectedItems();
    if (selected.isEmpty())
        return false;
    QSet<int> touched;
    for (const ClutterItem& item : selected) {
        const int group = groupIndexOf(item.path);
        if (group < 0)
            return false;
        touched.insert(group);
    }
    // "One copy stays" must be true of every group the removal touches.
    for (const int g : std::as_const(touched)) {
        const DuplicateGroup& group = m_state.duplicateGroups.at(g);
        if (std::all_of(group.items.cbegin(), group.items.cend(),
                        [this](const ClutterItem& copy) { return isCovered(copy.path); }))
            return false;
    }
    return true;
}

// ---- selection

bool ClutterCore::canToggle(const ClutterItem& item, const DuplicateGroup& group) const
{
    // Unchoosing is always allowed, since it can only leave more copies in place.
    if (m_state.selection.contains(item.path))
        return true;
    // Choosing it must leave another copy unchosen.
    int others = 0;
    // In a group of A, B and C with B chosen, A may still be chosen because C is left; after that
    // C may not. Copies inside a chosen folder count as chosen.
    for (const ClutterItem& copy : group.items) {
        if (copy.path != item.path && !isCovered(copy.path))
            ++others;
    }
    return others >= 1;
}

bool ClutterCore::canSelect(const ClutterItem& item) const
{
    // A row in no group is free to choose. That includes a folder holding the last unchosen copy
    // of a group, which keepOneCopyPerGroup settles before the removal.
    const int group = groupIndexOf(item.path);
    if (group < 0)
        return true;
    return canToggle(item, m_state.duplicateGroups.at(group));
}

void ClutterCore::insertSelection(const QSet<QString>& paths)
{
    // Adds the paths without asking whether a copy stays; that is left to the callers and to
    // keepOneCopyPerGroup.
    QSet<QString> selection = m_state.selection;
    selection.unite(paths);
    set(m_state.selection, selection);
}

void ClutterCore::removeSelection(const QSet<QString>& paths)
{
    QSet<QString> selection = m_state.selection;
    selection.subtract(paths);
    set(m_state.selection, selection);
}

void ClutterCore::toggle(const ClutterItem& item)
{
    // A choice that canSelect refuses changes nothing and raises no notice.
    if (m_state.selection.contains(item.path))
        removeSelection({item.path});
    else if (canSelect(item))
        insertSelection({item.path});
}

void ClutterCore::setGroup(const ClutterFilter::Group& group, bool selected)
{
    // Takes all rows of the group without asking canSelect, so the last copy of a duplicate may be
    // chosen for a while. requestTrash and trashSelected both put that right before anything
    // moves.
    QSet<QString> paths;
    for (const ClutterItem& item : group.items)
        paths.insert(item.path);
    if (selected)
        insertSelection(paths);
    else
        removeSelection(paths);
}

// Every copy but its group's keeper, by path.
QSet<QString> ClutterCore::extraCopyIDs() const
{
    QSet<QString> ids;
    for (const DuplicateGroup& group : m_state.duplicateGroups) {
        for (const ClutterItem& item : group.items) {
            if (item.path != group.keeperID)
                ids.insert(item.path);
        }
    }
    return ids;
}

QSet<QString> ClutterCore::allIDs() const
{
    QSet<QString> ids;
    for (const ClutterItem& item : m_state.allLarge)
        ids.insert(item.path);
    for (const ClutterItem& item : m_state.allDownloads)
        ids.insert(item.path);
    for (const DuplicateGroup& group : m_state.duplicateGroups) {
        for (const ClutterItem& item : group.items)
            ids.insert(item.path);
    }
    return ids;
}

void ClutterCore::selectDuplicates()
{
    const QSet<QString> extras = extraCopyIDs();
    if (extras.isEmpty())
        return;
    QSet<QString> all;
    for (const ClutterItem& item : duplicateItems())
        all.insert(item.path);
    // Works as a switch: when every extra copy is chosen already, the call clears them instead.
    const bool allChosen = std::all_of(extras.cbegin(), extras.cend(),
                                       [this](const QString& path) { return m_state.selection.contains(path); });
    // Clears the keepers as well as the extras. With keeper A and extras B and C, a selection of A
    // and B becomes B and C; a selection of B and C becomes empty.
    removeSelection(all);
    if (!allChosen)
        insertSelection(extras);
}

void ClutterCore::keepOneCopyPerGroup(bool checkingDisk)
{
    // A copy of the list, because removeSelection calls the listener in the middle of the loop.
    const QList<DuplicateGroup> groups = m_state.duplicateGroups;
    for (const DuplicateGroup& group : groups) {
        QList<ClutterItem> remaining;
        for (const ClutterItem& item : group.items) {
            // With `checkingDisk`, a copy no longer there cannot be the one that stays. If A is
            // chosen and the unchosen B has vanished, B would otherwise count as staying and A,
            // the last one, would go.
            if (!checkingDisk || m_deps.exists(item.path))
                remaining.append(item);
        }
        // No copy is left on the disk, so there is none to keep.
        if (remaining.isEmpty())
            continue;
        if (std::any_of(remaining.cbegin(), remaining.cend(),
                        [this](const ClutterItem& item) { return !isCovered(item.path); }))
            continue;
        // Picked from the remaining copies and not read from the group's keeperID, since that copy
        // may be among the vanished.
        const ClutterItem keeper = DuplicateFinder::keeper(remaining, m_finder.downloadsPath);
        // Unchoose the keeper, and any chosen folder that holds it.
        QSet<QString> release{keeper.path};
        // Chopping the slash turns the prefix "/d/a/" back into the chosen path /d/a. Releasing a
        // folder also spares everything else in it that is not chosen by itself.
        for (const QString& prefix : chosenFolderPrefixes()) {
            if (keeper.path.startsWith(prefix))
                release.insert(prefix.chopped(1));
        }
        removeSelection(release);
    }
}

void ClutterCore::takeNewerSizes(const QList<DuplicateGroup>& groups)
{
    // The duplicate scan has just read these sizes, so they replace older ones in the other two
    // lists, and a file shows the same size everywhere. Rows of folders keep their figure.
    QHash<QString, quint64> read;
    for (const DuplicateGroup& group : groups) {
        for (const ClutterItem& copy : group.items)
            read.insert(copy.path, copy.bytes);
    }
    if (read.isEmpty())
        return;
    const auto renewed = [&read](QList<ClutterItem> items, bool* changed) {
        for (ClutterItem& item : items) {
            if (item.isDirectory)
                continue;
            if (const auto found = read.constFind(item.path); found != read.cend() && *found != item.bytes) {
                item.bytes = *found;
                *changed = true;
            }
        }
        return items;
    };
    bool largeChanged = false;
    const QList<ClutterItem> large = renewed(m_state.allLarge, &largeChanged);
    if (largeChanged)
        set(m_state.allLarge, large);
    bool downloadsChanged = false;
    const QList<ClutterItem> downloads = renewed(m_state.allDownloads, &downloadsChanged);
    if (downloadsChanged)
        set(m_state.allDownloads, downloads);
}

void ClutterCore::leaveGroupsIfChanged(const QList<ClutterItem>& items)
{
    // The counterpart of takeNewerSizes, for when the large and downloads lists are the newer
    // reading. A new size cannot simply be copied into a group, because the group stands for bytes
    // that were compared.
    QHash<QString, quint64> read;
    for (const ClutterItem& item : items) {
        if (!item.isDirectory)
            read.insert(item.path, item.bytes);
    }
    QList<DuplicateGroup> kept;
    bool changed = false;
    for (const DuplicateGroup& group : m_state.duplicateGroups) {
        QList<ClutterItem> copies;
        for (const ClutterItem& copy : group.items) {
            // A copy the scan did not list stays in its group: its absence says nothing about its
            // size.
            const auto found = read.constFind(copy.path);
            if (found == read.cend() || *found == copy.bytes) {
                copies.append(copy);
                continue;
            }
            // Its size changed since its bytes were compared: no longer known as a copy.
            m_duplicateOrigins.remove(copy.path);
        }
        if (copies.size() == group.items.size()) {
            kept.append(group);
            continue;
        }
        changed = true;
        if (copies.size() > 1)
            kept.append(DuplicateFinder::group(group.id, copies, m_finder.downloadsPath));
    }
    if (changed)
        set(m_state.duplicateGroups, DuplicateFinder::inDisplayOrder(kept));
}

void ClutterCore::cutSelectionToLists()
{
    // Has to follow every cut of the lists. A path left without a row would keep the selection
    // from being empty, and requestTrash would then open a confirmation with nothing in it.
    const QSet<QString> ids = allIDs();
    QSet<QString> kept;
    for (const QString& path : m_state.selection) {
        if (ids.contains(path))
            kept.insert(path);
    }
    set(m_state.selection, kept);
}

void ClutterCore::requestTrash()
{
    // Comes before the test for an empty selection, because it may release the only chosen row.
    // The disk is not asked yet; trashSelected does that when the removal starts.
    keepOneCopyPerGroup(false);
    if (m_state.selection.isEmpty())
        return;
    analytics().send(FunnelEvent::actionTapped(BrimvelModule::clutter, QStringLiteral("trash")));
    set(m_state.showConfirm, true);
}

// ---- scans

QCoro::Task<> ClutterCore::scan()
{
    // A second call while a scan runs does nothing. The flag is set before the first co_await, so
    // that call is sure to see it.
    if (m_state.isScanning)
        co_return;
    const QPointer<ClutterCore> self(this);
    set(m_state.isScanning, true);
    // Emptied before the worker starts. From here until the scan ends, forgetRemoved and
    // forgetProtected fill them.
    m_removedDuringScan = {};
    m_protectedDuringScan.reset();
    set(m_state.goneNotice, QString());
    set(m_state.movedNotice, QString());
    set(m_state.wasStopped, false);
    set(m_state.progressText, tr("Scanning…"));
    // Built here and not in the worker, because the default scanner reads the protected paths into
    // a member of the core. The worker gets a copy.
    const ClutterScanner scanner = m_deps.makeScanner();
    // Shared between the core and the worker, so either may go first.
    const auto flag = std::make_shared<ClutterCancelFlag>();
    m_cancelFlag = flag;

    const auto report = [self](const QString& folder, int count) {
        postToMain(self, [folder, count](ClutterCore& core) {
            // A report may still be queued when the scan has ended. Without this test it would
            // write old progress over the emptied text.
            if (core.m_state.isScanning)
                core.set(core.m_state.progressText,
                         scanningText(folder, count));
        });
    };
    auto work = QtConcurrent::run(&WorkPool::shared(), [scanner, flag, report] {
        const auto cancelled = [flag] { return flag->value(); };
        ClutterScanResult large = scanner.scanLarge(cancelled, report);
        ClutterScanResult downloads = scanner.scanDownloads(cancelled, report);
        return std::pair{std::move(large), std::move(downloads)};
    });
    std::pair<ClutterScanResult, ClutterScanResult> results = co_await work;
    // The core may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self)
        co_return;
    // What a room removed while the walk ran is not listed again.
    const auto itemPath = [](const ClutterItem& item) -> const QString& { return item.path; };
    m_removedDuringScan.dropCovered(results.first.items, itemPath);
    m_removedDuringScan.dropCovered(results.second.items, itemPath);
    m_removedDuringScan = {};
    // Nor what the protected paths came to keep while it ran (the settings read at last).
    if (m_protectedDuringScan && !m_protectedDuringScan->isEmpty()) {
        const std::function<bool(const QString&)> kept = keptBy(*m_protectedDuringScan);
        const auto keeps = [&kept](const ClutterItem& item) { return kept(item.path); };
        results.first.items.removeIf(keeps);
        results.second.items.removeIf(keeps);
    }
    m_protectedDuringScan.reset();
    const ClutterScanResult& large = results.first;
    const ClutterScanResult& downloads = results.second;

    // Added to m_origins and not put in its place, because rows of the duplicate groups rely on
    // origins from their own scan. For a path already known the newer reading wins.
    for (auto it = large.origins.cbegin(); it != large.origins.cend(); ++it)
        m_origins.insert(it.key(), it.value());
    for (auto it = downloads.origins.cbegin(); it != downloads.origins.cend(); ++it)
        m_origins.insert(it.key(), it.value());
    set(m_state.allLarge, large.items);
    set(m_state.allDownloads, downloads.items);
    leaveGroupsIfChanged(large.items + downloads.items);
    QStringList unreadable = large.unreadableFolders + downloads.unreadableFolders;
    // Both walks may fail on the same folder, which is then named once.
    unreadable.removeDuplicates();
    std::sort(unreadable.begin(), unreadable.end(),
              [](const QString& a, const QString& b) { return TextOrder::lessThan(a, b); });
    set(m_state.unreadableFolders, unreadable);
    set(m_state.errors, QHash<QString, QString>());
    cutSelectionToLists();
    set(m_state.hasScanned, true);
    // isScanning is cleared after this, last of all, so a listener that sees it false finds the
    // lists, the selection and the progress text in their final state.
    m_cancelFlag.reset();
    set(m_state.progressText, QString());
    set(m_state.isScanning, false);
    // A stopped scan still lists what it returned, but it is not reported as completed.
    if (!m_state.wasStopped) {
        quint64 bytes = ClutterFilter::totalBytes(m_state.allLarge) + ClutterFilter::totalBytes(m_state.allDownloads);
        analytics().send(FunnelEvent::scanCompleted(BrimvelModule::clutter, bytes));
    }
}

void ClutterCore::stop()
{
    // Only asks the worker to end. isScanning stays true until scan has taken in the result, so a
    // new scan cannot start before that.
    if (!m_state.isScanning)
        return;
    if (m_cancelFlag)
        m_cancelFlag->set();
    set(m_state.wasStopped, true);
}

QCoro::Task<> ClutterCore::scanDuplicates()
{
    // Built like scan but with its own flag, notes and progress text, so the two scans can run
    // side by side.
    if (m_state.isScanningDuplicates)
        co_return;
    const QPointer<ClutterCore> self(this);
    set(m_state.isScanningDuplicates, true);
    m_removedDuringDuplicates = {};
    m_protectedDuringDuplicates.reset();
    // The "already gone" line belongs to the removal that found it, and so does what it moved.
    set(m_state.goneNotice, QString());
    set(m_state.movedNotice, QString());
    set(m_state.duplicatesStopped, false);
    set(m_state.duplicateProgressText, tr("Scanning…"));
    const ClutterScanner scanner = m_deps.makeDuplicateScanner();
    // The worker takes a copy of the finder, so that it does not reach into the core.
    const DuplicateFinder finder = m_finder;
    const auto flag = std::make_shared<ClutterCancelFlag>();
    m_duplicateCancelFlag = flag;

    const auto walked = [self](const QString& folder, int count) {
        postToMain(self, [folder, count](ClutterCore& core) {
            if (core.m_state.isScanningDuplicates)
                core.set(core.m_state.duplicateProgressText,
                         scanningText(folder, count));
        });
    };
    const auto hashed = [self](int done, int total) {
        postToMain(self, [done, total](ClutterCore& core) {
            if (core.m_state.isScanningDuplicates)
                core.set(core.m_state.duplicateProgressText,
                         hashingText(done, total));
        });
    };
    // Walks first and then compares what the walk found, all on one worker. The origins come from
    // that same walk, so they describe the files just before their bytes were compared.
    auto work = QtConcurrent::run(&WorkPool::shared(), [scanner, finder, flag, walked, hashed] {
        const auto cancelled = [flag] { return flag->value(); };
        const ClutterScanResult found = scanner.scanLarge(cancelled, walked);
        QList<DuplicateGroup> groups = finder.groups(found.items, cancelled, hashed);
        return std::pair{std::move(groups), found.origins};
    });
    std::pair<QList<DuplicateGroup>, QHash<QString, ClutterOrigin>> found = co_await work;
    if (!self)
        co_return;
    if (!m_removedDuringDuplicates.isEmpty()) {
        // Not looked at afterwards: the groups are put in display order whether or not a copy was
        // dropped.
        bool changed = false;
        found.first = DuplicateFinder::inDisplayOrder(
            withoutCovered(found.first, m_removedDuringDuplicates, m_finder.downloadsPath, &changed));
        m_removedDuringDuplicates = {};
    }
    if (m_protectedDuringDuplicates) {
        bool changed = false;
        found.first = DuplicateFinder::inDisplayOrder(
            withoutKept(found.first, *m_protectedDuringDuplicates, m_finder.downloadsPath, &changed));
        m_protectedDuringDuplicates.reset();
    }
    const QList<DuplicateGroup>& groups = found.first;
    const QHash<QString, ClutterOrigin>& origins = found.second;

    for (auto it = origins.cbegin(); it != origins.cend(); ++it)
        m_origins.insert(it.key(), it.value());
    // Replaced as a whole and filled only here. scan adds its readings to m_origins alone, so
    // these stay as they were when the bytes were compared, which is what trashSelected needs to
    // vouch for a copy.
    m_duplicateOrigins.clear();
    for (const DuplicateGroup& group : groups) {
        for (const ClutterItem& copy : group.items) {
            if (const auto origin = origins.constFind(copy.path); origin != origins.cend())
                m_duplicateOrigins.insert(copy.path, *origin);
        }
    }
    set(m_state.duplicateGroups, groups);
    takeNewerSizes(groups);
    cutSelectionToLists();
    // Rows chosen before this scan may turn out to be all the copies of a new group; one of them
    // is released here.
    keepOneCopyPerGroup(false);
    set(m_state.hasScannedDuplicates, true);
    m_duplicateCancelFlag.reset();
    set(m_state.duplicateProgressText, QString());
    set(m_state.isScanningDuplicates, false);
}

void ClutterCore::stopDuplicates()
{
    if (!m_state.isScanningDuplicates)
        return;
    if (m_duplicateCancelFlag)
        m_duplicateCancelFlag->set();
    set(m_state.duplicatesStopped, true);
}

// ---- removal

double ClutterCore::diskFreePercent() const
{
    // Without a `clean` dependency the free space counts as 0 percent, and health takes 0 bytes of
    // junk.
    if (!m_deps.clean)
        return 0;
    return m_deps.clean->diskFreePercent();
}

MacHealthScore ClutterCore::health(double diskFree, std::optional<int> daysSinceCare) const
{
    const quint64 safe = m_deps.clean ? m_deps.clean->safeJunkBytes() : 0;
    return MacHealth::score(diskFree, safe, daysSinceCare);
}

// Settles which rows go, pairs each with the copies that must stay, moves them on a worker, tells
// the other rooms, then updates the notes, the log and the history. Once isTrashing is set, a way
// out has to pass through endTrashing unless the core is gone; otherwise later calls would return
// at once and protected paths noted meanwhile would never be applied.
QCoro::Task<> ClutterCore::trashSelected()
{
    if (m_state.isTrashing)
        co_return;
    // Asks the disk this time, since copies may have vanished while the confirmation was open. It
    // may shrink the selection, so the chosen rows are read after it.
    keepOneCopyPerGroup(true);
    const QList<ClutterItem> selected = selectedItems();
    if (selected.isEmpty())
        co_return;
    // Tested before isTrashing is set, so a plain return is enough here.
    if (const std::optional<QString> held = m_deps.hold->sentence()) {
        // Said once, where the room says what a removal did; the rows keep their notes.
        set(m_state.removalHold, *held);
        set(m_state.heldNotice, *held);
        co_return;
    }
    set(m_state.heldNotice, QString());
    const QPointer<ClutterCore> self(this);
    set(m_state.isTrashing, true);

    // Its care points are those of the history as the entry is written into it.
    const MacHealthScore healthBefore = health(diskFreePercent(), std::nullopt);

    // What the removal covers, to tell which copies of each group stay.
    QSet<QString> chosenPaths;
    QStringList chosenPrefixes;
    for (const ClutterItem& item : selected) {
        chosenPaths.insert(item.path);
        if (item.isDirectory)
            chosenPrefixes.append(item.path + u'/');
    }
    // removedWith asks whether this one item takes a copy along, goesAway whether the whole
    // removal does. The first finds the groups an item touches, the second the copies that stay in
    // them.
    const auto removedWith = [](const QString& copy, const ClutterItem& item) {
        return copy == item.path || (item.isDirectory && copy.startsWith(item.path + u'/'));
    };
    const auto goesAway = [&](const QString& copy) {
        return chosenPaths.contains(copy)
               || std::any_of(chosenPrefixes.cbegin(), chosenPrefixes.cend(),
                              [&copy](const QString& prefix) { return copy.startsWith(prefix); });
    };

    QList<Work> work;
    for (const ClutterItem& item : selected) {
        Work entry;
        entry.path = item.path;
        entry.name = item.name;
        // A row without an origin keeps an empty target and known = false, and removeAll then
        // reports it as failed.
        const auto origin = m_origins.constFind(item.path);
        if (origin != m_origins.cend()) {
            // Carries the identity and mode the scan recorded, not those of whatever lies there
            // now, so that a file put in its place since then can be told apart.
            entry.target = RemovalTarget::forPath(origin->root, item.path, origin->identity).withMode(origin->mode);
            entry.known = entry.target.isValid();
            // The removal's entry in the history counts these bytes as lying in the Trash.
            entry.target.trashedBytes = item.bytes;
        }
        // A folder may hold copies from several groups. If it holds A1 and B1 while A2 and B2 stay
        // elsewhere, mustStay becomes two lists, one with A2 and one with B2.
        for (const DuplicateGroup& group : m_state.duplicateGroups) {
            const bool holdsCopy = std::any_of(group.items.cbegin(), group.items.cend(),
                                               [&](const ClutterItem& copy) { return removedWith(copy.path, item); });
            if (!holdsCopy)
                continue;
            // Only what the duplicate scan read vouches for a copy: its identity, size and
            // times then, when its bytes were compared.
            QList<KeptFile> staying;
            for (const ClutterItem& copy : group.items) {
                const auto copyOrigin = m_duplicateOrigins.constFind(copy.path);
                if (goesAway(copy.path) || copyOrigin == m_duplicateOrigins.cend())
                    continue;
                staying.append(KeptFile{
                    RemovalTarget::forPath(copyOrigin->root, copy.path, copyOrigin->identity).withMode(copyOrigin->mode),
                    copyOrigin->size, copyOrigin->modifiedMs, copyOrigin->changedNs});
            }
            // Added even when empty: a touched group without a vouched copy must still send the
            // item through moveToTrashKeeping.
            entry.mustStay.append(staying);
        }
        work.append(entry);
    }

    // Protected paths that cannot be read just then hold the removal.
    const std::optional<QStringList> read = m_deps.whitelist();
    if (!read) {
        set(m_state.heldNotice, m_deps.hold->unreadSentence());
        endTrashing();
        co_return;
    }
    // This good reading also serves defaultScanner, should a later one fail.
    m_protectedRead = *read;
    const QStringList& whitelist = *read;
    const std::function<bool(const QString&)> kept = ProtectedPathMatching::keptMatcher(whitelist);
    // Whether an item kept is protected itself, not only a folder that holds a protected one.
    const auto isProtected = ProtectedPathMatching::whitelistMatcher(whitelist);
    SafeRemoving* remover = m_deps.remover;
    // Taken out of m_deps beforehand, because the notice is told after the wait even when the
    // core, and m_deps with it, has gone.
    RemovalNotice* const notice = m_deps.notice;
    // run copies the work list and the matcher into the task, so neither depends on this coroutine
    // or on the core.
    auto task = QtConcurrent::run(&WorkPool::shared(), &removeAll, work, remover, kept);
    const Outcome outcome = co_await task;

    // What left its place: moved now, or gone already. Every room hears of both (also when
    // this core has gone meanwhile), and this room's lists drop them through the same notice.
    const QSet<QString> gonePaths(outcome.gone.cbegin(), outcome.gone.cend());
    QList<ClutterItem> moved;
    QList<RemovedItems::Item> left;
    for (const ClutterItem& item : selected) {
        if (outcome.stayed(item.path))
            continue;
        const bool wasGone = gonePaths.contains(item.path);
        if (!wasGone)
            moved.append(item);
        // What had gone already counts 0 bytes, since this removal freed nothing there.
        left.append({item.path, wasGone ? 0 : item.bytes});
    }
    notice->tell(RemovedItems(left));
    if (!self)
        co_return;

    // Starts from the present notes, so rows outside this removal keep theirs.
    QHash<QString, QString> errors = m_state.errors;
    for (const RemovedItems::Item& item : std::as_const(left))
        errors.remove(item.path);
    for (const ClutterItem& item : selected) {
        if (outcome.stayed(item.path))
            errors.insert(item.path, outcome.messages.value(item.path, couldNotMoveText()));
    }
    set(m_state.errors, errors);
    // A row the removal left for its protection is no longer chosen: its note says why,
    // and every later removal would leave it too. A row whose move failed stays chosen
    // for another try.
    removeSelection(outcome.kept);
    // The first vanished row, in the order of the selection, lends its name to the notice and the
    // log.
    QString goneName;
    for (const ClutterItem& item : selected) {
        if (gonePaths.contains(item.path)) {
            goneName = item.name;
            break;
        }
    }
    set(m_state.goneNotice, RemovalText::alreadyGone(int(outcome.gone.size()), goneName));
    // Counts what was moved now, not what had gone before. The first name is read only when
    // exactly one item moved, so never from an empty list.
    const quint64 freed = ClutterFilter::totalBytes(moved);
    set(m_state.movedNotice,
        RemovalText::movedToTrash(int(moved.size()), freed, moved.size() == 1 ? moved.constFirst().name : QString()));

    // Copies of a group that went outside the program leave it as well.
    QList<DuplicateGroup> rebuilt;
    bool groupsChanged = false;
    // Asks the disk about every copy of every group, not only of the groups this removal touched.
    for (const DuplicateGroup& group : m_state.duplicateGroups) {
        QList<ClutterItem> copies;
        for (const ClutterItem& copy : group.items) {
            if (m_deps.exists(copy.path))
                copies.append(copy);
        }
        if (copies.size() == group.items.size()) {
            rebuilt.append(group);
            continue;
        }
        groupsChanged = true;
        if (copies.size() > 1)
            rebuilt.append(DuplicateFinder::group(group.id, copies, m_finder.downloadsPath));
    }
    if (groupsChanged) {
        set(m_state.duplicateGroups, DuplicateFinder::inDisplayOrder(rebuilt));
        cutSelectionToLists();
    }

    OperationLogger& logger = m_deps.logger ? *m_deps.logger : OperationLogger::shared();
    // The user chose each item by its name: the one found protected is named.
    RemovalText::KeptItem keptItem;
    for (const ClutterItem& item : selected) {
        if (outcome.kept.contains(item.path)) {
            // The second value is true when the item is not protected itself but was kept for
            // something protected inside it. Only the first kept item is named; the log gets the
            // number of them all.
            keptItem = {item.name, !isProtected(item.path)};
            break;
        }
    }
    const int failed = int(outcome.failed.size());
    // Written before the test for an empty result, so a removal that moved nothing still leaves
    // its line in the log.
    logger.log(QStringLiteral("Clutter"), QStringLiteral("Trashed"), quint64(moved.size()), freed,
               RemovalText::withKept(RemovalText::withGone(RemovalText::logResult(failed, int(selected.size()),
                                                                                  outcome.firstError),
                                                           int(moved.size()), failed, int(outcome.gone.size()), goneName),
                                     int(moved.size()), failed, int(outcome.gone.size()), int(outcome.kept.size()),
                                     keptItem));

    // Nothing moved means no completed clean to report and no entry in the history.
    if (moved.isEmpty()) {
        endTrashing();
        co_return;
    }
    analytics().send(FunnelEvent::cleanCompleted(BrimvelModule::clutter, freed));
    // Asked for before the health is worked out, because diskFreePercent reads from the same
    // object.
    if (m_deps.clean)
        m_deps.clean->refreshDisk();
    // 0 days since care, as the removal has just taken place; healthBefore was worked out without
    // a number of days.
    const int healthAfter = health(diskFreePercent(), 0).total();
    if (m_deps.activity) {
        ActivityEntry entry;
        entry.date = m_deps.now();
        entry.source = ActivitySource::clutter;
        entry.freedBytes = freed;
        // Everything it frees goes to the Trash, and stays there.
        entry.trashedBytes = freed;
        entry.tasksDone = 0;
        entry.tasksFailed = 0;
        entry.healthAfter = healthAfter;
        m_deps.activity->append(entry, healthBefore);
    }
    endTrashing();
}

void ClutterCore::endTrashing()
{
    set(m_state.isTrashing, false);
    // exchange empties the field, so the same cover is not applied again after the next removal.
    // The rows found protected have their notes by now, and dropProtected leaves rows with a note
    // in place.
    if (const std::optional<ProtectedCover> cover = std::exchange(m_protectedDuringTrash, std::nullopt))
        dropProtected(*cover);
}
