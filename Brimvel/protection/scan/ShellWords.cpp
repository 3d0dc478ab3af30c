#include "protection/scan/ShellWords.h"

#include <algorithm>

namespace {

using ShellWords::Command;
using ShellWords::Joint;
using ShellWords::Word;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Characters that end an unquoted word.
bool isDelimiter(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case u';':
    case u'&':
    case u'|':
    case u'(':
    case u')':
    case u'<':
    case u'>':
        return true;
    default:
        return false;
    }
}

// Characters that make a word more than its plain text.
bool isSpecialInWord(QChar c)
{
    return c == u'\\' || c == u'\'' || c == u'"' || c == u'$' || c == u'`';
}

class Reader {
public:
    Reader(QStringView text, QList<Word>& words, QList<Command>& commands)
        : m_text(text), m_words(words), m_commands(commands)
    {
    }

    void read()
    {
        // One command per joint at most: room for all of them, so none is moved twice.
        qsizetype joints = 1;
        for (const QChar c : m_text) {
            if (c == u';' || c == u'|' || c == u'&' || c == u'(' || c == u')' || isLineEnd(c))
                ++joints;
        }
        m_commands.reserve(joints);
        m_words.reserve(joints * 2);
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            if (isBlank(c)) {
                ++m_at;
                continue;
            }
            if (c == u'#') {  // a word starts here: the rest of the line is a comment
                while (m_at < m_text.size() && !isLineEnd(m_text[m_at]))
                    ++m_at;
                continue;
            }
            if (c == u'\\' && continuesLine(m_at)) {
                m_at += lineEndAfterBackslash(m_at);
                continue;
            }
            if (isLineEnd(c)) {
                m_at += c == u'\r' && peek(1) == u'\n' ? 2 : 1;
                finish(Joint::newline);
                continue;
            }
            if (c == u';') {
                m_at += peek(1) == u';' ? 2 : 1;
                finish(Joint::sequence);
                continue;
            }
            if (c == u'|') {
                const QChar next = peek(1);
                m_at += next == u'|' || next == u'&' ? 2 : 1;
                finish(next == u'|' ? Joint::orIf : Joint::pipe);
                continue;
            }
            if (c == u'&') {
                if (peek(1) == u'&') {
                    m_at += 2;
                    finish(Joint::andIf);
                } else if (peek(1) == u'>') {
                    readRedirection();
                } else {
                    ++m_at;
                    finish(Joint::background);
                }
                continue;
            }
            if ((c == u'<' || c == u'>') && peek(1) == u'(') {
                Word word;
                word.text += c;
                readSubstitution(word, m_at + 1);
                m_words.append(std::move(word));
                continue;
            }
            if (c == u'<' || c == u'>' || (c.isDigit() && startsRedirection(m_at))) {
                readRedirection();
                continue;
            }
            if (c == u'(') {
                ++m_at;
                finish(Joint::open);
                continue;
            }
            if (c == u')') {
                ++m_at;
                finish(Joint::close);
                continue;
            }
            m_words.append(readWord());
        }
        if (m_words.size() > m_firstWord || !m_current.outputs.isEmpty())
            finish(Joint::end);
        // The words are all read: each command's span may point into them now.
        for (qsizetype i = 0; i < m_commands.size(); ++i)
            m_commands[i].words = std::span<const Word>(m_words.constData() + m_ranges.at(i).first, m_ranges.at(i).second);
    }

