/*
 * Turns the core's snapshot into the three row tables, the texts and the button states the room
 * reads, and hands the user's actions back to the core. An action changes nothing here directly:
 * it calls the core, whose change callback reaches follow(), which copies the new snapshot into
 * m_state, rebuilds the tables it affects and then announces the change. The getters read that
 * copy, a few ask the core itself. Each table remembers the inputs it was built from, so a change
 * that touches none of them leaves its rows alone. A separate path, refreshDates(), covers what
 * changes with the clock alone.
 */
#include "clutter/ClutterViewModel.h"

#include "platform/FileReveal.h"
#include "platform/PathRoots.h"
#include "platform/Workspace.h"
#include "shared/ActivityStore.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"
#include "shared/RemovalText.h"

#include <QCoroTask>
#include <algorithm>
#include <QPointer>
#include <QUrl>

namespace {

// The folder that holds the path, with the home folder written "~".
QString tildeFolder(const QString& path)
{
    // A slash at position 0, as in "/a.zip", or no slash at all gives the root folder, since the
    // part to its left would be empty.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    const QString home = PathRoots::current().home;
    // The slash added to the home folder keeps a sibling with a longer name out: with home
    // "/Users/ann", "/Users/ann/Music" becomes "~/Music", while "/Users/annex" stays as it is.
    if (!home.isEmpty() && (folder == home || folder.startsWith(home + u'/')))
        return u'~' + folder.mid(home.size());
    return folder;
}

// An index outside the list is not moved to the nearest case but gives the fallback. The setters
// pass the current value there, so an index of -1 from a menu changes nothing.
template <typename T>
T clampedCase(const QList<T>& cases, int index, T fallback)
{
    return index >= 0 && index < cases.size() ? cases.at(index) : fallback;
}

} // namespace

// Members are built in the order the header declares them: the core has to come first, as the
// snapshot and the three row models are made from it.
ClutterViewModel::ClutterViewModel(ClutterCore::Deps deps, QObject* parent)
    : QObject(parent),
      m_core(std::make_unique<ClutterCore>(std::move(deps))),
      m_state(m_core->state()),
      m_largeRows(*m_core, ClutterRowsModel::Kind::largeAndOld),
      m_downloadRows(*m_core, ClutterRowsModel::Kind::downloads),
      m_duplicateRows(*m_core, ClutterRowsModel::Kind::duplicates)
{
    const QPointer<ClutterViewModel> self(this);
    m_core->onChange = [self] {
        if (self)
            self->follow();
    };
    // The remembered inputs are still unset and so differ from any value: this call fills all
    // three tables, even from empty lists.
    rebuildRows();
}

ClutterViewModel::~ClutterViewModel()
{
    // The guarded pointer in the callback turns null only in the QObject destructor, after this
    // class's members are gone. Without this line a change reported while the core is torn down
    // would reach follow() on destroyed rows.
    m_core->onChange = nullptr;
}

void ClutterViewModel::follow()
{
    if (m_core->state() == m_state)
        return;
    // Compared before the snapshot is replaced, as the old values are gone afterwards. These three
    // can change how a row is marked without changing which rows a table holds.
    const bool marksChanged = m_core->state().selection != m_state.selection
                              || m_core->state().errors != m_state.errors
                              || m_core->state().duplicateGroups != m_state.duplicateGroups;
    m_state = m_core->state();
    rebuildRows();
    if (marksChanged) {
        m_largeRows.refreshMarks();
        m_downloadRows.refreshMarks();
        m_duplicateRows.refreshMarks();
    }
    // Sent last, so that whoever reads the properties in answer finds the snapshot and the tables
    // already in step.
    emit stateChanged();
}

