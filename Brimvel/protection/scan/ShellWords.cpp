#include "protection/scan/ShellWords.h"

#include "protection/scan/BraceExpansion.h"

#include <QVarLengthArray>

#include <algorithm>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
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

bool isNameCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Characters braces expand by where they stand unquoted.
bool isBraceCharacter(QChar c)
{
    return c == u'{' || c == u'}' || c == u',' || c == u'.';
}

// Whether a word is "{name}", which names a descriptor where a redirection follows it.
bool isDescriptorName(const Word& word)
{
    const QString& text = word.text;
    return !word.quoted && word.nested.isEmpty() && text.size() > 2 && text.front() == u'{' && text.back() == u'}'
           && !(text[1] >= u'0' && text[1] <= u'9')
           && std::all_of(text.begin() + 1, text.end() - 1, isNameCharacter);
}

// The descriptor ">&" names: its number, or the name of the variable that holds it
// ("$fd", "${fd}").
QString descriptorName(const QString& target)
{
    if (target.startsWith(u"${"_s) && target.endsWith(u'}'))
        return target.sliced(2, target.size() - 3);
    return target.startsWith(u'$') ? target.sliced(1) : target;
}

// Whether a word gives a variable its value ("NAME=…"), which the shell does not expand
// braces in where it stands before the program.
bool isAssignment(QStringView word)
{
    const qsizetype equals = word.indexOf(u'=');
    if (equals <= 0 || (word[0] >= u'0' && word[0] <= u'9'))
        return false;
    return std::all_of(word.begin(), word.begin() + equals, isNameCharacter);
}

// The length of an unquoted "$IFS" or "${IFS}" at `at` (which splits words as a blank
// does), or 0.
qsizetype ifsAt(QStringView text, qsizetype at)
{
    if (text.sliced(at).startsWith(u"${IFS}"))
        return 6;
    if (text.sliced(at).startsWith(u"$IFS") && (at + 4 >= text.size() || !isNameCharacter(text[at + 4])))
        return 4;
    return 0;
}

// The ")" that closes the "(" at `open`, quotes and escapes inside skipped; the text's
// size when none does.
qsizetype closingParenthesis(QStringView text, qsizetype open)
{
    int depth = 0;
    qsizetype at = open;
    while (at < text.size()) {
        const QChar c = text[at];
        if (c == u'\\') {
            at += 2;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            const qsizetype close = text.indexOf(c, at + 1);
            at = close < 0 ? text.size() : close + 1;
            continue;
        }
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return at;
        ++at;
    }
    return text.size();
}

// The closing backtick of the one at `open`; the text's size when none does.
qsizetype closingBacktick(QStringView text, qsizetype open)
{
    qsizetype at = open + 1;
    while (at < text.size() && text[at] != u'`')
        at += text[at] == u'\\' ? 2 : 1;
    return std::min(at, text.size());
}

// The command a backquoted substitution runs, from its text as written: a backslash
// before "$", "`" or "\\" (and before '"' inside double quotes) is taken away with the
// reading, any other stays for the command's own reading.
QString backquotedCommand(QStringView written, bool doubleQuoted)
{
    if (!written.contains(u'\\'))
        return written.toString();
    QString command;
    command.reserve(written.size());
    for (qsizetype at = 0; at < written.size(); ++at) {
        const QChar c = written[at];
        if (c == u'\\' && at + 1 < written.size()) {
            const QChar next = written[at + 1];
            if (next == u'$' || next == u'`' || next == u'\\' || (doubleQuoted && next == u'"')) {
                command += next;
                ++at;
                continue;
            }
        }
        command += c;
    }
    return command;
}

