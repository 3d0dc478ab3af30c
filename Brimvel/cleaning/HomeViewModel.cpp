/*
 * Turns the clean core's state into the texts, figures and flags a QML room binds to, and hands
 * the user's actions back to the core. The core calls onChange, and follow() compares its state
 * with the copy in m_state; only a real difference refreshes the copy and the review list and
 * emits the signals. Texts are computed on each read, from that copy and, for some, from the core
 * directly. A removal takes two steps: a request notes an intent with the core, and confirmTrash()
 * later carries out the intent it finds in the copied state.
 */
#include "cleaning/HomeViewModel.h"

#include "cleaning/CleanupCategoryIcon.h"
#include "platform/FileReveal.h"
#include "shared/ActivityStore.h"
#include "shared/AppSettings.h"
#include "shared/ByteCount.h"
#include "shared/DisplayText.h"
#include "shared/FDAChecker.h"

#include <QPointer>

#include <algorithm>

namespace {

CleanCore::Deps productionDeps()
{
    // The shared objects are looked up when the core calls these functions, not while the
    // dependencies are put together.
    CleanCore::Deps deps;
    deps.activity = [] { return &ActivityStore::shared().log(); };
    deps.isFDAGranted = [] { return FDAChecker::shared().isGranted(); };
    deps.recordsScanDate = true;
    return deps;
}

// Walks the review items rather than the ids, so the result keeps the list's order and an id that
// matches no item is dropped without a word.
QList<JunkCandidate> chosen(const CleanState& state, const QSet<QUuid>& ids)
{
    QList<JunkCandidate> result;
    for (const JunkCandidate& candidate : state.reviewItems) {
        if (ids.contains(candidate.id))
            result.append(candidate);
    }
    return result;
}

} // namespace

HomeViewModel::HomeViewModel(QObject* parent) : HomeViewModel(productionDeps(), parent) {}

HomeViewModel::HomeViewModel(CleanCore::Deps deps, QObject* parent)
    : QObject(parent), m_core(std::make_unique<CleanCore>(std::move(deps)))
{
    // The first copy is taken by hand: onChange is not set yet, and follow() tells only of later
    // differences.
    m_state = m_core->state();
    m_review.setItems(m_state.reviewItems);
    // onChange is a plain function, which Qt does not disconnect when its receiver goes, so it
    // holds a guarded pointer instead of a bare `this`.
    const QPointer<HomeViewModel> self(this);
    m_core->onChange = [self] {
        if (self)
            self->follow();
    };
    connect(m_core.get(), &CleanCore::removalHoldChanged, this, &HomeViewModel::removalHoldChanged);
    connect(&m_review, &ReviewListModel::selectionChanged, this, &HomeViewModel::reviewActionChanged);
}

HomeViewModel::~HomeViewModel()
{
    // The guarded pointer turns null only in ~QObject(), after the members are destroyed. m_core
    // is declared first and so goes last of them; a change told during its destruction would
    // otherwise run follow() on an m_state and m_review that are already gone.
    m_core->onChange = nullptr;
}

// The copy and the review list are both replaced before the first signal, so a slot that reads
// several properties finds them in agreement. The confirmation and the review button are told of
// too, since their words are drawn from the same state.
void HomeViewModel::follow()
{
    CleanState next = m_core->state();
    if (next == m_state)
        return;
    m_state = std::move(next);
    m_review.setItems(m_state.reviewItems);
    // The review list's button reads the setting once there is a list to show it under.
    if (m_state.hasScanned)
        hearEmptyTrashSetting();
    emit stateChanged();
    emit confirmationChanged();
    emit reviewActionChanged();
}

