/*
 * Works out when the care reminder fires and brings the scheduler in line with it. A refresh waits
 * for its turn in serialized, then perform reads the settings and last care, asks for permission
 * and ends in schedule or cancel. If the history is still unread, perform leaves the fallback in
 * m_held, and the watcher set up in the constructor repeats the refresh later. After an await, a
 * QPointer is checked before members are touched, since the object may be gone by then.
 */
#include "care/ReminderCore.h"

#include "shared/ActivityStore.h"
#include "shared/DisplayText.h"
#include "shared/NotificationScheduling.h"
#include "shared/OperationLogger.h"

#include <QCoroSignal>
#include <QPointer>

QString ReminderBody::text(int intervalDays)
{
    return DisplayText::counted(intervalDays, QStringLiteral("Your Mac hasn't been cleaned in %1 day."),
                                QStringLiteral("Your Mac hasn't been cleaned in %1 days."));
}

ReminderCore::ReminderCore(NotificationScheduling& scheduler, Deps deps, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_deps(std::move(deps))
{
    if (!m_deps.settings)
        m_deps.settings = &ReminderSettings::current;
    if (!m_deps.lastCare) {
        m_deps.lastCare = [] { return ActivityStore::shared().lastCare(); };
        // The default watcher comes only with the default history: a caller that supplies lastCare
        // alone gets no repeat of a held refresh.
        if (!m_deps.watchHistory) {
            m_deps.watchHistory = [](QObject* context, std::function<void()> changed) {
                QObject::connect(&ActivityStore::shared(), &ActivityStore::entriesChanged, context, std::move(changed));
            };
        }
    }
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTime(); };
    if (!m_deps.log)
        m_deps.log = [](const QString& message) {
            OperationLogger::shared().log(QStringLiteral("Reminders"), QStringLiteral("Schedule"), 0, 0, message);
        };
    if (m_deps.watchHistory) {
        m_deps.watchHistory(this, [this] {
            // The history read at last: the refresh that waited for it is made now.
            if (const std::optional<CareReminder::OverdueFallback> held = m_held; held && m_deps.lastCare()) {
                // Cleared before the refresh, which starts at once and may set it again. Dropping
                // the task object does not stop the coroutine.
                m_held.reset();
                auto task = refresh(*held);
                Q_UNUSED(task)
            }
        });
    }
}

ReminderCore::~ReminderCore() = default;

void ReminderCore::changed()
{
    if (onChange)
        onChange();
}

QDateTime ReminderCore::fireDate(const QDateTime& lastCare, int intervalDays, CareReminder::OverdueFallback overdue,
                                 const QDateTime& now)
{
    // With care on 1 March and an interval of 14 days, this gives 15 March. If now is 20 March,
    // the result is 3 April for nextInterval or a minute from now for shortly. A due time equal to
    // now counts as overdue.
    QDateTime due = lastCare.addDays(intervalDays);
    if (!due.isValid())
        due = lastCare.addSecs(qint64(intervalDays) * 86'400);
    if (due > now)
        return due;
    if (overdue == CareReminder::OverdueFallback::shortly)
        return now.addSecs(60);
    QDateTime next = now.addDays(intervalDays);
    if (!next.isValid())
        next = now.addSecs(qint64(intervalDays) * 86'400);
    return next;
}

QCoro::Task<> ReminderCore::serialized(std::function<QCoro::Task<>()> operation)
{
    const QPointer<ReminderCore> self(this);
    const quint64 ticket = m_nextTicket++;
    // turnEnded wakes every waiter, so each checks its own number again: with tickets 1 and 2
    // waiting, raising m_serving to 1 lets only the first through.
    while (self && m_serving != ticket)
        co_await qCoro(this, &ReminderCore::turnEnded);
    if (!self)
        co_return;
    co_await operation();
    if (!self)
        co_return;
    // Raised before the signal, or the next waiter would see the old number and sleep on.
    ++m_serving;
    emit turnEnded();
}

QCoro::Task<> ReminderCore::refresh(CareReminder::OverdueFallback overdue)
{
    co_await serialized([this, overdue] { return perform(overdue); });
}

QCoro::Task<> ReminderCore::refreshAfterScan()
{
    co_return;
}

QCoro::Task<> ReminderCore::rebakeBody()
{
    co_await serialized([]() -> QCoro::Task<> { co_return; });
}

QCoro::Task<> ReminderCore::perform(CareReminder::OverdueFallback overdue)
{
    const QPointer<ReminderCore> self(this);
    const ReminderSettings settings = m_deps.settings();
    // With reminders off, an empty LastCare stands in, so an unread history cannot hold up the
    // cancel below.
    const std::optional<LastCare> last = settings.enabled ? m_deps.lastCare() : std::optional<LastCare>(LastCare{});
    if (!last) {
        // Nothing is known of the last care yet: what is scheduled stays until it reads.
        m_held = overdue;
        co_return;
    }
    m_held.reset();
    const std::optional<QDateTime>& lastCare = last->date;
    if (!settings.enabled || !lastCare) {
        m_authorizationDenied = false;
        changed();
        co_await cancel();
        co_return;
    }
    const Fallible<bool> permission = co_await m_scheduler.requestAuthorization();
    if (!self)
        co_return;
    if (!permission || !permission.value()) {
        m_authorizationDenied = true;
        changed();
        co_await cancel();
        co_return;
    }
    m_authorizationDenied = false;
    changed();
    co_await schedule(fireDate(*lastCare, settings.intervalDays, overdue, m_deps.now()), settings.intervalDays);
}

QCoro::Task<> ReminderCore::schedule(QDateTime at, int intervalDays)
{
    const QPointer<ReminderCore> self(this);
    const Fallible<> added = co_await m_scheduler.schedule(identifier, title, ReminderBody::text(intervalDays), category, at);
    if (!self)
        co_return;
    if (added) {
        m_scheduledDate = at;
        changed();
        co_return;
    }
    m_scheduledDate.reset();
    changed();
    m_deps.log(QStringLiteral("Failed: ") + added.error().localizedDescription);
}

QCoro::Task<> ReminderCore::cancel()
{
    // The state is cleared before the scheduler answers, and no member is used after the await.
    m_scheduledDate.reset();
    changed();
    co_await m_scheduler.cancel(identifier);
}
