#include "cleaning/CleanViewModel.h"

#include "cleaning/JunkCategoryNames.h"
#include "cleaning/JunkClassifier.h"
#include "platform/WorkPool.h"
#include "shared/AppSettings.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"
#include "shared/RemovalHold.h"
#include "shared/RemovalText.h"

#include <QCoroFuture>
#include <QLocale>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

CleanViewModel::CleanViewModel(QObject* parent) : CleanViewModel(Deps{}, parent) {}

CleanViewModel::CleanViewModel(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.engine)
        m_deps.engine = std::make_shared<CleanupEngine>();
    if (!m_deps.whitelist)
        m_deps.whitelist = [] { return AppSettings::shared().protectedPathsNow(); };
    if (!m_deps.hold)
        m_deps.hold = &RemovalHold::shared();
    if (!m_deps.table)
        m_deps.table = [] { return CleanupEngine::categoryDefinitions(); };
    if (!m_deps.logger)
        m_deps.logger = &OperationLogger::shared();
    if (!m_deps.modules)
        m_deps.modules = &ModuleStateManager::shared();
    if (!m_deps.notice)
        m_deps.notice = &RemovalNotice::shared();
    m_poll.setInterval(150);
    connect(&m_poll, &QTimer::timeout, this, &CleanViewModel::poll);
    connect(m_deps.notice, &RemovalNotice::itemsRemoved, this, &CleanViewModel::forgetRemoved);
    if (!m_deps.protectedPaths)
        m_deps.protectedPaths = &ProtectedPathsNotice::shared();
    connect(m_deps.protectedPaths, &ProtectedPathsNotice::protectedPathsChanged, this,
            &CleanViewModel::forgetProtected);
    connect(m_deps.hold, &RemovalHold::changed, this, [this] {
        m_heldNote = m_deps.hold->follow(m_heldNote);
        emit changed();
    });
}

namespace {

// Drops what `drop` takes from each category's items, and the categories left empty; true
// when anything changed.
template <typename Drop>
bool dropFrom(QList<CleanupCategory>& categories, Drop drop)
{
    bool changed = false;
    for (CleanupCategory& category : categories)
        changed = drop(category.items) || changed;
    if (changed)
        categories.removeIf([](const CleanupCategory& category) { return category.items.isEmpty(); });
    return changed;
}

// The covered items.
bool dropFrom(QList<CleanupCategory>& categories, const RemovedItems& removed, bool shrink)
{
    return dropFrom(categories, [&](CleanupItems& items) { return items.forgetRemoved(removed, shrink); });
}

// What the protected paths keep.
bool dropFrom(QList<CleanupCategory>& categories, const ProtectedCover& cover)
{
    return dropFrom(categories, [&](CleanupItems& items) { return items.forgetKept(cover); });
}

} // namespace

void CleanViewModel::forgetRemoved(const RemovedItems& removed)
{
    // A clean of this room's own is followed by a rescan, which lists what is left; going
    // through every listed item first would only hold the window.
    if (m_isCleaning)
        return;
    trashMayHaveChanged();
    if (m_isScanning)
        m_removedDuringScan = m_removedDuringScan.joined(removed);
    if (!dropFrom(m_categories, removed, true))
        return;
    m_model.reset(m_categories);
    emit changed();
}

void CleanViewModel::forgetProtected(const ProtectedCover& cover)
{
    // A clean of this room's own is followed by a rescan, which reads the protected paths.
    if (m_isCleaning)
        return;
    if (m_isScanning)
        m_protectedDuringScan = cover;
    if (!dropFrom(m_categories, cover))
        return;
    m_model.reset(m_categories);
    emit changed();
}

void CleanViewModel::trashMayHaveChanged()
{
    m_trashStale = true;
    if (!m_relistingTrash && m_scanComplete && !m_isScanning && !m_isCleaning)
        relistTrash();
}

QCoro::Task<> CleanViewModel::relistTrash()
{
    const QPointer<CleanViewModel> self(this);
    m_relistingTrash = true;
    while (m_trashStale && m_scanComplete && !m_isScanning && !m_isCleaning) {
        m_trashStale = false;
        const std::shared_ptr<CleanupEngine> engine = m_deps.engine;
        const QStringList whitelist = m_protectedRead;
        const std::function<QList<CleanupEngine::CategoryDef>()> table = m_deps.table;
        const quint64 listedBefore = m_trashListed;
        auto listing = QtConcurrent::run(&WorkPool::shared(), [engine, whitelist, table] {
            QList<CleanupEngine::CategoryDef> defs = table();
            defs.removeIf([](const CleanupEngine::CategoryDef& def) { return def.name != JunkCategoryNames::trash; });
            return defs.isEmpty() ? std::optional<QList<CleanupCategory>>()
                                  : std::optional<QList<CleanupCategory>>(engine->listedScan(whitelist, defs));
        });
        const std::optional<QList<CleanupCategory>> found = co_await listing;
        if (!self)
            co_return;
        // A scan or clean that began meanwhile lists the Trash itself.
        if (!found || !m_scanComplete || m_isScanning || m_isCleaning)
            break;
        // A scan that listed it since this listing began (after a clean that deleted from
        // it) is newer: it stays.
        if (m_trashListed != listedBefore)
            continue;
        takeTrash(*found);
    }
    m_relistingTrash = false;
}

