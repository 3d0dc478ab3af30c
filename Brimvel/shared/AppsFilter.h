#pragma once

#include "shared/InstalledApp.h"

#include <QDateTime>
#include <QList>
#include <QObject>

// The Uninstall room's two-way filter.
namespace AppsFilterType {
Q_NAMESPACE
enum class AppsFilter {
    all,     // every application
    unused,  // those whose isUnused holds
};
Q_ENUM_NS(AppsFilter)
} // namespace AppsFilterType

using AppsFilterType::AppsFilter;

namespace AppsFilters {

// Whether the filter keeps the application, judged against `now`.
bool keeps(AppsFilter filter, const InstalledApp& app, const QDateTime& now);

const QList<AppsFilter>& allCases();

} // namespace AppsFilters
