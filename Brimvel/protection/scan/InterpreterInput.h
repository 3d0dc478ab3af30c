#pragma once

#include "protection/scan/ShellPrograms.h"

#include <QStringView>

// What the inline program of an interpreter (python -c; perl, ruby and node -e) does with
// what it reads on its standard input, read from the program's own words as its language
// reads them: strings, comments and patterns set apart; the names that read the standard
// input (sys.stdin, input(), <STDIN> and <>, STDIN, $stdin, ARGF and gets, process.stdin,
// a read of descriptor 0 or of /dev/stdin, and $_ of a loop over its lines) followed into
// the variables, parameters and lists they are put into; and the calls that run text
// given any of that: the language's own runner (exec, eval, compile, Function, the vm
// module, instance_eval, load and require) or a shell through its process calls
// (os.system, subprocess, popen, system and exec, backticks, qx and %x, child_process).
// Code that only reads data out of what it reads (a parser, a count, a match, a print)
// runs none of it. Pure functions, linear in the program's length; callable from any
// thread.
namespace InterpreterInput {

struct Runs {
    bool asProgram = false;     // the language's own runner runs it
    bool throughShell = false;  // a shell runs it, through a process call
    bool operator==(const Runs&) const = default;
};

// What the program of an interpreter of `kind` runs of its standard input; `eachLine` where
// perl's or ruby's -n or -p runs it once for each line read, that line in $_. Other kinds
// run none of it here.
Runs runs(ShellPrograms::Kind kind, QStringView program, bool eachLine);

} // namespace InterpreterInput
