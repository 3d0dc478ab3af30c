#include "cleaning/CleanCore.h"

#include "cleaning/CleanupEngine.h"
#include "cleaning/InstallerFinder.h"
#include "cleaning/JunkCategoryNames.h"
#include "cleaning/JunkClassifier.h"
#include "cleaning/JunkPaths.h"
#include "cleaning/JunkRemoval.h"
#include "platform/PathRoots.h"
#include "platform/PathText.h"
#include "platform/RunningProcesses.h"
#include "platform/SafeRemoval.h"
#include "platform/TerminationSignals.h"
#include "platform/TrashEmptying.h"
#include "platform/WorkPool.h"
#include "shared/ActivityLog.h"
#include "shared/AllocatedSize.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/ByteCount.h"
#include "shared/MacHealth.h"
#include "shared/OperationLogger.h"
#include "shared/ProtectedPaths.h"
#include "shared/RemovalHold.h"
#include "shared/RemovalRecord.h"
#include "shared/RemovalText.h"

#include <QCoroFuture>
#include <QHash>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <mutex>

namespace {

using namespace JunkCategoryNames;
using PathText::withoutTrailingSlashes;

// The identity of the item ("device:inode"): the one the scan recorded for a one-part
// item, else the one of the file at the path, or the path when unreadable.
QString identityKey(const QString& path, const RemovalParts& parts)
{
    if (parts.size() == 1 && parts.constFirst().target.identity != FileIdentity{}) {
        const FileIdentity& id = parts.constFirst().target.identity;
        return QString::number(id.device) + u':' + QString::number(id.inode);
    }
    if (const auto id = AllocatedSize::fileID(path))
        return QString::number(id->device) + u':' + QString::number(id->inode);
    return path;
}

// Drops from both piles every candidate that lies inside another candidate of either
// pile: removing the outer one removes it too, so it must not be offered or counted again.
void dropNested(QList<JunkCandidate>& safe, QList<JunkCandidate>& review)
{
    QSet<QString> paths;
    for (const QList<JunkCandidate>* pile : {&safe, &review}) {
        for (const JunkCandidate& candidate : *pile)
            paths.insert(withoutTrailingSlashes(candidate.path));
    }
    const auto nested = [&paths](const JunkCandidate& candidate) {
        QString folder = withoutTrailingSlashes(candidate.path);
        for (qsizetype slash = folder.lastIndexOf(u'/'); slash > 0; slash = folder.lastIndexOf(u'/')) {
            folder.truncate(slash);
            if (paths.contains(folder))
                return true;
        }
        return false;
    };
    safe.removeIf(nested);
    review.removeIf(nested);
}

// Drops from the pile what a removal took: a candidate it covers, and of a candidate it
// reached into (a category root offered whole, which stays in place), the entries that left
// and their bytes, so that the pile offers and counts what is left of it; a candidate whose
// every entry left goes too. True when anything changed.
bool forgetRemovedFrom(QList<JunkCandidate>& pile, const RemovedItems& removed)
{
    const auto path = [](const JunkCandidate& candidate) -> const QString& { return candidate.path; };
    const auto size = [](JunkCandidate& candidate) -> quint64& { return candidate.size; };
    bool changed = removed.dropAndShrink(pile, path, size);
    bool emptied = false;
    for (JunkCandidate& candidate : pile) {
        if (candidate.parts.size() < 2 || !removed.holdsRemoved(candidate.path))
            continue;
        if (candidate.parts.removeIf([&removed](const RemovalPart& part) {
                return removed.covers(JunkRemoval::partPath(part));
            }) > 0) {
            changed = true;
            emptied = emptied || candidate.parts.isEmpty();
        }
    }
    if (emptied)
        pile.removeIf([](const JunkCandidate& candidate) { return candidate.parts.isEmpty(); });
    return changed;
}

// The last component of the path. The Trash's own folder is called "files" here; the
// user knows it as the Trash.
QString displayNameFor(const QString& path, const QString& trashFiles)
{
    if (withoutTrailingSlashes(path) == trashFiles)
        return JunkCategoryNames::trash;
    return PathText::lastComponent(path).toString();
}

// The name of the running browser whose cache fragment this is.
QStringList browserNames(const QStringList& fragments, const QSet<QString>& running)
{
    QStringList names;
    for (const QString& fragment : fragments) {
        if (const auto name = JunkClassifier::skippedRunningAppName(fragment, running); name && !names.contains(*name))
            names.append(*name);
    }
    return names;
}

} // namespace

// Hands the engine's progress reports, made on the scanning thread, to the core on the
// main thread, as long as the core exists.
class CleanCore::ProgressRelay {
public:
    explicit ProgressRelay(CleanCore* core) : m_core(core) {}

    void detach()
    {
        std::lock_guard guard(m_mutex);
        m_core = nullptr;
    }

    void post(quint64 pass, const QString& name, double fraction, const std::optional<CleanupCategory>& category)
    {
        std::lock_guard guard(m_mutex);
        if (!m_core)
            return;
        CleanCore* core = m_core;
        QMetaObject::invokeMethod(
            core,
            [core, pass, name, fraction, category] {
                if (core->m_progressPass == pass)
                    core->applyScanProgress(name, fraction * 0.9, category);
            },
            Qt::QueuedConnection);
    }

private:
    std::mutex m_mutex;
    CleanCore* m_core;
};

// What one move-to-Trash pass did.
// Counted in entries (CleanCore::entryCount), as the confirmation counted them.
struct CleanCore::TrashPass {
    quint64 freed = 0;  // what left its place: moved to the Trash or deleted for good
    int attempted = 0;
    int succeeded = 0;  // moved, or deleted for good from the Trash
    int failed = 0;     // still where it was
    int kept = 0;       // protected since the scan: not touched
    QString keptName;   // the first of those, when chosen by name
    bool keptHolds = false;  // it is not protected itself but holds what is
    QSet<QUuid> keptIDs;  // protected: they leave their pile, since no removal takes them
    QString firstError;
    QSet<QUuid> removedIDs;  // left their pile: moved, deleted, or gone already
    // Of the items that went in part, the parts that left their place (moved, deleted or
    // gone already), by their place among the item's parts.
    QHash<QUuid, QList<qsizetype>> partsLeft;
    TrashSplit trash;  // deleted for good and left in the Trash: what the result says of it
    int gone = 0;               // chosen by name and no longer there when the pass came to it: nothing freed
    QString goneName;           // the first of those
    RemovedItems left;  // what left its place, for the other rooms
    // What the Trash holds once the pass ended, where the pass changed it.
    std::optional<CleanupEngine::TrashSummary> trashNow;
    // The program was quitting: the pass stopped before these entries (and, after the
    // clean, before deleting what it had moved to delete, which lies in the Trash). Its line
    // and entry are left to its record, which the next start writes.
    int notReached = 0;
    bool stopped = false;

