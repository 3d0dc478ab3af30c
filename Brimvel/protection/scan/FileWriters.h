#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The files a command writes what it reads, or a copy of another file, into: tee's files,
// sponge's file, dd's of= (from its if= or its input), and the targets of cp, mv, ditto and
// install (a copy of each source, and what they read where the source is /dev/stdin).
// Pure functions; callable from any thread.
namespace FileWriters {

// A file copied: the target is the file the copy makes (in a folder, under the source's
// name).
struct Copy {
    QString source;
    QString target;
    bool operator==(const Copy&) const = default;
};

struct Writes {
    QStringList fromInput;     // the files it writes what it reads from its input into
    QList<Copy> copies;        // the files it copies
    bool changesText = false;  // what it writes is what it read changed (dd's conv=ucase, swab, …)
    bool operator==(const Writes&) const = default;
};

// Whether a program is one of those writers.
bool isWriter(QStringView name);

// What a writer's words make it write; nothing for any other program.
Writes writes(const QString& name, const QStringList& arguments);

} // namespace FileWriters
