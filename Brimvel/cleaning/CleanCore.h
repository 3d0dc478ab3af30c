#pragma once

#include "cleaning/CleanState.h"
#include "cleaning/CleanupEngine.h"
#include "cleaning/ScanCounters.h"
#include "shared/ActivityEntry.h"
#include "shared/CleanupCategory.h"
#include "shared/DiskCapacity.h"
#include "shared/HealthFigures.h"
#include "shared/HomeTrash.h"
#include "shared/InstallerFile.h"
#include "shared/ProtectedPathsNotice.h"
#include "shared/RemovedItems.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ActivityLog;
class Analytics;
class CleanSettings;
class InstallerFinder;
class OperationLogger;
class RemovalHold;
class RemovalRecord;
class SafeRemoving;

// The junk core of the Home room. A scan measures every junk category root and the
// user's installer files and sorts what it finds into two piles: the safe pile, moved to
// the Trash in one step, and the review pile, moved item by item as the user chooses.
// Totals count every byte once: a file reached twice (hard links, one folder under two
// categories) is one candidate, and a candidate inside another candidate is dropped.
// Removals write one line to the operation log and, when anything left its place (moved
// to the Trash, or deleted for good), an activity entry with the health score before and
// after, and are told to the removal notice; what any room removes leaves both piles and
// their totals at once, and so does what the protected paths keep once they change (the
// settings file read at last, an edit in Settings): a removal would leave it in place. A
// removal that finds an item protected leaves it in place, takes it off its pile and says
// so. The Trash's candidates show what
// the Trash holds now: a removal of this core's measures it again before it ends, and one
// of any other room's (which may have moved things there) a moment after. Its disk
// reading and safe pile are the health figures the other rooms that remove things read.
//
// Lives on the main thread. Every change of a state field calls onChange once, after
// the value is stored; state() is the snapshot.
class CleanCore : public QObject, public HealthFigures {
    Q_OBJECT

public:
    struct ScanResults {
        QList<CleanupCategory> categories;
        QList<InstallerFile> installers;
        TrashListing trash;  // what the scan could not read or count of the Trash
    };

    // How hard a scan may work the machine: a background measurement walks gently.
    enum class ScanPriority { utility, userInitiated };

    struct Deps {
        std::shared_ptr<CleanupEngine> engine;              // empty: a new engine
        std::shared_ptr<InstallerFinder> finder;            // empty: a new finder
        std::function<ActivityLog*()> activity;             // empty or null: no activity is recorded
        std::function<QSet<QString>()> runningAppNames;     // empty: the user's running processes
        std::function<bool()> isFDAGranted;                 // empty: always (no such gate on this system)
        std::function<QCoro::Task<ScanResults>()> scanWork; // given: stands in for engine and finder
        // The shared services are looked up when first needed, not when the core is made.
        CleanSettings* settings = nullptr;                  // null: AppSettings::shared()
        Analytics* analytics = nullptr;                     // null: Analytics::shared()
        bool recordsScanDate = true;
        std::function<std::optional<DiskCapacity>()> readDisk;  // empty: the volume holding "/"
        std::function<QDateTime()> now;                     // empty: the current time
        SafeRemoving* remover = nullptr;                    // null: the system's removal step
        OperationLogger* logger = nullptr;                  // null: OperationLogger::shared()
        std::function<QString()> trashFolder;               // empty: the user's Trash ("files" folder)
        // Where removals are told, this core's and every other room's; null: the shared one.
        RemovalNotice* notice = nullptr;
        // Where a change of the protected paths is heard; null: the shared one.
        ProtectedPathsNotice* protectedPaths = nullptr;
        // Where the core hears that the settings' hold on removals changed or lifted, so
        // that the sentence of a held removal follows it; null: RemovalHold::shared(),
        // looked up when a removal is first asked for or held.
        RemovalHold* hold = nullptr;
        // Whether the program was asked to quit, asked from any thread: a scan under way
        // stops where it is and takes nothing of what it found (it never ends: the room goes
        // on saying that it scans, with no figure it did not measure), and a removal under
        // way stops before its next item; empty: TerminationSignals::quitAsked.
        std::function<bool()> stopAsked;
    };

    // One row of the safe card: a category and the plain sum of its candidates' sizes.
    struct SafeRow {
        QString name;
        quint64 bytes = 0;
        bool operator==(const SafeRow&) const = default;
    };

    // How long the category scan may run.
    static constexpr int scanDeadlineSeconds = 12;

    explicit CleanCore(QObject* parent = nullptr);
    explicit CleanCore(Deps deps, QObject* parent = nullptr);
    ~CleanCore() override;

    CleanState state() const { return m_state; }
    // The start-up volume's free share, in percent (0 before the disk is read).
    double diskFreePercent() const override;
    quint64 safeJunkBytes() const override { return m_state.safeTotal; }
    std::function<void()> onChange;

    // Absent: the walks use every core.
    std::optional<ScanPriority> scanPriority;

    // Scans unless a scan runs; then only asks that scan for one more pass and returns.
    QCoro::Task<> scan();

