#pragma once

#include "shared/CalendarTriggers.h"
#include "shared/NotificationScheduling.h"
#include "shared/SentNotificationTable.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>

// User notifications over the desktop's notification service (the freedesktop
// org.freedesktop.Notifications interface on the session bus). Categories are our own
// table: a notification of a registered category offers that category's buttons, and
// every notification offers the click itself ("default"). Requests for a later date wait
// in in-process timers until they are due. Responses count only from the service that
// currently owns the notification name and only for notifications this process sent;
// they come out, routed, through responded().
//
// Permission on this machine: authorized while a notification service is running on
// the session bus or can be started by it; denied when there is no session bus or no
// notification service, since then nothing can reach the user. Requests for a later
// date live in this process: one that falls due while the application is not running
// is not shown (the care reminder is scheduled again at every launch).
class SystemNotificationScheduler : public QObject, public NotificationScheduling {
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
    // The domain of a notification that could not be handed to the service.
    static inline const QString errorDomain = QStringLiteral("Brimvel.Notifications");

    struct Deps {
        QDBusConnection bus = QDBusConnection::sessionBus();
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        std::chrono::milliseconds longestTimerWait = std::chrono::minutes(1);
    };

    explicit SystemNotificationScheduler(QObject* parent = nullptr);
    explicit SystemNotificationScheduler(Deps deps, QObject* parent = nullptr);
    ~SystemNotificationScheduler() override;

    // The process-wide scheduler on the session bus, made on first use; first use is on
    // the main thread, after the application object exists.
    static SystemNotificationScheduler& shared();

    QCoro::Task<NotificationPermission> permission();

    QCoro::Task<Fallible<bool>> requestAuthorization() override;
    QCoro::Task<bool> isAuthorized() override;
    QCoro::Task<> cancel(QString identifier) override;
    QCoro::Task<bool> isDenied() override;
    QCoro::Task<> registerCategories() override;
    QCoro::Task<Fallible<>> schedule(QString identifier, QString title, QString body, NotificationUserInfo userInfo,
                                     QString categoryIdentifier) override;
    QCoro::Task<Fallible<>> schedule(QString identifier, QString title, QString body, QString categoryIdentifier,
                                     QDateTime at) override;

    // The categories registered now.
    QList<NotificationCategory> categories() const;
    // The identifiers of the requests waiting for their date.
    QStringList pendingIdentifiers() const;

signals:
    // The user answered one of our notifications.
    void responded(const NotificationResponse& response);

private slots:
    void onActionInvoked(uint serviceId, const QString& actionKey, const QDBusMessage& message);
    void onNotificationClosed(uint serviceId, uint reason, const QDBusMessage& message);

private:
    struct Request {
        QString identifier;
        QString title;
        QString body;
        NotificationUserInfo userInfo;
        QString categoryIdentifier;
    };

    QCoro::Task<Fallible<>> deliver(Request request);
    QCoro::Task<> deliverWhenDue(Request request);
    QCoro::Task<> answerAction(QString sender, uint serviceId, QString actionKey);
    QCoro::Task<> forget(QString sender, uint serviceId);
    QCoro::Task<QString> currentOwner();
    QCoro::Task<bool> bodyTakesMarkup();
    Failure unavailable() const;

    Deps m_deps;
    CalendarTriggers* m_triggers;
    QHash<QString, NotificationCategory> m_categories;
    SentNotificationTable m_sent;
};
