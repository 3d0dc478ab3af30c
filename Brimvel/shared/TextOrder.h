#pragma once

#include <QString>
#include <QStringView>

// How rooms order and compare texts. Never by raw UTF-16 code units.
//
// Unicode order (compare, lessThan, equal): texts that are canonically equivalent are
// equal ("é" written as one scalar or as "e" + combining accent); others are ordered by
// their Unicode scalar values after canonical normalisation (NFC), a text that is a
// prefix of another first. Not localised, not numeric-aware, so "B" < "a" and
// "file10" < "file9". Use it where a room asks for scalar order.
//
// Localised order (localizedCompare, localizedCaseInsensitiveCompare,
// localizedStandardCompare): the user's locale collation through QCollator, for lists
// of names shown to the user where a room asks for it. The standard form is the
// Finder's: case-insensitive and numeric-aware ("file9" < "file10").
//
// All functions are thread-safe; each returns a negative number, 0 or a positive number.
namespace TextOrder {

int compare(QStringView a, QStringView b);
bool lessThan(QStringView a, QStringView b);
bool equal(QStringView a, QStringView b);

// The canonical (NFC) form: comparing two keys with compareNormalized gives the same
// result as compare on the originals, without normalising again on every comparison
// (for sorting long lists).
QString sortKey(QStringView text);
// Scalar-value order of two texts that are already in NFC.
int compareNormalized(QStringView a, QStringView b);

int localizedCompare(QStringView a, QStringView b);
int localizedCaseInsensitiveCompare(QStringView a, QStringView b);
int localizedStandardCompare(QStringView a, QStringView b);

// The number of user-perceived characters (grapheme clusters): "e" + combining accent
// is one, a flag emoji is one.
qsizetype characterCount(QStringView text);

} // namespace TextOrder
