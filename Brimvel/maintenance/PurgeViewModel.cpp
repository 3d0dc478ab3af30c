/*
 * Runs the scan for build-artifact folders and their move to the Trash on a worker pool, and keeps
 * the resulting list, its rows and the sentences about the last purge. Both jobs are coroutines
 * that suspend while the worker runs, so notices of removed items or newly protected paths can
 * arrive in between; a scan gathers them and applies them to its finds. A purge ends with a new
 * scan, which clears the earlier results, and only then writes its own. List replacements go
 * through setArtifacts(), which rebuilds the rows and signals.
 */
#include "maintenance/PurgeViewModel.h"

#include "design/KeyedRowsModel.h"
#include "platform/PathRoots.h"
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

namespace {

// The scan's finds without what a purge would leave in place for the protected paths.
QList<ProjectArtifact> scanWith(std::shared_ptr<ProjectPurger> purger, QStringList paths, QStringList whitelist,
                                std::shared_ptr<std::atomic<int>> found)
{
    // The arguments are held by value or shared pointer, so the scan touches nothing of the view
    // model and can run on after it is gone; the counter lives at least as long as this call.
    return purger->listedScan(paths, whitelist, found.get());
}

ProjectPurger::PurgeResult purgeWith(std::shared_ptr<ProjectPurger> purger, QList<ProjectArtifact> artifacts)
{
    return purger->purge(artifacts);
}

// Names the first failure only, after the count, as in "2 of 5 folders couldn't be moved to the
// Trash: path (reason)". The result must hold at least one failure, since first() needs a list
// that is not empty.
QString failureSummary(const ProjectPurger::PurgeResult& result, qsizetype taken)
{
    const ProjectPurger::PurgeResult::Failed& first = result.failed.first();
    const QString count = PurgeViewModel::failureCount(result.failed.size(), taken);
    return count + QStringLiteral(": ") + first.path + QStringLiteral(" (") + first.failure.localizedDescription
           + u')';
}

} // namespace

PurgeViewModel::PurgeViewModel(QObject* parent) : PurgeViewModel(Deps{}, parent) {}

PurgeViewModel::PurgeViewModel(Deps deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_rows(new KeyedRowsModel(rowRoles(), "artifactID", this))
{
    if (!m_deps.purger)
        m_deps.purger = std::make_shared<ProjectPurger>();
    // Kept as functions rather than values, so each scan or purge reads the settings as they are
    // at that moment.
    if (!m_deps.scanPaths)
        m_deps.scanPaths = [] { return AppSettings::shared().scanPaths(); };
    if (!m_deps.whitelist)
        m_deps.whitelist = [] { return AppSettings::shared().protectedPathsNow(); };
    if (!m_deps.hold)
        m_deps.hold = &RemovalHold::shared();
    if (!m_deps.logger)
        m_deps.logger = &OperationLogger::shared();
    if (!m_deps.modules)
        m_deps.modules = &ModuleStateManager::shared();
    if (!m_deps.notice)
        m_deps.notice = &RemovalNotice::shared();
    // Connected only after the default is filled in, since the sender must exist; the same holds
    // for the connections below.
    connect(m_deps.notice, &RemovalNotice::itemsRemoved, this, &PurgeViewModel::forgetRemoved);
    if (!m_deps.protectedPaths)
        m_deps.protectedPaths = &ProtectedPathsNotice::shared();
    connect(m_deps.protectedPaths, &ProtectedPathsNotice::protectedPathsChanged, this,
            &PurgeViewModel::forgetProtected);
    connect(m_deps.hold, &RemovalHold::changed, this, [this] {
        m_heldNote = m_deps.hold->follow(m_heldNote);
        emit changed();
    });
    // The scan's threads only raise an atomic count; this timer reads it every 200 ms and signals
    // when it has moved, so finds made close together cost one update. Relaxed order is enough,
    // because no other data is read on the strength of the count.
    m_progressTimer.setInterval(200);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        const int found = m_found->load(std::memory_order_relaxed);
        if (found != m_shownFound) {
            m_shownFound = found;
            emit foundSoFarChanged();
        }
    });
}

