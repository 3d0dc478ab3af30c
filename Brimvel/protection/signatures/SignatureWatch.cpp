/*
 * Looks for signature matches in the watched folders and mounted volumes in the background. File
 * events, mounts, requested programs and full passes only fill queues; a loop that pauses a second
 * between rounds drains them, prepares the rules when needed, scans the batch and applies the
 * result to the findings, the status and the announcements. Listing files and saving the cache run
 * on a worker pool. The position in the event stream is held back while a full pass or unexamined
 * paths are outstanding, so a later start can resume from it. Work that resumes after a wait first
 * checks that the watcher still exists and was not stopped.
 */
#include "protection/signatures/SignatureWatch.h"

#include "platform/HotFolderStream.h"
#include "platform/MountTable.h"
#include "platform/MountWatch.h"
#include "platform/PathRoots.h"
#include "platform/PathStat.h"
#include "platform/ProcessToolRunner.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "protection/signatures/KnownFindingsStore.h"
#include "protection/signatures/YaraTool.h"
#include "shared/OperationLogger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTimer>

#include <algorithm>
#include <chrono>

namespace {

// Rules are prepared again after an hour even when no event came from their folder.
constexpr qint64 prepareEveryMs = 3600 * 1000;
// Shared by failed preparations and failed scans, so neither is repeated on every tick.
constexpr qint64 retryPauseMs = 60 * 1000;
// While paths are still settling in the debouncer, event marks younger than this are not saved.
constexpr qint64 unsettledAgeMs = 30 * 1000;

// Both the id and the content hash must match, so trust given to a file does not carry over to
// other content found under the same id.
bool isTrusted(const ProtectionFinding& finding, const QList<TrustedItem>& items)
{
    return std::any_of(items.cbegin(), items.cend(), [&](const TrustedItem& item) {
        return item.id == finding.id() && item.contentHash == finding.contentHash();
    });
}

// Empty for a finding whose source is not a file.
QString filePath(const ProtectionFinding& finding)
{
    const auto* file = finding.source().as<ProtectionSource::File>();
    return file != nullptr ? file->path : QString();
}

} // namespace

SignatureWatch::SignatureWatch(Deps deps) : m_deps(std::move(deps))
{
}

// The loop may be suspended in a sleep at this point; it holds its own reference to the flag, sees
// it set when it wakes and ends without touching the watcher.
SignatureWatch::~SignatureWatch()
{
    if (m_loopCancelled)
        *m_loopCancelled = true;
    if (m_stream && m_stream->stop)
        m_stream->stop();
    if (m_stopVolumes)
        m_stopVolumes();
}

