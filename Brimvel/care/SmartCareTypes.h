#pragma once

#include "shared/BrimvelModule.h"
#include "shared/MacHealthScore.h"
#include "shared/TrashSplit.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// The result of one care run.
struct SmartCareSummary {
    // Moved to the Trash as asked or deleted for good; 0 when the cleanup did not run or
    // failed. Never what it meant to delete and left in the Trash.
    quint64 freedBytes = 0;
    int tasksDone = 0;                 // speed tasks that succeeded
    int tasksFailed = 0;               // speed tasks that failed
    int tasksSkipped = 0;              // speed tasks that did not run (runner busy, no password)
    int tasksUnavailable = 0;          // speed tasks this computer has no tool for: never offered
    std::optional<QString> cleanupError;
    // The cleanup step moved nothing because removals were held (RemovalHold): a refusal,
    // never a failure; its sentence is the state's heldNote while the hold stands.
    bool cleanupHeld = false;
    // What the cleanup deleted for good ("Empty Trash after cleaning" on as it ran) and
    // what it left in the Trash: what the result says of the Trash. Also where the cleanup
    // failed having moved what it could not delete.
    TrashSplit trash;
    // The items the cleanup left where they were, refused (HomeTrashOutcome::failedItems):
    // with what it moved to the Trash to delete and could not, what of it the cleanup could
    // not do where it did the rest.
    int cleanupFailedItems = 0;
    MacHealthScore healthBefore;
    MacHealthScore healthAfter;

    // The run freed something, moved something to the Trash or finished a task, so it is
    // in the activity history.
    bool didSomething() const { return freedBytes > 0 || trash.movedItems > 0 || tasksDone + tasksFailed > 0; }
    // The cleanup did part of what it was asked and failed in the rest: an item it could not
    // move, what it moved to the Trash to delete and could not delete. A cleanup that failed
    // whole says so in cleanupError instead.
    bool cleanupFellShort() const
    {
        return !cleanupError && !cleanupHeld && (cleanupFailedItems > 0 || trash.notEmptied > 0);
    }
    // What the history counts of the run: what it freed as asked, and what it moved to the
    // Trash to delete and left there, which lies there with what it moved there as asked.
    quint64 countedBytes() const { return freedBytes + trash.notEmptiedBytes; }
    // Of countedBytes, what lies in the Trash: all it moved there and did not delete.
    quint64 trashedBytes() const { return trash.movedBytes; }

    bool operator==(const SmartCareSummary&) const = default;
};

// What the Smart Care room shows of its core.
struct SmartCareState {
    bool cleanupOn = true;
    bool speedOn = true;
    bool showConfirm = false;
    bool isRunning = false;
    std::optional<SmartCareSummary> summary;
    QString stage;
    // Why the last run's cleanup step moved nothing (removals were held), until the hold
    // lifts or the summary goes.
    std::optional<QString> heldNote;

    bool operator==(const SmartCareState&) const = default;
};

enum class SmartCarePhase { scanning, ready, running, done };

// Where a recommendation or a link leads: a room, or the Full Disk Access prompt.
struct SmartCareDestination {
    enum class Kind { module, fullDiskAccess };

    Kind kind = Kind::module;
    BrimvelModule module = BrimvelModule::home;

    static SmartCareDestination room(BrimvelModule module) { return {Kind::module, module}; }
    static SmartCareDestination fullDiskAccess() { return {Kind::fullDiskAccess, BrimvelModule::home}; }

    bool operator==(const SmartCareDestination&) const = default;
};

// One row of the recommendations list.
struct SmartCareRecommendation {
    QString id;  // unique within the list
    QString title;
    QString detail;
    SmartCareDestination destination;

    bool operator==(const SmartCareRecommendation&) const = default;
};
