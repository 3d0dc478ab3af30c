#pragma once

#include "protection/scan/ShellPrograms.h"
#include "protection/scan/ShellWords.h"
#include "protection/scan/Streams.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

#include <optional>
#include <utility>

// Words with command substitutions, as the shell makes them: where a substitution stands
// in code, what each one printed, the words a command's substitutions glue or env's -S
// splits, and the words the shell hands over once what they print is put in place. Pure
// functions; callable from any thread.
namespace SubstitutedWords {

// The command substitutions the outer shell expands into the code a call runs (their text
// as written), and what some of them print, read already (in the same order, where known).
struct Pasting {
    QStringList texts;
    QList<std::optional<Streams::Stream>> printed;

    const Streams::Stream* read(qsizetype index) const
    {
        return index < printed.size() && printed.at(index) ? &*printed.at(index) : nullptr;
    }
};

// What the substitutions in each word of a command printed: one stream for each of the
// word's substitutions, in order; empty for a command without any.
using WordOutputs = QList<QList<Streams::Stream>>;

// Where "$(text)" or "`text`" stands next in shell code from a place on, and its length;
// -1 when it stands nowhere after it. In backquotes, the text is the command they run.
std::pair<qsizetype, qsizetype> formAt(QStringView code, QStringView text, qsizetype from);

// Where a substitution pasted into shell code stands: the first "$(" or "`" followed by
// its text; -1 when none is there.
qsizetype pastedAt(QStringView code, QStringView text);

// The substitutions in a command's words, in order, with what each printed where it was
// read.
Pasting pastingOf(const ShellWords::Command& command, const WordOutputs& wordOutputs);

// The words with substitutions that env's -S splits: each the option's value, in its own
// word or the next, after an env among the command's words.
QList<qsizetype> splitWords(const ShellWords::Command& command);

// The first of those words that splits into the command a call runs: not itself a word of
// the call; -1 when there is none.
qsizetype splitWord(const ShellWords::Command& command, const QList<qsizetype>& splitting, const ShellPrograms::Call& call);

// All that the substitutions of a word wrote.
Streams::Stream wordOutput(const WordOutputs& outputs, qsizetype word);

// Printed text as the shell puts it in a substitution's place: without its last line ends.
QStringView pastedText(QStringView printed);

// The fields of printed text that stands unquoted: split at blanks and line ends.
QStringList fields(QStringView text);

// How many readings the text of some substitutions has.
qsizetype readingsOf(const QList<Streams::Stream>& printed);

// A text with its "$(…)" and "`…`" (the `nested` ones, in order) replaced by what each
// printed in one of its readings, where that is known; the others stay as written. Also
// whether one substitution was the whole text. As the body of an unquoted here-document,
// the text between them loses the backslashes the shell takes away there.
std::pair<QString, bool> withPrintedText(const QString& text, const QStringList& nested, const QList<Streams::Stream>& printed,
                                         qsizetype reading, bool hereDocument = false);

// Whether a program word names a program: not a "{}" find or xargs left in place, nor
// holding a variable or a substitution, nor a process substitution.
bool namesAProgram(QStringView program);

// Whether a word is glued from literal text and substitutions (or of several), one of
// which printed text that is known: the shell makes one word of them, which is not the
// word as written. A process substitution hands over a file name.
bool isGlued(const ShellWords::Word& word, const QList<Streams::Stream>& printed);

// The words of a command as the shell hands them to its program, once for each reading of
// what its substitutions print: a "$(…)" or "`…`" whose printed text is known stands
// replaced by that text, and an unquoted word that is such a substitution alone is split
// into fields. Empty when no substitution printed any text.
QList<QStringList> expandedWords(const ShellWords::Command& command, const WordOutputs& outputs);

// The arguments of a call once for each reading of what the substitutions in its
// command's words print; the call's own as written where they printed no text.
QList<QStringList> argumentReadings(const ShellPrograms::Call& call, const ShellWords::Command& command, const WordOutputs& outputs);

// Whether places of shell code lie inside one of the code's own command substitutions,
// whose reading reaches what stands there. Places asked in order are found in one pass.
class OwnSubstitutions {
public:
    explicit OwnSubstitutions(QStringView code) : m_code(code) {}

    bool inside(qsizetype at)
    {
        if (at < m_at)
            *this = OwnSubstitutions(m_code);
        for (; m_at < at; ++m_at) {
            const QChar c = m_code[m_at];
            // Letters, digits and blanks change nothing: only '"', '$', '\'', ')', '\\' and '`'.
            if (c.unicode() > u'`' || c.unicode() < u'"')
                continue;
            if (m_single) {
                m_single = c != u'\'';
            } else if (c == u'\\') {
                ++m_at;
            } else if (c == u'\'' && !m_quoted) {
                m_single = true;
            } else if (c == u'"') {
                m_quoted = !m_quoted;
            } else if (c == u'`') {
                m_backticks = !m_backticks;
            } else if (c == u'$' && m_at + 1 < m_code.size() && m_code[m_at + 1] == u'(') {
                m_quotedAround.append(m_quoted);
                m_quoted = false;
                ++m_at;
            } else if (c == u')' && !m_quoted && !m_quotedAround.isEmpty()) {
                m_quoted = m_quotedAround.back();
                m_quotedAround.removeLast();
            }
        }
        return m_backticks || !m_quotedAround.isEmpty();
    }

private:
    QStringView m_code;
    qsizetype m_at = 0;
    QVarLengthArray<bool, 8> m_quotedAround;  // for each substitution open, whether it opened in "…"
    bool m_single = false;
    bool m_quoted = false;
    bool m_backticks = false;
};

} // namespace SubstitutedWords
