/*
 * Keeps its own copy of the log's entries and signals when that copy changes. A change runs from
 * the log's onChange to setEntries(), which compares, stores and then emits. The figures are not
 * cached: each call computes them from the copy with ActivityLog's static functions.
 */
#include "shared/ActivityStore.h"

#include <QPointer>
#include <QVariantMap>

// The log reads its file while being constructed, before onChange is set, so the first entries are
// copied here; this needs m_log declared before m_entries.
ActivityStore::ActivityStore(const QString& fileURL, OperationLogger* logger, QObject* parent, bool savesInBackground)
    : QObject(parent), m_log(fileURL, logger, savesInBackground), m_entries(m_log.entries())
{
    m_log.onChange = [store = QPointer<ActivityStore>(this)] {
        if (store)
            store->setEntries(store->m_log.entries());
    };
}

ActivityStore& ActivityStore::shared()
{
    static ActivityStore* store = [] {
        // Kept for the whole run; Brimvel's main() flushes it before the process ends.
        return new ActivityStore(defaultURL(), nullptr, nullptr, true);
    }();
    return *store;
}

void ActivityStore::setEntries(const std::optional<QList<ActivityEntry>>& entries)
{
    // An unread history and an empty one compare as different, so a first read that finds no
    // entries still emits.
    if (entries == m_entries)
        return;
    m_entries = entries;
    emit entriesChanged();
}

std::optional<int> ActivityStore::count() const
{
    return m_entries ? std::optional<int>(int(m_entries->size())) : std::nullopt;
}

std::optional<quint64> ActivityStore::totalFreed() const
{
    return m_entries ? std::optional<quint64>(ActivityLog::totalFreed(*m_entries)) : std::nullopt;
}

// A run that frees 100 bytes, 40 of them left in the Trash, and a later one that deletes those 40
// give 60 + 40 = 100 here, 140 in totalFreed() and 0 in totalTrashed().
std::optional<quint64> ActivityStore::totalLeftTheDisk() const
{
    return m_entries ? std::optional<quint64>(ActivityLog::totalLeftTheDisk(*m_entries)) : std::nullopt;
}

std::optional<quint64> ActivityStore::totalTrashed() const
{
    return m_entries ? std::optional<quint64>(ActivityLog::totalTrashed(*m_entries)) : std::nullopt;
}

std::optional<QList<ActivityEntry>> ActivityStore::recent() const
{
    return m_entries ? std::optional<QList<ActivityEntry>>(ActivityLog::recent(*m_entries)) : std::nullopt;
}

std::optional<LastCare> ActivityStore::lastCare() const
{
    return m_entries ? std::optional<LastCare>(LastCare{ActivityLog::lastCareDate(*m_entries)}) : std::nullopt;
}

QDateTime ActivityStore::lastCareDateForDisplay() const
{
    const std::optional<LastCare> last = lastCare();
    // Unread and without a run both end as an invalid date; isRead() tells them apart.
    return last && last->date ? *last->date : QDateTime();
}

QVariantList ActivityStore::recentForDisplay() const
{
    QVariantList list;
    // value_or() returns the list by value, so the loop keeps it alive after the temporary
    // optional is gone.
    for (const ActivityEntry& entry : recent().value_or(QList<ActivityEntry>())) {
        list.append(QVariantMap{
            {QStringLiteral("date"), entry.date},
            {QStringLiteral("source"), ActivitySources::rawValue(entry.source)},
            {QStringLiteral("freedBytes"), entry.freedBytes},
            {QStringLiteral("tasksDone"), entry.tasksDone},
            {QStringLiteral("tasksFailed"), entry.tasksFailed},
            {QStringLiteral("healthBefore"), entry.healthBefore},
            {QStringLiteral("healthAfter"), entry.healthAfter},
            {QStringLiteral("trashedBytes"), entry.trashedBytes},
            {QStringLiteral("trashedEarlierBytes"), entry.trashedEarlierBytes},
        });
    }
    return list;
}
