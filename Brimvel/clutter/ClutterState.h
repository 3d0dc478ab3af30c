#pragma once

#include "clutter/ClutterFilter.h"
#include "shared/ClutterItem.h"
#include "shared/DuplicateGroup.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The Clutter core's snapshot: what the room shows.
struct ClutterState {
    ClutterTab tab = ClutterTab::largeAndOld;
    ClutterSizeFilter sizeFilter = ClutterSizeFilter::mb100;
    ClutterAgeFilter ageFilter = ClutterAgeFilter::any;
    DownloadsAgeFilter downloadsAgeFilter = DownloadsAgeFilter::any;
    QSet<QString> selection;  // chosen paths, shared by the three tabs
    bool showConfirm = false;
    bool isScanning = false;  // the large-files and Downloads scan
    bool wasStopped = false;
    bool hasScanned = false;
    QString progressText;
    QStringList unreadableFolders;  // sorted, no repeats
    QHash<QString, QString> errors;  // removal failures by path
    // What the last removal found gone already ("“old.dmg” was already gone."); "" when
    // nothing. Such items leave the lists and free nothing.
    QString goneNotice;
    // What the last removal moved to the Trash ("“a.zip” (4 MB) was moved to the Trash."),
    // said beside what a removal left in place; "" when it moved nothing.
    QString movedNotice;
    // While removals are held (RemovalHold), its sentence; "" otherwise.
    QString removalHold;
    // After a removal the hold held, the hold's sentence as it stands now, until the hold
    // lifts; "" otherwise.
    QString heldNotice;
    bool isTrashing = false;
    QList<DuplicateGroup> duplicateGroups;  // display order
    bool isScanningDuplicates = false;
    bool hasScannedDuplicates = false;
    bool duplicatesStopped = false;
    QString duplicateProgressText;
    QList<ClutterItem> allLarge;      // every item of the last large scan
    QList<ClutterItem> allDownloads;  // every item of the last Downloads scan

    bool operator==(const ClutterState&) const = default;
};
