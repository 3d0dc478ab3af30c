/*
 * Holds one current time that is refreshed by timer ticks rather than by each read, so timelines
 * that read it between two ticks see the same instant. The subscriptions and the fixed time
 * together decide in updateTimer whether the timer runs, so a change to either must be followed by
 * that call. A running LuminousTimeline listens to timeChanged and takes the time over in follow,
 * skipping ticks that come before its own interval has passed.
 */
#include "design/LuminousClock.h"

#include <QDateTime>
#include <QJSEngine>

#include <algorithm>

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 referenceDateMsecs = 978307200000;

} // namespace

LuminousClock::LuminousClock(std::function<double()> now, QObject* parent)
    : QObject(parent), m_now(now ? std::move(now) : &LuminousClock::systemNow)
{
    m_time = m_now();
    m_timer.setInterval(frameInterval);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_time = m_now();
        emit timeChanged();
    });
}

LuminousClock& LuminousClock::shared()
{
    static LuminousClock instance(&LuminousClock::systemNow);
    return instance;
}

LuminousClock* LuminousClock::create(QQmlEngine*, QJSEngine*)
{
    LuminousClock* instance = &shared();
    // The instance is a function-local static, so a QML engine must not delete it; engines in the
    // same process share it.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

double LuminousClock::systemNow()
{
    return double(QDateTime::currentMSecsSinceEpoch() - referenceDateMsecs) / 1000.0;
}

double LuminousClock::time() const
{
    return m_fixedTime.value_or(m_time);
}

void LuminousClock::freezeAt(double time)
{
    const bool wasFrozen = frozen();
    // Set before updateTimer, which reads frozen() to decide whether to stop the timer.
    m_fixedTime = time;
    updateTimer();
    if (!wasFrozen)
        emit frozenChanged();
    emit timeChanged();
}

void LuminousClock::unfreeze()
{
    if (!frozen())
        return;
    m_fixedTime.reset();
    // No ticks came while frozen, and without subscribers updateTimer won't refresh the time, so
    // it is read here.
    m_time = m_now();
    updateTimer();
    emit frozenChanged();
    emit timeChanged();
}

void LuminousClock::subscribe(const QObject* subscriber, int intervalMs)
{
    // Inserting again under the same pointer replaces the interval, so a repeated call doesn't add
    // a second subscription and one unsubscribe ends it.
    m_subscribers.insert(subscriber, std::max(intervalMs, int(frameInterval)));
    updateTimer();
}

void LuminousClock::unsubscribe(const QObject* subscriber)
{
    m_subscribers.remove(subscriber);
    updateTimer();
}

void LuminousClock::updateTimer()
{
    const bool shouldTick = !m_subscribers.isEmpty() && !frozen();
    if (shouldTick) {
        // With subscribers at 33 and 200 ms the timer runs at 33; once the first leaves, it slows
        // to 200.
        const int interval = *std::min_element(m_subscribers.cbegin(), m_subscribers.cend());
        if (interval != m_timer.interval())
            m_timer.setInterval(interval);  // restarts a running timer
    }
    if (shouldTick == m_timer.isActive())
        return;
    if (shouldTick) {
        // The stored time is stale after an idle spell. This refresh emits no timeChanged, so
        // whoever starts the clock must read the time itself.
        m_time = m_now();
        m_timer.start();
    } else {
        m_timer.stop();
    }
    emit tickingChanged();
}

LuminousTimeline::LuminousTimeline(QObject* parent) : QObject(parent), m_time(LuminousClock::shared().time()) {}

LuminousTimeline::~LuminousTimeline()
{
    // The clock keeps only the raw pointer, and an entry left behind would keep it ticking.
    if (m_running)
        LuminousClock::shared().unsubscribe(this);
}

void LuminousTimeline::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    LuminousClock& clock = LuminousClock::shared();
    if (running) {
        if (m_continuous && m_stoppedAt && clock.time() > *m_stoppedAt)
            m_offset += clock.time() - *m_stoppedAt;
        m_stoppedAt.reset();
        m_tick = connect(&clock, &LuminousClock::timeChanged, this, &LuminousTimeline::follow);
        // This may start the clock and refresh its time, so localNow is read only afterwards.
        clock.subscribe(this, m_interval);
        // The first frame is drawn at once.
        if (localNow() != m_time) {
            m_time = localNow();
            emit timeChanged();
        }
    } else {
        disconnect(m_tick);
        clock.unsubscribe(this);
        m_stoppedAt = clock.time();
    }
    emit runningChanged();
}

void LuminousTimeline::setInterval(int intervalMs)
{
    // Clamped before the comparison, so asking for 10 when 33 is set changes nothing and emits
    // nothing.
    intervalMs = std::max(intervalMs, int(LuminousClock::frameInterval));
    if (intervalMs == m_interval)
        return;
    m_interval = intervalMs;
    if (m_running)
        LuminousClock::shared().subscribe(this, m_interval);
    emit intervalChanged();
}

void LuminousTimeline::setContinuous(bool continuous)
{
    if (m_continuous == continuous)
        return;
    m_continuous = continuous;
    if (!continuous)
        m_offset = 0;
    emit continuousChanged();
}

double LuminousTimeline::localNow() const
{
    return LuminousClock::shared().time() - m_offset;
}

void LuminousTimeline::follow()
{
    const LuminousClock& clock = LuminousClock::shared();
    const double now = localNow();
    if (now == m_time)
        return;
    // A piece that moves slowly takes a frame once its interval has passed; ticks of a
    // clock that runs faster for other pieces in between change nothing. The ticks come a
    // little early or late, so half a tick counts as the whole.
    const double waited = (now - m_time) * 1000;
    // At an interval of 100 the limit is 83.5 ms: ticks after 33 and 66 ms are skipped and the one
    // at 99 is taken. A frozen clock, or one that has moved backwards, is followed at once.
    if (!clock.frozen() && waited > 0 && waited < m_interval - LuminousClock::frameInterval / 2.0)
        return;
    m_time = now;
    emit timeChanged();
}
