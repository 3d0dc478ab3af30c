/*
 * Serves one table's rows to a Qt view, joining stored rows with answers asked of the core at each
 * read. setRows stores the rows together with the group lists they point into by groupIndex, and
 * data looks up ticks, marks, errors and date lines from there. Since those answers are not
 * stored, a change in the core reaches the view only once refreshMarks or refreshDates announces
 * it. Text widths are cached by widestText until textsMayHaveChanged drops them.
 */
#include "clutter/ClutterRowsModel.h"

#include "clutter/ClutterCore.h"
#include "platform/PathRoots.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"

#include <QFontMetricsF>
#include <algorithm>
#include <limits>

// The core is held by reference, so it must outlive the model.
ClutterRowsModel::ClutterRowsModel(const ClutterCore& core, Kind kind, QObject* parent)
    : QAbstractListModel(parent), m_core(core), m_kind(kind)
{
}

int ClutterRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> ClutterRowsModel::roleNames() const
{
    // QML delegates bind to these names, so renaming one breaks them. EnabledRole is the one to
    // watch: it goes out as "selectable".
    return {
        {RowTypeRole, "rowType"},     {PathRole, "path"},       {ShownPathRole, "shownPath"}, {NameRole, "name"},
        {FolderRole, "folder"},       {SizeTextRole, "sizeText"}, {DetailRole, "detail"},
        {IsDirectoryRole, "isDirectory"}, {CheckedRole, "checked"}, {EnabledRole, "selectable"},
        {KeepsRole, "keeps"},         {ErrorRole, "error"},     {TitleRole, "title"},
        {GroupIndexRole, "groupIndex"},
    };
}

// A header is ticked only when every file of its Downloads group is selected; four of five leave
// it unticked. The null test matters, as a header without a Downloads group must read as unticked.
bool ClutterRowsModel::checked(const Row& row) const
{
    const QSet<QString>& selection = m_core.state().selection;
    if (!row.isGroup)
        return selection.contains(row.item.path);
    const ClutterFilter::Group* group = downloadGroup(row.groupIndex);
    if (!group)
        return false;
    return std::all_of(group->items.cbegin(), group->items.cend(),
                       [&selection](const ClutterItem& item) { return selection.contains(item.path); });
}

// A duplicate copy is judged together with its group, while rows of the other tabs are judged by
// their item alone.
bool ClutterRowsModel::enabled(const Row& row) const
{
    if (row.isGroup)
        return true;
    if (m_kind == Kind::duplicates) {
        const DuplicateGroup* group = duplicateGroup(row.groupIndex);
        return group ? m_core.canToggle(row.item, *group) : true;
    }
    return m_core.canSelect(row.item);
}

// Marks the copies that stay: the group's keeper, and copies the core does not let the user
// toggle. The selection is tested first, so a selected copy loses the mark even if it is the
// keeper.
bool ClutterRowsModel::keeps(const Row& row) const
{
    if (m_kind != Kind::duplicates || row.isGroup)
        return false;
    if (m_core.state().selection.contains(row.item.path))
        return false;
    const DuplicateGroup* group = duplicateGroup(row.groupIndex);
    if (!group)
        return false;
    return row.item.path == group->keeperID || !m_core.canToggle(row.item, *group);
}

QString ClutterRowsModel::duplicateTitle(const QString& name, qsizetype copies, quint64 smallest, quint64 largest,
                                         quint64 freeable)
{
    // "Each" only where the rows show one size for every copy.
    const QString small = ByteCount::fileStyle(smallest);
    const QString large = ByteCount::fileStyle(largest);
    // The worded sizes are compared, not the byte counts, so two counts that read alike make one
    // size.
    const QString sizes = small == large ? small + tr(" each") : tr("%1 to %2").arg(small, large);
    return name + QStringLiteral(" · ") + DisplayText::counted(copies, tr("%1 copy"), tr("%1 copies"))
           + QStringLiteral(" · ") + sizes + QStringLiteral(" · ") + ByteCount::fileStyle(freeable)
           + tr(" can be freed");
}

