/*
 * Turns a run's summary, the current phase and a few counts into the words, states, tints and
 * sizes that the care room shows. The functions hold no state of their own, so they can be called
 * in any order. The hero, the status and the detail line each ask needsAttention() first and look
 * at the phase after it, which keeps the three in agreement about a failed run. The cards take
 * their step results from the same summary, and the sizes at the end build on one another.
 */
#include "care/SmartCareRoomTexts.h"

#include "care/SmartCareCore.h"
#include "shared/DisplayText.h"
#include "shared/RemovalText.h"

#include <QStringList>

#include <algorithm>

namespace SmartCareRoomTexts {

namespace {

// Both forms end in a space because the word is appended as it is: 2 with "done" gives "2 tasks
// done".
QString countOf(int count, const QString& word)
{
    return DisplayText::counted(count, QStringLiteral("%1 task "), QStringLiteral("%1 tasks ")) + word;
}

QString unavailableText()
{
    return QStringLiteral("Not available on this system");
}

} // namespace

bool needsAttention(const std::optional<SmartCareSummary>& summary)
{
    // False without a summary, so the phase decides before a run has ended. A held cleanup is not
    // a failure: cleanupFellShort() leaves it out.
    return summary && (summary->tasksFailed >= 1 || summary->cleanupError.has_value() || summary->cleanupFellShort());
}

bool changedNothing(const std::optional<SmartCareSummary>& summary)
{
    // A cleanup that failed before moving anything also has didSomething() false, so the failure
    // test is needed to keep it out. Zero freed bytes do not suffice here: items moved to the
    // Trash count as a change.
    return summary && !needsAttention(summary) && !summary->didSomething();
}

BubbleHeroState heroState(SmartCarePhase phase, const std::optional<SmartCareSummary>& summary)
{
    // Comes before the phase, so a summary with a failure shows attention for as long as it is
    // passed in, also during a new scan.
    if (needsAttention(summary))
        return BubbleHeroState::attention;
    // changedNothing() is false without a summary, which is what allows the dereference in the
    // next statement.
    if (phase == SmartCarePhase::done && changedNothing(summary))
        return summary->cleanupHeld ? BubbleHeroState::attention : BubbleHeroState::ready;
    // No default case, so a compiler that checks switches over enums can point out a phase added
    // later; the return at the end covers a value outside the enum.
    switch (phase) {
    case SmartCarePhase::scanning:
        return BubbleHeroState::scanning;
    case SmartCarePhase::ready:
        return BubbleHeroState::ready;
    case SmartCarePhase::running:
        return BubbleHeroState::running;
    case SmartCarePhase::done:
        return BubbleHeroState::done;
    }
    return BubbleHeroState::ready;
}

QString status(SmartCarePhase phase, const std::optional<SmartCareSummary>& summary)
{
    if (needsAttention(summary))
        return QStringLiteral("Needs attention");
    // The phase is tested too, so that the summary of a run that changed nothing does not hide the
    // words of a later scan or run.
    if (phase == SmartCarePhase::done && changedNothing(summary))
        return QStringLiteral("Nothing changed");
    switch (phase) {
    case SmartCarePhase::scanning:
        return QStringLiteral("Scanning…");
    case SmartCarePhase::ready:
        return QStringLiteral("Ready for care");
    case SmartCarePhase::running:
        return QStringLiteral("Running…");
    case SmartCarePhase::done:
        return QStringLiteral("Done");
    }
    return {};
}

QString detail(const DetailInputs& inputs)
{
    // The failure line replaces the text of the phase, whichever that is, as the status does with
    // its word.
    if (const std::optional<QString> failure = failureDetail(inputs.summary))
        return *failure;
    switch (inputs.phase) {
    case SmartCarePhase::scanning:
        return inputs.progressText;
    case SmartCarePhase::running:
        return inputs.stage;
    case SmartCarePhase::ready:
        return inputs.runCaption;
    case SmartCarePhase::done:
        return inputs.doneText;
    }
    return {};
}

std::optional<QString> failureDetail(const std::optional<SmartCareSummary>& summary)
{
    if (!needsAttention(summary))
        return std::nullopt;
    QStringList parts;
    if (summary->cleanupError)
        parts << QStringLiteral("Cleanup failed: ") + *summary->cleanupError;
    // Never adds to the part above: cleanupFellShort() is false when cleanupError is set. With an
    // error "E" and one failed task the line reads "Cleanup failed: E · 1 task failed".
    if (summary->cleanupFellShort())
        parts << cleanupShortfall(*summary);
    if (summary->tasksFailed >= 1)
        parts << failedTasksText(summary->tasksFailed);
    return parts.join(QStringLiteral(" · "));
}

QStringList cleanupShortfall(const SmartCareSummary& summary)
{
    if (!summary.cleanupFellShort())
        return {};
    const TrashSplit& trash = summary.trash;
    // The failed deletes are taken off the failed items because the second text speaks of
    // deletion: 3 failed items with 1 failed delete pass 2 to notMoved().
    QStringList parts{RemovalText::notMoved(summary.cleanupFailedItems - trash.failedDeletes, {}),
                      RemovalText::notDeleted(trash)};
    // An empty text, where one of the two has nothing to say, would leave a stray separator in the
    // joined line.
    parts.removeAll(QString());
    // chop() removes the last character whatever it is, so this relies on the texts ending in a
    // one-character stop.
    for (QString& part : parts)
        part.chop(1);  // the full stop: a part of the line, no sentence of its own
    return parts;
}

QString failedTasksText(int count)
{
    return countOf(count, QStringLiteral("failed"));
}

QString confirmMessage(bool emptiesTrash, bool cleanupOn, bool asksPassword)
{
    // Emptying after a clean deletes what the run moved, nothing else of the Trash.
    const QString base = emptiesTrash
                             ? QStringLiteral("Files go to Trash and are then deleted from it for good; the rest of the "
                                              "Trash stays.")
                             : QStringLiteral("Files go to Trash.");
    const QString maintenance = QStringLiteral("Maintenance asks for your password once.");
    // The Trash setting matters only with the cleanup on; with the cleanup off and no password to
    // ask for, the message is empty.
    if (cleanupOn && asksPassword)
        return base + u' ' + maintenance;
    if (cleanupOn)
        return base;
    if (asksPassword)
        return maintenance;
    return {};
}

Outcome cleanupOutcome(const SmartCareSummary& summary, bool cleanupOn, const std::optional<QString>& heldNote)
{
    // The switch is tested before the summary, so "Skipped" wins over a held or failed cleanup.
    if (!cleanupOn)
        return {QStringLiteral("Skipped"), std::nullopt};
    // Must come before the freed text: a held step has no cleanupError, and would otherwise be
    // shown as having freed an amount.
    if (summary.cleanupHeld) {
        if (heldNote)
            return {*heldNote, LuminousStateKind::attention};
        return {QStringLiteral("Nothing was moved"), std::nullopt};
    }
    if (summary.cleanupError)
        return {QStringLiteral("Cleanup failed"), LuminousStateKind::attention};
    // What it freed, never a success where it could not do all it was asked.
    const QString freed = QStringLiteral("Freed ") + SmartCareCore::bytesText(summary.freedBytes);
    // The amount stays visible when part of the work failed, but the mark is attention even if
    // much was freed.
    if (summary.cleanupFellShort())
        return {freed, LuminousStateKind::attention};
    // Good needs at least one freed byte; a cleanup that found nothing to free stays neutral.
    return {freed, summary.freedBytes > 0 ? std::optional(LuminousStateKind::good) : std::nullopt};
}

Outcome speedOutcome(const SmartCareSummary& summary)
{
    // The parts keep a fixed order: done, failed, skipped, not available. Two done and one failed
    // give "2 tasks done · 1 task failed".
    QStringList parts;
    if (summary.tasksDone > 0)
        parts << countOf(summary.tasksDone, QStringLiteral("done"));
    if (summary.tasksFailed >= 1)
        parts << failedTasksText(summary.tasksFailed);
    if (summary.tasksSkipped >= 1)
        parts << countOf(summary.tasksSkipped, QStringLiteral("skipped"));
    if (summary.tasksUnavailable >= 1) {
        // With no other part, the short text stands alone, without a count.
        if (parts.isEmpty())
            return {unavailableText(), std::nullopt};
        parts << DisplayText::counted(summary.tasksUnavailable, QStringLiteral("%1 task not available on this system"),
                                      QStringLiteral("%1 tasks not available on this system"));
    }
    std::optional<LuminousStateKind> state;
    // One failure outranks any number of finished tasks. Skipped or unavailable tasks alone leave
    // the result neutral.
    if (summary.tasksFailed >= 1)
        state = LuminousStateKind::attention;
    else if (summary.tasksDone >= 1)
        state = LuminousStateKind::good;
    return {parts.isEmpty() ? QStringLiteral("No tasks run") : parts.join(QStringLiteral(" · ")), state};
}

LuminousTextTint tint(LuminousStateKind state)
{
    switch (state) {
    case LuminousStateKind::good:
        return LuminousTextTint::mint;
    case LuminousStateKind::attention:
        return LuminousTextTint::amber;
    case LuminousStateKind::danger:
        return LuminousTextTint::coral;
    }
    return LuminousTextTint::mint;
}

std::optional<LuminousStateKind> recommendationDot(const QString& id)
{
    // The ids have to match those the core gives its recommendations; an id not named here gets no
    // dot.
    if (id == u"protection")
        return LuminousStateKind::danger;
    if (id == u"startup" || id == u"fda")
        return LuminousStateKind::attention;
    return std::nullopt;
}

double rightColumnWidth(double width)
{
    // The share stops growing at a width of 1130, where 40 percent reaches 452.
    return std::min(width * 0.4, 452.0);
}

double leftColumnWidth(double width)
{
    // What remains after 80 and 24 of fixed space and the right column: a width of 1000 gives 1000
    // - 80 - 24 - 400 = 496.
    return width - 80.0 - 24.0 - rightColumnWidth(width);
}

double heroSize(double width, double height)
{
    // The lower bound is applied last and so wins over the other limits. At 1000 by 500 the size
    // is min(274, 496, 360) = 274; at a height of 300 the 74 left over becomes 160.
    return std::max(160.0, std::min({height - 226.0, leftColumnWidth(width), 360.0}));
}

QString cleanupCardDetail(std::optional<quint64> safeTotal)
{
    // An absent total means not measured, while a measured zero is still shown as an amount.
    if (!safeTotal)
        return QStringLiteral("Safe junk");
    return QStringLiteral("Safe junk · ") + SmartCareCore::bytesText(*safeTotal);
}

QString speedCardDetail(int offered, int unavailable, bool asksPassword)
{
    // Returns before the password and the missing tasks are mentioned, since there is nothing to
    // run.
    if (offered <= 0)
        return unavailableText();
    QString text =
        DisplayText::counted(offered, QStringLiteral("%1 maintenance task"), QStringLiteral("%1 maintenance tasks"));
    if (asksPassword)
        text += QStringLiteral(" · asks for your password once");
    // Singular and plural read the same here because the noun was already given by the first part.
    if (unavailable >= 1)
        text += QStringLiteral(" · ")
                + DisplayText::counted(unavailable, QStringLiteral("%1 not available on this system"),
                                       QStringLiteral("%1 not available on this system"));
    return text;
}

} // namespace SmartCareRoomTexts
