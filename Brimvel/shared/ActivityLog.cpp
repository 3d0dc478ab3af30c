#include "shared/ActivityLog.h"

#include "platform/FileIdentity.h"
#include "platform/FileSave.h"
#include "platform/PathRoots.h"
#include "platform/StoreLock.h"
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
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>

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

// Reads the file whole; nothing when it is missing, and `unreadable` set when it is there
// but cannot be read or decoded.
std::optional<QList<ActivityEntry>> readHistory(const QString& fileURL, bool& unreadable)
{
    unreadable = false;
    const QFileInfo info(fileURL);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    std::optional<QList<ActivityEntry>> decoded;
    QFile file(fileURL);
    if (info.isFile() && file.open(QIODevice::ReadOnly))
        decoded = decode(file.readAll());
    unreadable = !decoded;
    return decoded;
}

// Sets an unreadable history aside in one step, replacing an older copy; false when it
// could not be moved, and then it must not be written over.
bool setAside(const QString& fileURL)
{
    const QByteArray aside = QFile::encodeName(fileURL + QStringLiteral(".bak"));
    return ::rename(QFile::encodeName(fileURL).constData(), aside.constData()) == 0;
}

void logFailure(const QString& failure, qsizetype entries, OperationLogger* log)
{
    OperationLogger& logger = log ? *log : OperationLogger::shared();
    logger.log(QStringLiteral("Activity"), QStringLiteral("Save history"), quint64(entries), 0,
               QStringLiteral("Failed: ") + failure);
}

} // namespace

// What the log and its saves share: the entries appended and not yet on the disk, and the
// history as the file held it when last read or written. Saves may run on another thread.
struct ActivityLog::Shared {
    std::mutex mutex;
    QList<ActivityEntry> pending;
    QList<ActivityEntry> onDisk;
    // The file onDisk was read from or written to: while it is still the file at the path
    // (every save puts a new one there), it need not be read again.
    std::optional<FileIdentity> file;
};

namespace {

// Writes the history in one step (FileSave), under the history's lock, after reading the
// file again: what another process (a second copy, the driver) added since this one last
// read it is kept, and the entries appended here go after it. A failure leaves the file
// as it was, keeps the entries pending for the next save, and goes to the operation log.
void writeHistory(const QString& fileURL, const std::shared_ptr<ActivityLog::Shared>& shared, OperationLogger* log)
{
    const QString folder = QFileInfo(fileURL).absolutePath();
    if (const Fallible<> made = FileSave::makeFolders(folder); !made) {
        const std::lock_guard guard(shared->mutex);
        logFailure(translated("The folder “%1” could not be created: %2.").arg(folder, made.error().localizedDescription),
                   shared->onDisk.size() + shared->pending.size(), log);
        return;
    }
    const StoreLock lock(fileURL);
    const std::optional<FileIdentity> current = FileIdentity::ofTarget(fileURL);
    bool unchanged = false;
    {
        const std::lock_guard guard(shared->mutex);
        unchanged = current && shared->file == current;
    }
    bool unreadable = false;
    std::optional<QList<ActivityEntry>> stored;
    if (!unchanged)
        stored = readHistory(fileURL, unreadable);
    if (unreadable && !setAside(fileURL)) {
        const int error = errno;
        const std::lock_guard guard(shared->mutex);
        logFailure(translated("The unreadable history “%1” could not be set aside: %2.")
                       .arg(fileURL, Failure::fromErrno(error).localizedDescription),
                   shared->onDisk.size() + shared->pending.size(), log);
        return;
    }
    QList<ActivityEntry> merged;
    qsizetype saving = 0;
    {
        const std::lock_guard guard(shared->mutex);
        if (stored) {
            shared->onDisk = *stored;
            shared->file = current;
        }
        if (shared->pending.isEmpty() && (stored || unchanged))
            return;  // an earlier save wrote them all
        merged = shared->onDisk + shared->pending;
        saving = shared->pending.size();
    }
    const Fallible<> written = FileSave::write(fileURL, encode(merged));
    const std::lock_guard guard(shared->mutex);
    if (!written) {
        logFailure(translated("The history could not be saved to “%1”: %2.")
                       .arg(fileURL, written.error().localizedDescription),
                   shared->onDisk.size() + shared->pending.size(), log);
        return;
    }
    shared->pending.remove(0, saving);
    shared->onDisk = std::move(merged);
    shared->file = FileIdentity::ofTarget(fileURL);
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
    : m_fileURL(std::move(fileURL)), m_logger(logger), m_shared(std::make_shared<Shared>())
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

    // Under the history's lock, so the file set aside is the one read, never one a second
    // copy has just saved in its place.
    const StoreLock lock(m_fileURL);
    const std::optional<FileIdentity> read = FileIdentity::ofTarget(m_fileURL);
    bool unreadable = false;
    std::optional<QList<ActivityEntry>> stored = readHistory(m_fileURL, unreadable);
    // Unreadable: set it aside and start empty; the next append writes a fresh file (or,
    // where it could not be set aside, says so and leaves it).
    if (unreadable)
        setAside(m_fileURL);
    m_entries = stored.value_or(QList<ActivityEntry>());
    const std::lock_guard guard(m_shared->mutex);
    m_shared->onDisk = m_entries;
    if (stored)
        m_shared->file = read;
}

void ActivityLog::save()
{
    if (!m_inBackground) {
        flush();  // never overtaken by an older save still under way
        writeHistory(m_fileURL, m_shared, m_logger);
        return;
    }
    saves().start([fileURL = m_fileURL, shared = m_shared, logger = m_logger] { writeHistory(fileURL, shared, logger); });
}

void ActivityLog::append(const ActivityEntry& entry)
{
    {
        const std::lock_guard guard(m_shared->mutex);
        m_shared->pending.append(entry);
    }
    save();
    {
        // What the file held when last read, entries of other processes included, and
        // what this log added since.
        const std::lock_guard guard(m_shared->mutex);
        m_entries = m_shared->onDisk + m_shared->pending;
    }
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
