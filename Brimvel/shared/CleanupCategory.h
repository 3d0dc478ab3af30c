#pragma once

#include "shared/CleanupItem.h"
#include "shared/CleanupItems.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

// One junk category of a scan with the files found in it. Only `isSelected` changes
// after the category is built.
struct CleanupCategory {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QList<CleanupItem> items READ itemList)
    Q_PROPERTY(bool isSelected MEMBER isSelected)

public:
    QUuid id = QUuid::createUuid();  // made once, when the category is built
    QString name;                     // the category's name; candidates refer to it by this
    QString icon;                     // symbol name
    CleanupItems items;
    bool isSelected = false;

    // The plain sum of the items' sizes.
    quint64 totalSize() const { return items.totalSize(); }
    // The items as a list, each one made whole.
    QList<CleanupItem> itemList() const { return items.toList(); }

    bool operator==(const CleanupCategory&) const = default;
};
