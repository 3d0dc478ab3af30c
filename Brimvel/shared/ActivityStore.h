#pragma once

#include "shared/ActivityLog.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVariantList>

#include <optional>

// The observable face of the activity history: owns one ActivityLog and mirrors its
// entries, telling observers only when the list really changed. Cores are handed
// `log()`; views watch the store. Used on the main thread.
class ActivityStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY entriesChanged)
    Q_PROPERTY(quint64 totalFreed READ totalFreed NOTIFY entriesChanged)
    // The 20 newest entries, newest first, each a map with the keys of the stored form
    // ("date" as a date, "source" as its case name, the numbers as numbers).
    Q_PROPERTY(QVariantList recent READ recentForDisplay NOTIFY entriesChanged)
    // Invalid while the history is empty.
    Q_PROPERTY(QDateTime lastCareDate READ lastCareDateForDisplay NOTIFY entriesChanged)

public:
    static QString defaultURL() { return ActivityLog::defaultURL(); }

    explicit ActivityStore(const QString& fileURL, OperationLogger* logger = nullptr, QObject* parent = nullptr);

    // The process-wide store over defaultURL().
    static ActivityStore& shared();

    ActivityLog& log() { return m_log; }

    const QList<ActivityEntry>& entries() const { return m_entries; }
    // Observers hear of it only when the new list differs.
    void setEntries(const QList<ActivityEntry>& entries);

    int count() const { return int(m_entries.size()); }
    quint64 totalFreed() const { return ActivityLog::totalFreed(m_entries); }
    QList<ActivityEntry> recent() const { return ActivityLog::recent(m_entries); }
    std::optional<QDateTime> lastCareDate() const { return ActivityLog::lastCareDate(m_entries); }

signals:
    void entriesChanged();

private:
    QVariantList recentForDisplay() const;
    QDateTime lastCareDateForDisplay() const { return lastCareDate().value_or(QDateTime()); }

    ActivityLog m_log;
    QList<ActivityEntry> m_entries;
};
