#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <optional>

// What produced an entry of the activity history, stored as its case name.
namespace ActivitySourceType {
Q_NAMESPACE
enum class ActivitySource {
    smartCare,
    clean,
    clutter,
    protection,
};
Q_ENUM_NS(ActivitySource)
} // namespace ActivitySourceType

using ActivitySourceType::ActivitySource;

namespace ActivitySources {
QString rawValue(ActivitySource source);
// The source named by the text; any other text is a clean.
ActivitySource fromStored(QStringView text);
} // namespace ActivitySources

// One completed care run or removal in the activity history.
struct ActivityEntry {
    Q_GADGET
    Q_PROPERTY(QDateTime date MEMBER date)
    Q_PROPERTY(ActivitySourceType::ActivitySource source MEMBER source)
    Q_PROPERTY(quint64 freedBytes MEMBER freedBytes)
    Q_PROPERTY(quint64 trashedBytes MEMBER trashedBytes)
    Q_PROPERTY(quint64 trashedEarlierBytes MEMBER trashedEarlierBytes)
    Q_PROPERTY(qint64 tasksDone MEMBER tasksDone)
    Q_PROPERTY(qint64 tasksFailed MEMBER tasksFailed)
    Q_PROPERTY(qint64 healthBefore MEMBER healthBefore)
    Q_PROPERTY(qint64 healthAfter MEMBER healthAfter)

public:
    QDateTime date;                       // when the run finished
    ActivitySource source = ActivitySource::clean;
    quint64 freedBytes = 0;               // bytes moved to the Trash or otherwise freed
    qint64 tasksDone = 0;                 // maintenance tasks that succeeded
    qint64 tasksFailed = 0;               // maintenance tasks that failed
    qint64 healthBefore = 0;              // Mac health score, 0 to 100
    qint64 healthAfter = 0;
    // Of freedBytes, what the run moved to the Trash and left there: still on the disk.
    quint64 trashedBytes = 0;
    // Of freedBytes, what the run deleted from the Trash that earlier runs had moved there
    // (their trashedBytes): from now on it counts as freed, no longer as lying in the Trash.
    quint64 trashedEarlierBytes = 0;

    bool operator==(const ActivityEntry&) const = default;

    // What of freedBytes left the disk.
    quint64 leftTheDisk() const { return freedBytes - std::min(trashedBytes, freedBytes); }
};

// The stored form: keys "date", "source", "freedBytes", "tasksDone", "tasksFailed",
// "healthBefore", "healthAfter", and "trashedBytes" and "trashedEarlierBytes" where they are
// not 0; the date as an ISO 8601 internet date-time in UTC without fractions
// ("2024-03-09T14:05:33Z"); the numbers as JSON integers. An entry without "trashedBytes"
// (every entry written before it was kept) reads as one that left nothing in the Trash, and
// one without "trashedEarlierBytes" as one that deleted nothing earlier runs had moved there.
QJsonObject toJson(const ActivityEntry& entry);
// Nothing when a required key is missing or a value is of the wrong kind: a date that is
// not an internet date-time, a fractional number, a negative byte count, a number out of
// range. `entry` is left alone then. A "trashedBytes" or "trashedEarlierBytes" that does not
// read as such is taken for 0, as a missing one: the history is not set aside for it.
bool fromJson(const QJsonValue& value, ActivityEntry& entry);

namespace ActivityJson {
// The date as the history writes it.
QString dateText(const QDateTime& date);
// A date as the history reads it: "yyyy-MM-ddTHH:mm:ss" followed by "Z" or an offset
// "+hh:mm"/"-hh:mm", no fractional seconds.
std::optional<QDateTime> dateFromText(const QString& text);
// A JSON integer in the signed 64-bit range; nothing for fractions and other kinds.
std::optional<qint64> integer(const QJsonValue& value);
} // namespace ActivityJson
