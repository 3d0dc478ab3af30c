#pragma once

#include <QObject>
#include <QHash>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

// The one clock the design system's motion reads: seconds since 1 January 2001,
// 00:00:00 UTC. It ticks only while some timeline runs, as often as the most demanding
// running timeline asks and never more than 30 times a second; tests freeze it at a
// fixed time so that every animated piece draws one known frame.
class LuminousClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double time READ time NOTIFY timeChanged)
    Q_PROPERTY(bool frozen READ frozen NOTIFY frozenChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)

public:
    static constexpr int frameInterval = 33;  // milliseconds: at most 30 frames a second

    // A clock over its own time source; QML and the timelines use shared().
    explicit LuminousClock(std::function<double()> now, QObject* parent = nullptr);

    static LuminousClock& shared();
    static LuminousClock* create(QQmlEngine*, QJSEngine*);

    // Seconds since the reference date of the wall clock.
    static double systemNow();

    double time() const;
    bool frozen() const { return m_fixedTime.has_value(); }
    bool ticking() const { return m_timer.isActive(); }

    // Holds the clock at a time (seconds since the reference date) until unfrozen.
    Q_INVOKABLE void freezeAt(double time);
    Q_INVOKABLE void unfreeze();

    // A running timeline holds a subscription with the longest time between frames its
    // motion allows (milliseconds; at least frameInterval); the clock ticks while any is
    // held, at the shortest interval asked.
    void subscribe(const QObject* subscriber, int intervalMs = frameInterval);
    void unsubscribe(const QObject* subscriber);
    int subscriberCount() const { return int(m_subscribers.size()); }
    // Milliseconds between ticks while ticking.
    int tickInterval() const { return m_timer.interval(); }

signals:
    void timeChanged();
    void frozenChanged();
    void tickingChanged();

private:
    void updateTimer();

    std::function<double()> m_now;
    std::optional<double> m_fixedTime;
    double m_time = 0;
    QHash<const QObject*, int> m_subscribers;
    QTimer m_timer;
};

// The time of one animated piece: while running it follows the clock, a frame at most
// every `interval` milliseconds (as often as the piece's motion needs, never more than the
// clock's 30 frames a second); when it stops (paused, reduce motion, a state that does not
// move) it keeps the last frame it showed.
//
//   LuminousTimeline { id: timeline; running: !Luminous.paused && !LuminousAccessibility.reduceMotion }
//   rotation: timeline.time * 72
//
// A `continuous` timeline resumes where it stopped instead of jumping to the clock: its
// time leaves out every stretch it spent stopped, so ambient motion that rests while the
// window is left alone picks up without a jump.
class LuminousTimeline : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(double time READ time NOTIFY timeChanged)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool continuous READ continuous WRITE setContinuous NOTIFY continuousChanged)

public:
    explicit LuminousTimeline(QObject* parent = nullptr);
    ~LuminousTimeline() override;

    bool running() const { return m_running; }
    void setRunning(bool running);
    double time() const { return m_time; }
    int interval() const { return m_interval; }
    void setInterval(int intervalMs);
    bool continuous() const { return m_continuous; }
    void setContinuous(bool continuous);

signals:
    void runningChanged();
    void timeChanged();
    void intervalChanged();
    void continuousChanged();

private:
    void follow();
    // The clock's time less what this timeline spent stopped.
    double localNow() const;

    bool m_running = false;
    bool m_continuous = false;
    double m_offset = 0;                 // seconds left out (continuous timelines)
    std::optional<double> m_stoppedAt;   // clock time of the last stop
    int m_interval = LuminousClock::frameInterval;
    double m_time = 0;
    QMetaObject::Connection m_tick;
};
