#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What a batch of moves to the Trash freed, built by the batch owners (the junk
// cleaner, the build-artifact purger) as they go.
struct TrashOperationResult {
    // Sum of the listed allocated sizes of the items that were moved; failed moves add
    // nothing.
    quint64 bytesFreed = 0;
    // The items' locations in the Trash as the system reported them, in the order of
    // the moves; a move reported without a location adds no entry.
    QStringList trashedURLs;

    bool operator==(const TrashOperationResult&) const = default;

    // Records one successful move of an item of `bytes` allocated bytes.
    void addMoved(quint64 bytes, const std::optional<QString>& location)
    {
        bytesFreed += bytes;
        if (location)
            trashedURLs.append(*location);
    }
};