    // What it freed as asked: all that left its place but what it moved to the Trash to
    // delete there and could not delete, which still lies on the disk.
    quint64 freedAsAsked() const { return freed - trash.notEmptiedBytes; }
};

CleanCore::CleanCore(QObject* parent) : CleanCore(Deps{}, parent) {}

CleanCore::CleanCore(Deps deps, QObject* parent)
    : QObject(parent),
      m_deps(std::move(deps)),
      m_relay(std::make_shared<ProgressRelay>(this)),
      m_removalCounters(std::make_shared<ScanCounters>())
{
    if (!m_deps.engine)
        m_deps.engine = std::make_shared<CleanupEngine>();
    if (!m_deps.finder)
        m_deps.finder = std::make_shared<InstallerFinder>();
    if (!m_deps.runningAppNames)
        m_deps.runningAppNames = &RunningProcesses::namesOfCurrentUser;
    if (!m_deps.isFDAGranted)
        m_deps.isFDAGranted = [] { return true; };
    if (!m_deps.readDisk)
        m_deps.readDisk = [] { return DiskCapacity::read(PathRoots::current().system(u"/")); };
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_deps.remover)
        m_deps.remover = &SystemSafeRemover::shared();
    if (!m_deps.logger)
        m_deps.logger = &OperationLogger::shared();
    if (!m_deps.trashFolder)
        m_deps.trashFolder = &TrashEmptying::userTrashFiles;
    if (!m_deps.stopAsked)
        m_deps.stopAsked = &TerminationSignals::quitAsked;
    if (!m_deps.notice)
        m_deps.notice = &RemovalNotice::shared();
    connect(m_deps.notice, &RemovalNotice::itemsRemoved, this, &CleanCore::forgetRemoved);
    if (!m_deps.protectedPaths)
        m_deps.protectedPaths = &ProtectedPathsNotice::shared();
    connect(m_deps.protectedPaths, &ProtectedPathsNotice::protectedPathsChanged, this, &CleanCore::forgetProtected);
    refreshDisk();
}

void CleanCore::forgetRemoved(const RemovedItems& removed)
{
    if (m_state.isScanning)
        m_removedDuringScan = m_removedDuringScan.joined(removed);
    // This core's own removal knows exactly what of each item left, measures the Trash
    // itself, and takes what it removed out of its piles when it ends.
    if (m_tellingOwn)
        return;
    // What a room moves goes to the Trash: another room's removal may have changed it.
    trashMayHaveChanged();
    QList<JunkCandidate> safe = m_state.safeItems;
    QList<JunkCandidate> review = m_state.reviewItems;
    const bool safeChanged = forgetRemovedFrom(safe, removed);
    const bool reviewChanged = forgetRemovedFrom(review, removed);
    if (!safeChanged && !reviewChanged)
        return;
    const quint64 safeBefore = m_state.safeTotal;
    setPiles(std::move(safe), std::move(review));
    keepJunkFigure(safeBefore);
}

bool CleanCore::measuresTrash() const
{
    return !m_deps.scanWork;
}

void CleanCore::takeTrash(const CleanupEngine::TrashSummary& measured)
{
    const QStringList whitelist = settings().whitelist();
    const QString trashFiles = withoutTrailingSlashes(m_deps.trashFolder());
    QHash<QString, QUuid> ids;
    qsizetype at = -1;
    QList<JunkCandidate> piles[2] = {m_state.safeItems, m_state.reviewItems};
    for (QList<JunkCandidate>& pile : piles) {
        for (qsizetype index = 0; index < pile.size(); ++index) {
            const JunkCandidate& candidate = pile.at(index);
            if (candidate.category != JunkCategoryNames::trash)
                continue;
            ids.insert(candidate.path, candidate.id);
            if (&pile == &piles[1] && at < 0)
                at = index;
        }
        pile.removeIf([](const JunkCandidate& candidate) { return candidate.category == JunkCategoryNames::trash; });
    }
    QList<JunkCandidate>& review = piles[1];
    at = at < 0 ? review.size() : std::min(at, review.size());
    for (const CleanupItem& item : measured.items) {
        const JunkBucket bucket = JunkClassifier::bucket(item.path, JunkCategoryNames::trash, whitelist, {});
        if (bucket == JunkBucket::skip)
            continue;
        JunkCandidate candidate{ids.value(item.path, QUuid::createUuid()), item.path, item.size,
                                displayNameFor(item.path, trashFiles), JunkCategoryNames::trash, bucket, item.parts};
        if (bucket == JunkBucket::safe)
            piles[0].append(std::move(candidate));
        else
            review.insert(at++, std::move(candidate));
    }
    const quint64 safeBefore = m_state.safeTotal;
    setPiles(std::move(piles[0]), std::move(review));
    set(m_state.trashListing, measured.listing);
    ++m_trashTaken;
    keepJunkFigure(safeBefore);
}

void CleanCore::takeTrashOf(const TrashPass& pass)
{
    if (pass.trashNow)
        takeTrash(*pass.trashNow);
    // Another room's removal while this one ran may have come after the pass measured.
    if (m_trashStale)
        trashMayHaveChanged();
}

void CleanCore::trashMayHaveChanged()
{
    if (!measuresTrash() || !m_state.hasScanned)
        return;
    m_trashStale = true;
    if (!m_measuringTrash && !m_state.isScanning && !m_removing && !m_state.pendingTrash)
        remeasureTrash();
}