std::unique_ptr<SignatureWatch> SignatureWatch::live(const QString& home, KnownFindingsStore& store,
                                                     std::function<std::optional<QList<TrustedItem>>()> trustedItems,
                                                     const QStringList& whitelist,
                                                     std::function<void(const QList<ProtectionFinding>&)> notify)
{
    const PathRoots paths = PathRoots::current();
    const QString support = paths.applicationSupport();
    const QString helpers = YaraTool::helpersFolder();
    const std::optional<QString> tool = YaraTool::url(helpers);
    // The room shows the check as unavailable; the log says where the scanner was looked for.
    if (!tool)
        OperationLogger::shared().log(QStringLiteral("Protection"), QStringLiteral("Signature check"), 0, 0,
                                      QStringLiteral("Failed: ") + YaraTool::unavailableText(helpers));
    auto runner = std::make_shared<ProcessToolRunner>();
    // The placeholder path only lets the engine be built: with toolAvailable false, start() turns
    // the watch off before anything is scanned.
    const YaraEngine engine(tool.value_or(QStringLiteral("/nonexistent/yr")), runner);

    Deps deps;
    deps.toolAvailable = tool.has_value();
    deps.xprotectFolder =
        paths.system(u"/Library/Apple/System/Library/CoreServices/XProtect.bundle/Contents/Resources");
    const SignatureRules rules(deps.xprotectFolder, YaraTool::ownRules(helpers),
                               support + QStringLiteral("/signatures.yarc"), engine);
    deps.prepare = [rules](std::optional<CompiledRules> current) { return rules.prepare(std::move(current)); };
    auto cache = std::make_shared<SignatureScanCache>(support + QStringLiteral("/signature-cache.json"),
                                                      SignatureScanCache::defaultLimit);
    deps.scanner = std::make_shared<SignatureScanner>(engine, cache, whitelist);
    deps.roots = HotFolders::roots(home, paths.temp, paths.root);
    const QString applicationSupport = paths.inHome(u"Library/Application Support");
    // Own paths are filtered by comparing text, so the folder is resolved through links first. The
    // result is empty when the folder does not exist, and then the plain path is used.
    const QString resolvedSupport = QFileInfo(applicationSupport).canonicalFilePath();
    deps.ownFolder = (resolvedSupport.isEmpty() ? applicationSupport : resolvedSupport) + QStringLiteral("/Brimvel");
    deps.volumesFolder = MountTable::volumesFolder();
    deps.volumeTraits = [](const QString& path) -> std::optional<VolumeTraits> {
        const std::optional<MountTable::Traits> traits = MountTable::traits(path);
        if (!traits)
            return std::nullopt;
        return VolumeTraits{traits->isLocal, traits->isInternal, traits->isEjectable};
    };
    deps.makeStream = [](const QStringList& folders, std::optional<quint64> since, EventHandler handler) {
        auto stream = std::make_shared<HotFolderStream>(folders, since, std::move(handler));
        stream->start();
        // Both closures share ownership of the stream, which therefore lives as long as the
        // returned Stream or a copy of it.
        return Stream{[stream] { stream->stop(); }, [stream] { return stream->watchLimitReached(); }};
    };
    deps.currentEventID = &HotFolderStream::currentEventID;
    deps.watchVolumes = [](std::function<void(const QString&)> mountedHandler,
                           std::function<void(const QString&)> unmountedHandler) -> std::function<void()> {
        // The volumes mounted already are reported at once, so they are checked too.
        auto poller = std::make_shared<MountWatch>(std::move(mountedHandler), std::move(unmountedHandler));
        poller->start();
        // Stopping means giving up the closure's reference to the poller.
        return [poller]() mutable { poller.reset(); };
    };
    deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    deps.sleep = [](double seconds) -> QCoro::Task<> {
        // A negative pause counts as zero; 1.0 becomes 1000 ms.
        const auto duration = std::chrono::milliseconds(static_cast<qint64>(std::max(0.0, seconds) * 1000));
        co_await QCoro::sleepFor(duration);
    };
    deps.isLowPower = [] { return false; };  // this machine has no Low Power Mode
    deps.defaults = &UserDefaults::standard();
    deps.store = &store;
    deps.trustedItems = std::move(trustedItems);
    deps.notify = std::move(notify);
    return std::make_unique<SignatureWatch>(std::move(deps));
}

void SignatureWatch::changed()
{
    if (onChange)
        onChange();
}

// Called at the end of a tick, so the comparison keeps onChange quiet while nothing differs.
void SignatureWatch::setStatus(const SignatureStatus& status)
{
    if (status == m_status)
        return;
    m_status = status;
    changed();
}

// Resumes from the saved event position, or queues a full pass when there is none. Does nothing
// while already running. Without the tool it only reports the reason and stays stopped, so a later
// call tries again.
void SignatureWatch::start()
{
    if (m_running)
        return;
    if (!m_deps.toolAvailable) {
        m_status = SignatureStatus::off(unavailableReason);
        changed();
        return;
    }
    // Set before the stream and the volume watch are created, because receive() and mounted()
    // ignore whatever arrives while it is false.
    m_running = true;
    std::optional<quint64> since;
    const QVariant saved = m_deps.defaults->object(lastEventIDKey);
    bool isNumber = false;
    const quint64 savedID = saved.toULongLong(&isNumber);
    // A value stored as text is refused even if it would convert to a number.
    if (saved.isValid() && saved.typeId() != QMetaType::QString && isNumber) {
        since = savedID;
    } else {
        // The current position is marked before the pass begins. It can be saved once the pass is
        // through, and changes made during the pass come in as later events.
        m_eventIDs.append({m_deps.now(), m_deps.currentEventID()});
        queueFullPass();
    }
    m_needsPrepare = true;
    // A retry pause left from an earlier run must not delay the first preparation.
    m_prepareAfter.reset();

    QStringList folders;
    for (const WatchRoot& root : std::as_const(m_deps.roots))
        folders.append(root.path);
    // Watched for changes to the rules, not for files to scan: tick() takes its paths out of the
    // batch and prepares the rules instead.
    folders.append(m_deps.xprotectFolder);
    QPointer<SignatureWatch> self(this);
    m_stream = m_deps.makeStream(folders, since, [self](const QStringList& paths, quint64 lastID, bool lost) {
        // Queues the event on the application's thread, so the handler does not touch the
        // watcher's state from the stream's thread. The event may be delivered after the watcher
        // is destroyed, hence the guarded pointer.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, paths, lastID, lost] {
                if (self)
                    self->receive(paths, lastID, lost);
            },
            Qt::QueuedConnection);
    });
    if (m_deps.watchVolumes) {
        m_stopVolumes = m_deps.watchVolumes(
            [self](const QString& path) {
                if (self)
                    self->mounted(path);
            },
            [self](const QString& path) {
                if (self)
                    self->unmounted(path);
            });
    }

    // After a quick stop and start the old loop may still be inside a tick. The new one gets fresh
    // flags and waits for the old one's finished flag, so their ticks do not overlap.
    std::shared_ptr<bool> previousFinished = m_loopFinished;
    m_loopCancelled = std::make_shared<bool>(false);
    m_loopFinished = std::make_shared<bool>(false);
    if (m_deps.runLoop) {
        const auto cancelled = m_loopCancelled;
        const auto finished = m_loopFinished;
        QTimer::singleShot(0, this, [self, cancelled, finished, previousFinished] {
            auto loop = runLoop(self, cancelled, finished, previousFinished);
            Q_UNUSED(loop)
        });
    } else {
        *m_loopFinished = true;
    }
}

