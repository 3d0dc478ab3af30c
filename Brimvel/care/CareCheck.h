#pragma once

#include "shared/AllocatedSize.h"
#include "shared/DiskCapacity.h"
#include "shared/RemovedItems.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class NotificationScheduling;
class QTimer;
class UserDefaults;

// The care-reminder settings as the care check and the care reminder read them.
struct ReminderSettings {
    bool enabled = true;  // "settings.careRemindersEnabled"
    int intervalDays = 14;  // "settings.careReminderDays"

    // The shared settings.
    static ReminderSettings current();

    bool operator==(const ReminderSettings&) const = default;
};

// The nudge decision: whether the care check tells the user about a nearly full disk or a
// large junk pile. Pure functions.
namespace CareNudge {

enum class Reason { lowSpace, junk };

// "lowSpace", "junk".
QString rawValue(Reason reason);
std::optional<Reason> fromRawValue(const QString& text);

struct State {
    std::optional<quint64> freeBytes;   // absent when the volume was not readable
    std::optional<quint64> totalBytes;  // absent together with freeBytes
    std::optional<quint64> junkBytes;   // absent when not measured
    bool careOverdue = false;
    std::optional<QDateTime> lastNudgeDate;
    std::optional<Reason> lastNudgeReason;
    bool lastReasonResolved = true;
    QDateTime now;
};

// The reason to nudge for now, if any. At most one nudge in three days; a reason already
// nudged comes back only once it has been resolved; while care is overdue the junk nudge
// is left to the care reminder.
std::optional<Reason> decide(const State& state);
// Whether the state's readings show the reason no longer holds. A missing reading never
// resolves a reason.
bool isResolved(Reason reason, const State& state);

} // namespace CareNudge

// The "care." keys of the user defaults. Every property reads and writes its key directly.
class CareCheckStore {
public:
    static inline const QString lastCheckKey = QStringLiteral("care.lastCheck");
    static inline const QString lastNudgeDateKey = QStringLiteral("care.lastNudgeDate");
    static inline const QString lastNudgeReasonKey = QStringLiteral("care.lastNudgeReason");
    static inline const QString lastReasonResolvedKey = QStringLiteral("care.lastReasonResolved");
    static inline const QString junkBytesKey = QStringLiteral("care.junkBytes");

    explicit CareCheckStore(UserDefaults& defaults) : m_defaults(defaults) {}

    std::optional<QDateTime> lastCheck() const;
    void setLastCheck(const std::optional<QDateTime>& date);
    std::optional<QDateTime> lastNudgeDate() const;
    void setLastNudgeDate(const std::optional<QDateTime>& date);
    // Any text but a reason's raw value reads as absent.
    std::optional<CareNudge::Reason> lastNudgeReason() const;
    void setLastNudgeReason(const std::optional<CareNudge::Reason>& reason);
    // An absent key, or one that holds no Boolean, reads as true.
    bool lastReasonResolved() const;
    void setLastReasonResolved(bool resolved);
    std::optional<quint64> junkBytes() const;
    void setJunkBytes(const std::optional<quint64>& bytes);

private:
    void setDate(const QString& key, const std::optional<QDateTime>& date);

    UserDefaults& m_defaults;
};

// The safe junk a care check measured: its bytes and, when known, the items they are made
// of, each with its size and the identity read when it was measured, so that the stored
// figure can follow what the rooms remove from it without walking anything again.
struct MeasuredJunk {
    // A figure alone: what it is made of is not known.
    MeasuredJunk(quint64 bytes = 0) : bytes(bytes) {}  // NOLINT: a figure is measured junk
    // The bytes are the items' total, each file counted once.
    explicit MeasuredJunk(QList<AllocatedSize::Sized> items);

    quint64 bytes = 0;
    std::optional<QList<AllocatedSize::Sized>> items;
};

// Runs work again and again at a long interval. The work is handed a completion to call
// when it has finished.
class BackgroundActivityScheduling {
public:
    using Work = std::function<void(std::function<void()> completion)>;
    virtual ~BackgroundActivityScheduling() = default;
    virtual void schedule(Work work) = 0;
};

