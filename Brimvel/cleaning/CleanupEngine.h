#pragma once

#include "cleaning/ScanCounters.h"
#include "cleaning/TrashListing.h"
#include "shared/CleanupCategory.h"
#include "shared/RemovedItems.h"
#include "shared/CleanupItem.h"
#include "platform/FileIdentity.h"
#include "shared/TrashOperationResult.h"
#include "shared/TrashSplit.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class SafeRemoving;

// The junk scanner: the fixed table of junk categories, the summary scan (one item per
// root, bounded by a deadline, with progress), the full scan (one item per file) and the
// removal of chosen categories. It keeps no state between calls; every call blocks its
// thread, so callers run it off the main thread.
//
// Nothing is ever moved through a folder that holds something that must stay: a root
// that holds a protected path, a media library or the cache of a running browser is not
// offered whole; its other entries are offered one by one instead (folders holding such
// a thing split further). A root the user cannot move out of its folder is offered the
// same way, entry by entry, as far as they can be moved.
//
// What already lies in the Trash is never "moved to the Trash": items of the Trash
// category (one per entry of the Trash, as the scan found it) are deleted for good (the
// caller has the user confirm that first), and their info files with them. A category
// root is never removed itself: a root offered whole is removed entry by entry, as the
// scan found them, and stays in place.
//
// Every removal goes through the shared removal step, with the items as the scan found
// them (scan root, name bytes, identity): an item that changed since is left in place.
class CleanupEngine {
public:
    struct CategoryDef {
        QString name;       // the display name, also the category's key
        QString icon;       // symbol name
        QStringList paths;  // absolute roots, in scan order

        bool operator==(const CategoryDef&) const = default;
    };

    // Progress of the summary scan: the category's name, the fraction done and, once a
    // category is done and found something, the category. Called on the scanning thread.
    using Progress = std::function<void(const QString& name, double fraction,
                                        const std::optional<CleanupCategory>& category)>;

    struct Deps {
        SafeRemoving* remover = nullptr;                     // null: the system's removal step
        std::function<bool(const QString&)> canMove;         // empty: ItemAccess::canMoveToTrash
        std::function<QDateTime()> now;                      // empty: the current time
        std::function<QString()> trashFolder;                // empty: TrashEmptying::userTrashFiles
        int walkThreads = 0;                                 // 0: every core
    };

    CleanupEngine();
    explicit CleanupEngine(Deps deps);
    ~CleanupEngine();
    CleanupEngine(const CleanupEngine&) = delete;
    CleanupEngine& operator=(const CleanupEngine&) = delete;

    // The 18 categories in table order, built afresh on every call from PathRoots::current()
    // (home, system root, temporary folder) and the user's Trash folder. Not cached: the
    // "Language Packs" roots follow what is installed in /Applications now.
    static QList<CategoryDef> categoryDefinitions();
    // The same with the Trash folder given.
    static QList<CategoryDef> categoryDefinitions(const QString& trashFolder);

    // The ".lproj" folders of the applications directly in /Applications, English and
    // Base left out, stopping after the application that brings the count to 41 or more.
    static QStringList languagePackRoots();

    // The order in which the summary scan visits categories; names not listed come
    // after, in table order.
    static const QStringList& homeScanOrder();

    struct SummaryRequest {
        QStringList whitelist;
        QSet<QString> skipCategories;
        QDateTime deadline;
        Progress onProgress;
        // Running applications: the caches of running browsers are left out of every walk.
        QSet<QString> runningAppNames;
        int threads = -1;  // -1: the engine's
        ScanCounters* counters = nullptr;
        // Asked with the deadline, from the walks' threads: true ends the scan where it is,
        // as a deadline that has passed does (the program quits); empty: never.
        std::function<bool()> stopped;
    };
    struct SummaryResult {
        QList<CleanupCategory> categories;  // largest total first
        // The browsers' cache fragments that the walks left out inside some root.
        QStringList skippedFragments;
        // What the walk of the Trash could not read or count (nothing when it never came
        // to the Trash).
        TrashListing trash;
    };

    // One category per kept category, sorted by total, largest first (equal totals keep
    // the visiting order). A deadline that has passed, or the request's stop, stops the scan
    // where it is.
    SummaryResult summarize(const SummaryRequest& request) const;
    QList<CleanupCategory> scanSummaries(const QStringList& whitelist, const QSet<QString>& skipCategories,
                                         const QDateTime& deadline, const Progress& onProgress = {}) const;

