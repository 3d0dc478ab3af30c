#pragma once

#include "platform/LostChanges.h"
#include "platform/StoreFiles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>

// The marks a quit leaves beside a store's file of the changes it could not save, and the
// next start's taking of them (the store engine leaves them at the end of a quit and takes
// them when a store is read).
//
// Each quit's mark is a file of its own in the marks' folder, "<file>.unsaved.d/<name>", its
// name one no other quit gives: the process's number, the time and a random number, and,
// where /proc tells them, the process's start and where its number means that process (this
// boot of the kernel, its pid namespace). It is written whole under a temporary name
// ("<name>.tmp") and renamed into place, as mail is delivered into a maildir: no lock, no
// wait on anyone, nothing added to a file another process may be reading, and no sync. A
// rename the disk refuses (an input-output error on a network home) writes the mark anew
// under its name in place. A write that fails (a full disk) still puts the file in place,
// empty or cut short: it says that something was lost. A start reads a mark still under its
// temporary name once its quit is over: at once where the process its name names no longer
// runs (no process of that number, or another one, started since, in the same boot and pid
// namespace), elsewhere (another machine sharing a network home, another pid namespace, the
// version before) once it was last written a minute ago, or a minute ahead of the clock (set
// back since). Where the folder cannot be made (a full ext4 disk wants a block for a new
// folder), the mark goes beside the file as the version before made it ("<file>.unsaved"),
// when no mark is there yet.
namespace StoreMarks {

// What a start took of the marks beside a store's file.
struct Taken {
    QList<LostAtQuit> lost;  // one for each quit that lost changes, oldest first
    // Each mark's name at which something that could not be a mark stood (no regular file,
    // too large), and where it was set aside.
    QList<std::pair<QString, QString>> keptAs;
    // Why a mark could not be read now: it stays, for the next reading.
    std::optional<QString> unreadNow;
};

// Leaves the mark of a quit that could not save `changes` to the store's file at `path`
// (`what` the store holds, for sentences): a line with the time and the changes.
void leave(const QString& path, const QString& what, const QJsonArray& changes);

// The marks, each read whole and then removed; only those read go (a mark that appears
// meanwhile stays for the next reading), and the marks' folder once it is empty. Nothing
// there, the marks read, or why none could be read now (they stay). The one mark of the
// version before ("<file>.unsaved", to which each quit added a line) is read too, under its
// own lock as that version took it, and removed once read whole.
ReadAnswer<Taken> take(const QString& path, const QString& what);

// "<file>.unsaved": the one mark of the version before, and where a quit puts its own when
// the marks' folder cannot be made.
QString oneFileMark(const QString& path);
// "<file>.unsaved.d": the marks' folder, where each quit puts its own.
QString folder(const QString& path);
// The marks beside the file now, each quit's and the one of the version before (not those
// still written under their temporary names).
QStringList inPlace(const QString& path);

// A name no other process gives, for a file this process writes as it goes (each quit's mark
// is named so): the process's number, the time and a random number, then, where /proc tells
// them, the process's start and where its number means it. Digits, "a" to "f" and "-".
QByteArray ownName();
// Whether the process that named a file ownName() is over, so that what it wrote there is
// all it ever writes, judged as a mark under its temporary name is: no process of its
// number runs, or another one started since, in this boot and pid namespace; elsewhere (or
// where /proc cannot tell, or its process still runs) once the file was last written
// (`written`) a minute ago, or a minute ahead of the clock.
bool writerOver(QByteArrayView name, std::chrono::system_clock::time_point written);

} // namespace StoreMarks
