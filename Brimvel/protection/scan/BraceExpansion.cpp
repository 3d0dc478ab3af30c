#include "protection/scan/BraceExpansion.h"

#include <QVarLengthArray>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using BraceExpansion::Budget;

// Braces inside braces are followed this deep; deeper ones stay as written.
constexpr int deepest = 32;

// Whether the text is an end or a step of a sequence: an integer of up to 18 digits, a
// sign before it allowed.
bool isInteger(QStringView text)
{
    const QStringView digits = text.startsWith(u'-') || text.startsWith(u'+') ? text.sliced(1) : text;
    return !digits.isEmpty() && digits.size() <= 18
           && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

class Expander {
public:
    Expander(const QString& text, std::span<const qsizetype> unquoted, Budget& budget)
        : m_text(text), m_budget(budget), m_close(text.size(), -1), m_listed(text.size(), false), m_special(text.size(), false)
    {
        for (const qsizetype at : unquoted) {
            if (at >= 0 && at < text.size())
                m_special[size_t(at)] = true;
        }
        // Each unquoted "{" with the "}" that closes it, and whether a "," stands between
        // them at their own level.
        QVarLengthArray<qsizetype, 16> open;
        for (const qsizetype at : unquoted) {
            if (at < 0 || at >= text.size())
                continue;
            const QChar c = text[at];
            if (c == u'{') {
                open.append(at);
            } else if (c == u'}' && !open.isEmpty()) {
                m_close[size_t(open.back())] = at;
                open.removeLast();
            } else if (c == u',' && !open.isEmpty()) {
                m_listed[size_t(open.back())] = true;
            }
        }
    }

    // The words the text from `begin` to `end` makes, `depth` braces deep: the text
    // between its braces with every choice of their items, first items first.
    QStringList expand(qsizetype begin, qsizetype end, int depth)
    {
        QStringList literals;        // the text before each set of braces, and after the last
        QList<QStringList> choices;  // the items each set of braces makes
        qsizetype literal = begin;   // where the text not yet taken begins
        for (qsizetype at = begin; at < end; ++at) {
            if (!isSpecial(at, u'{'))
                continue;
            const qsizetype close = m_close[size_t(at)];
            if (close < 0 || close >= end)
                continue;  // a "{" that does not close is text
            QStringList items;
            if (m_listed[size_t(at)]) {
                if (depth >= deepest) {
                    m_budget.cut = true;
                    continue;
                }
                items = list(at + 1, close, depth + 1);
            } else if (std::optional<QStringList> sequence = this->sequence(at + 1, close)) {
                items = std::move(*sequence);
            } else {
                continue;  // "{}", "{a}": the "{" is text, and what it holds is read on
            }
            if (items.isEmpty())
                return {};  // the budget is spent
            literals.append(m_text.sliced(literal, at - literal));
            choices.append(std::move(items));
            literal = close + 1;
            at = close;
        }
        literals.append(m_text.sliced(literal, end - literal));
        return combined(literals, choices);
    }

    // Every choice of one item of each set of braces between the literal texts, in order
    // (the last set's items changing first), as far as the bounds allow.
    QStringList combined(const QStringList& literals, const QList<QStringList>& choices)
    {
        QStringList words;
        QVarLengthArray<qsizetype, 8> chosen(choices.size(), 0);
        for (;;) {
            if (words.size() >= BraceExpansion::mostWords) {
                m_budget.cut = true;
                break;
            }
            qsizetype size = literals.constLast().size();
            for (qsizetype i = 0; i < choices.size(); ++i)
                size += literals.at(i).size() + choices.at(i).at(chosen[i]).size();
            if (!spend(size))
                break;
            QString word;
            word.reserve(size);
            for (qsizetype i = 0; i < choices.size(); ++i)
                word += literals.at(i) + choices.at(i).at(chosen[i]);
            word += literals.constLast();
            words.append(std::move(word));
            // The next choice: the last set of braces first.
            qsizetype i = choices.size() - 1;
            while (i >= 0 && ++chosen[i] == choices.at(i).size())
                chosen[i--] = 0;
            if (i < 0)
                break;
        }
        return words;
    }

private:
    bool isSpecial(qsizetype at, QChar c) const { return m_special[size_t(at)] && m_text[at] == c; }

    // The items of a list, parted by its commas, each expanded in turn.
    QStringList list(qsizetype begin, qsizetype end, int depth)
    {
        QStringList items;
        qsizetype start = begin;
        int level = 0;
        for (qsizetype at = begin; at <= end; ++at) {
            if (at < end && m_special[size_t(at)]) {
                const QChar c = m_text[at];
                if (c == u'{' && m_close[size_t(at)] >= 0)
                    ++level;
                else if (c == u'}' && level > 0)
                    --level;
                if (c != u',' || level > 0)
                    continue;
            } else if (at < end) {
                continue;
            }
            for (QString& word : expand(start, at, depth)) {
                if (items.size() >= BraceExpansion::mostWords) {
                    m_budget.cut = true;
                    return items;
                }
                items.append(std::move(word));
            }
            start = at + 1;
        }
        return items;
    }

    // A sequence "X..Y" or "X..Y..STEP" of integers or of single letters, its dots
    // unquoted; absent for anything else.
    std::optional<QStringList> sequence(qsizetype begin, qsizetype end)
    {
        const QStringView amble = QStringView(m_text).sliced(begin, end - begin);
        const qsizetype first = amble.indexOf(u"..");
        if (first <= 0)
            return std::nullopt;
        const qsizetype second = amble.indexOf(u"..", first + 2);
        for (const qsizetype dots : {first, second}) {
            if (dots >= 0 && (!isSpecial(begin + dots, u'.') || !isSpecial(begin + dots + 1, u'.')))
                return std::nullopt;
        }
        const QStringView from = amble.first(first);
        const QStringView to = second < 0 ? amble.sliced(first + 2) : amble.sliced(first + 2, second - first - 2);
        qint64 step = 1;
        if (second >= 0) {
            const std::optional<qint64> given = integer(amble.sliced(second + 2));
            if (!given)
                return std::nullopt;
            step = *given == 0 ? 1 : (*given < 0 ? -*given : *given);
        }
        const std::optional<qint64> low = integer(from);
        const std::optional<qint64> high = integer(to);
        if (low && high)
            return numbers(*low, *high, step, width(from, to));
        if (from.size() == 1 && to.size() == 1 && from[0].isLetter() && to[0].isLetter() && from[0].unicode() < 0x80
            && to[0].unicode() < 0x80)
            return letters(from[0].unicode(), to[0].unicode(), step);
        return std::nullopt;
    }

    static std::optional<qint64> integer(QStringView text)
    {
        if (!isInteger(text))
            return std::nullopt;
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        return ok ? std::optional(value) : std::nullopt;
    }

    // The width numbers are padded to with zeros: where either end is written with a
    // leading zero, the longer end's.
    static qsizetype width(QStringView from, QStringView to)
    {
        const auto padded = [](QStringView end) {
            const QStringView digits = end.startsWith(u'-') ? end.sliced(1) : end;
            return digits.size() > 1 && digits[0] == u'0';
        };
        return padded(from) || padded(to) ? std::max(from.size(), to.size()) : 0;
    }

    // The values from one end to the other, a step apart, each as `text` writes it.
    QStringList stepped(qint64 from, qint64 to, qint64 step, const std::function<QString(qint64)>& text)
    {
        QStringList made;
        const qint64 direction = from <= to ? 1 : -1;
        for (qint64 value = from;; value += direction * step) {
            if (made.size() >= BraceExpansion::mostWords) {
                m_budget.cut = true;
                break;
            }
            QString written = text(value);
            if (!spend(written.size() + 1))
                break;
            made.append(std::move(written));
            // The next value would pass the end (and never leaves the integers).
            if ((direction > 0 && to - value < step) || (direction < 0 && value - to < step))
                break;
        }
        return made;
    }

    QStringList numbers(qint64 from, qint64 to, qint64 step, qsizetype width)
    {
        return stepped(from, to, step, [width](qint64 value) {
            QString number = QString::number(value < 0 ? -value : value);
            const qsizetype digits = width - (value < 0 ? 1 : 0);
            if (number.size() < digits)
                number.prepend(QString(digits - number.size(), u'0'));
            return value < 0 ? u'-' + number : number;
        });
    }

    QStringList letters(char16_t from, char16_t to, qint64 step)
    {
        return stepped(from, to, step, [](qint64 value) { return QString(QChar(char16_t(value))); });
    }

    bool spend(qsizetype characters)
    {
        if (m_budget.characters < characters) {
            m_budget.cut = true;
            return false;
        }
        m_budget.characters -= characters;
        return true;
    }

    const QString& m_text;
    Budget& m_budget;
    std::vector<qsizetype> m_close;  // for each unquoted "{", the "}" that closes it
    std::vector<bool> m_listed;      // for each unquoted "{", whether a "," parts what it holds
    std::vector<bool> m_special;     // whether the character is an unquoted "{", "}", "," or "."
};

bool isBraceCharacter(QChar c)
{
    return c == u'{' || c == u'}' || c == u',' || c == u'.';
}

// What a character is to a NameTest: most are letters of a word, a few part words or
// braces, and quotes and backslashes are passed over.
enum class Role : quint8 { letter, passed, open, close, comma, blank };

constexpr std::array<Role, 128> roles = [] {
    std::array<Role, 128> table{};
    table[size_t('"')] = table[size_t('\'')] = table[size_t('\\')] = Role::passed;
    table[size_t('{')] = Role::open;
    table[size_t('}')] = Role::close;
    table[size_t(',')] = Role::comma;
    table[size_t(' ')] = Role::blank;
    return table;
}();

// One reading of a text by a NameTest: the braces of each piece followed as the Expander
// follows them, with, in place of the words made, the set of places in the names that
// the end of some word made so far stands at, one bit a place. A character moves each
// place on to the next where the name holds it there, and starts every name it begins;
// a list's places are those of all its items, read from the same places before it.
template <typename Unit>
class NameRun {
public:
    NameRun(const BraceExpansion::NameTest::Places& places, const Unit* text, qsizetype size)
        : m_places(places), m_text(text), m_size(size), m_braces(size)
    {
    }

    bool found()
    {
        // Each "{" with the "}" that closes it in its piece, and whether a "," parts what
        // it holds at its own level; a piece is read once its braces are known.
        QVarLengthArray<qint32, 32> open;  // the "{"s not closed yet, the first `opened` of them
        qsizetype opened = 0;
        qsizetype piece = 0;
        bool braced = false;
        for (qsizetype at = 0; at < m_size; ++at) {
            const char16_t c = unit(at);
            if (c >= 128)
                continue;
            switch (roles[c]) {
            case Role::letter:
            case Role::passed:
                break;
            case Role::open:
                if (opened == open.size())
                    open.append(qint32(at));
                else
                    open[opened] = qint32(at);
                ++opened;
                m_braces[at] = Brace{-1, false};
                braced = true;
                break;
            case Role::close:
                if (opened > 0)
                    m_braces[open[--opened]].close = qint32(at);
                break;
            case Role::comma:
                if (opened > 0)
                    m_braces[open[opened - 1]].listed = true;
                break;
            case Role::blank:
                if (braced && (expand(piece, at, 0, 0), m_ends != 0))
                    return true;
                opened = 0;
                piece = at + 1;
                braced = false;
                break;
            }
        }
        return braced && (expand(piece, m_size, 0, 0), m_ends != 0);
    }

private:
    // Set at each "{" only, so that the array is not filled first.
    struct Brace {
        qint32 close;  // the "}" that closes it, or -1
        bool listed;   // whether a "," parts what it holds
    };

    char16_t unit(qsizetype at) const
    {
        if constexpr (sizeof(Unit) == 1)
            return char16_t(uchar(m_text[at]));
        else
            return char16_t(m_text[at]);
    }

    static Role roleOf(char16_t c) { return c < 128 ? roles[c] : Role::letter; }

    // The places after the text from `begin` to `end`, `depth` braces deep, read from `at`.
    quint64 expand(qsizetype begin, qsizetype end, int depth, quint64 at)
    {
        quint64 ends = 0;  // the last places reached
        for (qsizetype i = begin; i < end; ++i) {
            const char16_t c = unit(i);
            if (c >= 128) {
                at = 0;  // no letter of a name
                continue;
            }
            const Role role = roles[c];
            if (role == Role::passed)
                continue;  // unquoting takes it out of the text
            if (role == Role::open) {
                const Brace brace = m_braces[i];
                if (brace.close >= 0 && brace.close < end) {
                    if (brace.listed) {
                        if (depth < deepest) {
                            at = list(i + 1, brace.close, depth + 1, at);
                            i = brace.close;
                            continue;
                        }
                    } else if (quint64 written = 0; sequence(i + 1, brace.close, written)) {
                        at = repeated(at, written);
                        i = brace.close;
                        continue;
                    }
                }
            }
            at = ((at << 1) | m_places.first) & m_places.of[c];
            ends |= at;
        }
        m_ends |= ends & m_places.last;
        return at;
    }

    // The places after any item of a list, each read from `at`.
    quint64 list(qsizetype begin, qsizetype end, int depth, quint64 at)
    {
        quint64 made = 0;
        qsizetype start = begin;
        int level = 0;
        for (qsizetype i = begin; i <= end && m_ends == 0; ++i) {
            if (i < end) {
                const Role role = roleOf(unit(i));
                if (role == Role::letter || role == Role::passed)
                    continue;
                if (role == Role::open && m_braces[i].close >= 0)
                    ++level;
                else if (role == Role::close && level > 0)
                    --level;
                if (role != Role::comma || level > 0)
                    continue;
            }
            made |= expand(start, i, depth, at);
            start = i + 1;
        }
        return made;
    }

    // Whether the text between braces is a sequence as the Expander reads it (quotes and
    // backslashes passed over), and the places of the characters it may write: digits and
    // a minus sign, or the letters from one end to the other.
    bool sequence(qsizetype begin, qsizetype end, quint64& written) const
    {
        QVarLengthArray<char16_t, 64> amble;
        for (qsizetype i = begin; i < end; ++i) {
            const char16_t c = unit(i);
            if (roleOf(c) == Role::passed)
                continue;
            if (amble.size() == 64)
                return false;  // longer than any sequence
            amble.append(c);
        }
        const QStringView text(amble.constData(), amble.size());
        const qsizetype first = text.indexOf(u"..");
        if (first <= 0)
            return false;
        const qsizetype second = text.indexOf(u"..", first + 2);
        const QStringView from = text.first(first);
        const QStringView to = second < 0 ? text.sliced(first + 2) : text.sliced(first + 2, second - first - 2);
        if (second >= 0 && !isInteger(text.sliced(second + 2)))
            return false;
        written = 0;
        if (isInteger(from) && isInteger(to)) {
            written = m_places.of[u'-'];
            for (char16_t digit = u'0'; digit <= u'9'; ++digit)
                written |= m_places.of[digit];
            return true;
        }
        if (from.size() != 1 || to.size() != 1 || !isLetter(from[0].unicode()) || !isLetter(to[0].unicode()))
            return false;
        const char16_t low = std::min(from[0].unicode(), to[0].unicode());
        const char16_t high = std::max(from[0].unicode(), to[0].unicode());
        for (char16_t letter = low; letter <= high; ++letter)
            written |= m_places.of[letter];
        return true;
    }

    static bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

    // The places after one or more of the characters whose places are `written`.
    quint64 repeated(quint64 at, quint64 written)
    {
        quint64 reached = ((at << 1) | m_places.first) & written;
        for (;;) {
            const quint64 next = ((reached << 1) | m_places.first) & written;
            if ((next & ~reached) == 0)
                break;
            reached |= next;
        }
        m_ends |= reached & m_places.last;
        return reached;
    }

    const BraceExpansion::NameTest::Places& m_places;
    const Unit* m_text;
    qsizetype m_size;
    QVarLengthArray<Brace, 256> m_braces;  // at each "{"; elsewhere unset
    quint64 m_ends = 0;                    // the last places of the names some word reached
};

} // namespace

