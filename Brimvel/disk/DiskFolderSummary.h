#pragma once

#include "shared/DiskCapacity.h"
#include "shared/FileCategory.h"
#include "shared/FileNode.h"

#include <QList>
#include <QString>

#include <optional>

// The rules the Disk room's views share about the folder being looked at: which children
// get a bubble, how the legend sums them by category, and the free-space judgement of the
// volume card. Pure; main thread (they read FileNodes).
namespace DiskFolderSummary {

constexpr int kBubbleLimit = 12;

struct Split {
    FileNodeList shown;  // the largest children of positive size, at most kBubbleLimit
    FileNodeList rest;   // the other children of positive size, largest first
};

// Children of size 0 go nowhere; the others are ordered by size, largest first, equal
// sizes keeping their order, and the first twelve get a bubble.
Split split(const FileNodeList& children);

struct LegendRow {
    FileCategory category = FileCategory::other;
    quint64 size = 0;
    bool operator==(const LegendRow&) const = default;
};

// The children summed by category (a folder is `other`; a file by its name), one row per
// category any child has, even at 0 bytes; larger totals first, equal totals by the
// category's raw value.
QList<LegendRow> legendRows(const FileNodeList& children);

// "Media", "Code", …: the category's raw value with a capital first letter.
QString categoryLabel(FileCategory category);

// "1 item", "0 items", "12 items".
QString itemCount(qsizetype count);

// The sum of the sizes, stopping at the largest value a size can hold.
quint64 sizeSum(const FileNodeList& nodes);

} // namespace DiskFolderSummary

// The free-space judgement of the volume card.
namespace DiskRoom {

enum class SpaceWarning { attention, danger };

// Nothing when the total is unknown (0) or space is ample; `danger` below 10 GB or 5 % of
// the volume, `attention` below 20 GB or 10 %.
std::optional<SpaceWarning> freeSpaceState(const DiskCapacity& capacity);

// "123.4 GB free", with " · low" or " · critically low" when space runs short.
QString freeSpaceText(const DiskCapacity& capacity);

} // namespace DiskRoom