// Everything it needs is passed by value and kept in the coroutine, since the watcher can be
// destroyed during any of the waits. The flag and the pointer are therefore tested again after the
// tick and after the sleep.
QCoro::Task<> SignatureWatch::runLoop(QPointer<SignatureWatch> watch, std::shared_ptr<bool> cancelled,
                                      std::shared_ptr<bool> finished, std::shared_ptr<bool> previousFinished)
{
    while (previousFinished && !*previousFinished)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    for (;;) {
        if (*cancelled || !watch)
            break;
        co_await watch->tick();
        if (*cancelled || !watch)
            break;
        // Copied out of the watcher, which may be gone before the sleep is over.
        const auto sleep = watch->m_deps.sleep;
        co_await sleep(1.0);
    }
    *finished = true;
}

// Ends the run but keeps the findings, their dates and the compiled rules. The queues and unsaved
// event marks are dropped; the next start asks the stream for events since the last saved
// position. A scan under way finishes, but its tick sees the cancelled flag and discards the
// result.
void SignatureWatch::stop()
{
    if (m_running && m_loopCancelled)
        *m_loopCancelled = true;
    m_running = false;
    if (m_stream) {
        if (m_stream->stop)
            m_stream->stop();
        m_stream.reset();
    }
    if (m_stopVolumes) {
        m_stopVolumes();
        m_stopVolumes = nullptr;
    }
    m_debouncer.clear();
    m_passes.clear();
    m_programs.clear();
    m_eventIDs.clear();
    m_volumes.clear();
    m_held.clear();
    m_retry.clear();
    m_retryAt.reset();
    m_fullPassPending = false;
    m_status = SignatureStatus::off(watchOffReason);
    changed();
}

// Queues programs for the next tick that can scan, each path once. Requests made while the watch
// is stopped are ignored.
void SignatureWatch::check(const QStringList& programs)
{
    if (!m_running)
        return;
    for (const QString& path : programs) {
        if (!m_programs.contains(path))
            m_programs.append(path);
    }
}

// Removes the finding from the list and from the store of announced findings, which apply()
// consults before it notifies.
void SignatureWatch::forget(const ProtectionFinding& finding)
{
    QList<ProtectionFinding> kept;
    for (const ProtectionFinding& existing : std::as_const(m_fileFindings)) {
        if (existing.id() != finding.id())
            kept.append(existing);
    }
    setFindings(kept, m_deps.now());
    if (m_deps.store)
        m_deps.store->forget(finding);
}

void SignatureWatch::dropRemoved(const RemovedItems& removed)
{
    QList<ProtectionFinding> kept = m_fileFindings;
    const bool any = removed.dropCovered(kept, [](const ProtectionFinding& finding) {
        const auto* file = finding.source().as<ProtectionSource::File>();
        return file != nullptr ? file->path : QString();
    });
    if (any)
        setFindings(kept, m_deps.now());
}

