/*
 * Puts what command substitutions printed in their place in a command's words. formAt finds a
 * substitution as written, withPrintedText replaces those whose output is known, and expandedWords
 * does this for a whole command, once for each reading; argumentReadings has ShellPrograms read
 * the resulting words as a call again. Outputs are matched to words and substitutions by index
 * alone, so a WordOutputs must keep the order of the command's words and of each word's nested
 * list. Where such a list is too short, the output counts as not known.
 */
#include "protection/scan/SubstitutedWords.h"

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

// Whether a command may be written in backquotes with backslashes the shell takes away:
// it holds a character one of them stands before.
bool mayBeEscaped(QStringView command)
{
    // The double quote counts because backquotes inside double quotes also lose a backslash before
    // it.
    return std::any_of(command.begin(), command.end(),
                       [](QChar c) { return c == u'$' || c == u'`' || c == u'\\' || c == u'"'; });
}

// Text of an unquoted here-document's body as the shell writes it: a backslash before "$",
// "`" or "\\" is taken away, and one before a line end with the line end.
void appendHereText(QString& made, QStringView text)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c == u'\\' && at + 1 < text.size()) {
            const QChar next = text[at + 1];
            if (next == u'$' || next == u'`' || next == u'\\' || next == u'\n') {
                if (next != u'\n')
                    made += next;
                // Steps over the escaped character, so that in "\\$" the second backslash is not
                // taken for an escape of the dollar.
                ++at;
                continue;
            }
        }
        // A backslash before another character, or at the very end, stays.
        made += c;
    }
}

} // namespace

using namespace Qt::StringLiterals;
using ShellPrograms::Call;
using Streams::Stream;
using SubstitutedWords::Pasting;
using SubstitutedWords::WordOutputs;

std::pair<qsizetype, qsizetype> SubstitutedWords::formAt(QStringView code, QStringView text, qsizetype from)
{
    const bool escaped = mayBeEscaped(text);
    // The bound leaves room for the shortest form, the text between two backquotes, so the closing
    // one can be read unchecked; "$(…)" is one longer and tests its own end.
    for (qsizetype at = from; at + text.size() + 2 <= code.size(); ++at) {
        const QChar c = code[at];
        if (c == u'`') {
            if (code[at + 1 + text.size()] == u'`' && code.sliced(at + 1).startsWith(text))
                return {at, text.size() + 2};
            // Escaped spellings are longer than the text, so the length comes from the end found,
            // not from the text's size.
            if (const qsizetype end = escaped ? ShellWords::backquotedEnd(code, at, text) : -1; end > at)
                return {at, end - at};
        } else if (c == u'$' && code[at + 1] == u'(' && at + 2 + text.size() < code.size()
                   && code[at + 2 + text.size()] == u')' && code.sliced(at + 2).startsWith(text)) {
            return {at, text.size() + 3};
        }
    }
    return {-1, 0};
}

qsizetype SubstitutedWords::pastedAt(QStringView code, QStringView text)
{
    // Starts at 1 because an opener must stand before the text. In "x=$(id)" the text is found at
    // 4 and the result is 2, the place of the dollar.
    for (qsizetype at = code.indexOf(text, 1); at > 0; at = code.indexOf(text, at + 1)) {
        if (code[at - 1] == u'`')
            return at - 1;
        if (at >= 2 && code[at - 1] == u'(' && code[at - 2] == u'$')
            return at - 2;
    }
    return mayBeEscaped(text) ? formAt(code, text, 0).first : -1;
}

SubstitutedWords::Pasting SubstitutedWords::pastingOf(const ShellWords::Command& command, const WordOutputs& wordOutputs)
{
    Pasting pasting;
    for (qsizetype w = 0; w < qsizetype(command.words.size()); ++w) {
        const QStringList& nested = command.words[size_t(w)].nested;
        for (qsizetype i = 0; i < nested.size(); ++i) {
            pasting.texts.append(nested.at(i));
            // Each substitution gets an entry, empty where nothing was read, so that both lists
            // share their indexes.
            const bool read = w < wordOutputs.size() && i < wordOutputs.at(w).size();
            pasting.printed.append(read ? std::optional(wordOutputs.at(w).at(i)) : std::nullopt);
        }
    }
    return pasting;
}

