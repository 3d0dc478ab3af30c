/*
 * Turns a list of findings into one alert with make() and hands it to the notification service
 * with post() once permission is given.
 */
#include "protection/core/ProtectionAlerts.h"

#include "protection/signatures/KnownFindingsStore.h"
#include "shared/NotificationScheduling.h"

namespace ProtectionAlerts {

std::optional<ProtectionAlert> make(const QList<ProtectionFinding>& findings, const QString& home)
{
    if (findings.isEmpty())
        return std::nullopt;
    // With a first id of "x1" the identifier is "protection-x1", and the user info carries "x1"
    // itself.
    const QString id = findings.constFirst().id();
    return ProtectionAlert{identifierPrefix + id, title, KnownFindingsStore::notificationBody(findings, home),
                           NotificationUserInfo{{findingIDKey, id}}};
}

// The alert is taken by value to outlast the waits; notifications is a bare pointer that must stay
// valid until the task ends.
QCoro::Task<> post(NotificationScheduling* notifications, ProtectionAlert alert)
{
    if (notifications == nullptr)
        co_return;
    const Fallible<bool> allowed = co_await notifications->requestAuthorization();
    if (!allowed || !allowed.value())
        co_return;
    const Fallible<> added =
        co_await notifications->schedule(alert.identifier, alert.title, alert.body, alert.userInfo, QString());
    Q_UNUSED(added)
}

} // namespace ProtectionAlerts
