#pragma once

#include <QList>
#include <QMap>
#include <QString>

// The user info of a notification: text keys to text values.
using NotificationUserInfo = QMap<QString, QString>;

// One button of a notification.
struct NotificationAction {
    QString identifier;
    QString title;
    // Clicking it brings the application to the front.
    bool foreground = true;

    bool operator==(const NotificationAction&) const = default;
};

// A kind of notification with its buttons.
struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;

    bool operator==(const NotificationCategory&) const = default;
};

// The application's notification categories and the names their responses carry.
namespace NotificationCategories {

inline const QString care = QStringLiteral("com.brimvel.care");
inline const QString space = QStringLiteral("com.brimvel.space");
inline const QString runSmartCareAction = QStringLiteral("run-smart-care");
inline const QString freeUpAction = QStringLiteral("free-up");
// The action of clicking the notification itself.
inline const QString defaultAction = QStringLiteral("default");
// The user-info key of a protection alert's finding.
inline const QString protectionFindingIDKey = QStringLiteral("protectionFindingID");

// "com.brimvel.care" with "Run Smart Care" and "com.brimvel.space" with "Free Up".
QList<NotificationCategory> all();

} // namespace NotificationCategories
