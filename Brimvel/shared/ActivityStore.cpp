#include "shared/ActivityStore.h"

#include <QPointer>
#include <QVariantMap>

ActivityStore::ActivityStore(const QString& fileURL, OperationLogger* logger, QObject* parent)
    : QObject(parent), m_log(fileURL, logger), m_entries(m_log.entries())
{
    m_log.onChange = [store = QPointer<ActivityStore>(this)] {
        if (store)
            store->setEntries(store->m_log.entries());
    };
}

ActivityStore& ActivityStore::shared()
{
    static ActivityStore* store = [] {
        auto* created = new ActivityStore(defaultURL());
        // Kept for the whole run; Brimvel's main() flushes it before the process ends.
        created->log().setSavesInBackground(true);
        return created;
    }();
    return *store;
}

void ActivityStore::setEntries(const QList<ActivityEntry>& entries)
{
    if (entries == m_entries)
        return;
    m_entries = entries;
    emit entriesChanged();
}

QVariantList ActivityStore::recentForDisplay() const
{
    QVariantList list;
    for (const ActivityEntry& entry : recent()) {
        list.append(QVariantMap{
            {QStringLiteral("date"), entry.date},
            {QStringLiteral("source"), ActivitySources::rawValue(entry.source)},
            {QStringLiteral("freedBytes"), entry.freedBytes},
            {QStringLiteral("tasksDone"), entry.tasksDone},
            {QStringLiteral("tasksFailed"), entry.tasksFailed},
            {QStringLiteral("healthBefore"), entry.healthBefore},
            {QStringLiteral("healthAfter"), entry.healthAfter},
        });
    }
    return list;
}
