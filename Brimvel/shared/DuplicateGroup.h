#pragma once

#include "shared/ClutterItem.h"

#include <QList>
#include <QString>

#include <optional>

// Files with identical content.
struct DuplicateGroup {
    QString id;         // given by the duplicate finder: size, ":", content digest
    quint64 bytes = 0;  // the size of one copy
    QList<ClutterItem> items;
    QString keeperID;  // the path of the copy to keep

    // The first item whose path is `keeperID`; nothing when no item has it.
    std::optional<ClutterItem> keeper() const;
    // The keeper's name; else the first item's name; empty for an empty group.
    QString name() const;

    bool operator==(const DuplicateGroup&) const = default;
};
