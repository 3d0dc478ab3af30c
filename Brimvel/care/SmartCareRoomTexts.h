#pragma once

#include "care/SmartCareTypes.h"
#include "design/LuminousEnums.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the Smart Care room and its cards show of the core: the hero's state, its status
// and detail lines, the run confirmation's message, the result of each step and the dot of
// a recommendation. Pure functions, so the room's words are tested without a window.
namespace SmartCareRoomTexts {

// A run whose summary holds a failed task, a cleanup error or a cleanup that could not do
// all it was asked needs the user's attention.
bool needsAttention(const std::optional<SmartCareSummary>& summary);

// A run that failed in nothing yet freed nothing and finished no task (its cleanup held,
// its tasks skipped or not available here): it changed nothing, so it is no success, and
// it left no entry in the history.
bool changedNothing(const std::optional<SmartCareSummary>& summary);

// After a run that changed nothing: attention while its cleanup was held (the protected
// items want a look), else the resting state; never the success ring.
BubbleHeroState heroState(SmartCarePhase phase, const std::optional<SmartCareSummary>& summary);

// "Needs attention" after a failure, "Nothing changed" after a run that changed nothing,
// else the phase's word.
QString status(SmartCarePhase phase, const std::optional<SmartCareSummary>& summary);

// What the detail line shows: the failure line when there is one, else by phase the scan's
// progress line, the run's stage, the run caption or the done line. Empty: no detail line.
struct DetailInputs {
    SmartCarePhase phase = SmartCarePhase::ready;
    std::optional<SmartCareSummary> summary;
    QString progressText;
    QString stage;
    QString runCaption;
    QString doneText;
};
QString detail(const DetailInputs& inputs);

// "Cleanup failed: …", what a cleanup that did the rest could not do, and the failed
// tasks, joined; absent without a failure.
std::optional<QString> failureDetail(const std::optional<SmartCareSummary>& summary);

// What a cleanup that did part of what it was asked could not do, one part each: "2 items
// could not be moved to the Trash", "1 item could not be deleted from the Trash"; none
// where it did all it was asked, or failed whole (cleanupError says it then).
QStringList cleanupShortfall(const SmartCareSummary& summary);

// "1 task failed", "2 tasks failed".
QString failedTasksText(int count);

// The run confirmation's message; it follows the cleanup switch, not the safe total, and
// speaks of a password only when a task of the run asks for one.
QString confirmMessage(bool emptiesTrash, bool cleanupOn, bool asksPassword);

// The result of one step on its card; a neutral result has no state.
struct Outcome {
    QString text;
    std::optional<LuminousStateKind> state;

    bool operator==(const Outcome&) const = default;
};

// A step held by the settings (the summary's cleanupHeld) shows the hold's sentence while
// it stands (`heldNote`), marked for attention, and that nothing was moved once it lifted.
Outcome cleanupOutcome(const SmartCareSummary& summary, bool cleanupOn,
                       const std::optional<QString>& heldNote = std::nullopt);
Outcome speedOutcome(const SmartCareSummary& summary);

// The text tint of a state: good is mint, attention amber, danger coral.
LuminousTextTint tint(LuminousStateKind state);

// The dot of a recommendation row: danger for "protection", attention for "startup" and
// "fda", none for the others.
std::optional<LuminousStateKind> recommendationDot(const QString& id);

// The room's columns and hero for the space it is given.
double rightColumnWidth(double width);
double leftColumnWidth(double width);
// Between 160 and 360 points: the room's height less 226, at most the left column's width.
double heroSize(double width, double height);

// "Safe junk · 1.2 GB"; "Safe junk" alone while the home core has measured nothing (nothing:
// no figure).
QString cleanupCardDetail(std::optional<quint64> safeTotal);
// "2 maintenance tasks · asks for your password once": the tasks offered, the password
// when one of them asks for it, and the tasks this computer has no tool for; "Not available
// on this system" when it can run none.
QString speedCardDetail(int offered, int unavailable, bool asksPassword);

} // namespace SmartCareRoomTexts
