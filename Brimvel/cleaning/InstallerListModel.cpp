/*
 * Presents installer files to QML as a flat list, one row per file in the order given. reset()
 * replaces the files and the kept paths together; after that, ticks are set on the model's own
 * copies, and views are told of that role alone. Ages are worked out from the clock at each read,
 * so no data changes as they grow: the owner can take the wait from msUntilAgesChange() and then
 * call refreshAges() to have them read again.
 */
#include "cleaning/InstallerListModel.h"

#include "cleaning/InstallerSort.h"
#include "shared/ByteCount.h"
#include "shared/RemovalText.h"

#include <algorithm>

InstallerListModel::InstallerListModel(QObject* parent) : QAbstractListModel(parent) {}

int InstallerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

QVariant InstallerListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const InstallerFile& file = m_files.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return file.name;
    case FileIdRole:
        return file.id.toString(QUuid::WithoutBraces);
    case PathRole:
        return file.path;
    case SizeRole:
        return double(file.size);
    case SizeTextRole:
        return ByteCount::fileStyle(file.size);
    case SourceFolderRole:
        return file.sourceFolder;
    case AgeRole:
        return file.age(now());
    case SymbolRole:
        return InstallerSort::symbolForName(file.name);
    case SelectedRole:
        return file.isSelected;
    case NoteRole:
        return m_kept.contains(file.path) ? RemovalText::protectedRow() : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> InstallerListModel::roleNames() const
{
    return {
        {FileIdRole, "fileId"},   {NameRole, "name"},     {PathRole, "path"},
        {SizeRole, "size"},       {SizeTextRole, "sizeText"}, {SourceFolderRole, "sourceFolder"},
        {AgeRole, "age"},         {SymbolRole, "symbol"}, {SelectedRole, "selected"},
        {NoteRole, "note"},
    };
}

void InstallerListModel::reset(const QList<InstallerFile>& files, const QSet<QString>& kept)
{
    // Compared before m_files is replaced, but told after the reset has ended, so a listener reads
    // the new count from a settled model.
    const bool countChanges = files.size() != m_files.size();
    beginResetModel();
    m_files = files;
    m_kept = kept;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

QDateTime InstallerListModel::now() const
{
    // Ages and the wait until they change both take their time from here, so a clock that is set
    // governs the two alike.
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void InstallerListModel::refreshAges()
{
    // An empty list has no last row: the range would end at row -1.
    if (!m_files.isEmpty())
        emit dataChanged(index(0), index(int(m_files.size()) - 1), {AgeRole});
}

qint64 InstallerListModel::msUntilAgesChange() const
{
    const QDateTime at = now();
    // One minute is the longest wait, also for an empty list. Files due in 90,000 and 20,000 ms
    // give 20,000; the first alone gives 60,000.
    qint64 soonest = 60'000;
    for (const InstallerFile& file : m_files)
        soonest = std::min(soonest, file.msUntilAgeChanges(at));
    return soonest;
}

void InstallerListModel::setSelected(const QUuid& id, bool selected)
{
    for (qsizetype row = 0; row < m_files.size(); ++row) {
        if (m_files.at(row).id == id) {
            // A tick that is already as asked sends no signal, and an unknown id changes nothing.
            if (m_files.at(row).isSelected != selected) {
                m_files[row].isSelected = selected;
                emit dataChanged(index(int(row)), index(int(row)), {SelectedRole});
            }
            return;
        }
    }
}

void InstallerListModel::setAllSelected(bool selected)
{
    if (m_files.isEmpty())
        return;
    for (InstallerFile& file : m_files)
        file.isSelected = selected;
    // One signal spans all rows, including those whose tick was already so.
    emit dataChanged(index(0), index(int(m_files.size()) - 1), {SelectedRole});
}