void CleanViewModel::takeTrash(QList<CleanupCategory> found)
{
    ++m_trashListed;
    const auto shown = std::find_if(m_categories.begin(), m_categories.end(), [](const CleanupCategory& category) {
        return category.name == JunkCategoryNames::trash;
    });
    if (found.isEmpty()) {
        if (shown == m_categories.end())
            return;
        m_categories.erase(shown);
    } else if (shown != m_categories.end()) {
        CleanupCategory& category = found.first();
        category.id = shown->id;
        category.isSelected = shown->isSelected;
        *shown = std::move(category);
    } else {
        // Never offered ticked: what lies in the Trash is deleted for good.
        CleanupCategory& category = found.first();
        category.isSelected = false;
        const quint64 size = category.totalSize();
        const auto before = std::find_if(m_categories.begin(), m_categories.end(),
                                         [size](const CleanupCategory& other) { return other.totalSize() < size; });
        m_categories.insert(before, std::move(category));
    }
    m_model.reset(m_categories);
    emit changed();
}

CleanViewModel::~CleanViewModel()
{
    if (m_isScanning || m_isCleaning)
        m_deps.modules->setInactive(BrimvelModule::clean);
}

quint64 CleanViewModel::totalFound() const
{
    quint64 total = 0;
    for (const CleanupCategory& category : m_categories)
        total += category.totalSize();
    return total;
}

quint64 CleanViewModel::totalSelected() const
{
    quint64 total = 0;
    for (const CleanupCategory& category : m_categories)
        total += category.isSelected ? category.totalSize() : 0;
    return total;
}

int CleanViewModel::selectedCount() const
{
    return int(std::count_if(m_categories.begin(), m_categories.end(),
                             [](const CleanupCategory& category) { return category.isSelected; }));
}

QString CleanViewModel::cleanResultText() const
{
    if (!m_cleanResult)
        return {};
    // What a clean deleted for good is said apart from what it moved, with what it could
    // not move or delete and what the Trash still holds (the Trash's own entries it could
    // not delete among them). This room never empties the Trash after a clean: what it
    // moved lies there, and is said so.
    if (m_removedCount == 0 && m_failedCount > 0) {
        // Nothing went: said as the failure it is.
        const QString failed = RemovalText::removedNothing(m_failedCount, m_trash.failedDeletes, m_firstError);
        return m_keptText.isEmpty() ? failed : failed + u' ' + m_keptText;
    }
    const int notMoved = m_failedCount - m_trash.failedDeletes;
    // The Trash was to be emptied and nothing of it went: said beside what the clean moved.
    if (m_trash.deletedNoneAsked())
        return RemovalText::deletedNoneAsked(m_trash, notMoved, {m_keptText});
    QStringList sentences{RemovalText::couldNotMove(notMoved), RemovalText::notDeleted(m_trash),
                          m_trash.deletedItems > 0 ? RemovalText::trashAfter(m_trash) : QString(), m_keptText};
    sentences.removeAll(QString());
    const QString split = m_trash.deletedItems + m_trash.movedItems > 0
                              ? RemovalText::deletedAndMoved(m_trash)
                              : tr("%1 freed").arg(ByteCount::fileStyle(*m_cleanResult));
    return sentences.isEmpty() ? split : split + QStringLiteral(". ") + sentences.join(u' ');
}

QString CleanViewModel::removalHold() const
{
    return m_deps.hold->sentence().value_or(QString());
}

QString CleanViewModel::totalSelectedText() const
{
    return tr("Selected: %1").arg(ByteCount::fileStyle(totalSelected()));
}

QString CleanViewModel::subtitle() const
{
    if (m_cleanResult)
        return cleanResultText();
    if (m_scanComplete && !m_categories.isEmpty())
        return tr("%1 of junk found").arg(ByteCount::fileStyle(totalFound()));
    return tr("Scan your Mac for junk files");
}

QString CleanViewModel::selectionCountText() const
{
    return selectionCountText(selectedCount(), categoryCount());
}

QString CleanViewModel::selectionCountText(int selected, int total)
{
    return DisplayText::counted(total, tr("%2 of %1 category"), tr("%2 of %1 categories")).arg(selected);
}

