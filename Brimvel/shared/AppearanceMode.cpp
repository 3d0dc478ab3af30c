/*
 * Converts the appearance mode to and from its stored text through CaseName, falling back to
 * "system" when a value has no case name.
 */
#include "shared/AppearanceMode.h"

#include "shared/CaseName.h"

namespace AppearanceModes {

QString rawValue(AppearanceMode mode)
{
    const QString name = CaseName::of(mode);
    return name.isEmpty() ? QStringLiteral("system") : name;
}

std::optional<AppearanceMode> fromRawValue(QStringView text)
{
    return CaseName::parse<AppearanceMode>(text);
}

const QList<AppearanceMode>& allCases()
{
    return CaseName::allCases<AppearanceMode>();
}

} // namespace AppearanceModes
