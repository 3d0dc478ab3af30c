#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>

// A list of rows for a QML Repeater or ListView, each row a map from role name to value.
// Rows are known by one key role: when new rows come with the same keys in the same
// order, only the rows that differ report a change, so the views keep their delegates
// (a switch mid-animation, an open menu); otherwise the list is reset.
class KeyedRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the room view models")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    KeyedRowsModel(QList<QByteArray> roles, QByteArray keyRole, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(const QList<QVariantMap>& rows);
    // Replaces one row whose key stays the same.
    void setRow(qsizetype index, const QVariantMap& row);
    const QList<QVariantMap>& rows() const { return m_rows; }

    // The row at an index as a map, for QML code outside a delegate.
    Q_INVOKABLE QVariantMap get(int index) const;

signals:
    void countChanged();

private:
    QList<QByteArray> m_roles;
    QByteArray m_keyRole;
    QList<QVariantMap> m_rows;
};
