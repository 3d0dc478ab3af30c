/*
 * Turns a table of category folders into categories of removable items, and later removes the
 * ticked ones. Two kinds of scan exist: summarize() sizes whole folders through offer(), splitting
 * one only where part of it must stay, and stops at a deadline; scan() lists what lies below each
 * root and gives each root to one category. The items carry the parts to remove, and clean() works
 * from those. No result is kept in the engine between calls, so the caller carries the categories
 * from a scan to clean().
 */
#include "cleaning/CleanupEngine.h"

#include "cleaning/JunkCategoryNames.h"
#include "cleaning/JunkClassifier.h"
#include "cleaning/JunkPaths.h"
#include "cleaning/JunkRemoval.h"
#include "cleaning/JunkWalk.h"
#include "platform/DirWalker.h"
#include "platform/ItemAccess.h"
#include "platform/PathRoots.h"
#include "platform/PathText.h"
#include "platform/SafeRemoval.h"
#include "platform/TrashEmptying.h"
#include "platform/WorkPool.h"
#include "shared/ProtectedPaths.h"

#include <QDir>
#include <QHash>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace {

using namespace JunkCategoryNames;
using JunkPaths::existsAt;
using JunkPaths::isUnder;
using PathText::withoutTrailingSlashes;

// A part as the scan found it below `root`. An item of the Trash also records the info
// file of its trashed entry, so that an entry trashed again under the same name since the
// scan is told apart from it.
RemovalTarget scannedPart(const QByteArray& root, const QByteArray& relative, const FileIdentity& identity,
                          quint32 mode, const QByteArray& trash)
{
    const RemovalTarget target = RemovalTarget{root, relative, identity}.withMode(mode);
    return root == trash ? target.withTrashInfo() : target;
}

// Each category's total is summed once: a category can hold hundreds of thousands of items.
void sortLargestFirst(QList<CleanupCategory>& categories)
{
    // Pairs of total and index are sorted instead of the categories, so comparing never sums
    // again. Totals of 5, 9 and 5 give the order 1, 0, 2, as the stable sort leaves equal totals
    // as they stood.
    std::vector<std::pair<quint64, qsizetype>> order;
    order.reserve(size_t(categories.size()));
    for (qsizetype index = 0; index < categories.size(); ++index)
        order.emplace_back(categories.at(index).totalSize(), index);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<CleanupCategory> sorted;
    sorted.reserve(categories.size());
    for (const auto& [total, index] : order)
        sorted.append(std::move(categories[index]));
    categories = std::move(sorted);
}

} // namespace

// What one summary scan's walks share.
struct CleanupEngine::Walking {
    JunkWalk::Rules rules;
    QDateTime deadline;
    std::function<bool()> stopped;
};

CleanupEngine::CleanupEngine() : CleanupEngine(Deps{}) {}

// Fills in only what the caller left empty, so one piece can be replaced and the others kept. The
// remover is a plain pointer that the engine never deletes: a given one must outlive it.
CleanupEngine::CleanupEngine(Deps deps) : m_deps(std::move(deps))
{
    if (!m_deps.remover)
        m_deps.remover = &SystemSafeRemover::shared();
    if (!m_deps.canMove)
        m_deps.canMove = &ItemAccess::canMoveToTrash;
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_deps.trashFolder)
        m_deps.trashFolder = &TrashEmptying::userTrashFiles;
}

CleanupEngine::~CleanupEngine() = default;

QString CleanupEngine::trashFolder() const
{
    return m_deps.trashFolder();
}

// Uses the user's own Trash folder, not the engine's dependency. summarize() passes the
// dependency's folder itself, so that its table and its test for the Trash name the same place.
QList<CleanupEngine::CategoryDef> CleanupEngine::categoryDefinitions()
{
    return categoryDefinitions(TrashEmptying::userTrashFiles());
}

