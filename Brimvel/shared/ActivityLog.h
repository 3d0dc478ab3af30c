#pragma once

#include "shared/ActivityEntry.h"
#include "shared/MacHealthScore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

class OperationLogger;
class QObject;

// The last care run as the history tells it, once the history was read.
struct LastCare {
    std::optional<QDateTime> date;  // nothing: the history holds no care run

    // Whole days from the run to `now` as the calendar counts them in `timeZone` (23 hours
    // is 0 days), never below 0; nothing without a run.
    std::optional<qint64> daysTo(const QDateTime& now, const QTimeZone& timeZone = QTimeZone::systemTimeZone()) const;
    // The same as the health score counts them (MacHealth::score), for a history that may
    // not be read yet: nothing without a run, and nothing (no care points) while the
    // history is not read.
    static std::optional<int> forScore(const std::optional<LastCare>& last, const QDateTime& now);
    bool operator==(const LastCare&) const = default;
};

// The history of completed care runs and removals, kept in one JSON file
// ("~/Library/Application Support/Brimvel/activity.json"):
//   {"entries": [ {entry}, … ], "version": 1}
// The file is a store of the one store engine (StoreEngine): read when the log is made,
// and on every append read again under a lock ("activity.json.lock") and rewritten whole,
// atomically, with the entries not yet on disk after what it holds then: entries that
// another process (a second copy, the driver) added meanwhile are kept, and show in
// entries() from then on. A file whose content cannot be read is moved aside to
// "activity.json.bak" (never over an earlier copy: "activity.json.bak-2" and on), and the
// history goes on from what this log last knew; a file that cannot be opened now is not.
// A failed save is written to the operation log and the entries stay in memory, to be
// written with the next save, a retry a little later, or at quit. A file that cannot be
// read now (an input-output error) is no empty history: entries() gives nothing until a
// retry reads it (an entry added meanwhile is kept and written after what it holds), and
// each reader decides what "not read yet" means for it. Used on the main thread.
//
// The application's history saves in the background (setSavesInBackground): syncing the
// file to the disk right after a large clean can wait for the disk for a good part of a
// second, which the window must not. Those saves run one after another, in the order
// they were asked for, on a thread of their own, and so do the retries of saves that
// failed (the window never waits for one); flush() waits for them.
class ActivityLog {
public:
    // How many entries `recent()` gives.
    static constexpr qsizetype recentLimit = 20;

    static QString defaultURL();

    // Loads the file at once. `logger` receives the failed saves (the shared logger
    // when null). Once the file was read, what removals cut short left in their records
    // goes in (RemovalRecord::recordLeft), saved as its saves are (`savesInBackground`:
    // setSavesInBackground from the start).
    explicit ActivityLog(QString fileURL, OperationLogger* logger = nullptr, bool savesInBackground = false);
    // Waits for this process's saves still under way.
    ~ActivityLog();

    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    // Called after every append, and when the file was read at last.
    std::function<void()> onChange;

    // The entries, those of other processes included; nothing while the file could not
    // be read yet.
    const std::optional<QList<ActivityEntry>>& entries() const { return m_entries; }
    // The last care run; nothing while the file could not be read yet.
    std::optional<LastCare> lastCare() const;
    QString fileURL() const { return m_fileURL; }
    // Whether entries were added before the file was read (runs of this process that the
    // first read holds, among what was there before).
    bool appendedBeforeRead() const { return m_appendedBeforeRead; }

    // Adds the entry at the end, saves the whole history, then calls onChange.
    void append(const ActivityEntry& entry);
    // The same with the health before the run: `before`'s disk and junk points and the
    // care points of the history the entry is written into (its last care run before the
    // entry's date), so that they count what the file holds, also when it is read only
    // after the run.
    void append(const ActivityEntry& entry, const MacHealthScore& before);

    // Calls `done` once the file holds every entry appended so far (nothing pending then),
    // on the thread the saves run on; never where a save failed and left one pending (a
    // later start finds it there or not).
    void whenOnDisk(std::function<void()> done);

    // Whether append() returns before the file is written (off when made).
    void setSavesInBackground(bool background);
    // Returns once every save this process has begun in the background is on the disk.
    static void flush();
    // Whether an entry is not on disk yet.
    bool pending() const;

    // Whether the history file at `fileURL` as it stands now counts something as lying in the
    // Trash (totalTrashed), with what another copy wrote since a log last read it: read
    // without the lock, on any thread; true where it cannot be read whole now, false where it
    // is not there. A deletion from the Trash asks it just before it deletes, where the log
    // it writes into counts nothing there, to know whether what it deletes must be told back
    // from the Trash.
    static bool countsTrashIn(const QString& fileURL);

    // Figures over a list of entries: what they freed (moved to the Trash included); of that
    // what left the disk, each byte once (what a run deleted from the Trash that an earlier
    // one had moved there counts as the deleting run's); and what they moved to the Trash
    // that lies there still, as far as the runs know: what they moved there and left, less
    // what later runs deleted of it (never less than nothing).
    static quint64 totalFreed(const QList<ActivityEntry>& entries);
    static quint64 totalLeftTheDisk(const QList<ActivityEntry>& entries);
    static quint64 totalTrashed(const QList<ActivityEntry>& entries);
    // Newest first (a stable sort: equal dates keep their stored order), at most 20.
    static QList<ActivityEntry> recent(const QList<ActivityEntry>& entries);
    static std::optional<QDateTime> lastCareDate(const QList<ActivityEntry>& entries);
    static qint64 wholeDaysBetween(const QDateTime& from, const QDateTime& to, const QTimeZone& timeZone);

    struct Shared;

private:
    void load();
    void save();
    void add(std::function<void(QList<ActivityEntry>&)> operation);
    // Takes what the store holds: its entries once it was read.
    void takeCurrent();
    // Takes what the store holds when the file was read since; calls onChange then.
    void adoptRead();
    // Once the file was read: what removals cut short left in their records goes in, once
    // (RemovalRecord::recordLeft).
    void recordLeftRemovals();

    QString m_fileURL;
    OperationLogger* m_logger;
    std::shared_ptr<Shared> m_shared;
    std::optional<QList<ActivityEntry>> m_entries;
    bool m_inBackground = false;
    bool m_appendedBeforeRead = false;
    bool m_leftRecorded = false;
    // Where a save in the background that read the file at last hands that on.
    std::unique_ptr<QObject> m_context;
};
