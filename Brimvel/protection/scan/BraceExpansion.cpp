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
        const QStringView digits = text.startsWith(u'-') || text.startsWith(u'+') ? text.sliced(1) : text;
        if (digits.isEmpty() || digits.size() > 18
            || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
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