QString CleanViewModel::confirmSentence(const QString& bytes, int categories)
{
    return DisplayText::counted(categories, tr("This will move %2 from %1 category to Trash."),
                                tr("This will move %2 from %1 categories to Trash."))
        .arg(bytes);
}

QString CleanViewModel::cleaningProgressText(quint64 done, quint64 total, const QLocale& locale)
{
    return DisplayText::counted(qint64(total), tr("%2 of %1 item"), tr("%2 of %1 items"), locale).arg(locale.toString(done));
}

QString CleanViewModel::scanningProgressText(quint64 files, quint64 bytes, const QLocale& locale)
{
    return DisplayText::counted(qint64(files), tr("%1 file \u00b7 %2"), tr("%1 files \u00b7 %2"), locale)
        .arg(ByteCount::fileStyle(bytes));
}

const CleanupCategory* CleanViewModel::tickedTrash() const
{
    for (const CleanupCategory& category : m_categories) {
        if (category.isSelected && category.name == JunkCategoryNames::trash)
            return &category;
    }
    return nullptr;
}

QString CleanViewModel::confirmTitle() const
{
    // What the Trash holds is deleted for good, not moved: the question says so first.
    if (!tickedTrash())
        return tr("Confirm Cleanup");
    return selectedCount() == 1 ? tr("Empty the Trash?") : tr("Empty the Trash and Clean?");
}

QString CleanViewModel::confirmMessage() const
{
    const CleanupCategory* trash = tickedTrash();
    if (!trash)
        return confirmSentence(ByteCount::fileStyle(totalSelected()), selectedCount());
    const QString deleted = ByteCount::fileStyle(trash->totalSize());
    const qsizetype entries = trash->items.size();
    if (selectedCount() == 1)
        return emptySentence(entries, deleted);
    return emptyAndMoveSentence(entries, deleted, ByteCount::fileStyle(totalSelected() - trash->totalSize()),
                                selectedCount() - 1);
}

QString CleanViewModel::confirmLabel() const
{
    if (!tickedTrash())
        return tr("Clean");
    return selectedCount() == 1 ? tr("Empty Trash") : tr("Empty and Clean");
}

QString CleanViewModel::emptySentence(qsizetype entries, const QString& bytes)
{
    return DisplayText::counted(entries, tr("This will delete the %1 item in the Trash (%2) for good. It cannot be put back."),
                                tr("This will delete the %1 items in the Trash (%2) for good. They cannot be put back."))
        .arg(bytes);
}

QString CleanViewModel::emptyAndMoveSentence(qsizetype entries, const QString& deleted, const QString& moved,
                                             int categories)
{
    const QString inTrash = DisplayText::counted(entries, tr("the %1 item in the Trash"), tr("the %1 items in the Trash"));
    const QString from = DisplayText::counted(categories, tr("%1 category"), tr("%1 categories"));
    return tr("This will delete %1 (%2) for good and move %3 from %4 to Trash. What is deleted cannot be put back.")
        .arg(inTrash, deleted, moved, from);
}

void CleanViewModel::setBusy(bool busy)
{
    if (busy) {
        m_deps.modules->setActive(BrimvelModule::clean);
        m_counters->reset();
        m_poll.start();
    } else {
        m_deps.modules->setInactive(BrimvelModule::clean);
        m_poll.stop();
        if (!m_progressText.isEmpty()) {
            m_progressText.clear();
            emit progressChanged();
        }
    }
}

void CleanViewModel::poll()
{
    const quint64 items = m_counters->items.load(std::memory_order_relaxed);
    const quint64 bytes = m_counters->bytes.load(std::memory_order_relaxed);
    const quint64 total = m_counters->total.load(std::memory_order_relaxed);
    QString text;
    if (m_isCleaning && total > 0)
        text = cleaningProgressText(items, total);
    else if (items > 0)
        text = scanningProgressText(items, bytes);
    if (text != m_progressText) {
        m_progressText = text;
        emit progressChanged();
    }
}

QCoro::Task<> CleanViewModel::scan()
{
    return runScan(false);
}

