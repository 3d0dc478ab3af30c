#include "care/SmartCareCore.h"

#include "cleaning/CleanCore.h"
#include "maintenance/OptimizeCore.h"
#include "shared/ActivityLog.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"
#include "shared/FunnelEvent.h"
#include "shared/MacHealth.h"
#include "shared/RemovalHold.h"
#include "shared/RemovalRecord.h"
#include "shared/RemovalText.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

QString joined(const QStringList& parts)
{
    return parts.join(QStringLiteral(" · "));
}

QString countOf(int count, const QString& word)
{
    return DisplayText::counted(count, QStringLiteral("%1 task "), QStringLiteral("%1 tasks ")) + word;
}

} // namespace

const QSet<QString>& SmartCareCore::speedTaskNames()
{
    static const QSet<QString> names{QStringLiteral("Rebuild Launch Services DB"), QStringLiteral("Flush DNS Cache")};
    return names;
}

SmartCareCore::SmartCareCore(CleanCore& clean, OptimizeCore& optimize, ActivityLog& activity, Deps deps,
                             QObject* parent)
    : QObject(parent), m_home(clean), m_optimize(optimize), m_activity(activity), m_deps(std::move(deps))
{
}

SmartCareCore::~SmartCareCore() = default;

SmartCareState SmartCareCore::state() const
{
    return SmartCareState{cleanupOn, speedOn, showConfirm, m_isRunning, m_summary, m_stage, m_heldNote};
}

void SmartCareCore::changed()
{
    if (onChange)
        onChange();
}

Analytics& SmartCareCore::analytics() const
{
    return m_deps.analytics ? *m_deps.analytics : Analytics::shared();
}

QDateTime SmartCareCore::now() const
{
    return m_deps.now ? m_deps.now() : QDateTime::currentDateTime();
}

bool SmartCareCore::emptiesTrashSetting() const
{
    return m_deps.emptiesTrash ? m_deps.emptiesTrash() : AppSettings::shared().emptyTrashAfterClean();
}

QString SmartCareCore::bytesText(quint64 bytes)
{
    constexpr quint64 cap = quint64(std::numeric_limits<qint64>::max());
    return ByteCount::fileStyle(std::min(bytes, cap));
}

QString SmartCareCore::tasksText(int count)
{
    return DisplayText::counted(count, QStringLiteral("%1 task"), QStringLiteral("%1 tasks"));
}

QString SmartCareCore::runTasksText(int count)
{
    return QStringLiteral("run ") + tasksText(count);
}

QString SmartCareCore::dangerousDetail(int count)
{
    return DisplayText::counted(count, QStringLiteral("%1 dangerous item"), QStringLiteral("%1 dangerous items"));
}

QString SmartCareCore::brokenStartupDetail(int appsGone, int programsGone)
{
    QStringList parts;
    if (appsGone > 0 || programsGone <= 0)
        parts << DisplayText::counted(appsGone, QStringLiteral("%1 item points to deleted apps"),
                                      QStringLiteral("%1 items point to deleted apps"));
    if (programsGone > 0)
        parts << DisplayText::counted(programsGone, QStringLiteral("%1 item points to a program that is no longer there"),
                                      QStringLiteral("%1 items point to programs that are no longer there"));
    return parts.join(QStringLiteral(" · "));
}

QString SmartCareCore::gradeWord(const MacHealthScore& score)
{
    return HealthGrades::rawValue(MacHealth::grade(score.total()));
}

bool SmartCareCore::hasSafeJunk() const
{
    return cleanupOn && m_home.state().safeTotal > 0;
}

bool SmartCareCore::cleanupHeld() const
{
    return !cleanupHold().isEmpty();
}

QString SmartCareCore::cleanupHold() const
{
    return hasSafeJunk() ? m_home.removalHold().value_or(QString()) : QString();
}

void SmartCareCore::holdNote(const QString& sentence)
{
    m_heldNote = sentence;
    hearHold();
}

void SmartCareCore::hearHold()
{
    if (m_hearsHold)
        return;
    m_hearsHold = true;
    RemovalHold* hold = m_deps.hold ? m_deps.hold : &RemovalHold::shared();
    connect(hold, &RemovalHold::changed, this, [this] {
        emit removalHoldChanged();
        // The held step's sentence says what lifts the hold now, and goes when it lifts.
        if (!m_heldNote)
            return;
        m_heldNote = m_home.removalHold();
        changed();
    });
}

