/*
 * Serves a list of maps to QML views and decides how much of the view a new list disturbs. New
 * rows are compared with the held ones by key, position by position, which leads either to a full
 * reset or to change signals for single rows. Role numbers follow the order of the role names
 * given at construction, so lookups and the published names must use the same numbering.
 */
#include "design/KeyedRowsModel.h"

KeyedRowsModel::KeyedRowsModel(QList<QByteArray> roles, QByteArray keyRole, QObject* parent)
    : QAbstractListModel(parent), m_roles(std::move(roles)), m_keyRole(std::move(keyRole))
{
}

int KeyedRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant KeyedRowsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int roleIndex = role - Qt::UserRole;
    if (roleIndex < 0 || roleIndex >= m_roles.size())
        return {};
    // Role Qt::UserRole + i stands for m_roles[i]. A row without that entry yields an invalid
    // QVariant.
    return m_rows.at(index.row()).value(QString::fromLatin1(m_roles.at(roleIndex)));
}

QHash<int, QByteArray> KeyedRowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype index = 0; index < m_roles.size(); ++index)
        names.insert(Qt::UserRole + int(index), m_roles.at(index));
    return names;
}

void KeyedRowsModel::setRows(const QList<QVariantMap>& rows)
{
    const QString key = QString::fromLatin1(m_keyRole);
    bool sameKeys = rows.size() == m_rows.size();
    // Testing sameKeys first stops the loop from reading past the shorter list when the sizes
    // differ.
    for (qsizetype index = 0; sameKeys && index < rows.size(); ++index)
        sameKeys = rows.at(index).value(key) == m_rows.at(index).value(key);
    if (!sameKeys) {
        const bool countChanges = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = rows;
        endResetModel();
        // Sent after the reset has ended, so listeners read the new count. A reset with as many
        // rows as before sends nothing here.
        if (countChanges)
            emit countChanged();
        return;
    }
    for (qsizetype index = 0; index < rows.size(); ++index) {
        if (rows.at(index) != m_rows.at(index))
            setRow(index, rows.at(index));
    }
}

void KeyedRowsModel::setRow(qsizetype index, const QVariantMap& row)
{
    if (index < 0 || index >= m_rows.size())
        return;
    // The row is stored before the signal because views read it back at once. Naming no roles
    // marks them all as changed; the key is not checked.
    m_rows[index] = row;
    const QModelIndex changed = this->index(int(index));
    emit dataChanged(changed, changed);
}

QVariantMap KeyedRowsModel::get(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return {};
    return m_rows.at(index);
}
