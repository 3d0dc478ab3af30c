/*
 * Runs the background watch as two coroutine loops, one polling file fingerprints and requesting
 * scans, the other reading the process table. Slow work goes to WorkPool on copies, and after
 * waiting the code tests a QPointer or a loop token before it touches the object again. A scan's
 * result passes from requestScan through runScan into the kept findings and the store of known
 * ones, which decides what is announced. Process matches build up by finding id and are turned
 * into findings on each poll. Scans and process polls wait until the trust files can be read.
 */
#include "protection/core/MonitorCore.h"

#include "platform/NotificationCenter.h"
#include "platform/PathRoots.h"
#include "platform/WorkPool.h"
#include "protection/core/ProtectionAlerts.h"
#include "protection/core/ProtectionCore.h"
#include "protection/core/ProtectionLists.h"
#include "protection/scan/ProtectionScanner.h"
#include "protection/scan/TrustStore.h"
#include "protection/signatures/SignatureWatch.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace {

// The pauses are in seconds, the unit the sleep function takes; the scan spacing is in
// milliseconds for the QDateTime arithmetic in runScan.
constexpr double filePause = 5.0;
constexpr double processPause = 1.0;
constexpr qint64 rescanSpacingMs = 10 * 1000;

FileFingerprintWatcher defaultWatcher(const QString& home)
{
    FileFingerprintWatcher::Paths paths = FileFingerprintWatcher::defaultPaths(home, PathRoots::current().root);
    const auto startup = paths.find(WatchGroup::startup);
    // The startup paths are copied out before paths is moved into the watcher, which takes them a
    // second time as its folder list.
    const QStringList folders = startup != paths.end() ? startup->second : QStringList();
    return FileFingerprintWatcher(std::move(paths), folders, &FileFingerprintWatcher::stat,
                                  [] { return ProtectionScanner::defaultReadCrontab().bytes; });
}

QSet<QString> hostSet(const QStringList& hosts)
{
    return QSet<QString>(hosts.cbegin(), hosts.cend());
}

} // namespace

MonitorCore::MonitorCore(Deps deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)),
      m_watcher(m_deps.watcher ? *m_deps.watcher : defaultWatcher(m_deps.home))
{
    // The initializer list has already copied this watcher into m_watcher, the one that is polled
    // and replaced from now on.
    m_deps.watcher.reset();
    // The watch's own rows, joined as the Protection room joins them.
    FindingRows::Sources rows;
    // These closures read the members at each call, so m_rows needs no refresh when findings
    // change. They hold a plain this pointer, which is valid because m_rows is a member of the
    // same object.
    rows.processFindings = [this] { return m_processFindings; };
    rows.fileFindings = [this] { return m_signatures ? m_signatures->fileFindings() : QList<ProtectionFinding>(); };
    rows.stoppedAt = [this] { return m_stoppedAt; };
    rows.processExecutablePaths = [this] { return m_processExecutablePaths; };
    rows.watching = [this] { return m_loop != nullptr; };
    // The trust store exists once the watch has started; before, the watch has nothing.
    rows.trustedItems = [this] {
        return m_trustStore ? m_trustStore->items() : std::optional<QList<TrustedItem>>(QList<TrustedItem>());
    };
    rows.trustedHosts = [this] {
        return m_trustStore ? m_trustStore->trustedHosts() : std::optional<QStringList>(QStringList());
    };
    m_rows = FindingRows(std::move(rows));
    if (!m_deps.notice)
        m_deps.notice = &RemovalNotice::shared();
    connect(m_deps.notice, &RemovalNotice::itemsRemoved, this, &MonitorCore::forgetRemoved);
}

