#pragma once

#include "protection/scan/ShellPrograms.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The files a command writes and what later commands make of them: how a command names a
// file, what a download writes into, and which files run when opened or made executable.
// Pure functions; callable from any thread.
namespace WrittenFiles {

// A file as a later command may name it: without a leading "./", lower-case.
QString fileKey(QStringView file);

// The files a download writes: its output options, and the file named after the address
// for curl -O and for wget without -O.
QStringList downloadTargets(const QString& name, const ShellPrograms::Call& call);

// Whether opening a file runs it: an application, an installer package, a disk image, a
// script or a program does; a document (a picture, a PDF, text, an archive) does not.
bool opensAsDocument(const QString& file);

// Whether a chmod mode makes a file executable: a symbolic mode that adds x, or an octal
// mode with an execute bit.
bool isExecutableMode(const QString& mode);

// Whether every pattern here compiled (they always should).
bool patternsValid();

} // namespace WrittenFiles