QString ClutterRowsModel::duplicateTitle(const DuplicateGroup& group, quint64 freeable)
{
    // With no copies the loop below would leave the smallest size at the largest possible number,
    // so the group's own size stands for both ends.
    if (group.items.isEmpty())
        return duplicateTitle(group.name(), 0, group.bytes, group.bytes, freeable);
    // Starting from the largest value lets the first copy replace it. Sizes 5, 3 and 9 take the
    // smallest through 5, 3, 3 and the largest through 5, 5, 9.
    quint64 smallest = std::numeric_limits<quint64>::max();
    quint64 largest = 0;
    for (const ClutterItem& copy : group.items) {
        smallest = std::min(smallest, copy.bytes);
        largest = std::max(largest, copy.bytes);
    }
    return duplicateTitle(group.name(), group.items.size(), smallest, largest, freeable);
}

// The bytes that can be freed follow the selection, so a title stored in the row would go stale on
// the next tick.
QString ClutterRowsModel::duplicateTitle(const Row& row) const
{
    if (m_kind != Kind::duplicates || !row.isGroup)
        return row.title;
    const DuplicateGroup* group = duplicateGroup(row.groupIndex);
    return group ? duplicateTitle(*group, m_core.chosenFreeableBytes(*group)) : row.title;
}

QVariant ClutterRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case RowTypeRole: return row.isGroup ? QStringLiteral("group") : QStringLiteral("file");
    case PathRole: return row.item.path;
    case ShownPathRole: return row.isGroup ? QString() : DisplayText::path(row.item.path, PathRoots::current());
    case NameRole: return row.item.name;
    case FolderRole: return row.folder;
    // A header row's item stands for no file, so size, date and error texts are left empty instead
    // of being worded from it.
    case SizeTextRole: return row.isGroup ? QString() : ByteCount::fileStyle(row.item.bytes);
    case DetailRole: return row.isGroup ? QString() : dateLine(row);
    case IsDirectoryRole: return row.item.isDirectory;
    case CheckedRole: return checked(row);
    case EnabledRole: return enabled(row);
    case KeepsRole: return keeps(row);
    case ErrorRole: return row.isGroup ? QString() : m_core.state().errors.value(row.item.path);
    case TitleRole: return duplicateTitle(row);
    case GroupIndexRole: return row.groupIndex;
    }
    return {};
}

void ClutterRowsModel::setRows(QList<Row> rows, QList<ClutterFilter::Group> downloadGroups,
                               QList<DuplicateGroup> duplicateGroups)
{
    // The same entries in the same places: only texts changed (the dates moved on), so the
    // view keeps its rows, its scroll position and what has focus.
    const auto sameEntry = [](const Row& a, const Row& b) {
        // Label, date, title and folder are left out on purpose: a difference in them is picked up
        // row by row below and needs no reset.
        return a.isGroup == b.isGroup && a.groupIndex == b.groupIndex && a.item == b.item;
    };
    // An empty model always takes the reset path below, even when the new list is empty too.
    if (!m_rows.isEmpty() && std::equal(m_rows.cbegin(), m_rows.cend(), rows.cbegin(), rows.cend(), sameEntry)) {
        // The groups are replaced even if no row text differs, because ticks, marks and titles are
        // worked out from them.
        m_downloadGroups = std::move(downloadGroups);
        m_duplicateGroups = std::move(duplicateGroups);
        // One range covers all changed rows: if rows 3 and 7 differ, the view is told 3 to 7,
        // including the unchanged ones between.
        int first = -1;
        int last = -1;
        for (int i = 0; i < int(rows.size()); ++i) {
            Row& row = m_rows[i];
            const Row& next = rows.at(i);
            if (row.dateLabel == next.dateLabel && row.date == next.date && row.title == next.title
                && row.folder == next.folder)
                continue;
            row = next;
            first = first < 0 ? i : first;
            last = i;
        }
        if (first >= 0) {
            emit dataChanged(index(first), index(last), {DetailRole, TitleRole, FolderRole});
            textsMayHaveChanged();
        }
        return;
    }
    // Rows, groups and counts all change inside the reset, so a view that reads again when it ends
    // finds them in step.
    beginResetModel();
    m_rows = std::move(rows);
    m_downloadGroups = std::move(downloadGroups);
    m_duplicateGroups = std::move(duplicateGroups);
    m_fileCount = int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const Row& row) { return !row.isGroup; }));
    m_groupCount = int(m_rows.size()) - m_fileCount;
    endResetModel();
    emit countChanged();
    textsMayHaveChanged();
}