    // Reads the start-up volume's used and free bytes (0 and 0 when unreadable).
    void refreshDisk() override;

    // Notes the removal that waits for the user's confirmation.
    void prepareTrash(const HomeTrashIntent& intent);
    void setPendingTrash(const std::optional<HomeTrashIntent>& intent);
    void setFdaIncomplete(bool incomplete);
    // While the settings hold removals: why (CleanSettings::protectedRemovalHold).
    std::optional<QString> removalHold() const;

    // Moves the safe pile to the Trash. With recordActivity, also sends the usage event
    // and appends the activity entry (the Home room); without, the caller does (Smart Care).
    // The operation-log line names `room`, the room the user asked in: "Home", or "Smart
    // Care". What it frees counts only what it moved to the Trash as asked or deleted for
    // good: what it moved to delete for good and could not delete lies on the disk still.
    // Both removals move nothing while the settings hold removals the protected paths
    // govern (CleanSettings::protectedRemovalHold): the outcome fails with its sentence,
    // which the state keeps as its held note (not as a result) until the hold lifts. So
    // does a removal whose reading of the protected paths just before it fails
    // (AppSettings::unreadNowHoldText), until the next removal is asked for, or finds the
    // settings file set aside (the hold's sentence: that reading holds the removal).
    // The safe pile is shown by category, never item by item: an item of it gone since
    // the scan leaves the pile without a word. A chosen review item found gone is named.
    QCoro::Task<HomeTrashOutcome> freeSafe(bool recordActivity, QString room = QStringLiteral("Home"));
    // Moves the chosen review candidates; ids no longer on the pile are ignored. What
    // already lies in the Trash is deleted for good instead: exactly the entries the scan
    // found there, before anything of the pass is moved to the Trash. Logged under "Home".
    QCoro::Task<HomeTrashOutcome> trashReview(QSet<QUuid> ids);

    // The record of the last freeSafe() without recordActivity, whose entry its caller
    // writes (RemovalRecord::recorded, or end() when it writes none); nothing once taken. A
    // removal stopped as the program quits leaves it to the next start.
    std::shared_ptr<RemovalRecord> takeRemovalRecord();
    // Whether the program was asked to quit (Deps::stopAsked): a removal stops, and a caller
    // that goes on after one (Smart Care's run) stops too.
    bool stopAsked() const;

    // The safe pile by category, largest plain sum first.
    QList<SafeRow> safeBreakdown() const;

    // The settings this core reads: the given ones, or the shared settings.
    CleanSettings& settings() const;

    // Candidates by what their removal does: the entries the scan found in the Trash are
    // deleted for good, the others moved to the Trash. Each keeps the order given.
    struct ByRemoval {
        QList<JunkCandidate> deleted;
        QList<JunkCandidate> moved;
    };
    static ByRemoval byRemoval(const QList<JunkCandidate>& candidates);
    // Whether the candidate is the whole Trash, offered as one (what the scan left out of
    // it is the state's trashListing).
    bool isWholeTrash(const JunkCandidate& candidate) const;

    // Files handled by the removal that runs, and how many it takes.
    const ScanCounters& removalCounters() const { return *m_removalCounters; }

    // The bytes of the candidates, each file counted once however often it is listed.
    static quint64 uniqueBytes(const QList<JunkCandidate>& candidates);
    // How many things removing the candidates takes out of their places, each its own
    // entry in the Trash: one per part (a category taken whole is one part per entry of
    // its folder). The confirmation, the result and the log count these.
    static int entryCount(const JunkCandidate& candidate);
    static int entryCount(const QList<JunkCandidate>& candidates);

    // Categories that never reach the piles: "Temporary Files", "Mail Downloads".
    static const QSet<QString>& skipIngestCategories();
    // The stage label of a category name ("User Caches" gives "Caches").
    static QString friendlyStage(const QString& name);
    // "Safari is open; its cache was skipped", and the forms for two and more names.
    static std::optional<QString> runningSkipNote(const QStringList& names);

signals:
    // What removalHold() says may have changed (a removal was asked for, or the hold
    // changed since).
    void removalHoldChanged();

private:
    struct TrashPass;
    // A pass's outcome, with where its items ended, as its result sentence says.
    static HomeTrashOutcome outcomeOf(const TrashPass& pass);
    // The pile as the pass left it: without what left its place whole or was found
    // protected, and of an item that went in part, what is left of it (its parts and bytes).
    static QList<JunkCandidate> leftAfter(QList<JunkCandidate> pile, const TrashPass& pass);

    // The sentence of a hold on removals, made the held note; nothing when they may run.
    std::optional<QString> heldRemoval();
    // The protected paths read again just before a removal; nothing when they could not
    // be read just then, or that reading holds removals: the removal is held, its sentence
    // the held note.
    std::optional<QStringList> protectedNow();
    // From the first removal asked for or held on: the held note follows the hold, and
    // removalHoldChanged() tells of each change.
    void hearHold();

    class ProgressRelay;

