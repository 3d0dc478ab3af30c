#pragma once

#include <QString>
#include <QVariantMap>

// Where the user's response to a notification leads.
struct NotificationRoute {
    enum class Kind {
        runSmartCare,       // the action "run-smart-care"
        freeUp,             // the action "free-up"
        protectionFinding,  // the notification names a finding under "protectionFindingID"
        other,              // anything else: the click itself, another action
    };

    Kind kind = Kind::other;
    QString findingID;  // only for protectionFinding

    bool operator==(const NotificationRoute&) const = default;

    static NotificationRoute runSmartCare() { return {Kind::runSmartCare, {}}; }
    static NotificationRoute freeUp() { return {Kind::freeUp, {}}; }
    static NotificationRoute protectionFinding(const QString& id) { return {Kind::protectionFinding, id}; }
    static NotificationRoute other() { return {Kind::other, {}}; }

    // The first that applies: the action "run-smart-care", the action "free-up", a text
    // value under "protectionFindingID" (any other value counts as absent), else other.
    static NotificationRoute route(const QString& actionIdentifier, const QVariantMap& userInfo);
};