PurgeViewModel::~PurgeViewModel()
{
    // A scan or purge still running keeps its room marked busy no longer than the model.
    if (m_isScanning || m_isPurging)
        m_deps.modules->setInactive(BrimvelModule::purge);
}

const QList<QByteArray>& PurgeViewModel::rowRoles()
{
    // These names are the keys row() fills in, and "artifactID" is the key given to the rows model
    // in the constructor.
    static const QList<QByteArray> roles{"artifactID", "projectName",  "projectPath", "shownProjectPath",
                                         "artifactName", "artifactPath", "shownPath", "size",
                                         "sizeText",   "isSelected",   "icon",        "note"};
    return roles;
}

QString PurgeViewModel::purgeResultText() const
{
    // No result and a result of 0 bytes differ: the first gives empty text, the second is written
    // out as a size.
    return m_purgeResult ? ByteCount::fileStyle(*m_purgeResult) : QString();
}

QString PurgeViewModel::purgeResultLine() const
{
    if (!m_purgeResult)
        return {};
    // The special cases come first. This sentence already tells the whole outcome, so no size is
    // put beside it.
    if (!m_purgeKeptOnly.isEmpty())
        return m_purgeKeptOnly;
    // A folder found gone freed nothing: when nothing else moved, that is all there is to say.
    if (m_purgeMoved == 0 && !m_purgeGone.isEmpty())
        return m_purgeGone;
    // What it moved lies in the Trash: it is said moved there, never freed.
    const QString moved = tr("%1 moved to the Trash").arg(ByteCount::fileStyle(*m_purgeResult));
    // The sentence about what was moved has no full stop of its own, so one is added before the
    // second.
    return m_purgeGone.isEmpty() ? moved : moved + QStringLiteral(". ") + m_purgeGone;
}

quint64 PurgeViewModel::totalSelected() const
{
    quint64 total = 0;
    for (const ProjectArtifact& artifact : m_artifacts) {
        if (artifact.isSelected)
            total += artifact.size;
    }
    return total;
}

int PurgeViewModel::selectedCount() const
{
    return int(std::count_if(m_artifacts.begin(), m_artifacts.end(),
                             [](const ProjectArtifact& artifact) { return artifact.isSelected; }));
}

quint64 PurgeViewModel::totalFound() const
{
    quint64 total = 0;
    for (const ProjectArtifact& artifact : m_artifacts)
        total += artifact.size;
    return total;
}

QList<PurgeRoom::ArtifactGroup> PurgeViewModel::groupedArtifacts() const
{
    return PurgeRoom::groupedArtifacts(m_artifacts);
}

int PurgeViewModel::projectCount() const
{
    // Counted by path, not by name: two projects called "app" in different folders are two.
    QSet<QString> projects;
    for (const ProjectArtifact& artifact : m_artifacts)
        projects.insert(artifact.projectPath);
    return int(projects.size());
}

QString PurgeViewModel::totalSelectedText() const
{
    return ByteCount::fileStyle(totalSelected());
}

QString PurgeViewModel::totalFoundText() const
{
    return ByteCount::fileStyle(totalFound());
}

bool PurgeViewModel::canPurge() const
{
    // The test is on bytes, not on the number selected: a selection whose sizes add up to 0 gives
    // false.
    return totalSelected() > 0 && !m_isPurging && !m_isScanning;
}