QCoro::Task<> CleanCore::remeasureTrash()
{
    const QPointer<CleanCore> self(this);
    m_measuringTrash = true;
    while (m_trashStale && !m_state.isScanning && !m_removing && !m_state.pendingTrash) {
        m_trashStale = false;
        const QStringList whitelist = settings().whitelist();
        const std::shared_ptr<CleanupEngine> engine = m_deps.engine;
        const quint64 takenBefore = m_trashTaken;
        auto measuring = QtConcurrent::run(&WorkPool::shared(), [engine, whitelist] {
            return engine->summarizeTrash(whitelist, engine->now().addSecs(scanDeadlineSeconds));
        });
        const CleanupEngine::TrashSummary measured = co_await measuring;
        if (!self)
            co_return;
        // A scan, a removal or a confirmation that came meanwhile: the Trash is measured
        // again once it is done.
        if (m_state.isScanning || m_removing || m_state.pendingTrash) {
            m_trashStale = true;
            break;
        }
        // What a scan or a removal of this core measured since this walk began (a deletion
        // from the Trash that ended meanwhile) is newer: it stays.
        if (m_trashTaken != takenBefore)
            continue;
        takeTrash(measured);
    }
    m_measuringTrash = false;
}

void CleanCore::keepJunkFigure(quint64 safeBefore)
{
    // The menu bar and the care check read the safe junk of the last scan.
    if (m_state.hasScanned && !m_state.isScanning && m_state.safeTotal != safeBefore)
        settings().setLastScanJunkBytes(m_state.safeTotal);
}

void CleanCore::forgetProtected(const ProtectedCover& cover)
{
    if (m_state.isScanning)
        m_protectedDuringScan = cover;
    QList<JunkCandidate> safe = m_state.safeItems;
    QList<JunkCandidate> review = m_state.reviewItems;
    const auto path = [](const JunkCandidate& candidate) -> const QString& { return candidate.path; };
    const bool safeChanged = cover.dropKept(safe, path);
    const bool reviewChanged = cover.dropKept(review, path);
    if (!safeChanged && !reviewChanged)
        return;
    const quint64 safeBefore = m_state.safeTotal;
    setPiles(std::move(safe), std::move(review));
    keepJunkFigure(safeBefore);
}

void CleanCore::dropProtectedDuringScan(QList<JunkCandidate>& safe, QList<JunkCandidate>& review) const
{
    if (!m_protectedDuringScan)
        return;
    const auto path = [](const JunkCandidate& candidate) -> const QString& { return candidate.path; };
    m_protectedDuringScan->dropKept(safe, path);
    m_protectedDuringScan->dropKept(review, path);
}

CleanSettings& CleanCore::settings() const
{
    return m_deps.settings ? *m_deps.settings : AppSettings::shared();
}

Analytics& CleanCore::analytics() const
{
    return m_deps.analytics ? *m_deps.analytics : Analytics::shared();
}

CleanCore::~CleanCore()
{
    m_relay->detach();
}

template <typename T>
void CleanCore::set(T& field, const T& value)
{
    field = value;
    changed();
}

void CleanCore::changed()
{
    if (onChange)
        onChange();
}

const QSet<QString>& CleanCore::skipIngestCategories()
{
    static const QSet<QString> names{temporaryFiles, mailDownloads};
    return names;
}

QString CleanCore::friendlyStage(const QString& name)
{
    static const QHash<QString, const char*> stages{
        {userCaches, QT_TR_NOOP("Caches")},      {systemCaches, QT_TR_NOOP("Caches")},
        {systemLogs, QT_TR_NOOP("Logs")},        {iPhoneBackups, QT_TR_NOOP("Backups")},
        {mailAttachments, QT_TR_NOOP("Mail")},   {languagePacks, QT_TR_NOOP("Languages")},
        {documentVersions, QT_TR_NOOP("Versions")}, {iOSDeviceSupport, QT_TR_NOOP("Xcode")},
        {xcodeDerivedData, QT_TR_NOOP("Xcode")}, {xcodeArchives, QT_TR_NOOP("Xcode")},
        {browserData, QT_TR_NOOP("Browsers")},   {mediaCaches, QT_TR_NOOP("Media")},
    };
    const auto stage = stages.constFind(name);
    return stage == stages.cend() ? name : tr(*stage);
}

std::optional<QString> CleanCore::runningSkipNote(const QStringList& names)
{
    if (names.isEmpty())
        return std::nullopt;
    if (names.size() == 1)
        return tr("%1 is open; its cache was skipped").arg(names.first());
    if (names.size() == 2)
        return tr("%1 and %2 are open; their caches were skipped").arg(names.at(0), names.at(1));
    return tr("%1, and %2 are open; their caches were skipped")
        .arg(names.mid(0, names.size() - 1).join(QStringLiteral(", ")), names.last());
}

void CleanCore::refreshDisk()
{
    const std::optional<DiskCapacity> disk = m_deps.readDisk();
    if (!disk) {
        set(m_state.diskUsed, quint64(0));
        set(m_state.diskFree, quint64(0));
        return;
    }
    set(m_state.diskFree, disk->free);
    set(m_state.diskUsed, disk->total - std::min(disk->free, disk->total));
}

double CleanCore::diskFreePercent() const
{
    return MacHealth::diskFreePercent(m_state.diskUsed, m_state.diskFree);
}

void CleanCore::setPendingTrash(const std::optional<HomeTrashIntent>& intent)
{
    set(m_state.pendingTrash, intent);
    // A confirmation given up: what changed the Trash while it asked counts now.
    if (!intent && m_trashStale)
        trashMayHaveChanged();
}

void CleanCore::setFdaIncomplete(bool incomplete)
{
    set(m_state.fdaIncomplete, incomplete);
}

void CleanCore::prepareTrash(const HomeTrashIntent& intent)
{
    set(m_state.pendingTrash, std::optional<HomeTrashIntent>(intent));
    // Its confirmation reads the hold now, and follows it while it asks.
    hearHold();
    emit removalHoldChanged();
    analytics().send(FunnelEvent::actionTapped(
        BrimvelModule::home,
        intent.kind == HomeTrashIntent::Kind::safe ? QStringLiteral("safe") : QStringLiteral("review")));
}

