#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

// A debugging aid: finds the times the main thread's event loop stood still and says what
// ran meanwhile. A heartbeat timer beats every few milliseconds; a beat that comes later
// than the threshold after the one before is a gap, reported with the longest event
// deliveries in between (an application-wide event filter notes each event's receiver
// and type as it is delivered, and a delivery lasts until the next one starts).
//
// It is off unless the environment asks for it: BRIMVEL_STALL_LOG_MS=50 logs every gap
// over 50 ms to the standard error, and the longest gap when the application ends.
class StallWatch : public QObject {
    Q_OBJECT

public:
    struct Delivery {
        QString what;  // "CleanViewModel \"name\" MetaCall", "(outside any event)"
        qint64 ms = 0;

        bool operator==(const Delivery&) const = default;
    };
    struct Stall {
        qint64 gapMs = 0;              // time between the two beats around it
        qint64 atMs = 0;               // when it ended, since the watch started
        qint64 busyMs = -1;            // processor time the main thread used in it; -1: unknown
        QList<Delivery> longest;       // at most three, longest first

        bool operator==(const Stall&) const = default;
    };
    using Reporter = std::function<void(const Stall&)>;

    // Watches the event loop of the thread it is created on (the main thread: the event
    // filter sees only deliveries to objects there). Gaps longer than thresholdMs go to
    // `report`.
    explicit StallWatch(int thresholdMs, Reporter report, QObject* parent = nullptr);
    ~StallWatch() override;

    int thresholdMs() const { return m_thresholdMs; }
    qint64 longestGapMs() const { return m_longestGapMs; }
    int stallCount() const { return m_stallCount; }
    // Forgets the gaps so far (the longest and the count), e.g. once start-up is over.
    void resetFigures();
    // "event-loop gap of 180 ms at 2.4 s (busy 170 ms): CleanViewModel MetaCall 170 ms, …";
    // a gap that was mostly not busy was spent waiting for a processor.
    static QString describe(const Stall& stall);

    // The threshold BRIMVEL_STALL_LOG_MS asks for; 0 when it is unset or not a number
    // above zero.
    static int thresholdFromEnvironment();
    // With BRIMVEL_STALL_LOG_MS set, a watch owned by the application that logs every gap
    // over the threshold to the standard error and the longest one when the application
    // ends; else nothing (null).
    static StallWatch* installFromEnvironment();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Mark {
        qint64 atNs = 0;
        const char* className = nullptr;
        QString objectName;
        int eventType = 0;
    };

    void beat();

    int m_thresholdMs;
    Reporter m_report;
    QTimer m_heart;
    QElapsedTimer m_clock;
    qint64 m_lastBeatNs = 0;
    qint64 m_lastBeatCpuNs = 0;
    qint64 m_longestGapMs = 0;
    int m_stallCount = 0;
    std::vector<Mark> m_marks;
};