QVariantMap PurgeViewModel::row(const ProjectArtifact& artifact) const
{
    // The note is looked up by path, which is how purge() files the failures; an artifact without
    // one gets empty text.
    return {
        {QStringLiteral("artifactID"), artifact.id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("projectName"), artifact.projectName},
        {QStringLiteral("projectPath"), artifact.projectPath},
        {QStringLiteral("shownProjectPath"), DisplayText::path(artifact.projectPath, PathRoots::current())},
        {QStringLiteral("artifactName"), artifact.artifactName},
        {QStringLiteral("artifactPath"), artifact.artifactPath},
        {QStringLiteral("shownPath"), DisplayText::path(artifact.artifactPath, PathRoots::current())},
        {QStringLiteral("size"), artifact.size},
        {QStringLiteral("sizeText"), ByteCount::fileStyle(artifact.size)},
        {QStringLiteral("isSelected"), artifact.isSelected},
        {QStringLiteral("icon"), PurgeRoom::iconForArtifact(artifact.artifactName)},
        {QStringLiteral("note"), m_leftBehind.value(artifact.artifactPath)},
    };
}

// Rows follow the grouped order, not that of m_artifacts, and m_rowOfArtifact links the two by id.
// With A/build 5, B/dist 4 and A/target 2 in the list, project A totals 7, so the rows are
// A/build, A/target, B/dist: B/dist is at index 1 in the list but in row 2.
void PurgeViewModel::rebuildRows()
{
    QList<QVariantMap> rows;
    rows.reserve(m_artifacts.size());
    m_rowOfArtifact.clear();
    for (const PurgeRoom::ArtifactGroup& group : groupedArtifacts()) {
        for (const ProjectArtifact& artifact : group.items) {
            // Before the append, the size is the number of the row about to be added.
            m_rowOfArtifact.insert(artifact.id, rows.size());
            rows.append(row(artifact));
        }
    }
    m_rows->setRows(rows);
}

void PurgeViewModel::setArtifacts(QList<ProjectArtifact> artifacts)
{
    m_artifacts = std::move(artifacts);
    rebuildRows();
    emit changed();
}

void PurgeViewModel::forgetRemoved(const RemovedItems& removed)
{
    // The walk may already have passed a folder that is removed now, so removals are added up here
    // and taken out of the finds when the scan ends.
    if (m_isScanning)
        m_removedDuringScan = m_removedDuringScan.joined(removed);
    // Works on a copy, so that the rows are rebuilt and the change signalled only when something
    // was dropped or shrunk.
    QList<ProjectArtifact> artifacts = m_artifacts;
    if (removed.dropAndShrink(artifacts, [](const ProjectArtifact& artifact) -> const QString& { return artifact.artifactPath; },
                              [](ProjectArtifact& artifact) -> quint64& { return artifact.size; }))
        setArtifacts(std::move(artifacts));
}

namespace {

} // namespace

void PurgeViewModel::forgetProtected(const ProtectedCover& cover)
{
    // A purge of this room's own is followed by a scan, which reads the protected paths.
    if (m_isPurging)
        return;
    // A later cover replaces the earlier one, where removals are joined.
    if (m_isScanning)
        m_protectedDuringScan = cover;
    QList<ProjectArtifact> artifacts = m_artifacts;
    const auto kept = [&cover](const ProjectArtifact& artifact) { return ProjectPurger::keeps(artifact, cover); };
    if (artifacts.removeIf(kept) > 0)
        setArtifacts(std::move(artifacts));
}

// Takes an index into m_artifacts, which must be in range, and rewrites just the row that shows
// it. It does not emit changed(): the callers do so once, after their last call.
void PurgeViewModel::setSelected(qsizetype index, bool selected)
{
    ProjectArtifact& artifact = m_artifacts[index];
    artifact.isSelected = selected;
    const qsizetype row = m_rowOfArtifact.value(artifact.id, -1);
    if (row >= 0)
        m_rows->setRow(row, this->row(artifact));
}