void MonitorCore::keepFindings(const WatchScan& result, ScanScope scope)
{
    QList<ProtectionFinding> kept;
    if (scope == ScanScope::historyOnly) {
        // Such a scan reads the shell history alone: the other findings stand.
        kept = m_scanFindings;
        // Old history entries make way for those of this scan. With 2 startup and 3 history
        // findings kept, a history scan that returns 1 untrusted command leaves 3 findings in all.
        kept.removeIf([](const ProtectionFinding& finding) {
            return finding.source().kind() == ProtectionSource::Kind::historyCommand;
        });
    }
    // Every level: a suspicious startup item whose program is malware is a dangerous row.
    for (const WatchScan::Flagged& flagged : result.findings) {
        if (!flagged.trusted)
            kept.append(flagged.finding);
    }
    // The first scan counts as a change even when it finds nothing, because knownDangerous then
    // goes from no answer to a number.
    const bool first = !m_hasScanned;
    m_hasScanned = true;
    if (first || kept != m_scanFindings) {
        m_scanFindings = std::move(kept);
        changed();
    }
}

void MonitorCore::forgetRemoved(const RemovedItems& removed)
{
    // A finding without an item path is offered as an empty string. Only the scan findings are
    // edited here; file findings belong to the signature watch, which is told separately.
    const bool any = removed.dropCovered(m_scanFindings, [](const ProtectionFinding& finding) {
        return ProtectionLists::itemPath(finding).value_or(QString());
    });
    if (m_signatures)
        m_signatures->dropRemoved(removed);
    if (any)
        changed();
}

std::optional<int> MonitorCore::knownDangerous() const
{
    // No scan has finished yet, and a zero here would read as a check that found nothing.
    if (!m_hasScanned)
        return std::nullopt;
    // The report as the room's scan would give it now: what was trusted since left out.
    QList<ProtectionFinding> report = m_scanFindings;
    // The member is read directly because trustStore() would create the store, which a const query
    // must not do. Without a store, the trust flags applied at scan time stand alone.
    if (m_trustStore != nullptr) {
        const std::optional<QList<TrustedItem>>& trusted = m_trustStore->items();
        if (!trusted)
            return std::nullopt;  // what the user trusted is not known yet
        report.removeIf(
            [&trusted](const ProtectionFinding& finding) { return TrustStore::isTrusted(finding, *trusted); });
    }
    return m_rows.lists(report).dangerousCount;
}

MonitorCore::~MonitorCore()
{
    // The loops share ownership of their tokens and can still be suspended when this object goes;
    // the flag ends them when they next test it.
    if (m_loop)
        m_loop->cancelled = true;
    if (m_processLoop)
        m_processLoop->cancelled = true;
}

// The store is made on first use and then reused. Only a pointer to the returned reference is
// kept, so this object does not own the store, which must outlive its use here.
KnownFindingsStore& MonitorCore::store()
{
    if (m_store == nullptr)
        m_store = &m_deps.makeStore();
    return *m_store;
}

TrustStore& MonitorCore::trustStore()
{
    if (m_trustStore == nullptr)
        m_trustStore = &m_deps.makeTrustStore();
    return *m_trustStore;
}

// Tests whether both stores could be read, not whether they hold anything: a readable store with
// no entries is enough.
bool MonitorCore::mayJudge()
{
    return store().known() && trustStore().lists();
}

void MonitorCore::changed()
{
    if (onChange)
        onChange();
}

// ---- starting and stopping

void MonitorCore::start()
{
    // A second start while the watch runs does nothing, so there is one current pair of loops.
    if (m_loop)
        return;
    startSignatures();
    // Each start makes new tokens. Loops left from an earlier run still hold the tokens that
    // stop() cancelled, so a new start cannot revive them.
    m_loop = std::make_shared<LoopToken>();
    m_processLoop = std::make_shared<LoopToken>();
    m_loopsMade += 1;
    QPointer<MonitorCore> self(this);
    const std::shared_ptr<LoopToken> fileToken = m_loop;
    const std::shared_ptr<LoopToken> processToken = m_processLoop;
    // The loops begin once the caller has returned, as tasks of their own.
    QMetaObject::invokeMethod(
        this,
        [self, fileToken, processToken] {
            // The task handles are dropped at once, but a QCoro task runs on without its handle.
            // The pointer and token are passed by value and live in the coroutine's own frame
            // after this lambda is gone.
            auto files = fileLoop(self, fileToken);
            Q_UNUSED(files)
            auto processes = processLoop(self, processToken);
            Q_UNUSED(processes)
        },
        Qt::QueuedConnection);
    changed();
}

