#pragma once

#include <span>
#include <string>
#include <string_view>

// The programs the launch item check knows to run what they are handed, and every option of
// theirs it reads: an option not listed is one it does not know, and the check refuses it.

// What an option takes.
enum class Takes {
    nothing,
    value,        // a value that names nothing (a number, a setting): the rest of the word, else the next word
    attached,     // a value only in the rest of its word, which may be empty (perl -0777, -l)
    code,         // code in the program's own language, as its value: no script runs
    codeOperand,  // its first operand is code (a shell's -c)
    fromInput,    // its commands come from its input (a shell's -s)
    searching,    // its script is looked for in the search path too (perl -S)
    script,       // the script, as its value (php -f)
    module,       // a module looked up by name: not judged, so refused
    folder,       // a folder it looks for code in (-I)
    file,         // a file of code or settings it reads besides
    library,      // a library it loads (php -z)
    written,      // a file it writes (time -o)
    newFolder,    // a folder it changes to (env -C)
    searchPath,   // a search path for the program it runs (env -P)
};

struct OptionRule {
    // "-c" for a letter (that may be one of several in a word: "-uB"), else the whole word
    // ("--check-hash-based-pycs", "-encoding"; given as "--name=value" too).
    std::string_view spelling;
    Takes takes = Takes::nothing;
    // Where only some values are known: the values, a space parting them; "#" stands for any
    // digits (an optional sign first), "*" for any word of letters, digits and "_:+,=-".
    std::string_view values = {};
};

struct Runner {
    enum class Kind {
        shell,        // its scripts and code are read in the shell grammar (ShellGrammar.h)
        interpreter,  // its scripts and code are in a language the check does not read: refused, after a
                      // script that is not root's alone (with its folder) is named
        wrapper,      // runs the program its operands name
    };
    std::string_view name;
    Kind kind;
    std::span<const OptionRule> options;
    bool versioned = false;  // its name may end in a version: python3.11, perl5.36
    // Its scripts look for code in every folder above them (node's node_modules), not only in
    // their own.
    bool looksAbove = false;
    // A word "-N" (digits) is one option (nice -10).
    bool numberOption = false;
};

// The runner `name` (a program's last name, in any case) is, if any.
const Runner* runnerNamed(std::string_view name);

// Whether `name` is a program known to run what it is handed (code, a script, another program)
// that the check does not read: java, awk, xargs, sudo, the shells whose grammar it does not
// know, ...
bool runsWhatItIsHanded(std::string_view name);

// Whether `value` is one of the values an option allows (see OptionRule::values).
bool knownValue(std::string_view values, std::string_view value);
