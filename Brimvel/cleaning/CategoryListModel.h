#pragma once

#include "shared/CleanupCategory.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The Clean room's categories as rows: name, symbol, how many items, their size
// and the tick. Rows carry no items, so a scan of many files draws as fast as a few.
class CategoryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Clean view model owns its category list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        CategoryIdRole = Qt::UserRole + 1,
        NameRole,
        SymbolRole,
        ItemCountRole,
        ItemCountTextRole,
        SizeRole,
        SizeTextRole,
        SelectedRole,
    };

    explicit CategoryListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }

    // Replaces every row.
    void reset(const QList<CleanupCategory>& categories);
    // Tells the view that one row's tick changed.
    void setSelected(int row, bool selected);

signals:
    void countChanged();

private:
    struct Row {
        QUuid id;
        QString name;
        QString symbol;
        qsizetype itemCount = 0;
        quint64 size = 0;
        bool selected = false;
    };
    QList<Row> m_rows;
};
