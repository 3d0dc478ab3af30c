/*
 * Keeps the junk candidates a QML view lists, and beside them the set of ticked ids. Ticks hang on
 * the candidate's id and not on its row, so they outlast a replaced or reordered list. A single
 * tick, from setData or toggle, ends in setSelected, and a whole set goes through setSelectedIds.
 * Both return early when nothing would change, so a view that writes back the value it has just
 * read sets off no signals.
 */
#include "cleaning/ReviewListModel.h"

#include "platform/PathRoots.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"

ReviewListModel::ReviewListModel(QObject* parent) : QAbstractListModel(parent) {}

int ReviewListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ReviewListModel::data(const QModelIndex& index, int role) const
{
    // at() below needs a row in range. checkIndex also turns away indexes of another model and
    // those with a parent.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const JunkCandidate& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return item.displayName;
    case CandidateIdRole:
        return item.id.toString(QUuid::WithoutBraces);
    case PathRole:
        return item.path;
    case ShownPathRole:
        return DisplayText::path(item.path, PathRoots::current());
    case SizeRole:
        // QML numbers are doubles, which hold whole byte counts exactly up to 2^53.
        return double(item.size);
    case SizeTextRole:
        return ByteCount::fileStyle(item.size);
    case CategoryRole:
        return item.category;
    case SelectedRole:
        return m_selected.contains(item.id);
    default:
        return {};
    }
}

bool ReviewListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != SelectedRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    setSelected(index.row(), value.toBool());
    return true;
}

Qt::ItemFlags ReviewListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return QAbstractListModel::flags(index);
    return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
}

QHash<int, QByteArray> ReviewListModel::roleNames() const
{
    return {
        {CandidateIdRole, "candidateId"}, {DisplayNameRole, "displayName"}, {PathRole, "path"}, {ShownPathRole, "shownPath"},
        {SizeRole, "size"},               {SizeTextRole, "sizeText"},       {CategoryRole, "category"},
        {SelectedRole, "selected"},
    };
}

void ReviewListModel::setItems(const QList<JunkCandidate>& items)
{
    if (items == m_items)
        return;
    const bool countChanges = items.size() != m_items.size();
    beginResetModel();
    m_items = items;
    QSet<QUuid> present;
    for (const JunkCandidate& item : m_items)
        present.insert(item.id);
    // With A and B ticked, a new list of B and C leaves only B ticked.
    const QSet<QUuid> kept = m_selected & present;
    const bool selectionChanges = kept != m_selected;
    m_selected = kept;
    endResetModel();
    // Sent after the reset has ended, so that a listener reading the model finds the new rows.
    if (countChanges)
        emit countChanged();
    if (selectionChanges)
        emit selectionChanged();
}

void ReviewListModel::setSelectedIds(const QSet<QUuid>& ids)
{
    if (ids == m_selected)
        return;
    // Ids without a row here are taken too, and selectedCount counts them until setItems brings a
    // different list.
    m_selected = ids;
    // An empty list has no first and last index to name.
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1), {SelectedRole});
    emit selectionChanged();
}

void ReviewListModel::setSelected(int row, bool selected)
{
    if (row < 0 || row >= m_items.size())
        return;
    const QUuid id = m_items.at(row).id;
    if (m_selected.contains(id) == selected)
        return;
    if (selected)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    emit dataChanged(index(row), index(row), {SelectedRole});
    emit selectionChanged();
}

void ReviewListModel::toggle(int row)
{
    if (row >= 0 && row < m_items.size())
        setSelected(row, !m_selected.contains(m_items.at(row).id));
}

void ReviewListModel::clearSelection()
{
    setSelectedIds({});
}
