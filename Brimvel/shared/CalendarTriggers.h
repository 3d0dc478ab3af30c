#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

// Work due at a date, held by in-process timers and known by an identifier. The date is
// taken to the whole second. A timer never waits longer than `longestWait` before it
// looks at the clock again, so a clock change or a sleeping machine delays a trigger by
// at most that much.
class CalendarTriggers : public QObject {
    Q_OBJECT

public:
    struct Deps {
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        std::chrono::milliseconds longestWait = std::chrono::minutes(1);
    };

    explicit CalendarTriggers(QObject* parent = nullptr);
    explicit CalendarTriggers(Deps deps, QObject* parent = nullptr);
    ~CalendarTriggers() override;

    // Calls `fire` once at `at`, replacing a pending trigger with the same identifier.
    // A date that has already passed fires at the next turn of the event loop.
    void add(const QString& identifier, const QDateTime& at, std::function<void()> fire);
    // Whether a pending trigger was removed.
    bool remove(const QString& identifier);

    QStringList identifiers() const;
    std::optional<QDateTime> fireDate(const QString& identifier) const;

private:
    struct Trigger {
        QDateTime at;
        std::function<void()> fire;
        QTimer* timer = nullptr;  // a child of this object
    };

    void check(const QString& identifier);
    static void discard(Trigger& trigger);

    Deps m_deps;
    QHash<QString, Trigger> m_triggers;
};
