#include "shared/AppearanceMode.h"

namespace AppearanceModes {

QString rawValue(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::light:
        return QStringLiteral("light");
    case AppearanceMode::dark:
        return QStringLiteral("dark");
    case AppearanceMode::system:
        break;
    }
    return QStringLiteral("system");
}

std::optional<AppearanceMode> fromRawValue(QStringView text)
{
    for (const AppearanceMode mode : allCases()) {
        if (text == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

const QList<AppearanceMode>& allCases()
{
    static const QList<AppearanceMode> cases{AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark};
    return cases;
}

} // namespace AppearanceModes
