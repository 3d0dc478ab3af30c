/*
 * Builds the notification categories, pairing fixed identifiers with translated button titles.
 */
#include "shared/NotificationCategories.h"

#include <QCoreApplication>

namespace NotificationCategories {

QList<NotificationCategory> all()
{
    // Titles are looked up on each call, in the language then installed. Identifiers stay
    // untranslated because NotificationRoute::route() compares them.
    return {
        NotificationCategory{care,
                             {NotificationAction{runSmartCareAction,
                                                 QCoreApplication::translate("NotificationCategories", "Run Smart Care"),
                                                 true}}},
        NotificationCategory{space,
                             {NotificationAction{freeUpAction,
                                                 QCoreApplication::translate("NotificationCategories", "Free Up"), true}}},
    };
}

} // namespace NotificationCategories
