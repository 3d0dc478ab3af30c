#pragma once

#include <QDateTime>

#include <optional>

// What the desktop records about a file beyond the file system: when it was last used
// and when it arrived. Either may be unknown.
struct ClutterMetadata {
    std::optional<QDateTime> lastUsed;
    std::optional<QDateTime> dateAdded;

    bool operator==(const ClutterMetadata&) const = default;
};
