/*
 * Writes a removal's steps into a journal and, in a later run, turns the journals left behind into
 * the log lines and history entries still owed. A running removal goes from begin() through
 * progress() to logged(), then to recorded() or end(). recordLeft() reads the same lines back,
 * works out which step was reached and carries on from there. Each step is therefore marked in the
 * journal, and the journal ends only when nothing more is owed.
 */
#include "shared/RemovalRecord.h"

#include "platform/RunJournal.h"
#include "shared/ActivityLog.h"
#include "shared/OperationLogger.h"
#include "shared/RemovalText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace {

// The journal's lines: each begins with its kind.
constexpr QByteArrayView begunLine = "begun ";
// Has no trailing space because it carries no JSON and is compared whole; the other two are
// prefixes that are cut off before parsing.
constexpr QByteArrayView loggedLine = "logged";
constexpr QByteArrayView entryLine = "entry ";

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> objectOf(QByteArrayView bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    // A line cut off in the middle fails to parse, and JSON that is an array is no object: both
    // give nothing.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Whether the history holds the entry: the same run (its time, source and figures; the
// health before is the history's own, made as it is written).
bool holds(const QList<ActivityEntry>& entries, const ActivityEntry& entry)
{
    return std::any_of(entries.cbegin(), entries.cend(), [&entry](const ActivityEntry& held) {
        return held.date == entry.date && held.source == entry.source && held.freedBytes == entry.freedBytes
               && held.trashedBytes == entry.trashedBytes && held.trashedEarlierBytes == entry.trashedEarlierBytes
               && held.tasksDone == entry.tasksDone && held.tasksFailed == entry.tasksFailed;
    });
}

// The journal ends once the history holds what was written into it on disk.
void endOnceOnDisk(ActivityLog& log, const std::shared_ptr<RunJournal>& journal)
{
    // The callback holds its own share of the journal, which so outlives the record if that is
    // destroyed before the history reaches the disk.
    log.whenOnDisk([journal] { journal->end(); });
}

} // namespace

RemovalRecord::~RemovalRecord() = default;

QString RemovalRecord::folderFor(const QString& history)
{
    return history + QStringLiteral(".removals.d");
}

std::shared_ptr<RemovalRecord> RemovalRecord::begin(const QString& history, const Begun& begun)
{
    if (history.isEmpty())
        return nullptr;
    std::shared_ptr<RunJournal> journal = RunJournal::begin(folderFor(history));
    if (!journal)
        return nullptr;
    QJsonObject header{{QStringLiteral("room"), begun.room},
                       {QStringLiteral("action"), begun.action},
                       {QStringLiteral("attempted"), begun.attempted},
                       {QStringLiteral("disk"), begun.healthBefore.disk},
                       {QStringLiteral("junk"), begun.healthBefore.junk}};
    if (begun.source)
        header.insert(QStringLiteral("source"), ActivitySources::rawValue(*begun.source));
    // Comes before any other line: recordLeft() drops a journal without it as one that removed
    // nothing.
    journal->write(begunLine.toByteArray() + compact(header));
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<RemovalRecord>(new RemovalRecord(std::move(journal)));
}

void RemovalRecord::progress(const Done& done)
{
    // In the journal's page: no system call, after every entry of a removal of thousands.
    m_journal->setFigures({quint64(done.succeeded), done.freed, done.trashed, done.trashedEarlier});
}

void RemovalRecord::logged()
{
    m_journal->write(loggedLine);
}

void RemovalRecord::recorded(ActivityLog& log, const ActivityEntry& entry, const MacHealthScore& before)
{
    // The entry is in the journal before the history gets it, so a run that ends between the two
    // leaves the exact entry, which holds() can then compare with the history.
    m_journal->write(entryLine.toByteArray() + compact(toJson(entry)));
    log.append(entry, before);
    endOnceOnDisk(log, m_journal);
}

void RemovalRecord::end()
{
    m_journal->end();
}

