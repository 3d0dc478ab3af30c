#pragma once

#include "shared/RemovalPart.h"

#include <QMetaType>
#include <QString>
#include <QUuid>

// One junk file of a cleanup category.
struct CleanupItem {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(quint64 size MEMBER size)

public:
    QUuid id = QUuid::createUuid();
    QString path;      // absolute
    quint64 size = 0;  // allocated bytes
    // What removing it takes, as the scan found it: the item itself, or, for a root
    // offered whole, each of its entries. An item without parts is never removed.
    RemovalParts parts;

    bool operator==(const CleanupItem&) const = default;
};
// Every member moves as its bytes, so a list of items grows in place.
Q_DECLARE_TYPEINFO(CleanupItem, Q_RELOCATABLE_TYPE);
