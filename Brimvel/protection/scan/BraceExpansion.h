#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <initializer_list>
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

// A quicker test before `spelledOut`: whether the words the braces of a text make may hold
// one of a few names (ASCII, 64 characters in all), letters compared without case. Each
// blank-separated piece that holds a "{" is read as `spelledOut` reads it, every item of
// every list followed at once and no word made; a sequence stands for every string of
// the characters it may write, and quotes and backslashes are passed over, so that a
// text's bytes as written may be given as well as its unquoted form. It answers false
// only where no word that `spelledOut` makes of the unquoted text holds a name that the
// unquoted text does not hold itself; linear in the text's length, nothing allocated for
// a text of up to 256 characters. A text longer than `longestRead` is not read: it may
// spell one. Read-only once made: callable from any thread.
class NameTest {
public:
    static constexpr qsizetype longestRead = 65'536;

    explicit NameTest(std::initializer_list<QStringView> names);

    bool maySpell(QStringView text) const;
    // The text's UTF-8 bytes: a byte from 0x80 on is part of a character that is neither
    // a brace nor a letter of a name.
    bool maySpell(QByteArrayView utf8) const;

    // The bits of the places in the names a character may stand at.
    struct Places {
        std::array<quint64, 128> of{};  // for each ASCII character, the places it stands at
        quint64 first = 0;              // the first place of each name
        quint64 last = 0;               // the last place of each name
        bool always = false;            // a name did not fit: every text may spell one
    };

private:
    Places m_places;
};

} // namespace BraceExpansion
