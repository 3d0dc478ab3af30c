#include "platform/SettingsFile.h"

#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Dates and bytes have no JSON type of their own; they are written as one-key objects.
constexpr auto dateTag = "$date";
constexpr auto dataTag = "$data";

// The end of the JSON string that begins at `at` (its opening quote): the index after its
// closing quote; -1 where it has none: the bytes end first, or a line break (a line feed or
// a carriage return) comes first, which a JSON string never holds (its closing quote was
// lost, as a hand edit loses it).
qsizetype stringEnd(const QByteArray& bytes, qsizetype at)
{
    // Looked for a kind of byte at a time (a long text is gone over at the speed of memory):
    // the next quote, a backslash before it (which escapes the byte after it, a quote or a
    // line break too), a line break before either. Each search starts past the last one's
    // find, so no byte is looked at more than once for each kind.
    const char* const data = bytes.constData();
    const char* const end = data + bytes.size();
    const auto find = [end](const char* from, const char* until, char c) {
        return static_cast<const char*>(std::memchr(from, c, size_t(std::min(until, end) - from)));
    };
    const char* quote = nullptr;
    bool looked = false;
    for (const char* from = data + at + 1; from < end;) {
        if (!looked || (quote && quote < from)) {
            quote = find(from, end, '"');
            looked = true;
        }
        // No quote is left to close it.
        if (!quote)
            return -1;
        const char* const stop = quote;
        const char* const escape = find(from, stop, '\\');
        const char* const until = escape ? escape : stop;
        if (find(from, until, '\n') || find(from, until, '\r'))
            return -1;
        if (!escape)
            return quote - data + 1;
        from = escape + 2;
    }
    return -1;
}

// Where the lines of `bytes` end, asked for further and further on: at a line feed, or at a
// carriage return, which ends a line as a line feed does (an older Mac editor ends each with
// a lone one; one before a line feed ends that line there). Each kind of byte is looked for
// only past where it was found last, so a scan that asks at every line goes over the bytes
// once for each kind, whichever its lines end with.
class LineEnds {
public:
    explicit LineEnds(const QByteArray& bytes) : m_bytes(bytes) {}

    // The first line break at or after `at`, or the bytes' size where none is left. `at` never
    // goes back from one call to the next; the bytes may change meanwhile, but not their line
    // breaks or their size.
    qsizetype from(qsizetype at)
    {
        return std::min(next(m_feed, '\n', at), next(m_return, '\r', at));
    }

private:
    qsizetype next(qsizetype& found, char c, qsizetype at)
    {
        if (found != -1 && found < at)
            found = m_bytes.indexOf(c, at);
        return found < 0 ? m_bytes.size() : found;
    }

    const QByteArray& m_bytes;
    // Where each kind was found last: -1, nowhere past; -2, not looked for yet.
    qsizetype m_feed = -2;
    qsizetype m_return = -2;
};

qsizetype skipSpace(const QByteArray& bytes, qsizetype at)
{
    while (at < bytes.size() && (bytes.at(at) == ' ' || bytes.at(at) == '\t' || bytes.at(at) == '\n' || bytes.at(at) == '\r'))
        ++at;
    return at;
}

// Whether the string that ends at `end` is a key: a ":" follows it, then a value or the
// end of the bytes (a colon typed in a list is no key's).
bool isKey(const QByteArray& bytes, qsizetype end)
{
    const qsizetype colon = skipSpace(bytes, end);
    if (colon >= bytes.size() || bytes.at(colon) != ':')
        return false;
    const qsizetype value = skipSpace(bytes, colon + 1);
    return value >= bytes.size() || !QByteArrayView(",:]}").contains(bytes.at(value));
}

// Whether the bytes from `at` to `end` are `text` as it is.
bool spells(const QByteArray& bytes, qsizetype at, qsizetype end, QByteArrayView text)
{
    return end - at == text.size() && std::memcmp(bytes.constData() + at, text.data(), size_t(text.size())) == 0;
}

