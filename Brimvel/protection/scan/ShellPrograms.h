#pragma once

#include "protection/scan/ShellWords.h"

#include <QString>
#include <QStringList>

#include <optional>

// Which program a simple command runs, and how that program takes its code: the pieces
// of the download-and-run and temporary-folder rules that read commands word by word.
// Pure functions; callable from any thread.
namespace ShellPrograms {

// The program a simple command runs and the words after it.
struct Call {
    QString program;        // as written (a path or a name)
    QStringList arguments;
    bool operator==(const Call&) const = default;
};

// What kind of program a name is.
enum class Kind { other, shell, python, perl, ruby, node, osascript, source };

// The program of a command: leading assignments, "{" and the wrappers that run the rest
// of their words as a command are passed over, each with the words of its own it takes
// (one table: sudo, doas, chroot, launchctl asuser and bsexec, sandbox-exec, env,
// builtin, command, exec, noglob, nocorrect, nohup, setsid, caffeinate, time, timeout,
// nice, ionice, chrt, taskset, stdbuf, arch, busybox, and Homebrew's g-named coreutils
// ones). env's -S (--split-string) word is read as the words it splits into. zsh's
// "=name" in a program's place is the program "name". "sudo -s" and "sudo -i" without a
// command run a shell. Absent for a command of assignments only and for "command -v".
std::optional<Call> call(const ShellWords::Command& command);
// The same over the words of a command as a shell leaves them.
std::optional<Call> callOf(QStringList words);

// The last path component of a program, lower-case; zsh's "=name" is "name".
QString name(const QString& program);
Kind kind(const QString& program);

// A quick test before call(): false when the command's first word (after assignments)
// names nothing that could run what it reads: no shell, interpreter, source or wrapper.
bool mayRunInput(const ShellWords::Command& command);

// Whether the call runs a program it reads from its standard input: a shell or an
// interpreter given no script, module or inline program (or given "-" or /dev/stdin as
// its script, or a shell's "-s"), or "source" and "." of standard input. A shell that
// only checks the syntax ("sh -n") runs nothing.
bool readsProgramFromInput(const Call& call);

// The inline program of an interpreter (python -c; perl and ruby -e, -E; node -e, -p,
// --eval, --print; osascript -e), every part joined by line feeds; absent otherwise. A
// shell's "-c" program has its positional parameters ($0, $1, "$@") put in from the
// words after it.
std::optional<QString> inlineProgram(const Call& call);

// The words that make that program, as written (before any parameter is put in).
QStringList inlineProgramWords(const Call& call);

// Whether perl's or ruby's -n or -p runs the program once for each line the call reads.
bool loopsOverInput(const Call& call);

// Whether a path names the standard input: "-", /dev/stdin or /dev/fd/0.
bool isStandardInput(const QString& path);

// The script file an interpreter or shell runs (its first operand), if any.
std::optional<QString> scriptOperand(const Call& call);

// The text with the variables it gives a value to put in where they are used whole
// ("d=curl; $d …" reads as "d=curl; curl …"), and $SHELL and $BASH, when it sets neither,
// read as sh and bash. The text itself when nothing changes.
QString withVariables(const QString& text);

} // namespace ShellPrograms