QCoro::Task<> CleanCore::scan()
{
    if (m_state.isScanning) {
        m_pendingRescan = true;
        co_return;
    }
    set(m_state.isScanning, true);
    set(m_state.scanProgress, 0.0);
    set(m_state.progressText, tr("Looking around…"));

    const QPointer<CleanCore> self(this);
    do {
        m_pendingRescan = false;
        m_removedDuringScan = {};
        m_trashStale = false;  // the pass measures the Trash
        m_protectedDuringScan.reset();
        set(m_state.lastResult, std::optional<QString>());
        set(m_state.safeItems, QList<JunkCandidate>());
        set(m_state.reviewItems, QList<JunkCandidate>());
        set(m_state.safeTotal, quint64(0));
        set(m_state.reviewTotal, quint64(0));
        set(m_state.trashListing, TrashListing{});
        const bool access = m_deps.isFDAGranted();
        set(m_state.fdaIncomplete, !access);
        refreshDisk();

        QStringList skippedByWalks;
        const ScanResults results = co_await gather(&skippedByWalks);
        if (!self)
            co_return;
        // Asked to quit: the walks stopped where they were, and what they found is no
        // measure of the home. Nothing of it is taken or recorded (the last scan's figure
        // included), and the scan does not end, so nothing waiting for its end goes on.
        if (m_deps.stopAsked())
            co_return;
        // Read afresh: a browser opened during the scan keeps its cache out of the piles.
        const QSet<QString> running = co_await readRunningAppNames();
        if (!self)
            co_return;
        ingest(results, skippedByWalks, running);
        set(m_state.fdaIncomplete, !(access && m_deps.isFDAGranted()));
    } while (m_pendingRescan);
    m_removedDuringScan = {};
    m_protectedDuringScan.reset();

    const quint64 found = m_state.safeTotal + m_state.reviewTotal;
    settings().setLastScanJunkBytes(m_state.safeTotal);
    if (m_deps.recordsScanDate) {
        settings().setLastScanDate(m_deps.now());
        analytics().send(FunnelEvent::scanCompleted(BrimvelModule::home, found));
    }
    if (!settings().didFirstScan()) {
        settings().setDidFirstScan(true);
        analytics().send(FunnelEvent::firstScanCompleted(found, m_deps.isFDAGranted()));
    }
    set(m_state.progressText, QString());
    set(m_state.scanProgress, 1.0);
    set(m_state.hasScanned, true);
    set(m_state.isScanning, false);
    // A removal heard while the walks ran may have moved things to the Trash after the
    // Trash's walk: it is measured again.
    if (m_trashStale)
        trashMayHaveChanged();
}

QCoro::Task<CleanCore::ScanResults> CleanCore::gather(QStringList* skippedByWalks)
{
    const QPointer<CleanCore> self(this);
    if (m_deps.scanWork) {
        // A copy of the function lives in this frame: a lambda coroutine reads its captures
        // through its closure, which must outlive the core if the core goes while it waits.
        const auto work = m_deps.scanWork;
        ScanResults results = co_await work();
        co_return results;
    }

    const QStringList whitelist = settings().whitelist();
    CleanupEngine::SummaryRequest request;
    request.whitelist = whitelist;
    request.skipCategories = skipIngestCategories();
    m_passRunning = co_await readRunningAppNames();
    if (!self)
        co_return ScanResults{};
    request.runningAppNames = m_passRunning;
    request.stopped = m_deps.stopAsked;
    if (scanPriority == ScanPriority::utility)
        request.threads = 2;
    const quint64 pass = ++m_progressPass;
    request.onProgress = [relay = m_relay, pass](const QString& name, double fraction,
                                                 const std::optional<CleanupCategory>& category) {
        relay->post(pass, name, fraction, category);
    };
    const std::shared_ptr<CleanupEngine> engine = m_deps.engine;
    auto summary = QtConcurrent::run(&WorkPool::shared(), [engine, request]() mutable {
        request.deadline = engine->now().addSecs(scanDeadlineSeconds);
        return engine->summarize(request);
    });
    const CleanupEngine::SummaryResult categories = co_await summary;
    if (!self)
        co_return ScanResults{};
    ++m_progressPass;  // late reports of this pass are dropped
    *skippedByWalks = categories.skippedFragments;

    if (m_deps.stopAsked())
        co_return ScanResults{};
    set(m_state.progressText, tr("Installers"));
    set(m_state.scanProgress, 0.92);
    const std::shared_ptr<InstallerFinder> finder = m_deps.finder;
    auto search = QtConcurrent::run(&WorkPool::shared(),
        [finder, whitelist] { return finder->scan({mailDownloads}, whitelist); });
    QList<InstallerFile> installers = co_await search;
    co_return ScanResults{categories.categories, std::move(installers), categories.trash};
}

QCoro::Task<QSet<QString>> CleanCore::readRunningAppNames() const
{
    // The process table is a few hundred files: read it on the pool. The function is
    // copied so that it outlives the core while the read runs.
    const auto read = m_deps.runningAppNames;
    co_return co_await QtConcurrent::run(&WorkPool::shared(), [read] { return read(); });
}

void CleanCore::applyScanProgress(const QString& name, double fraction, const std::optional<CleanupCategory>& category)
{
    set(m_state.progressText, friendlyStage(name));
    set(m_state.scanProgress, std::clamp(fraction, 0.0, 1.0));
    if (category)
        mergeCategory(*category);
}

int CleanCore::entryCount(const JunkCandidate& candidate)
{
    // A candidate without parts is never removed: it stays as one item that could not be.
    return std::max<int>(1, int(candidate.parts.size()));
}

int CleanCore::entryCount(const QList<JunkCandidate>& candidates)
{
    int count = 0;
    for (const JunkCandidate& candidate : candidates)
        count += entryCount(candidate);
    return count;
}

CleanCore::ByRemoval CleanCore::byRemoval(const QList<JunkCandidate>& candidates)
{
    ByRemoval split;
    for (const JunkCandidate& candidate : candidates)
        (candidate.category == JunkCategoryNames::trash ? split.deleted : split.moved).append(candidate);
    return split;
}

bool CleanCore::isWholeTrash(const JunkCandidate& candidate) const
{
    return candidate.category == JunkCategoryNames::trash
           && withoutTrailingSlashes(candidate.path) == withoutTrailingSlashes(m_deps.trashFolder());
}

quint64 CleanCore::uniqueBytes(const QList<JunkCandidate>& candidates)
{
    QList<std::pair<QString, quint64>> pairs;
    pairs.reserve(candidates.size());
    for (const JunkCandidate& candidate : candidates)
        pairs.append({candidate.path, candidate.size});
    return AllocatedSize::uniqueBytes(pairs);
}

