/*
 * Converts the sort options to their menu texts and back, with the list of options taken from
 * CaseName.
 */
#include "uninstall/UninstallState.h"

#include "shared/CaseName.h"

#include <QCoreApplication>

namespace SortOptions {

QString rawValue(SortOption option)
{
    switch (option) {
    case SortOption::size:
        return QStringLiteral("Size");
    case SortOption::name:
        return QStringLiteral("Name");
    case SortOption::lastUsed:
        return QStringLiteral("Last Used");
    }
    return QString();
}

std::optional<SortOption> fromRawValue(const QString& text)
{
    // Compares against rawValue(), so both directions share one set of texts. Case matters: "Size"
    // is found, "size" is not.
    for (const SortOption option : allCases()) {
        if (rawValue(option) == text)
            return option;
    }
    return std::nullopt;
}

const QList<SortOption>& allCases()
{
    return CaseName::allCases<SortOption>();
}

} // namespace SortOptions
