/*
 * Converts protection levels to and from their integers; a number is accepted only when it equals
 * a declared level, so 0 or 3 gives nothing.
 */
#include "shared/ProtectionLevel.h"

#include "shared/CaseName.h"

namespace ProtectionLevels {

int rawValue(ProtectionLevel level)
{
    return static_cast<int>(level);
}

std::optional<ProtectionLevel> fromRawValue(int value)
{
    for (const ProtectionLevel level : allCases()) {
        if (rawValue(level) == value)
            return level;
    }
    return std::nullopt;
}

const QList<ProtectionLevel>& allCases()
{
    return CaseName::allCases<ProtectionLevel>();
}

} // namespace ProtectionLevels
