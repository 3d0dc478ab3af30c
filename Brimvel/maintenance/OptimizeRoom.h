#pragma once

#include "design/LuminousEnums.h"
#include "shared/OptimizeOperation.h"

#include <QList>
#include <QString>

#include <optional>

// The artwork of a maintenance operation, by its catalogue name (exact match):
// memory, network, disk, cache or mail; the gauge for any other name.
namespace OptimizeTaskIcon {

LuminousAsset asset(const QString& operationName);

} // namespace OptimizeTaskIcon

// How the results on the operations add up: absent while none has a result, attention
// when any failed, good otherwise. Every operation counts, also one whose result stays
// from an earlier run.
namespace OptimizeRoom {

std::optional<LuminousStateKind> outcome(const QList<OptimizeOperation>& operations);

} // namespace OptimizeRoom
