/*
 * Forwards to the CaseName templates, so the texts follow the enumerators and renaming one changes
 * its raw value.
 */
#include "shared/HistoryShell.h"

#include "shared/CaseName.h"

namespace HistoryShells {

QString rawValue(HistoryShell shell)
{
    return CaseName::of(shell);
}

std::optional<HistoryShell> fromRawValue(QStringView text)
{
    return CaseName::parse<HistoryShell>(text);
}

const QList<HistoryShell>& allCases()
{
    return CaseName::allCases<HistoryShell>();
}

} // namespace HistoryShells
