/*
 * Decides when to tell the user about low disk space or a large junk pile, and keeps the measured
 * junk figure up to date between checks. The timer or runIfStale() leads to runCheck(), which
 * reads the disk, awaits the junk measurement, stores the figures, marks an earlier reason as
 * resolved if the readings show it, and asks CareNudge::decide() for a reason. The nudge is
 * recorded once it has been posted. Removals reach forgetRemoved() through the notice, also while
 * a check is suspended, so m_isChecking, m_junk and m_removedDuringCheck tie the two together.
 * After every wait the coroutine must test that the scheduler still exists.
 */
#include "care/CareCheck.h"

#include "care/HomeScanWatch.h"
#include "cleaning/CleanCore.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "shared/ActivityStore.h"
#include "shared/AppSettings.h"
#include "shared/ByteCount.h"
#include "shared/FullDiskAccess.h"
#include "shared/NotificationScheduling.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <limits>

using namespace std::chrono_literals;

ReminderSettings ReminderSettings::current()
{
    const AppSettings& settings = AppSettings::shared();
    return ReminderSettings{settings.careRemindersEnabled(), settings.careReminderDays()};
}

// --- The decision ---------------------------------------------------------------------------

namespace CareNudge {

// These words are stored in the defaults, and fromRawValue() must know the same ones. If one were
// changed, a reason stored earlier would read as absent, and decide() would take any candidate as
// new.
QString rawValue(Reason reason)
{
    return reason == Reason::lowSpace ? QStringLiteral("lowSpace") : QStringLiteral("junk");
}

std::optional<Reason> fromRawValue(const QString& text)
{
    if (text == u"lowSpace")
        return Reason::lowSpace;
    if (text == u"junk")
        return Reason::junk;
    return std::nullopt;
}

namespace {

// Compared with "greater than", so 5,000,000,000 bytes is the first size that counts as a large
// pile.
constexpr quint64 junkLimit = 4'999'999'999ull;
constexpr quint64 lowSpaceBytes = 20'000'000'000ull;

bool applies(Reason reason, const State& state)
{
    if (reason == Reason::junk)
        return state.junkBytes && *state.junkBytes > junkLimit;
    // A missing reading, or a volume of zero size, is no evidence of low space.
    if (!state.freeBytes || !state.totalBytes || *state.totalBytes == 0)
        return false;
    // Either limit is enough. 45 GB free of 500 GB is above 20 GB but below the tenth (50 GB), so
    // it applies; 15 GB free of 100 GB is above the tenth but below 20 GB, so it applies too.
    return *state.freeBytes < lowSpaceBytes || double(*state.freeBytes) < double(*state.totalBytes) * 0.1;
}

} // namespace

std::optional<Reason> decide(const State& state)
{
    // A last nudge dated after now gives a negative difference, which also counts as within the
    // cool-down.
    if (state.lastNudgeDate && state.lastNudgeDate->secsTo(state.now) < CareCheckScheduler::coolDownSeconds)
        return std::nullopt;
    // The order is the priority: when both reasons apply, low space is returned.
    QList<Reason> candidates{Reason::lowSpace};
    if (!state.careOverdue)
        candidates.append(Reason::junk);
    for (const Reason candidate : candidates) {
        // New means a first nudge, another reason than the last one, or a last reason that has
        // been resolved. After an unresolved lowSpace nudge, a 6 GB pile can still bring the junk
        // nudge, but lowSpace itself is held back.
        const bool isNew =
            !state.lastNudgeReason || *state.lastNudgeReason != candidate || state.lastReasonResolved;
        if (applies(candidate, state) && isNew)
            return candidate;
    }
    return std::nullopt;
}

// Not simply the opposite of applies(): with a missing reading both return false, so a volume that
// could not be read neither starts a nudge nor clears one. With the readings there, the limits
// meet without a gap, and low space needs both of its limits cleared.
bool isResolved(Reason reason, const State& state)
{
    if (reason == Reason::junk)
        return state.junkBytes && *state.junkBytes <= junkLimit;
    if (!state.freeBytes || !state.totalBytes || *state.totalBytes == 0)
        return false;
    return *state.freeBytes >= lowSpaceBytes && double(*state.freeBytes) >= double(*state.totalBytes) * 0.1;
}

} // namespace CareNudge

