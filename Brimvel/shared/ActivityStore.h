#pragma once

#include "shared/ActivityLog.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVariantList>

#include <optional>

// The observable face of the activity history: owns one ActivityLog and mirrors its
// entries, telling observers only when the list really changed (a file read at last is a
// change). Cores are handed `log()`; views watch the store. While the file could not be
// read yet, every reading call gives nothing, and the properties say `read` false (their
// values are then those of an empty history, never to be shown as such). Used on the main
// thread.
class ActivityStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool read READ isRead NOTIFY entriesChanged)
    Q_PROPERTY(int count READ countForDisplay NOTIFY entriesChanged)
    Q_PROPERTY(quint64 totalFreed READ totalFreedForDisplay NOTIFY entriesChanged)
    // The 20 newest entries, newest first, each a map with the keys of the stored form
    // ("date" as a date, "source" as its case name, the numbers as numbers).
    Q_PROPERTY(QVariantList recent READ recentForDisplay NOTIFY entriesChanged)
    // Invalid while the history holds no care run.
    Q_PROPERTY(QDateTime lastCareDate READ lastCareDateForDisplay NOTIFY entriesChanged)

public:
    static QString defaultURL() { return ActivityLog::defaultURL(); }

    // `savesInBackground`: the history's saves run off the calling thread from the start
    // (ActivityLog::setSavesInBackground).
    explicit ActivityStore(const QString& fileURL, OperationLogger* logger = nullptr, QObject* parent = nullptr,
                           bool savesInBackground = false);

    // The process-wide store over defaultURL().
    static ActivityStore& shared();

    ActivityLog& log() { return m_log; }

    // The entries; nothing while the file could not be read yet.
    const std::optional<QList<ActivityEntry>>& entries() const { return m_entries; }
    // Observers hear of it only when the new list differs.
    void setEntries(const std::optional<QList<ActivityEntry>>& entries);

    bool isRead() const { return m_entries.has_value(); }
    // The figures of the entries; nothing while the file could not be read yet.
    std::optional<int> count() const;
    std::optional<quint64> totalFreed() const;
    // Of it, what left the disk, each byte once (ActivityLog::totalLeftTheDisk).
    std::optional<quint64> totalLeftTheDisk() const;
    // What the runs moved to the Trash that lies there still (ActivityLog::totalTrashed).
    std::optional<quint64> totalTrashed() const;
    // The newest entries first, at most 20.
    std::optional<QList<ActivityEntry>> recent() const;
    std::optional<LastCare> lastCare() const;

signals:
    void entriesChanged();

private:
    int countForDisplay() const { return count().value_or(0); }
    quint64 totalFreedForDisplay() const { return totalFreed().value_or(0); }
    QVariantList recentForDisplay() const;
    QDateTime lastCareDateForDisplay() const;

    ActivityLog m_log;
    std::optional<QList<ActivityEntry>> m_entries;
};