QList<CleanupEngine::CategoryDef> CleanupEngine::categoryDefinitions(const QString& trashFolder)
{
    const PathRoots roots = PathRoots::current();
    const auto home = [&roots](QStringView suffix) { return roots.home + suffix.toString(); };
    const QString caches = home(u"/Library/Caches");
    const QString mailDownloadsFolder = home(u"/Library/Containers/com.apple.mail/Data/Library/Mail Downloads");

    // The order of the rows decides ownership when this table goes to scan(). Mail downloads and
    // mail attachments name the same folder: the earlier row takes it, and the later one gets it
    // only when the earlier is skipped.
    return {
        {systemCaches, QStringLiteral("gearshape.2.fill"), {roots.system(u"/Library/Caches")}},
        {userCaches, QStringLiteral("folder.fill"), {caches}},
        {browserData,
         QStringLiteral("globe"),
         {caches + QStringLiteral("/Google/Chrome"), caches + QStringLiteral("/com.apple.Safari"),
          caches + QStringLiteral("/Firefox"), caches + QStringLiteral("/org.mozilla.firefox")}},
        {xcodeDerivedData, QStringLiteral("hammer.fill"), {home(u"/Library/Developer/Xcode/DerivedData")}},
        {npmAndYarnCache, QStringLiteral("shippingbox.fill"), {home(u"/.npm/_cacache"), caches + QStringLiteral("/Yarn")}},
        {systemLogs, QStringLiteral("doc.text.fill"), {roots.system(u"/Library/Logs"), home(u"/Library/Logs")}},
        {mailDownloads, QStringLiteral("envelope.fill"), {mailDownloadsFolder}},
        // On this machine the user's Trash is the freedesktop.org trash, not ~/.Trash.
        {trash, QStringLiteral("trash.fill"), {trashFolder}},
        {homebrewCache, QStringLiteral("mug.fill"), {caches + QStringLiteral("/Homebrew")}},
        // The temporary folder spelt as the system gives it, with its trailing slash.
        {temporaryFiles,
         QStringLiteral("clock.arrow.circlepath"),
         {roots.temp + u'/', roots.system(u"/private/var/folders")}},
        {xcodeArchives, QStringLiteral("archivebox.fill"), {home(u"/Library/Developer/Xcode/Archives")}},
        {cocoaPodsCache, QStringLiteral("leaf.fill"), {caches + QStringLiteral("/CocoaPods")}},
        {mediaCaches,
         QStringLiteral("play.rectangle.fill"),
         {caches + QStringLiteral("/com.apple.Music"), caches + QStringLiteral("/com.apple.MusicCache"),
          caches + QStringLiteral("/com.apple.AMPArtworkAgent"), caches + QStringLiteral("/com.apple.AppleMediaServices"),
          caches + QStringLiteral("/com.apple.TV")}},
        {iPhoneBackups, QStringLiteral("iphone"), {home(u"/Library/Application Support/MobileSync/Backup")}},
        {mailAttachments, QStringLiteral("paperclip"), {mailDownloadsFolder}},
        {documentVersions, QStringLiteral("clock.arrow.circlepath"), {home(u"/.DocumentRevisions-V100")}},
        {iOSDeviceSupport, QStringLiteral("externaldrive.fill"), {home(u"/Library/Developer/Xcode/iOS DeviceSupport")}},
        {languagePacks, QStringLiteral("globe.europe.africa.fill"), languagePackRoots()},
    };
}

