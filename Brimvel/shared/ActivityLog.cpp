#include "shared/ActivityLog.h"

#include "platform/PathRoots.h"
#include "platform/StoreEngine.h"
#include "platform/StoreFiles.h"
#include "shared/MacHealth.h"
#include "shared/OperationLogger.h"
#include "shared/RemovalRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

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

// The entries not on disk, for the mark of a quit that could not save them: each with the
// entry as the file holds it, so that the next start can tell whether the history holds it
// since.
QJsonArray unsaved(const QList<ActivityEntry>& onDisk, const QList<ActivityEntry>& current)
{
    QJsonArray changes;
    for (const ActivityEntry& entry : current) {
        if (!onDisk.contains(entry))
            changes.append(QJsonObject{
                {QStringLiteral("text"), QCoreApplication::translate("ActivityLog", "the activity of %1")
                                             .arg(QLocale().toString(entry.date.toLocalTime(), QLocale::ShortFormat))},
                {QStringLiteral("added"), toJson(entry)}});
    }
    return changes;
}

// Whether the history holds an entry unsaved() described.
bool held(const QList<ActivityEntry>& entries, const QJsonObject& change)
{
    const QJsonValue added = change.value(QStringLiteral("added"));
    return added.isObject() && std::any_of(entries.cbegin(), entries.cend(), [&added](const ActivityEntry& entry) {
               return toJson(entry) == added.toObject();
           });
}

QString translated(const char* text)
{
    return QCoreApplication::translate("ActivityLog", text);
}