QCoro::Task<> CleanViewModel::runScan(bool keepResult)
{
    const QPointer<CleanViewModel> self(this);
    m_isScanning = true;
    m_scanComplete = false;
    if (!keepResult) {
        m_cleanResult.reset();
        m_trash = {};
        m_keptText.clear();
        m_removedCount = 0;
        m_failedCount = 0;
        m_firstError.clear();
    }
    m_removedDuringScan = {};
    m_protectedDuringScan.reset();
    m_trashStale = false;  // the scan lists the Trash
    m_categories.clear();
    m_model.reset(m_categories);
    setBusy(true);
    emit changed();

    const std::shared_ptr<CleanupEngine> engine = m_deps.engine;
    if (std::optional<QStringList> read = m_deps.whitelist())
        m_protectedRead = std::move(*read);
    const QStringList whitelist = m_protectedRead;
    const std::function<QList<CleanupEngine::CategoryDef>()> table = m_deps.table;
    const std::shared_ptr<ScanCounters> counters = m_counters;
    auto work = QtConcurrent::run(&WorkPool::shared(), [engine, whitelist, table, counters] {
        return engine->listedScan(whitelist, table(), counters.get());
    });
    QList<CleanupCategory> found = co_await work;
    if (!self)
        co_return;

    // What a room removed while the walks ran is not listed again.
    dropFrom(found, m_removedDuringScan, false);
    m_removedDuringScan = {};
    // Nor what the protected paths came to keep while they ran (the settings read at last).
    if (m_protectedDuringScan)
        dropFrom(found, *m_protectedDuringScan);
    m_protectedDuringScan.reset();
    m_categories = std::move(found);
    ++m_trashListed;
    // What is risky to take in bulk starts unticked after every scan: the Trash (deleted
    // for good, and right after a clean it holds what this room just moved), device
    // backups and the other categories never offered as safe.
    for (CleanupCategory& category : m_categories)
        category.isSelected = category.isSelected && !JunkClassifier::neverSafe(category.name);
    m_model.reset(m_categories);
    m_isScanning = false;
    m_scanComplete = true;
    setBusy(false);
    emit changed();
    // A removal heard while the walks ran may have moved things to the Trash after its walk.
    if (m_trashStale)
        trashMayHaveChanged();
}

QCoro::Task<> CleanViewModel::clean()
{
    if (const std::optional<QString> held = m_deps.hold->sentence()) {
        // A refusal, not a result: said apart, never as what a clean freed.
        m_heldNote = *held;
        emit changed();
        co_return;
    }
    const QPointer<CleanViewModel> self(this);
    m_heldNote.clear();
    m_isCleaning = true;
    setBusy(true);
    emit changed();

    // What is protected now (also by another instance since the scan) stays; protected
    // paths that cannot be read just then hold the clean.
    const std::optional<QStringList> read = m_deps.whitelist();
    if (!read) {
        m_heldNote = m_deps.hold->unreadSentence();
        m_isCleaning = false;
        setBusy(false);
        emit changed();
        co_return;
    }
    m_protectedRead = *read;
    const QStringList whitelist = *read;
    const std::shared_ptr<CleanupEngine> engine = m_deps.engine;
    const QList<CleanupCategory> categories = m_categories;
    const std::shared_ptr<ScanCounters> counters = m_counters;
    RemovalNotice* const notice = m_deps.notice;
    // What left is put in order for the other rooms off the main thread too: a clean of
    // many thousand files would otherwise hold the window while it is sorted.
    auto work = QtConcurrent::run(&WorkPool::shared(), [engine, categories, counters, whitelist] {
        CleanupEngine::CleanReport report = engine->clean(categories, counters.get(), whitelist);
        RemovedItems left(report.left);
        return std::pair{std::move(report), std::move(left)};
    });
    const auto [report, left] = co_await work;
    notice->tell(left);
    if (!self)
        co_return;

    // A file gone from a chosen category since the scan is passed over: the user never
    // saw it by name, and it freed nothing.
    m_cleanResult = report.result.bytesFreed;
    m_trash = report.trash;
    m_removedCount = report.moved + report.deleted;
    m_failedCount = report.failed;
    m_firstError = report.firstError;
    m_keptText = RemovalText::protectedKept(report.kept);
    const QString result = RemovalText::withTrash(
        RemovalText::logResult(report.failed, report.attempted, report.firstError, report.trash), report.trash);
    m_deps.logger->log(QStringLiteral("Clean"), QStringLiteral("Cleaned"), report.moved + report.deleted,
                       report.result.bytesFreed,
                       RemovalText::withKept(result, int(report.moved + report.deleted), report.failed, 0, report.kept));
    m_isCleaning = false;
    setBusy(false);
    emit changed();
    co_await runScan(true);
}

void CleanViewModel::toggleCategory(int row)
{
    if (row < 0 || row >= m_categories.size())
        return;
    CleanupCategory& category = m_categories[row];
    category.isSelected = !category.isSelected;
    m_model.setSelected(row, category.isSelected);
    emit changed();
}

void CleanViewModel::toggleCategory(const QUuid& id)
{
    for (qsizetype row = 0; row < m_categories.size(); ++row) {
        if (m_categories.at(row).id == id) {
            toggleCategory(int(row));
            return;
        }
    }
}
