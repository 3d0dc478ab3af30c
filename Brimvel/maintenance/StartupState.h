#pragma once

#include "shared/StartupItem.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// What the Startup room shows: the items in the scanner's order, whether a scan runs,
// the items with an operation under way and the error shown at an item (both keyed by
// the item's id, its property-list path), and a note when launchctl cannot be asked.
struct StartupState {
    Q_GADGET
    Q_PROPERTY(QVariantList items READ itemValues)
    Q_PROPERTY(bool isScanning MEMBER isScanning)
    Q_PROPERTY(QStringList busyItemIDs READ busyItemList)
    Q_PROPERTY(QVariantMap errors READ errorMap)
    Q_PROPERTY(QString launchControlNote READ launchControlNoteText)

public:
    QList<StartupItem> items;
    bool isScanning = false;
    QSet<QString> busyItemIDs;
    QHash<QString, QString> errors;
    // Set by a scan that could not ask launchd which items are switched off (launchctl
    // is missing or could not be run): every item then shows as switched on, and this
    // sentence says why.
    std::optional<QString> launchControlNote;

    bool operator==(const StartupState&) const = default;

private:
    QVariantList itemValues() const;
    QStringList busyItemList() const;
    QVariantMap errorMap() const;
    QString launchControlNoteText() const { return launchControlNote.value_or(QString()); }
};
