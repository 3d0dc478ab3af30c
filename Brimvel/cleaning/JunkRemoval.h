#pragma once

#include "shared/RemovalPart.h"
#include "shared/RemovedItems.h"
#include "shared/TrashSplit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <functional>

class SafeRemoving;

// How one junk item leaves its place, the same for every room that removes junk. Each
// part goes through the shared removal step, as the scan found it: a part outside the
// Trash is moved to the Trash; a part that already lies in the Trash (its scan root is
// the Trash's "files" folder) is deleted for good, its info file with it. A part that
// changed or went since the scan is left alone. Blocks its thread.
namespace JunkRemoval {

struct Trashed {
    QString location;       // where the part lies in the Trash now
    FileIdentity identity;  // the part itself
    quint32 kind = 0;       // and its file type (as RemovalTarget::kind)
    quint64 size = 0;       // its recorded size

    bool operator==(const Trashed&) const = default;
};

struct Result {
    int moved = 0;    // parts moved to the Trash
    int deleted = 0;  // parts deleted for good from the Trash
    int gone = 0;     // parts no longer where the scan found them: nothing to do
    int failed = 0;   // parts left in place: refused, or changed since the scan
    quint64 freed = 0;        // the recorded sizes of the parts moved or deleted
    quint64 deletedBytes = 0; // of those, the parts deleted for good
    // Of those, what earlier runs had moved to the Trash and counted as lying there.
    quint64 trashedEarlier = 0;
    QList<Trashed> trashed;   // the moved parts
    // Every part that left its place, by its place among the parts given, with the bytes
    // that went with it: moved or deleted (its recorded size), or gone already (0). Also
    // those of an item that could not go whole.
    struct Left {
        qsizetype part = 0;
        quint64 bytes = 0;

        bool operator==(const Left&) const = default;
    };
    QVarLengthArray<Left, 2> left;  // an item is mostly one part: kept in place
    QString error;            // the sentence for the first failure
    int stopped = 0;          // parts not come to: the removal was stopped before them

    // Every part moved or deleted (or gone already), at least one of them moved or deleted.
    bool succeeded() const { return failed == 0 && stopped == 0 && moved + deleted > 0; }
    // Nothing is left of the item where the scan found it.
    bool leftItsPlace() const { return failed == 0 && stopped == 0; }
    // Adds where its parts ended to a removal's split: deleted for good, or moved to the
    // Trash and lying there.
    void addTo(TrashSplit& trash) const
    {
        trash.deletedItems += deleted;
        trash.deletedBytes += deletedBytes;
        trash.movedItems += moved;
        trash.movedBytes += freed - deletedBytes;
        trash.trashedEarlierBytes += trashedEarlier;
    }
};

// The Trash's "files" folder as a scan root's bytes: what a part's root is compared with.
QByteArray trashRoot(const QString& trashFiles);

// True when the item's parts lie in the Trash, so that removing it deletes for good.
bool deletesForGood(const RemovalParts& parts, const QByteArray& trashRoot);

// What the activity history the removal is written into counts of it.
struct History {
    // What it moves counts as lying in the Trash: each part's info file there says its
    // recorded size, so that a later deletion of it from the Trash can tell it.
    bool countsMoved = false;
    // What it deletes from the Trash that earlier runs counted as lying there is read back
    // from the entries' info files (Result::trashedEarlier); else they go unread.
    bool readsTrashedEarlier = false;
};

// What is left of a part it moved to the Trash and could not delete from there whole, where
// it lies (`trashed.location`), counted as the scans count an item's size: the same for a
// folder still there, read again; the whole recorded size for anything else (a file is
// deleted whole or not at all), and where the entry is no longer the part that was moved or
// cannot be read now (what is not read whole counts as lying there, never as deleted).
quint64 sizeLeftInTrash(const Trashed& trashed);

// What the removal asks and tells as it goes, part by part (from its own thread).
struct Steps {
    // Asked before each part: true leaves it and the parts after it where they are
    // (Result::stopped); empty: never.
    std::function<bool()> stop;
    // Told after each part moved or deleted, with what the item's removal did so far.
    std::function<void(const Result& soFar)> done;
};

// What of an item left its place, as the other rooms are told it (RemovalNotice): each
// part that left, with the bytes that went with it (0 for one gone already), whatever
// became of the rest. An item of one part is that part, named by the item's path; an item
// of many (a category root offered whole, which stays in place) names each entry that left,
// never the root.
void addLeft(const Result& removal, const QString& itemPath, const RemovalParts& parts,
             QList<RemovedItems::Item>& left);

// The path of a part, as the rooms name what they list.
QString partPath(const RemovalPart& part);

// Removes the parts in order. An item without parts is a failure: nothing is removed
// through a path alone. What an entry of the Trash deleted for good counted there (its info
// file's record) is taken at most at the size the scan found for it: what of it was deleted
// earlier no longer counts there.
Result remove(const RemovalParts& parts, const QString& shownName, SafeRemoving& remover, const QByteArray& trashRoot,
              History history = {}, const Steps& steps = {});

} // namespace JunkRemoval