// Whether the string from `at` to `end` (its quotes included) names `key`, written in
// quotes as `quoted`; a name with escapes is read first.
bool names(const QByteArray& bytes, qsizetype at, qsizetype end, const QByteArray& quoted, const QString& key)
{
    if (spells(bytes, at, end, quoted))
        return true;
    const QByteArrayView name(bytes.constData() + at, end - at);
    if (!name.contains('\\'))
        return false;
    const QJsonArray decoded = QJsonDocument::fromJson('[' + name.toByteArray() + ']').array();
    return decoded.size() == 1 && decoded.first().toString() == key;
}

// The end of the JSON list or object that begins at `at`: the index after its closing
// bracket, or -1 when the bytes end first, or `limit` (-1: their end).
qsizetype listEnd(const QByteArray& bytes, qsizetype at, qsizetype limit = -1)
{
    if (limit < 0)
        limit = bytes.size();
    int depth = 0;
    for (qsizetype index = at; index < limit; ++index) {
        const char c = bytes.at(index);
        if (c == '"') {
            index = stringEnd(bytes, index);
            if (index < 0 || index > limit)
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

// Where a key stands in a file that does not parse: in the outer object (also once what was
// left open above it is closed, or past a "}" too many), or where whose key it is cannot
// be told (in an inner object left open, or below a list left open inside one).
enum class Place { outer, unknown };

// Where each value under a key starts, in the order written: the index after the key's
// ":" and its white space (the bytes' size where they end there), and where the key stands.
// What follows the value, up to the next key (or the end of the bytes), is `until`.
struct Named {
    qsizetype at = 0;
    Place place = Place::outer;
    qsizetype until = 0;
    qsizetype name = 0;  // where the key's name stands (its opening quote)
};

struct Sightings {
    QList<Named> values;
    // The key's name stands where the scan reads no key: inside a string (one a lost quote
    // opened, or one the bytes end in), or without its colon.
    bool hidden = false;
};

// How many times the bytes name `name` as a whole word, in quotes or not: no letter, digit,
// ".", "_", "-", "$" or "/" glued to it.
qsizetype namings(const QByteArray& bytes, const QByteArray& name)
{
    const auto glued = [&bytes](qsizetype at) {
        if (at < 0 || at >= bytes.size())
            return false;
        const char c = bytes.at(at);
        return std::isalnum(static_cast<unsigned char>(c)) || QByteArrayView("._-$/").contains(c);
    };
    qsizetype count = 0;
    for (qsizetype at = bytes.indexOf(name); at >= 0; at = bytes.indexOf(name, at + 1)) {
        if (!glued(at - 1) && !glued(at + name.size()))
            ++count;
    }
    return count;
}

// Where `key` names a value in the outer object of `bytes`, a file that may not parse. The
// scan reads the brackets as a hand edit leaves them: a key cannot stand in a list, nor in
// a date or bytes object ("$date", "$data"), which holds one key, so what of those is open
// above a key was left open and closes there; a closing bracket closes what it matches,
// and one that matches nothing open is passed over, as is one that opens where no value
// may; a key once the outer object closed (a "}" too many) is still its key. A key named
// in an inner object is not the outer object's and is passed over, unless that object is
// left open: it was closed by the file's last "}", which may be the outer object's, or
// never. A string whose quote was lost ends with its line.
Sightings sightings(const QByteArray& bytes, const QString& key)
{
    const QByteArray quoted = '"' + key.toUtf8() + '"';
    struct Level {
        char bracket = '{';   // '[', '{', or 'd': an object of one key ("$date", "$data") that holds it
        bool keyed = false;   // an object that holds a key
        bool unsure = false;  // an object whose keys may be the outer object's
        QList<qsizetype> inner;  // the values named in it, while it is open (indexes in found)
    };
    QList<Level> open;
    LineEnds lines(bytes);
    qsizetype lists = 0;     // how many of the levels open are lists
    QList<Named> found;
    QList<bool> passed;      // per value found: passed over, as an inner object's
    int seen = 0;            // the names of the key the scan read as keys
    qsizetype awaiting = 0;  // the first value found whose key is the last one read
    char previous = 0;       // the last byte read outside strings and white space ('"' for a string)
    const auto closeObject = [&](const Level& level, bool maybeOuters) {
        for (const qsizetype value : level.inner) {
            if (maybeOuters)
                found[value].place = Place::unknown;
            else
                passed[value] = true;
        }
    };
    for (qsizetype index = skipSpace(bytes, 0); index < bytes.size(); index = skipSpace(bytes, index + 1)) {
        const char c = bytes.at(index);
        const char before = std::exchange(previous, c);
        if (c == '{' || c == '[') {
            // The file is an object, and in an object a value opens only after its key's
            // ":": a bracket that opens elsewhere was typed in by mistake.
            if (open.isEmpty() ? c == '{' : open.last().bracket == '[' || before == ':') {
                open.append(Level{c});
                lists += c == '[' ? 1 : 0;
            }
            continue;
        }
        if (c == ']' || c == '}') {
            // What it matches, with what is open above that (left open): an object in a
            // list is an inner one, whatever closes it. A "]" where no list is open matches
            // nothing, told without a look at every object open (which a run of them would
            // make as slow as the square of the bytes).
            if (c == ']' && lists == 0)
                continue;
            qsizetype match = open.size() - 1;
            while (match >= 0 && (c == ']' ? open.at(match).bracket != '[' : open.at(match).bracket == '['))
                --match;
            if (match < 0)
                continue;  // closes nothing open
            // An inner object that the bytes end with: that "}" may be the outer object's.
            const bool last = skipSpace(bytes, index + 1) >= bytes.size();
            for (qsizetype level = open.size() - 1; level >= match; --level) {
                if (level > 0)
                    closeObject(open.at(level), c == '}' && level == match && last);
                lists -= open.at(level).bracket == '[' ? 1 : 0;
            }
            open.resize(match);
            continue;
        }
        if (c != '"')
            continue;
        const qsizetype end = stringEnd(bytes, index);
        if (end < 0) {
            // Its quote lost on its line: the scan goes on from the next one.
            index = lines.from(index);
            if (index >= bytes.size())
                break;
            continue;
        }
        const qsizetype name = index;
        index = end - 1;
        // A key, also where the bytes end after its name (where a key may begin).
        if (!isKey(bytes, end) && (skipSpace(bytes, end) < bytes.size() || (before != ',' && before != '{')))
            continue;
        const bool ours = names(bytes, name, end, quoted, key);
        if (spells(bytes, name, end, quoted))
            ++seen;
        // What comes under the values found before ends here.
        for (; awaiting < found.size(); ++awaiting)
            found[awaiting].until = name;
        // What cannot hold a key was left open above it.
        bool leftOpen = false;
        while (!open.isEmpty() && (open.last().bracket == '[' || open.last().bracket == 'd')) {
            if (open.size() > 1)
                closeObject(open.last(), false);
            lists -= open.last().bracket == '[' ? 1 : 0;
            open.removeLast();
            leftOpen = true;
        }
        Place place = Place::outer;
        bool inner = false;
        if (open.size() > 1) {
            Level& level = open.last();
            if (!level.keyed && (spells(bytes, name, end, "\"$date\"") || spells(bytes, name, end, "\"$data\"")))
                level.bracket = 'd';
            level.keyed = true;
            level.unsure = level.unsure || leftOpen;
            place = Place::unknown;
            inner = !level.unsure;
        }
        if (!ours)
            continue;
        const qsizetype colon = skipSpace(bytes, end);
        const qsizetype at = colon < bytes.size() ? skipSpace(bytes, colon + 1) : colon;
        if (inner)
            open.last().inner.append(found.size());
        found.append(Named{at, place, bytes.size(), name});
        passed.append(false);
    }
    // What is still open was never closed: its keys may be the outer object's.
    for (qsizetype level = 1; level < open.size(); ++level)
        closeObject(open.at(level), true);
    Sightings result;
    for (qsizetype value = 0; value < found.size(); ++value) {
        if (!passed.at(value))
            result.values.append(found.at(value));
    }
    result.hidden = namings(bytes, key.toUtf8()) > seen;
    return result;
}

// The end of the JSON value that begins at `at`: the index after a string, list or object,
// or after a bare word (true, 7) where a comma, a bracket or white space follows it or the
// bytes end; -1 when a string, list or object is cut short. Nothing is read past `limit`
// (-1: the bytes' end), where a bare word ends too.
qsizetype valueEnd(const QByteArray& bytes, qsizetype at, qsizetype limit = -1)
{
    if (limit < 0)
        limit = bytes.size();
    if (bytes.at(at) == '[' || bytes.at(at) == '{')
        return listEnd(bytes, at, limit);
    if (bytes.at(at) == '"')
        return stringEnd(bytes, at);
    qsizetype close = at;
    while (close < limit && !QByteArrayView(",}] \t\r\n").contains(bytes.at(close)))
        ++close;
    return close;
}

// The text of the JSON string from `at` to `end` (its quotes included); nothing where it
// does not read.
std::optional<QString> stringText(const QByteArray& bytes, qsizetype at, qsizetype end)
{
    const QByteArrayView inside(bytes.constData() + at + 1, end - at - 2);
    // Most have no escape: read at once, without a parse of their own.
    if (!inside.contains('\\'))
        return QString::fromUtf8(inside);
    const QJsonArray text = QJsonDocument::fromJson('[' + bytes.mid(at, end - at) + ']').array();
    if (text.size() != 1 || !text.first().isString())
        return std::nullopt;
    return text.first().toString();
}

// Whether the bytes from `at` to `until` name no text but `texts`: each string in them
// reads whole and is one of those.
bool namesOnly(const QByteArray& bytes, qsizetype at, qsizetype until, const QSet<QString>& texts)
{
    for (qsizetype index = at; index < until; ++index) {
        if (bytes.at(index) != '"')
            continue;
        const qsizetype end = stringEnd(bytes, index);
        if (end < 0)
            return false;
        const std::optional<QString> text = stringText(bytes, index, end);
        if (!text || !texts.contains(*text))
            return false;
        index = end - 1;
    }
    return true;
}

// The elements of the JSON list that begins at `at` (its "["), up to its "]" or, where that
// was lost, up to the key or the "}" that comes next in its place; nothing where the bytes
// end first, or `limit` (where the key is named again: a list never holds its own key), or
// a string is cut.
std::optional<QByteArray> listElements(const QByteArray& bytes, qsizetype at, qsizetype limit)
{
    int depth = 0;
    for (qsizetype index = at + 1; index < limit; ++index) {
        const char c = bytes.at(index);
        if (c == '"') {
            const qsizetype end = stringEnd(bytes, index);
            if (end < 0 || end > limit)
                return std::nullopt;
            if (depth == 0 && isKey(bytes, end))
                return bytes.mid(at + 1, index - at - 1);
            index = end - 1;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == 0)
                return bytes.mid(at + 1, index - at - 1);
            --depth;
        }
    }
    return std::nullopt;
}

// The encoding of a JSON text's bytes as JSON's rule tells it (RFC 4627, section 3): a
// byte-order mark, else the zero bytes among the first four, its first two characters
// being ASCII; UTF-8 where neither tells another. `mark`: how long the mark is.
std::optional<QStringConverter::Encoding> wideEncoding(const QByteArray& bytes, qsizetype& mark)
{
    using Encoding = QStringConverter::Encoding;
    const auto at = [&bytes](qsizetype index) { return index < bytes.size() ? uchar(bytes.at(index)) : -1; };
    mark = 0;
    if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) {
        mark = 4;
        return Encoding::Utf32LE;
    }
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) {
        mark = 4;
        return Encoding::Utf32BE;
    }
    if (at(0) == 0xFF && at(1) == 0xFE) {
        mark = 2;
        return Encoding::Utf16LE;
    }
    if (at(0) == 0xFE && at(1) == 0xFF) {
        mark = 2;
        return Encoding::Utf16BE;
    }
    if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) > 0)
        return Encoding::Utf32BE;
    if (at(0) > 0 && at(1) == 0 && at(2) == 0 && at(3) == 0)
        return Encoding::Utf32LE;
    if (at(0) == 0 && at(1) > 0)
        return Encoding::Utf16BE;
    if (at(0) > 0 && at(1) == 0)
        return Encoding::Utf16LE;
    return std::nullopt;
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