void MonitorCore::stop()
{
    if (m_loop) {
        // The flag does not interrupt a wait; a sleeping loop ends when its sleep returns.
        // Resetting the pointer as well makes the watch read as off immediately.
        m_loop->cancelled = true;
        m_loop.reset();
    }
    if (m_processLoop) {
        m_processLoop->cancelled = true;
        m_processLoop.reset();
    }
    if (m_signatures)
        m_signatures->stop();
    changed();
}

void MonitorCore::startSignatures()
{
    // An existing signature watch is started again rather than rebuilt, so the callbacks below are
    // wired once.
    if (m_signatures) {
        m_signatures->start();
        return;
    }
    // The callbacks hold a QPointer, so one that arrives after this object is destroyed does
    // nothing.
    QPointer<MonitorCore> self(this);
    AlertCallback alert = [self](const QList<ProtectionFinding>& findings) {
        if (self)
            self->signaturesFound(findings);
    };
    if (m_deps.makeSignatureWatch) {
        m_signatures = m_deps.makeSignatureWatch(store(), trustStore(), std::move(alert));
    } else {
        // The closure captures this raw pointer, so the trust store has to live as long as the
        // signature watch that calls it.
        TrustStore* trust = &trustStore();
        m_signatures = SignatureWatch::live(
            m_deps.home, store(), [trust]() -> std::optional<QList<TrustedItem>> { return trust->items(); },
            m_deps.whitelist ? m_deps.whitelist() : QStringList(), std::move(alert));
    }
    if (!m_signatures)
        return;
    m_signatures->onChange = [self] {
        if (self)
            self->changed();
    };
    // Started after onChange is set, so a change reported during the start already reaches this
    // object.
    m_signatures->start();
}

void MonitorCore::signaturesFound(const QList<ProtectionFinding>& findings)
{
    hasUnseen = true;
    changed();
    notify(findings);
}

// ---- the file loop

QCoro::Task<> MonitorCore::fileLoop(QPointer<MonitorCore> core, std::shared_ptr<LoopToken> token)
{
    if (!core)
        co_return;
    // The first poll only records the baseline.
    co_await core->pollWatcher(token);
    if (!core)
        co_return;
    // The scan follows the baseline, so a file that changes while the scan runs still differs at
    // the next poll. In the opposite order that change would become part of the baseline
    // unnoticed.
    co_await core->requestScan(ScanScope::full, token);
    while (!token->cancelled && core) {
        // The function is copied out first, since the object that holds it may be destroyed during
        // the wait.
        const auto sleep = core->m_deps.sleep;
        co_await sleep(filePause);
        if (token->cancelled || !core)
            break;
        const QSet<WatchGroup> changed = co_await core->pollWatcher(token);
        if (!core)
            break;
        // A scan that could not be judged (or run) is run and judged in full once the stores
        // it needs read.
        const bool judge = core->m_judgeWhenLoaded && core->mayJudge();
        if ((changed.isEmpty() && !judge) || !core->m_loop)
            continue;
        // History alone, with no judging owed, gives the narrow scan. History together with
        // startup gives a full one, and so does an empty set when judge is true.
        const ScanScope scope = changed == QSet<WatchGroup>{WatchGroup::history} && !judge ? ScanScope::historyOnly
                                                                                           : ScanScope::full;
        co_await core->requestScan(scope, token);
    }
}