QVariantList HomeViewModel::safeRows() const
{
    QVariantList rows;
    for (const CleanCore::SafeRow& row : m_core->safeBreakdown()) {
        // The bytes go out as a double, the number type of QML's JavaScript, which is exact up to
        // 2^53. The text is formatted from the integer itself.
        rows.append(QVariantMap{
            {QStringLiteral("name"), row.name},
            {QStringLiteral("bytes"), double(row.bytes)},
            {QStringLiteral("text"), row.name + QStringLiteral(" \u00b7 ") + ByteCount::fileStyle(row.bytes)},
            {QStringLiteral("asset"), int(CleanupCategoryIcon::asset(row.name))},
        });
    }
    return rows;
}

// Sums the rows from index `shown` on: with five rows and shown = 3, rows 3 and 4 are added up and
// `more` is 2. A negative value is turned away with the too large ones, as it would reach
// rows.at() as an index below zero.
QString HomeViewModel::moreSafeText(int shown) const
{
    const QList<CleanCore::SafeRow> rows = m_core->safeBreakdown();
    if (shown < 0 || shown >= rows.size())
        return {};
    quint64 bytes = 0;
    for (qsizetype i = shown; i < rows.size(); ++i)
        bytes += rows.at(i).bytes;
    const qsizetype more = rows.size() - shown;
    return DisplayText::counted(more, tr("And %1 more category"), tr("And %1 more categories"))
           + QStringLiteral(" \u00b7 ") + ByteCount::fileStyle(bytes);
}

// Both figures become doubles before they are added, so the sum is not an integer one that could
// wrap. 300 used and 100 free give 0.75; two zeros give 0.0 instead of the NaN of 0/0.
double HomeViewModel::diskFraction() const
{
    const double total = double(m_state.diskUsed) + double(m_state.diskFree);
    return total > 0 ? double(m_state.diskUsed) / total : 0.0;
}

QString HomeViewModel::diskLine() const
{
    return tr("Disk \u00b7 %1 used \u00b7 %2 free")
        .arg(ByteCount::fileStyle(m_state.diskUsed), ByteCount::fileStyle(m_state.diskFree));
}

QString HomeViewModel::centerLabel() const
{
    // No figure of what was not measured: "…" until the scan finds something.
    if (!m_state.junkMeasured())
        return QStringLiteral("\u2026");
    return ByteCount::fileStyle(m_state.safeTotal);
}

QString HomeViewModel::caption() const
{
    if (!m_state.isScanning)
        return tr("safe to clean");
    return m_state.progressText.isEmpty() ? tr("Scanning") : m_state.progressText;
}

// Scanning is tested first, so a safe total already in the state is not offered for removal while
// a scan runs. ctaEnabled() turns the button off in the same cases: scanning, or a total of zero.
QString HomeViewModel::ctaText() const
{
    if (m_state.isScanning)
        return m_state.progressText.isEmpty() ? tr("Scanning\u2026") : tr("Scanning \u00b7 %1").arg(m_state.progressText);
    // No figure of nothing on a button: an empty safe pile says so, also before a scan.
    if (m_state.safeTotal == 0)
        return m_state.hasScanned ? tr("Nothing to free up") : tr("Not scanned yet");
    return tr("Free up %1").arg(ByteCount::fileStyle(m_state.safeTotal));
}

bool HomeViewModel::ctaEnabled() const
{
    return !m_state.isScanning && m_state.safeTotal != 0;
}

QString HomeViewModel::reviewTitle() const
{
    return tr("Worth a look \u00b7 %1").arg(ByteCount::fileStyle(m_state.reviewTotal));
}

bool HomeViewModel::showsNothingSafe() const
{
    // hasScanned is needed as well, because the total is also zero before anything was scanned.
    return m_state.safeTotal == 0 && !m_state.isScanning && m_state.hasScanned;
}

// A safe intent stands for the whole safe pile as it is now, while a review intent is resolved by
// its ids against the current review items. An id that has left the list therefore adds nothing to
// the confirmation's words.
CleanCore::ByRemoval HomeViewModel::pending() const
{
    if (!m_state.pendingTrash)
        return {};
    if (m_state.pendingTrash->kind == HomeTrashIntent::Kind::safe)
        return CleanCore::byRemoval(m_state.safeItems);
    return CleanCore::byRemoval(chosen(m_state, m_state.pendingTrash->ids));
}