// A repeating in-process timer: every six hours, within an hour's tolerance. A run that is
// still going when the next one is due is not started twice.
class SystemBackgroundActivity final : public QObject, public BackgroundActivityScheduling {
    Q_OBJECT

public:
    static constexpr int intervalSeconds = 21'600;
    static constexpr int toleranceSeconds = 3'600;

    explicit SystemBackgroundActivity(QString identifier, QObject* parent = nullptr);
    ~SystemBackgroundActivity() override;

    void schedule(Work work) override;
    const QString& identifier() const { return m_identifier; }

private:
    QString m_identifier;
    QTimer* m_timer = nullptr;
    bool m_busy = false;
};

// The background care check: measures the free space of the start-up volume and the safe
// junk, keeps the figures in the "care." defaults and posts at most one nudge.
//
// The junk figure it keeps ("care.junkBytes", which the menu bar prefers) follows what
// any room removes afterwards: the items removed, and the bytes that left a measured
// folder, come off it. A figure whose items this check does not know (one an earlier
// run measured) is dropped at the first removal, so that the menu bar takes the Home
// room's live figure until the next check. Lives on the main thread.
class CareCheckScheduler : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 staleSeconds = 21'600;
    static constexpr qint64 coolDownSeconds = 259'200;
    static inline const QString nudgeIdentifier = QStringLiteral("com.brimvel.care-nudge");
    static inline const QString activityIdentifier = QStringLiteral("com.brimvel.care-check");

    struct Deps {
        std::function<ReminderSettings()> settings;                  // empty: the shared settings
        std::function<std::optional<DiskCapacity>()> disk;           // empty: the volume holding "/"
        std::function<QCoro::Task<std::optional<MeasuredJunk>>()> measureJunk;  // empty: a junk scan
        std::function<bool()> careOverdue;                           // empty: CareDefaults
        std::function<QDateTime()> now;                              // empty: the current time
        RemovalNotice* notice = nullptr;  // what the rooms removed; null: the shared notice
    };

    struct Content {
        QString title;
        QString body;
        QString category;
        bool operator==(const Content&) const = default;
    };

    CareCheckScheduler(BackgroundActivityScheduling& activity, CareCheckStore& store,
                       NotificationScheduling& notifications, Deps deps, QObject* parent = nullptr);
    ~CareCheckScheduler() override;

    // Hands the repeating check to the activity. Called once.
    void start();
    // Runs a check when none is recorded or the last one is at least six hours old.
    QCoro::Task<> runIfStale();
    // One check; never fails, a failure ends it quietly.
    QCoro::Task<> runCheck();
    bool isChecking() const { return m_isChecking; }

    // The safe junk of a junk scan at utility priority, with its items, or nothing without
    // Full Disk Access. While a Home room scans, its result is awaited instead of a second
    // scan. The items' identities are read off the main thread.
    static QCoro::Task<std::optional<MeasuredJunk>> measureSafeJunk(std::function<bool()> hasFullDiskAccess);
    static bool isCareOverdue(const std::optional<QDateTime>& lastCare, int intervalDays, const QDateTime& now);
    static Content content(CareNudge::Reason reason, quint64 freeBytes, quint64 junkBytes);

private:
    // A removal anywhere: what of the stored junk figure it took comes off it.
    void forgetRemoved(const RemovedItems& removed);

    BackgroundActivityScheduling& m_activity;
    CareCheckStore& m_store;
    NotificationScheduling& m_notifications;
    Deps m_deps;
    bool m_isChecking = false;
    // What the stored junk figure is made of, when this check measured it.
    std::optional<MeasuredJunk> m_junk;
    // What the rooms removed while the junk was being measured.
    RemovedItems m_removedDuringCheck;
};

namespace CareDefaults {
// Whether the care reminder is already due: the last care of the shared history plus the
// reminder interval lies at or before now; also while the history could not be read yet,
// so that the junk nudge waits for it.
bool careOverdue();
} // namespace CareDefaults