QCoro::Task<> PurgeViewModel::scan()
{
    if (m_isScanning)
        co_return;
    // The view model can be destroyed while the coroutine is suspended; this pointer tells so
    // afterwards, and no member may be used before it is checked.
    const QPointer<PurgeViewModel> self(this);
    // The flags and the last purge's results are reset before setArtifacts() signals, so a handler
    // sees an empty list with a scan going and nothing left of the old outcome. For the same
    // reason purge() sets its results after its scan.
    m_isScanning = true;
    m_scanComplete = false;
    m_purgeResult.reset();
    m_purgeNote.reset();
    m_purgeGone.clear();
    m_purgeKeptOnly.clear();
    m_purgeMoved = 0;
    m_purgeFailed = 0;
    m_leftBehind.clear();
    m_removedDuringScan = {};
    m_protectedDuringScan.reset();
    setArtifacts({});
    m_deps.modules->setActive(BrimvelModule::purge);

    // Set to zero before the worker starts; later it would wipe out finds already counted.
    m_found->store(0);
    m_shownFound = 0;
    emit foundSoFarChanged();
    m_progressTimer.start();
    // When the protected paths cannot be read, the scan goes on with the list read last. A purge
    // is stricter and stops.
    if (std::optional<QStringList> read = m_deps.whitelist())
        m_protectedRead = std::move(*read);
    // The arguments are evaluated here, on the calling thread, and copied into the task: a setting
    // changed during the walk does not alter the walk itself.
    auto future = QtConcurrent::run(&WorkPool::shared(),
        &scanWith, m_deps.purger, m_deps.scanPaths(), m_protectedRead, m_found);
    QList<ProjectArtifact> found = co_await future;
    if (!self)
        co_return;
    m_progressTimer.stop();

    // What a room removed while the walk ran is not listed again.
    m_removedDuringScan.dropCovered(found, [](const ProjectArtifact& artifact) -> const QString& {
        return artifact.artifactPath;
    });
    m_removedDuringScan = {};
    // Nor what the protected paths came to keep while it ran (the settings read at last).
    if (m_protectedDuringScan) {
        const ProtectedCover& cover = *m_protectedDuringScan;
        found.removeIf([&cover](const ProjectArtifact& artifact) { return ProjectPurger::keeps(artifact, cover); });
    }
    m_protectedDuringScan.reset();
    // Both flags change before setArtifacts() signals, so the finished list and the end of the
    // scan are seen together.
    m_isScanning = false;
    m_scanComplete = true;
    setArtifacts(std::move(found));
    m_deps.modules->setInactive(BrimvelModule::purge);
}