QStringList SmartCareCore::availableSpeedTasks() const
{
    QStringList names;
    for (const OptimizeOperation& operation : m_optimize.operations()) {
        if (speedTaskNames().contains(operation.name) && !m_optimize.missingToolReason(operation))
            names.append(operation.name);
    }
    return names;
}

int SmartCareCore::unavailableSpeedTaskCount() const
{
    return int(speedTaskNames().size()) - int(availableSpeedTasks().size());
}

bool SmartCareCore::speedAsksPassword() const
{
    const QStringList available = availableSpeedTasks();
    for (const OptimizeOperation& operation : m_optimize.operations()) {
        if (operation.requiresAuth && available.contains(operation.name))
            return true;
    }
    return false;
}

bool SmartCareCore::hasSpeedWork() const
{
    return speedOn && !availableSpeedTasks().isEmpty();
}

bool SmartCareCore::hasWork() const
{
    return hasSafeJunk() || hasSpeedWork();
}

SmartCarePhase SmartCareCore::phase() const
{
    if (m_isRunning)
        return SmartCarePhase::running;
    if (m_summary)
        return SmartCarePhase::done;
    if (m_home.state().isScanning || !m_home.state().hasScanned)
        return SmartCarePhase::scanning;
    return SmartCarePhase::ready;
}

bool SmartCareCore::canRun() const
{
    return phase() == SmartCarePhase::ready && !m_optimize.isRunning() && hasWork();
}

QString SmartCareCore::runCaption() const
{
    QStringList parts;
    if (hasSafeJunk())
        parts << QStringLiteral("Free ") + bytesText(m_home.state().safeTotal);
    if (hasSpeedWork())
        parts << tasksText(int(availableSpeedTasks().size()));
    return parts.isEmpty() ? QStringLiteral("Nothing to do") : joined(parts);
}

QString SmartCareCore::confirmTitle() const
{
    QStringList parts;
    // A run that empties what it moves deletes it for good, and asks so, as the Clean room does.
    if (hasSafeJunk()) {
        const QString bytes = bytesText(m_home.state().safeTotal);
        parts << (emptiesTrashSetting() ? QStringLiteral("Delete ") + bytes + QStringLiteral(" for good")
                                        : QStringLiteral("Move ") + bytes + QStringLiteral(" to Trash"));
    }
    if (hasSpeedWork())
        parts << runTasksText(int(availableSpeedTasks().size()));
    if (parts.isEmpty())
        return QStringLiteral("Nothing to do");
    QString text = parts.join(QStringLiteral(" and "));
    text[0] = text[0].toUpper();
    return text + u'?';
}

double SmartCareCore::diskFreePercent() const
{
    return m_home.diskFreePercent();
}

MacHealthScore SmartCareCore::currentHealth() const
{
    // A history not read yet gives no care points, as one without a run.
    return MacHealth::score(diskFreePercent(), m_home.state().safeTotal,
                            LastCare::forScore(m_activity.lastCare(), now()));
}

QList<SmartCareRecommendation> SmartCareCore::recommendations() const
{
    QList<SmartCareRecommendation> rows;
    if (m_deps.dangerousProtectionCount) {
        const int count = m_deps.dangerousProtectionCount();
        if (count >= 1)
            rows.append({QStringLiteral("protection"), QStringLiteral("Protection"), dangerousDetail(count),
                         SmartCareDestination::room(BrimvelModule::protection)});
    }
    if (m_home.state().reviewTotal > 0)
        rows.append({QStringLiteral("review"), QStringLiteral("Review"), reviewDetail(),
                     SmartCareDestination::room(BrimvelModule::home)});
    if (m_deps.brokenStartupCount) {
        const int count = m_deps.brokenStartupCount();
        // An item whose application is still installed is not said to point to a deleted app.
        const int programsGone =
            m_deps.brokenStartupOfInstalledApps ? std::clamp(m_deps.brokenStartupOfInstalledApps(), 0, count) : 0;
        if (count >= 1)
            rows.append({QStringLiteral("startup"), QStringLiteral("Startup"),
                         brokenStartupDetail(count - programsGone, programsGone),
                         SmartCareDestination::room(BrimvelModule::startup)});
    }
    if (m_deps.clutterSummary) {
        const std::optional<ClutterSummary> clutter = m_deps.clutterSummary();
        if (!clutter) {
            rows.append({QStringLiteral("clutter"), QStringLiteral("Clutter"), QStringLiteral("Find large and old files"),
                         SmartCareDestination::room(BrimvelModule::clutter)});
        } else if (clutter->totalBytes > 0) {
            QString detail =
                bytesText(clutter->totalBytes) + QStringLiteral(" in files over ") + clutter->sizeFilterLabel;
            if (clutter->duplicateBytes > 0)
                detail += QStringLiteral(" · ") + bytesText(clutter->duplicateBytes) + QStringLiteral(" in duplicates");
            rows.append({QStringLiteral("clutter"), QStringLiteral("Clutter"), detail,
                         SmartCareDestination::room(BrimvelModule::clutter)});
        }
    }
    if (m_deps.isFDAGranted && !m_deps.isFDAGranted())
        rows.append({QStringLiteral("fda"), QStringLiteral("Full Disk Access is off"),
                     QStringLiteral("Scan results are incomplete"), SmartCareDestination::fullDiskAccess()});
    return rows;
}