// Adds each watched folder and volume that is not queued yet. The pending flag then holds back
// both the event position and the rules key until apply() has seen the passes through.
void SignatureWatch::queueFullPass()
{
    for (const WatchRoot& root : std::as_const(m_deps.roots)) {
        if (!m_passes.contains(root.path))
            m_passes.append(root.path);
    }
    for (const WatchRoot& volume : std::as_const(m_volumes)) {
        if (!m_passes.contains(volume.path))
            m_passes.append(volume.path);
    }
    m_fullPassPending = true;
}

// Compares whole path components: /a/b holds /a/b and /a/b/c but not /a/bc. The folder must come
// without a trailing slash, or its contents would not match.
bool SignatureWatch::isInside(const QString& path, const QString& folder) const
{
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path.at(folder.size()) == u'/');
}

// Takes one delivery of the stream. Its id is recorded even if all its paths are filtered out, so
// the saved position can still move past it.
void SignatureWatch::receive(const QStringList& paths, quint64 lastID, bool historyLost)
{
    if (!m_running)
        return;
    const QDateTime arrival = m_deps.now();
    QStringList kept;
    for (const QString& path : paths) {
        // Writes to the app's own folder would otherwise lead to new scans, which write there
        // again.
        if (!m_deps.ownFolder || !isInside(path, *m_deps.ownFolder))
            kept.append(path);
    }
    m_debouncer.add(kept, arrival);
    m_eventIDs.append({arrival, lastID});
    if (m_eventIDs.size() > maxEventIDs) {
        quint64 largest = 0;
        for (const EventMark& mark : std::as_const(m_eventIDs))
            largest = std::max(largest, mark.id);
        // Too many marks are merged into one with the largest id and the newest time, so it is not
        // saved earlier than any of them would allow. Ids 5, 9 and 7 become a single mark 9 dated
        // at this arrival.
        m_eventIDs = {{arrival, largest}};
    }
    if (historyLost)
        queueFullPass();
}

// Accepts only a direct child of the volumes folder. With /Volumes as that folder, /Volumes/USB is
// a root, while /Volumes/USB/x and /Volumes/ are not.
std::optional<WatchRoot> SignatureWatch::volumeRoot(const QString& path, const QString& volumesFolder)
{
    const QString prefix = volumesFolder + u'/';
    if (!path.startsWith(prefix))
        return std::nullopt;
    const QString name = path.mid(prefix.size());
    if (name.isEmpty() || name.contains(u'/'))
        return std::nullopt;
    return WatchRoot{path, FileOrigin::volume(name)};
}

void SignatureWatch::mounted(const QString& path)
{
    if (!m_running || path.isEmpty())
        return;
    const std::optional<WatchRoot> root = volumeRoot(path, m_deps.volumesFolder);
    if (!root)
        return;
    const std::optional<VolumeTraits> traits = m_deps.volumeTraits ? m_deps.volumeTraits(path) : std::nullopt;
    // The volume must be known to be local. An internal one is refused only when it is also known
    // not to be ejectable, so an internal but ejectable volume is scanned.
    if (!traits || traits->isLocal != true || (traits->isInternal == true && traits->isEjectable == false))
        return;
    // A volume reported twice replaces its entry, and its path is queued once.
    m_volumes.removeIf([&](const WatchRoot& volume) { return volume.path == path; });
    m_volumes.append(*root);
    if (!m_passes.contains(path))
        m_passes.append(path);
}

// Works while stopped too. Findings on the volume are dropped, but their keys stay in the store,
// so mounting it again lists them without a second announcement.
void SignatureWatch::unmounted(const QString& path)
{
    if (path.isEmpty())
        return;
    m_volumes.removeIf([&](const WatchRoot& volume) { return volume.path == path; });
    m_passes.removeAll(path);
    m_unreadableRoots.remove(path);
    QList<ProtectionFinding> kept;
    for (const ProtectionFinding& finding : std::as_const(m_fileFindings)) {
        const auto* file = finding.source().as<ProtectionSource::File>();
        if (file == nullptr || !isInside(file->path, path))
            kept.append(finding);
    }
    setFindings(kept, m_deps.now());
}

