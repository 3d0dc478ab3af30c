#pragma once

#include "protection/scan/ShellPrograms.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// What the inline program of an interpreter (python -c; perl, ruby and node -e) does with
// what it reads, read from the program's own words as its language reads them: strings,
// comments and patterns set apart. What it reads: its standard input (sys.stdin, input(),
// <STDIN> and <>, STDIN, $stdin, ARGF and gets, process.stdin, a read of descriptor 0 or of
// /dev/stdin, and $_ of a loop over its lines), a file the line wrote that it opens by name,
// and what it fetches itself (curl or wget run through a process call, urlopen, requests,
// httpx), each followed into the variables, parameters and lists it is put into.
//
// Such code runs none of what it reads only where the reading accounts for every use of it:
// it read the code whole, and each facility of the code able to run text gets fixed text
// alone. Those facilities are the language's runners (exec, eval, Function, the vm module,
// instance_eval, load and require of the input), its process calls (os.system, subprocess,
// popen, system and exec, backticks, qx and %x, child_process), a pipe opened to a command
// (perl's and ruby's open), a loader of the language's objects (pickle, Marshal, Storable,
// yaml's load), and the ways to reach a function by a string or through a value (getattr,
// send, globals, the global object's members, a runner held in a name or handed in). A
// module the reading does not know may read and run the input itself. A process call whose
// command is fixed text is told apart, so that the shell reading of the line judges it: a
// shell or interpreter it starts reads the input itself. Pure functions, linear in the
// program's length; callable from any thread.
namespace InterpreterInput {

struct Runs {
    bool asProgram = false;     // the language's own runner runs it
    bool throughShell = false;  // a shell runs it, through a process call
    bool operator==(const Runs&) const = default;
};

// A command line one of the program's process calls runs, all of it known.
struct Command {
    QString line;        // as a shell reads it; a word made of what the program read stands as "_"
    bool fed = false;    // it reads the program's standard input, or what the program writes into it
    bool operator==(const Command&) const = default;
};

// What the reading may ask of the line around the program.
struct Around {
    // Whether a file the program opens by this name holds what the line downloaded,
    // decoded or wrote; absent: none does.
    std::function<bool(const QString&)> holds;
    // Whether a word of the program names a way to fetch from the internet; absent: the
    // fetches the reading knows are not checked against the others the code may name.
    std::function<bool(QStringView)> namesFetch;
    // The modules the interpreter's options load before the program (perl -M, ruby -r,
    // node -r and --require).
    QStringList modules;
};

struct Reading {
    Runs runs;
    // Whether the reading accounts for every use of what the program reads (see above).
    bool accounted = true;
    QStringList heldFiles;  // the files of `holds` it opens and reads
    bool fetches = false;   // it fetches from the internet in a way the reading knows
    bool otherFetch = false;  // a word `namesFetch` names that is none of those
    QList<Command> commands;
    QStringList filesRun;   // files it runs or loads as a program: do FILE, runpy, require('./x'), import x
    QStringList written;    // files it opens for writing, each of which may hold what it read
    QStringList paths;      // the strings it opens as files: names of files, no commands
    std::optional<QStringList> strings;  // as strings() gives them
};

// Whether the reading reads the programs of this kind: python, perl, ruby and node.
bool readsCode(ShellPrograms::Kind kind);

// What the program of an interpreter of `kind` does with what it reads; `eachLine` where
// perl's or ruby's -n or -p runs it once for each line read, that line in $_. Other kinds
// read nothing here.
Reading read(ShellPrograms::Kind kind, QStringView program, bool eachLine, const Around& around = {});

// The strings of the program as its language reads them (quoted strings, patterns and
// command strings, with the code they put in read for its own), or nothing where it
// cannot read the program whole; the kinds but python, perl, ruby and node have none.
std::optional<QStringList> strings(ShellPrograms::Kind kind, QStringView program);

} // namespace InterpreterInput
