#pragma once

#include <QString>

// The Clutter room's totals, handed to Smart Care.
struct ClutterSummary {
    quint64 totalBytes = 0;      // bytes of the items the summary covers
    QString sizeFilterLabel;     // label of the size filter in force
    quint64 duplicateBytes = 0;  // bytes taken by duplicate copies

    bool operator==(const ClutterSummary&) const = default;
};
