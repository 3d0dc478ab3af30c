/*
 * Sorts permissions into granted and refused; notDetermined and ephemeral are neither, so the two
 * tests are not opposites.
 */
#include "shared/NotificationScheduling.h"

namespace NotificationPermissions {

bool isAuthorized(NotificationPermission permission)
{
    return permission == NotificationPermission::authorized || permission == NotificationPermission::provisional;
}

bool isDenied(NotificationPermission permission)
{
    return permission == NotificationPermission::denied;
}

} // namespace NotificationPermissions
