#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

class UserDefaults;

// The user's protected paths ("settings.whitelist"): what no room cleans, removes or
// scans. One reading of the stored value, which every reader uses, and two tests, each
// for its own use; comparisons are exact (case-sensitive), with no link resolution.
namespace ProtectedPaths {

// The protected paths a stored value holds, and what of it could not be used.
struct Stored {
    QStringList paths;     // in the order stored, neither sorted nor de-duplicated
    QStringList unusable;  // each element that is no path, as written ("7", "null", "Keep")

    bool operator==(const Stored&) const = default;
};

// Every path the value holds: each text of a list (its other elements are unusable, never
// a reason to drop the list), a text alone as one path, "~" and "~/…" as the home and
// what lies under it. A text that is no absolute path (empty, relative, "~user") is
// unusable, and so is a value of any other kind. A key the settings file holds twice
// reaches here as one list of both (UserDefaults).
Stored read(const QVariant& stored, const QString& home);
// The protected paths of the settings as `defaults` read them last, the home from
// PathRoots. Every reader of the protected paths reads them through this (AppSettings'
// whitelist() and protectedPathsNow() do).
Stored read(const UserDefaults& defaults);
// The value to store for `paths` over the value stored now: what it holds that is not a
// path stays as written, so do the forms of the paths kept ("~/Keep"), in their order;
// the paths it held that `paths` lacks go, and the others of `paths` are appended
// (neither sorted nor de-duplicated).
QVariant storedFor(const QStringList& paths, const QVariant& now, const QString& home);

// The rule every room applies to a candidate, a root or a leftover: the path is
// protected when it equals an entry, or lies under an entry followed by "/". So a
// protected /a/b covers /a/b and /a/b/c, but not /a/bc.
bool isProtected(QStringView path, const QStringList& entries);

// The plain text-prefix test the junk scans apply to the entries met inside their folder
// walks: the path begins with an entry, with no "/" added. So a protected /a/b also
// covers the sibling /a/bc. Use it only where that wider reach is wanted.
bool hasTextPrefix(QStringView path, const QStringList& entries);

// The text-prefix test above over the bytes of the paths a walk meets, made once for many
// paths: matches(bytes) is hasTextPrefix(QFile::decodeName(bytes), entries), found by
// comparing bytes, so no path is made into text. An entry is compared by its UTF-8 bytes,
// which begin a path's bytes exactly where the entry begins the path's text; one that
// holds U+FFFD (the text of every byte that is not UTF-8, so "/a" and U+FFFD begin the text
// of "/a" and the byte FF) or that its bytes do not give back is compared as text, the
// path decoded for it, and so is every entry for a path that begins with the bytes of
// U+FEFF (which decoding drops there).
class TextPrefixes {
public:
    explicit TextPrefixes(const QStringList& entries);

    bool isEmpty() const { return m_all.isEmpty(); }
    bool matches(QByteArrayView path) const;
    // Whether an entry may begin the path of something in the folder at `folder`, whose
    // own path none begins: false when none begins with the folder's path and "/".
    bool mayMatchIn(QByteArrayView folder) const;

private:
    QStringList m_all;
    QList<QByteArray> m_bytes;  // sorted, none beginning with another
    QStringList m_texts;
};

} // namespace ProtectedPaths
