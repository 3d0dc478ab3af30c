#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Programs a pattern spells: the shell puts in the files a pattern ("c?rl",
// "/???/???/cur[l]", "secur*") matches, so a pattern in a program's place, or as the name
// find and fd look for, may be any program whose name it matches. The programs the rules
// know are known by name; a pattern stands for those it matches, as long as it matches a
// few. Pure functions; callable from any thread.
namespace ProgramGlobs {

// At most this many programs are read for one pattern; one that matches more names is a
// program not known.
constexpr qsizetype mostNames = 4;

// Whether a word holds a pattern character ("*", "?", or a "[" that a "]" closes); "[" and
// "[[", the test commands, are none.
bool isPattern(QStringView word);

// A quick test before the others: whether a text holds "*", "?" or "[".
bool holdsPatternCharacter(QStringView text);

// Whether a program word's last component (no longer than a file name, and no
// substitution) is a pattern.
bool isProgramPattern(QStringView program);

// The programs the rules know whose name the pattern's last component matches (letter case
// aside, as the Mac's disks compare names), in a fixed order; empty when it matches none
// or more than `mostNames`.
QStringList matches(QStringView pattern);

// A quick test: whether a word of the text (quotes aside) is a pattern that matches one of
// the names of downloaders, decoders, osascript or security.
bool mayName(QStringView text);

} // namespace ProgramGlobs