void ClutterViewModel::rebuildRows()
{
    const QDateTime now = m_core->now();
    bool rowsChanged = false;

    const LargeInputs large{m_state.allLarge, m_state.sizeFilter, m_state.ageFilter};
    // An unset optional equals no value, so resetting the remembered inputs is enough to force a
    // rebuild; refreshDates() relies on this.
    if (m_largeInputs != large) {
        m_largeInputs = large;
        QList<ClutterRowsModel::Row> rows;
        for (const ClutterItem& item : m_core->largeItems()) {
            ClutterRowsModel::Row row;
            row.item = item;
            // The label and the date below must follow the same choice, or a modification date
            // would be shown as a last opening.
            row.dateLabel = item.lastOpened ? tr("Last opened") : tr("Modified");
            row.date = item.lastOpened.value_or(item.modified);
            row.folder = item.folderName;
            rows.append(std::move(row));
        }
        m_largeRows.setRows(std::move(rows), {}, {});
        rowsChanged = true;
    }

    const DownloadInputs downloads{m_state.allDownloads, m_state.downloadsAgeFilter};
    if (m_downloadInputs != downloads) {
        m_downloadInputs = downloads;
        const QList<ClutterFilter::Group> groups =
            ClutterFilter::grouped(ClutterFilter::downloads(m_state.allDownloads, m_state.downloadsAgeFilter, now));
        QList<ClutterRowsModel::Row> rows;
        for (int g = 0; g < int(groups.size()); ++g) {
            const ClutterFilter::Group& group = groups.at(g);
            ClutterRowsModel::Row header;
            header.isGroup = true;
            header.groupIndex = g;
            // For a group of 3 items that together take 12 MB, the title ends in " · 3 · 12 MB".
            header.title = ClutterFilter::groupTitle(group.kind) + QStringLiteral(" · ")
                           + QString::number(group.items.size()) + QStringLiteral(" · ")
                           + ByteCount::fileStyle(group.totalBytes);
            rows.append(header);
            for (const ClutterItem& item : group.items) {
                ClutterRowsModel::Row row;
                row.item = item;
                row.groupIndex = g;
                row.dateLabel = tr("Added");
                row.date = ClutterFilter::addedDate(item);
                row.folder = item.folderName;
                rows.append(std::move(row));
            }
        }
        // The groups go in along with the rows, in the same order: a row's groupIndex is the
        // position by which setDownloadGroup() later finds its group.
        m_downloadRows.setRows(std::move(rows), groups, {});
        rowsChanged = true;
    }

    if (m_duplicateInputs != m_state.duplicateGroups) {
        m_duplicateInputs = m_state.duplicateGroups;
        QList<ClutterRowsModel::Row> rows;
        for (int g = 0; g < int(m_state.duplicateGroups.size()); ++g) {
            const DuplicateGroup& group = m_state.duplicateGroups.at(g);
            ClutterRowsModel::Row header;
            header.isGroup = true;
            header.groupIndex = g;
            // The header's text follows the selection: the rows model words it when read.
            rows.append(header);
            for (const ClutterItem& item : group.items) {
                ClutterRowsModel::Row row;
                row.item = item;
                row.groupIndex = g;
                row.dateLabel = tr("Created");
                row.date = item.created;
                // The path of the folder rather than its bare name, so copies in two folders of
                // the same name can be told apart.
                row.folder = tildeFolder(item.path);
                rows.append(std::move(row));
            }
        }
        m_duplicateRows.setRows(std::move(rows), {}, m_state.duplicateGroups);
        rowsChanged = true;
    }
    if (rowsChanged)
        updateDateTick();
}

void ClutterViewModel::refreshDates()
{
    // The age filters hold what is older than a limit counted back from now: which files
    // pass them moves with the clock.
    if (m_state.ageFilter != ClutterAgeFilter::any)
        m_largeInputs.reset();
    if (m_state.downloadsAgeFilter != DownloadsAgeFilter::any)
        m_downloadInputs.reset();
    rebuildRows();
    m_largeRows.refreshDates();
    m_downloadRows.refreshDates();
    m_duplicateRows.refreshDates();
    // Needed even though rebuildRows() may have done it: that call is skipped when no table was
    // rebuilt, yet the time to the next change has moved on.
    updateDateTick();
}

void ClutterViewModel::updateDateTick()
{
    qint64 wait = dateTickCap;
    // The wait found so far is passed from table to table, starting at the cap, so that one tick
    // serves all three.
    for (const ClutterRowsModel* rows : {&m_largeRows, &m_downloadRows, &m_duplicateRows})
        wait = rows->msUntilDatesChange(wait);
    // A wait of 30 becomes 100, which keeps the room's timer from firing without pause when a
    // change is due at once; a wait of 90,000 would become 60,000.
    const int interval = int(std::clamp<qint64>(wait, 100, dateTickCap));
    if (interval == m_dateTickInterval)
        return;
    m_dateTickInterval = interval;
    emit dateTickIntervalChanged();
}

