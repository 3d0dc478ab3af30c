/*
 * Measures how late a heartbeat timer fires and attributes the delay to the events delivered
 * meanwhile. eventFilter() appends a timestamped mark for each delivery, and beat() turns the
 * marks into durations when the gap exceeds the threshold, passes the result to the reporter and
 * clears them for the next interval. Both run on the thread of the watch, so the marks need no
 * lock. The application object must exist before a watch is constructed.
 */
#include "shared/StallWatch.h"

#include "platform/ThreadClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// Deliveries noted between two beats; beyond this the oldest are dropped (a gap still
// shows, with fewer names).
constexpr size_t kMarkLimit = 8192;

QString eventName(int type)
{
    // Types without a name in the enum, such as custom ones, are shown by their number.
    const char* key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return key ? QString::fromLatin1(key) : QString::number(type);
}

} // namespace

StallWatch::StallWatch(int thresholdMs, Reporter report, QObject* parent)
    : QObject(parent), m_thresholdMs(std::max(1, thresholdMs)), m_report(std::move(report))
{
    m_marks.reserve(256);
    m_clock.start();
    m_lastBeatNs = m_clock.nsecsElapsed();
    m_lastBeatCpuNs = ThreadClock::cpuNanoseconds();
    // A beat four times per threshold (at most every 10 ms) measures a gap to within a
    // quarter of the threshold.
    m_heart.setTimerType(Qt::PreciseTimer);
    // A threshold of 20 ms gives a beat every 5 ms, 50 ms gives 12 and is capped at 10, and 3 ms
    // gives 0 and is raised to 1, since a zero interval would fire on every pass of the loop.
    m_heart.setInterval(std::clamp(m_thresholdMs / 4, 1, 10));
    connect(&m_heart, &QTimer::timeout, this, &StallWatch::beat);
    m_heart.start();
    QCoreApplication::instance()->installEventFilter(this);
}

StallWatch::~StallWatch()
{
    // A watch owned by the application is deleted while the application itself is being destroyed,
    // when instance() is already null.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool StallWatch::eventFilter(QObject* watched, QEvent* event)
{
    // The watch's own heartbeat is left out so that it does not show up among the deliveries it
    // measures.
    if (watched != &m_heart) {
        // Drops half the marks at once: erasing at the front moves all the rest, which would be
        // costly for each event of a long burst.
        if (m_marks.size() >= kMarkLimit)
            m_marks.erase(m_marks.begin(), m_marks.begin() + std::ptrdiff_t(kMarkLimit / 2));
        // The object name is copied now because the receiver may be gone by the next beat.
        m_marks.push_back(Mark{m_clock.nsecsElapsed(), watched->metaObject()->className(), watched->objectName(),
                               int(event->type())});
    }
    // False lets the event go on to its receiver; the filter only observes.
    return false;
}

void StallWatch::beat()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 cpuNow = ThreadClock::cpuNanoseconds();
    // Whole milliseconds, rounded down: with a threshold of 50, a gap of 50.9 ms counts as 50 and
    // is not reported.
    const qint64 gapMs = (now - m_lastBeatNs) / 1'000'000;
    if (gapMs > m_thresholdMs) {
        Stall stall;
        stall.gapMs = gapMs;
        stall.atMs = now / 1'000'000;
        // Without a positive processor-time reading busyMs stays at -1, which describe() leaves
        // out.
        if (cpuNow > 0)
            stall.busyMs = (cpuNow - m_lastBeatCpuNs) / 1'000'000;
        // A delivery lasts from its start to the next one's (or this beat); the time before
        // the first one is the loop's own (waiting, reading window-system input).
        QList<Delivery> spans;
        if (!m_marks.empty() && m_marks.front().atNs > m_lastBeatNs)
            spans.append({QStringLiteral("(outside any event)"), (m_marks.front().atNs - m_lastBeatNs) / 1'000'000});
        // With the last beat at 1000 ms, marks at 1030 and 1040 and this beat at 1200, the spans
        // are 30 ms outside any event, then 10 ms and 160 ms. An event sent from within another's
        // handler ends the outer span, so the remaining time goes to the inner one.
        for (size_t i = 0; i < m_marks.size(); ++i) {
            const Mark& mark = m_marks[i];
            const qint64 end = i + 1 < m_marks.size() ? m_marks[i + 1].atNs : now;
            QString what = QString::fromLatin1(mark.className);
            if (!mark.objectName.isEmpty())
                what += QStringLiteral(" \"%1\"").arg(mark.objectName);
            what += u' ' + eventName(mark.eventType);
            spans.append({what, (end - mark.atNs) / 1'000'000});
        }
        if (m_marks.empty())
            spans.append({QStringLiteral("(outside any event)"), gapMs});
        // The stable sort keeps spans of equal length in the order they happened.
        std::stable_sort(spans.begin(), spans.end(), [](const Delivery& a, const Delivery& b) { return a.ms > b.ms; });
        stall.longest = spans.mid(0, 3);
        ++m_stallCount;
        if (m_report)
            m_report(stall);
    }
    // Runs for every beat, so the longest gap is known even when none passed the threshold.
    m_longestGapMs = std::max(m_longestGapMs, gapMs);
    m_marks.clear();
    // Uses the time read at the top, so time spent in the reporter counts towards the next gap.
    m_lastBeatNs = now;
    m_lastBeatCpuNs = cpuNow;
}

void StallWatch::resetFigures()
{
    // The last beat's time stays, so a gap already under way still counts in full in the new
    // figures.
    m_longestGapMs = 0;
    m_stallCount = 0;
}

QString StallWatch::describe(const Stall& stall)
{
    QStringList parts;
    for (const Delivery& delivery : stall.longest)
        parts.append(QStringLiteral("%1 %2 ms").arg(delivery.what).arg(delivery.ms));
    const QString busy = stall.busyMs >= 0 ? QStringLiteral(" (busy %1 ms)").arg(stall.busyMs) : QString();
    // The two texts go in through one arg() call, which replaces both places in a single pass; a
    // percent sequence in an object's name is therefore not taken for a placeholder.
    return QStringLiteral("event-loop gap of %1 ms at %2 s%3: %4")
        .arg(stall.gapMs)
        .arg(double(stall.atMs) / 1000.0, 0, 'f', 1)
        .arg(busy, parts.join(QStringLiteral(", ")));
}

int StallWatch::thresholdFromEnvironment()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("BRIMVEL_STALL_LOG_MS", &ok);
    return ok && value > 0 ? value : 0;
}

StallWatch* StallWatch::installFromEnvironment()
{
    const int threshold = thresholdFromEnvironment();
    QCoreApplication* application = QCoreApplication::instance();
    if (threshold <= 0 || !application)
        return nullptr;
    // The application is the parent and deletes the watch, so callers must not.
    auto* watch = new StallWatch(
        threshold,
        [](const Stall& stall) {
            std::fprintf(stderr, "brimvel: %s\n", qPrintable(describe(stall)));
            std::fflush(stderr);
        },
        application);
    // Printed at aboutToQuit, while the watch and its figures still exist.
    connect(application, &QCoreApplication::aboutToQuit, watch, [watch] {
        std::fprintf(stderr, "brimvel: longest event-loop gap %lld ms (%d over %d ms)\n",
                     static_cast<long long>(watch->longestGapMs()), watch->stallCount(), watch->thresholdMs());
        std::fflush(stderr);
    });
    std::fprintf(stderr, "brimvel: logging event-loop gaps over %d ms\n", threshold);
    return watch;
}
