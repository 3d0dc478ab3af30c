#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The files find finds, as far as its tests name them, and the commands it runs for each.
// Pure functions; callable from any thread.
namespace FoundFiles {

// The names find's -name and -iname tests give whole, without a pattern character: the
// files it finds are named so (the first few).
QStringList foundNames(const QStringList& words);

// A command find runs with "{}" in its words, once for each name its tests give the found
// files: find puts the file's path in for "{}", so where that stands in the program's place
// the program is the file the name names.
QList<QStringList> withFoundFiles(const QStringList& command, const QStringList& names);

} // namespace FoundFiles
