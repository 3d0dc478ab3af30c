#pragma once

#include "shared/OptimizeOperation.h"

#include <QList>
#include <QString>
#include <QStringList>

// The fixed catalogue of maintenance operations that the Optimize room offers and
// Smart Care picks from by name.
namespace SystemOptimizer {

// Eight operations in catalogue order, each with a fresh id, unselected and idle.
// Reads the home folder (PathRoots) and the real user id on every call.
QList<OptimizeOperation> availableOperations();

// The same, for the given home folder and user id.
QList<OptimizeOperation> availableOperations(const QString& homePath, quint32 uid);

// The programs an operation needs besides the shell: its command, or for a shell line
// the Mac tools that line calls. The Optimize core checks them before a run, so a task
// whose tool this computer lacks fails plainly instead of running (or asking for a
// password) for nothing.
QStringList requiredTools(const OptimizeOperation& operation);

} // namespace SystemOptimizer