// Replaces the findings and keeps the date each id was first seen. If A was found at 10:00 and the
// list at 11:00 holds A and B, A keeps 10:00 and B gets 11:00. An id that leaves the list loses
// its date and starts anew if it returns.
void SignatureWatch::setFindings(const QList<ProtectionFinding>& findings, const QDateTime& at)
{
    if (findings != m_fileFindings) {
        m_fileFindings = findings;
        changed();
    }
    QHash<QString, QDateTime> dates;
    for (const ProtectionFinding& finding : findings)
        dates.insert(finding.id(), m_foundAt.value(finding.id(), at));
    if (dates != m_foundAt) {
        m_foundAt = dates;
        changed();
    }
}

// 0 when no mark is waiting.
quint64 SignatureWatch::newestUnsavedEventID() const
{
    quint64 largest = 0;
    for (const EventMark& mark : m_eventIDs)
        largest = std::max(largest, mark.id);
    return largest;
}

// Keeps paths for a later tick. Beyond maxHeld the set is given up for a full pass, which bounds
// its size and still holds back the event position.
void SignatureWatch::holdPaths(const QStringList& paths)
{
    for (const QString& path : paths)
        m_held.insert(path);
    if (m_held.size() > maxHeld) {
        m_held.clear();
        queueFullPass();
    }
}

// One round of the loop: prepare the rules if due, gather what is waiting, scan it, apply the
// result, then save the position. The order matters, as saving looks at the paths that applying
// has just put back for a retry.
QCoro::Task<> SignatureWatch::tick()
{
    QPointer<SignatureWatch> self(this);
    // Keeps this run's flag: a stop and start during a wait replaces the member, and the new flag
    // would not show that this tick was cancelled. The fallback serves a tick called before any
    // start.
    const std::shared_ptr<bool> cancelled = m_loopCancelled ? m_loopCancelled : std::make_shared<bool>(false);
    const QDateTime now = m_deps.now();
    QStringList due = m_debouncer.due(now);

    const qsizetype before = due.size();
    due.removeIf([&](const QString& path) { return isInside(path, m_deps.xprotectFolder); });
    if (due.size() != before) {
        m_needsPrepare = true;
        // A change in the rules folder overrides the pause after a failure.
        m_prepareAfter.reset();
    }
    if (m_lastPrepare && m_lastPrepare->msecsTo(now) >= prepareEveryMs)
        m_needsPrepare = true;
    if (m_needsPrepare && (!m_prepareAfter || now >= *m_prepareAfter)) {
        co_await prepare(now);
        if (!self || *cancelled)
            co_return;
    }
    // Without rules nothing can be examined; without the findings already announced and
    // the trusted items, nothing can be told new: what is due waits (programs and passes
    // stay queued).
    if (!m_compiled || !mayJudge()) {
        holdPaths(due);
        refreshStatus();
        co_return;
    }
    const CompiledRules rules = *m_compiled;
    // Paths held for lack of rules set no retry time and go at once when rules are there. Paths
    // from a failed scan wait for it: a failure in a tick at 12:00:00 is tried again from
    // 12:01:00.
    if ((!m_held.isEmpty() || !m_retry.isEmpty()) && (!m_retryAt || now >= *m_retryAt)) {
        QStringList waiting(m_held.cbegin(), m_held.cend());
        for (const QString& path : std::as_const(m_retry)) {
            if (!m_held.contains(path))
                waiting.append(path);
        }
        // Sets have no fixed order; sorting gives the batch a stable one.
        std::sort(waiting.begin(), waiting.end());
        due.append(waiting);
        m_held.clear();
        m_retry.clear();
        m_retryAt.reset();
    }
    QStringList passFolders;
    // In low power the passes stay queued, while single paths and programs are still examined. The
    // queues are emptied before the scan, so whatever arrives during it is left for the next tick.
    if (!m_deps.isLowPower())
        passFolders = std::exchange(m_passes, {});
    const QStringList programs = std::exchange(m_programs, {});
    if (due.isEmpty() && programs.isEmpty() && passFolders.isEmpty()) {
        // An idle tick still has to save the position, since events may have brought only filtered
        // paths.
        saveEventID(now);
        refreshStatus();
        co_return;
    }
    QList<WatchRoot> origins = m_deps.roots;
    origins.append(m_volumes);
    const Batch batch = co_await scan(due, programs, passFolders, rules, m_deps.scanner, origins, m_deps.ownFolder);
    if (!self || *cancelled)
        co_return;
    apply(batch, rules, now);
    saveEventID(now);
    refreshStatus();
}

