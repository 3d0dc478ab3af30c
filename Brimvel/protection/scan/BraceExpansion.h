#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>

// How a shell expands the braces of a word before any other expansion: a list of items
// parted by commas ("{a,b}", "x{,.bak}", one inside another) or a sequence of integers or
// of single letters ("{1..10}", "{08..10}", "{a..e..2}") makes a word of each item, with
// what stands before and after the braces copied into each. Only the braces, commas and
// dots a word holds unquoted count; "{}", "{a}", a sequence of a number and a letter and
// a "{" that does not close stay as written, and the braces of "${…}" are no such braces.
// A word makes at most `mostWords` words, and a reading makes at most its budget of
// characters, so that braces that multiply cost what the line's length does. Pure
// functions; callable from any thread.
namespace BraceExpansion {

constexpr qsizetype mostWords = 1'024;

// How many characters the words made in one reading may still hold, and whether some
// were left out because they would have held more.
struct Budget {
    qsizetype characters = 0;
    bool cut = false;
};

// The words a word's text makes, given the places in it of the "{", "}", "," and "." it
// holds unquoted, in ascending order: the text alone where its braces make nothing. Once
// the budget is spent, only the words made first are given, and the budget says so.
QStringList words(const QString& text, std::span<const qsizetype> unquoted, Budget& budget);

// A quick test: whether a text holds a "{" followed by a "," or "..", and then by a "}",
// which braces may expand.
bool mayExpand(QStringView text);

// For a quick test of the names a text spells: its blank-separated pieces, each with its
// braces expanded as if none were quoted, joined by blanks (within a budget of a few
// times the text's length).
QString spelledOut(QStringView text);

} // namespace BraceExpansion
