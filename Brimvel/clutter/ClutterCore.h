#pragma once

#include "clutter/ClutterFilter.h"
#include "clutter/ClutterScanner.h"
#include "clutter/ClutterState.h"
#include "clutter/DuplicateFinder.h"
#include "shared/ClutterSummary.h"
#include "shared/MacHealthScore.h"
#include "shared/ProtectedPathsNotice.h"
#include "shared/RemovedItems.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ActivityLog;
class Analytics;
class RemovalHold;
class HealthFigures;
class OperationLogger;
class SafeRemoving;

// Asks one running scan to stop; shared between the main thread and the scan's thread.
class ClutterCancelFlag {
public:
    void set()
    {
        const std::lock_guard lock(m_lock);
        m_value = true;
    }
    bool value() const
    {
        const std::lock_guard lock(m_lock);
        return m_value;
    }

private:
    mutable std::mutex m_lock;
    bool m_value = false;
};

// The core of the Clutter room: the raw lists of the last scans, the filters, one
// selection shared by the three tabs, the progress of the scans and the removal errors.
// It derives the shown and chosen lists on demand and keeps one copy of every duplicate
// group out of the selection.
//
// A copy counts as chosen when its path is chosen or a chosen folder holds it (the
// Downloads tab can choose whole folders), so the last copy of a group can never leave,
// not even inside a folder; the removal checks again, file by file, as it runs.
//
// What this room removes is told to the removal notice; what any room removes leaves the
// three lists, the selection and the figures at once, and the results of a scan that was
// running meanwhile. So does what the protected paths keep once they change (the settings
// file read at last, an edit in Settings), but for a row whose removal said why it stayed:
// tested as the scan and the removal test them, links resolved
// (ProtectedPathMatching::keptMatcher), so a folder protected through a link goes too.
//
// Lives on the main thread; scans and removals do their slow work on other threads.
// Every assignment of a state field calls onChange once, after it.
class ClutterCore : public QObject {
    Q_OBJECT

public:
    struct Deps {
        ActivityLog* activity = nullptr;   // null: no activity entry is written
        HealthFigures* clean = nullptr;    // the Home room's junk core; null: an unknown disk, no refresh
        // Read at each scan and again at each removal. Empty: the shared settings' list,
        // read again from the settings file each time. Nothing when it could not be read
        // just then: a removal holds, a scan takes the list read last.
        std::function<std::optional<QStringList>()> whitelist;
        // While it holds removals, a removal moves nothing and the room says why once
        // (heldNotice), until the hold lifts.
        RemovalHold* hold = nullptr;                   // null: RemovalHold::shared()
        std::function<ClutterScanner()> makeScanner;   // empty: the default scanner, protected paths honoured
        std::function<ClutterScanner()> makeDuplicateScanner;  // empty: likewise, 1 MiB, no dates
        std::optional<DuplicateFinder> finder;         // absent: the default finder
        std::function<QDateTime()> now;                // empty: the current time
        Analytics* analytics = nullptr;                // null: Analytics::shared()
        SafeRemoving* remover = nullptr;               // null: SystemSafeRemover::shared()
        OperationLogger* logger = nullptr;             // null: OperationLogger::shared()
        std::function<bool(const QString&)> exists;    // empty: something is at the path (links not followed)
        RemovalNotice* notice = nullptr;               // where removals are told; null: the shared one
        ProtectedPathsNotice* protectedPaths = nullptr;  // where they change; null: the shared one
    };

    explicit ClutterCore(QObject* parent = nullptr);
    explicit ClutterCore(Deps deps, QObject* parent = nullptr);
    ~ClutterCore() override;

    const ClutterState& state() const { return m_state; }
    std::function<void()> onChange;

    const DuplicateFinder& finder() const { return m_finder; }
    QDateTime now() const { return m_deps.now(); }

    // The user's choices.
    void setTab(ClutterTab tab);
    void setSizeFilter(ClutterSizeFilter filter);
    void setAgeFilter(ClutterAgeFilter filter);
    void setDownloadsAgeFilter(DownloadsAgeFilter filter);
    void setShowConfirm(bool show);

