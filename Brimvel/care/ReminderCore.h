#pragma once

#include "care/CareCheck.h"
#include "shared/ActivityLog.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class NotificationScheduling;

namespace CareReminder {
// Where the reminder goes when care is already overdue.
enum class OverdueFallback {
    shortly,       // 60 seconds from now
    nextInterval,  // one whole interval from now
};
} // namespace CareReminder

namespace ReminderBody {
// "Your Mac hasn't been cleaned in 14 days."
QString text(int intervalDays);
} // namespace ReminderBody

struct ReminderState {
    bool authorizationDenied = false;
    std::optional<QDateTime> scheduledDate;
    bool operator==(const ReminderState&) const = default;
};

// Keeps the one care reminder, "Time to clean up", scheduled a set number of days after
// the last care, and removes it when reminders are off, when there is no care to count
// from, or when notifications are not allowed. While the history could not be read yet
// nothing is known of the last care: the reminder stays as it was, and the refresh asked
// for is made once the history reads. Its operations run strictly one after another, in
// the order they were asked for. Main thread only.
class ReminderCore : public QObject {
    Q_OBJECT

public:
    static inline const QString identifier = QStringLiteral("com.brimvel.care-reminder");
    static inline const QString title = QStringLiteral("Time to clean up");
    static inline const QString category = QStringLiteral("com.brimvel.care");

    struct Deps {
        std::function<ReminderSettings()> settings;                 // empty: the shared settings
        // The last care; nothing while the history could not be read yet. Empty: the
        // shared history, whose changes `watchHistory` then follows.
        std::function<std::optional<LastCare>()> lastCare;
        // Calls `changed` (with `context` alive) after each change of the history; empty
        // with `lastCare` empty: the shared history's.
        std::function<void(QObject* context, std::function<void()> changed)> watchHistory;
        std::function<QDateTime()> now;                             // empty: the current time
        std::function<void(const QString&)> log;                    // empty: the operation log
    };

    ReminderCore(NotificationScheduling& scheduler, Deps deps, QObject* parent = nullptr);
    ~ReminderCore() override;

    bool authorizationDenied() const { return m_authorizationDenied; }
    const std::optional<QDateTime>& scheduledDate() const { return m_scheduledDate; }
    ReminderState state() const { return {m_authorizationDenied, m_scheduledDate}; }

    // Called after every write of the state, changed or not.
    std::function<void()> onChange;

    // Re-evaluates the reminder from the current settings, last care and clock; returns
    // when this refresh has run, after every one asked for earlier.
    QCoro::Task<> refresh(CareReminder::OverdueFallback overdue);
    // The reminder depends neither on the last scan nor on its junk: nothing to do.
    QCoro::Task<> refreshAfterScan();
    QCoro::Task<> rebakeBody();

    // When the reminder fires for a last care, an interval and a fallback at `now`.
    static QDateTime fireDate(const QDateTime& lastCare, int intervalDays, CareReminder::OverdueFallback overdue,
                              const QDateTime& now);

signals:
    void turnEnded();

private:
    QCoro::Task<> serialized(std::function<QCoro::Task<>()> operation);
    QCoro::Task<> perform(CareReminder::OverdueFallback overdue);
    QCoro::Task<> schedule(QDateTime at, int intervalDays);
    QCoro::Task<> cancel();
    void changed();

    NotificationScheduling& m_scheduler;
    Deps m_deps;
    bool m_authorizationDenied = false;
    std::optional<QDateTime> m_scheduledDate;
    // The refresh that waits for the history to be read.
    std::optional<CareReminder::OverdueFallback> m_held;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
};
