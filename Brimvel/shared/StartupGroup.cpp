/*
 * Converts StartupGroup values to and from text and lists them, handing each call to the CaseName
 * helpers.
 */
#include "shared/StartupGroup.h"

#include "shared/CaseName.h"

namespace StartupGroups {

QString rawValue(StartupGroup group)
{
    return CaseName::of(group);
}

std::optional<StartupGroup> fromRawValue(QStringView text)
{
    return CaseName::parse<StartupGroup>(text);
}

const QList<StartupGroup>& allCases()
{
    return CaseName::allCases<StartupGroup>();
}

} // namespace StartupGroups