private:
    QChar peek(qsizetype ahead) const
    {
        return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : QChar();
    }

    // A backslash at `at` followed by a line end.
    bool continuesLine(qsizetype at) const
    {
        return at + 1 < m_text.size() && isLineEnd(m_text[at + 1]);
    }
    // How many characters the backslash and its line end take.
    qsizetype lineEndAfterBackslash(qsizetype at) const
    {
        return m_text[at + 1] == u'\r' && at + 2 < m_text.size() && m_text[at + 2] == u'\n' ? 3 : 2;
    }

    // Digits followed by "<" or ">": a numbered redirection.
    bool startsRedirection(qsizetype at) const
    {
        qsizetype end = at;
        while (end < m_text.size() && m_text[end].isDigit())
            ++end;
        return end < m_text.size() && (m_text[end] == u'<' || m_text[end] == u'>');
    }

    void finish(Joint joint)
    {
        m_current.next = joint;
        m_commands.append(std::move(m_current));
        m_ranges.append({m_firstWord, m_words.size() - m_firstWord});
        m_firstWord = m_words.size();
        m_current = Command();
    }

    // "2>", ">>", "&>", "<<<", ">&" and the like, then the word they take.
    void readRedirection()
    {
        QString number;
        while (m_at < m_text.size() && m_text[m_at].isDigit())
            number += m_text[m_at++];
        bool both = false;
        if (m_text[m_at] == u'&') {  // "&>" and "&>>": output and errors
            both = true;
            ++m_at;
        }
        const QChar direction = m_text[m_at++];
        bool duplicates = false;
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            if (c == direction || c == u'|') {
                ++m_at;
            } else if (c == u'&') {
                duplicates = true;
                ++m_at;
            } else {
                break;
            }
        }
        while (m_at < m_text.size() && isBlank(m_text[m_at]))
            ++m_at;
        if (m_at >= m_text.size() || isDelimiter(m_text[m_at]))
            return;
        const Word target = readWord();
        const bool standardOutput = number.isEmpty() || number == u"1";
        if (direction != u'>' || !standardOutput)
            return;
        // ">&2" duplicates a descriptor; ">& file" sends both to the file.
        const bool toDescriptor = duplicates && !target.text.isEmpty()
                                  && std::all_of(target.text.cbegin(), target.text.cend(),
                                                 [](QChar c) { return c.isDigit() || c == u'-'; });
        if (both || !toDescriptor)
            m_current.outputs.append(target.text);
    }

    Word readWord()
    {
        Word word;
        // A plain word is taken whole; one with quoting or substitutions is built up.
        qsizetype plainEnd = m_at;
        while (plainEnd < m_text.size() && !isDelimiter(m_text[plainEnd]) && !isSpecialInWord(m_text[plainEnd]))
            ++plainEnd;
        if (plainEnd == m_text.size() || isDelimiter(m_text[plainEnd])) {
            word.text = m_text.sliced(m_at, plainEnd - m_at).toString();
            m_at = plainEnd;
            return word;
        }
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            if (c == u'\\') {
                if (continuesLine(m_at)) {
                    m_at += lineEndAfterBackslash(m_at);
                    continue;
                }
                word.quoted = true;
                if (m_at + 1 < m_text.size())
                    word.text += m_text[m_at + 1];
                m_at += 2;
                continue;
            }
            if (c == u'\'') {
                word.quoted = true;
                const qsizetype close = m_text.indexOf(u'\'', m_at + 1);
                const qsizetype end = close < 0 ? m_text.size() : close;
                word.text += m_text.sliced(m_at + 1, end - m_at - 1);
                m_at = close < 0 ? end : end + 1;
                continue;
            }
            if (c == u'"') {
                word.quoted = true;
                readDoubleQuoted(word);
                continue;
            }
            if (c == u'$' && peek(1) == u'\'') {
                word.quoted = true;
                readAnsiQuoted(word);
                continue;
            }
            if (c == u'$' && peek(1) == u'(') {
                word.text += c;
                readSubstitution(word, m_at + 1);
                continue;
            }
            if (c == u'$' && peek(1) == u'{') {
                readBraces(word);
                continue;
            }
            if (c == u'`') {
                readBackticks(word);
                continue;
            }
            if (isDelimiter(c))
                break;
            word.text += c;
            ++m_at;
        }
        return word;
    }

    void readDoubleQuoted(Word& word)
    {
        ++m_at;
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            if (c == u'"') {
                ++m_at;
                return;
            }
            if (c == u'\\' && m_at + 1 < m_text.size()) {
                const QChar next = m_text[m_at + 1];
                if (isLineEnd(next)) {
                    m_at += lineEndAfterBackslash(m_at);
                    continue;
                }
                if (next == u'$' || next == u'`' || next == u'"' || next == u'\\') {
                    word.text += next;
                    m_at += 2;
                    continue;
                }
            }
            if (c == u'$' && peek(1) == u'(') {
                word.text += c;
                readSubstitution(word, m_at + 1);
                continue;
            }
            if (c == u'`') {
                readBackticks(word);
                continue;
            }
            word.text += c;
            ++m_at;
        }
    }

    // $'…': backslash escapes, the common ones decoded.
    void readAnsiQuoted(Word& word)
    {
        m_at += 2;
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            if (c == u'\'') {
                ++m_at;
                return;
            }
            if (c == u'\\' && m_at + 1 < m_text.size()) {
                const QChar next = m_text[m_at + 1];
                switch (next.unicode()) {
                case u'n':
                    word.text += u'\n';
                    break;
                case u't':
                    word.text += u'\t';
                    break;
                case u'r':
                    word.text += u'\r';
                    break;
                default:
                    word.text += next;
                    break;
                }
                m_at += 2;
                continue;
            }
            word.text += c;
            ++m_at;
        }
    }

    // "(…)" opening at `open`, balanced, quotes inside skipped; its inside is nested and
    // the whole written into the word.
    void readSubstitution(Word& word, qsizetype open)
    {
        int depth = 0;
        qsizetype at = open;
        while (at < m_text.size()) {
            const QChar c = m_text[at];
            if (c == u'\\') {
                at += 2;
                continue;
            }
            if (c == u'\'' || c == u'"') {
                const qsizetype close = m_text.indexOf(c, at + 1);
                at = close < 0 ? m_text.size() : close + 1;
                continue;
            }
            if (c == u'(')
                ++depth;
            else if (c == u')' && --depth == 0)
                break;
            ++at;
        }
        const qsizetype end = std::min(at, m_text.size());
        word.nested.append(m_text.sliced(open + 1, end - open - 1).toString());
        const qsizetype after = std::min(end + 1, m_text.size());
        word.text += m_text.sliced(open, after - open);
        m_at = after;
    }

    void readBackticks(Word& word)
    {
        qsizetype at = m_at + 1;
        while (at < m_text.size() && m_text[at] != u'`')
            at += m_text[at] == u'\\' ? 2 : 1;
        const qsizetype end = std::min(at, m_text.size());
        word.nested.append(m_text.sliced(m_at + 1, end - m_at - 1).toString());
        const qsizetype after = std::min(end + 1, m_text.size());
        word.text += m_text.sliced(m_at, after - m_at);
        m_at = after;
    }

    void readBraces(Word& word)
    {
        const qsizetype close = m_text.indexOf(u'}', m_at + 2);
        const qsizetype after = close < 0 ? m_text.size() : close + 1;
        word.text += m_text.sliced(m_at, after - m_at);
        m_at = after;
    }

    QStringView m_text;
    qsizetype m_at = 0;
    QList<Word>& m_words;
    QList<Command>& m_commands;
    Command m_current;
    qsizetype m_firstWord = 0;                        // the current command's first word
    QList<std::pair<qsizetype, qsizetype>> m_ranges;  // each command's first word and count
};

