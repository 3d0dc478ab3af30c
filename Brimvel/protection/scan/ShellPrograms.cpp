#include "protection/scan/ShellPrograms.h"

#include "shared/Regex.h"
#include "shared/ShellQuote.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

using namespace Qt::StringLiterals;
using ShellPrograms::Kind;

bool isAssignment(const QString& word)
{
    const qsizetype equals = word.indexOf(u'=');
    if (equals <= 0)
        return false;
    for (qsizetype i = 0; i < equals; ++i) {
        const QChar c = word[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        if (!letter && !(i > 0 && c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

// Whether a word is zsh's "=name", which zsh replaces by the path of the program "name".
bool isZshProgramPath(QStringView word)
{
    if (word.size() < 2 || word.front() != u'=')
        return false;
    return std::all_of(word.begin() + 1, word.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
               || c == u'-' || c == u'.' || c == u'+';
    });
}

// The commands that run the rest of their words as a program (the wrappers), with the
// words of their own they take before it. This one table is what every reading of a
// wrapper reads.
struct Wrapper {
    QStringList valueOptions;  // whole option words whose value is the next word ("-u", "--user", "-arch")
    QString valueLetters;      // letters of a short-option cluster whose value is the rest or the next word
    int operands = 0;          // words after its options before the program (timeout's duration)
    QStringList subcommands;   // it runs a program only after one of these words (launchctl asuser)
};

const QHash<QString, Wrapper>& wrappers()
{
    static const Wrapper sudo{{u"--user"_s, u"--group"_s, u"--prompt"_s, u"--chdir"_s, u"--role"_s, u"--type"_s,
                               u"--other-user"_s, u"--host"_s, u"--close-from"_s, u"--command-timeout"_s},
                              u"ugpCDrtUTh"_s};
    static const Wrapper env{{u"--unset"_s, u"--chdir"_s}, u"uCP"_s};
    static const Wrapper plain;
    static const Wrapper nice{{u"--adjustment"_s}, u"n"_s};
    static const Wrapper timeout{{u"--signal"_s, u"--kill-after"_s}, u"sk"_s, 1};
    static const Wrapper stdbuf{{u"--input"_s, u"--output"_s, u"--error"_s}, u"ioe"_s};
    static const Wrapper chroot{{u"--userspec"_s, u"--groups"_s}, u"ugG"_s, 1};
    static const QHash<QString, Wrapper> table{
        // Running as another user or another root.
        {u"sudo"_s, sudo},
        {u"doas"_s, {{}, u"uC"_s}},
        {u"chroot"_s, chroot},
        {u"gchroot"_s, chroot},
        {u"launchctl"_s, {{}, QString(), 1, {u"asuser"_s, u"bsexec"_s}}},  // a user's id, a process's id
        {u"sandbox-exec"_s, {{}, u"fnpD"_s}},
        // The environment, the shell's own lookup and the process's name.
        {u"env"_s, env},
        {u"genv"_s, env},
        {u"builtin"_s, plain},
        {u"command"_s, plain},
        {u"exec"_s, {{}, u"a"_s}},
        {u"noglob"_s, plain},
        {u"nocorrect"_s, plain},
        // Hangups, sessions, sleep, timing and time limits.
        {u"nohup"_s, plain},
        {u"gnohup"_s, plain},
        {u"setsid"_s, plain},
        {u"caffeinate"_s, {{}, u"tw"_s}},
        {u"time"_s, {{u"--output"_s, u"--format"_s}, u"of"_s}},
        {u"timeout"_s, timeout},
        {u"gtimeout"_s, timeout},
        // Priorities, processors, buffering and the architecture.
        {u"nice"_s, nice},
        {u"gnice"_s, nice},
        {u"ionice"_s, {{u"--class"_s, u"--classdata"_s}, u"cn"_s}},
        {u"chrt"_s, {{u"--sched-runtime"_s, u"--sched-period"_s, u"--sched-deadline"_s}, u"TPD"_s, 1}},  // the priority
        {u"taskset"_s, {{}, QString(), 1}},  // the processor mask or list
        {u"stdbuf"_s, stdbuf},
        {u"gstdbuf"_s, stdbuf},
        {u"arch"_s, {{u"-arch"_s, u"-e"_s, u"-d"_s}, QString()}},
        // A program of many: its first word names the one it runs (busybox sh, busybox wget).
        {u"busybox"_s, plain},
    };
    return table;
}

// The words env's -S (--split-string) makes of its one word: split at blanks, with '…'
// and "…" grouping, the backslash escapes it knows (\_ a blank between words and a space
// in double quotes, \c the end), and a "#" that begins a word beginning a comment.
// "${NAME}" stays as written.
QStringList splitString(QStringView text)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    const auto end = [&] {
        if (inWord)
            words.append(word);
        word.clear();
        inWord = false;
    };
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (quote == u'\'') {
            if (c == u'\'')
                quote = QChar();
            else if (c == u'\\' && at + 1 < text.size() && (text[at + 1] == u'\\' || text[at + 1] == u'\''))
                word += text[++at];
            else
                word += c;
            continue;
        }
        if (c == u'\\' && at + 1 < text.size()) {
            const QChar next = text[++at];
            switch (next.unicode()) {
            case u'c':
                end();
                return words;
            case u'_':
                if (quote.isNull())
                    end();
                else
                    word += u' ';
                continue;
            case u'f': word += u'\f'; break;
            case u'n': word += u'\n'; break;
            case u'r': word += u'\r'; break;
            case u't': word += u'\t'; break;
            case u'v': word += u'\v'; break;
            default: word += next; break;
            }
            inWord = true;
            continue;
        }
        if (c == u'"' || (c == u'\'' && quote.isNull())) {
            quote = quote.isNull() ? c : QChar();
            inWord = true;
            continue;
        }
        if (quote.isNull() && (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v')) {
            end();
            continue;
        }
        if (quote.isNull() && !inWord && c == u'#')
            break;
        word += c;
        inWord = true;
    }
    end();
    return words;
}

// How an interpreter or shell reads its options.
struct Grammar {
    QString inlineLetters;     // the option whose value is the program (-c, -e)
    QString moduleLetters;     // runs a module instead (python -m)
    QString valueLetters;      // the option's value is the rest of the cluster or the next word
    QString inputLetters;      // the program comes from standard input (sh -s)
    QStringList valueOptions;  // long options whose value is the next word
    QStringList inlineOptions; // long options whose value is the program
    QString checkLetters;      // reads the program without running it (sh -n)
    QString loopLetters;       // runs the program once for each line it reads (perl -n, -p)
    QStringList checkOptions;  // long options that do what checkLetters do
};

const Grammar& grammar(Kind kind)
{
    static const Grammar shell{u"c"_s, QString(), u"oO"_s, u"s"_s, {u"--rcfile"_s, u"--init-file"_s}, {}, u"n"_s,
                               QString(), {u"--noexec"_s}};
    static const Grammar python{u"c"_s, u"m"_s, u"WX"_s, QString(), {u"--check-hash-based-pycs"_s}, {}};
    // perl's -c runs the program's BEGIN blocks and the modules it uses: no check alone.
    static const Grammar perl{u"eE"_s, QString(), u"MmI"_s, QString(), {}, {}, QString(), u"np"_s};
    static const Grammar ruby{u"e"_s, QString(), u"rICEF"_s, QString(), {}, {}, u"c"_s, u"np"_s};
    static const Grammar node{u"ep"_s,
                              QString(),
                              u"rC"_s,
                              QString(),
                              {u"--require"_s, u"--import"_s, u"--loader"_s, u"--experimental-loader"_s,
                               u"--conditions"_s, u"--input-type"_s, u"--title"_s, u"--env-file"_s},
                              {u"--eval"_s, u"--print"_s},
                              u"c"_s,
                              QString(),
                              {u"--check"_s}};
    static const Grammar osascript{u"e"_s, QString(), u"ls"_s, QString(), {}, {}};
    static const Grammar none;
    switch (kind) {
    case Kind::shell:
        return shell;
    case Kind::python:
        return python;
    case Kind::perl:
        return perl;
    case Kind::ruby:
        return ruby;
    case Kind::node:
        return node;
    case Kind::osascript:
        return osascript;
    case Kind::other:
    case Kind::source:
        break;
    }
    return none;
}

// What the options of an interpreter's call say.
struct Reading {
    bool inlineProgram = false;
    QStringList programs;
    bool module = false;
    QString moduleName;       // python's -m MODULE
    bool fromInput = false;   // "-" or an input letter
    bool checkOnly = false;   // the program is read, never run
    bool eachLine = false;    // the program runs once for each line read
    std::optional<QString> operand;
    QStringList positional;   // a shell's words after its -c program: $0, $1, …
};

Reading read(Kind kind, const QStringList& arguments)
{
    const Grammar& rules = grammar(kind);
    Reading reading;
    bool programFollows = false;  // a shell's -c: the program is its first operand
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if (word == u"-"_s) {
            reading.fromInput = true;
            break;
        }
        if (word == u"--"_s) {
            if (i + 1 < arguments.size()) {
                if (programFollows) {
                    reading.programs.append(arguments.at(i + 1));
                    reading.positional = arguments.mid(i + 2);
                } else {
                    reading.operand = arguments.at(i + 1);
                }
            }
            break;
        }
        if (rules.checkOptions.contains(word)) {
            reading.checkOnly = true;
            continue;
        }
        if (word.startsWith(u"--"_s)) {
            const QString option = word.section(u'=', 0, 0);
            const bool attached = word.contains(u'=');
            if (rules.inlineOptions.contains(option)) {
                reading.inlineProgram = true;
                reading.programs.append(attached ? word.section(u'=', 1) : arguments.value(++i));
            } else if (rules.valueOptions.contains(option) && !attached) {
                ++i;
            }
            continue;
        }
        const bool option = word.size() > 1 && (word.startsWith(u'-') || (kind == Kind::shell && word.startsWith(u'+')));
        if (option) {
            for (qsizetype j = 1; j < word.size(); ++j) {
                const QChar letter = word[j];
                const QString rest = word.mid(j + 1);
                if (rules.inlineLetters.contains(letter)) {
                    reading.inlineProgram = true;
                    if (kind == Kind::shell) {
                        programFollows = true;
                        continue;
                    }
                    reading.programs.append(rest.isEmpty() ? arguments.value(++i) : rest);
                    break;
                }
                if (rules.moduleLetters.contains(letter)) {
                    reading.module = true;
                    reading.moduleName = rest.isEmpty() ? arguments.value(++i) : rest;
                    break;
                }
                if (rules.valueLetters.contains(letter)) {
                    if (rest.isEmpty())
                        ++i;
                    break;
                }
                if (rules.inputLetters.contains(letter))
                    reading.fromInput = true;
                if (rules.loopLetters.contains(letter))
                    reading.eachLine = true;
                if (rules.checkLetters.contains(letter) && word.startsWith(u'-'))
                    reading.checkOnly = true;
            }
            // Python's -c and -m end its options; what follows is for the program.
            if (reading.module || (kind == Kind::python && reading.inlineProgram))
                break;
            continue;
        }
        if (programFollows) {
            reading.programs.append(word);
            reading.positional = arguments.mid(i + 1);
        } else {
            reading.operand = word;
        }
        break;
    }
    return reading;
}

// The modules python runs with -m that read their input as data alone (json.tool, base64,
// tokenize, ast, dis, …) or read none of it (venv, pip, http.server, …). Any other may run
// what it reads (code, pdb, asyncio's console, one the reading does not know).
bool readsInputAsData(const QString& module)
{
    static const QSet<QString> modules{
        u"json.tool"_s, u"json"_s,      u"base64"_s,    u"gzip"_s,      u"zipfile"_s,    u"tarfile"_s,   u"tokenize"_s,
        u"ast"_s,       u"dis"_s,       u"pickletools"_s, u"quopri"_s,  u"uu"_s,         u"calendar"_s,  u"http.server"_s,
        u"venv"_s,      u"pip"_s,       u"ensurepip"_s, u"py_compile"_s, u"compileall"_s, u"platform"_s, u"sysconfig"_s,
        u"site"_s,      u"uuid"_s,      u"mimetypes"_s, u"timeit"_s,    u"unittest"_s,   u"pytest"_s,    u"this"_s};
    return modules.contains(module);
}

// The program of "sh -c" with its positional parameters put in where it uses them:
// $0 is the first word after it, $1 the next, and "$@" and "$*" all but the first.
QString withPositional(const QString& program, const QStringList& positional)
{
    if (positional.isEmpty() || !program.contains(u'$'))
        return program;
    QString result;
    result.reserve(program.size());
    for (qsizetype at = 0; at < program.size(); ++at) {
        const QChar c = program[at];
        if (c != u'$' || at + 1 >= program.size()) {
            result += c;
            continue;
        }
        const QChar next = program[at + 1];
        // "$@" in double quotes gives each word as a word of its own.
        if (next == u'@' && at > 0 && program[at - 1] == u'"' && at + 2 < program.size() && program[at + 2] == u'"'
            && result.endsWith(u'"')) {
            result.chop(1);
            QStringList words;
            for (const QString& word : positional.mid(1))
                words.append(ShellQuote::word(word));
            result += words.join(u' ');
            at += 2;
            continue;
        }
        if (next >= u'0' && next <= u'9') {
            result += positional.value(next.unicode() - u'0');
            ++at;
        } else if (next == u'@' || next == u'*') {
            result += positional.mid(1).join(u' ');
            ++at;
        } else if (next == u'{' && at + 3 < program.size() && program[at + 2].isDigit() && program[at + 3] == u'}') {
            result += positional.value(program[at + 2].unicode() - u'0');
            at += 3;
        } else {
            result += c;
        }
    }
    return result;
}

// No file name is longer than 255 characters: a longer last component (a long
// substitution in the program's place) names no program, and is not copied.
constexpr qsizetype longestName = 255;

bool isVersioned(QStringView name, QStringView stem)
{
    if (!name.startsWith(stem))
        return false;
    for (qsizetype i = stem.size(); i < name.size(); ++i) {
        if (!name[i].isDigit() && name[i] != u'.')
            return false;
    }
    return true;
}

// The last path component of a program; absent where it is longer than a file name, which
// is read no further back.
// zsh's "=name" names the program "name".
Q_ALWAYS_INLINE std::optional<QStringView> lastComponent(const QString& program)
{
    qsizetype start = program.size();
    while (start > 0 && program[start - 1] != u'/') {
        if (program.size() - start >= longestName)
            return std::nullopt;
        --start;
    }
    if (start == 0 && program.size() > 1 && program.front() == u'=' && isZshProgramPath(program))
        start = 1;
    return QStringView(program).sliced(start);
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// An ASCII text with its capitals made small, in place of a copy lowered.
class AsciiLowered {
public:
    explicit AsciiLowered(QStringView text) : m_text(text) {}

    qsizetype size() const { return m_text.size(); }
    char16_t at(qsizetype i) const
    {
        const char16_t c = m_text[i].unicode();
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    bool operator==(QStringView lower) const
    {
        if (lower.size() != size())
            return false;
        for (qsizetype i = 0; i < size(); ++i) {
            if (at(i) != lower[i].unicode())
                return false;
        }
        return true;
    }
    bool isVersioned(QStringView stem) const
    {
        if (size() < stem.size())
            return false;
        for (qsizetype i = 0; i < size(); ++i) {
            const char16_t c = at(i);
            if (i < stem.size() ? c != stem[i].unicode() : !(c >= u'0' && c <= u'9') && c != u'.')
                return false;
        }
        return true;
    }

private:
    QStringView m_text;
};

} // namespace

QString ShellPrograms::name(const QString& program)
{
    const std::optional<QStringView> base = lastComponent(program);
    if (!base)
        return QString();
    // A plain lower-case name is itself, without a copy.
    if (base->size() == program.size()
        && std::all_of(base->begin(), base->end(), [](QChar c) { return c.unicode() < 0x80 && !(c >= u'A' && c <= u'Z'); }))
        return program;
    return base->toString().toLower();
}

ShellPrograms::Kind ShellPrograms::kind(const QString& program)
{
    const std::optional<QStringView> base = lastComponent(program);
    if (!base)
        return Kind::other;
    if (isAscii(*base)) {
        // The same names, read without a copy.
        const AsciiLowered lowered(*base);
        static constexpr QStringView shellNames[] = {u"sh",   u"bash", u"zsh",  u"dash", u"ksh",
                                                     u"mksh", u"fish", u"csh",  u"tcsh", u"ash"};
        if (std::any_of(std::begin(shellNames), std::end(shellNames), [&lowered](QStringView shell) { return lowered == shell; }))
            return Kind::shell;
        if (lowered.isVersioned(u"python"))
            return Kind::python;
        if (lowered.isVersioned(u"perl"))
            return Kind::perl;
        if (lowered.isVersioned(u"ruby"))
            return Kind::ruby;
        if (lowered == u"node" || lowered == u"nodejs")
            return Kind::node;
        if (lowered == u"osascript")
            return Kind::osascript;
        if (lowered == u"source" || lowered == u".")
            return Kind::source;
        return Kind::other;
    }
    static const QSet<QString> shells{u"sh"_s,   u"bash"_s, u"zsh"_s, u"dash"_s, u"ksh"_s,
                                      u"mksh"_s, u"fish"_s, u"csh"_s, u"tcsh"_s, u"ash"_s};
    const QString named = name(program);
    if (shells.contains(named))
        return Kind::shell;
    if (isVersioned(named, u"python"))
        return Kind::python;
    if (isVersioned(named, u"perl"))
        return Kind::perl;
    if (isVersioned(named, u"ruby"))
        return Kind::ruby;
    if (named == u"node"_s || named == u"nodejs"_s)
        return Kind::node;
    if (named == u"osascript"_s)
        return Kind::osascript;
    if (named == u"source"_s || named == u"."_s)
        return Kind::source;
    return Kind::other;
}

std::optional<ShellPrograms::Call> ShellPrograms::call(const ShellWords::Command& command)
{
    QStringList words;
    words.reserve(command.words.size());
    for (const ShellWords::Word& word : command.words)
        words.append(word.text);
    return callOf(std::move(words));
}

std::optional<ShellPrograms::Call> ShellPrograms::callOf(QStringList words)
{
    qsizetype at = 0;
    const auto skipAssignments = [&] {
        while (at < words.size() && isAssignment(words.at(at)))
            ++at;
    };
    skipAssignments();
    while (at < words.size() && (words.at(at) == u"{"_s || words.at(at) == u"!"_s))
        ++at;
    for (;;) {
        if (at >= words.size())
            return std::nullopt;
        if (isZshProgramPath(words.at(at)))
            words[at] = words.at(at).mid(1);
        const QString base = name(words.at(at));
        const auto found = wrappers().constFind(base);
        if (found == wrappers().cend())
            break;
        const Wrapper& wrapper = *found;
        if (!wrapper.subcommands.isEmpty() && !wrapper.subcommands.contains(words.value(at + 1)))
            break;  // another of its commands: it is the program
        at += wrapper.subcommands.isEmpty() ? 1 : 2;
        const bool env = base == u"env"_s || base == u"genv"_s;
        bool shellMode = false;
        while (at < words.size()) {
            const QString& word = words.at(at);
            if (word == u"--"_s) {
                ++at;
                break;
            }
            if (env && word == u"-"_s) {
                ++at;  // env's "-" is its -i
                continue;
            }
            if (!word.startsWith(u'-') || word == u"-"_s)
                break;
            if (base == u"command"_s && (word == u"-v"_s || word == u"-V"_s))
                return std::nullopt;  // tells where a program is; runs nothing
            if (env && (word.startsWith(u"-S"_s) || word == u"--split-string"_s || word.startsWith(u"--split-string="_s))) {
                // The value is a command line of its own: its words take the option's place,
                // and may be env's options again.
                const bool apart = word == u"-S"_s || word == u"--split-string"_s;
                const QString line = apart ? words.value(at + 1) : word.startsWith(u"-S"_s) ? word.mid(2) : word.section(u'=', 1);
                words.remove(at, std::min<qsizetype>(apart ? 2 : 1, words.size() - at));
                qsizetype insert = at;
                for (const QString& piece : splitString(line))
                    words.insert(insert++, piece);
                continue;
            }
            if (wrapper.valueOptions.contains(word)) {
                at += 2;
                continue;
            }
            if (word.startsWith(u"--"_s)) {
                ++at;
                continue;
            }
            bool valueFollows = false;
            for (qsizetype j = 1; j < word.size(); ++j) {
                if ((base == u"sudo"_s || base == u"doas"_s) && (word[j] == u's' || word[j] == u'i'))
                    shellMode = true;
                if (wrapper.valueLetters.contains(word[j])) {
                    valueFollows = j == word.size() - 1;
                    break;
                }
            }
            at += valueFollows ? 2 : 1;
        }
        at = std::min(at + wrapper.operands, words.size());
        skipAssignments();
        if (at >= words.size())
            return shellMode ? std::optional<Call>(Call{u"sh"_s, {}}) : std::nullopt;
    }
    return Call{words.at(at), words.mid(at + 1)};
}

bool ShellPrograms::mayRunInput(const ShellWords::Command& command)
{
    static const QStringView names[] = {u"sh",   u"bash", u"zsh",    u"dash",   u"ksh",       u"mksh",
                                        u"fish", u"csh",  u"tcsh",   u"ash",    u"node",      u"nodejs",
                                        u"osascript", u"source", u".", u"{",    u"!"};
    for (const ShellWords::Word& each : command.words) {
        if (isAssignment(each.text))
            continue;
        const QStringView word = isZshProgramPath(each.text) ? QStringView(each.text).sliced(1) : QStringView(each.text);
        const QStringView base = word.mid(word.lastIndexOf(u'/') + 1);
        if (base.startsWith(u'$'))
            return true;  // a variable may name anything
        for (const QStringView stem : {QStringView(u"python"), QStringView(u"perl"), QStringView(u"ruby")}) {
            if (base.startsWith(stem, Qt::CaseInsensitive))
                return true;
        }
        return std::any_of(std::begin(names), std::end(names),
                           [&base](QStringView name) { return base.compare(name, Qt::CaseInsensitive) == 0; })
               || wrappers().contains(base.toString().toLower());
    }
    return false;
}

bool ShellPrograms::readsProgramFromInput(const Call& call)
{
    const Kind programKind = kind(call.program);
    if (programKind == Kind::other)
        return false;
    if (programKind == Kind::source)
        return call.arguments.isEmpty() || isStandardInput(call.arguments.constFirst());
    const Reading reading = read(programKind, call.arguments);
    if (reading.module)
        return programKind == Kind::python && !readsInputAsData(reading.moduleName);
    if (reading.inlineProgram || reading.checkOnly)
        return false;
    if (reading.fromInput)
        return true;
    return !reading.operand || isStandardInput(*reading.operand);
}

QStringList ShellPrograms::inlineProgramWords(const Call& call)
{
    const Kind programKind = kind(call.program);
    if (programKind == Kind::other || programKind == Kind::source)
        return {};
    const Reading reading = read(programKind, call.arguments);
    if (!reading.inlineProgram || reading.checkOnly)
        return {};
    return reading.programs;
}

std::optional<QString> ShellPrograms::inlineProgram(const Call& call)
{
    const Kind programKind = kind(call.program);
    if (programKind == Kind::other || programKind == Kind::source)
        return std::nullopt;
    const Reading reading = read(programKind, call.arguments);
    if (!reading.inlineProgram || reading.checkOnly)
        return std::nullopt;
    if (programKind == Kind::shell)
        return withPositional(reading.programs.join(u'\n'), reading.positional);
    return reading.programs.join(u'\n');
}

bool ShellPrograms::loopsOverInput(const Call& call)
{
    const Kind programKind = kind(call.program);
    return (programKind == Kind::perl || programKind == Kind::ruby) && read(programKind, call.arguments).eachLine;
}

std::optional<QString> ShellPrograms::scriptOperand(const Call& call)
{
    const Kind programKind = kind(call.program);
    if (programKind == Kind::other || programKind == Kind::source)
        return programKind == Kind::source ? call.arguments.value(0) : std::optional<QString>();
    const Reading reading = read(programKind, call.arguments);
    if (reading.inlineProgram || reading.module || reading.fromInput || reading.checkOnly)
        return std::nullopt;
    return reading.operand;
}

QString ShellPrograms::withVariables(const QString& text)
{
    if (!text.contains(u'$'))
        return text;
    // NAME=value as a word of its own (after export and the like), the value bare or quoted.
    static const Regex assignment(
        uR"re((?:^|[\s;&|(])(?:(?:export|local|typeset|declare|readonly)\s+)?([A-Za-z_][A-Za-z0-9_]*)=(?:"([^"$`\\]*)"|'([^']*)'|([^\s;&|()<>"'`$\\]+)))re"_s);
    static const Regex use(uR"re(\$(?:\{([A-Za-z_][A-Za-z0-9_]*)\}|([A-Za-z_][A-Za-z0-9_]*)))re"_s);
    QHash<QString, QString> values;
    if (text.contains(u'=')) {
        for (const Regex::Match& match : assignment.allMatches(text)) {
            for (int group = 2; group <= 4; ++group) {
                if (match.hasCaptured(group)) {
                    values.insert(match.captured(1), match.captured(group));
                    break;
                }
            }
        }
    }
    if (!values.contains(u"SHELL"_s))
        values.insert(u"SHELL"_s, u"sh"_s);
    if (!values.contains(u"BASH"_s))
        values.insert(u"BASH"_s, u"bash"_s);

    QString result;
    qsizetype copied = 0;
    for (const Regex::Match& match : use.allMatches(text)) {
        const QString variable = match.hasCaptured(1) ? match.captured(1) : match.captured(2);
        const auto value = values.constFind(variable);
        if (value == values.cend())
            continue;
        result += QStringView(text).sliced(copied, match.start() - copied);
        result += *value;
        copied = match.end();
    }
    if (copied == 0)
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

bool ShellPrograms::isStandardInput(const QString& path)
{
    return path == u"-"_s || path == u"/dev/stdin"_s || path == u"/dev/fd/0"_s;
}
