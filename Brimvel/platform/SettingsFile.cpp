#include "platform/SettingsFile.h"

#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace {

// Dates and bytes have no JSON type of their own; they are written as one-key objects.
constexpr auto dateTag = "$date";
constexpr auto dataTag = "$data";

// The end of the JSON string that begins at `at` (its opening quote): the index after its
// closing quote, or -1 when the bytes end first.
qsizetype stringEnd(const QByteArray& bytes, qsizetype at)
{
    for (qsizetype index = at + 1; index < bytes.size(); ++index) {
        if (bytes.at(index) == '\\')
            ++index;
        else if (bytes.at(index) == '"')
            return index + 1;
    }
    return -1;
}

qsizetype skipSpace(const QByteArray& bytes, qsizetype at)
{
    while (at < bytes.size() && (bytes.at(at) == ' ' || bytes.at(at) == '\t' || bytes.at(at) == '\n' || bytes.at(at) == '\r'))
        ++at;
    return at;
}

// The end of the JSON list that begins at `at` (its "["): the index after its "]", or -1
// when the bytes end first.
qsizetype listEnd(const QByteArray& bytes, qsizetype at)
{
    int depth = 0;
    for (qsizetype index = at; index < bytes.size(); ++index) {
        const char c = bytes.at(index);
        if (c == '"') {
            index = stringEnd(bytes, index);
            if (index < 0)
                return -1;
            --index;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0)
                return index + 1;
        }
    }
    return -1;
}

// Where a key stands in a file that does not parse: in the outer object; in the outer object
// once the lists left open before it are closed (a key cannot stand in a list: its "]" was
// lost, as a hand edit loses it); or in a list left open inside another object, where whose
// key it is cannot be told.
enum class Place { outer, pastListLeftOpen, unknown };

// Calls `onValue` with the index where each value under `key` in the outer object of
// `bytes` starts, in the order written, or with the bytes' size where they end after the
// key, and where the key stands; `onValue` gives the index just past what it read, or -1 to
// stop. A key named in an inner object is not the outer object's, and is passed over.
template <typename OnValue>
void forEachOuterValue(const QByteArray& bytes, const QString& key, OnValue onValue)
{
    // How deep the scan is, and what is open at each depth ('{' or '['): a closing bracket
    // closes what is open last.
    int depth = 0;
    QByteArray open;
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        const char c = bytes.at(index);
        if (c == '{' || c == '[') {
            ++depth;
            open.append(c);
            continue;
        }
        if (c == '}' || c == ']') {
            --depth;
            if (!open.isEmpty())
                open.chop(1);
            continue;
        }
        if (c != '"')
            continue;
        const qsizetype end = stringEnd(bytes, index);
        if (end < 0)
            break;
        const QJsonArray name = QJsonDocument::fromJson('[' + bytes.mid(index, end - index) + ']').array();
        index = end - 1;
        if (depth < 1 || name.size() != 1 || name.first().toString() != key)
            continue;
        qsizetype at = skipSpace(bytes, end);
        if (at < bytes.size() && bytes.at(at) != ':')
            continue;
        Place place = Place::outer;
        if (depth != 1) {
            // The object the key stands in, once the lists left open above it are closed.
            const qsizetype object = open.lastIndexOf('{');
            if (open.size() != depth || object < 0 || object == open.size() - 1)
                continue;
            place = object == 0 ? Place::pastListLeftOpen : Place::unknown;
        }
        if (at < bytes.size())
            at = skipSpace(bytes, at + 1);
        const qsizetype next = onValue(at, place);
        if (next < 0)
            break;
        index = next - 1;
    }
}

// The end of the JSON value that begins at `at`: the index after a string, list or object,
// or after a bare word (true, 7) where a comma, a bracket or white space follows it or the
// bytes end; -1 when a string, list or object is cut short.
qsizetype valueEnd(const QByteArray& bytes, qsizetype at)
{
    if (bytes.at(at) == '[' || bytes.at(at) == '{')
        return listEnd(bytes, at);
    if (bytes.at(at) == '"')
        return stringEnd(bytes, at);
    qsizetype close = at;
    while (close < bytes.size() && !QByteArrayView(",}] \t\r\n").contains(bytes.at(close)))
        ++close;
    return close;
}

} // namespace