    // Derived values, read from the fields on every call.
    QList<ClutterItem> largeItems() const;
    QList<ClutterItem> selectedItems() const;
    QList<ClutterItem> duplicateItems() const;
    quint64 duplicateBytes() const;
    QString confirmTitle() const;
    std::optional<ClutterSummary> summary() const;
    bool selectionIsAllDuplicates() const;
    // The chosen path, or a chosen folder holds it.
    bool isCovered(const QString& path) const;
    // What the group frees as chosen now, each copy its own room: the copies the selection
    // covers; while it covers none, every copy but the keeper ("Select Duplicates").
    quint64 chosenFreeableBytes(const DuplicateGroup& group) const;

    // Selection.
    bool canSelect(const ClutterItem& item) const;
    bool canToggle(const ClutterItem& item, const DuplicateGroup& group) const;
    void toggle(const ClutterItem& item);
    void setGroup(const ClutterFilter::Group& group, bool selected);
    void selectDuplicates();
    void requestTrash();

    // Scans and removal.
    QCoro::Task<> scan();
    QCoro::Task<> scanDuplicates();
    void stop();
    void stopDuplicates();
    QCoro::Task<> trashSelected();

    // The sentence a removal failure shows under the item's name.
    static QString couldNotMoveText();
    // The sentence under the name of an item a removal found protected and left in place.
    static QString protectedRowText();

    // The progress lines of the scans and the confirmation's title, for any counts.
    static QString scanningText(const QString& folder, int files);
    static QString hashingText(int done, int total);
    static QString confirmTitle(int items, const QString& bytes);

private:
    struct Removal;

    template <typename T>
    void set(T& field, T value);
    void changed();
    void insertSelection(const QSet<QString>& paths);
    void removeSelection(const QSet<QString>& paths);
    void setError(const QString& path, const std::optional<QString>& message);
    void keepOneCopyPerGroup(bool checkingDisk);
    // A removal anywhere: its items leave the lists (folders listed shrink by what left them).
    void forgetRemoved(const RemovedItems& removed);
    void dropFromLists(const RemovedItems& removed, bool shrink);
    // The protected paths changed: what they keep leaves the lists (or, while a removal
    // runs, when it ends), and the results of a scan that runs.
    void forgetProtected(const ProtectedCover& cover);
    void dropProtected(const ProtectedCover& cover);
    void endTrashing();
    void cutSelectionToLists();
    // A path stands in every list with the size its newest reading found, so each row of
    // it, the bar's total and the confirmation say the same. A duplicate scan's reading
    // renews the large and Downloads lists; a later large and Downloads scan that finds a
    // copy of another size takes it out of its group (a group left with one copy goes).
    void takeNewerSizes(const QList<DuplicateGroup>& groups);
    void leaveGroupsIfChanged(const QList<ClutterItem>& items);
    QSet<QString> allIDs() const;
    QSet<QString> extraCopyIDs() const;
    const QStringList& chosenFolderPrefixes() const;
    int groupIndexOf(const QString& path) const;
    double diskFreePercent() const;
    MacHealthScore health(double diskFree, std::optional<int> daysSinceCare) const;
    Analytics& analytics() const;
    ClutterScanner defaultScanner(bool forDuplicates) const;

    Deps m_deps;
    DuplicateFinder m_finder;
    ClutterState m_state;
    std::shared_ptr<ClutterCancelFlag> m_cancelFlag;
    std::shared_ptr<ClutterCancelFlag> m_duplicateCancelFlag;
    QHash<QString, ClutterOrigin> m_origins;  // where each listed item was found
    // Each copy of the duplicate groups as the duplicate scan read it before comparing its
    // bytes; a later scan of the same path does not change it.
    QHash<QString, ClutterOrigin> m_duplicateOrigins;
    // What was removed since the running scan of each kind began: its results predate that.
    RemovedItems m_removedDuringScan;
    RemovedItems m_removedDuringDuplicates;
    // The protected paths as they changed while a scan of each kind, or a removal, ran.
    std::optional<ProtectedCover> m_protectedDuringScan;
    std::optional<ProtectedCover> m_protectedDuringDuplicates;
    std::optional<ProtectedCover> m_protectedDuringTrash;
    mutable QStringList m_protectedRead;  // the protected paths as last read
    // Looked-up helpers, rebuilt after a change.
    mutable bool m_derivedStale = true;
    mutable QStringList m_folderPrefixes;
    mutable QHash<QString, int> m_groupOf;
};
