#include "shared/ActivityLog.h"

#include "platform/FileSave.h"
#include "platform/PathRoots.h"
#include "shared/OperationLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <algorithm>
#include <limits>

namespace {

const QString versionKey = QStringLiteral("version");
const QString entriesKey = QStringLiteral("entries");
constexpr qint64 fileVersion = 1;

// The whole file decoded, or nothing when any part of it is unreadable.
std::optional<QList<ActivityEntry>> decode(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Any integer version is accepted; the entries' form has not changed.
    if (!ActivityJson::integer(object.value(versionKey)) || !object.value(entriesKey).isArray())
        return std::nullopt;
    QList<ActivityEntry> entries;
    const QJsonArray array = object.value(entriesKey).toArray();
    entries.reserve(array.size());
    for (const QJsonValue& value : array) {
        ActivityEntry entry;
        if (!fromJson(value, entry))
            return std::nullopt;
        entries.append(entry);
    }
    return entries;
}

QByteArray encode(const QList<ActivityEntry>& entries)
{
    QJsonArray array;
    for (const ActivityEntry& entry : entries)
        array.append(toJson(entry));
    // Object keys are written sorted: "entries" before "version", and each entry's keys
    // in alphabetical order.
    return QJsonDocument(QJsonObject{{entriesKey, array}, {versionKey, fileVersion}}).toJson(QJsonDocument::Indented);
}

QString translated(const char* text)
{
    return QCoreApplication::translate("ActivityLog", text);
}

// Writes the history in one step (FileSave); a failure leaves the file as it was and goes
// to the operation log.
void writeHistory(const QString& fileURL, const QByteArray& bytes, qsizetype entries, OperationLogger* log)
{
    QString failure;
    const QString folder = QFileInfo(fileURL).absolutePath();
    if (!QDir().mkpath(folder)) {
        failure = translated("The folder “%1” could not be created.").arg(folder);
    } else if (const Fallible<> written = FileSave::write(fileURL, bytes); !written) {
        failure = translated("The history could not be saved to “%1”: %2.")
                      .arg(fileURL, written.error().localizedDescription);
    }
    if (failure.isEmpty())
        return;
    OperationLogger& logger = log ? *log : OperationLogger::shared();
    logger.log(QStringLiteral("Activity"), QStringLiteral("Save history"), quint64(entries), 0,
               QStringLiteral("Failed: ") + failure);
}

// The one thread background saves run on, in the order they were begun.
QThreadPool& saves()
{
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;
        created->setObjectName(QStringLiteral("brimvel history"));
        created->setMaxThreadCount(1);
        return created;
    }();
    return *pool;
}

} // namespace

QString ActivityLog::defaultURL()
{
    return PathRoots::current().applicationSupport() + QStringLiteral("/activity.json");
}

ActivityLog::ActivityLog(QString fileURL, OperationLogger* logger)
    : m_fileURL(std::move(fileURL)), m_logger(logger)
{
    load();
}

ActivityLog::~ActivityLog()
{
    if (m_inBackground)
        flush();
}

void ActivityLog::flush()
{
    saves().waitForDone();
}

void ActivityLog::load()
{
    // A save begun by another log of this process comes first.
    flush();

    const QFileInfo info(m_fileURL);
    if (!info.exists() && !info.isSymLink())
        return;

    std::optional<QList<ActivityEntry>> decoded;
    QFile file(m_fileURL);
    if (info.isFile() && file.open(QIODevice::ReadOnly))
        decoded = decode(file.readAll());
    file.close();
    if (decoded) {
        m_entries = std::move(*decoded);
        return;
    }

    // Unreadable: set it aside, replacing an older copy, and start empty. Nothing here is
    // reported; the next append writes a fresh file.
    const QString aside = m_fileURL + QStringLiteral(".bak");
    QFile::remove(aside);
    QFile::rename(m_fileURL, aside);
    m_entries.clear();
}

void ActivityLog::save()
{
    const QByteArray bytes = encode(m_entries);
    if (!m_inBackground) {
        flush();  // never overtaken by an older save still under way
        writeHistory(m_fileURL, bytes, m_entries.size(), m_logger);
        return;
    }
    saves().start([fileURL = m_fileURL, bytes, entries = m_entries.size(), logger = m_logger] {
        writeHistory(fileURL, bytes, entries, logger);
    });
}

void ActivityLog::append(const ActivityEntry& entry)
{
    m_entries.append(entry);
    save();
    if (onChange)
        onChange();
}

std::optional<qint64> ActivityLog::daysSinceLastCare(const QDateTime& now, const QTimeZone& timeZone) const
{
    const std::optional<QDateTime> last = lastCareDate();
    if (!last)
        return std::nullopt;
    return wholeDaysBetween(*last, now, timeZone);
}

quint64 ActivityLog::totalFreed(const QList<ActivityEntry>& entries)
{
    quint64 total = 0;
    for (const ActivityEntry& entry : entries) {
        if (total > std::numeric_limits<quint64>::max() - entry.freedBytes)
            return std::numeric_limits<quint64>::max();
        total += entry.freedBytes;
    }
    return total;
}

QList<ActivityEntry> ActivityLog::recent(const QList<ActivityEntry>& entries)
{
    QList<ActivityEntry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ActivityEntry& a, const ActivityEntry& b) { return a.date > b.date; });
    if (sorted.size() > recentLimit)
        sorted.resize(recentLimit);
    return sorted;
}

std::optional<QDateTime> ActivityLog::lastCareDate(const QList<ActivityEntry>& entries)
{
    std::optional<QDateTime> latest;
    for (const ActivityEntry& entry : entries) {
        if (!latest || entry.date > *latest)
            latest = entry.date;
    }
    return latest;
}

qint64 ActivityLog::wholeDaysBetween(const QDateTime& from, const QDateTime& to, const QTimeZone& timeZone)
{
    if (!from.isValid() || !to.isValid() || to <= from)
        return 0;
    // Count as a calendar does: the largest n for which "from plus n days" (same wall
    // clock time, whatever daylight saving does in between) is not after `to`.
    const QDateTime start = from.toTimeZone(timeZone);
    const QDateTime end = to.toTimeZone(timeZone);
    qint64 days = start.date().daysTo(end.date());
    while (days > 0 && start.addDays(days) > end)
        --days;
    return days;
}
