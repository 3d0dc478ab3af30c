#pragma once

#include "shared/JunkCandidate.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

// The review pile as the Home room's review list shows it, with the user's ticks. When
// the pile changes, ticks of candidates that left it are dropped and the others stay.
class ReviewListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Home view model owns its review list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)

public:
    enum Role {
        CandidateIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        PathRole,
        ShownPathRole,  // the path as the Mac names it, "~" for the home folder
        SizeRole,
        SizeTextRole,
        CategoryRole,
        SelectedRole,
    };

    explicit ReviewListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    int selectedCount() const { return int(m_selected.size()); }

    const QList<JunkCandidate>& items() const { return m_items; }
    void setItems(const QList<JunkCandidate>& items);

    QSet<QUuid> selectedIds() const { return m_selected; }
    void setSelectedIds(const QSet<QUuid>& ids);

    Q_INVOKABLE void setSelected(int row, bool selected);
    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void clearSelection();

signals:
    void countChanged();
    void selectionChanged();

private:
    QList<JunkCandidate> m_items;
    QSet<QUuid> m_selected;
};
