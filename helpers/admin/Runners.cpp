/*
 * Looks program names up in fixed tables and checks option values against short patterns, so that
 * a caller can tell how a command line hands over code, a script or another program. A caller
 * passes a program's name to `runnerNamed`, follows the returned entry to its option rules, and
 * gives a rule's `values` with the word found to `knownValue`. `runsWhatItIsHanded` searches a
 * separate list, of programs whose command lines have no rules here. Both name lookups ignore case
 * and share one test for version endings. They expect the bare last name: "/usr/bin/python3"
 * matches no entry. The tables are constant, so calls may come in any order.
 */
#include "Runners.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace {

// A shell's own options, for sh, dash, bash and zsh alike: none reads a file of code or
// settings (a login shell's, an interactive shell's), names a module, or changes how a
// script's words are read.
constexpr std::string_view shellSettings = "errexit nounset xtrace verbose noglob noclobber pipefail allexport noexec";
// `-c` takes its code as an operand, not as the option's value, because options may still follow
// it: in `sh -c -e 'id'` the code is `id`, not `-e`.
constexpr OptionRule shellOptions[] = {
    {"-a"}, {"-e"}, {"-f"}, {"-n"}, {"-u"}, {"-v"}, {"-x"}, {"-C"}, {"-p"},
    {"-c", Takes::codeOperand}, {"-s", Takes::fromInput}, {"-o", Takes::value, shellSettings},
};
// bash, and sh, which is bash on the Mac: what keeps it from reading start-up files too.
constexpr OptionRule bashOptions[] = {
    {"-a"}, {"-e"}, {"-f"}, {"-n"}, {"-u"}, {"-v"}, {"-x"}, {"-C"}, {"-p"},
    {"-c", Takes::codeOperand}, {"-s", Takes::fromInput}, {"-o", Takes::value, shellSettings},
    {"--noprofile"}, {"--norc"}, {"--posix"},
};

// The values of Python's `-X`, in the patterns `knownValue` reads: "int_max_str_digits=4300" fits
// "int_max_str_digits=#", while "pycache_prefix=/tmp" fits nothing. The pieces are joined into one
// list, so each piece but the last must end in a space, or two settings would run together.
constexpr std::string_view pythonSettings = "dev utf8 utf8=# importtime importtime=# faulthandler tracemalloc "
                                            "tracemalloc=# showrefcount warn_default_encoding no_debug_ranges "
                                            "int_max_str_digits=# frozen_modules=on frozen_modules=off";
constexpr OptionRule pythonOptions[] = {
    {"-b"}, {"-B"}, {"-d"}, {"-E"}, {"-I"}, {"-O"}, {"-P"}, {"-q"}, {"-s"}, {"-S"}, {"-u"}, {"-v"}, {"-x"},
    {"-V"}, {"--version"},
    {"-c", Takes::code}, {"-m", Takes::module},
    {"-W", Takes::value, "*"}, {"-X", Takes::value, pythonSettings},
    {"--check-hash-based-pycs", Takes::value, "always default never"},
};

// The same letter can mean different things from one interpreter to the next, so a rule can't be
// copied between tables unchecked: `-E` is code here and in PHP, a plain switch in Python and Lua,
// and an encoding in Ruby.
constexpr OptionRule perlOptions[] = {
    {"-a"}, {"-c"}, {"-f"}, {"-n"}, {"-p"}, {"-s"}, {"-t"}, {"-T"}, {"-U"}, {"-w"}, {"-W"}, {"-X"}, {"-v"},
    {"-0", Takes::attached}, {"-l", Takes::attached}, {"-C", Takes::attached}, {"-F", Takes::attached},
    {"-V", Takes::attached},
    {"-e", Takes::code}, {"-E", Takes::code}, {"-S", Takes::searching}, {"-I", Takes::folder},
    {"-m", Takes::module}, {"-M", Takes::module},
};

constexpr OptionRule rubyOptions[] = {
    {"-a"}, {"-c"}, {"-d"}, {"-l"}, {"-n"}, {"-p"}, {"-s"}, {"-v"}, {"-w"},
    {"-0", Takes::attached}, {"-W", Takes::attached}, {"-K", Takes::attached}, {"-F", Takes::attached},
    {"-E", Takes::value, "*"}, {"-I", Takes::folder}, {"-e", Takes::code}, {"-S", Takes::searching},
    {"-r", Takes::module},
    {"--disable-gems"}, {"--version"}, {"--verbose"}, {"--disable", Takes::value, "*"}, {"--enable", Takes::value, "*"},
};

// Long and short spellings of one option are separate rules here, so a change to `-r` has to be
// made to `--require` as well.
constexpr OptionRule nodeOptions[] = {
    {"-v"}, {"--version"}, {"--no-warnings"}, {"--no-deprecation"}, {"--trace-warnings"}, {"--trace-deprecation"},
    {"--throw-deprecation"}, {"--enable-source-maps"},
    {"-e", Takes::code}, {"--eval", Takes::code}, {"-p", Takes::code}, {"--print", Takes::code},
    {"--max-old-space-size", Takes::value, "#"}, {"--title", Takes::value, "*"},
    {"--unhandled-rejections", Takes::value, "strict warn none throw warn-with-error-code"},
    {"-r", Takes::module}, {"--require", Takes::module}, {"--import", Takes::module}, {"--loader", Takes::module},
    {"--experimental-loader", Takes::module},
};

