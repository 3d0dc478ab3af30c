#pragma once

#include "shared/NotificationCategories.h"
#include "shared/NotificationRoute.h"

#include <QHash>
#include <QMetaType>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A notification this process handed to the notification service.
struct SentNotification {
    QString requestIdentifier;
    QString categoryIdentifier;
    NotificationUserInfo userInfo;
    // The actions it offered ("default" for the click itself, then its category's).
    QStringList actionIdentifiers;
    // The unique bus name of the service that took it and gave it its number.
    QString issuer;

    bool operator==(const SentNotification&) const = default;
};

// The user's answer to one of our notifications, routed.
struct NotificationResponse {
    QString requestIdentifier;
    QString actionIdentifier;
    NotificationUserInfo userInfo;
    NotificationRoute route;

    bool operator==(const NotificationResponse&) const = default;
};

Q_DECLARE_METATYPE(NotificationResponse)

// The notifications this process sent, by the number the service gave each. A response
// counts only when it comes from the service that currently owns the notification name,
// which is also the one that took the notification, for a notification it still shows,
// and for an action that notification offered; everything else about the response
// (request, user info, finding) comes from this table, never from the response.
class SentNotificationTable {
public:
    // At most this many are remembered; the oldest is forgotten first.
    static constexpr qsizetype capacity = 256;

    void remember(uint serviceId, SentNotification sent);

    // The number the service gave the latest notification with this request identifier.
    std::optional<uint> serviceIdFor(const QString& requestIdentifier) const;

    // The routed response, or nothing when the answer does not count (see above).
    std::optional<NotificationResponse> actionInvoked(const QString& sender, const QString& currentOwner,
                                                      uint serviceId, const QString& actionKey) const;

    // The service closed a notification: it is forgotten (only when told by its issuer).
    void closed(const QString& sender, const QString& currentOwner, uint serviceId);

    bool contains(uint serviceId) const { return m_sent.contains(serviceId); }
    qsizetype size() const { return m_sent.size(); }

private:
    const SentNotification* fromOwner(const QString& sender, const QString& currentOwner, uint serviceId) const;

    QHash<uint, SentNotification> m_sent;
    QList<uint> m_order;  // oldest first
};