// Gets the current rules and decides whether what was scanned before must be scanned again. On
// failure no rules are left, so the tick holds its paths until a retry succeeds.
QCoro::Task<> SignatureWatch::prepare(QDateTime now)
{
    QPointer<SignatureWatch> self(this);
    const std::shared_ptr<bool> cancelled = m_loopCancelled ? m_loopCancelled : std::make_shared<bool>(false);
    // Cleared before the wait, so a start() during it can ask for another preparation.
    m_needsPrepare = false;
    m_lastPrepare = now;
    // After a failed helper run the old rules are not offered for reuse.
    const std::optional<CompiledRules> start = m_forceCompile ? std::nullopt : m_compiled;
    m_forceCompile = false;
    // The saved key is preferred to the one in memory: it is the last key not waiting on a full
    // pass, so a pass interrupted by quitting is queued again in the next run.
    std::optional<QString> previousKey = m_deps.defaults->string(rulesKeyKey);
    if (!previousKey && m_compiled)
        previousKey = m_compiled->key;
    const auto prepareRules = m_deps.prepare;
    const std::optional<CompiledRules> result = co_await prepareRules(start);
    if (!self || *cancelled)
        co_return;
    m_compiled = result;
    if (!result) {
        m_needsPrepare = true;
        m_prepareAfter = now.addMSecs(retryPauseMs);
        co_return;
    }
    m_prepareAfter.reset();
    if (previousKey && *previousKey != result->key)
        queueFullPass();
    // With a pass pending, the key is left for apply() to save once the pass is done.
    if (!m_fullPassPending)
        m_deps.defaults->set(rulesKeyKey, result->key);
    const std::shared_ptr<SignatureScanner> scanner = m_deps.scanner;
    const QString key = result->key;
    // The count is taken on the worker pool, with the scanner and key captured by value so that it
    // does not depend on the watcher.
    auto counted = QtConcurrent::run(&WorkPool::shared(),
        [scanner, key] { return scanner->cache()->checkedCount(key); });
    const int checked = co_await counted;
    if (!self || *cancelled)
        co_return;
    m_checked = checked;
}

// Turns the queues into one list of files and has it checked. It works only on its arguments, held
// by value in the coroutine, so it does not read the watcher's state while the main thread may
// change it.
QCoro::Task<SignatureWatch::Batch> SignatureWatch::scan(QStringList due, QStringList programs, QStringList roots,
                                                        CompiledRules rules, std::shared_ptr<SignatureScanner> scanner,
                                                        QList<WatchRoot> origins, std::optional<QString> ownFolder)
{
    struct Listed {
        QStringList files;
        QStringList vanished;
        QStringList unreadable;
    };
    auto listing = QtConcurrent::run(&WorkPool::shared(), [due, programs, roots, scanner, ownFolder] {
        Listed listed;
        for (const QString& root : roots) {
            const SignatureCandidates found = scanner->candidates(root);
            listed.files.append(found.files);
            listed.unreadable.append(found.unreadable);
        }
        for (const QString& path : due) {
            // Looked up by the bytes the path carries (PathBytes), link not followed.
            const std::optional<PathStat::Info> info = PathStat::lookup(path, false);
            // A path that no longer exists may have been a file or a whole folder; apply() clears
            // findings at or below it.
            if (!info) {
                listed.vanished.append(path);
            } else if (info->isFolder()) {
                // An event on a folder stands for its contents, so its candidates are scanned.
                listed.files.append(scanner->candidates(path).files);
            } else {
                listed.files.append(path);
            }
        }
        for (const QString& path : programs) {
            // Programs are scanned under their resolved path; one that cannot be resolved is
            // passed on as given.
            const QString real = QFileInfo(path).canonicalFilePath();
            listed.files.append(real.isEmpty() ? path : real);
        }
        if (ownFolder) {
            const QString prefix = *ownFolder + u'/';
            // Filtered last, so files of the own folder reached through a pass or a resolved link
            // are left out too.
            listed.files.removeIf([&](const QString& path) { return path == *ownFolder || path.startsWith(prefix); });
        }
        return listed;
    });
    const Listed listed = co_await listing;
    const auto origin = [origins](const QString& path) {
        // A path outside all watched folders and volumes counts as a program.
        return HotFolders::origin(path, origins).value_or(FileOrigin::program());
    };
    Batch batch;
    batch.check = co_await scanner->check(listed.files, rules, origin);
    const QString key = rules.key;
    auto saved = QtConcurrent::run(&WorkPool::shared(), [scanner, key] {
        scanner->cache()->save();
        return scanner->cache()->checkedCount(key);
    });
    batch.checked = co_await saved;
    batch.vanished = listed.vanished;
    batch.roots = roots;
    batch.unreadable = listed.unreadable;
    co_return batch;
}