KeptTexts keptList(const QByteArray& bytes, const QString& key)
{
    const Sightings named = sightings(bytes, key);
    KeptTexts kept;
    kept.unread = named.hidden;
    QSet<QString> keptAlready;
    // Kept also where whose key it is cannot be told: a path kept protects more, never less.
    for (qsizetype index = 0; index < named.values.size(); ++index) {
        const Named& value = named.values.at(index);
        const qsizetype limit = index + 1 < named.values.size() ? named.values.at(index + 1).name : bytes.size();
        std::optional<QByteArray> elements;
        if (value.at < bytes.size() && bytes.at(value.at) == '[') {
            elements = listElements(bytes, value.at, limit);
            // A comma left after the last element by a hand edit lies outside any string.
            if (elements) {
                *elements = elements->trimmed();
                if (elements->endsWith(','))
                    elements->chop(1);
            }
        } else if (value.at < bytes.size()) {
            // A lone text is read as one path.
            const qsizetype close = valueEnd(bytes, value.at, limit);
            if (close > value.at)
                elements = bytes.mid(value.at, close - value.at);
        }
        QJsonParseError error{};
        const QJsonDocument document =
            elements ? QJsonDocument::fromJson('[' + *elements + ']', &error) : QJsonDocument();
        if (!elements || error.error != QJsonParseError::NoError || !document.isArray()) {
            kept.unread = true;
            continue;
        }
        const QStringList texts = textsOf(document.array());
        // What else the bytes under the key name (past a bracket too many, in a list within
        // the list) could not be read as its paths.
        if (!namesOnly(bytes, value.at, value.until, QSet<QString>(texts.cbegin(), texts.cend())))
            kept.unread = true;
        for (const QString& text : texts) {
            if (!keptAlready.contains(text)) {
                keptAlready.insert(text);
                kept.texts.append(text);
            }
        }
    }
    return kept;
}

