/*
 * Reads the version text from the bundle and keeps one installation identifier in the user
 * defaults.
 */
#include "shared/InstallIdentity.h"

#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"

#include <QUuid>

namespace InstallIdentity {

QString appVersion()
{
    return appVersion(BundleInfo::main());
}

QString appVersion(const BundleInfo& bundle)
{
    return bundle.string(BundleInfo::shortVersionKey).value_or(QStringLiteral("0"));
}

QString installID(UserDefaults& defaults)
{
    if (const std::optional<QString> stored = defaults.string(installIDKey))
        return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Stored before it is returned, so later calls find it above and yield the same text.
    defaults.set(installIDKey, made);
    return made;
}

} // namespace InstallIdentity