QCoro::Task<QSet<WatchGroup>> MonitorCore::pollWatcher(std::shared_ptr<LoopToken> token)
{
    QPointer<MonitorCore> self(this);
    const QDateTime now = m_deps.now();
    // The poll runs on a copy of the watcher in the pool, and the copy comes back with its updated
    // fingerprints beside the changed groups.
    auto polled = QtConcurrent::run(&WorkPool::shared(),
        [](FileFingerprintWatcher watcher, QDateTime at) {
            QSet<WatchGroup> changed = watcher.poll(at);
            return std::make_pair(std::move(changed), std::move(watcher));
        },
        m_watcher, now);
    auto result = co_await polled;
    // After a cancel the polled copy is dropped, so an old loop cannot overwrite the fingerprints
    // a newer loop has recorded.
    if (self && !(token && token->cancelled))
        self->m_watcher = std::move(result.second);
    co_return result.first;
}

// A full scan includes the history, so full wins: historyOnly with full gives full, and only two
// historyOnly requests stay narrow. A missing side yields the other one.
std::optional<ScanScope> MonitorCore::merged(std::optional<ScanScope> a, std::optional<ScanScope> b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return *a == ScanScope::historyOnly && *b == ScanScope::historyOnly ? ScanScope::historyOnly : ScanScope::full;
}

QCoro::Task<> MonitorCore::requestScan(ScanScope scope, std::shared_ptr<LoopToken> token)
{
    // One scan runs at a time. A request made meanwhile is folded into m_pending and returns at
    // once, leaving the work to the caller already scanning; a history request followed by a full
    // one becomes a single full scan.
    if (m_isScanning) {
        m_pending = merged(m_pending, scope);
        co_return;
    }
    QPointer<MonitorCore> self(this);
    m_isScanning = true;
    m_pending.reset();
    co_await runScan(scope, token);
    if (!self)
        co_return;
    while (self->m_pending) {
        const ScanScope next = *self->m_pending;
        // Cleared before the run, so a request that arrives during it is stored afresh and brings
        // another turn of the loop.
        self->m_pending.reset();
        co_await self->runScan(next, token);
        if (!self)
            co_return;
    }
    self->m_isScanning = false;
}

