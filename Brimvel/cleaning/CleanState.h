#pragma once

#include "cleaning/TrashListing.h"
#include "shared/HomeTrash.h"
#include "shared/JunkCandidate.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// A snapshot of the home core: its two piles with their totals, the scan's progress,
// the pending removal, the result of the last removal and the start-up volume's figures.
struct CleanState {
    Q_GADGET
    Q_PROPERTY(quint64 safeTotal MEMBER safeTotal)
    Q_PROPERTY(quint64 reviewTotal MEMBER reviewTotal)
    Q_PROPERTY(int safeCount READ safeCount)
    Q_PROPERTY(int reviewCount READ reviewCount)
    Q_PROPERTY(bool isScanning MEMBER isScanning)
    Q_PROPERTY(bool hasScanned MEMBER hasScanned)
    Q_PROPERTY(QString progressText MEMBER progressText)
    Q_PROPERTY(double scanProgress MEMBER scanProgress)
    // Empty when there is no note.
    Q_PROPERTY(QString skippedRunningNote READ skippedRunningNoteText)
    // "safe", "review" or "" when nothing waits for confirmation.
    Q_PROPERTY(QString pendingTrash READ pendingTrashKind)
    Q_PROPERTY(bool fdaIncomplete MEMBER fdaIncomplete)
    // Empty when there is no result.
    Q_PROPERTY(QString lastResult READ lastResultText)
    Q_PROPERTY(bool lastRemovedAny MEMBER lastRemovedAny)
    Q_PROPERTY(bool lastFellShort MEMBER lastFellShort)
    // Empty unless the last removal was held.
    Q_PROPERTY(QString heldNote READ heldNoteText)
    Q_PROPERTY(quint64 diskUsed MEMBER diskUsed)
    Q_PROPERTY(quint64 diskFree MEMBER diskFree)

public:
    QList<JunkCandidate> safeItems;    // removed in one step
    QList<JunkCandidate> reviewItems;  // removed item by item, as the user chooses
    quint64 safeTotal = 0;             // each file counted once
    quint64 reviewTotal = 0;
    bool isScanning = false;
    bool hasScanned = false;           // a scan has finished since the core was made
    QString progressText;              // the running scan's stage; "" when none runs
    double scanProgress = 0;           // 0 to 1
    std::optional<QString> skippedRunningNote;
    std::optional<HomeTrashIntent> pendingTrash;
    bool fdaIncomplete = false;        // the last pass may have missed folders
    std::optional<QString> lastResult; // the last removal's sentence; cleared by a scan
    // The last removal removed something and all it was asked: only then is its result
    // marked a success.
    bool lastRemovedAny = false;
    // It could not do all it was asked (RemovalText::fellShort): an item it could not move,
    // an entry of the Trash it could not delete, what it moved there to delete and could
    // not; whatever else it removed, its result is marked for attention. Neither this nor
    // lastRemovedAny: it found nothing left to remove (what it chose was gone already, or
    // protected).
    bool lastFellShort = false;
    // Why the last removal moved nothing (removals are held), until the hold lifts: a
    // refusal, never shown as a result.
    std::optional<QString> heldNote;
    quint64 diskUsed = 0;              // start-up volume; 0 when unreadable
    quint64 diskFree = 0;
    // What the last scan could not read or count of the Trash; cleared by a scan.
    TrashListing trashListing;

    bool operator==(const CleanState&) const = default;

    // Whether the piles' figures are a measure of the home: a scan has ended and none runs,
    // or the one that runs has measured something (its piles grow as it goes). Before, they
    // are nothing anyone measured (the first scan not begun, or stopped by a quit before it
    // found anything), and no room shows them as a figure.
    bool junkMeasured() const { return isScanning ? !safeItems.isEmpty() || !reviewItems.isEmpty() : hasScanned; }

    int safeCount() const { return int(safeItems.size()); }
    int reviewCount() const { return int(reviewItems.size()); }
    QString skippedRunningNoteText() const { return skippedRunningNote.value_or(QString()); }
    QString lastResultText() const { return lastResult.value_or(QString()); }
    QString heldNoteText() const { return heldNote.value_or(QString()); }
    QString pendingTrashKind() const
    {
        if (!pendingTrash)
            return {};
        return pendingTrash->kind == HomeTrashIntent::Kind::safe ? QStringLiteral("safe") : QStringLiteral("review");
    }
};
