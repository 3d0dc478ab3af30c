#pragma once

#include "shared/StartupGroup.h"

#include <QList>
#include <QString>
#include <QStringList>

struct StartupItem;

// The launchctl command lines that switch a startup item on or off, and the sentences of
// their runs that the Startup and Protection rooms share. Builds text only. A command is
// the argument list of one launchctl call, without the program.
namespace StartupCommands {

// The program every command runs.
inline const QString launchctl = QStringLiteral("/bin/launchctl");

// "system" for the system group; "gui/<uid>" for the user's and all users' agents.
QString domain(StartupGroup group, quint32 uid);

// bootout <domain> <plist>: unloads the item.
QStringList bootout(const StartupItem& item, quint32 uid);

// bootout <domain> <plist>, then disable <domain>/<label>.
QList<QStringList> disable(const StartupItem& item, quint32 uid);

// enable <domain>/<label>, then bootstrap <domain> <plist>.
QList<QStringList> enable(const StartupItem& item, quint32 uid);

// One POSIX shell line that runs the commands one after another through launchctl,
// every word (the program included) single-quoted, commands joined by "; ". The
// command at `tolerantIndex` gets " || true", so its failure does not fail the line;
// an index outside the list tolerates nothing. No commands give an empty line.
QString shellLine(const QList<QStringList>& commands, qsizetype tolerantIndex);

// The line a batch runs as root for the commands (one at least) of the item whose property list is
// `plistPath`: the check that no one but root can change the property list nor any folder
// above it (PrivilegedBatch::rootsAloneCheck, which prints PrivilegedBatch::notRootsMarker()
// and fails otherwise), then the commands as shellLine() joins them, run only after it.
// launchctl loads what the property list says into the domain as root: a list a user may
// change would have root run the user's program.
QString rootLine(const QList<QStringList>& commands, qsizetype tolerantIndex, const QString& plistPath);

// "Cancelled": the administrator request was refused or cancelled.
QString cancelledText();
// launchctl is missing, so nothing was changed.
QString launchctlMissingText();

} // namespace StartupCommands
