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

// The bytes of a settings file that does not parse, made ready for the scanners below. Its
// text in UTF-8: a file an editor saved in UTF-16 or UTF-32, with or without a byte-order
// mark, is decoded, its encoding told as JSON's own rule tells it (a mark, else the zero
// bytes among the first four, since the first two characters of a JSON text are ASCII).
// Its comments blanked out ("//" or "#" to the end of their line, "/* … */"), their line
// breaks kept, so that what a user commented out is neither a key nor a value (a line ends
// at a line feed or at a carriage return, lone as an older Mac editor leaves it); a "/*" that
// nothing closes comments out its own line only, so what stands below it is still read (a
// path kept protects more).
struct BrokenText {
    QByteArray bytes;     // the text, its comments blanked
    QByteArray comments;  // what the comments hold, a line break after each
    QString encoding;     // "UTF-16" or "UTF-32" where the file was decoded; empty: UTF-8
};
BrokenText brokenText(const QByteArray& bytes);

// Whether the file names `key` as a key only in its comments (a line commented out): never
// outside them, where a value under it would be read, or said unread.
bool commentedOut(const BrokenText& text, const QString& key);

// What the bytes of a settings file that does not parse hold under a key of paths: the
// texts of each value under it that reads whole (a list, or a lone text), and whether the
// file names the key where what it holds does not read whole.
struct KeptTexts {
    QStringList texts;
    bool unread = false;
};

// The texts under `key` in the bytes of a settings file that does not parse (as brokenText()
// makes them), where they read whole, and whether it names the key where they do not. The
// bytes are read as a hand edit leaves them: the key counts as the outer object's where what
// stands open between them cannot hold a key (a list whose "]" was lost, a date or bytes
// object, which holds one key, whose "}" was lost), past a "]" or "}" that matches nothing
// open or a bracket that opens where no value may, past a "}" too many, and where whose key
// it is cannot be told (in an inner object left open): a path kept protects more. A key named
// in an inner object that closes before the outer object goes on is that object's. A list
// whose "]" was lost reads up to the key or the "}" that follows it in its place, and a stray
// comma after its last element is let pass; a string holds no line break, so one whose quote
// was lost ends with its line. Unread: a value cut or broken, a text beside it up to the next
// key that it does not hold (past a "]" too many, in a list within the list), the key's name
// where it is no key that can be read (inside a string, without its colon). A key written
// twice gives the texts of both. The time taken grows with the bytes, never faster: a list
// reads up to where the key is named again at the latest.
KeptTexts keptList(const QByteArray& bytes, const QString& key);

// The elements of each value under `key` in the outer object of a settings file that
// parses, a list's elements one by one, in the order written: more than one when the key
// is written more than once (the parse keeps only the last).
QVariantList repeatedValues(const QByteArray& bytes, const QString& key);

// What the outer object of a settings file that does not parse (as brokenText() makes it)
// holds under `key`, where it names the key: the value written last, where it reads whole and
// is no list or object (true, 7, "yes"), else an invalid QVariant (its value cut short, or of
// no such kind). The key is found as keptList finds it; where whose key it is cannot be told,
// or where the file names it where it cannot be read, it gives an invalid QVariant. Nothing
// where the key is not named.
std::optional<QVariant> keptValue(const QByteArray& bytes, const QString& key);

} // namespace SettingsFile