void ClutterRowsModel::textsMayHaveChanged()
{
    // The cache is emptied and the revision raised before the signal, because a binding may call
    // widestText while the signal is being sent.
    m_widest.clear();
    ++m_textRevision;
    emit textsChanged();
}

qreal ClutterRowsModel::widestText(int role, const QFont& font) const
{
    if (role != NameRole && role != FolderRole && role != DetailRole && role != ErrorRole)
        return 0;
    const QHash<QString, QString>& notes = m_core.state().errors;
    if (role == ErrorRole && notes.isEmpty())
        return 0;
    // The same text has another width in another font, so the key holds both the role and the
    // font.
    const QString key = QString::number(role) + u'|' + font.key();
    if (const auto known = m_widest.constFind(key); known != m_widest.cend())
        return known.value();
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const Row& row : m_rows) {
        // The last branch is DetailRole, the only other role that passes the check at the top.
        if (!row.isGroup)
            widest = std::max(widest, metrics.horizontalAdvance(role == NameRole     ? row.item.name
                                                                : role == FolderRole ? row.folder
                                                                : role == ErrorRole  ? notes.value(row.item.path)
                                                                                     : dateLine(row)));
    }
    m_widest.insert(key, widest);
    return widest;
}

void ClutterRowsModel::refreshMarks()
{
    if (m_rows.isEmpty())
        return;
    // Every row is announced, because one tick can also change its group's header and the other
    // copies of its group.
    QList<int> roles{CheckedRole, EnabledRole, KeepsRole, ErrorRole};
    if (m_kind == Kind::duplicates)
        roles.append(TitleRole);
    emit dataChanged(index(0), index(int(m_rows.size()) - 1), roles);
    if (m_core.state().errors != m_notes) {
        m_notes = m_core.state().errors;
        textsMayHaveChanged();
    }
}

QString ClutterRowsModel::dateLine(const Row& row) const
{
    return DisplayText::date(row.dateLabel, row.date, m_core.now());
}

void ClutterRowsModel::refreshDates()
{
    // Without file rows there are no date lines, and an empty model would have no valid last row
    // to name.
    if (m_fileCount == 0)
        return;
    emit dataChanged(index(0), index(int(m_rows.size()) - 1), {DetailRole});
    textsMayHaveChanged();
}

qint64 ClutterRowsModel::msUntilDatesChange(qint64 cap) const
{
    // One reading of the clock serves all rows. With a cap of 60000 and rows due in 45000 and
    // 20000, the answer is 20000; with no file rows it is the cap.
    const QDateTime now = m_core.now();
    qint64 soonest = cap;
    for (const Row& row : m_rows) {
        if (!row.isGroup)
            soonest = std::min(soonest, DisplayText::msUntilRelativeChanges(row.date, now));
    }
    return soonest;
}

// The pointer leads into the stored list, so it must not be kept past the next setRows. The
// default groupIndex of -1 gives null.
const ClutterFilter::Group* ClutterRowsModel::downloadGroup(int index) const
{
    return index >= 0 && index < m_downloadGroups.size() ? &m_downloadGroups.at(index) : nullptr;
}

const DuplicateGroup* ClutterRowsModel::duplicateGroup(int index) const
{
    return index >= 0 && index < m_duplicateGroups.size() ? &m_duplicateGroups.at(index) : nullptr;
}