// A failure of the history's file, under what failed ("Read history" or "Save history"),
// with the entries the history held then.
void logFailure(const QString& action, const QString& failure, qsizetype entries, OperationLogger* log)
{
    OperationLogger& logger = log ? *log : OperationLogger::shared();
    logger.log(QStringLiteral("Activity"), action, quint64(entries), 0, QStringLiteral("Failed: ") + failure);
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

// The history's store, and how many entries it holds, which its sentences count.
struct ActivityLog::Shared {
    std::atomic<qsizetype> entries{0};
    std::atomic<bool> inBackground{false};
    std::unique_ptr<Store<QList<ActivityEntry>>> store;
};

QString ActivityLog::defaultURL()
{
    return PathRoots::current().applicationSupport() + QStringLiteral("/activity.json");
}

ActivityLog::ActivityLog(QString fileURL, OperationLogger* logger, bool savesInBackground)
    : m_fileURL(std::move(fileURL)), m_logger(logger), m_shared(std::make_shared<Shared>()),
      m_context(std::make_unique<QObject>())
{
    setSavesInBackground(savesInBackground);
    load();
}

ActivityLog::~ActivityLog()
{
    if (m_inBackground)
        flush();
    m_shared->store->onChange = nullptr;
}

void ActivityLog::flush()
{
    saves().waitForDone();
}

void ActivityLog::load()
{
    // A save begun by another log of this process comes first.
    flush();

    StoreEngine::Options options;
    options.path = m_fileURL;
    options.aside = m_fileURL + QStringLiteral(".bak");
    options.what = translated("the history");
    options.maxBytes = std::numeric_limits<qint64>::max();
    options.notice = [logger = m_logger, counted = std::weak_ptr<Shared>(m_shared)](const QString& sentence,
                                                                                    bool trouble) {
        const std::shared_ptr<Shared> shared = counted.lock();
        const qsizetype entries = shared ? shared->entries.load() : 0;
        if (trouble) {
            logFailure(QStringLiteral("Save history"), sentence, entries, logger);
            return;
        }
        OperationLogger& log = logger ? *logger : OperationLogger::shared();
        log.log(QStringLiteral("Activity"), QStringLiteral("Save history"), quint64(entries), 0,
                QStringLiteral("Success"));
    };
    // What is said of reading the file is logged as a read.
    options.readNotice = [logger = m_logger, counted = std::weak_ptr<Shared>(m_shared)](const QString& sentence, bool) {
        const std::shared_ptr<Shared> shared = counted.lock();
        logFailure(QStringLiteral("Read history"), sentence, shared ? shared->entries.load() : 0, logger);
    };
    // A retry runs where the saves run: the window's thread never waits for a save.
    options.background = [counted = std::weak_ptr<Shared>(m_shared)](std::function<void()> work) {
        const std::shared_ptr<Shared> shared = counted.lock();
        if (shared && shared->inBackground)
            saves().start([shared, work = std::move(work)] { work(); });
        else
            work();
    };
    // Read under the history's lock where it can be had without waiting on the window's
    // thread: what does not parse is set aside (never over an earlier copy) and the history
    // starts empty; a file that cannot be opened now is said and read again later.
    m_shared->store = std::make_unique<Store<QList<ActivityEntry>>>(
        std::move(options), Store<QList<ActivityEntry>>::Format{decode, encode, unsaved, held});
    takeCurrent();
    m_shared->store->onChange = [this] {
        takeCurrent();
        if (onChange)
            onChange();
        recordLeftRemovals();
    };
    recordLeftRemovals();
}

void ActivityLog::recordLeftRemovals()
{
    if (!m_entries || std::exchange(m_leftRecorded, true))
        return;
    RemovalRecord::recordLeft(*this, m_logger ? *m_logger : OperationLogger::shared());
}

void ActivityLog::takeCurrent()
{
    // Whether it was read is asked first: a read that lands in between shows next time.
    const bool read = m_shared->store->loaded();
    QList<ActivityEntry> current = m_shared->store->current();
    m_shared->entries = current.size();
    m_entries = read ? std::optional<QList<ActivityEntry>>(std::move(current)) : std::nullopt;
}

void ActivityLog::adoptRead()
{
    if (m_entries || !m_shared->store->loaded())
        return;
    takeCurrent();
    if (onChange)
        onChange();
    recordLeftRemovals();
}

void ActivityLog::whenOnDisk(std::function<void()> done)
{
    if (!m_inBackground) {
        if (!pending())
            done();
        return;
    }
    // After the saves asked for so far, which run one after another on that thread.
    saves().start([shared = m_shared, done = std::move(done)] {
        if (!shared->store->pending())
            done();
    });
}

void ActivityLog::setSavesInBackground(bool background)
{
    m_inBackground = background;
    m_shared->inBackground = background;
}

bool ActivityLog::pending() const
{
    return m_shared->store->pending();
}

bool ActivityLog::countsTrashIn(const QString& fileURL)
{
    return StoreFiles::read(fileURL, std::numeric_limits<qint64>::max())
        .answer([](FileMissing) { return false; },
                [](const FileBytes& file) {
                    const std::optional<QList<ActivityEntry>> onDisk = decode(file.bytes);
                    return !onDisk || totalTrashed(*onDisk) > 0;
                },
                [](const FileUnreadable&) { return true; });
}

void ActivityLog::save()
{
    if (!m_inBackground) {
        flush();  // never overtaken by an older save still under way
        m_shared->store->save();
        return;
    }
    // A save that read the file at last (a retry is not told of it) hands it on here.
    const bool read = m_entries.has_value();
    saves().start([shared = m_shared, read, context = QPointer<QObject>(m_context.get()), this] {
        shared->store->save();
        if (!read && shared->store->loaded() && context)
            QMetaObject::invokeMethod(context, [this] { adoptRead(); }, Qt::QueuedConnection);
    });
}

void ActivityLog::add(std::function<void(QList<ActivityEntry>&)> operation)
{
    m_appendedBeforeRead = m_appendedBeforeRead || !m_entries;
    m_shared->store->add(std::move(operation));
    // What the file held when last read, entries of other processes included, and what
    // this log added since: once the file was read.
    takeCurrent();
    save();
    if (!m_inBackground)
        takeCurrent();
    if (onChange)
        onChange();
}

void ActivityLog::append(const ActivityEntry& entry)
{
    add([entry](QList<ActivityEntry>& entries) { entries.append(entry); });
}

void ActivityLog::append(const ActivityEntry& entry, const MacHealthScore& before)
{
    add([entry, before](QList<ActivityEntry>& entries) {
        ActivityEntry made = entry;
        const std::optional<int> days = LastCare::forScore(LastCare{lastCareDate(entries)}, entry.date);
        made.healthBefore = before.disk + before.junk + MacHealth::carePoints(days);
        entries.append(made);
    });
}

std::optional<LastCare> ActivityLog::lastCare() const
{
    if (!m_entries)
        return std::nullopt;
    return LastCare{lastCareDate(*m_entries)};
}

std::optional<qint64> LastCare::daysTo(const QDateTime& now, const QTimeZone& timeZone) const
{
    if (!date)
        return std::nullopt;
    return ActivityLog::wholeDaysBetween(*date, now, timeZone);
}

std::optional<int> LastCare::forScore(const std::optional<LastCare>& last, const QDateTime& now)
{
    const std::optional<qint64> days = last ? last->daysTo(now) : std::nullopt;
    if (!days)
        return std::nullopt;
    return int(std::min<qint64>(*days, std::numeric_limits<int>::max()));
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

quint64 ActivityLog::totalLeftTheDisk(const QList<ActivityEntry>& entries)
{
    quint64 total = 0;
    for (const ActivityEntry& entry : entries) {
        const quint64 left = entry.leftTheDisk();
        if (total > std::numeric_limits<quint64>::max() - left)
            return std::numeric_limits<quint64>::max();
        total += left;
    }
    return total;
}

quint64 ActivityLog::totalTrashed(const QList<ActivityEntry>& entries)
{
    quint64 moved = 0;
    quint64 deletedSince = 0;
    const auto add = [](quint64& total, quint64 bytes) {
        total = total > std::numeric_limits<quint64>::max() - bytes ? std::numeric_limits<quint64>::max() : total + bytes;
    };
    for (const ActivityEntry& entry : entries) {
        add(moved, entry.freedBytes - entry.leftTheDisk());
        add(deletedSince, entry.trashedEarlierBytes);
    }
    return moved - std::min(deletedSince, moved);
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
