#pragma once

#include "shared/NotificationCategories.h"
#include "shared/ProtectionFinding.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

class NotificationScheduling;

// One user notification of the watch for threats about a list of new findings.
struct ProtectionAlert {
    QString identifier;              // "protection-" + the first finding's id
    QString title;                   // "Brimvel Protection"
    QString body;                    // speaks for the whole list
    NotificationUserInfo userInfo;   // "protectionFindingID" -> the first finding's id

    bool operator==(const ProtectionAlert&) const = default;
};

namespace ProtectionAlerts {

inline const QString title = QStringLiteral("Brimvel Protection");
inline const QString identifierPrefix = QStringLiteral("protection-");
inline const QString findingIDKey = QStringLiteral("protectionFindingID");

// The alert about the findings, named after the first; absent for an empty list.
std::optional<ProtectionAlert> make(const QList<ProtectionFinding>& findings, const QString& home);

// Asks for permission to show alerts with sound and, when granted, shows the alert at
// once without buttons. A refusal or any error drops the alert silently.
QCoro::Task<> post(NotificationScheduling* notifications, ProtectionAlert alert);

} // namespace ProtectionAlerts