    template <typename T>
    void set(T& field, const T& value);
    Analytics& analytics() const;
    void changed();

    void ingest(const ScanResults& results, const QStringList& skippedByWalks, const QSet<QString>& running);
    // A removal anywhere: its items leave the piles, and of an item it reached into, what it
    // took (a root offered whole keeps the entries that stay); a scan that runs leaves them
    // out too. This core's own removal follows its piles itself (leftAfter).
    void forgetRemoved(const RemovedItems& removed);
    // The protected paths changed: what they keep leaves the piles; a scan that runs
    // leaves it out too.
    void forgetProtected(const ProtectedCover& cover);
    // Both piles without what the protected paths heard during the running scan pass keep.
    void dropProtectedDuringScan(QList<JunkCandidate>& safe, QList<JunkCandidate>& review) const;
    // The piles changed outside a scan: the figure the menu bar reads follows.
    void keepJunkFigure(quint64 safeBefore);
    // Whether this core measures the Trash itself (its scans are the engine's).
    bool measuresTrash() const;
    // Puts what the Trash holds now in place of its candidates (a candidate of the same path
    // keeps its id, and so its tick), and what could not be read of it.
    void takeTrash(const CleanupEngine::TrashSummary& measured);
    // What the Trash holds once a removal of this core ended, and what changed it meanwhile.
    void takeTrashOf(const TrashPass& pass);
    // A removal somewhere may have changed the Trash: it is measured again once no scan,
    // removal or confirmation of this core stands in the way.
    void trashMayHaveChanged();
    QCoro::Task<> remeasureTrash();
    // The user's running programs, read off the main thread.
    QCoro::Task<QSet<QString>> readRunningAppNames() const;
    void mergeCategory(const CleanupCategory& category);
    // Drops nested candidates, then stores both piles and their totals.
    void setPiles(QList<JunkCandidate> safe, QList<JunkCandidate> review);
    void applyScanProgress(const QString& name, double fraction, const std::optional<CleanupCategory>& category);
    QCoro::Task<ScanResults> gather(QStringList* skippedByWalks);
    // `byName`: the user chose each item by its name (the review list); an item found gone
    // is then named as gone. Items taken with their category (the safe pile) that are gone
    // are passed over without a word. `whitelist`: the protected paths read just before.
    // `room` and `action` name its operation-log line ("[Home] Review …").
    // `record` follows it as it goes (nothing: no record is kept); its line is written
    // here, its entry by the caller.
    QCoro::Task<TrashPass> trash(QList<JunkCandidate> items, QString room, QString action, bool byName,
                                 QStringList whitelist, std::shared_ptr<RemovalRecord> record);
    // The record of a removal about to move `items`, beside the history it is written into;
    // nothing without a history.
    std::shared_ptr<RemovalRecord> beginRecord(const QString& room, const QString& action,
                                               const QList<JunkCandidate>& items, ActivitySource source,
                                               quint64 safeBefore, double diskBefore) const;
    // The entry of a pass that removed something: what left its place and what of it lies
    // in the Trash (what it moved there to delete and could not delete among it), and the
    // health before and after (what it meant to delete and left in the Trash still junk).
    // Its record ends with it (RemovalRecord::recorded, or end() without an entry).
    void recordCleanActivity(const TrashPass& pass, quint64 safeBefore, double diskBefore,
                             const std::shared_ptr<RemovalRecord>& record);
    // Whether the history a pass is written into may count anything as lying in the Trash
    // as this copy read it, which a deletion from the Trash then reads back from the entries'
    // info files; where it counts nothing, the pass reads its file again just before it
    // deletes (ActivityLog::countsTrashIn: what another copy counted since).
    bool historyCountsTrash() const;

    Deps m_deps;
    CleanState m_state;
    bool m_pendingRescan = false;
    quint64 m_progressPass = 0;  // progress reports of other passes are dropped
    // The running programs the pass's walks were told of; its progress reports are sorted
    // with them rather than by reading the process table again for every category.
    QSet<QString> m_passRunning;
    std::shared_ptr<ProgressRelay> m_relay;
    bool m_hearsHold = false;  // connected to the hold's changes
    std::shared_ptr<ScanCounters> m_removalCounters;
    // What was removed since the running scan pass began: its results predate that.
    RemovedItems m_removedDuringScan;
    // The protected paths as they changed while the running scan pass ran: its walks and
    // finder may have used the paths from before.
    std::optional<ProtectedCover> m_protectedDuringScan;
    bool m_removing = false;          // a removal of this core runs
    bool m_tellingOwn = false;        // this core tells the removal notice of its own removal
    bool m_trashStale = false;        // the Trash may have changed since it was measured
    bool m_measuringTrash = false;    // remeasureTrash() runs
    // How many times the Trash's candidates were put in place from a measure of it (a scan,
    // a removal's own, remeasureTrash()): a walk that began before the last of them brings
    // an older figure.
    quint64 m_trashTaken = 0;
    // The record of the last removal whose caller writes its entry (takeRemovalRecord()).
    std::shared_ptr<RemovalRecord> m_unrecorded;
};
