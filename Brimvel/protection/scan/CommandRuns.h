#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>

// What a shell text runs, read as the shell reads it, judged by the dangerous rules of a
// command line: downloaded code that is run (a download piped into a program that runs
// what it reads, also through filters that pass it on, groups and subshells; handed over
// as a here-document, a here-string or a process substitution; pasted into code by a
// command substitution, or run as the command where one stands in the program's place;
// saved to a file that is then run, sourced, made executable or opened, or into a
// property list that is then loaded or put in place as a launch item), decoded code
// that is run (the same for base64, openssl and xxd decoding), a fake password dialog
// and a read of the browsers' password key. Code printf or echo writes is read with its
// escapes decoded wherever it runs, also where a substitution pastes it into code; so is
// the text a decoder makes of literal text (base64, openssl's base64, xxd -r -p), which
// is also run as decoded code. What a substitution prints is the output of all its
// commands; it stands in its place in the words of printing commands and of the
// commands that edit, load or put in place a property list (one whose decoded bytes are
// not known stays as written), and where it stands in the program's place its words are
// the command, also where find -exec, xargs or a wrapper takes its program.
//
// A quoted argument counts as code only where the program it is given to runs it (a
// shell's -c, eval, an interpreter's inline program, ssh's remote command, su -c, watch,
// trap, an alias's value, find -exec, xargs, and a shell or interpreter with inline code
// among another program's words, as in docker run … sh -c); what is printed, searched
// for or written to a file is text. Nested code is followed a few levels deep, and the
// whole reading is linear in the text's length. Pure functions; callable from any thread.
namespace CommandRuns {

struct Found {
    bool d2 = false;  // downloads code and runs it
    bool d3 = false;  // decodes hidden code and runs it
    bool d5 = false;  // asks for the password in a fake dialog
    bool d6 = false;  // reads the key to the browsers' stored passwords

    void merge(const Found& other)
    {
        d2 = d2 || other.d2;
        d3 = d3 || other.d3;
        d5 = d5 || other.d5;
        d6 = d6 || other.d6;
    }
    bool all() const { return d2 && d3 && d5 && d6; }
    bool operator==(const Found&) const = default;
};

// What the reading of a text found, and whether it read all of it: it could name the
// program of every command (not a "{}" find or xargs leaves in place, a variable without a
// value, a substitution whose output is not known, a process substitution), followed all
// the code nested in it, and saw every group it closes open.
struct Reading {
    Found found;
    bool whole = true;
    // Whether the text, quotes aside, names anything a rule looks for (a download tool, an
    // address, a decoder, osascript, security) or an escape that may spell one; a text that
    // names none is not read.
    bool names = true;
};

// The rules the text breaks when a shell runs it.
Reading judge(QStringView text);

// The rules an interpreter's program breaks (python, perl, ruby, node, osascript): its
// text is not shell, so the patterns look at all of it, and its strings are read as the
// shell commands they may hand to system() or "do shell script".
Found judgeProgram(QStringView program);

// The names one of which every rule needs in a text as the shell reads it: a download
// tool, an address's "://", a decoder, osascript or security.
extern const std::initializer_list<QStringView> ruleNames;

// A quick test that lets a text skip the rules that cannot find anything in it: whether an
// ASCII-only text holds one of the words (lower-case ASCII), letters compared without case.
// Any other character may fold into a letter of a word, so a text holding one is never
// skipped.
bool mayMention(QStringView text, std::initializer_list<QStringView> words);

// Whether every pattern of the rules compiled (they always should).
bool patternsValid();

// How deep code inside code is followed (bash -c "sh -c '…'").
constexpr int maxDepth = 6;

} // namespace CommandRuns