// --- The store ------------------------------------------------------------------------------

std::optional<QDateTime> CareCheckStore::lastCheck() const
{
    return m_defaults.date(lastCheckKey);
}

void CareCheckStore::setDate(const QString& key, const std::optional<QDateTime>& date)
{
    // Absent is stored as no key at all, so that the getter reads it back as absent.
    if (date)
        m_defaults.set(key, *date);
    else
        m_defaults.remove(key);
}

void CareCheckStore::setLastCheck(const std::optional<QDateTime>& date)
{
    setDate(lastCheckKey, date);
}

std::optional<QDateTime> CareCheckStore::lastNudgeDate() const
{
    return m_defaults.date(lastNudgeDateKey);
}

void CareCheckStore::setLastNudgeDate(const std::optional<QDateTime>& date)
{
    setDate(lastNudgeDateKey, date);
}

std::optional<CareNudge::Reason> CareCheckStore::lastNudgeReason() const
{
    const QVariant value = m_defaults.object(lastNudgeReasonKey);
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return CareNudge::fromRawValue(value.toString());
}

void CareCheckStore::setLastNudgeReason(const std::optional<CareNudge::Reason>& reason)
{
    if (reason)
        m_defaults.set(lastNudgeReasonKey, CareNudge::rawValue(*reason));
    else
        m_defaults.remove(lastNudgeReasonKey);
}

bool CareCheckStore::lastReasonResolved() const
{
    const QVariant value = m_defaults.object(lastReasonResolvedKey);
    // The exact type is tested because QVariant would also turn numbers and texts into a Boolean.
    // True as the fallback lets decide() treat a reason as new when nothing usable is recorded.
    if (value.metaType() != QMetaType::fromType<bool>())
        return true;
    return value.toBool();
}

void CareCheckStore::setLastReasonResolved(bool resolved)
{
    m_defaults.set(lastReasonResolvedKey, resolved);
}

std::optional<quint64> CareCheckStore::junkBytes() const
{
    const QVariant value = m_defaults.object(junkBytesKey);
    // A number may come back from the defaults in another type than setJunkBytes() wrote, so
    // signed, unsigned and floating forms are accepted. A negative one has no meaning as a size
    // and reads as absent.
    switch (value.typeId()) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return quint64(value.toULongLong());
    case QMetaType::Int:
    case QMetaType::LongLong: {
        const qint64 bytes = value.toLongLong();
        return bytes >= 0 ? std::optional<quint64>(quint64(bytes)) : std::nullopt;
    }
    case QMetaType::Double: {
        const double bytes = value.toDouble();
        // Written as a negated comparison so that NaN is refused too. The literal rounds to 2^64
        // as a double; from there on the conversion to quint64 would be undefined.
        if (!(bytes >= 0) || bytes >= 18'446'744'073'709'551'615.0)
            return std::nullopt;
        return quint64(bytes);
    }
    default:
        return std::nullopt;
    }
}

void CareCheckStore::setJunkBytes(const std::optional<quint64>& bytes)
{
    if (bytes)
        m_defaults.set(junkBytesKey, QVariant::fromValue<qulonglong>(*bytes));
    else
        m_defaults.remove(junkBytesKey);
}

// --- The repeating activity ---------------------------------------------------------------

SystemBackgroundActivity::SystemBackgroundActivity(QString identifier, QObject* parent)
    : QObject(parent), m_identifier(std::move(identifier))
{
}

SystemBackgroundActivity::~SystemBackgroundActivity() = default;

void SystemBackgroundActivity::schedule(Work work)
{
    // A second call replaces the first timer, so two never run side by side. m_busy is kept, so
    // work still going from before holds back the new timer as well.
    delete m_timer;
    m_timer = new QTimer(this);
    // A coarse timer lets the system pick a convenient moment, as the tolerance allows.
    m_timer->setTimerType(Qt::VeryCoarseTimer);
    // The first timeout comes one whole interval after the start; nothing runs at once.
    m_timer->setInterval(std::chrono::seconds(intervalSeconds));
    QPointer<SystemBackgroundActivity> self(this);
    connect(m_timer, &QTimer::timeout, this, [this, self, work] {
        // A timeout during a run is dropped, not queued. The work must therefore call its
        // completion on every path, or no later run starts.
        if (m_busy)
            return;
        m_busy = true;
        // The completion may be called after this object is gone, hence the guarded pointer.
        work([self] {
            if (self)
                self->m_busy = false;
        });
    });
    m_timer->start();
}

