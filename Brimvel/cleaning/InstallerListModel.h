#pragma once

#include "shared/InstallerFile.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The Installers room's files in the order of the chosen sort, with their ticks.
class InstallerListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Installers view model owns its file list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        FileIdRole = Qt::UserRole + 1,
        NameRole,
        PathRole,
        SizeRole,
        SizeTextRole,
        SourceFolderRole,
        AgeRole,
        SymbolRole,
        SelectedRole,
    };

    explicit InstallerListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_files.size()); }
    const QList<InstallerFile>& files() const { return m_files; }

    // The ages are told against `now`.
    void reset(const QList<InstallerFile>& files, const QDateTime& now);
    // Updates the tick of the row showing the file with this id.
    void setSelected(const QUuid& id, bool selected);
    // Ticks or unticks every row.
    void setAllSelected(bool selected);

signals:
    void countChanged();

private:
    QList<InstallerFile> m_files;
    QDateTime m_now;
};
