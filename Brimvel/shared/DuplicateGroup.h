#pragma once

#include "shared/ClutterItem.h"

#include <QList>
#include <QString>

#include <optional>

// Files with identical content.
struct DuplicateGroup {
    QString id;         // given by the duplicate finder: content length, ":", content digest
    quint64 bytes = 0;  // the keeper's allocated size
    QList<ClutterItem> items;
    QString keeperID;  // the path of the copy to keep

    // The first item whose path is `keeperID`; nothing when no item has it.
    std::optional<ClutterItem> keeper() const;
    // The keeper's name; else the first item's name; empty for an empty group.
    QString name() const;
    // What removing every copy but the keeper (else the first item) frees: the other
    // copies' allocated sizes, each its own, since copies of one content can take
    // different room (a sparse copy, one with blocks reserved past its end).
    quint64 freeableBytes() const;

    bool operator==(const DuplicateGroup&) const = default;
};