// --- The check ----------------------------------------------------------------------------

MeasuredJunk::MeasuredJunk(QList<AllocatedSize::Sized> list)
    : bytes(AllocatedSize::uniqueBytes(list)), items(std::move(list))
{
}

CareCheckScheduler::CareCheckScheduler(BackgroundActivityScheduling& activity, CareCheckStore& store,
                                       NotificationScheduling& notifications, Deps deps, QObject* parent)
    : QObject(parent), m_activity(activity), m_store(store), m_notifications(notifications), m_deps(std::move(deps))
{
    // Each empty dependency gets its default here, so the other methods call them without a test.
    // The notice has to be filled in before the connect at the end.
    if (!m_deps.settings)
        m_deps.settings = &ReminderSettings::current;
    if (!m_deps.disk)
        m_deps.disk = [] { return DiskCapacity::read(QStringLiteral("/")); };
    if (!m_deps.measureJunk)
        m_deps.measureJunk = [] { return measureSafeJunk([] { return FullDiskAccess::isGranted(); }); };
    if (!m_deps.careOverdue)
        m_deps.careOverdue = &CareDefaults::careOverdue;
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTime(); };
    if (!m_deps.notice)
        m_deps.notice = &RemovalNotice::shared();
    connect(m_deps.notice, &RemovalNotice::itemsRemoved, this, &CareCheckScheduler::forgetRemoved);
}

void CareCheckScheduler::forgetRemoved(const RemovedItems& removed)
{
    // Collected for the measurement under way, which may still contain these items. The figure
    // stored by the previous check is corrected below all the same.
    if (m_isChecking)
        m_removedDuringCheck = m_removedDuringCheck.joined(removed);
    const std::optional<quint64> stored = m_store.junkBytes();
    if (!stored) {
        // Forgotten after a care run, or the last check could not measure: nothing to
        // follow until the next check.
        m_junk.reset();
        return;
    }
    // The comparison with the stored value notices a figure that was written by something else
    // than this object, which m_junk would not describe.
    if (!m_junk || !m_junk->items || m_junk->bytes != *stored) {
        // A figure whose items are not known here: what left of it cannot be told, so it
        // gives way to the Home room's live figure until the next check.
        m_junk.reset();
        m_store.setJunkBytes(std::nullopt);
        return;
    }
    QList<AllocatedSize::Sized>& items = *m_junk->items;
    const bool changed = removed.dropAndShrink(
        items, [](const AllocatedSize::Sized& item) -> const QString& { return item.path; },
        [](AllocatedSize::Sized& item) -> quint64& { return item.bytes; });
    if (!changed)
        return;
    // Summed again rather than subtracted, since a file is counted once: if two items are the same
    // 100 MB file, the total is 100 MB, and it stays so when one of them goes. m_junk and the
    // store must hold the same number, or the next removal would find a mismatch above and drop
    // the figure.
    m_junk->bytes = AllocatedSize::uniqueBytes(items);
    m_store.setJunkBytes(m_junk->bytes);
}

CareCheckScheduler::~CareCheckScheduler() = default;

namespace {

QCoro::Task<> checkThenComplete(QPointer<CareCheckScheduler> scheduler, std::function<void()> completion)
{
    // The completion below is called even when the scheduler is gone, as the activity stays busy
    // until then.
    if (scheduler)
        co_await scheduler->runCheck();
    completion();
}

} // namespace

void CareCheckScheduler::start()
{
    QPointer<CareCheckScheduler> self(this);
    // The activity may call from any thread, so the check is queued to the application's thread,
    // where the scheduler and its guarded pointer belong. The task is not kept: a QCoro task
    // starts at once and goes on after its handle is dropped.
    m_activity.schedule([self](std::function<void()> completion) {
        QMetaObject::invokeMethod(
            qApp, [self, completion] { checkThenComplete(self, completion); }, Qt::QueuedConnection);
    });
}