void ClutterViewModel::setTab(int tab)
{
    // Kept before the core is called, because its change callback can replace m_state within that
    // call. The comparison below needs the old tab, so that choosing the Duplicates tab again
    // starts no scan.
    const ClutterTab before = m_state.tab;
    const ClutterTab chosen = clampedCase(ClutterFilter::tabs(), tab, before);
    m_core->setTab(chosen);
    if (chosen != before && chosen == ClutterTab::duplicates && !m_state.hasScannedDuplicates
        && !m_state.isScanningDuplicates)
        findDuplicates();
}

int ClutterViewModel::sizeFilter() const
{
    // The menu works with positions in the list of filters, so the value is looked up there rather
    // than cast.
    return int(ClutterFilter::sizeFilters().indexOf(m_state.sizeFilter));
}

void ClutterViewModel::setSizeFilter(int index)
{
    m_core->setSizeFilter(clampedCase(ClutterFilter::sizeFilters(), index, m_state.sizeFilter));
}

void ClutterViewModel::setAgeFilter(int index)
{
    m_core->setAgeFilter(clampedCase(ClutterFilter::ageFilters(), index, m_state.ageFilter));
}

void ClutterViewModel::setDownloadsAgeFilter(int index)
{
    m_core->setDownloadsAgeFilter(clampedCase(ClutterFilter::downloadsAgeFilters(), index, m_state.downloadsAgeFilter));
}

void ClutterViewModel::setShowConfirm(bool show)
{
    m_core->setShowConfirm(show);
}

// The labels keep the order of ClutterFilter::tabs(), the list setTab() picks from, so a label's
// position is the index to pass back. The three label lists below pair with their setters in the
// same way.
QStringList ClutterViewModel::tabLabels()
{
    QStringList labels;
    for (const ClutterTab tab : ClutterFilter::tabs())
        labels.append(ClutterFilter::tabLabel(tab));
    return labels;
}

QStringList ClutterViewModel::sizeLabels()
{
    QStringList labels;
    for (const ClutterSizeFilter filter : ClutterFilter::sizeFilters())
        labels.append(ClutterFilter::sizeLabel(filter));
    return labels;
}

QStringList ClutterViewModel::ageLabels()
{
    QStringList labels;
    for (const ClutterAgeFilter filter : ClutterFilter::ageFilters())
        labels.append(ClutterFilter::label(filter));
    return labels;
}

QStringList ClutterViewModel::downloadsAgeLabels()
{
    QStringList labels;
    for (const DownloadsAgeFilter filter : ClutterFilter::downloadsAgeFilters())
        labels.append(ClutterFilter::label(filter));
    return labels;
}

QString ClutterViewModel::sizeMenuLabel() const
{
    return ClutterFilter::sizeLabel(m_state.sizeFilter);
}

QString ClutterViewModel::ageMenuLabel() const
{
    return tr("Last opened · %1").arg(ClutterFilter::label(m_state.ageFilter));
}

QString ClutterViewModel::downloadsMenuLabel() const
{
    return tr("Added · %1").arg(ClutterFilter::label(m_state.downloadsAgeFilter));
}

QString ClutterViewModel::bottomText() const
{
    // Both values go in with a single arg() call, which replaces the markers in one pass, so
    // nothing in the inserted text can be taken for a marker.
    return tr("%1 selected · %2")
        .arg(QString::number(m_state.selection.size()),
             ByteCount::fileStyle(ClutterFilter::totalBytes(m_core->selectedItems())));
}