QCoro::Task<> MonitorCore::runScan(ScanScope scope, std::shared_ptr<LoopToken> token)
{
    QPointer<MonitorCore> self(this);
    if (m_lastScanStarted) {
        // Scans start at least 10 seconds apart. If the last one started 4 seconds ago, waitMs is
        // 6000 and the sleep is 6.0 seconds; a zero or negative value means no wait.
        const qint64 waitMs = m_deps.now().msecsTo(m_lastScanStarted->addMSecs(rescanSpacingMs));
        if (waitMs > 0) {
            const auto sleep = m_deps.sleep;
            co_await sleep(double(waitMs) / 1000.0);
            if (!self)
                co_return;
        }
    }
    MonitorCore* core = self.data();
    // A cancelled token alone does not end the scan: if the watch was stopped and started again
    // during the wait, m_loop is set and the scan goes on for the new run.
    if (token && token->cancelled && !core->m_loop)
        co_return;
    // Nothing has been read yet, so requests that came in during the wait can join this scan
    // instead of causing another.
    if (core->m_pending) {
        scope = *merged(scope, core->m_pending);
        core->m_pending.reset();
    }
    // What the user trusted could not be read yet: nothing is scanned, shown or judged, so
    // nothing the user may have trusted is taken for a threat. A full scan follows once
    // the trust files read.
    const std::optional<TrustedLists> trusted = core->trustStore().lists();
    if (!trusted) {
        core->m_judgeWhenLoaded = true;
        co_return;
    }
    const std::optional<KnownFindingsStore::Known> knownBefore = core->store().known();
    // Set only once a scan really begins, so the early returns above do not delay the next
    // attempt.
    core->m_lastScanStarted = core->m_deps.now();
    core->changed();
    // A history scan cannot supply a first full set of known findings, so it is widened while the
    // store is unreadable or not seeded.
    const ScanScope effective = knownBefore && knownBefore->seeded ? scope : ScanScope::full;

    const auto scan = core->m_deps.scan;
    const WatchScan result = co_await scan(effective, *trusted);
    if (!self)
        co_return;

    if (effective == ScanScope::full && core->m_signatures)
        core->m_signatures->check(result.programs);
    // Kept before the store is tested below, so the findings can show even while announcing them
    // has to wait.
    core->keepFindings(result, effective);
    KnownFindingsStore& store = core->store();
    // The findings already announced could not be read: this scan is no first run, and
    // nothing is announced or recorded as known until they can be.
    if (!knownBefore || !store.known()) {
        core->m_judgeWhenLoaded = true;
        co_return;
    }
    // Only a full scan settles the owed judging; a history scan leaves the flag for the file loop
    // to act on.
    if (effective == ScanScope::full)
        core->m_judgeWhenLoaded = false;
    const QHash<QString, QString>& before = knownBefore->keys;
    const KnownFindingsStore::Known current = *store.known();
    // New findings are measured against the keys from before the scan, while the seeded flag is
    // the one the store holds now.
    const NewFindings evaluated = KnownFindingsStore::evaluate(result, before, current.seeded, effective);

    // The store may have changed during the scan: a finding the user forgot stays
    // forgotten, and file findings the signature watch recorded stay recorded.
    QHash<QString, QString> known = evaluated.known;
    // With before holding a and b, current holding a and f:x, and the evaluation giving a, b and
    // c, this loop removes b and the next adds f:x. The store ends with a, c and f:x.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!current.keys.contains(it.key()))
            known.remove(it.key());
    }
    for (auto it = current.keys.cbegin(); it != current.keys.cend(); ++it) {
        if (it.key().startsWith(u"f:"))
            known.insert(it.key(), it.value());
    }
    // Decided before the update, while current still describes the old store. A repeat scan with
    // the same keys in a seeded store and nothing new sends no signal.
    const bool post = known != current.keys || !current.seeded || evaluated.anyNew;
    store.update(known, true);
    if (evaluated.anyNew) {
        core->hasUnseen = true;
        core->changed();
    }
    if (post) {
        emit core->findingsChanged();
        NotificationCenter* center = core->m_deps.notificationCenter;
        (center != nullptr ? *center : NotificationCenter::defaultCenter()).post(ProtectionCore::findingsChanged());
    }
    // The alert takes only the dangerous list, while the unseen mark above follows anyNew.
    core->notify(evaluated.dangerous);
}

// ---- the process loop

QCoro::Task<> MonitorCore::processLoop(QPointer<MonitorCore> core, std::shared_ptr<LoopToken> token)
{
    while (!token->cancelled && core) {
        // The poll comes before the pause, so the first reading is immediate, and the pause starts
        // only when a poll has finished, so this loop's polls do not overlap.
        co_await core->pollProcesses(token);
        if (token->cancelled || !core)
            break;
        const auto sleep = core->m_deps.sleep;
        co_await sleep(processPause);
    }
}