bool HomeViewModel::deletesWhatItMoves() const
{
    return m_core->settings().emptyTrashAfterClean();
}

QString HomeViewModel::confirmTitle() const
{
    // The title can be read with no removal pending, and then gives this neutral question without
    // a count.
    if (!m_state.pendingTrash)
        return tr("Move items to Trash?");
    // What the pass deletes for good (what lies in the Trash already, and what it moves
    // there while "Empty Trash after cleaning" is on) is never called a move.
    const bool deletesMoved = deletesWhatItMoves();
    if (m_state.pendingTrash->kind == HomeTrashIntent::Kind::safe) {
        const qsizetype count = CleanCore::entryCount(m_state.safeItems);
        const QString bytes = ByteCount::fileStyle(m_state.safeTotal);
        return deletesMoved ? safeDeleteConfirmTitle(count, bytes) : safeConfirmTitle(count, bytes);
    }
    // The picks are split into Trash entries and the rest, and each part has its own count and
    // bytes. With 2 entries to delete and 3 to move, the title deletes 2 items in the Trash and
    // moves 3 Review items; with the setting on, it deletes both. If both parts are empty, the
    // first branch answers with the count of an empty list.
    const CleanCore::ByRemoval picked = pending();
    const auto bytes = [](const QList<JunkCandidate>& candidates) {
        return ByteCount::fileStyle(CleanCore::uniqueBytes(candidates));
    };
    const qsizetype moved = CleanCore::entryCount(picked.moved);
    if (picked.deleted.isEmpty())
        return deletesMoved ? reviewDeleteConfirmTitle(moved, bytes(picked.moved))
                            : reviewConfirmTitle(moved, bytes(picked.moved));
    const qsizetype inTrash = CleanCore::entryCount(picked.deleted);
    if (picked.moved.isEmpty())
        return deleteConfirmTitle(inTrash, bytes(picked.deleted));
    return deletesMoved ? deleteBothConfirmTitle(inTrash, bytes(picked.deleted), moved, bytes(picked.moved))
                        : deleteAndMoveConfirmTitle(inTrash, bytes(picked.deleted), moved, bytes(picked.moved));
}

QString HomeViewModel::safeConfirmTitle(qsizetype count, const QString& bytes)
{
    const QString items = DisplayText::counted(count, tr("%1 Safe item"), tr("%1 Safe items"));
    // Both places are filled by one arg() call, so a percent sign in the first text is not taken
    // for a place of the second.
    return tr("Move %1 (%2) to Trash?").arg(items, bytes);
}

QString HomeViewModel::reviewConfirmTitle(qsizetype count, const QString& bytes)
{
    const QString items = DisplayText::counted(count, tr("%1 Review item"), tr("%1 Review items"));
    return tr("Move %1 (%2) to Trash?").arg(items, bytes);
}

QString HomeViewModel::deleteConfirmTitle(qsizetype count, const QString& bytes)
{
    const QString items = DisplayText::counted(count, tr("%1 item"), tr("%1 items"));
    return tr("Delete %1 in the Trash (%2) for good?").arg(items, bytes);
}

QString HomeViewModel::deleteAndMoveConfirmTitle(qsizetype deleted, const QString& deletedBytes, qsizetype moved,
                                                 const QString& movedBytes)
{
    const QString inTrash = DisplayText::counted(deleted, tr("%1 item"), tr("%1 items"));
    const QString review = DisplayText::counted(moved, tr("%1 Review item"), tr("%1 Review items"));
    return tr("Delete %1 in the Trash (%2) for good and move %3 (%4) to Trash?")
        .arg(inTrash, deletedBytes, review, movedBytes);
}

QString HomeViewModel::safeDeleteConfirmTitle(qsizetype count, const QString& bytes)
{
    const QString items = DisplayText::counted(count, tr("%1 Safe item"), tr("%1 Safe items"));
    return tr("Delete %1 (%2) for good?").arg(items, bytes);
}