QVariantList repeatedValues(const QByteArray& bytes, const QString& key)
{
    QVariantList elements;
    QSet<QString> texts;  // the texts among them
    int found = 0;
    for (const Named& named : sightings(bytes, key).values) {
        const qsizetype close = named.at < bytes.size() ? valueEnd(bytes, named.at) : -1;
        if (named.place != Place::outer || close <= named.at)
            continue;
        const QJsonArray value = QJsonDocument::fromJson('[' + bytes.mid(named.at, close - named.at) + ']').array();
        if (value.size() != 1)
            continue;
        ++found;
        // A text both lists hold is one path.
        const QVariantList more =
            value.first().isArray() ? fromJson(value.first()).toList() : QVariantList{fromJson(value.first())};
        for (const QVariant& element : more) {
            if (element.typeId() != QMetaType::QString) {
                elements.append(element);
            } else if (!texts.contains(element.toString())) {
                texts.insert(element.toString());
                elements.append(element);
            }
        }
    }
    return found > 1 ? elements : QVariantList();
}

std::optional<QVariant> keptValue(const QByteArray& bytes, const QString& key)
{
    const Sightings named = sightings(bytes, key);
    // Named where it cannot be read: which choice counts cannot be told.
    if (named.hidden)
        return QVariant();
    std::optional<QVariant> kept;
    for (qsizetype index = 0; index < named.values.size(); ++index) {
        const Named& value = named.values.at(index);
        // Named: what it holds does not read until it does; nor where whose key it is cannot
        // be told.
        kept = QVariant();
        // A list or an object is no such value, whether it closes or not: not looked
        // through (a key written many times over lists left open would make that as slow as
        // the square of the bytes).
        if (value.place == Place::unknown || value.at >= bytes.size() || bytes.at(value.at) == '['
            || bytes.at(value.at) == '{')
            continue;
        // Read no further than where the key is named again.
        const qsizetype close =
            valueEnd(bytes, value.at, index + 1 < named.values.size() ? named.values.at(index + 1).name : -1);
        if (close <= value.at)
            continue;
        const QJsonArray read = QJsonDocument::fromJson('[' + bytes.mid(value.at, close - value.at) + ']').array();
        if (read.size() == 1 && !read.first().isArray() && !read.first().isObject())
            kept = fromJson(read.first());
    }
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

BrokenText brokenText(const QByteArray& bytes)
{
    BrokenText text;
    qsizetype mark = 0;
    if (const std::optional<QStringConverter::Encoding> wide = wideEncoding(bytes, mark)) {
        QStringDecoder decoder(*wide, QStringConverter::Flag::ConvertInitialBom);
        text.bytes = QString(decoder.decode(QByteArrayView(bytes).sliced(mark))).toUtf8();
        text.encoding = *wide == QStringConverter::Utf16LE || *wide == QStringConverter::Utf16BE
                            ? QStringLiteral("UTF-16")
                            : QStringLiteral("UTF-32");
    } else {
        text.bytes = bytes;
    }
    // Strings are read as the scanner reads them, so that "//" in a path is no comment: to
    // their closing quote, or to the end of their line where it was lost.
    QByteArray& blanked = text.bytes;
    LineEnds lines(blanked);
    // The "*/" found last: each "/*" after it looks for the next one from where it stands,
    // so the search never goes over the same bytes twice (-1: there is none).
    qsizetype blockEnd = -2;
    for (qsizetype index = 0; index < blanked.size(); ++index) {
        const char c = blanked.at(index);
        if (c == '"') {
            const qsizetype end = stringEnd(blanked, index);
            index = (end < 0 ? lines.from(index) : end) - 1;
            continue;
        }
        const char next = index + 1 < blanked.size() ? blanked.at(index + 1) : 0;
        qsizetype end = index;
        if (c == '#' || (c == '/' && next == '/')) {
            end = lines.from(index);
        } else if (c == '/' && next == '*') {
            if (blockEnd != -1 && blockEnd < index + 2)
                blockEnd = blanked.indexOf("*/", index + 2);
            end = blockEnd < 0 ? lines.from(index) : blockEnd + 2;
        } else {
            continue;
        }
        text.comments += QByteArrayView(blanked).sliced(index, end - index);
        text.comments += '\n';
        for (qsizetype blank = index; blank < end; ++blank) {
            if (blanked.at(blank) != '\n' && blanked.at(blank) != '\r')
                blanked[blank] = ' ';
        }
        index = end - 1;
    }
    return text;
}

bool commentedOut(const BrokenText& text, const QString& key)
{
    // Named in the comments as a key: in quotes, a ":" after it.
    const QByteArray quoted = '"' + key.toUtf8() + '"';
    bool named = false;
    for (qsizetype at = text.comments.indexOf(quoted); at >= 0 && !named;
         at = text.comments.indexOf(quoted, at + 1)) {
        const qsizetype colon = skipSpace(text.comments, at + quoted.size());
        named = colon < text.comments.size() && text.comments.at(colon) == ':';
    }
    if (!named)
        return false;
    const Sightings outside = sightings(text.bytes, key);
    return outside.values.isEmpty() && !outside.hidden;
}

} // namespace SettingsFile
