#pragma once

#include "shared/ActivityEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

class OperationLogger;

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
// written with the next save, a retry a little later, or at quit. Used on the main thread.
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
    // when null).
    explicit ActivityLog(QString fileURL, OperationLogger* logger = nullptr);
    // Waits for this process's saves still under way.
    ~ActivityLog();

    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    // Called after every append.
    std::function<void()> onChange;

    const QList<ActivityEntry>& entries() const { return m_entries; }
    QString fileURL() const { return m_fileURL; }

    // Adds the entry at the end, saves the whole history, then calls onChange.
    void append(const ActivityEntry& entry);

    // Whether append() returns before the file is written (off when made).
    void setSavesInBackground(bool background);
    // Returns once every save this process has begun in the background is on the disk.
    static void flush();
    // Whether an entry is not on disk yet.
    bool pending() const;

    quint64 totalFreed() const { return totalFreed(m_entries); }
    QList<ActivityEntry> recent() const { return recent(m_entries); }
    std::optional<QDateTime> lastCareDate() const { return lastCareDate(m_entries); }
    // Whole days from the last care to `now` as the calendar counts them in `timeZone`
    // (23 hours is 0 days), never below 0; nothing when the history is empty.
    std::optional<qint64> daysSinceLastCare(const QDateTime& now,
                                            const QTimeZone& timeZone = QTimeZone::systemTimeZone()) const;

    // The same figures over any list of entries.
    static quint64 totalFreed(const QList<ActivityEntry>& entries);
    // Newest first (a stable sort: equal dates keep their stored order), at most 20.
    static QList<ActivityEntry> recent(const QList<ActivityEntry>& entries);
    static std::optional<QDateTime> lastCareDate(const QList<ActivityEntry>& entries);
    static qint64 wholeDaysBetween(const QDateTime& from, const QDateTime& to, const QTimeZone& timeZone);

    struct Shared;

private:
    void load();
    void save();

    QString m_fileURL;
    OperationLogger* m_logger;
    std::shared_ptr<Shared> m_shared;
    QList<ActivityEntry> m_entries;
    bool m_inBackground = false;
};