QString HomeViewModel::reviewDeleteConfirmTitle(qsizetype count, const QString& bytes)
{
    const QString items = DisplayText::counted(count, tr("%1 Review item"), tr("%1 Review items"));
    return tr("Delete %1 (%2) for good?").arg(items, bytes);
}

QString HomeViewModel::deleteBothConfirmTitle(qsizetype inTrash, const QString& inTrashBytes, qsizetype review,
                                              const QString& reviewBytes)
{
    const QString entries = DisplayText::counted(inTrash, tr("%1 item"), tr("%1 items"));
    const QString items = DisplayText::counted(review, tr("%1 Review item"), tr("%1 Review items"));
    return tr("Delete %1 in the Trash (%2) and %3 (%4) for good?").arg(entries, inTrashBytes, items, reviewBytes);
}

QString HomeViewModel::confirmMessage() const
{
    // The order of the tests matters. With the setting on, whatever is moved is deleted too, so
    // that sentence must come before the milder ones; Trash entries alone get the same sentence
    // either way. A removal that only moves returns early and misses nothing, as the note added at
    // the end looks at picked.deleted alone.
    const CleanCore::ByRemoval picked = pending();
    QString message;
    if (!picked.moved.isEmpty() && deletesWhatItMoves())
        message = tr("\u201cEmpty Trash after cleaning\u201d is on: what goes to the Trash is deleted from it right "
                     "after. None of it can be put back.");
    else if (picked.deleted.isEmpty())
        return {};
    else if (picked.moved.isEmpty())
        message = tr("What is deleted from the Trash cannot be put back.");
    else
        message = tr("What is deleted from the Trash cannot be put back; what is moved to the Trash can.");
    // Its count leaves out what the scan could not take of the Trash: said, as the result
    // then counts it among what the Trash still holds.
    const bool wholeTrash = std::any_of(picked.deleted.cbegin(), picked.deleted.cend(),
                                        [this](const JunkCandidate& candidate) { return m_core->isWholeTrash(candidate); });
    if (const QString leftOut = wholeTrash ? trashLeftOutText(m_state.trashListing) : QString(); !leftOut.isEmpty())
        message += u' ' + leftOut;
    return message;
}

QString HomeViewModel::trashLeftOutText(const TrashListing& listing)
{
    if (listing.leftOut <= 0)
        return {};
    // The reason is given only when it holds for the full count: 3 left out and 3 unreadable names
    // it, while 3 left out and 2 unreadable gets the plain sentence below.
    if (listing.unreadable == listing.leftOut)
        return DisplayText::counted(listing.leftOut,
                                    tr("%1 more item in the Trash could not be read, so it is left out and stays there."),
                                    tr("%1 more items in the Trash could not be read, so they are left out and stay "
                                       "there."));
    return DisplayText::counted(listing.leftOut, tr("%1 more item in the Trash is left out and stays there."),
                                tr("%1 more items in the Trash are left out and stay there."));
}

// Works from the ticks, not from a pending removal, since the button is read before one is asked
// for. With both parts empty the setting alone decides: off gives "Move selected to Trash", on
// gives "Delete selected for good".
QString HomeViewModel::reviewActionText() const
{
    const CleanCore::ByRemoval picked = CleanCore::byRemoval(chosen(m_state, m_review.selectedIds()));
    // Its confirmation's act: what lies in the Trash is deleted for good, and so is what is
    // moved there while "Empty Trash after cleaning" is on.
    if (picked.deleted.isEmpty() && !deletesWhatItMoves())
        return tr("Move selected to Trash");
    if (picked.moved.isEmpty() || deletesWhatItMoves())
        return tr("Delete selected for good");
    return tr("Delete and move selected");
}

QString HomeViewModel::trashUnreadNote() const
{
    if (m_state.trashListing.error.isEmpty())
        return {};
    return tr("The Trash could not be read (%1), so what it holds is not counted here.").arg(m_state.trashListing.error);
}