// Where a word may begin, so that "#" begins a comment.
bool beginsWord(QChar previous)
{
    return previous.isNull() || isBlank(previous) || isLineEnd(previous) || previous == u';' || previous == u'&'
           || previous == u'|' || previous == u'(' || previous == u')';
}

} // namespace

ShellWords::Commands::Commands(QStringView text)
{
    Reader(text, m_words, m_commands).read();
}

QString ShellWords::code(QStringView text)
{
    enum class Quote { none, single, ansi, double_ };
    QString out;
    out.reserve(text.size());
    Quote quote = Quote::none;
    QChar previous;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (quote == Quote::single) {
            if (c == u'\'')
                quote = Quote::none;
            out += c;
            previous = c;
            continue;
        }
        if (c == u'\\' && at + 1 < text.size()) {
            const QChar next = text[at + 1];
            if (isLineEnd(next) && quote != Quote::ansi) {
                at += next == u'\r' && at + 2 < text.size() && text[at + 2] == u'\n' ? 2 : 1;
                continue;
            }
            out += c;
            out += next;
            previous = next;
            ++at;
            continue;
        }
        if (quote == Quote::double_ || quote == Quote::ansi) {
            if ((quote == Quote::double_ && c == u'"') || (quote == Quote::ansi && c == u'\''))
                quote = Quote::none;
        } else if (c == u'\'') {
            quote = previous == u'$' ? Quote::ansi : Quote::single;
        } else if (c == u'"') {
            quote = Quote::double_;
        } else if (c == u'#' && beginsWord(previous)) {
            while (at < text.size() && !isLineEnd(text[at]))
                ++at;
            --at;  // the line end itself is kept
            continue;
        }
        out += c;
        previous = c;
    }
    return out;
}