// The "$(…)" and "`…`" of a here-document's body, which the shell runs as it reads it.
void substitutionsIn(QStringView body, QStringList& nested)
{
    for (qsizetype at = 0; at < body.size(); ++at) {
        const QChar c = body[at];
        if (c == u'\\') {
            ++at;
        } else if (c == u'$' && at + 1 < body.size() && body[at + 1] == u'(') {
            const qsizetype close = closingParenthesis(body, at + 1);
            nested.append(body.sliced(at + 2, std::max<qsizetype>(close - at - 2, 0)).toString());
            at = close;
        } else if (c == u'`') {
            const qsizetype close = closingBacktick(body, at);
            nested.append(backquotedCommand(body.sliced(at + 1, close - at - 1), false));
            at = close;
        }
    }
}

// A character from an escape of $'…' (bash's \xHH, \NNN, \uHHHH, \UHHHHHHHH, \cX and
// the letter escapes); `at` is on the backslash and moves past the escape.
QString ansiEscape(QStringView text, qsizetype& at)
{
    const QChar letter = text[at + 1];
    const auto digits = [&](qsizetype from, int most, int base) {
        char32_t value = 0;
        qsizetype end = from;
        while (end < text.size() && end - from < most) {
            const char16_t unit = text[end].unicode();
            int v = -1;
            if (base == 16 && unit >= u'a' && unit <= u'f')
                v = unit - u'a' + 10;
            else if (base == 16 && unit >= u'A' && unit <= u'F')
                v = unit - u'A' + 10;
            else if (unit >= u'0' && unit <= u'9' && unit - u'0' < base)
                v = unit - u'0';
            if (v < 0)
                break;
            value = value * char32_t(base) + char32_t(v);
            ++end;
        }
        return std::pair<char32_t, qsizetype>(value, end);
    };
    const auto character = [](char32_t value) {
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return QString(QChar(0xFFFD));
        return QString::fromUcs4(&value, 1);
    };
    switch (letter.unicode()) {
    case u'n': at += 2; return u"\n"_s;
    case u't': at += 2; return u"\t"_s;
    case u'r': at += 2; return u"\r"_s;
    case u'a': at += 2; return QString(QChar(0x07));
    case u'b': at += 2; return QString(QChar(0x08));
    case u'f': at += 2; return QString(QChar(0x0C));
    case u'v': at += 2; return QString(QChar(0x0B));
    case u'e':
    case u'E': at += 2; return QString(QChar(0x1B));
    case u'c':
        if (at + 2 < text.size()) {
            const char16_t unit = text[at + 2].toUpper().unicode();
            at += 3;
            return QString(QChar(char16_t(unit & 0x1F)));
        }
        break;
    case u'x':
    case u'u':
    case u'U': {
        const auto [value, end] = digits(at + 2, letter == u'x' ? 2 : (letter == u'u' ? 4 : 8), 16);
        if (end == at + 2)
            break;
        at = end;
        return character(value);
    }
    default:
        if (letter >= u'0' && letter <= u'7') {
            const auto [value, end] = digits(at + 1, 3, 8);
            at = end;
            return character(value & 0xFF);
        }
        break;
    }
    at += 2;
    if (letter == u'\\' || letter == u'\'' || letter == u'"' || letter == u'?')
        return QString(letter);
    return QString(u'\\') + letter;  // not an escape: both stay
}

// A here-document waiting for its body: the command it belongs to and how it ends.
struct PendingBody {
    qsizetype command;
    QString delimiter;
    bool quoted;
    bool stripTabs;
};

class Reader {
public:
    using Take = std::function<bool(const Command&)>;

