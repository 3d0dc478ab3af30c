#pragma once

#include <QObject>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

// The one clock the design system's motion reads: seconds since 1 January 2001,
// 00:00:00 UTC. It ticks at 30 frames a second, and only while some timeline runs;
// tests freeze it at a fixed time so that every animated piece draws one known frame.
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

    // A running timeline holds a subscription; the clock ticks while any is held.
    void subscribe(const QObject* subscriber);
    void unsubscribe(const QObject* subscriber);
    int subscriberCount() const { return int(m_subscribers.size()); }

signals:
    void timeChanged();
    void frozenChanged();
    void tickingChanged();

private:
    void updateTimer();

    std::function<double()> m_now;
    std::optional<double> m_fixedTime;
    double m_time = 0;
    QSet<const QObject*> m_subscribers;
    QTimer m_timer;
};

// The time of one animated piece: while running it follows the clock frame by frame;
// when it stops (paused, reduce motion, a state that does not move) it keeps the last
// frame it showed.
//
//   LuminousTimeline { id: timeline; running: !Luminous.paused && !LuminousAccessibility.reduceMotion }
//   rotation: timeline.time * 72
class LuminousTimeline : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(double time READ time NOTIFY timeChanged)

public:
    explicit LuminousTimeline(QObject* parent = nullptr);
    ~LuminousTimeline() override;

    bool running() const { return m_running; }
    void setRunning(bool running);
    double time() const { return m_time; }

signals:
    void runningChanged();
    void timeChanged();

private:
    void follow();

    bool m_running = false;
    double m_time = 0;
    QMetaObject::Connection m_tick;
};
