/*
 * Runs work at wall-clock dates with one single-shot timer per identifier. add() starts the timer
 * at zero, and check() then either arms it again for the time left or retires the trigger and
 * calls its work.
 */
#include "shared/CalendarTriggers.h"

#include <QTimer>

#include <algorithm>

CalendarTriggers::CalendarTriggers(QObject* parent) : CalendarTriggers(Deps{}, parent) {}

CalendarTriggers::CalendarTriggers(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

CalendarTriggers::~CalendarTriggers() = default;

void CalendarTriggers::add(const QString& identifier, const QDateTime& at, std::function<void()> fire)
{
    remove(identifier);
    Trigger trigger;
    trigger.at = QDateTime::fromSecsSinceEpoch(at.toSecsSinceEpoch(), Qt::UTC);
    trigger.fire = std::move(fire);
    trigger.timer = new QTimer(this);
    trigger.timer->setSingleShot(true);
    // The identifier is captured, not the trigger, because entries can move inside the hash;
    // check() looks it up again.
    connect(trigger.timer, &QTimer::timeout, this, [this, identifier] { check(identifier); });
    // A zero wait leaves the first check to the event loop, so work never runs inside add(), even
    // for a past date.
    trigger.timer->start(0);
    m_triggers.insert(identifier, std::move(trigger));
}

void CalendarTriggers::discard(Trigger& trigger)
{
    // The timer may be the one whose signal is being handled: it goes at the next turn.
    trigger.timer->stop();
    trigger.timer->deleteLater();
    trigger.timer = nullptr;
}

bool CalendarTriggers::remove(const QString& identifier)
{
    const auto found = m_triggers.find(identifier);
    if (found == m_triggers.end())
        return false;
    discard(*found);
    m_triggers.erase(found);
    return true;
}

QStringList CalendarTriggers::identifiers() const
{
    QStringList names = m_triggers.keys();
    // The hash has no fixed key order; sorting makes the result stable.
    names.sort();
    return names;
}

std::optional<QDateTime> CalendarTriggers::fireDate(const QString& identifier) const
{
    const auto found = m_triggers.constFind(identifier);
    if (found == m_triggers.cend())
        return std::nullopt;
    return found->at;
}

void CalendarTriggers::check(const QString& identifier)
{
    const auto found = m_triggers.find(identifier);
    if (found == m_triggers.end())
        return;
    const qint64 left = m_deps.now().msecsTo(found->at);
    if (left > 0) {
        const qint64 wait = std::min<qint64>(left, m_deps.longestWait.count());
        // A coarse timer may be a few percent off. If it times out early, the next check finds
        // time left and waits again.
        found->timer->setTimerType(wait >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer);
        // The floor of 1 ms keeps a zero or negative longestWait from producing a zero or negative
        // interval.
        found->timer->start(static_cast<int>(std::max<qint64>(wait, 1)));
        return;
    }
    // The trigger is gone before its work runs, so the work may add it again.
    const std::function<void()> fire = std::move(found->fire);
    discard(*found);
    m_triggers.erase(found);
    fire();
}