int RemovalRecord::recordLeft(ActivityLog& log, OperationLogger& logger)
{
    std::vector<RunJournal::Left> left = RunJournal::takeLeft(folderFor(log.fileURL()));
    for (RunJournal::Left& taken : left) {
        const std::shared_ptr<RunJournal> journal = std::move(taken.journal);
        std::optional<QJsonObject> begun;
        Done done;
        if (const std::optional<RunJournal::Figures>& figures = taken.figures) {
            // Capped before the cast: a count of 3000000000 becomes 2147483647 instead of a
            // negative number.
            done.succeeded = int(std::min<quint64>((*figures)[0], quint64(std::numeric_limits<int>::max())));
            done.freed = (*figures)[1];
            done.trashed = (*figures)[2];
            done.trashedEarlier = (*figures)[3];
        }
        bool wasLogged = false;
        std::optional<ActivityEntry> given;
        for (const QByteArray& line : std::as_const(taken.lines)) {
            if (line.startsWith(begunLine)) {
                begun = objectOf(QByteArrayView(line).sliced(begunLine.size()));
            } else if (line == loggedLine) {
                wasLogged = true;
            } else if (line.startsWith(entryLine)) {
                ActivityEntry entry;
                if (const std::optional<QJsonObject> object = objectOf(QByteArrayView(line).sliced(entryLine.size()));
                    object && fromJson(*object, entry))
                    given = entry;
            }
        }
        // Its writer ended before it said what it removes: it removed nothing.
        if (!begun) {
            journal->end();
            continue;
        }
        const QString room = begun->value(QStringLiteral("room")).toString();
        const QString action = begun->value(QStringLiteral("action")).toString();
        const int attempted = begun->value(QStringLiteral("attempted")).toInt();
        if (!wasLogged) {
            // With 4 of 10 entries done, the result says that 6 of 10 were not removed. The mark
            // follows the line, so a run that ends before logging leaves it to the next one.
            logger.log(room, action, quint64(done.succeeded), done.freed,
                       RemovalText::cutShortResult(done.succeeded, attempted));
            journal->write(loggedLine);
        }
        const QJsonValue source = begun->value(QStringLiteral("source"));
        // Without a source the removal keeps no history entry, and without a given entry or freed
        // bytes there is nothing to tell. The log line above was all it owed.
        if (!source.isString() || (!given && done.freed == 0)) {
            journal->end();
            continue;
        }
        const MacHealthScore before{begun->value(QStringLiteral("disk")).toInt(),
                                    begun->value(QStringLiteral("junk")).toInt(), 0};
        ActivityEntry entry;
        if (given) {
            entry = *given;
        } else {
            // When it last wrote, as the history keeps a time (whole seconds); its health after
            // is not known, so none is claimed beyond the health before.
            entry.date = QDateTime::fromSecsSinceEpoch(taken.written.toSecsSinceEpoch(), QTimeZone::utc());
            entry.source = ActivitySources::fromStored(source.toString());
            entry.freedBytes = done.freed;
            // The trashed bytes are a part of the freed ones, so they may not exceed them: 800
            // trashed with 500 freed is recorded as 500.
            entry.trashedBytes = std::min(done.trashed, done.freed);
            entry.trashedEarlierBytes = done.trashedEarlier;
            entry.healthAfter = before.disk + before.junk;
            // Kept so that a later taking finds this entry as given, rather than building another
            // whose time could differ and which holds() would then not recognise.
            journal->write(entryLine.toByteArray() + compact(toJson(entry)));
        }
        // Where the history has no entries to compare with, the entry is appended.
        if (!log.entries() || !holds(*log.entries(), entry))
            log.append(entry, before);
        // Also for an entry the history already holds, since that may not have reached the disk
        // yet.
        endOnceOnDisk(log, journal);
    }
    // Counts the journals dropped without a line or an entry too; moving the journals out above
    // left the list's size as it was.
    return int(left.size());
}