QCoro::Task<> CareCheckScheduler::runIfStale()
{
    const std::optional<QDateTime> last = m_store.lastCheck();
    // Exactly 21,600 seconds already counts as stale. Whether reminders are enabled is left to
    // runCheck().
    if (last && last->secsTo(m_deps.now()) < staleSeconds)
        co_return;
    co_await runCheck();
}

QCoro::Task<> CareCheckScheduler::runCheck()
{
    // A second caller returns at once and does not wait for the running check. Nothing suspends
    // between this test and setting the flag, so two checks cannot both pass.
    if (m_isChecking)
        co_return;
    if (!m_deps.settings().enabled)
        co_return;
    const QPointer<CareCheckScheduler> self(this);
    m_isChecking = true;
    // Clears the flag on every way out, including the early returns after a wait. It holds a
    // guarded pointer because the scheduler may have been destroyed while the coroutine was
    // suspended.
    struct Reset {
        QPointer<CareCheckScheduler> owner;
        ~Reset()
        {
            if (owner)
                owner->m_isChecking = false;
        }
    } reset{self};

    // Emptied before the measurement starts, because forgetRemoved() can add to it during the wait
    // below. It also discards what was collected late in the previous check.
    m_removedDuringCheck = {};
    const std::optional<DiskCapacity> disk = m_deps.disk();
    std::optional<MeasuredJunk> measured = co_await m_deps.measureJunk();
    if (!self)
        co_return;
    // What a room removed while the junk was measured may still be in it: such items
    // leave. A folder is not made smaller, as its walk may have come after the removal.
    if (measured && !m_removedDuringCheck.isEmpty()) {
        if (measured->items) {
            m_removedDuringCheck.dropCovered(*measured->items,
                                             [](const AllocatedSize::Sized& item) { return item.path; });
            measured->bytes = AllocatedSize::uniqueBytes(*measured->items);
        } else {
            measured.reset();  // what it held is not known
        }
    }
    m_removedDuringCheck = {};
    const std::optional<quint64> junk = measured ? std::optional<quint64>(measured->bytes) : std::nullopt;
    // No wait lies between this and storing the figure, so forgetRemoved() never sees the new
    // items beside the old number.
    m_junk = measured && measured->items ? measured : std::nullopt;
    // Taken after the measurement, which can last long, and then used for the check, the cool-down
    // and the nudge date alike.
    const QDateTime now = m_deps.now();
    m_store.setJunkBytes(junk);
    // Recorded even when the junk could not be measured, so runIfStale() waits its six hours in
    // that case too.
    m_store.setLastCheck(now);

    CareNudge::State readings;
    if (disk) {
        readings.freeBytes = disk->free;
        readings.totalBytes = disk->total;
    }
    readings.junkBytes = junk;
    readings.now = now;
    // Done at every check, also during the cool-down: if space recovers on day 1 and runs low
    // again by day 4, the reason may be nudged again because day 1 was remembered.
    if (const std::optional<CareNudge::Reason> last = m_store.lastNudgeReason(); last && !m_store.lastReasonResolved()) {
        if (CareNudge::isResolved(*last, readings))
            m_store.setLastReasonResolved(true);
    }

    CareNudge::State state = readings;
    state.careOverdue = m_deps.careOverdue();
    state.lastNudgeDate = m_store.lastNudgeDate();
    state.lastNudgeReason = m_store.lastNudgeReason();
    // Must be read after the update above, or a reason resolved just now would still look open.
    state.lastReasonResolved = m_store.lastReasonResolved();
    const std::optional<CareNudge::Reason> reason = CareNudge::decide(state);
    if (!reason)
        co_return;
    const bool authorized = co_await m_notifications.isAuthorized();
    // Returning without a record leaves the reason new, so a later check can nudge once
    // notifications are allowed.
    if (!self || !authorized)
        co_return;
    // Asked again, as the reminders may have been switched off during the waits.
    if (!m_deps.settings().enabled)
        co_return;
    // The zero never shows: decide() returns a reason only if its reading is present, and the text
    // uses no other reading.
    const Content text = content(*reason, readings.freeBytes.value_or(0), junk.value_or(0));
    const Fallible<> posted = co_await m_notifications.schedule(nudgeIdentifier, text.title, text.body,
                                                                NotificationUserInfo{}, text.category);
    // A failed post starts no cool-down, so the next check may try again.
    if (!self || !posted)
        co_return;
    m_store.setLastNudgeDate(now);
    m_store.setLastNudgeReason(*reason);
    // Set last together with the date and reason: the same reason now stays silent until a later
    // check finds it resolved, however long the cool-down has been over.
    m_store.setLastReasonResolved(false);
}

