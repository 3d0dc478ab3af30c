#include "cleaning/InstallerViewModel.h"

#include "platform/SafeRemoval.h"
#include "platform/WorkPool.h"
#include "shared/AppSettings.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"
#include "shared/ProtectedPaths.h"
#include "shared/RemovalHold.h"
#include "shared/RemovalText.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

namespace {

// What one move of the chosen files did.
struct Moved {
    quint64 bytes = 0;
    int moved = 0;
    int failed = 0;
    QString firstError;
    int gone = 0;          // no longer there: nothing moved, nothing freed
    QString movedName;     // the first moved
    QString failedName;    // the first that could not be moved
    QString goneName;      // the first gone
    RemovalText::KeptItem keptItem;  // the first kept
    QList<InstallerFile> kept;       // protected when the move came to them: left in place
    QList<RemovedItems::Item> left;  // what left its place, for the other rooms
};

// Each file goes as the finder found it: one that changed since is left in place.
Moved moveFiles(const QList<InstallerFile>& files, SafeRemoving* remover, const QStringList& whitelist)
{
    Moved result;
    // What the protected paths keep, links resolved, as the room drops it.
    const ProtectedCover cover(whitelist);
    for (const InstallerFile& file : files) {
        if (cover.keeps(file.path)) {
            if (result.kept.isEmpty())
                result.keptItem = {file.name, !cover.covers(file.path)};
            result.kept.append(file);
            continue;
        }
        const Fallible<QString> moved = remover->moveToTrash(file.target);
        if (moved) {
            result.bytes += file.size;
            if (result.moved++ == 0)
                result.movedName = file.name;
            result.left.append({file.path, file.size});
        } else if (SafeRemoval::isGone(moved.error())) {
            if (result.gone++ == 0)
                result.goneName = file.name;
            result.left.append({file.path, 0});
        } else {
            if (result.failed++ == 0)
                result.failedName = file.name;
            if (result.firstError.isEmpty())
                result.firstError = SafeRemoval::failureSentence(file.name, moved.error());
        }
    }
    return result;
}

} // namespace

InstallerViewModel::InstallerViewModel(QObject* parent) : InstallerViewModel(Deps{}, parent) {}

InstallerViewModel::InstallerViewModel(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.finder)
        m_deps.finder = std::make_shared<InstallerFinder>();
    if (!m_deps.remover)
        m_deps.remover = &SystemSafeRemover::shared();
    if (!m_deps.whitelist)
        m_deps.whitelist = [] { return AppSettings::shared().protectedPathsNow(); };
    if (!m_deps.hold)
        m_deps.hold = &RemovalHold::shared();
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_deps.logger)
        m_deps.logger = &OperationLogger::shared();
    if (!m_deps.modules)
        m_deps.modules = &ModuleStateManager::shared();
    if (!m_deps.notice)
        m_deps.notice = &RemovalNotice::shared();
    m_model.setClock(m_deps.now);
    connect(m_deps.notice, &RemovalNotice::itemsRemoved, this, &InstallerViewModel::forgetRemoved);
    if (!m_deps.protectedPaths)
        m_deps.protectedPaths = &ProtectedPathsNotice::shared();
    connect(m_deps.protectedPaths, &ProtectedPathsNotice::protectedPathsChanged, this,
            &InstallerViewModel::forgetProtected);
    connect(m_deps.hold, &RemovalHold::changed, this, [this] {
        m_heldNote = m_deps.hold->follow(m_heldNote);
        emit changed();
    });
}

void InstallerViewModel::forgetRemoved(const RemovedItems& removed)
{
    if (m_isScanning)
        m_removedDuringScan = m_removedDuringScan.joined(removed);
    const auto path = [](const InstallerFile& file) -> const QString& { return file.path; };
    removed.dropCovered(m_kept, path);
    if (!removed.dropCovered(m_files, path))
        return;
    refreshModel();
    emit changed();
}

void InstallerViewModel::forgetProtected(const ProtectedCover& cover)
{
    // A move of this room's own is followed by a scan, which reads the protected paths.
    if (m_isCleaning)
        return;
    if (m_isScanning)
        m_protectedDuringScan = cover;
    // A file the last move left for its protection stays, saying so.
    if (cover.isEmpty() || m_files.removeIf([&](const InstallerFile& file) {
            return !isKept(file.path) && cover.keeps(file.path);
        }) == 0)
        return;
    refreshModel();
    emit changed();
}

void InstallerViewModel::refreshAges()
{
    m_model.refreshAges();
    updateAgeTick();
}

