/*
 * Fetches the version through InstallIdentity each time it is read.
 */
#include "shell/AboutInfo.h"

#include "shared/InstallIdentity.h"

QString AboutInfo::version() const
{
    return InstallIdentity::appVersion();
}
