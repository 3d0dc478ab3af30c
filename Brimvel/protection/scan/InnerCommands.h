#pragma once

#include "protection/scan/ShellPrograms.h"

#include <QList>
#include <QString>
#include <QStringList>

// The commands a call runs among its own words (find's -exec, xargs', script's, a shell
// with inline code among another program's words) and the code it hands to a shell to run
// later or elsewhere (eval, ssh, su, script -c, watch, trap, alias). Pure functions;
// callable from any thread.
namespace InnerCommands {

// The words that form a command of another: find's -exec, fd's -x and -X, xargs' command,
// the Mac's script's command.
QList<QStringList> commandsWithin(const QString& name, const ShellPrograms::Call& call);

// The code a call hands to a shell to run later or elsewhere: eval's words, ssh's remote
// command, su -c, script -c, watch, trap, an alias's value (parallel's jobs are made where
// the substitutions pasted into its words are known).
QStringList deferredCode(const QString& name, const ShellPrograms::Call& call);

} // namespace InnerCommands