// `-f` names the script as its value, while `-c` and `-z` bring in settings and a library besides
// the script, hence the three different kinds.
constexpr OptionRule phpOptions[] = {
    {"-n"}, {"-q"}, {"-H"}, {"-C"}, {"-e"}, {"-l"}, {"-v"}, {"-i"}, {"-m"},
    {"-f", Takes::script}, {"-r", Takes::code}, {"-B", Takes::code}, {"-R", Takes::code}, {"-E", Takes::code},
    {"-c", Takes::file}, {"-z", Takes::library},
};

constexpr OptionRule luaOptions[] = {
    {"-v"}, {"-E"}, {"-W"}, {"-e", Takes::code}, {"-l", Takes::module},
};

// Kept apart from Lua's table because `-O` carries its level in the same word (`-O3`) and there is
// no `-W`.
constexpr OptionRule luajitOptions[] = {
    {"-v"}, {"-E"}, {"-O", Takes::attached}, {"-e", Takes::code}, {"-l", Takes::module},
};

constexpr OptionRule osascriptOptions[] = {
    {"-e", Takes::code}, {"-l", Takes::value, "*"}, {"-s", Takes::value, "*"},
};

constexpr OptionRule tclOptions[] = {
    {"-encoding", Takes::value, "*"},
};

constexpr OptionRule nohupOptions[] = {{"--version"}};
// "#" allows a sign, so `-n -5` passes as well as `-n 5`. The short form `nice -10` has no rule
// here; the `numberOption` flag of the `nice` entry stands for it.
constexpr OptionRule niceOptions[] = {{"-n", Takes::value, "#"}, {"--adjustment", Takes::value, "#"}};
constexpr OptionRule caffeinateOptions[] = {
    {"-d"}, {"-i"}, {"-m"}, {"-s"}, {"-u"}, {"-t", Takes::value, "#"}, {"-w", Takes::value, "#"},
};
// GNU's and the BSDs' time.
constexpr OptionRule timeOptions[] = {
    {"-a"}, {"-h"}, {"-l"}, {"-p"}, {"-q"}, {"-v"}, {"--append"}, {"--portability"}, {"--quiet"}, {"--verbose"},
    {"-f", Takes::value}, {"--format", Takes::value}, {"-o", Takes::written}, {"--output", Takes::written},
};

using Kind = Runner::Kind;

// The trailing flags are, in order, `versioned`, `looksAbove` and `numberOption`; those left out
// are false. `options` only refers to the arrays above, which therefore have to live as long as
// this table. No name here is another one plus a version, so the order of the entries does not
// decide a lookup.
const Runner runners[] = {
    {"sh", Kind::shell, bashOptions},
    {"bash", Kind::shell, bashOptions},
    {"dash", Kind::shell, shellOptions},
    {"zsh", Kind::shell, shellOptions},
    {"python", Kind::interpreter, pythonOptions, true},
    {"pythonw", Kind::interpreter, pythonOptions, true},
    {"pypy", Kind::interpreter, pythonOptions, true},
    {"perl", Kind::interpreter, perlOptions, true},
    {"ruby", Kind::interpreter, rubyOptions, true},
    {"node", Kind::interpreter, nodeOptions, false, true},
    {"nodejs", Kind::interpreter, nodeOptions, false, true},
    {"php", Kind::interpreter, phpOptions, true},
    {"lua", Kind::interpreter, luaOptions, true},
    {"luajit", Kind::interpreter, luajitOptions},
    {"osascript", Kind::interpreter, osascriptOptions},
    {"tclsh", Kind::interpreter, tclOptions, true},
    {"wish", Kind::interpreter, tclOptions, true},
    {"nohup", Kind::wrapper, nohupOptions},
    {"nice", Kind::wrapper, niceOptions, false, false, true},
    {"caffeinate", Kind::wrapper, caffeinateOptions},
    {"time", Kind::wrapper, timeOptions},
};