// Looks in each app's Contents/Resources for language folders outside the keep set. A missing
// folder lists as empty and adds nothing.
QStringList CleanupEngine::languagePackRoots()
{
    static const QSet<QString> keep{
        QStringLiteral("en"),   QStringLiteral("en-gb"),         QStringLiteral("en_gb"),    QStringLiteral("english"),
        QStringLiteral("base"), QStringLiteral("english.lproj"), QStringLiteral("en.lproj"), QStringLiteral("base.lproj"),
    };
    // Tested only after an app is done, so one app's languages are never cut short and the result
    // can be longer: with 40 roots the search goes on, and if the next app adds 30 it ends with
    // 70.
    constexpr qsizetype enough = 41;
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

    // QDir::Unsorted keeps the listing order (NoSort would mean QDir's own name order).
    const QString applications = PathRoots::current().system(u"/Applications");
    QStringList roots;
    for (const QString& app : QDir(applications).entryList(everything, QDir::Unsorted)) {
        if (!app.endsWith(QStringLiteral(".app")))
            continue;
        const QString resources = applications + u'/' + app + QStringLiteral("/Contents/Resources");
        for (const QString& name : QDir(resources).entryList(everything, QDir::Unsorted)) {
            if (!name.endsWith(QStringLiteral(".lproj")))
                continue;
            const QString lower = name.toLower();
            // The set is in lower case, so en-GB.lproj is looked up as en-gb.lproj and as en-gb,
            // and the second matches. fr.lproj matches neither way and is listed.
            const QString code = QString(lower).remove(QStringLiteral(".lproj"));
            if (keep.contains(lower) || keep.contains(code))
                continue;
            roots.append(resources + u'/' + name);
        }
        if (roots.size() >= enough)
            break;
    }
    return roots;
}

const QStringList& CleanupEngine::homeScanOrder()
{
    static const QStringList order{
        userCaches,      trash,         iPhoneBackups,   browserData,    systemLogs,    mailAttachments,
        iOSDeviceSupport, xcodeDerivedData, mediaCaches, homebrewCache,  npmAndYarnCache, cocoaPodsCache,
        xcodeArchives,   documentVersions, languagePacks, systemCaches,
    };
    return order;
}

bool CleanupEngine::expired(const QDateTime& deadline) const
{
    return m_deps.now() > deadline;
}

// The caller's stop function is asked before the clock. The walks get the same two limits through
// rules.expired; this one serves between walks.
bool CleanupEngine::over(const Walking& walking) const
{
    return (walking.stopped && walking.stopped()) || expired(walking.deadline);
}

// Offers the roots of each category in homeScanOrder(). When time runs out or the caller stops it,
// it returns what it has found so far, the category under way included, rather than nothing.
CleanupEngine::SummaryResult CleanupEngine::summarize(const SummaryRequest& request) const
{
    QList<CategoryDef> table = categoryDefinitions(trashFolder());
    const QStringList& order = homeScanOrder();
    // Mail downloads and temporary files are not in the order. They rank 100, behind the 16 listed
    // names, and the stable sort leaves them in table order.
    const auto rank = [&order](const CategoryDef& def) {
        const qsizetype index = order.indexOf(def.name);
        return index < 0 ? qsizetype(100) : index;
    };
    std::stable_sort(table.begin(), table.end(),
                     [&rank](const CategoryDef& a, const CategoryDef& b) { return rank(a) < rank(b); });
    table.removeIf([&](const CategoryDef& def) { return request.skipCategories.contains(def.name); });

    const Walking walking = walkingFor(request);
    const QString trashFiles = withoutTrailingSlashes(trashFolder());
    SummaryResult result;
    const auto count = double(table.size());
    for (qsizetype index = 0; index < table.size(); ++index) {
        if (over(walking))
            break;
        const CategoryDef& def = table.at(index);
        // The fraction comes from the position in the table: with 4 categories the second starts
        // at 0.25 and, if it has items, reports 0.5 along with its category. A category without
        // items makes no second call, so a listener can't count on pairs.
        if (request.onProgress)
            request.onProgress(def.name, double(index) / count, std::nullopt);

        QList<CleanupItem> items;
        for (const QString& root : def.paths) {
            if (over(walking))
                break;
            if (!existsAt(root) || ProtectedPaths::isProtected(root, request.whitelist) || JunkPaths::isOwnFolder(root))
                continue;
            // What the Trash holds that it could not read or count is said, never left out.
            const bool isTrash = withoutTrailingSlashes(root) == trashFiles;
            items += offer(withoutTrailingSlashes(root), root, Place{RemovalTarget::rootBytes(root), {}, {}}, walking,
                           &result.skippedFragments, isTrash ? &result.trash : nullptr);
        }
        if (items.isEmpty())
            continue;
        CleanupCategory category{QUuid::createUuid(), def.name, def.icon, items, true};
        if (request.onProgress)
            request.onProgress(def.name, double(index + 1) / count, category);
        result.categories.append(std::move(category));
    }
    sortLargestFirst(result.categories);
    return result;
}