QCoro::Task<> MonitorCore::pollProcesses(std::shared_ptr<LoopToken> token)
{
    if (!m_deps.processes)
        co_return;
    // Nothing the user may have trusted is judged before the trust files read: the
    // process table waits for them, and the first turn after judges.
    const std::optional<TrustedLists> trust = trustStore().lists();
    if (!trust)
        co_return;
    QPointer<MonitorCore> self(this);
    const QList<TrustedItem> trusted = trust->items;
    const QSet<QString> hosts = hostSet(trust->hosts);
    // The tick changes a clone on a pool thread, and the clone replaces the current object only
    // back here. If the poll is cancelled meanwhile, the clone is dropped and the old state stays.
    const std::shared_ptr<MonitorProcesses> copy = m_deps.processes->clone();
    auto ticked = QtConcurrent::run(&WorkPool::shared(), [copy, hosts] { return copy->tick(hosts); });
    const std::optional<ProcessTickResult> result = co_await ticked;
    if (!self || (token && token->cancelled))
        co_return;
    MonitorCore* core = self.data();
    // Taken over even when the tick gave no result, so whatever it changed in the clone is kept.
    core->m_deps.processes = copy;
    if (!result)
        co_return;

    QList<ProtectionFinding> fresh;
    QStringList programs;
    for (const ProcessMatch& match : result->matches) {
        const ProtectionFinding found = core->finding(match, result->alive);
        const QString id = found.id();
        core->m_reportedExecutables.insert(match.identity, match.executable);
        const auto stored = core->m_processMatches.constFind(id);
        // Matches with the same finding id are merged, so a command started several times stays
        // one row.
        core->m_processMatches.insert(
            id, stored != core->m_processMatches.cend() ? merged(*stored, match, result->alive) : match);
        if (core->m_notifiedProcesses.contains(match.identity))
            continue;
        // Marked before the trust test, so the steps below run once per identity for trusted
        // processes too, and later ticks skip them.
        core->m_notifiedProcesses.insert(match.identity);
        // Program paths are collected ahead of the trust test, so programs of a trusted command
        // are still handed to the signature check.
        for (const ProcessIdentity& member : match.members) {
            if (const std::optional<QString> path = copy->executablePath(member))
                programs.append(*path);
        }
        if (const std::optional<QString> path = copy->executablePath(match.identity)) {
            core->m_processExecutablePaths.insert(id, *path);
            core->changed();
        }
        if (TrustStore::isTrusted(found, trusted))
            continue;
        fresh.append(found);
    }
    if (!programs.isEmpty() && core->m_signatures)
        core->m_signatures->check(programs);

    // Processes that have ended are never listed again under the same identity, so
    // what the watch remembers of them goes; a finding stays, shown as ended.
    for (auto it = core->m_reportedExecutables.begin(); it != core->m_reportedExecutables.end();)
        it = result->alive.contains(it.key()) ? std::next(it) : core->m_reportedExecutables.erase(it);
    for (auto it = core->m_notifiedProcesses.begin(); it != core->m_notifiedProcesses.end();)
        it = result->alive.contains(*it) ? std::next(it) : core->m_notifiedProcesses.erase(it);
    // Only the members are pruned. A match whose members have all ended stays stored, and
    // finding() then gives it as not running.
    for (ProcessMatch& stored : core->m_processMatches)
        stored.members.removeIf([&](const ProcessIdentity& member) { return !result->alive.contains(member); });

    QList<ProtectionFinding> all;
    all.reserve(core->m_processMatches.size());
    for (const ProcessMatch& match : std::as_const(core->m_processMatches))
        all.append(core->finding(match, result->alive));
    // A fixed order is needed for the comparison with m_processFindings below; otherwise a mere
    // reordering would count as a change.
    std::sort(all.begin(), all.end(), &MonitorCore::comesBefore);

    if (!fresh.isEmpty()) {
        core->hasUnseen = true;
        core->changed();
    }
    if (all != core->m_processFindings) {
        core->m_processFindings = std::move(all);
        core->changed();
    }
    // Only dangerous processes are announced; a suspicious one sets the unseen mark.
    QList<ProtectionFinding> dangerous;
    for (const ProtectionFinding& found : std::as_const(fresh)) {
        if (found.level() == ProtectionLevel::dangerous)
            dangerous.append(found);
    }
    core->notify(dangerous);
}