// Merges a batch into the state: findings first, then unreadable folders, retries and the full
// pass, and announcements last.
void SignatureWatch::apply(const Batch& batch, const CompiledRules& rules, const QDateTime& now)
{
    // These outcomes clear an older finding for the path. A file that could not be scanned is not
    // among them, so its finding stays.
    QSet<QString> resolved;
    for (const QStringList* list : {&batch.check.clean, &batch.check.gone, &batch.check.skipped}) {
        for (const QString& path : *list)
            resolved.insert(path);
    }
    QHash<QString, ProtectionFinding> existing;
    for (const ProtectionFinding& finding : std::as_const(m_fileFindings)) {
        if (!existing.contains(finding.id()))
            existing.insert(finding.id(), finding);
    }
    QList<ProtectionFinding> changedFindings;
    QSet<QString> changedIDs;
    for (const ProtectionFinding& finding : batch.check.findings) {
        const auto it = existing.constFind(finding.id());
        if (it == existing.cend() || !(*it == finding)) {
            changedFindings.append(finding);
            changedIDs.insert(finding.id());
        }
    }
    // New and altered findings come first, unchanged ones keep their order behind them. With A and
    // B listed, a batch holding an altered B and a new C gives B, C, A.
    QList<ProtectionFinding> next = changedFindings;
    for (const ProtectionFinding& finding : std::as_const(m_fileFindings)) {
        const QString path = filePath(finding);
        if (changedIDs.contains(finding.id()) || resolved.contains(path))
            continue;
        const bool vanished = std::any_of(batch.vanished.cbegin(), batch.vanished.cend(),
                                          [&](const QString& gone) { return isInside(path, gone); });
        if (!vanished)
            next.append(finding);
    }
    setFindings(next, now);

    // Removed first and inserted after, so a folder that still cannot be read stays marked.
    for (const QString& root : batch.roots)
        m_unreadableRoots.remove(root);
    for (const QString& folder : batch.unreadable)
        m_unreadableRoots.insert(folder);
    m_checked = batch.checked;

    if (!batch.check.notScanned.isEmpty()) {
        // If the run itself succeeded, only the files are tried again. If it failed, the rules may
        // be the cause, so they are prepared from scratch too. Both pauses end together and tick()
        // prepares before it collects waiting paths, so the retry uses the new rules.
        if (!batch.check.runFailed) {
            for (const QString& path : batch.check.notScanned)
                m_retry.insert(path);
        } else {
            holdPaths(batch.check.notScanned);
            m_needsPrepare = true;
            m_forceCompile = true;
            m_prepareAfter = now.addMSecs(retryPauseMs);
        }
        m_retryAt = now.addMSecs(retryPauseMs);
    }
    // A pass queued during the scan keeps the full pass open.
    if (!batch.roots.isEmpty() && m_fullPassPending && m_passes.isEmpty()) {
        m_fullPassPending = false;
        m_deps.defaults->set(rulesKeyKey, rules.key);
    }

    // The stores were read before the batch was examined, and a read store stays read.
    std::optional<Judged> judged = judgement();
    if (!judged) {
        // The findings are already listed, but whether they are new cannot be told. Holding their
        // paths has them examined again and announced later.
        QStringList flagged;
        for (const ProtectionFinding& finding : batch.check.findings)
            flagged.append(filePath(finding));
        holdPaths(flagged);
        return;
    }
    QSet<QString>& keys = judged->announced;
    QList<ProtectionFinding> reported;
    QStringList reportedKeys;
    for (const ProtectionFinding& finding : batch.check.findings) {
        // Findings left out here are not remembered, so one that is no longer trusted can still be
        // announced by a later scan.
        if (finding.source().kind() != ProtectionSource::Kind::file || finding.level() != ProtectionLevel::dangerous ||
            isTrusted(finding, judged->trusted))
            continue;
        const QString key = KnownFindingsStore::key(finding);
        if (keys.contains(key))
            continue;
        // Also catches two findings with the same key within this batch.
        keys.insert(key);
        reported.append(finding);
        reportedKeys.append(key);
    }
    if (!reported.isEmpty()) {
        if (m_deps.store)
            m_deps.store->remember(reportedKeys);
        if (m_deps.notify)
            m_deps.notify(reported);
    }
}

