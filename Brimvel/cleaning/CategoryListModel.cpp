#include "cleaning/CategoryListModel.h"

#include "shared/ByteCount.h"
#include "shared/RemovalText.h"

CategoryListModel::CategoryListModel(QObject* parent) : QAbstractListModel(parent) {}

int CategoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CategoryListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case CategoryIdRole:
        return row.id.toString(QUuid::WithoutBraces);
    case SymbolRole:
        return row.symbol;
    case ItemCountRole:
        return int(row.itemCount);
    case ItemCountTextRole:
        return RemovalText::items(int(row.itemCount));
    case SizeRole:
        return double(row.size);
    case SizeTextRole:
        return ByteCount::fileStyle(row.size);
    case SelectedRole:
        return row.selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> CategoryListModel::roleNames() const
{
    return {
        {CategoryIdRole, "categoryId"}, {NameRole, "name"},           {SymbolRole, "symbol"},
        {ItemCountRole, "itemCount"},   {ItemCountTextRole, "itemCountText"}, {SizeRole, "size"},
        {SizeTextRole, "sizeText"},     {SelectedRole, "selected"},
    };
}

void CategoryListModel::reset(const QList<CleanupCategory>& categories)
{
    const bool countChanges = categories.size() != m_rows.size();
    beginResetModel();
    m_rows.clear();
    for (const CleanupCategory& category : categories) {
        m_rows.append(Row{category.id, category.name, category.icon, category.items.size(), category.totalSize(),
                          category.isSelected});
    }
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void CategoryListModel::setSelected(int row, bool selected)
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).selected == selected)
        return;
    m_rows[row].selected = selected;
    emit dataChanged(index(row), index(row), {SelectedRole});
}
