#include "shared/ActivityEntry.h"

#include "shared/CaseName.h"

#include <QRegularExpression>
#include <QVariant>

#include <limits>

namespace {

namespace Key {
const QString date = QStringLiteral("date");
const QString source = QStringLiteral("source");
const QString freedBytes = QStringLiteral("freedBytes");
const QString tasksDone = QStringLiteral("tasksDone");
const QString tasksFailed = QStringLiteral("tasksFailed");
const QString healthBefore = QStringLiteral("healthBefore");
const QString healthAfter = QStringLiteral("healthAfter");
const QString trashedBytes = QStringLiteral("trashedBytes");
const QString trashedEarlierBytes = QStringLiteral("trashedEarlierBytes");
} // namespace Key

} // namespace

namespace ActivitySources {

QString rawValue(ActivitySource source)
{
    const QString name = CaseName::of(source);
    return name.isEmpty() ? QStringLiteral("clean") : name;
}

ActivitySource fromStored(QStringView text)
{
    return CaseName::parse<ActivitySource>(text).value_or(ActivitySource::clean);
}

} // namespace ActivitySources

namespace ActivityJson {

QString dateText(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODate);
}

std::optional<QDateTime> dateFromText(const QString& text)
{
    static const QRegularExpression internetDateTime(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})$"));
    if (!internetDateTime.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

std::optional<qint64> integer(const QJsonValue& value)
{
    // The JSON reader keeps a whole number that fits 64 bits as an integer and
    // anything else (a fraction, a number beyond the range) as a double.
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        return std::nullopt;
    return value.toInteger();
}

} // namespace ActivityJson

QJsonObject toJson(const ActivityEntry& entry)
{
    // The file holds signed JSON integers; a byte count beyond that range (more than
    // 9.2 exabytes) is written as the largest one, so the file always reads back.
    const quint64 largest = quint64(std::numeric_limits<qint64>::max());
    QJsonObject object{
        {Key::date, ActivityJson::dateText(entry.date)},
        {Key::source, ActivitySources::rawValue(entry.source)},
        {Key::freedBytes, qint64(std::min(entry.freedBytes, largest))},
        {Key::tasksDone, entry.tasksDone},
        {Key::tasksFailed, entry.tasksFailed},
        {Key::healthBefore, entry.healthBefore},
        {Key::healthAfter, entry.healthAfter},
    };
    // Written only where the run left something in the Trash: the other entries keep the
    // form every version reads alike.
    if (entry.trashedBytes > 0)
        object.insert(Key::trashedBytes, qint64(std::min(entry.trashedBytes, largest)));
    if (entry.trashedEarlierBytes > 0)
        object.insert(Key::trashedEarlierBytes, qint64(std::min(entry.trashedEarlierBytes, largest)));
    return object;
}

bool fromJson(const QJsonValue& value, ActivityEntry& entry)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();

    const QJsonValue date = object.value(Key::date);
    const QJsonValue source = object.value(Key::source);
    if (!date.isString() || !source.isString())
        return false;
    const std::optional<QDateTime> parsedDate = ActivityJson::dateFromText(date.toString());
    const std::optional<qint64> freedBytes = ActivityJson::integer(object.value(Key::freedBytes));
    const std::optional<qint64> tasksDone = ActivityJson::integer(object.value(Key::tasksDone));
    const std::optional<qint64> tasksFailed = ActivityJson::integer(object.value(Key::tasksFailed));
    const std::optional<qint64> healthBefore = ActivityJson::integer(object.value(Key::healthBefore));
    const std::optional<qint64> healthAfter = ActivityJson::integer(object.value(Key::healthAfter));
    if (!parsedDate || !freedBytes || *freedBytes < 0 || !tasksDone || !tasksFailed || !healthBefore || !healthAfter)
        return false;

    entry.date = *parsedDate;
    entry.source = ActivitySources::fromStored(source.toString());
    entry.freedBytes = quint64(*freedBytes);
    entry.tasksDone = *tasksDone;
    entry.tasksFailed = *tasksFailed;
    entry.healthBefore = *healthBefore;
    entry.healthAfter = *healthAfter;
    // Figures later versions added: missing (an older version's entry) or unreadable, none.
    const auto optionalBytes = [&object](const QString& key) {
        const std::optional<qint64> bytes = ActivityJson::integer(object.value(key));
        return bytes && *bytes > 0 ? quint64(*bytes) : quint64(0);
    };
    entry.trashedBytes = optionalBytes(Key::trashedBytes);
    entry.trashedEarlierBytes = optionalBytes(Key::trashedEarlierBytes);
    return true;
}