QCoro::Task<> PurgeViewModel::purge()
{
    // A purge works from the list, which a scan empties and fills again, so the two are not
    // started over each other here.
    if (m_isScanning || m_isPurging)
        co_return;
    // A sentence from the hold means that removals are held: it becomes the note shown, and
    // nothing has been marked busy yet that would need undoing.
    if (const std::optional<QString> held = m_deps.hold->sentence()) {
        m_heldNote = *held;
        emit changed();
        co_return;
    }
    const QPointer<PurgeViewModel> self(this);
    m_heldNote.clear();
    m_isPurging = true;
    emit changed();
    m_deps.modules->setActive(BrimvelModule::purge);

    // What is protected now (also by another instance since the scan) stays; protected
    // paths that cannot be read just then hold the purge.
    const std::optional<QStringList> read = m_deps.whitelist();
    // By now the room is marked as purging, so this way out has to take back both the flag and the
    // module's active mark.
    if (!read) {
        m_heldNote = m_deps.hold->unreadSentence();
        m_isPurging = false;
        emit changed();
        m_deps.modules->setInactive(BrimvelModule::purge);
        co_return;
    }
    // Kept as the list a later scan falls back on if its own reading fails.
    m_protectedRead = *read;
    const ProtectedCover cover(*read);
    QList<ProjectArtifact> selected;
    qsizetype kept = 0;
    RemovalText::KeptItem keptItem;  // the first kept
    for (const ProjectArtifact& artifact : std::as_const(m_artifacts)) {
        if (!artifact.isSelected)
            continue;
        if (ProjectPurger::keeps(artifact, cover)) {
            // The flag is true when neither the text prefix nor covers() accounts for the
            // artifact, though keeps() holds it back. Only the first one kept is described; the
            // rest are counted.
            if (kept++ == 0)
                keptItem = {artifact.artifactName, !ProtectedPaths::hasTextPrefix(artifact.artifactPath, cover.paths())
                                                       && !cover.covers(artifact.artifactPath)};
            continue;
        }
        selected.append(artifact);
    }
    // Copied out of m_deps before the coroutine suspends, because the notice is used after it even
    // if the view model is gone.
    RemovalNotice* const notice = m_deps.notice;
    // With every selected artifact kept, this list is empty; the purge still runs through, so the
    // outcome is logged and told.
    auto future = QtConcurrent::run(&WorkPool::shared(), &purgeWith, m_deps.purger, selected);
    const ProjectPurger::PurgeResult result = co_await future;
    // Told before the check on self: the folders have left their place whether or not this room
    // still exists.
    notice->tell(RemovedItems(result.left));
    if (!self)
        co_return;

    const quint64 freed = result.trashed.bytesFreed;
    std::optional<QString> note;
    QString logResult = QStringLiteral("Success");
    if (!result.failed.isEmpty()) {
        logResult = QStringLiteral("Failed: ") + failureSummary(result, selected.size());
        note = failureNote(result.failed.size());
    }
    // Failures and kept folders can occur in one purge; their sentences are then joined, failures
    // first.
    if (kept > 0)
        note = note ? *note + u' ' + RemovalText::protectedKept(int(kept)) : RemovalText::protectedKept(int(kept));
    // What was gone already freed nothing and was not purged: it is said apart from what
    // moved, and the log counts only the folders the purge came to and found.
    const QString gone = RemovalText::alreadyGone(result.gone, result.goneName);
    // Kept artifacts never entered selected, so they are not subtracted: of 10 chosen with 1 kept,
    // 9 were taken; with 2 failed and 1 gone, 6 moved.
    const int moved = int(selected.size() - result.failed.size()) - result.gone;
    logResult = RemovalText::withGone(logResult, moved, int(result.failed.size()), result.gone, result.goneName);
    logResult = RemovalText::withKept(logResult, moved, int(result.failed.size()), result.gone, int(kept), keptItem);
    // Its count is what it moved: a folder it could not move was not purged either.
    m_deps.logger->log(QStringLiteral("Purge"), QStringLiteral("Purged"), quint64(moved), freed, logResult);

    // Cleared before the scan, because forgetProtected() ignores changes while a purge is marked,
    // and one that arrives during the scan has to be noted.
    m_isPurging = false;
    emit changed();
    m_deps.modules->setInactive(BrimvelModule::purge);

    // The scan resets the result members, so until it is done the outcome lives only in this
    // coroutine's locals.
    co_await scan();
    if (!self)
        co_return;
    m_purgeResult = freed;
    // Protection was all the purge came to: said as that, never as bytes freed.
    const bool keptOnly = kept > 0 && moved == 0 && result.gone == 0 && result.failed.isEmpty();
    // When protection is the whole story, purgeResultLine() gives the sentence, and a note would
    // say it twice.
    m_purgeNote = keptOnly ? std::nullopt : note;
    m_purgeKeptOnly = keptOnly ? RemovalText::protectedOnly(int(kept), keptItem) : QString();
    m_purgeGone = gone;
    m_purgeMoved = moved;
    m_purgeFailed = int(result.failed.size());
    // Each folder it could not move is marked on its row, listed again by the scan, with why.
    for (const ProjectPurger::PurgeResult::Failed& failed : result.failed)
        m_leftBehind.insert(failed.path, leftBehindNote(failed.failure.localizedDescription));
    // The scan built its rows before these notes were filed, so they are built again to carry
    // them.
    if (!m_leftBehind.isEmpty())
        rebuildRows();
    emit changed();
    // Sent last, when the row it points to exists and has its note.
    if (const int row = leftBehindRow(); row >= 0)
        emit leftBehindShown(row);
}