// Programs that run code, a script or another program they are handed, in ways the check does
// not read: each of them, run by a launch item, is refused.
constexpr std::string_view handedRunners[] = {
    // Shells whose grammar, options or start-up files differ from those read.
    "ash", "ksh", "ksh93", "mksh", "pdksh", "oksh", "yash", "posh", "csh", "tcsh", "fish", "rc", "es", "elvish",
    "nu", "xonsh", "busybox", "toybox",
    // Interpreters and virtual machines.
    "java", "javaw", "jshell", "jrunscript", "jjs", "kotlin", "kotlinc", "scala", "groovy", "clojure", "clj",
    "rscript", "r", "julia", "deno", "bun", "awk", "gawk", "mawk", "nawk", "sed", "gsed", "expect", "swift",
    "pwsh", "powershell", "dotnet", "mono", "erl", "escript", "elixir", "iex", "guile", "racket", "sbcl", "clisp",
    "ecl", "ocaml", "runghc", "runhaskell", "ghci", "php-cgi", "php-fpm", "jq", "m4", "make", "gmake", "bmake",
    "vim", "vi", "nvim", "emacs", "ed", "ex", "gdb", "lldb", "dtrace", "bpftrace", "sqlite3", "bc", "dc",
    // Programs that run another, or run it elsewhere or as someone else.
    "xargs", "find", "timeout", "gtimeout", "sudo", "su", "doas", "runuser", "setpriv", "chroot", "launchctl",
    "arch", "script", "watch", "flock", "setsid", "stdbuf", "taskset", "ionice", "chrt", "unshare", "nsenter",
    "sg", "newgrp", "login", "xvfb-run", "strace", "ltrace", "valgrind", "parallel", "ssh", "open", "sandbox-exec",
    "at", "batch", "screen", "tmux", "xcrun", "start-stop-daemon", "daemonize", "systemd-run", "chpst",
    "su-exec", "gosu", "tini", "dumb-init", "catchsegv", "eatmydata", "faketime", "proxychains", "proxychains4",
    "torsocks", "firejail", "bwrap", "nsjail", "docker", "podman", "ssh-agent", "dbus-launch", "dbus-run-session",
    "sshpass", "unbuffer", "exec", "command", "builtin", "eval", "installer", "automator",
    "shortcuts", "osacompile", "launchd", "xpcproxy",
};

std::string lowered(std::string_view name)
{
    std::string low(name);
    // `std::tolower` is undefined for negative values other than EOF, so each character passes
    // through `unsigned char` first; a name may hold bytes above 127.
    std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return low;
}

// Whether `name` is `base`, or `base` and a version ("3", "3.11", "5.36", "-3.2") where it may have one.
bool named(std::string_view name, std::string_view base, bool versioned)
{
    // `substr` stops at the end of a shorter name, so no length check is needed before the
    // comparison.
    if (name.substr(0, base.size()) != base)
        return false;
    const std::string_view rest = name.substr(base.size());
    if (rest.empty())
        return true;
    if (!versioned)
        return false;
    const std::string_view digits = rest.front() == '-' ? rest.substr(1) : rest;
    // The first character after an optional single dash must be a digit, and only digits and dots
    // may follow. "python3.11" leaves "3.11" and passes; "pythonw" leaves "w" and "php-cgi" leaves
    // "cgi", so neither is taken for a version of the shorter name. The empty test comes first
    // because a lone "-" leaves nothing for `front()` to read.
    return !digits.empty() && std::isdigit(static_cast<unsigned char>(digits.front()))
           && digits.find_first_not_of("0123456789.") == std::string_view::npos;
}

bool isDigits(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    // A sign alone is no number, and the empty test after its removal turns it away. The digits
    // are never converted, so their count can't overflow anything.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

// The result points into the constant table: it stays valid for the whole run and the caller must
// not free it. Null means that the name has no entry.
const Runner* runnerNamed(std::string_view name)
{
    const std::string low = lowered(name);
    for (const Runner& runner : runners) {
        if (named(low, runner.name, runner.versioned))
            return &runner;
    }
    return nullptr;
}

bool runsWhatItIsHanded(std::string_view name)
{
    const std::string low = lowered(name);
    // Here a version ending is allowed for every name, unlike in `runnerNamed`: "gawk-5.1" counts
    // as "gawk" and "php-cgi8.2" as "php-cgi".
    return std::any_of(std::begin(handedRunners), std::end(handedRunners),
                       [&](std::string_view runner) { return named(low, runner, true); });
}

bool knownValue(std::string_view values, std::string_view value)
{
    // A rule without a list sets no limit, so even an empty value passes, as with the format of
    // `time -f`.
    if (values.empty())
        return true;
    while (!values.empty()) {
        const size_t space = values.find(' ');
        const std::string_view known = values.substr(0, space);
        // Without a further space this was the last entry, and the empty view ends the loop.
        values = space == std::string_view::npos ? std::string_view() : values.substr(space + 1);
        if (known == value)
            return true;
        // Dots, slashes and spaces are not among these characters, so a path such as "lib/a.rb"
        // does not fit "*"; neither does an empty value.
        if (known == "*" && !value.empty()
            && value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_:+,=-")
                   == std::string_view::npos)
            return true;
        // What stands before "#" must match exactly, and the rest must be a number: for "utf8=#",
        // "utf8=1" splits into "utf8=" and "1". The prefix comparison has to come first, as it
        // proves the value long enough for the second `substr`, which throws when it starts past
        // the end.
        if (known.ends_with('#') && value.substr(0, known.size() - 1) == known.substr(0, known.size() - 1)
            && isDigits(value.substr(known.size() - 1)))
            return true;
    }
    return false;
}