    // The items of one root: none when it is missing, protected or empty; the root itself
    // when it may be taken whole; else its entries, as far as they may be moved.
    QList<CleanupItem> summarizeRoot(const QString& root, const QStringList& whitelist, const QDateTime& deadline,
                                     const QSet<QString>& runningAppNames = {}) const;

    // The Trash alone, as the summary scan offers it (the Trash whole, or its entries one by
    // one where something in it must stay), with what its walk could not read or count: what
    // it holds now, after a removal moved something there or deleted something from it.
    struct TrashSummary {
        QList<CleanupItem> items;
        TrashListing listing;
    };
    TrashSummary summarizeTrash(const QStringList& whitelist, const QDateTime& deadline) const;

    // Every file (a package folder as one) of the given categories as an item. A file
    // belongs to exactly one category: a root that lies inside another category's root
    // is walked for its own category and left out of the outer one, and a root listed by
    // two categories belongs to the first. Categories with nothing are left out; the
    // rest come largest first.
    QList<CleanupCategory> scan(const QStringList& whitelist, const QSet<QString>& skipCategories,
                                const QList<CategoryDef>& categories, ScanCounters* counters = nullptr) const;
    // The full scan as the Clean room lists it: without what the protected paths keep from
    // a removal, links resolved (CleanupItems::forgetKept), which would stay in place.
    QList<CleanupCategory> listedScan(const QStringList& whitelist, const QList<CategoryDef>& categories,
                                      ScanCounters* counters = nullptr) const;

    struct CleanReport {
        TrashOperationResult result;  // bytes freed: moved to the Trash or deleted from it
        int attempted = 0;            // items of the selected categories
        int moved = 0;                // moved to the Trash
        int deleted = 0;              // deleted for good from the Trash
        int failed = 0;               // left where they were
        QString firstError;           // the system's words for the first failure
        int gone = 0;                 // no longer there: nothing removed, nothing freed
        int kept = 0;                 // protected when the clean came to them: left in place
        QString goneName;             // the first of those
        QList<RemovedItems::Item> left;  // what left its place (gone ones with 0 bytes)
        // Deleted for good apart from moved, and what the Trash holds after a clean that
        // left nothing of its own there.
        TrashSplit trash;

        bool operator==(const CleanReport&) const = default;
    };

    // Moves every item of the selected categories to the Trash, one by one; items that
    // already lie in the Trash are deleted for good instead, all of them before anything
    // is moved, so nothing this pass moves into the Trash is deleted. Failures are
    // counted and never stop the batch. An item that is protected by `whitelist` (the
    // protected paths read just before), or holds a protected path, is left in place and
    // counted as kept. `counters->items` counts the items handled.
    CleanReport clean(const QList<CleanupCategory>& categories, ScanCounters* counters = nullptr,
                      const QStringList& whitelist = {}) const;

    // The Trash folder the engine knows.
    QString trashFolder() const;
    // The engine's clock, which its deadlines are read against.
    QDateTime now() const { return m_deps.now(); }

private:
    struct Walking;
    // Where an offered folder lies: the category root it was found under (as bytes), its
    // names below that root (empty for the root itself) and its identity.
    struct Place {
        QByteArray root;
        QByteArray relative;
        FileIdentity identity;
        quint32 mode = 0;
    };
    // The walks' rules for a summary: the request's protected paths, running browsers,
    // threads, counters and deadline.
    Walking walkingFor(const SummaryRequest& request) const;
    // `listing`, when given, learns what the walk of the path could not read or count.
    QList<CleanupItem> offer(const QString& path, const QString& shownPath, const Place& place, const Walking& walking,
                             QStringList* skippedFragments, TrashListing* listing = nullptr) const;
    // The Trash category's items: one per entry of the Trash, sized whole.
    QList<CleanupItem> trashEntries(const QString& root, const QStringList& whitelist, ScanCounters* counters) const;
    bool expired(const QDateTime& deadline) const;
    // Whether the walks sharing `walking` end where they are: its deadline passed, or it was
    // stopped.
    bool over(const Walking& walking) const;

    Deps m_deps;
};