// Chooses the one process that stands for the match: a live member that was reported itself, else
// another live member, else the match's own identity, marked as ended.
ProtectionFinding MonitorCore::finding(const ProcessMatch& match, const QSet<ProcessIdentity>& alive) const
{
    QList<ProcessIdentity> live;
    for (const ProcessIdentity& member : match.members) {
        if (alive.contains(member))
            live.append(member);
    }
    QList<ProcessIdentity> reported;
    for (const ProcessIdentity& member : std::as_const(live)) {
        if (m_reportedExecutables.contains(member))
            reported.append(member);
    }
    const QList<ProcessIdentity>& candidates = reported.isEmpty() ? live : reported;
    ProtectionSource::Process source;
    source.commandLine = match.commandLine;
    if (candidates.isEmpty()) {
        source.pid = match.identity.pid;
        source.startTime = match.identity.startTime;
        source.executable = match.executable;
        source.running = false;
    } else {
        // The latest start wins, and a tie goes to the lower pid. Among start 50 pid 9, start 70
        // pid 12 and start 70 pid 8, the choice moves from 9 to 12 and ends at 8.
        ProcessIdentity shown = candidates.constFirst();
        for (const ProcessIdentity& candidate : candidates) {
            if (candidate.startTime > shown.startTime ||
                (candidate.startTime == shown.startTime && candidate.pid < shown.pid))
                shown = candidate;
        }
        source.pid = shown.pid;
        source.startTime = shown.startTime;
        // A live member that was never reported itself has no entry here and takes the executable
        // of the match.
        source.executable = m_reportedExecutables.value(shown, match.executable);
        source.running = true;
    }
    // The hash comes from the command line alone, so it stays the same whichever process stands
    // for the match.
    return ProtectionFinding(source, match.rules, ProtectionFinding::processHash(match.commandLine));
}

ProcessMatch MonitorCore::merged(const ProcessMatch& stored, const ProcessMatch& next,
                                 const QSet<ProcessIdentity>& alive)
{
    // The newer match supplies rules, command line and members. Identity and executable are
    // replaced together, so the path shown belongs to the process named.
    ProcessMatch result = next;
    if (stored.identity.startTime > next.identity.startTime) {
        result.identity = stored.identity;
        result.executable = stored.executable;
    }
    // Stored members still alive are carried over without duplicates. Stored 1, 2, 3 with next 3,
    // 4 and alive 2, 3, 4 gives 3, 4, 2.
    for (const ProcessIdentity& member : stored.members) {
        if (alive.contains(member) && !result.members.contains(member))
            result.members.append(member);
    }
    return result;
}

// Running processes come first, then later starts, then the lower id. The id settles ties, so
// equal start times still sort the same way on each poll.
bool MonitorCore::comesBefore(const ProtectionFinding& a, const ProtectionFinding& b)
{
    const auto* first = a.source().as<ProtectionSource::Process>();
    const auto* second = b.source().as<ProtectionSource::Process>();
    if (first == nullptr || second == nullptr)
        return a.id() < b.id();
    if (first->running != second->running)
        return first->running;
    if (first->startTime != second->startTime)
        return first->startTime > second->startTime;
    return a.id() < b.id();
}

// ---- alerts

void MonitorCore::notify(const QList<ProtectionFinding>& findings)
{
    // Callers may pass an empty list; when make returns no alert, nothing is posted.
    std::optional<ProtectionAlert> alert = ProtectionAlerts::make(findings, m_deps.home);
    if (!alert)
        return;
    auto task = ProtectionAlerts::post(m_deps.notifications, std::move(*alert));
    Q_UNUSED(task)
}

// ---- the production scan

QCoro::Task<WatchScan> MonitorCore::defaultScan(ScanScope scope, TrustedLists trusted)
{
    auto scanning = defaultScan(scope, ProtectionScanner(), std::move(trusted.items), hostSet(trusted.hosts));
    co_return co_await scanning;
}

QCoro::Task<WatchScan> MonitorCore::defaultScan(ScanScope scope, ProtectionScanner scanner, QList<TrustedItem> trusted,
                                                QSet<QString> trustedHosts)
{
    // Scanner, trusted items and hosts are moved into the pool task, so the scan reads nothing of
    // a MonitorCore object from another thread.
    auto scanned = QtConcurrent::run(&WorkPool::shared(),
        &MonitorCore::scanNow, scope, std::move(scanner), std::move(trusted),
                                     std::move(trustedHosts));
    co_return co_await scanned;
}