void CleanCore::setPiles(QList<JunkCandidate> safe, QList<JunkCandidate> review)
{
    dropNested(safe, review);
    set(m_state.safeItems, safe);
    set(m_state.reviewItems, review);
    set(m_state.safeTotal, uniqueBytes(safe));
    set(m_state.reviewTotal, uniqueBytes(review));
}

void CleanCore::ingest(const ScanResults& results, const QStringList& skippedByWalks, const QSet<QString>& running)
{
    const QStringList whitelist = settings().whitelist();
    const QString trashFiles = withoutTrailingSlashes(m_deps.trashFolder());

    QHash<QString, JunkBucket> decisions;
    QHash<QString, JunkCandidate> kept;
    QStringList order;
    QStringList skippedNames;

    const auto decide = [&](const QString& path, quint64 size, const QString& displayName, const QString& category,
                            const RemovalParts& parts) {
        const QString key = identityKey(path, parts);
        const JunkBucket bucket = JunkClassifier::bucket(path, category, whitelist, running);
        if (bucket == JunkBucket::skip) {
            if (const auto name = JunkClassifier::skippedRunningAppName(path, running); name && !skippedNames.contains(*name))
                skippedNames.append(*name);
            if (!decisions.contains(key))
                decisions.insert(key, JunkBucket::skip);
            return;
        }
        JunkCandidate candidate{QUuid::createUuid(), path, size, displayName, category, bucket, parts};
        const auto decided = decisions.constFind(key);
        if (decided == decisions.cend()) {
            decisions.insert(key, bucket);
            kept.insert(key, std::move(candidate));
            order.append(key);
        } else if (*decided == JunkBucket::review && bucket == JunkBucket::safe) {
            decisions.insert(key, JunkBucket::safe);
            kept.insert(key, std::move(candidate));
        }
    };

    for (const CleanupCategory& category : results.categories) {
        if (skipIngestCategories().contains(category.name))
            continue;
        for (const CleanupItem& item : category.items)
            decide(item.path, item.size, displayNameFor(item.path, trashFiles), category.name, item.parts);
    }
    for (const InstallerFile& installer : results.installers) {
        const QString label = installer.sourceFolder.contains(u"mail", Qt::CaseInsensitive) ? mailDownloads : installers;
        if (skipIngestCategories().contains(label))
            continue;
        decide(installer.path, installer.size, installer.name, label, {RemovalPart{installer.target, installer.size}});
    }
    for (const QString& name : browserNames(skippedByWalks, running)) {
        if (!skippedNames.contains(name))
            skippedNames.append(name);
    }

    QList<JunkCandidate> safe;
    QList<JunkCandidate> review;
    for (const QString& key : std::as_const(order)) {
        if (decisions.value(key) == JunkBucket::safe)
            safe.append(kept.value(key));
        else if (decisions.value(key) == JunkBucket::review)
            review.append(kept.value(key));
    }
    // What a room removed while the walks ran is not offered again.
    const auto path = [](const JunkCandidate& candidate) -> const QString& { return candidate.path; };
    m_removedDuringScan.dropCovered(safe, path);
    m_removedDuringScan.dropCovered(review, path);
    // Nor what the protected paths came to keep meanwhile (the settings read at last).
    dropProtectedDuringScan(safe, review);
    setPiles(std::move(safe), std::move(review));
    set(m_state.skippedRunningNote, runningSkipNote(skippedNames));
    set(m_state.trashListing, results.trash);
    ++m_trashTaken;
}

void CleanCore::mergeCategory(const CleanupCategory& category)
{
    if (skipIngestCategories().contains(category.name))
        return;
    const QStringList whitelist = settings().whitelist();
    const QSet<QString>& running = m_passRunning;
    const QString trashFiles = withoutTrailingSlashes(m_deps.trashFolder());
    QList<JunkCandidate> safe = m_state.safeItems;
    QList<JunkCandidate> review = m_state.reviewItems;
    const auto holds = [](const QList<JunkCandidate>& pile, const QString& path) {
        return std::any_of(pile.begin(), pile.end(), [&path](const JunkCandidate& c) { return c.path == path; });
    };
    for (const CleanupItem& item : category.items) {
        if (m_removedDuringScan.covers(item.path))
            continue;
        const JunkBucket bucket = JunkClassifier::bucket(item.path, category.name, whitelist, running);
        JunkCandidate candidate{QUuid::createUuid(), item.path, item.size, displayNameFor(item.path, trashFiles),
                                category.name, bucket, item.parts};
        if (bucket == JunkBucket::safe && !holds(safe, item.path))
            safe.append(std::move(candidate));
        else if (bucket == JunkBucket::review && !holds(review, item.path))
            review.append(std::move(candidate));
    }
    dropProtectedDuringScan(safe, review);
    setPiles(std::move(safe), std::move(review));
}

QList<CleanCore::SafeRow> CleanCore::safeBreakdown() const
{
    QList<SafeRow> rows;
    QHash<QString, qsizetype> index;
    for (const JunkCandidate& candidate : m_state.safeItems) {
        const auto found = index.constFind(candidate.category);
        if (found == index.cend()) {
            index.insert(candidate.category, rows.size());
            rows.append({candidate.category, candidate.size});
        } else {
            rows[*found].bytes += candidate.size;
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const SafeRow& a, const SafeRow& b) { return a.bytes > b.bytes; });
    return rows;
}