QStringList BraceExpansion::words(const QString& text, std::span<const qsizetype> unquoted, Budget& budget)
{
    if (unquoted.empty())
        return {text};
    if (budget.cut)
        return {text};  // the budget is spent: the word stays as written
    Expander expander(text, unquoted, budget);
    QStringList made = expander.expand(0, text.size(), 0);
    return made.isEmpty() ? QStringList{text} : made;
}

bool BraceExpansion::mayExpand(QStringView text)
{
    // A short text is looked at character by character, a long one at the library's pace.
    qsizetype open = -1;
    if (text.size() >= 64) {
        open = text.indexOf(u'{');
    } else {
        for (qsizetype at = 0; at < text.size() && open < 0; ++at)
            open = text[at] == u'{' ? at : -1;
    }
    if (open < 0)
        return false;
    const qsizetype close = text.lastIndexOf(u'}');
    if (close <= open)
        return false;
    const QStringView inside = text.sliced(open + 1, close - open - 1);
    return inside.contains(u',') || inside.contains(u"..");
}

QString BraceExpansion::spelledOut(QStringView text)
{
    Budget budget{4 * text.size() + 4'096, false};
    QStringList pieces;
    for (const QStringView piece : text.tokenize(u' ', Qt::SkipEmptyParts)) {
        if (!mayExpand(piece)) {
            pieces.append(piece.toString());
            continue;
        }
        const QString word = piece.toString();
        QList<qsizetype> unquoted;
        for (qsizetype at = 0; at < word.size(); ++at) {
            if (isBraceCharacter(word[at]))
                unquoted.append(at);
        }
        pieces += words(word, unquoted, budget);
    }
    return pieces.join(u' ');
}

BraceExpansion::NameTest::NameTest(std::initializer_list<QStringView> names)
{
    int place = 0;
    for (const QStringView name : names) {
        // A name that does not fit, or that a blank, a quote or a backslash would part,
        // leaves the test answering yes.
        const bool fits = !name.isEmpty() && place + name.size() <= 64
                          && std::all_of(name.begin(), name.end(), [](QChar c) {
                                 return c.unicode() > u' ' && c.unicode() < 0x80 && c != u'"' && c != u'\'' && c != u'\\';
                             });
        if (!fits) {
            m_places.always = true;
            return;
        }
        m_places.first |= quint64(1) << place;
        for (const QChar c : name) {
            const char16_t unit = c.unicode();
            const char16_t lower = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
            const char16_t upper = lower >= u'a' && lower <= u'z' ? char16_t(lower - 32) : lower;
            m_places.of[lower] |= quint64(1) << place;
            m_places.of[upper] |= quint64(1) << place;
            ++place;
        }
        m_places.last |= quint64(1) << (place - 1);
    }
}

bool BraceExpansion::NameTest::maySpell(QStringView text) const
{
    if (m_places.always || text.size() > longestRead)
        return true;
    return NameRun<char16_t>(m_places, text.utf16(), text.size()).found();
}

bool BraceExpansion::NameTest::maySpell(QByteArrayView utf8) const
{
    if (m_places.always || utf8.size() > longestRead)
        return true;
    return NameRun<char>(m_places, utf8.data(), utf8.size()).found();
}
