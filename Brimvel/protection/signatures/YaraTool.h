#pragma once

#include <QString>

#include <optional>

// Where the signature scanner helper `yr` and our own rules file are found. The
// application's "bundle" here is its helpers folder: <prefix>/libexec/brimvel next to
// the installed program, or the build tree's libexec/brimvel when run from the build.
//
// The application takes what the scanner says of a file as true, and runs it: a scanner a
// user could have put in place would judge the files, and run in the application's name. So
// a secure start (the sealed application) starts only the scanner installed beside it, and
// only where no one but root can change it or a folder above it (OnlyRoot::canChange, as the
// administrator helper is judged), never the one of the build tree its program was compiled
// in (a tree under /tmp, gone since, whose place a user may take); nor does a process run as
// root start one that others than root may change.
namespace YaraTool {

// helpersFolder + "/yr" when an executable file is there, and, in a secure start or run as
// root, no one but root can change it; else nothing.
std::optional<QString> url(const QString& helpersFolder);

// The helpers folder of the running program: "../libexec/brimvel" from the program's
// folder when the helper is there (in a secure start, whether it is there or not), else the
// build tree's helpers folder.
QString helpersFolder();

// The sentence for a helpers folder where url() finds no scanner to run: where it looked,
// and why the files are not checked.
QString unavailableText(const QString& helpersFolder);

// Our own rules file ("brimvel.yar") in the helpers folder, when it is there.
std::optional<QString> ownRules(const QString& helpersFolder);

} // namespace YaraTool
