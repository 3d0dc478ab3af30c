#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The files find and fd find, as far as their tests and patterns name them, and the
// commands they run for each. Pure functions; callable from any thread.
namespace FoundFiles {

// The names find's -name and -iname tests give whole, without a pattern character, and the
// programs the rules know that a pattern of theirs matches: the files it finds are named
// so (the first few).
QStringList foundNames(const QStringList& words);

// A command find runs with "{}" in its words, once for each name its tests give the found
// files: find puts the file's path in for "{}", so where that stands in the program's place
// the program is the file the name names.
QList<QStringList> withFoundFiles(const QStringList& command, const QStringList& names);

// How fd (Debian's fdfind) reads its words: the names its pattern gives the files it finds
// (a glob's name or the programs the rules know that it matches, a fixed string, or a
// regular expression that is plain text but for the anchors at its ends; none for a
// pattern that matches more names or a path), and the commands its -x (--exec) and -X
// (--exec-batch) run.
struct FdReading {
    QStringList names;
    QList<QStringList> commands;
};
FdReading readFd(const QStringList& words);

// A command fd runs for a found file, once for each name its pattern gives: "{}" (the
// path), "{/}" (the file's name), "{.}" and "{/.}" (the same without the extension) stand
// for the file, in the program's place as anywhere; without any of them, fd puts the path
// after the command's words.
QList<QStringList> withFdFiles(const QStringList& command, const QStringList& names);

} // namespace FoundFiles