QString ClutterViewModel::outcomeNotice() const
{
    // Failures stand until the item moves, leaves the lists or the next scan lists it
    // afresh: said here too, as a failed row may be scrolled out of sight. An item found
    // protected is said as such: nothing failed there. What the last removal moved is said
    // first, beside what stayed, never alone: the rows it took away say that much.
    QStringList failed;
    QStringList kept;
    // The stored text is all that tells a protected item from a failed one, so the core has to
    // store exactly protectedRowText() for it. Only the last part of the path is kept:
    // "/Users/ann/Downloads/a.zip" is listed as "a.zip".
    for (auto error = m_state.errors.cbegin(); error != m_state.errors.cend(); ++error)
        (error.value() == ClutterCore::protectedRowText() ? kept : failed).append(error.key().section(u'/', -1));
    // A name is passed only when there is exactly one: one failure gives its name, three give the
    // count and an empty name. The size test also keeps first() from being called on an empty
    // list.
    return RemovalText::movedAndLeft(
        m_state.movedNotice,
        {RemovalText::notMoved(int(failed.size()), failed.size() == 1 ? failed.first() : QString()),
         RemovalText::protectedKept(int(kept.size()), {kept.size() == 1 ? kept.first() : QString()}),
         m_state.goneNotice});
}

bool ClutterViewModel::canTrash() const
{
    return !m_state.selection.isEmpty() && !m_state.isScanning && !m_state.isScanningDuplicates
           && !m_state.isTrashing;
}

bool ClutterViewModel::canRefresh() const
{
    return !m_state.isScanning && !m_state.isScanningDuplicates && !m_state.isTrashing;
}

QString ClutterViewModel::confirmMessage() const
{
    // One ordinary file in the selection is enough to drop the sentence, as it holds for
    // duplicates only.
    return m_core->selectionIsAllDuplicates() ? tr("One copy of each file stays on your Mac.") : QString();
}

void ClutterViewModel::stop()
{
    m_core->stop();
}

void ClutterViewModel::stopDuplicates()
{
    m_core->stopDuplicates();
}

void ClutterViewModel::roomShown()
{
    if (!m_state.hasScanned)
        m_core->scan();
}

void ClutterViewModel::refresh()
{
    if (m_state.tab == ClutterTab::duplicates)
        m_core->scanDuplicates();
    else
        m_core->scan();
}

void ClutterViewModel::findDuplicates()
{
    m_core->scanDuplicates();
}

void ClutterViewModel::selectDuplicates()
{
    m_core->selectDuplicates();
}

void ClutterViewModel::toggleRow(int table, int row)
{
    const ClutterRowsModel* model = table == 0 ? &m_largeRows : table == 1 ? &m_downloadRows : &m_duplicateRows;
    // The row number comes from the view and may be out of date if the table was rebuilt with
    // fewer rows in the meantime.
    if (row < 0 || row >= model->count())
        return;
    const ClutterRowsModel::Row& entry = model->rows().at(row);
    if (entry.isGroup)
        return;
    // Only choosing a copy needs the core's consent; a copy already chosen can be let go without
    // asking.
    if (table == 2 && !m_state.selection.contains(entry.item.path)) {
        // Within its own group, as the table shows it.
        const DuplicateGroup* group = m_duplicateRows.duplicateGroup(entry.groupIndex);
        if (group && !m_core->canToggle(entry.item, *group))
            return;
    }
    m_core->toggle(entry.item);
}

void ClutterViewModel::setDownloadGroup(int groupIndex, bool selected)
{
    if (const ClutterFilter::Group* group = m_downloadRows.downloadGroup(groupIndex))
        m_core->setGroup(*group, selected);
}

void ClutterViewModel::requestTrash()
{
    m_core->requestTrash();
}

// Starts the removal and returns at once. The returned task is dropped, but a QCoro task runs on
// without its handle, so the removal still reaches its end.
void ClutterViewModel::confirmTrash()
{
    trashConfirmed();
}

QCoro::Task<> ClutterViewModel::trashConfirmed()
{
    m_core->setShowConfirm(false);
    // The window, and this object with it, may be gone by the time the removal ends. After the
    // wait no member may be touched before this pointer has been checked.
    const QPointer<ClutterViewModel> self(this);
    co_await m_core->trashSelected();
    if (self)
        emit removalEnded();
}

void ClutterViewModel::cancelTrash()
{
    m_core->setShowConfirm(false);
}

void ClutterViewModel::reveal(const QString& path) const
{
    FileReveal::reveal(path);
}

void ClutterViewModel::openPrivacySettings() const
{
    // Opens the macOS privacy settings at Files and Folders, where access to folders such as
    // Desktop or Downloads is granted to an app.
    const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_FilesAndFolders"));
    if (url.isValid())
        Workspace::open(url);
}
