/*
 * Boils one folder's children down to what a view can show at once: a short list of the largest, a
 * total per category and short texts, plus a verdict on the volume's free space. Nothing is kept
 * between calls, so they can come in any order. Null nodes are skipped or count as 0, and byte
 * sums stop at the maximum instead of wrapping.
 */
#include "disk/DiskFolderSummary.h"

#include "shared/ByteCount.h"
#include "shared/DisplayText.h"

#include <QCoreApplication>
#include <QMap>

#include <algorithm>
#include <limits>

namespace {

// Tests before adding, because an unsigned sum would wrap to a small number: for a = max - 5 and b
// = 10, a exceeds max - 10, so the result is max.
quint64 saturatingAdd(quint64 a, quint64 b)
{
    return a > std::numeric_limits<quint64>::max() - b ? std::numeric_limits<quint64>::max() : a + b;
}

// Sizes above the largest signed 64-bit value are shown as that value.
quint64 shownBytes(quint64 bytes)
{
    return std::min<quint64>(bytes, quint64(std::numeric_limits<qint64>::max()));
}

} // namespace

DiskFolderSummary::Split DiskFolderSummary::split(const FileNodeList& children)
{
    FileNodeList sized;
    for (const FileNodePtr& child : children) {
        // Dropping null children here also lets the sort below dereference both its arguments.
        if (child && child->size() != 0)
            sized.append(child);
    }
    std::stable_sort(sized.begin(), sized.end(),
                     [](const FileNodePtr& a, const FileNodePtr& b) { return a->size() > b->size(); });
    Split result;
    // The minimum keeps first() and sliced() in range: 15 sized children split into 12 and 3,
    // while 5 give 5 and an empty rest.
    const qsizetype shown = std::min<qsizetype>(sized.size(), kBubbleLimit);
    result.shown = sized.first(shown);
    result.rest = sized.sliced(shown);
    return result;
}

QList<DiskFolderSummary::LegendRow> DiskFolderSummary::legendRows(const FileNodeList& children)
{
    QMap<QString, LegendRow> byRawValue;  // ordered by raw value for the ties
    for (const FileNodePtr& child : children) {
        if (!child)
            continue;
        const FileCategory category =
            child->isDirectory() ? FileCategory::other : FileCategories::from(child->name());
        // The first lookup of a category inserts a row of size 0, which is why a category holding
        // nothing but empty files still gets its row.
        LegendRow& row = byRawValue[FileCategories::rawValue(category)];
        row.category = category;
        row.size = saturatingAdd(row.size, child->size());
    }
    QList<LegendRow> rows = byRawValue.values();
    // The rows arrive in raw value order, and a stable sort keeps that order among equal totals.
    std::stable_sort(rows.begin(), rows.end(), [](const LegendRow& a, const LegendRow& b) { return a.size > b.size; });
    return rows;
}

QString DiskFolderSummary::categoryLabel(FileCategory category)
{
    QString label = FileCategories::rawValue(category);
    // Indexing the first character of an empty string is out of range.
    if (!label.isEmpty())
        label[0] = label[0].toUpper();
    return label;
}

QString DiskFolderSummary::itemCount(qsizetype count)
{
    return DisplayText::counted(count, QCoreApplication::translate("DiskRoom", "%1 item"),
                                QCoreApplication::translate("DiskRoom", "%1 items"));
}

quint64 DiskFolderSummary::sizeSum(const FileNodeList& nodes)
{
    quint64 sum = 0;
    for (const FileNodePtr& node : nodes)
        sum = saturatingAdd(sum, node ? node->size() : 0);
    return sum;
}

std::optional<DiskRoom::SpaceWarning> DiskRoom::freeSpaceState(const DiskCapacity& capacity)
{
    if (capacity.total == 0)
        return std::nullopt;
    const double total = double(capacity.total);
    const double free = double(capacity.free);
    // Danger is tested first, since such a volume would meet the attention test too. With 60 GB
    // free of 1,000 GB, 5 % is 50 GB, so there is no danger, but 10 % is 100 GB and gives
    // attention.
    if (capacity.free < 10'000'000'000ull || total * 0.05 > free)
        return SpaceWarning::danger;
    if (total * 0.10 > free || capacity.free < 20'000'000'000ull)
        return SpaceWarning::attention;
    return std::nullopt;
}

QString DiskRoom::freeSpaceText(const DiskCapacity& capacity)
{
    QString text = QCoreApplication::translate("DiskRoom", "%1 free").arg(ByteCount::fileStyle(shownBytes(capacity.free)));
    const std::optional<SpaceWarning> warning = freeSpaceState(capacity);
    if (warning == SpaceWarning::danger)
        text += QCoreApplication::translate("DiskRoom", " · critically low");
    else if (warning == SpaceWarning::attention)
        text += QCoreApplication::translate("DiskRoom", " · low");
    return text;
}