// Searches for the smallest row number, since the first match in m_artifacts need not be the
// topmost row. Gives -1 when no folder was left behind or none of them is listed now.
int PurgeViewModel::leftBehindRow() const
{
    if (m_leftBehind.isEmpty())
        return -1;
    qsizetype first = -1;
    for (const ProjectArtifact& artifact : m_artifacts) {
        const qsizetype row = m_leftBehind.contains(artifact.artifactPath) ? m_rowOfArtifact.value(artifact.id, -1) : -1;
        if (row >= 0 && (first < 0 || row < first))
            first = row;
    }
    return int(first);
}

void PurgeViewModel::startScan()
{
    // The task is not awaited: a QCoro task starts at once and runs on after its handle is
    // dropped.
    scan();
}

void PurgeViewModel::startPurge()
{
    purge();
}

void PurgeViewModel::toggleArtifact(const QString& id)
{
    // An id that matches no artifact, such as one from a list since replaced, changes nothing and
    // sends no signal.
    const QUuid uuid = QUuid::fromString(id);
    for (qsizetype index = 0; index < m_artifacts.size(); ++index) {
        if (m_artifacts.at(index).id == uuid) {
            setSelected(index, !m_artifacts.at(index).isSelected);
            emit changed();
            return;
        }
    }
}

void PurgeViewModel::selectAll()
{
    // Goes through setSelected() for each artifact, so rows are updated in place, and signals once
    // at the end.
    for (qsizetype index = 0; index < m_artifacts.size(); ++index)
        setSelected(index, true);
    emit changed();
}

void PurgeViewModel::deselectAll()
{
    for (qsizetype index = 0; index < m_artifacts.size(); ++index)
        setSelected(index, false);
    emit changed();
}

QString PurgeViewModel::foundSoFarText(int folders)
{
    return DisplayText::counted(folders, tr("%1 folder found so far"), tr("%1 folders found so far"));
}

QString PurgeViewModel::projectCountText(int projects)
{
    return DisplayText::counted(projects, tr("%1 project"), tr("%1 projects"));
}

QString PurgeViewModel::selectionCountText(int selected, int total)
{
    // The total takes %1 and decides between singular and plural, so the selected number goes into
    // %2 afterwards: 2 and 5 give "2 of 5 artifacts".
    return DisplayText::counted(total, tr("%2 of %1 artifact"), tr("%2 of %1 artifacts")).arg(selected);
}

QString PurgeViewModel::confirmMessage(int artifacts, const QString& bytes)
{
    // The size comes already formatted and fills %2 once the count has taken %1.
    return DisplayText::counted(artifacts, tr("This will move %1 artifact totaling %2 to Trash."),
                                tr("This will move %1 artifacts totaling %2 to Trash."))
        .arg(bytes);
}

QString PurgeViewModel::failureNote(qsizetype failed)
{
    return DisplayText::counted(failed, tr("%1 folder couldn't be moved to the Trash."),
                                tr("%1 folders couldn't be moved to the Trash."));
}

QString PurgeViewModel::removalHold() const
{
    return m_deps.hold->sentence().value_or(QString());
}

QString PurgeViewModel::leftBehindNote(const QString& why)
{
    return tr("Couldn't be moved to the Trash: %1").arg(why);
}

QString PurgeViewModel::failureCount(qsizetype failed, qsizetype taken)
{
    // The wording follows the number taken, not the number failed: 1 of 3 gives "1 of 3 folders".
    return DisplayText::counted(taken, tr("%2 of %1 folder couldn't be moved to the Trash"),
                                tr("%2 of %1 folders couldn't be moved to the Trash"))
        .arg(failed);
}