WatchScan MonitorCore::scanNow(ScanScope scope, const ProtectionScanner& scanner, const QList<TrustedItem>& trusted,
                               const QSet<QString>& trustedHosts)
{
    QList<ProtectionFinding> findings;
    QStringList unreadable;
    WatchScan result;
    if (scope == ScanScope::historyOnly) {
        // This branch leaves result.programs empty, as only the full scan collects programs.
        findings = scanner.historyFindings(unreadable, trustedHosts);
        ProtectionScanner::sortForDisplay(findings);
    } else {
        // The filter always answers false, so trusted findings stay in the report and are flagged
        // below instead of being dropped.
        const ProtectionReport report =
            scanner.scan({}, [](const ProtectionFinding&) { return false; }, trustedHosts, &result.programs);
        findings = report.findings;
        unreadable = report.unreadable;
        // A crontab that was not checked is recorded as unreadable, so its lack of findings can be
        // told apart from an empty crontab.
        if (!report.checkedCrontab)
            unreadable.append(ProtectionScanner::crontabUnreadableEntry());
    }
    for (const ProtectionFinding& finding : std::as_const(findings))
        result.findings.append({finding, TrustStore::isTrusted(finding, trusted)});
    result.unreadable = QSet<QString>(unreadable.cbegin(), unreadable.cend());
    return result;
}

// ---- snapshot and the room's operations

MonitorState MonitorCore::state() const
{
    MonitorState state;
    state.hasUnseen = hasUnseen;
    state.lastScanStarted = m_lastScanStarted;
    state.processFindings = m_processFindings;
    state.stoppedAt = m_stoppedAt;
    state.processExecutablePaths = m_processExecutablePaths;
    if (m_signatures) {
        state.fileFindings = m_signatures->fileFindings();
        state.fileFoundAt = m_signatures->foundAt();
        state.signatureStatus = m_signatures->status();
    } else {
        // No signature watch has been made yet: the status says off, and the file fields keep
        // their default values.
        state.signatureStatus = SignatureStatus::off(SignatureWatch::watchOffReason);
    }
    state.watching = m_loop != nullptr;
    state.knownDangerous = knownDangerous();
    return state;
}

QCoro::Task<std::optional<QString>> MonitorCore::stop(ProtectionFinding finding)
{
    // The finding names a single process, so the stored match, which holds the members too, is
    // looked up by id. The returned text is a failure message; no value means success.
    const auto match = m_processMatches.constFind(finding.id());
    if (match == m_processMatches.cend() || !m_deps.processes)
        co_return QStringLiteral("Couldn't find the process");
    QPointer<MonitorCore> self(this);
    // This shared pointer keeps the object alive through the wait, even if a process poll replaces
    // m_deps.processes meanwhile.
    const std::shared_ptr<MonitorProcesses> processes = m_deps.processes;
    auto stopping = processes->stop(*match);
    const std::optional<QString> failure = co_await stopping;
    // Only a successful stop is dated; the rows read that time through the stoppedAt closure.
    if (!failure && self) {
        self->m_stoppedAt.insert(finding.id(), self->m_deps.now());
        self->changed();
    }
    co_return failure;
}

QCoro::Task<std::optional<QString>> MonitorCore::stopProcesses(QString runningFrom)
{
    if (!m_deps.processes)
        co_return QStringLiteral("Couldn't read the process list");
    const std::shared_ptr<MonitorProcesses> processes = m_deps.processes;
    auto stopping = processes->stopRunningFrom(runningFrom);
    // Nothing is written to m_stoppedAt here, so the affected rows change only when a process poll
    // finds the processes ended.
    co_return co_await stopping;
}

void MonitorCore::forget(const ProtectionFinding& finding)
{
    // Forgetting during a scan holds, because runScan removes keys that were in the store before
    // the scan and are gone after it. File findings must also leave the signature watch, which
    // keeps its own list.
    store().forget(finding);
    if (finding.source().kind() == ProtectionSource::Kind::file && m_signatures)
        m_signatures->forget(finding);
}