QList<qsizetype> SubstitutedWords::splitWords(const ShellWords::Command& command)
{
    QList<qsizetype> found;
    bool env = false;
    for (qsizetype w = 0; w < qsizetype(command.words.size()); ++w) {
        const ShellWords::Word& word = command.words[size_t(w)];
        if (!env) {
            // The cheap test of the ending comes first, so ShellPrograms::name runs only for words
            // that could be env or genv.
            if (word.text.endsWith(u"env"_s, Qt::CaseInsensitive)) {
                const QString name = ShellPrograms::name(word.text);
                env = name == u"env"_s || name == u"genv"_s;
            }
            continue;
        }
        if (word.nested.isEmpty())
            continue;
        // There is a word before this one, since env is set only by an earlier word.
        const QString& before = command.words[size_t(w - 1)].text;
        const bool option = (word.text.size() > 2 && word.text.startsWith(u"-S"_s)) || word.text.startsWith(u"--split-string="_s)
                            || before == u"-S"_s || before == u"--split-string"_s;
        if (option)
            found.append(w);
    }
    return found;
}

qsizetype SubstitutedWords::splitWord(const ShellWords::Command& command, const QList<qsizetype>& splitting, const Call& call)
{
    for (const qsizetype w : splitting) {
        const QString& text = command.words[size_t(w)].text;
        if (text != call.program && !call.arguments.contains(text))
            return w;
    }
    return -1;
}

Stream SubstitutedWords::wordOutput(const WordOutputs& outputs, qsizetype word)
{
    // A word past the end of the outputs gives an empty stream; otherwise the texts are joined
    // reading by reading.
    Stream all;
    if (word < outputs.size()) {
        for (const Stream& each : outputs.at(word))
            all.add(each);
    }
    return all;
}

QStringView SubstitutedWords::pastedText(QStringView printed)
{
    // Takes away all the line ends at the end, not just one, and keeps those inside: "a\n\nb\n\n"
    // becomes "a\n\nb".
    while (printed.endsWith(u'\n'))
        printed.chop(1);
    return printed;
}

QStringList SubstitutedWords::fields(QStringView text)
{
    QStringList found;
    qsizetype start = -1;
    // Runs one step past the text and treats that place as a blank, which closes the last field: "
    // a  bc" gives "a" at 2 and "bc" at 6.
    for (qsizetype at = 0; at <= text.size(); ++at) {
        const bool blank = at == text.size() || text[at] == u' ' || text[at] == u'\t' || text[at] == u'\n';
        if (blank && start >= 0) {
            found.append(text.sliced(start, at - start).toString());
            start = -1;
        } else if (!blank && start < 0) {
            start = at;
        }
    }
    return found;
}

qsizetype SubstitutedWords::readingsOf(const QList<Stream>& printed)
{
    // Stays 0 when no stream has known text, which makes expandedWords return an empty list.
    qsizetype readings = 0;
    for (const Stream& each : printed) {
        if (each.knownText())
            readings = std::max(readings, each.code.size());
    }
    return readings;
}