QList<CleanupCategory> CleanupEngine::scanSummaries(const QStringList& whitelist, const QSet<QString>& skipCategories,
                                                    const QDateTime& deadline, const Progress& onProgress) const
{
    SummaryRequest request;
    request.whitelist = whitelist;
    request.skipCategories = skipCategories;
    request.deadline = deadline;
    request.onProgress = onProgress;
    return summarize(request).categories;
}

QList<CleanupItem> CleanupEngine::summarizeRoot(const QString& root, const QStringList& whitelist,
                                                const QDateTime& deadline, const QSet<QString>& runningAppNames) const
{
    if (!existsAt(root) || ProtectedPaths::isProtected(root, whitelist) || JunkPaths::isOwnFolder(root))
        return {};
    SummaryRequest request;
    request.whitelist = whitelist;
    request.deadline = deadline;
    request.runningAppNames = runningAppNames;
    return offer(withoutTrailingSlashes(root), root, Place{RemovalTarget::rootBytes(root), {}, {}}, walkingFor(request),
                 nullptr);
}

// An empty summary does not prove an empty Trash: a folder that is absent or protected returns
// before offer() fills in the listing, so no error is told for it either.
CleanupEngine::TrashSummary CleanupEngine::summarizeTrash(const QStringList& whitelist, const QDateTime& deadline) const
{
    TrashSummary summary;
    const QString root = trashFolder();
    if (!existsAt(root) || ProtectedPaths::isProtected(root, whitelist) || JunkPaths::isOwnFolder(root))
        return summary;
    SummaryRequest request;
    request.whitelist = whitelist;
    request.deadline = deadline;
    summary.items = offer(withoutTrailingSlashes(root), root, Place{RemovalTarget::rootBytes(root), {}, {}},
                          walkingFor(request), nullptr, &summary.listing);
    return summary;
}

// Turns a request into what the walks need. A negative thread count means the engine's own
// setting, while 0 is passed on as it is.
CleanupEngine::Walking CleanupEngine::walkingFor(const SummaryRequest& request) const
{
    Walking walking;
    walking.deadline = request.deadline;
    walking.stopped = request.stopped;
    walking.rules.whitelist = request.whitelist;
    walking.rules.runningFragments = JunkClassifier::runningBrowserCacheFragments(request.runningAppNames);
    walking.rules.threads = request.threads >= 0 ? request.threads : m_deps.walkThreads;
    walking.rules.counters = request.counters;
    // The deadline and stop function are captured by value, so the rules can outlive the request;
    // the engine is captured by pointer and must outlive the walk.
    walking.rules.expired = [this, deadline = request.deadline, stopped = request.stopped] {
        return (stopped && stopped()) || expired(deadline);
    };
    return walking;
}

