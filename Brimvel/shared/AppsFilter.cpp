/*
 * Decides whether an application passes the chosen filter, leaving the unused test to the
 * application itself; a value outside the enum keeps everything.
 */
#include "shared/AppsFilter.h"

#include "shared/CaseName.h"

namespace AppsFilters {

bool keeps(AppsFilter filter, const InstalledApp& app, const QDateTime& now)
{
    switch (filter) {
    case AppsFilter::all:
        return true;
    case AppsFilter::unused:
        return app.isUnused(now);
    }
    return true;
}

const QList<AppsFilter>& allCases()
{
    return CaseName::allCases<AppsFilter>();
}

} // namespace AppsFilters