// A store or trusted list that was not supplied does not block; one that was supplied must be
// readable.
bool SignatureWatch::mayJudge() const
{
    return (!m_deps.store || m_deps.store->known()) && (!m_deps.trustedItems || m_deps.trustedItems());
}

// Returns nothing when a supplied source cannot be read, which differs from an empty one: treating
// the former as empty would announce known findings again.
std::optional<SignatureWatch::Judged> SignatureWatch::judgement() const
{
    Judged judged;
    if (m_deps.store) {
        const std::optional<KnownFindingsStore::Known>& known = m_deps.store->known();
        if (!known)
            return std::nullopt;
        for (auto it = known->keys.cbegin(); it != known->keys.cend(); ++it)
            judged.announced.insert(it.key());
    }
    if (m_deps.trustedItems) {
        std::optional<QList<TrustedItem>> trusted = m_deps.trustedItems();
        if (!trusted)
            return std::nullopt;
        judged.trusted = std::move(*trusted);
    }
    return judged;
}

void SignatureWatch::saveEventID(const QDateTime& now)
{
    // The position is never saved past a path that still waits to be examined.
    if (m_fullPassPending || !m_held.isEmpty() || !m_retry.isEmpty())
        return;
    // Paths in the debouncer carry no event id, so recent marks might belong to them. At 12:00:40
    // with paths settling, a mark from 12:00:05 may be saved and one from 12:00:20 stays for
    // later.
    const QDateTime cutoff = m_debouncer.isEmpty() ? now : now.addMSecs(-unsettledAgeMs);
    quint64 largest = 0;
    bool any = false;
    QList<EventMark> later;
    for (const EventMark& mark : std::as_const(m_eventIDs)) {
        if (mark.at <= cutoff) {
            any = true;
            largest = std::max(largest, mark.id);
        } else {
            later.append(mark);
        }
    }
    if (!any)
        return;
    m_eventIDs = later;
    // An id of 0 says nothing, and a saved position never goes backwards.
    const QVariant stored = m_deps.defaults->object(lastEventIDKey);
    bool isNumber = false;
    const quint64 storedID = stored.toULongLong(&isNumber);
    if (largest == 0 || (stored.isValid() && isNumber && storedID >= largest))
        return;
    m_deps.defaults->set(lastEventIDKey, QVariant::fromValue<quint64>(largest));
}

// The first problem in this order wins: no rules, own rules failed, Apple's rules failed, a folder
// unreadable. Only the ready status can carry the note about the watch limit.
void SignatureWatch::refreshStatus()
{
    SignatureStatus status;
    if (!m_compiled) {
        status = SignatureStatus::off(unavailableReason);
    } else if (m_compiled->failed.contains(QLatin1String("brimvel"))) {
        status = SignatureStatus::off(QStringLiteral("Brimvel's signatures could not be loaded"));
    } else if (m_compiled->failed.contains(QLatin1String("apple")) ||
               m_compiled->failed.contains(QLatin1String("apple_scripts"))) {
        status = SignatureStatus::off(QStringLiteral("Apple's signatures could not be loaded"));
    } else if (m_unreadableRoots.isEmpty()) {
        status = SignatureStatus::ready(m_compiled->appleVersion, m_compiled->brimvelVersion, m_checked);
        if (m_stream && m_stream->limitReached && m_stream->limitReached()) {
            std::get<SignatureStatus::Ready>(status.value).limitation = QStringLiteral(
                "Some folders are not watched: the system's limit of watched folders is reached");
        }
    } else {
        // One folder is named. Sorting makes it the same one on each refresh, as the set's own
        // order is not fixed.
        QStringList sorted(m_unreadableRoots.cbegin(), m_unreadableRoots.cend());
        std::sort(sorted.begin(), sorted.end());
        const QString folder = sorted.front();
        // The last path component, such as USB for /Volumes/USB, unless the folder is a watched
        // root whose origin supplies a name.
        QString name = folder.section(u'/', -1);
        QList<WatchRoot> all = m_deps.roots;
        all.append(m_volumes);
        for (const WatchRoot& root : std::as_const(all)) {
            if (root.path == folder) {
                if (const std::optional<QString> words = root.origin.folderName())
                    name = *words;
                break;
            }
        }
        status = SignatureStatus::unreadable(name);
    }
    setStatus(status);
}