QCoro::Task<CleanCore::TrashPass> CleanCore::trash(QList<JunkCandidate> items, QString room, QString action,
                                                    bool byName, QStringList whitelist,
                                                    std::shared_ptr<RemovalRecord> record)
{
    const QPointer<CleanCore> self(this);
    const bool emptyAfter = settings().emptyTrashAfterClean();
    const QString trashFiles = m_deps.trashFolder();
    const QByteArray trashRoot = JunkRemoval::trashRoot(trashFiles);
    // The removal step outlives the core: the system's lasts until the program ends, a
    // given one belongs to the caller, who keeps it while removals run.
    SafeRemoving* const remover = m_deps.remover;
    const std::shared_ptr<ScanCounters> counters = m_removalCounters;
    counters->reset();
    counters->total.store(quint64(items.size()), std::memory_order_relaxed);
    // What the Trash holds once the pass changed it is measured as the scans measure it.
    const std::shared_ptr<CleanupEngine> measurer = measuresTrash() ? m_deps.engine : nullptr;
    // What it moves counts in the history as lying in the Trash until it is deleted from
    // there: also what it moves to delete right after, which stays there where that deletion
    // fails (what is deleted takes its info file with it). What earlier runs moved there is read back
    // from the info files of what it deletes from the Trash only where the history counts
    // something as lying there, as it stands just before the deletion: this copy's reading,
    // or else its file read again off the window's thread (another copy may have counted what
    // it moved there since this one read it). Else no entry's info file is worth opening.
    JunkRemoval::History history{.countsMoved = true, .readsTrashedEarlier = historyCountsTrash()};
    const ActivityLog* const log = m_deps.activity ? m_deps.activity() : nullptr;
    const QString historyFile = log ? log->fileURL() : QString();
    m_removing = true;

    // What is deleted for good goes first: the entries the scan found in the Trash, before
    // anything of this pass is moved there, so that nothing moved now can be deleted.
    const auto deletes = [&trashRoot](const JunkCandidate& candidate) {
        return JunkRemoval::deletesForGood(candidate.parts, trashRoot);
    };
    std::stable_partition(items.begin(), items.end(), deletes);
    const bool deletesAny = !items.isEmpty() && deletes(items.constFirst());

    const std::function<bool()> stop = m_deps.stopAsked;
    auto work = QtConcurrent::run(&WorkPool::shared(), [items, whitelist, trashFiles, trashRoot, remover, emptyAfter,
                                                        counters, byName, measurer, history, historyFile,
                                                        deletesAny, stop, record]() mutable {
        if (deletesAny && !history.readsTrashedEarlier)
            history.readsTrashedEarlier = ActivityLog::countsTrashIn(historyFile);
        // What the protected paths keep, links resolved, as the rooms drop it (ProtectedCover).
        const ProtectedCover cover(whitelist);
        TrashPass pass;
        TrashSplit& trash = pass.trash;
        QList<JunkRemoval::Trashed> moved;
        QList<RemovedItems::Item> left;
        // Its record follows each entry it moves or deletes: what the pass did before this
        // item, and what this item's removal did so far.
        const auto note = [&pass, &trash, &record](const JunkRemoval::Result& item) {
            if (record)
                record->progress({pass.succeeded + item.moved + item.deleted, pass.freed + item.freed,
                                  trash.movedBytes + (item.freed - item.deletedBytes),
                                  trash.trashedEarlierBytes + item.trashedEarlier});
        };
        const JunkRemoval::Steps steps{stop, note};
        for (const JunkCandidate& candidate : items) {
            const int entries = CleanCore::entryCount(candidate);
            pass.attempted += entries;
            // Asked to quit: nothing more is moved, from this item on.
            if (pass.stopped) {
                pass.notReached += entries;
                continue;
            }
            const QString path = withoutTrailingSlashes(candidate.path);
            if (cover.keeps(path)) {
                // Only an item the user chose by its name is named.
                if (pass.kept == 0 && byName) {
                    pass.keptName = candidate.displayName;
                    pass.keptHolds = !cover.covers(path);
                }
                pass.kept += entries;
                pass.keptIDs.insert(candidate.id);
                counters->items.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            const JunkRemoval::Result removal =
                JunkRemoval::remove(candidate.parts, candidate.displayName, *remover, trashRoot, history, steps);
            // Every part that left counts, also those of an item that could not go whole.
            pass.freed += removal.freed;
            pass.succeeded += removal.moved + removal.deleted;
            removal.addTo(trash);
            moved += removal.trashed;
            // What left its place is told whatever became of the rest of the item: every
            // room, this one's piles too, then shows what lies on the disk.
            JunkRemoval::addLeft(removal, path, candidate.parts, left);
            if (!removal.leftItsPlace() && !removal.left.isEmpty()) {
                QList<qsizetype>& parts = pass.partsLeft[candidate.id];
                for (const JunkRemoval::Result::Left& part : removal.left)
                    parts.append(part.part);
            }
            if (removal.stopped > 0) {
                pass.stopped = true;
                pass.notReached += removal.stopped;
            }
            if (removal.leftItsPlace()) {
                pass.removedIDs.insert(candidate.id);
                // Gone already, every part of it: it leaves the pile and frees nothing. Only
                // an item the user chose by name is named as gone.
                if (removal.moved + removal.deleted == 0 && byName && pass.gone++ == 0)
                    pass.goneName = candidate.displayName;
            } else if (removal.failed > 0) {
                pass.failed += removal.failed;
                if (JunkRemoval::deletesForGood(candidate.parts, trashRoot))
                    trash.failedDeletes += removal.failed;
                if (pass.firstError.isEmpty())
                    pass.firstError = removal.error;
            }
            counters->items.fetch_add(1, std::memory_order_relaxed);
        }
        // Emptying after the clean takes exactly what this pass moved, each checked to be
        // the item that was moved; nothing else in the Trash is touched. Only what it deletes
        // counts as deleted and freed: an entry gone from the Trash meanwhile (the user put it
        // back, or another program deleted it) is neither, nor does it lie in the Trash; of a
        // folder it could delete only in part, what it deleted left the disk and the rest lies
        // in the Trash.
        if (emptyAfter) {
            // Its record follows each entry too, whatever became of it.
            const auto noteEmptied = [&pass, &trash, &record] {
                if (record)
                    record->progress({pass.succeeded, pass.freed, trash.movedBytes, trash.trashedEarlierBytes});
            };
            for (const JunkRemoval::Trashed& item : std::as_const(moved)) {
                // Asked to quit: what is left of it lies in the Trash, not deleted.
                if (pass.stopped || (stop && stop())) {
                    pass.stopped = true;
                    ++trash.notEmptied;
                    trash.notEmptiedBytes += item.size;
                    continue;
                }
                const QString files = item.location.left(item.location.lastIndexOf(u'/'));
                RemovalTarget target = RemovalTarget::forPath(files, item.location, item.identity);
                target.kind = item.kind;
                const Fallible<TrashEmptying::Removed> deleted = remover->deleteForGood(target);
                if (!deleted && SafeRemoval::isGone(deleted.error())) {
                    --trash.movedItems;
                    trash.movedBytes -= item.size;
                    ++trash.goneFromTrash;
                    trash.goneFromTrashBytes += item.size;
                    pass.freed -= item.size;
                    noteEmptied();
                    continue;
                }
                if (!deleted) {
                    const quint64 lying = JunkRemoval::sizeLeftInTrash(item);
                    ++trash.notEmptied;
                    trash.notEmptiedBytes += lying;
                    trash.movedBytes -= item.size - lying;
                    trash.deletedBytes += item.size - lying;
                    trash.emptiedBytes += item.size - lying;
                    noteEmptied();
                    continue;
                }
                --trash.movedItems;
                trash.movedBytes -= item.size;
                ++trash.deletedItems;
                trash.deletedBytes += item.size;
                ++trash.emptiedItems;
                trash.emptiedBytes += item.size;
                noteEmptied();
            }
        }
        // The program quits: the Trash is not measured, and its record is all that is kept.
        if (pass.stopped) {
            pass.left = RemovedItems(left);
            return pass;
        }
        // What else the Trash holds, where nothing of this pass is there to say it is not empty.
        if (trash.countsTrashAfter())
            trash.setTrashAfter(TrashEmptying::entryCount(trashFiles));
        // The Trash's candidates show what it holds now: what the pass moved there, or could
        // not delete from it, and not what it deleted.
        const int touched =
            trash.movedItems + trash.deletedItems + trash.notEmptied + trash.failedDeletes + trash.goneFromTrash;
        if (measurer && touched > 0)
            pass.trashNow = measurer->summarizeTrash(whitelist, measurer->now().addSecs(scanDeadlineSeconds));
        // Put in order here, off the main thread: a pass may have removed many thousand items.
        pass.left = RemovedItems(left);
        return pass;
    });
    RemovalNotice* const notice = m_deps.notice;
    TrashPass pass = co_await work;
    // The other rooms hear of it also when this core has gone meanwhile.
    if (self)
        m_tellingOwn = true;
    notice->tell(pass.left);
    if (!self)
        co_return pass;
    m_tellingOwn = false;
    m_removing = false;
    // Stopped as the program quits: the items it did not come to stay where they are, and
    // its line and entry are its record's, which the next start writes.
    if (pass.stopped) {
        pass.failed += pass.notReached;
        if (pass.firstError.isEmpty())
            pass.firstError = RemovalText::notReachedReason();
    } else {
        // What the pass left for its protection is said too: a pass that moved nothing is no success.
        const QString result = RemovalText::withTrash(
            RemovalText::logResult(pass.failed, pass.attempted, pass.firstError, pass.trash), pass.trash);
        m_deps.logger->log(room, action, quint64(pass.succeeded), pass.freed,
                           RemovalText::withKept(
                               RemovalText::withGone(result, pass.succeeded, pass.failed, pass.gone, pass.goneName),
                               pass.succeeded, pass.failed, pass.gone, pass.kept, {pass.keptName, pass.keptHolds}));
        if (record)
            record->logged();
    }
    // A pass that could not do all it was asked (an item it could not move, an entry of the
    // Trash it could not delete, what it moved there to delete and could not) is no success,
    // whatever else it removed: its line is marked for attention.
    const bool fellShort = RemovalText::fellShort(pass.failed, pass.trash);
    set(m_state.lastRemovedAny, pass.succeeded > 0 && !fellShort);
    set(m_state.lastFellShort, fellShort);
    set(m_state.lastResult,
        std::optional<QString>(RemovalText::homeResult(pass.freed, pass.attempted, pass.succeeded, pass.failed,
                                                       pass.kept, {pass.keptName, pass.keptHolds}, pass.firstError,
                                                       pass.trash, pass.gone, pass.goneName)));
    co_return pass;
}

std::optional<QString> CleanCore::removalHold() const
{
    return settings().protectedRemovalHold();
}

std::optional<QString> CleanCore::heldRemoval()
{
    const std::optional<QString> held = settings().protectedRemovalHold();
    if (!held) {
        set(m_state.heldNote, std::optional<QString>());
        return held;
    }
    set(m_state.pendingTrash, std::optional<HomeTrashIntent>());
    set(m_state.heldNote, held);
    hearHold();
    return held;
}

std::optional<QStringList> CleanCore::protectedNow()
{
    // Read again: a path protected since the scan (also by another instance) stays.
    std::optional<QStringList> paths = settings().protectedPathsNow();
    if (paths)
        return paths;
    // The reading that found the file set aside holds the removal with the hold's sentence.
    set(m_state.pendingTrash, std::optional<HomeTrashIntent>());
    set(m_state.heldNote,
        std::optional<QString>(settings().protectedRemovalHold().value_or(AppSettings::unreadNowHoldText())));
    hearHold();
    return paths;
}

void CleanCore::hearHold()
{
    if (m_hearsHold)
        return;
    m_hearsHold = true;
    RemovalHold* hold = m_deps.hold ? m_deps.hold : &RemovalHold::shared();
    connect(hold, &RemovalHold::changed, this, [this] {
        // The note says what lifts the hold now, and goes when it lifts.
        if (m_state.heldNote)
            set(m_state.heldNote, settings().protectedRemovalHold());
        emit removalHoldChanged();
    });
}

QList<JunkCandidate> CleanCore::leftAfter(QList<JunkCandidate> pile, const TrashPass& pass)
{
    pile.removeIf([&pass](const JunkCandidate& candidate) {
        return pass.removedIDs.contains(candidate.id) || pass.keptIDs.contains(candidate.id);
    });
    if (pass.partsLeft.isEmpty())
        return pile;
    for (JunkCandidate& candidate : pile) {
        const auto left = pass.partsLeft.constFind(candidate.id);
        if (left == pass.partsLeft.cend())
            continue;
        // What left is no longer offered nor counted; the parts that stay are offered again.
        const QSet<qsizetype> gone(left->cbegin(), left->cend());
        RemovalParts parts;
        for (qsizetype index = 0; index < candidate.parts.size(); ++index) {
            const RemovalPart& part = candidate.parts.at(index);
            if (gone.contains(index))
                candidate.size -= std::min(candidate.size, part.size);
            else
                parts.append(part);
        }
        candidate.parts = std::move(parts);
    }
    return pile;
}

HomeTrashOutcome CleanCore::outcomeOf(const TrashPass& pass)
{
    return RemovalText::outcome(pass.freedAsAsked(), pass.attempted, pass.succeeded, pass.failed, pass.firstError,
                                pass.trash);
}

std::shared_ptr<RemovalRecord> CleanCore::beginRecord(const QString& room, const QString& action,
                                                      const QList<JunkCandidate>& items, ActivitySource source,
                                                      quint64 safeBefore, double diskBefore) const
{
    ActivityLog* log = m_deps.activity ? m_deps.activity() : nullptr;
    if (!log)
        return nullptr;
    const MacHealthScore before = MacHealth::score(diskBefore, safeBefore, std::nullopt);
    return RemovalRecord::begin(log->fileURL(), {room, action, entryCount(items), source, before});
}

std::shared_ptr<RemovalRecord> CleanCore::takeRemovalRecord()
{
    return std::exchange(m_unrecorded, nullptr);
}

bool CleanCore::stopAsked() const
{
    return m_deps.stopAsked();
}

QCoro::Task<HomeTrashOutcome> CleanCore::freeSafe(bool recordActivity, QString room)
{
    if (const std::optional<QString> held = heldRemoval())
        co_return HomeTrashOutcome::failed(*held);
    const QPointer<CleanCore> self(this);
    const quint64 safeBefore = m_state.safeTotal;
    const double diskBefore = diskFreePercent();
    // The pile as asked for: what the protected paths read now keep, the pass finds kept.
    const QList<JunkCandidate> items = m_state.safeItems;
    const std::optional<QStringList> whitelist = protectedNow();
    if (!whitelist)
        co_return HomeTrashOutcome::failed(m_state.heldNoteText());
    // Smart Care writes the run's entry itself, once its run is over.
    std::shared_ptr<RemovalRecord> record =
        beginRecord(room, QStringLiteral("Safe"), items,
                    recordActivity ? ActivitySource::clean : ActivitySource::smartCare, safeBefore, diskBefore);
    const TrashPass pass = co_await trash(items, room, QStringLiteral("Safe"), false, *whitelist, record);
    if (!self)
        co_return outcomeOf(pass);
    if (!recordActivity && !pass.stopped)
        m_unrecorded = std::move(record);
    if (recordActivity)
        analytics().send(FunnelEvent::cleanCompleted(BrimvelModule::home, pass.freedAsAsked()));

    // What left, and what the pass found protected: no removal takes that either.
    const QList<JunkCandidate> remaining = leftAfter(m_state.safeItems, pass);
    set(m_state.safeItems, remaining);
    set(m_state.safeTotal, uniqueBytes(remaining));
    settings().setLastScanJunkBytes(m_state.safeTotal);
    set(m_state.pendingTrash, std::optional<HomeTrashIntent>());
    takeTrashOf(pass);
    if (recordActivity && !pass.stopped)
        recordCleanActivity(pass, safeBefore, diskBefore, record);
    co_return outcomeOf(pass);
}

QCoro::Task<HomeTrashOutcome> CleanCore::trashReview(QSet<QUuid> ids)
{
    if (const std::optional<QString> held = heldRemoval())
        co_return HomeTrashOutcome::failed(*held);
    QList<JunkCandidate> chosen;
    for (const JunkCandidate& candidate : std::as_const(m_state.reviewItems)) {
        if (ids.contains(candidate.id))
            chosen.append(candidate);
    }
    // Read after the choice: what the protected paths read now keep, the pass finds kept.
    const std::optional<QStringList> whitelist = protectedNow();
    if (!whitelist)
        co_return HomeTrashOutcome::failed(m_state.heldNoteText());
    const QPointer<CleanCore> self(this);
    const double diskBefore = diskFreePercent();
    std::shared_ptr<RemovalRecord> record = beginRecord(QStringLiteral("Home"), QStringLiteral("Review"), chosen,
                                                        ActivitySource::clean, m_state.safeTotal, diskBefore);
    const TrashPass pass =
        co_await trash(chosen, QStringLiteral("Home"), QStringLiteral("Review"), true, *whitelist, record);
    if (!self)
        co_return outcomeOf(pass);
    analytics().send(FunnelEvent::cleanCompleted(BrimvelModule::home, pass.freedAsAsked()));

    const QList<JunkCandidate> remaining = leftAfter(m_state.reviewItems, pass);
    set(m_state.reviewItems, remaining);
    set(m_state.reviewTotal, uniqueBytes(remaining));
    set(m_state.pendingTrash, std::optional<HomeTrashIntent>());
    takeTrashOf(pass);
    if (!pass.stopped)
        recordCleanActivity(pass, m_state.safeTotal, diskBefore, record);
    co_return outcomeOf(pass);
}

bool CleanCore::historyCountsTrash() const
{
    ActivityLog* log = m_deps.activity ? m_deps.activity() : nullptr;
    // Without a history of its own the caller writes the run's entry (Smart Care), and a
    // history not read yet is not known to count nothing.
    if (!log || !log->entries())
        return true;
    return ActivityLog::totalTrashed(*log->entries()) > 0;
}

void CleanCore::recordCleanActivity(const TrashPass& pass, quint64 safeBefore, double diskBefore,
                                    const std::shared_ptr<RemovalRecord>& record)
{
    ActivityLog* log = m_deps.activity ? m_deps.activity() : nullptr;
    // Counted: all that left its place, what it moved to the Trash to delete and could not
    // delete too, which lies in the Trash with what it moved there as asked.
    const quint64 moved = pass.freed;
    if (!log || moved == 0) {
        if (record)
            record->end();
        return;
    }
    const QDateTime now = m_deps.now();
    // Its care points are those of the history as the entry is written into it.
    const MacHealthScore before = MacHealth::score(diskBefore, safeBefore, std::nullopt);
    refreshDisk();
    // What it meant to delete and left in the Trash is junk on the disk still.
    const MacHealthScore after = MacHealth::score(diskFreePercent(), m_state.safeTotal + pass.trash.notEmptiedBytes, 0);

    ActivityEntry entry;
    entry.date = now;
    entry.source = ActivitySource::clean;
    entry.freedBytes = moved;
    entry.trashedBytes = pass.trash.movedBytes;
    entry.trashedEarlierBytes = pass.trash.trashedEarlierBytes;
    entry.tasksDone = 0;
    entry.tasksFailed = 0;
    entry.healthAfter = after.disk + after.junk + after.lastCare;
    if (record)
        record->recorded(*log, entry, before);
    else
        log->append(entry, before);
}