std::pair<QString, bool> SubstitutedWords::withPrintedText(const QString& text, const QStringList& nested,
                                                           const QList<Stream>& printed, qsizetype reading,
                                                           bool hereDocument)
{
    // Without a backslash the body has nothing to take away, so it can be returned as it is when
    // nothing is replaced.
    if (hereDocument && !text.contains(u'\\'))
        hereDocument = false;
    QString made;
    const auto literal = [&made, hereDocument](QStringView part) {
        if (hereDocument)
            appendHereText(made, part);
        else
            made += part;
    };
    qsizetype from = 0;
    bool whole = false;
    for (qsizetype i = 0; i < nested.size() && i < printed.size(); ++i) {
        // One whose decoded bytes are not known stays as written.
        if (!printed.at(i).knownText())
            continue;
        const QStringList& code = printed.at(i).code;
        const auto [at, size] = formAt(text, nested.at(i), from);
        // The search place does not move here, so the substitutions that follow are still looked
        // for from the same point.
        if (at < 0)
            continue;
        literal(QStringView(text).sliced(from, at - from));
        // A stream with fewer readings than asked for repeats its last one.
        made += pastedText(code.at(std::min(reading, code.size() - 1)));
        whole = at == 0 && size == text.size();
        // Moves on in the written text, so pasted text is not searched and a repeated substitution
        // matches its next place. With "a$(id)b" and "root\n", the form is at 1 with size 5, the
        // rest starts at 6, and the result is "arootb".
        from = at + size;
    }
    if (from == 0 && !hereDocument)
        return {text, false};
    literal(QStringView(text).sliced(from));
    return {made, whole};
}

bool SubstitutedWords::namesAProgram(QStringView program)
{
    if (program.size() > 1 && (program[0] == u'<' || program[0] == u'>') && program[1] == u'(')
        return false;
    for (qsizetype at = 0; at < program.size(); ++at) {
        const QChar c = program[at];
        if (c == u'$' || c == u'`' || (c == u'{' && at + 1 < program.size() && program[at + 1] == u'}'))
            return false;
    }
    return true;
}

bool SubstitutedWords::isGlued(const ShellWords::Word& word, const QList<Stream>& printed)
{
    const QString& text = word.text;
    if (word.nested.isEmpty() || (text.size() > 1 && (text[0] == u'<' || text[0] == u'>') && text[1] == u'('))
        return false;
    if (std::none_of(printed.cbegin(), printed.cend(), [](const Stream& each) { return each.knownText(); }))
        return false;
    // Two or more are glued even with nothing between them.
    if (word.nested.size() > 1)
        return true;
    const QString& inner = word.nested.constFirst();
    if (text.size() == inner.size() + 3 && text[0] == u'$' && text[1] == u'(' && text.back() == u')'
        && QStringView(text).sliced(2, inner.size()) == inner)
        return false;  // "$(…)" alone
    // One that does not close is not known to end the word.
    const auto [at, size] = formAt(text, inner, 0);
    // "v$(id)" is glued, as the form starts at 1; "`id`" is not, as the form covers all four
    // characters.
    return at >= 0 && (at != 0 || size != text.size());
}

QList<QStringList> SubstitutedWords::expandedWords(const ShellWords::Command& command, const WordOutputs& outputs)
{
    qsizetype readings = 0;
    for (const QList<Stream>& word : outputs)
        readings = std::max(readings, readingsOf(word));
    QList<QStringList> expanded;
    for (qsizetype reading = 0; reading < readings; ++reading) {
        QStringList words;
        for (qsizetype w = 0; w < qsizetype(command.words.size()); ++w) {
            const ShellWords::Word& word = command.words[size_t(w)];
            if (w >= outputs.size() || outputs.at(w).isEmpty()) {
                words.append(word.text);
                continue;
            }
            const auto [text, whole] = withPrintedText(word.text, word.nested, outputs.at(w), reading);
            // An unquoted "$(…)" that printed "ls -l" gives two words, and one that printed only
            // blanks gives none. In quotes it stays one word.
            if (whole && !word.quoted)
                words += fields(text);
            else
                words.append(text);
        }
        expanded.append(std::move(words));
    }
    return expanded;
}

QList<QStringList> SubstitutedWords::argumentReadings(const Call& call, const ShellWords::Command& command, const WordOutputs& outputs)
{
    const QList<QStringList> expanded = expandedWords(command, outputs);
    if (expanded.isEmpty())
        return {call.arguments};
    QList<QStringList> readings;
    for (const QStringList& words : expanded) {
        const std::optional<Call> each = ShellPrograms::callOf(words);
        // Falls back to the call's own arguments when the words of a reading make no call, so the
        // result keeps one entry for each reading.
        readings.append(each ? each->arguments : call.arguments);
    }
    return readings;
}
