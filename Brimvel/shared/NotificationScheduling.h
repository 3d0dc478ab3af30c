#pragma once

#include "platform/Fallible.h"
#include "shared/NotificationCategories.h"

#include <QDateTime>
#include <QString>

#include <QCoroTask>

// Whether the user lets the application show notifications.
enum class NotificationPermission { notDetermined, denied, authorized, provisional, ephemeral };

namespace NotificationPermissions {

// Authorized and provisional count as authorized.
bool isAuthorized(NotificationPermission permission);
bool isDenied(NotificationPermission permission);

} // namespace NotificationPermissions

// The one way the application talks to the user outside its windows. Cores hold this
// interface so they can be driven by a fake; SystemNotificationScheduler is the real one.
class NotificationScheduling {
public:
    virtual ~NotificationScheduling() = default;

    // Asks for permission to show alerts with sound; whether it is granted.
    virtual QCoro::Task<Fallible<bool>> requestAuthorization() = 0;
    virtual QCoro::Task<bool> isAuthorized() = 0;
    // Removes the pending request with this identifier; a delivered one stays.
    virtual QCoro::Task<> cancel(QString identifier) = 0;
    virtual QCoro::Task<bool> isDenied() = 0;
    // Installs the two categories of NotificationCategories::all(), replacing any earlier set.
    virtual QCoro::Task<> registerCategories() = 0;
    // Shows a notification now. An empty category means no buttons.
    virtual QCoro::Task<Fallible<>> schedule(QString identifier, QString title, QString body,
                                             NotificationUserInfo userInfo, QString categoryIdentifier) = 0;
    // Shows a notification at the date (to the second), once.
    virtual QCoro::Task<Fallible<>> schedule(QString identifier, QString title, QString body,
                                             QString categoryIdentifier, QDateTime at) = 0;
};