CareCheckScheduler::Content CareCheckScheduler::content(CareNudge::Reason reason, quint64 freeBytes, quint64 junkBytes)
{
    // Keeps a count within the signed range before it is formatted.
    constexpr quint64 cap = quint64(std::numeric_limits<qint64>::max());
    if (reason == CareNudge::Reason::lowSpace)
        return {QStringLiteral("Your disk is almost full"),
                QStringLiteral("Only ") + ByteCount::fileStyle(std::min(freeBytes, cap)) +
                    QStringLiteral(" is left on this disk."),
                QStringLiteral("com.brimvel.space")};
    return {QStringLiteral("Free up ") + ByteCount::fileStyle(std::min(junkBytes, cap)) + QStringLiteral(" of junk"),
            QStringLiteral("Caches and logs that Smart Care can remove."), QStringLiteral("com.brimvel.care")};
}

bool CareCheckScheduler::isCareOverdue(const std::optional<QDateTime>& lastCare, int intervalDays, const QDateTime& now)
{
    // Without a first care there is nothing to be late for, so no date means not overdue.
    if (!lastCare || !lastCare->isValid())
        return false;
    const QDateTime due = lastCare->addDays(intervalDays);
    if (!due.isValid())
        return false;
    // The due moment itself counts: with 14 days, a care on 1 March at 09:00 is overdue from 15
    // March at 09:00.
    return due <= now;
}

namespace {

// The safe pile of a junk scan, its items' identities read on the pool.
QCoro::Task<std::optional<MeasuredJunk>> measuredPile(QList<JunkCandidate> safe)
{
    QList<std::pair<QString, quint64>> pairs;
    pairs.reserve(safe.size());
    for (const JunkCandidate& candidate : safe)
        pairs.append({candidate.path, candidate.size});
    // Reading identities touches the file system once per item, so it runs on the pool while the
    // coroutine waits without blocking its thread.
    auto identifying = QtConcurrent::run(&WorkPool::shared(), &AllocatedSize::identified, std::move(pairs));
    QList<AllocatedSize::Sized> items = co_await identifying;
    // The constructor sums the list before moving it into items. That depends on bytes being
    // declared before items in the struct.
    co_return MeasuredJunk(std::move(items));
}

} // namespace

QCoro::Task<std::optional<MeasuredJunk>> CareCheckScheduler::measureSafeJunk(std::function<bool()> hasFullDiskAccess)
{
    if (!hasFullDiskAccess())
        co_return std::nullopt;
    // A Home room that scans now: its result serves, rather than a second walk of the
    // same folders.
    if (QPointer<CleanCore> running = HomeScanWatch::shared().scanning()) {
        // Polled four times a second. If the room's core is destroyed meanwhile, the pointer turns
        // null, the loop ends and the scan below takes over.
        while (running && running->state().isScanning)
            co_await QCoro::sleepFor(250ms);
        if (running)
            co_return co_await measuredPile(running->state().safeItems);
    }
    CleanCore::Deps deps;
    deps.recordsScanDate = false;
    // Owned by the coroutine, so the core outlives the awaited scan and is freed when the
    // coroutine ends.
    auto core = std::make_unique<CleanCore>(deps);
    core->refreshDisk();
    // Has to be set before scan() is called for the scan to start with it.
    core->scanPriority = CleanCore::ScanPriority::utility;
    co_await core->scan();
    co_return co_await measuredPile(core->state().safeItems);
}

namespace CareDefaults {

bool careOverdue()
{
    const std::optional<LastCare> last = ActivityStore::shared().lastCare();
    // The history not read yet: counted as overdue, so that the junk nudge, which a care
    // run covers, waits for it (the low-space nudge does not depend on it).
    if (!last)
        return true;
    // A history that was read but has no care gives an absent date and so false: the junk nudge is
    // then free to come.
    return CareCheckScheduler::isCareOverdue(last->date, AppSettings::shared().careReminderDays(),
                                             QDateTime::currentDateTime());
}

} // namespace CareDefaults
