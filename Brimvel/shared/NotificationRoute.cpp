/*
 * Maps a notification response to a route, testing the action before the user info.
 */
#include "shared/NotificationRoute.h"

#include "shared/NotificationCategories.h"

NotificationRoute NotificationRoute::route(const QString& actionIdentifier, const QVariantMap& userInfo)
{
    if (actionIdentifier == NotificationCategories::runSmartCareAction)
        return runSmartCare();
    if (actionIdentifier == NotificationCategories::freeUpAction)
        return freeUp();
    const QVariant finding = userInfo.value(NotificationCategories::protectionFindingIDKey);
    // The type is checked first because toString() would also turn a number into text. An empty
    // text still counts.
    if (finding.metaType().id() == QMetaType::QString)
        return protectionFinding(finding.toString());
    return other();
}