namespace SettingsFile {

QVariant fromJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const QVariant number = value.toVariant();
        return number;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray array = value.toArray();
        list.reserve(array.size());
        for (const QJsonValue& element : array)
            list.append(fromJson(element));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(QLatin1String(dateTag))) {
            const QDateTime date =
                QDateTime::fromString(object.value(QLatin1String(dateTag)).toString(), Qt::ISODateWithMs);
            if (date.isValid())
                return date.toUTC();
        }
        if (object.size() == 1 && object.contains(QLatin1String(dataTag)))
            return QByteArray::fromBase64(object.value(QLatin1String(dataTag)).toString().toLatin1());
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QJsonValue toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        return qint64(std::min<qulonglong>(unsignedValue, qulonglong(std::numeric_limits<qint64>::max())));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDateTime:
        return QJsonObject{{QLatin1String(dateTag), value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QByteArray:
        return QJsonObject{{QLatin1String(dataTag), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QString& text : value.toStringList())
            array.append(text);
        return array;
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& element : value.toList())
            array.append(toJson(element));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    default:
        break;
    }
    if (value.canConvert<QString>())
        return value.toString();
    return QJsonValue::Null;
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

std::optional<QVariantMap> parse(const QByteArray& bytes)
{
    if (bytes.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QVariantMap values;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QVariant value = fromJson(it.value());
        if (value.isValid())
            values.insert(it.key(), value);
    }
    if (bytes.count(UserDefaults::protectedListKey.toUtf8()) > 1) {
        const QVariantList both = repeatedValues(bytes, UserDefaults::protectedListKey);
        if (!both.isEmpty())
            values.insert(UserDefaults::protectedListKey, both);
    }
    return values;
}

QByteArray serialize(const QVariantMap& values)
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

bool sameStored(const QVariant& a, const QVariant& b)
{
    return toJson(a) == toJson(b) && toJson(a).type() == toJson(b).type();
}

QStringList textsOf(const QJsonArray& array)
{
    QStringList texts;
    for (const QJsonValue& element : array) {
        if (element.isString())
            texts.append(element.toString());
    }
    return texts;
}

QStringList keptList(const QByteArray& bytes, const QString& key)
{
    QStringList kept;
    forEachOuterValue(bytes, key, [&](qsizetype at, Place place) -> qsizetype {
        if (at >= bytes.size())
            return -1;
        if (place != Place::outer)
            return at;  // read on from the value itself
        if (bytes.at(at) != '[')
            return at;  // read on from the value itself
        const qsizetype close = listEnd(bytes, at);
        if (close < 0)
            return -1;
        // A comma left after the last element by a hand edit lies outside any string.
        QByteArray inner = bytes.mid(at + 1, close - at - 2).trimmed();
        if (inner.endsWith(','))
            inner.chop(1);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson('[' + inner + ']', &error);
        if (error.error == QJsonParseError::NoError && document.isArray()) {
            for (const QString& text : textsOf(document.array())) {
                if (!kept.contains(text))
                    kept.append(text);
            }
        }
        return close;
    });
    return kept;
}

QVariantList repeatedValues(const QByteArray& bytes, const QString& key)
{
    QVariantList elements;
    int found = 0;
    forEachOuterValue(bytes, key, [&](qsizetype at, Place place) -> qsizetype {
        if (place != Place::outer)
            return at;
        const qsizetype close = at < bytes.size() ? valueEnd(bytes, at) : -1;
        if (close <= at)
            return -1;
        const QJsonArray value = QJsonDocument::fromJson('[' + bytes.mid(at, close - at) + ']').array();
        if (value.size() == 1) {
            ++found;
            // A text both lists hold is one path.
            const QVariantList more = value.first().isArray() ? fromJson(value.first()).toList()
                                                              : QVariantList{fromJson(value.first())};
            for (const QVariant& element : more) {
                if (element.typeId() != QMetaType::QString || !elements.contains(element))
                    elements.append(element);
            }
        }
        return close;
    });
    return found > 1 ? elements : QVariantList();
}

std::optional<QVariant> keptValue(const QByteArray& bytes, const QString& key)
{
    std::optional<QVariant> kept;
    forEachOuterValue(bytes, key, [&](qsizetype at, Place place) -> qsizetype {
        // Named: what it holds does not read until it does; nor where whose key it is cannot
        // be told.
        kept = QVariant();
        if (place == Place::unknown)
            return at;
        const qsizetype close = at < bytes.size() ? valueEnd(bytes, at) : -1;
        if (close <= at)
            return -1;
        const QJsonArray value = QJsonDocument::fromJson('[' + bytes.mid(at, close - at) + ']').array();
        if (value.size() == 1 && !value.first().isArray() && !value.first().isObject())
            kept = fromJson(value.first());
        return close;
    });
    return kept;
}

bool boolOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0.0;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == u"yes" || text == u"true")
            return true;
        bool ok = false;
        const qlonglong number = text.toLongLong(&ok);
        return ok && number != 0;
    }
    return false;
}

} // namespace SettingsFile
