#pragma once

#include "shared/StartupGroup.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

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

// The line a batch runs as root to turn on, with the commands (one at least), the item whose
// property list is `plistPath`: the administrator helper `helper`, once the check of it found it
// root's alone (PrivilegedBatch::trustedHelperLine), reads the property list then and tells
// whether it and what it runs are root's alone (its step "check-launch-item"); the commands, as
// shellLine() joins them, run only after it said so. launchd would run what the list names as
// root once the item is on: a program, a script or a library a user may change would have root
// run the user's code. Otherwise the helper prints PrivilegedBatch::notRootsMarker() with what
// is not (notRootsAlone()), and nothing else runs.
QString turningOnLine(const QString& helper, const QList<QStringList>& commands, qsizetype tolerantIndex,
                      const QString& plistPath);

// What root's check in the output of rootLine() or turningOnLine() found not root's alone, by
// its word: an empty text for the property list, else the path of what the list runs, as the
// list names it; nothing when the output holds no such word.
std::optional<QString> notRootsAlone(const QString& output);

// The word of turningOnLine()'s check when it could not read the property list as a list launchd
// would run (gone, not a regular file, not a property list), so that nothing ran.
QString unreadableMarker();

// What root's check in the output of turningOnLine() did not read whole of what the list runs
// and reads (a key, a variable, shell code, an option, a program it does not know...), in plain
// words ("the variable LD_AUDIT"), so that nothing ran; nothing when the output holds no such
// word.
std::optional<QString> notCheckedWhole(const QString& output);

// "Cancelled": the administrator request was refused or cancelled.
QString cancelledText();
// launchctl is missing, so nothing was changed.
QString launchctlMissingText();

} // namespace StartupCommands