// Gives one item for the whole folder when nothing below it is excluded and it can be moved;
// otherwise offers its entries singly, calling itself for an entry that holds an excluded one.
// Each such call goes one level deeper, so the split follows the path down to what must stay and
// its neighbours are still offered whole. path is what gets walked, shownPath names the item, and
// place holds the bytes the removal needs.
QList<CleanupItem> CleanupEngine::offer(const QString& path, const QString& shownPath, const Place& place,
                                        const Walking& walking, QStringList* skippedFragments, TrashListing* listing) const
{
    const JunkWalk::Sizing sizing = JunkWalk::size(path, walking.rules);
    // Filled in before the return for a zero total, so a Trash that cannot be read still reports
    // its error. Calls for nested entries pass no listing, so the numbers speak of the Trash's own
    // entries.
    if (listing) {
        listing->error = sizing.rootError == 0 ? QString() : DirWalker::FolderError{path, 0, sizing.rootError}.message();
        // With 12 entries counted and 9 children sized, 3 are left out. If 5 were unreadable, the
        // next line holds that to 3, so the unreadable ones never outnumber those left out.
        listing->leftOut = std::max<int>(0, sizing.entries - int(sizing.children.size()));
        listing->unreadable = std::min(sizing.unreadable, listing->leftOut);
    }
    if (skippedFragments) {
        for (const QString& fragment : sizing.matchedFragments) {
            if (!skippedFragments->contains(fragment))
                skippedFragments->append(fragment);
        }
    }
    if (sizing.total == 0)
        return {};
    const auto below = [&place](const QByteArray& name) {
        return place.relative.isEmpty() ? name : place.relative + '/' + name;
    };
    const QByteArray trash = JunkRemoval::trashRoot(trashFolder());
    if (sizing.excluded.isEmpty() && m_deps.canMove(path)) {
        // A category root stays in place: taking it whole takes its entries as they are now.
        RemovalParts parts;
        if (place.relative.isEmpty()) {
            for (const JunkWalk::Child& child : sizing.children)
                parts.append({scannedPart(place.root, child.name, child.identity, child.mode, trash), child.bytes});
        } else {
            parts.append({scannedPart(place.root, place.relative, place.identity, place.mode, trash), sizing.total});
        }
        return {CleanupItem{QUuid::createUuid(), shownPath, sizing.total, std::move(parts)}};
    }

    // Not to be taken whole: its entries one by one, those holding an excluded entry
    // split further.
    QList<CleanupItem> items;
    for (const JunkWalk::Child& child : sizing.children) {
        // This test must come first: the move test below would take an entry whole, excluded
        // content and all. An entry that cannot be moved is left out and not split.
        if (JunkPaths::holdsAnyOf(child.path, sizing.excluded)) {
            // Walked again by its text, which must name the entry itself.
            if (!over(walking) && RemovalTarget::textRoundTrips(child.name))
                items += offer(child.path, child.path, Place{place.root, below(child.name), child.identity, child.mode}, walking,
                               skippedFragments);
        } else if (m_deps.canMove(child.path)) {
            items.append(CleanupItem{
                QUuid::createUuid(), child.path, child.bytes,
                {RemovalPart{scannedPart(place.root, below(child.name), child.identity, child.mode, trash), child.bytes}}});
        }
    }
    return items;
}

// Lists the Trash by its direct entries, one part each. Unlike offer(), it sets no deadline and
// has no test that drops a total of zero bytes.
QList<CleanupItem> CleanupEngine::trashEntries(const QString& root, const QStringList& whitelist,
                                               ScanCounters* counters) const
{
    JunkWalk::Rules rules;
    rules.whitelist = whitelist;
    rules.threads = m_deps.walkThreads;
    rules.counters = counters;
    const JunkWalk::Sizing sizing = JunkWalk::size(root, rules);
    QList<CleanupItem> items;
    for (const JunkWalk::Child& child : sizing.children) {
        // An entry holding something protected is not deleted, not even in part.
        if (JunkPaths::holdsAnyOf(child.path, sizing.excluded) || sizing.excluded.contains(child.path))
            continue;
        // The root is passed as the Trash too, so scannedPart() finds them equal and records the
        // info file for each entry.
        items.append(CleanupItem{
            QUuid::createUuid(), child.path, child.bytes,
            {RemovalPart{scannedPart(sizing.root, child.name, child.identity, child.mode, sizing.root), child.bytes}}});
    }
    return items;
}

