#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The settings file's bytes (UserDefaults): typed values to and from the JSON the file
// holds, so that a Boolean stays a Boolean and a date a date, and the scanner that finds
// what the bytes of a file that does not parse still hold whole.
namespace SettingsFile {

// A stored value from its JSON; dates and bytes are one-key objects ("$date", "$data").
// Nothing for a null.
QVariant fromJson(const QJsonValue& value);
QJsonValue toJson(const QVariant& value);
// Whether the value is a number of any type.
bool isNumber(const QVariant& value);
// The value as a Boolean is read: a number not zero, the text "yes", "true" or a number not
// zero; false for anything else.
bool boolOf(const QVariant& value);

// The settings a file's bytes hold: only one JSON object is settings. A file with nothing
// in it (or only white space) is not: it is what a write cut short leaves. The protected
// paths written twice (a hand edit) are one list of both: a reader keeps every path.
std::optional<QVariantMap> parse(const QByteArray& bytes);
QByteArray serialize(const QVariantMap& values);
// Whether two values are written alike (the same number under another type is not).
bool sameStored(const QVariant& a, const QVariant& b);

// The texts of a JSON list, whatever else it holds.
QStringList textsOf(const QJsonArray& array);

// The texts of the list under `key` in the bytes of a settings file that does not parse,
// where that list still reads whole: the key in the file's outer object, then a list that
// ends within the bytes and parses (a stray comma after its last element let pass). A key
// written twice gives both lists' texts. Nothing when no such list reads whole.
QStringList keptList(const QByteArray& bytes, const QString& key);

// The elements of each value under `key` in the outer object of a settings file that
// parses, a list's elements one by one, in the order written: more than one when the key
// is written more than once (the parse keeps only the last).
QVariantList repeatedValues(const QByteArray& bytes, const QString& key);

// What the outer object of a settings file that does not parse holds under `key`, where it
// names the key: the value written last, where it reads whole and is no list or object
// (true, 7, "yes"), else an invalid QVariant (its value cut short, or of no such kind). A
// key below a list left open (its "]" lost) counts as the outer object's where only lists
// stand open between them; below a list left open inside another object, whose key it is
// cannot be told, and it gives an invalid QVariant. Nothing where the key is not named.
std::optional<QVariant> keptValue(const QByteArray& bytes, const QString& key);

} // namespace SettingsFile