// Runs through the same cases as confirmMessage() and must stay in step with it: "Yes" goes with
// the empty message, "Delete and Move" with the sentence that tells the two parts apart.
QString HomeViewModel::confirmLabel() const
{
    const CleanCore::ByRemoval picked = pending();
    if (!picked.moved.isEmpty() && deletesWhatItMoves())
        return tr("Delete for Good");
    if (picked.deleted.isEmpty())
        return tr("Yes");
    return picked.moved.isEmpty() ? tr("Delete for Good") : tr("Delete and Move");
}

double HomeViewModel::ringSize(double columnWidth, double height)
{
    // The lower bound is applied last and so wins over the column. Width 300 and height 400 give
    // min(360, 300, 292) = 292; height 200 leaves 92, which is raised to 120.
    return std::max(120.0, std::min({360.0, columnWidth, height - 108.0}));
}

void HomeViewModel::scan()
{
    // The returned task is dropped. A QCoro task starts running at the call, so the scan goes on
    // without being awaited, and its progress arrives through follow().
    m_core->scan();
}

void HomeViewModel::refreshDisk()
{
    m_core->refreshDisk();
}

void HomeViewModel::requestSafeTrash()
{
    // Listening starts before the intent is noted, so a change of the setting while the
    // confirmation is up renews its words.
    hearEmptyTrashSetting();
    m_core->prepareTrash(HomeTrashIntent::safe());
}

void HomeViewModel::requestReviewTrash()
{
    hearEmptyTrashSetting();
    // The ticks are read at the moment of the request; the confirmation and the removal then work
    // from the intent's ids.
    m_core->prepareTrash(HomeTrashIntent::review(m_review.selectedIds()));
}

void HomeViewModel::hearEmptyTrashSetting()
{
    // follow() comes here on each changed state once a scan is done, so without this flag the
    // connections would pile up and each change of the setting would be told several times.
    if (m_hearsEmptyTrash)
        return;
    m_hearsEmptyTrash = true;
    // Settings that tell of their changes (the shared ones, as the window has them); others
    // are read each time the words are.
    if (auto* settings = dynamic_cast<AppSettings*>(&m_core->settings())) {
        connect(settings, &AppSettings::emptyTrashAfterCleanChanged, this, &HomeViewModel::confirmationChanged);
        connect(settings, &AppSettings::emptyTrashAfterCleanChanged, this, &HomeViewModel::reviewActionChanged);
    }
}

QString HomeViewModel::removalHold() const
{
    return m_core->removalHold().value_or(QString());
}

void HomeViewModel::cancelTrash()
{
    m_core->setPendingTrash(std::nullopt);
}

void HomeViewModel::confirmTrash()
{
    // The task is dropped here as well; removalEnded() tells the room when it is over.
    performConfirmedTrash();
}

QCoro::Task<> HomeViewModel::performConfirmedTrash()
{
    // A copy, not a reference: follow() may replace m_state while the pass is running, and the ids
    // given to trashReview() have to outlive that.
    const std::optional<HomeTrashIntent> intent = m_state.pendingTrash;
    if (!intent)
        co_return;
    const QPointer<HomeViewModel> self(this);
    if (intent->kind == HomeTrashIntent::Kind::safe)
        co_await m_core->freeSafe(true);
    else
        co_await m_core->trashReview(intent->ids);
    // This object may have been destroyed while the coroutine was suspended, so the pointer is
    // asked before `this` is used again.
    if (self)
        emit removalEnded();
}

void HomeViewModel::applyFDAStatus(bool granted)
{
    // Asks the core rather than the copy in m_state, which follows it only through onChange. Only
    // a granted answer is held back; a refusal sets the mark even during a scan.
    if (m_core->state().isScanning && granted)
        return;
    m_core->setFdaIncomplete(!granted);
}

void HomeViewModel::reveal(const QString& path) const
{
    FileReveal::reveal(path);
}