// Works in two passes: the first gives the roots their owners, the second walks them. Ownership
// must be settled before any walk, because a walk leaves out the claimed roots inside it, whether
// their rows come earlier or later.
QList<CleanupCategory> CleanupEngine::scan(const QStringList& whitelist, const QSet<QString>& skipCategories,
                                           const QList<CategoryDef>& categories, ScanCounters* counters) const
{
    // Each root belongs to the first category that lists it.
    QHash<QString, qsizetype> owners;
    QList<QStringList> ownedRoots(categories.size());
    for (qsizetype index = 0; index < categories.size(); ++index) {
        // A skipped category claims nothing, so a folder it shares goes to the next category that
        // lists it, and one inside another root is not pruned from that root's walk.
        if (skipCategories.contains(categories.at(index).name))
            continue;
        for (const QString& root : categories.at(index).paths) {
            const QString key = withoutTrailingSlashes(root);
            // Keys have no trailing slashes, so /tmp and /tmp/ are one root. The list below keeps
            // the first spelling, which is the one walked.
            if (key.isEmpty() || owners.contains(key))
                continue;
            owners.insert(key, index);
            ownedRoots[index].append(root);
        }
    }

    const QString trashFiles = withoutTrailingSlashes(trashFolder());
    QList<CleanupCategory> result;
    for (qsizetype index = 0; index < categories.size(); ++index) {
        const CategoryDef& def = categories.at(index);
        if (skipCategories.contains(def.name))
            continue;
        CleanupItems found;
        for (const QString& root : ownedRoots.at(index)) {
            if (!existsAt(root) || JunkPaths::isOwnFolder(root))
                continue;
            const QString key = withoutTrailingSlashes(root);
            if (key == trashFiles) {
                // What the Trash holds is listed as the user knows it: one item per entry.
                found.append(trashEntries(key, whitelist, counters));
                continue;
            }
            JunkWalk::Rules rules;
            rules.whitelist = whitelist;
            rules.skipAppleMediaCaches = def.name != mediaCaches;
            rules.threads = m_deps.walkThreads;
            rules.counters = counters;
            // The most specific root wins: roots inside this one are walked for their own category.
            for (auto owner = owners.cbegin(); owner != owners.cend(); ++owner) {
                // For the root ~/Library/Caches, a claimed ~/Library/Caches/Homebrew is pruned
                // here, so its files are listed once, under its own category.
                if (isUnder(owner.key(), key))
                    rules.prunedFolders.insert(owner.key());
            }
            JunkWalk::collect(root, rules, found);
        }
        if (found.isEmpty())
            continue;
        result.append(CleanupCategory{QUuid::createUuid(), def.name, def.icon, std::move(found), true});
    }
    sortLargestFirst(result);
    return result;
}