QString SmartCareCore::reviewDetail() const
{
    // What lies in the Trash already would be deleted for good, not moved: counted apart.
    const CleanCore::ByRemoval review = CleanCore::byRemoval(m_home.state().reviewItems);
    const quint64 inTrash = CleanCore::uniqueBytes(review.deleted);
    const quint64 moved = CleanCore::uniqueBytes(review.moved);
    if (inTrash == 0)
        return bytesText(m_home.state().reviewTotal) + QStringLiteral(" — inspect");
    if (moved == 0)
        return bytesText(inTrash) + QStringLiteral(" in the Trash — inspect");
    return bytesText(moved) + QStringLiteral(" — inspect · ") + bytesText(inTrash) + QStringLiteral(" in the Trash");
}

QString SmartCareCore::doneText() const
{
    if (!m_summary)
        return {};
    const SmartCareSummary& summary = *m_summary;
    QStringList parts;
    // A run that freed nothing and finished no task says so, rather than "Freed Zero KB";
    // so does one whose cleanup was held, which speaks of its tasks alone.
    const bool freedNothing = summary.freedBytes == 0 && summary.tasksDone + summary.tasksFailed == 0;
    if (freedNothing)
        parts << QStringLiteral("Nothing was freed and no task ran");
    else if (!summary.cleanupHeld)
        parts << QStringLiteral("Freed ") + bytesText(summary.freedBytes);
    if (summary.tasksDone >= 1)
        parts << countOf(summary.tasksDone, QStringLiteral("done"));
    if (summary.tasksFailed >= 1)
        parts << countOf(summary.tasksFailed, QStringLiteral("failed"));
    if (summary.tasksSkipped >= 1)
        parts << countOf(summary.tasksSkipped, QStringLiteral("skipped"));
    parts << QStringLiteral("Health ") + gradeWord(summary.healthBefore) + QStringLiteral(" → ") +
                 gradeWord(summary.healthAfter);
    QString text = joined(parts);
    if (summary.cleanupError) {
        // The failure's sentence ends the line with its own full stop.
        text += QStringLiteral(". Cleanup failed: ") + *summary.cleanupError;
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // Nothing went to the Trash in a run that did nothing, or whose cleanup was held: no
    // sentence about emptying it; nor where the failure names what lies there. Otherwise
    // what the run did, whatever the setting says now: what it deleted for good apart from
    // what it left in the Trash, and what the Trash still holds where nothing of the run
    // lies there. What it moved to delete and found gone from the Trash is said also where it
    // freed nothing: the run neither deleted nor freed it.
    const TrashSplit& trash = summary.trash;
    const QString gone = RemovalText::noLongerInTrash(trash);
    if (summary.cleanupHeld || trash.deletedNothing() || (freedNothing && gone.isEmpty()))
        return text + u'.';
    QStringList sentences;
    if (trash.deletedAny() && !trash.emptied())
        sentences << RemovalText::deletedAndMoved(trash) + u'.';
    sentences << RemovalText::notDeleted(trash) << gone << RemovalText::trashAfter(trash);
    sentences.removeAll(QString());
    return text + QStringLiteral(". ") + sentences.join(u' ');
}

void SmartCareCore::requestRun()
{
    if (!canRun())
        return;
    analytics().send(FunnelEvent::actionTapped(BrimvelModule::smartCare, QStringLiteral("run")));
    // The confirmation reads the hold now, and follows it while it asks.
    hearHold();
    emit removalHoldChanged();
    showConfirm = true;
    changed();
}

QCoro::Task<> SmartCareCore::run()
{
    if (!canRun())
        co_return;
    const QPointer<SmartCareCore> self(this);
    m_isRunning = true;
    changed();
    analytics().send(FunnelEvent::careRunStarted());
    const MacHealthScore before = currentHealth();

    SmartCareSummary summary;
    summary.healthBefore = before;
    // The record of the cleanup, which this run's entry ends (its line is the cleanup's).
    std::shared_ptr<RemovalRecord> record;
    if (hasSafeJunk()) {
        if (const std::optional<QString> held = m_home.removalHold()) {
            // Held: the home core is not asked, so no room but this one speaks of it.
            summary.cleanupHeld = true;
            holdNote(*held);
        } else {
            m_stage = QStringLiteral("Moving junk to Trash…");
            changed();
            const HomeTrashOutcome outcome = co_await m_home.freeSafe(false, QStringLiteral("Smart Care"));
            if (!self)
                co_return;
            record = m_home.takeRemovalRecord();
            // Asked to quit while it moved junk: the run goes no further (no maintenance),
            // and what it moved is written by the next start from the cleanup's record.
            if (m_home.stopAsked())
                co_return;
            if (const std::optional<QString> heldThen = m_home.state().heldNote) {
                // Held just before it moved (the settings could not be read then): a
                // refusal too, never a failure.
                summary.cleanupHeld = true;
                holdNote(*heldThen);
            } else {
                // A failure that moved what it could not delete tells where it lies too.
                summary.trash = outcome.trash;
                if (outcome.kind == HomeTrashOutcome::Kind::freed) {
                    summary.freedBytes = outcome.freedBytes;
                    summary.cleanupFailedItems = outcome.failedItems;
                } else {
                    summary.cleanupError = outcome.message;
                }
            }
        }
    }

    if (speedOn)
        summary.tasksUnavailable = unavailableSpeedTaskCount();
    if (hasSpeedWork()) {
        // Only the tasks this computer has the tools for: the others are not run, so they
        // neither fail nor ask for a password.
        const QStringList available = availableSpeedTasks();
        m_stage = QStringLiteral("Running maintenance…");
        changed();
        if (m_optimize.isRunning()) {
            summary.tasksSkipped = int(available.size());
        } else {
            m_optimize.select(QSet<QString>(available.cbegin(), available.cend()));
            co_await m_optimize.runSelected();
            if (!self)
                co_return;
            for (const OptimizeOperation& operation : m_optimize.operations()) {
                if (!available.contains(operation.name))
                    continue;
                if (m_optimize.authorizationFailed() && operation.requiresAuth)
                    ++summary.tasksSkipped;
                else if (operation.status.kind() == OperationStatus::Kind::success)
                    ++summary.tasksDone;
                else if (operation.status.kind() == OperationStatus::Kind::failed)
                    ++summary.tasksFailed;
            }
        }
    }

    m_home.refreshDisk();
    const QDateTime finished = now();
    // What the cleanup meant to delete and left in the Trash is junk on the disk still.
    const quint64 junkAfter = m_home.state().safeTotal + summary.trash.notEmptiedBytes;
    if (summary.didSomething()) {
        // The run is care: the health after counts it as done today.
        summary.healthAfter = MacHealth::score(diskFreePercent(), junkAfter, 0);
        ActivityEntry entry;
        entry.date = finished;
        entry.source = ActivitySource::smartCare;
        entry.freedBytes = summary.countedBytes();
        entry.trashedBytes = summary.trashedBytes();
        entry.trashedEarlierBytes = summary.trash.trashedEarlierBytes;
        entry.tasksDone = summary.tasksDone;
        entry.tasksFailed = summary.tasksFailed;
        entry.healthAfter = summary.healthAfter.total();
        // Its care points before the run come from the history as the file holds it.
        if (record)
            record->recorded(m_activity, entry, before);
        else
            m_activity.append(entry, before);
    } else {
        if (record)
            record->end();
        // Nothing happened, so nothing counts as care: the health after is measured as it is.
        summary.healthAfter = MacHealth::score(diskFreePercent(), junkAfter, LastCare::forScore(m_activity.lastCare(), now()));
    }

    m_summary = summary;
    changed();
    m_stage.clear();
    changed();
    m_isRunning = false;
    changed();
    analytics().send(FunnelEvent::careRunCompleted(summary.freedBytes, summary.tasksDone));
}

QCoro::Task<> SmartCareCore::scanAgain()
{
    m_summary.reset();
    m_heldNote.reset();
    changed();
    co_await m_home.scan();
}
