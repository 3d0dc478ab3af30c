#pragma once

#include "shared/InstallerFile.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The Installers room's files in the order of the chosen sort, with their ticks. A file's
// age ("20 minutes ago") is worded when it is read, against the room's clock;
// `refreshAges` tells the view to read the ages again.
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
        NoteRole,  // why a move left the file where it was; "" for none
    };

    explicit InstallerListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_files.size()); }
    const QList<InstallerFile>& files() const { return m_files; }

    // The clock the ages are told against; unset: the current time.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // `kept`: the paths of the files the last move left for their protection.
    void reset(const QList<InstallerFile>& files, const QSet<QString>& kept = {});
    // The ages may read differently now: the view reads them again.
    void refreshAges();
    // Milliseconds until the age of some file reads differently: a minute at most.
    qint64 msUntilAgesChange() const;
    // Updates the tick of the row showing the file with this id.
    void setSelected(const QUuid& id, bool selected);
    // Ticks or unticks every row.
    void setAllSelected(bool selected);

signals:
    void countChanged();

private:
    QDateTime now() const;

    QList<InstallerFile> m_files;
    QSet<QString> m_kept;
    std::function<QDateTime()> m_clock;
};