// Runs scan() with no category skipped, then drops from its lists what the protected paths cover.
// The scan runs inside madeDuring(), so the cover and the lists are both ready after that call.
QList<CleanupCategory> CleanupEngine::listedScan(const QStringList& whitelist, const QList<CategoryDef>& categories,
                                                 ScanCounters* counters) const
{
    QList<CleanupCategory> found;
    const ProtectedCover cover =
        ProtectedCover::madeDuring(whitelist, [&] { found = scan(whitelist, {}, categories, counters); });
    if (cover.isEmpty() || found.isEmpty())
        return found;
    // Each category's list is its own: they are gone through side by side, the cover
    // shared (it resolves each folder once, whichever thread asks first).
    CleanupCategory* const lists = found.data();
    const qsizetype count = found.size();
    // Each thread draws the next index, so a list is changed by one thread only, and a long list
    // does not hold up the others. Relaxed order is enough for handing out numbers; helpers.wait()
    // is what the return relies on.
    std::atomic<qsizetype> next = 0;
    const auto forget = [&] {
        for (qsizetype index; (index = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            lists[index].items.forgetKept(cover);
    };
    WorkPool::Helpers helpers;
    // Starts at 1 because this thread works too: 5 categories with a parallelism of 8 ask for 4
    // helpers, with a parallelism of 3 for 2. If one cannot start, the running threads draw its
    // share.
    for (qsizetype helper = 1; helper < std::min<qsizetype>(count, WorkPool::maxParallelism()); ++helper) {
        if (!helpers.tryStart(forget))
            break;
    }
    forget();
    // Must come before the return: the helpers use the cover, the index and the lists by
    // reference.
    helpers.wait();
    return found;
}

// Goes through the ticked categories item by item; a failure does not stop the rest. An attempted
// item is counted as at most one of kept, failed, deleted, moved or gone, tested in that order, so
// a partly failed item counts as failed yet still adds the bytes it freed.
CleanupEngine::CleanReport CleanupEngine::clean(const QList<CleanupCategory>& categories, ScanCounters* counters,
                                                const QStringList& whitelist) const
{
    const QByteArray trash = JunkRemoval::trashRoot(trashFolder());
    // What the protected paths keep, links resolved, as the rooms drop it (ProtectedCover).
    const ProtectedCover cover(whitelist);
    CleanReport report;
    // The total is set up front. The item counter then grows by one for each item of a ticked
    // category, kept ones included, and so ends at this number.
    if (counters) {
        quint64 total = 0;
        for (const CleanupCategory& category : categories)
            total += category.isSelected ? quint64(category.items.size()) : 0;
        counters->total.store(total, std::memory_order_relaxed);
    }

    // What is deleted for good goes first: exactly the entries the scan found in the
    // Trash, before anything of this pass is moved there.
    for (const bool deleting : {true, false}) {
        for (const CleanupCategory& category : categories) {
            if (!category.isSelected)
                continue;
            for (const CleanupItem& item : category.items) {
                if (JunkRemoval::deletesForGood(item.parts, trash) != deleting)
                    continue;
                ++report.attempted;
                // Tested again here, because the protected paths given now may differ from those
                // the scan had. A kept item moves the item counter on but adds no bytes.
                if (cover.keeps(item.path)) {
                    ++report.kept;
                    if (counters)
                        counters->items.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                const JunkRemoval::Result removal =
                    JunkRemoval::remove(item.parts, PathText::lastComponent(item.path).toString(), *m_deps.remover, trash);
                removal.addTo(report.trash);
                // What left its place is told whatever became of the rest of the item.
                JunkRemoval::addLeft(removal, item.path, item.parts, report.left);
                if (removal.failed > 0) {
                    ++report.failed;
                    if (deleting)
                        report.trash.failedDeletes += 1;
                    if (report.firstError.isEmpty())
                        report.firstError = removal.error;
                    report.result.bytesFreed += removal.freed;
                } else if (removal.deleted > 0) {
                    ++report.deleted;
                    report.result.bytesFreed += removal.freed;
                } else if (removal.moved > 0) {
                    ++report.moved;
                    report.result.bytesFreed += removal.freed;
                    for (const JunkRemoval::Trashed& trashed : removal.trashed)
                        report.result.trashedURLs.append(trashed.location);
                } else if (removal.gone > 0) {
                    // The old count is tested as it goes up, so only the first item found gone
                    // gives its name.
                    if (report.gone++ == 0)
                        report.goneName = PathText::lastComponent(item.path).toString();
                }
                if (counters) {
                    counters->items.fetch_add(1, std::memory_order_relaxed);
                    // Progress follows the work gone through: the scanned size is added even when
                    // the removal failed, while bytesFreed takes only what was freed.
                    counters->bytes.fetch_add(item.size, std::memory_order_relaxed);
                }
            }
        }
    }
    // What else the Trash holds, where nothing of this clean is there to say it is not empty.
    if (report.trash.countsTrashAfter())
        report.trash.setTrashAfter(TrashEmptying::entryCount(trashFolder()));
    return report;
}
