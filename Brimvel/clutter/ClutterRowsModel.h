#pragma once

#include "clutter/ClutterFilter.h"
#include "shared/ClutterItem.h"
#include "shared/DuplicateGroup.h"

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ClutterCore;

// The rows of one Clutter table: file rows, and for the grouped tabs a header row before
// each group. The rows themselves (which files, in which order, their texts) are built
// only when the tab's inputs change (`setRows`); what depends on the selection — the
// tick, whether it can be switched, the "Keep" mark, a removal error — is asked of the
// core when a row is drawn, and a selection change only tells the view to redraw
// (`refreshMarks`). So a table of ten thousand rows is never sorted or rebuilt on a click.
// A duplicate group's header says what its chosen copies free, so it is worded when read
// too.
//
// A row's date line ("Modified 5 minutes ago") is worded when it is read, against the
// core's clock, the one clock of every tab; `refreshDates` tells the view to read the
// lines again.
class ClutterRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ClutterViewModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int fileCount READ fileCount NOTIFY countChanged)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY countChanged)
    // Goes up whenever a row's name, folder, date or note text may have changed: a binding
    // that asks `widestText` reads it, so it is weighed again then.
    Q_PROPERTY(int textRevision READ textRevision NOTIFY textsChanged)

public:
    enum Role {
        RowTypeRole = Qt::UserRole + 1,  // "group" or "file"
        PathRole,
        ShownPathRole,  // the path as the Mac names it, "~" for the home folder
        NameRole,
        FolderRole,
        SizeTextRole,
        DetailRole,
        IsDirectoryRole,
        CheckedRole,
        EnabledRole,
        KeepsRole,
        ErrorRole,
        TitleRole,
        GroupIndexRole,
    };
    Q_ENUM(Role)

    // What makes one row. A header row has a title and no item.
    struct Row {
        bool isGroup = false;
        QString title;
        ClutterItem item;
        QString dateLabel;   // "Modified", "Added", …: the date line is the label and `date`
        QDateTime date;
        QString folder;      // the folder column
        int groupIndex = -1;  // the group the row belongs to (or heads)
    };

    // How the tab asks about a row; `groups` are the tab's Downloads groups or
    // duplicate groups (by index), for the group rules.
    enum class Kind { largeAndOld, downloads, duplicates };

    ClutterRowsModel(const ClutterCore& core, Kind kind, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    int fileCount() const { return m_fileCount; }
    int groupCount() const { return m_groupCount; }
    const QList<Row>& rows() const { return m_rows; }
    int textRevision() const { return m_textRevision; }

    // The width in `font` of the widest name (NameRole), folder (FolderRole), date line
    // (DetailRole) or note of a removal (ErrorRole, 0 when no row has one) of the file rows,
    // so a table can give each column what its texts need.
    Q_INVOKABLE qreal widestText(int role, const QFont& font) const;

    // Rows that show the same entries as before only have their texts renewed; any other
    // change resets the model.
    void setRows(QList<Row> rows, QList<ClutterFilter::Group> downloadGroups, QList<DuplicateGroup> duplicateGroups);
    void refreshMarks();
    // The date lines may read differently now: the view reads them again.
    void refreshDates();
    // Milliseconds until the date line of some row reads differently (at most `cap`).
    qint64 msUntilDatesChange(qint64 cap) const;
    // The row's date line against the clock now.
    QString dateLine(const Row& row) const;

    const ClutterFilter::Group* downloadGroup(int index) const;
    const DuplicateGroup* duplicateGroup(int index) const;

    // A duplicate group's header: "name · 3 copies · 1 MB each · 2 MB can be freed", where
    // each copy takes the same room; "name · 2 copies · 2.1 MB to 10.5 MB · 2.1 MB can be
    // freed" where the copies take different room (a sparse copy), from the smallest copy's
    // room to the largest's. `freeable` is what the chosen copies free
    // (ClutterCore::chosenFreeableBytes).
    static QString duplicateTitle(const QString& name, qsizetype copies, quint64 smallest, quint64 largest,
                                  quint64 freeable);
    static QString duplicateTitle(const DuplicateGroup& group, quint64 freeable);

signals:
    void countChanged();
    void textsChanged();

private:
    void textsMayHaveChanged();
    bool checked(const Row& row) const;
    bool enabled(const Row& row) const;
    bool keeps(const Row& row) const;
    QString duplicateTitle(const Row& row) const;

    const ClutterCore& m_core;
    Kind m_kind;
    QList<Row> m_rows;
    QList<ClutterFilter::Group> m_downloadGroups;
    QList<DuplicateGroup> m_duplicateGroups;
    int m_fileCount = 0;
    int m_groupCount = 0;
    int m_textRevision = 0;
    // Widths already weighed since the texts last changed, by role and font.
    mutable QHash<QString, qreal> m_widest;
    // The core's notes of removals by path when the marks were last redrawn: the notes'
    // width is weighed again when they change, never on a click that only ticks a row.
    QHash<QString, QString> m_notes;
};
