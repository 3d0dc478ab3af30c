#pragma once

#include "platform/SafeRemoval.h"

#include <QList>

// One thing a removal takes, exactly as the scan found it, with the bytes the scan
// counted for it. A junk item is one part; a category root offered whole is one part per
// entry of the root, so that the root folder itself stays in place.
struct RemovalPart {
    RemovalTarget target;
    quint64 size = 0;

    bool operator==(const RemovalPart&) const = default;
};

using RemovalParts = QList<RemovalPart>;
