#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>
#include <span>

// How a shell reads a command line, as far as the protection rules need it: the simple
// commands with their words (quoting removed, $'…' decoded, an unquoted $IFS splitting
// words, unquoted braces made into the words they stand for: BraceExpansion), what joins
// each one to the next, the files its output is redirected to, what a here-document or
// here-string hands it, and the text of the command and process substitutions inside its
// words. Comments are dropped and continuation lines joined; a line that ends in "|", "&&"
// or "||" goes on at the next one.
// Reading never fails: an unclosed quote or parenthesis runs to the end of the text.
// Pure functions over the text, linear in its length (braces make at most a few times as
// much); callable from any thread.
namespace ShellWords {

// What follows a simple command.
enum class Joint {
    end,         // the end of the text
    pipe,        // "|" or "|&"
    andIf,       // "&&"
    orIf,        // "||"
    sequence,    // ";" or ";;"
    background,  // "&"
    newline,     // a line end
    open,        // "(" (a subshell or a group begins)
    close,       // ")"
};

struct Word {
    QString text;          // quoting removed; substitutions and "${…}" kept as written
    bool quoted = false;   // some of it was quoted or escaped
    // The command each "$(…)", "`…`", "<(…)" and ">(…)" of the word runs: the text inside
    // it, of a "`…`" without the backslashes the shell takes away there.
    QStringList nested;
    bool operator==(const Word&) const = default;
};

// A descriptor a command names in a redirection.
struct Descriptor {
    QString name;  // its number, or the name of the variable that holds it
    QString file;  // the file opened onto it; empty where the standard output is sent to it
    bool operator==(const Descriptor&) const = default;
};

struct Command {
    std::span<const Word> words;  // held by the Commands the command belongs to
    QStringList outputs;          // files its standard output goes to through ">", ">>", ">|" or "&>"
    // What a here-document ("<<", "<<-") or here-string ("<<<") gives its standard input:
    // the body as written, quoted when its delimiter was (then nothing in it expands),
    // with the substitutions it runs in `nested`.
    std::optional<Word> input;
    Joint next = Joint::end;
    // Some word's braces would have made more words than the reading makes of one word or
    // of its text: only the first were made, or the word stands as written.
    bool bracesCut = false;
    // The descriptors other than the standard output it opens onto files for writing
    // ("2>f", "3>>f", "3<>f", "{name}>f") and those its standard output is sent to (">&3",
    // "1>&3", ">&$name"), in order.
    QList<Descriptor> descriptors;
};

// The simple commands of a text, in order; a joint with nothing before it (as in
// "( a ) | b") gives a command without words. Holds the words of all of them in one
// list, so it is neither copied nor moved.
class Commands {
public:
    explicit Commands(QStringView text);
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

    qsizetype size() const { return m_commands.size(); }
    const Command& at(qsizetype index) const { return m_commands.at(index); }
    QList<Command>::const_iterator begin() const { return m_commands.cbegin(); }
    QList<Command>::const_iterator end() const { return m_commands.cend(); }

private:
    QList<Word> m_words;
    QList<Command> m_commands;
};

// Hands the simple commands of a text to `take`, one at a time and in order, each as soon
// as it is read whole (a command whose here-document body is still to come holds back
// those after it), until `take` returns false. Only the commands not yet handed over are
// held, so a text of thousands of commands is read in little memory. The command, and
// the words it points to, live for the call only.
void forEachCommand(QStringView text, const std::function<bool(const Command&)>& take);

// The lines of a text as a shell runs them, blank ones left out: a line ends at a line
// end outside quotes, substitutions and continuations, and holds the bodies of the
// here-documents it opens.
QStringList lines(QStringView text);
// The same lines as ranges of the text (start, length), blank ones included.
QList<std::pair<qsizetype, qsizetype>> lineRanges(QStringView text);

// Where the "`…`" that opens at `at` in a text as written ends (past its closing "`", or
// the text's end where none closes it) when the command it runs is `command`, read inside
// double quotes or outside them; -1 when it runs another.
qsizetype backquotedEnd(QStringView text, qsizetype at, QStringView command);

// The text with its comments removed and its continuation lines (a backslash before a
// line end, outside single quotes) joined; everything else as written.
QString code(QStringView text);

} // namespace ShellWords

Q_DECLARE_TYPEINFO(ShellWords::Word, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(ShellWords::Descriptor, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(ShellWords::Command, Q_RELOCATABLE_TYPE);