    // Reads all commands into `commands`, their words into `words`; with `take`, hands
    // each over as soon as it is whole and keeps only those not yet handed over.
    Reader(QStringView text, QList<Word>& words, QList<Command>& commands, const Take* take = nullptr)
        : m_text(text), m_words(words), m_commands(commands), m_take(take),
          m_braceBudget{4 * text.size() + 65'536, false}
    {
    }

    // The lines as a shell runs them, as ranges of the text.
    QList<std::pair<qsizetype, qsizetype>> lines;

    void read()
    {
        if (!m_take) {
            // One command per joint at most: room for all of them, so none is moved twice.
            qsizetype joints = 1;
            for (const QChar c : m_text) {
                if (c == u';' || c == u'|' || c == u'&' || c == u'(' || c == u')' || isLineEnd(c))
                    ++joints;
            }
            m_commands.reserve(joints);
            m_words.reserve(joints * 2);
        }
        while (m_at < m_text.size() && !m_stopped) {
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
                const qsizetype lineEnd = m_at;
                m_at += c == u'\r' && peek(1) == u'\n' ? 2 : 1;
                // After "|", "&&" or "||" the command list goes on at the next line.
                if (!continuesAfterOperator())
                    finish(Joint::newline);
                const bool bodies = !m_pending.isEmpty();
                readBodies();
                handOver();
                if (!continuesAfterOperator()) {
                    qsizetype end = bodies ? m_at : lineEnd;
                    if (bodies && end > m_lineStart && m_text[end - 1] == u'\n')
                        --end;
                    if (bodies && end > m_lineStart && m_text[end - 1] == u'\r')
                        --end;
                    lines.append({m_lineStart, end - m_lineStart});
                    m_lineStart = m_at;
                }
                continue;
            }
            if (c == u'$') {
                if (const qsizetype ifs = ifsAt(m_text, m_at)) {
                    m_at += ifs;
                    continue;
                }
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
            Word word = readWord();
            // "{name}>file" opens a descriptor whose number the shell keeps in $name.
            if (m_at < m_text.size() && (m_text[m_at] == u'>' || m_text[m_at] == u'<') && isDescriptorName(word)) {
                readRedirection(word.text.sliced(1, word.text.size() - 2));
                continue;
            }
            appendWords(std::move(word));
        }
        if (m_stopped)
            return;
        if (m_words.size() > m_firstWord || !m_current.outputs.isEmpty() || m_current.input)
            finish(Joint::end);
        if (m_lineStart < m_text.size())
            lines.append({m_lineStart, m_text.size() - m_lineStart});
        if (m_take) {
            m_pending.clear();  // a body that never came
            handOver();
            return;
        }
        // The words are all read: each command's span may point into them now.
        pointAtWords();
    }

private:
    // Each command's span points into the words read.
    void pointAtWords()
    {
        for (qsizetype i = 0; i < m_commands.size(); ++i)
            m_commands[i].words = std::span<const Word>(m_words.constData() + m_ranges.at(i).first, m_ranges.at(i).second);
    }

    // Hands the commands read so far over when none waits for a here-document's body,
    // and forgets them.
    void handOver()
    {
        if (!m_take || !m_pending.isEmpty() || m_commands.isEmpty())
            return;
        pointAtWords();
        for (const Command& command : std::as_const(m_commands)) {
            if (!(*m_take)(command)) {
                m_stopped = true;
                break;
            }
        }
        m_commands.clear();
        m_words.clear();
        m_ranges.clear();
        m_firstWord = 0;
    }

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

    // Whether the command list began on this line goes on at the next: nothing of a
    // command read since a "|", "&&" or "||".
    bool continuesAfterOperator() const
    {
        if (!m_finishedAny || m_words.size() > m_firstWord || !m_current.outputs.isEmpty() || m_current.input)
            return false;
        return m_lastJoint == Joint::pipe || m_lastJoint == Joint::andIf || m_lastJoint == Joint::orIf;
    }

    // The bodies of the here-documents opened on the line just ended: each runs to a line
    // that is its delimiter (after leading tabs, for "<<-").
    void readBodies()
    {
        for (const PendingBody& pending : std::as_const(m_pending)) {
            QStringList bodyLines;
            bool ended = false;
            while (m_at < m_text.size() && !ended) {
                qsizetype end = m_at;
                while (end < m_text.size() && m_text[end] != u'\n')
                    ++end;
                QStringView line = m_text.sliced(m_at, end - m_at);
                if (line.endsWith(u'\r'))
                    line.chop(1);
                QStringView compared = line;
                while (pending.stripTabs && compared.startsWith(u'\t'))
                    compared = compared.sliced(1);
                m_at = std::min(end + 1, m_text.size());
                if (compared == pending.delimiter)
                    ended = true;
                else
                    bodyLines.append((pending.stripTabs ? compared : line).toString());
            }
            const QString body = bodyLines.join(u'\n');
            Word word;
            word.text = body;
            word.quoted = pending.quoted;
            if (!pending.quoted)
                substitutionsIn(body, word.nested);
            if (pending.command < m_commands.size())
                m_commands[pending.command].input = std::move(word);
            else
                m_current.input = std::move(word);
        }
        m_pending.clear();
    }

    void finish(Joint joint)
    {
        m_current.next = joint;
        m_lastJoint = joint;
        m_finishedAny = true;
        m_commands.append(std::move(m_current));
        m_ranges.append({m_firstWord, m_words.size() - m_firstWord});
        m_firstWord = m_words.size();
        m_current = Command();
        handOver();
    }

    // "2>", ">>", "&>", ">&", "3<>" and the like, then the word they take; "<<" and "<<-"
    // open a here-document, "<<<" gives a here-string. `named` is the descriptor a
    // "{name}" just before it names.
    void readRedirection(const QString& named = QString())
    {
        QString number = named;
        while (named.isEmpty() && m_at < m_text.size() && m_text[m_at].isDigit())
            number += m_text[m_at++];
        bool both = false;
        if (m_text[m_at] == u'&') {  // "&>" and "&>>": output and errors
            both = true;
            ++m_at;
        }
        const QChar direction = m_text[m_at++];
        int repeats = 1;
        while (m_at < m_text.size() && m_text[m_at] == direction) {
            ++repeats;
            ++m_at;
        }
        bool stripTabs = false;
        if (direction == u'<' && repeats == 2 && m_at < m_text.size() && m_text[m_at] == u'-') {
            stripTabs = true;
            ++m_at;
        }
        // "<>" opens the file for reading and writing.
        const bool readWrite = direction == u'<' && repeats == 1 && m_at < m_text.size() && m_text[m_at] == u'>';
        if (readWrite)
            ++m_at;
        bool duplicates = false;
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            if (c == u'|') {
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
        Word target = readWord();
        if (direction == u'<' && repeats >= 3) {
            m_current.input = std::move(target);
            return;
        }
        if (direction == u'<' && repeats == 2) {
            m_pending.append(PendingBody{m_commands.size(), target.text, target.quoted, stripTabs});
            return;
        }
        const bool standardOutput = (number.isEmpty() && !readWrite) || number == u"1";
        if (direction != u'>' && !readWrite)
            return;
        // ">&2" duplicates a descriptor, as ">&$fd" does with the one a variable holds;
        // ">& file" sends both to the file.
        const bool toDescriptor = duplicates && !target.text.isEmpty()
                                  && (std::all_of(target.text.cbegin(), target.text.cend(),
                                                  [](QChar c) { return c.isDigit() || c == u'-'; })
                                      || (target.text.startsWith(u'$') && !target.quoted));
        if (!standardOutput) {
            // Another descriptor opened onto a file, which a later ">&N" may write through.
            if (!toDescriptor && !number.isEmpty())
                m_current.descriptors.append({number, target.text});
            return;
        }
        if (toDescriptor && !both) {
            m_current.descriptors.append({descriptorName(target.text), QString()});
            return;
        }
        if (bracesMayExpand(target.text)) {
            // zsh writes to each file braces make of the target (bash refuses more than one).
            for (Word& each : expanded(std::move(target)))
                m_current.outputs.append(std::move(each.text));
            return;
        }
        m_current.outputs.append(target.text);
    }

    Word readWord()
    {
        Word word;
        if (!m_braceMarks.empty())
            m_braceMarks.clear();
        if (!m_substitutionSpans.empty())
            m_substitutionSpans.clear();
        // A plain word is taken whole; one with quoting or substitutions is built up.
        qsizetype plainEnd = m_at;
        qsizetype open = -1;  // its first "{"
        for (; plainEnd < m_text.size(); ++plainEnd) {
            const QChar c = m_text[plainEnd];
            if (isDelimiter(c) || isSpecialInWord(c))
                break;
            if (c == u'{' && open < 0)
                open = plainEnd - m_at;
        }
        if (plainEnd == m_text.size() || isDelimiter(m_text[plainEnd])) {
            word.text = m_text.sliced(m_at, plainEnd - m_at).toString();
            m_at = plainEnd;
            // All of it is unquoted: each brace, comma and dot from the first "{" on counts.
            for (qsizetype at = open; open >= 0 && word.text.size() > 1 && at < word.text.size(); ++at) {
                if (isBraceCharacter(word.text[at]))
                    m_braceMarks.push_back(at);
            }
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
            if (c == u'$' && ifsAt(m_text, m_at) > 0)
                break;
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
                readBackticks(word, false);
                continue;
            }
            if (isDelimiter(c))
                break;
            if ((c == u'{' || !m_braceMarks.empty()) && isBraceCharacter(c))
                m_braceMarks.push_back(word.text.size());
            word.text += c;
            ++m_at;
        }
        return word;
    }

    // The words braces make of a word, each with the substitutions that stand in it; an
    // empty one made so is dropped unless quoting made it.
    QList<Word> expanded(Word word)
    {
        const bool spent = m_braceBudget.cut;
        const QStringList made = BraceExpansion::words(word.text, m_braceMarks, m_braceBudget);
        if (m_braceBudget.cut || spent)
            m_current.bracesCut = true;
        QList<Word> words;
        if (made.size() == 1 && made.constFirst() == word.text) {
            words.append(std::move(word));
            return words;
        }
        for (const QString& text : made) {
            if (text.isEmpty() && !word.quoted)
                continue;
            Word each;
            each.text = text;
            each.quoted = word.quoted;
            // The substitutions of the word that stand in this one, in order.
            qsizetype from = 0;
            for (qsizetype i = 0; i < word.nested.size() && i < qsizetype(m_substitutionSpans.size()); ++i) {
                const auto [start, end] = m_substitutionSpans[size_t(i)];
                const qsizetype at = text.indexOf(QStringView(word.text).sliced(start, end - start), from);
                if (at < 0)
                    continue;
                each.nested.append(word.nested.at(i));
                from = at + (end - start);
            }
            words.append(std::move(each));
        }
        return words;
    }

    // A word read into the command: the words its braces make, where they stand unquoted
    // (not in the value of an assignment before the program).
    void appendWords(Word&& word)
    {
        // Braces that make words hold a "{", a "," or "..", and a "}" at the least.
        if (m_braceMarks.size() < 3 || !bracesMayExpand(word.text) || (isAssignment(word.text) && assignmentsOnly())) {
            m_words.append(std::move(word));
            return;
        }
        for (Word& each : expanded(std::move(word)))
            m_words.append(std::move(each));
    }

    // Whether the word read last holds braces that may make words: an unquoted "{", then
    // an unquoted "," or "..", then an unquoted "}" ("{", "{}" and "{a}" make none).
    bool bracesMayExpand(const QString& text) const
    {
        bool parted = false;
        const qsizetype marks = qsizetype(m_braceMarks.size());
        for (qsizetype i = 1; i < marks; ++i) {
            const qsizetype at = m_braceMarks[size_t(i)];
            const QChar c = text[at];
            if (c == u',' || (c == u'.' && i + 1 < marks && m_braceMarks[size_t(i + 1)] == at + 1 && text[at + 1] == u'.'))
                parted = true;
            else if (c == u'}' && parted)
                return true;
        }
        return false;
    }

    // Whether the command's words so far only give variables their values.
    bool assignmentsOnly() const
    {
        return std::all_of(m_words.cbegin() + m_firstWord, m_words.cend(),
                           [](const Word& each) { return isAssignment(each.text); });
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
                readBackticks(word, true);
                continue;
            }
            word.text += c;
            ++m_at;
        }
    }

    // $'…': backslash escapes decoded as the shell decodes them.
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
                word.text += ansiEscape(m_text, m_at);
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
        const qsizetype end = closingParenthesis(m_text, open);
        word.nested.append(m_text.sliced(open + 1, end - open - 1).toString());
        const qsizetype after = std::min(end + 1, m_text.size());
        const qsizetype start = std::max<qsizetype>(word.text.size() - 1, 0);  // at its "$", "<" or ">"
        word.text += m_text.sliced(open, after - open);
        m_substitutionSpans.push_back({start, word.text.size()});
        m_at = after;
    }

    // "`…`": the command it runs is nested, the whole written into the word as it stands.
    void readBackticks(Word& word, bool doubleQuoted)
    {
        const qsizetype end = closingBacktick(m_text, m_at);
        word.nested.append(backquotedCommand(m_text.sliced(m_at + 1, end - m_at - 1), doubleQuoted));
        const qsizetype after = std::min(end + 1, m_text.size());
        const qsizetype start = word.text.size();
        word.text += m_text.sliced(m_at, after - m_at);
        m_substitutionSpans.push_back({start, word.text.size()});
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
    const Take* m_take;
    bool m_stopped = false;  // the taker wants no more
    Joint m_lastJoint = Joint::end;
    bool m_finishedAny = false;
    Command m_current;
    qsizetype m_firstWord = 0;                        // the current command's first word
    QList<std::pair<qsizetype, qsizetype>> m_ranges;  // each command's first word and count
    QList<PendingBody> m_pending;                     // here-documents opened on this line
    // Of the word read last: where it holds "{", "}", "," and "." unquoted (from its first
    // "{" on), and where each of its substitutions stands in its text.
    std::vector<qsizetype> m_braceMarks;
    std::vector<std::pair<qsizetype, qsizetype>> m_substitutionSpans;
    BraceExpansion::Budget m_braceBudget;  // what braces may still make in this text
    qsizetype m_lineStart = 0;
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

void ShellWords::forEachCommand(QStringView text, const std::function<bool(const Command&)>& take)
{
    QList<ShellWords::Word> words;
    QList<ShellWords::Command> commands;
    Reader(text, words, commands, &take).read();
}

QList<std::pair<qsizetype, qsizetype>> ShellWords::lineRanges(QStringView text)
{
    QList<ShellWords::Word> words;
    QList<ShellWords::Command> commands;
    // Only the lines are kept: each command is let go as soon as it is read.
    const Reader::Take letGo = [](const Command&) { return true; };
    Reader reader(text, words, commands, &letGo);
    reader.read();
    return std::move(reader.lines);
}

QStringList ShellWords::lines(QStringView text)
{
    QStringList result;
    for (const auto& [start, length] : lineRanges(text)) {
        const QStringView line = text.sliced(start, length);
        if (std::any_of(line.begin(), line.end(), [](QChar c) { return !isBlank(c) && !isLineEnd(c); }))
            result.append(line.toString());
    }
    return result;
}

qsizetype ShellWords::backquotedEnd(QStringView text, qsizetype at, QStringView command)
{
    qsizetype i = at + 1;
    qsizetype j = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'`')
            return j == command.size() ? i + 1 : -1;
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == u'$' || next == u'`' || next == u'\\') {
                if (j >= command.size() || command[j] != next)
                    return -1;
                ++j;
            } else if (next == u'"' && j < command.size() && command[j] == u'"') {
                ++j;  // taken away inside double quotes
            } else {
                if (j + 1 >= command.size() || command[j] != c || command[j + 1] != next)
                    return -1;
                j += 2;
            }
            i += 2;
            continue;
        }
        if (j >= command.size() || command[j] != c)
            return -1;
        ++i;
        ++j;
    }
    return j == command.size() ? text.size() : -1;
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