void InstallerViewModel::updateAgeTick()
{
    const int interval = int(std::clamp<qint64>(m_model.msUntilAgesChange(), 100, 60'000));
    if (interval == m_ageTickInterval)
        return;
    m_ageTickInterval = interval;
    emit ageTickIntervalChanged();
}

InstallerViewModel::~InstallerViewModel()
{
    if (m_isScanning || m_isCleaning)
        m_deps.modules->setInactive(BrimvelModule::installer);
}

QList<InstallerFile> InstallerViewModel::sortedFiles() const
{
    return InstallerSort::sorted(m_files, m_sortBy);
}

bool InstallerViewModel::isKept(const QString& path) const
{
    return std::any_of(m_kept.cbegin(), m_kept.cend(), [&path](const InstallerFile& file) { return file.path == path; });
}

void InstallerViewModel::refreshModel()
{
    QSet<QString> kept;
    for (const InstallerFile& file : std::as_const(m_kept))
        kept.insert(file.path);
    m_model.reset(sortedFiles(), kept);
    updateAgeTick();
}

void InstallerViewModel::setSortOption(InstallerSortOption option)
{
    if (option == m_sortBy)
        return;
    m_sortBy = option;
    refreshModel();
    emit changed();
}

void InstallerViewModel::setSortIndex(int index)
{
    if (index >= 0 && index < InstallerSort::allCases().size())
        setSortOption(InstallerSort::allCases().at(index));
}

QStringList InstallerViewModel::sortLabels()
{
    QStringList labels;
    for (const InstallerSortOption option : InstallerSort::allCases())
        labels.append(InstallerSort::rawValue(option));
    return labels;
}

quint64 InstallerViewModel::totalSelected() const
{
    quint64 total = 0;
    for (const InstallerFile& file : m_files)
        total += file.isSelected ? file.size : 0;
    return total;
}

quint64 InstallerViewModel::totalFound() const
{
    quint64 total = 0;
    for (const InstallerFile& file : m_files)
        total += file.size;
    return total;
}

int InstallerViewModel::selectedCount() const
{
    return int(std::count_if(m_files.begin(), m_files.end(), [](const InstallerFile& file) { return file.isSelected; }));
}

QString InstallerViewModel::removalHold() const
{
    return m_deps.hold->sentence().value_or(QString());
}

QString InstallerViewModel::statusText() const
{
    // What stayed, or was gone already and freed nothing, is told apart from what was moved.
    if (m_cleanResult && !m_resultLine.isEmpty())
        return m_resultLine;
    if (m_cleanResult)
        return tr("%1 moved to Trash").arg(ByteCount::fileStyle(*m_cleanResult));
    if (m_scanComplete && !m_files.isEmpty())
        return tr("%1 of installer files found").arg(ByteCount::fileStyle(totalFound()));
    return tr("Find .dmg, .pkg, .zip, and other installer files");
}

QString InstallerViewModel::totalSelectedText() const
{
    return tr("Selected: %1").arg(ByteCount::fileStyle(totalSelected()));
}

QString InstallerViewModel::selectionCountText() const
{
    return selectionCountText(selectedCount(), fileCount());
}

QString InstallerViewModel::selectionCountText(int selected, int total)
{
    return DisplayText::counted(total, tr("%2 of %1 file"), tr("%2 of %1 files")).arg(selected);
}

QString InstallerViewModel::confirmMessage() const
{
    return confirmMessage(selectedCount(), ByteCount::fileStyle(totalSelected()));
}

QString InstallerViewModel::confirmMessage(int files, const QString& bytes)
{
    return DisplayText::counted(files, tr("Move %1 file (%2) to the Trash? You can restore it from Trash if needed."),
                                tr("Move %1 files (%2) to the Trash? You can restore them from Trash if needed."))
        .arg(bytes);
}

QCoro::Task<> InstallerViewModel::scan()
{
    return runScan(false);
}

QCoro::Task<> InstallerViewModel::runScan(bool keepResult)
{
    const QPointer<InstallerViewModel> self(this);
    m_isScanning = true;
    m_scanComplete = false;
    if (!keepResult) {
        m_cleanResult.reset();
        m_resultLine.clear();
        m_movedCount = 0;
        m_failedCount = 0;
        m_kept.clear();
    }
    m_removedDuringScan = {};
    m_protectedDuringScan.reset();
    m_files.clear();
    refreshModel();
    m_deps.modules->setActive(BrimvelModule::installer);
    emit changed();

    const std::shared_ptr<InstallerFinder> finder = m_deps.finder;
    if (std::optional<QStringList> read = m_deps.whitelist())
        m_protectedRead = std::move(*read);
    const QStringList whitelist = m_protectedRead;
    auto search = QtConcurrent::run(&WorkPool::shared(), [finder, whitelist] { return finder->scan({}, whitelist); });
    QList<InstallerFile> found = co_await search;
    if (!self)
        co_return;

    // What a room removed while the finder ran is not listed again.
    const auto path = [](const InstallerFile& file) -> const QString& { return file.path; };
    m_removedDuringScan.dropCovered(found, path);
    m_removedDuringScan = {};
    // Nor what the protected paths came to keep while it ran (the settings read at last).
    if (m_protectedDuringScan)
        m_protectedDuringScan->dropKept(found, path);
    m_protectedDuringScan.reset();
    // What the move before it left for its protection stays listed, unchosen, saying so
    // (the finder leaves protected files out).
    for (const InstallerFile& file : std::as_const(m_kept)) {
        if (std::none_of(found.cbegin(), found.cend(), [&file](const InstallerFile& each) { return each.path == file.path; }))
            found.append(file);
    }
    m_files = std::move(found);
    refreshModel();
    m_isScanning = false;
    m_scanComplete = true;
    m_deps.modules->setInactive(BrimvelModule::installer);
    emit changed();
}

QCoro::Task<> InstallerViewModel::moveToTrash()
{
    if (const std::optional<QString> held = m_deps.hold->sentence()) {
        // A refusal, not a result: said apart, never as what a move freed.
        m_heldNote = *held;
        emit changed();
        co_return;
    }
    const QPointer<InstallerViewModel> self(this);
    m_heldNote.clear();
    m_isCleaning = true;
    m_deps.modules->setActive(BrimvelModule::installer);
    emit changed();

    QList<InstallerFile> chosen;
    for (const InstallerFile& file : std::as_const(m_files)) {
        if (file.isSelected)
            chosen.append(file);
    }
    // What is protected now (also by another instance since the scan) stays; protected
    // paths that cannot be read just then hold the move.
    const std::optional<QStringList> whitelist = m_deps.whitelist();
    if (!whitelist) {
        m_heldNote = m_deps.hold->unreadSentence();
        m_isCleaning = false;
        m_deps.modules->setInactive(BrimvelModule::installer);
        emit changed();
        co_return;
    }
    m_protectedRead = *whitelist;
    // The system's removal step lasts until the program ends; a given one belongs to the
    // caller, who keeps it while moves run.
    RemovalNotice* const notice = m_deps.notice;
    auto work = QtConcurrent::run(&WorkPool::shared(), &moveFiles, chosen, m_deps.remover, *whitelist);
    const Moved moved = co_await work;
    notice->tell(RemovedItems(moved.left));
    if (!self)
        co_return;

    const int kept = int(moved.kept.size());
    m_cleanResult = moved.bytes;
    m_movedCount = moved.moved;
    m_failedCount = moved.failed;
    m_kept = moved.kept;
    for (InstallerFile& file : m_kept)
        file.isSelected = false;
    if (kept > 0 && moved.moved == 0 && moved.gone == 0 && moved.failed == 0)
        // Protection was all the move came to: said as that, never as a result.
        m_resultLine = RemovalText::protectedOnly(kept, moved.keptItem);
    else
        // What moved, named, beside what stayed and why, as every room's line says it.
        m_resultLine = RemovalText::movedAndLeft(
            RemovalText::movedToTrash(moved.moved, moved.bytes, moved.movedName),
            {RemovalText::notMoved(moved.failed, moved.failedName), RemovalText::protectedKept(kept, moved.keptItem),
             RemovalText::alreadyGone(moved.gone, moved.goneName)});
    const QString result = RemovalText::withGone(RemovalText::logResult(moved.failed, int(chosen.size()), moved.firstError),
                                                 moved.moved, moved.failed, moved.gone, moved.goneName);
    m_deps.logger->log(QStringLiteral("Installer"), QStringLiteral("Trashed"), quint64(moved.moved), moved.bytes,
                       RemovalText::withKept(result, moved.moved, moved.failed, moved.gone, kept, moved.keptItem));
    m_isCleaning = false;
    m_deps.modules->setInactive(BrimvelModule::installer);
    emit changed();
    co_await runScan(true);
}

void InstallerViewModel::toggleFile(const QString& id)
{
    toggleFile(QUuid::fromString(id));
}

void InstallerViewModel::toggleFile(const QUuid& id)
{
    for (InstallerFile& file : m_files) {
        if (file.id == id) {
            file.isSelected = !file.isSelected;
            m_model.setSelected(id, file.isSelected);
            emit changed();
            return;
        }
    }
}

void InstallerViewModel::setSelection(bool selected)
{
    bool any = false;
    for (InstallerFile& file : m_files) {
        any = any || file.isSelected != selected;
        file.isSelected = selected;
    }
    if (!any)
        return;
    m_model.setAllSelected(selected);
    emit changed();
}

void InstallerViewModel::selectAll()
{
    setSelection(true);
}

void InstallerViewModel::deselectAll()
{
    setSelection(false);
}
