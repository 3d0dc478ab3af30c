#pragma once

#include "platform/Fallible.h"
#include "platform/FileIdentity.h"

#include <QString>

#include <optional>

// Deleting for good what already lies in a trash, and emptying the user's Trash. This is
// the only permanent removal the junk cleaner does, always on the user's confirmed word.
//
// A trash here is a freedesktop.org trash folder: its "files" folder holds the items,
// its "info" folder one "<name>.trashinfo" per item. When an item of "files" goes, its
// info file goes with it, so the trash never lists what it no longer holds.
//
// Removal never follows a symbolic link: a link is removed itself, and a folder is
// entered only through a descriptor opened with O_NOFOLLOW relative to its parent's (the
// folders between the "files" folder and the item included, and, inside a removed
// folder, one that must be the folder that was looked up), so nothing outside the trash
// can be reached by swapping a folder for a link mid-way.
namespace TrashEmptying {

// The user's Trash: the "files" folder of the home trash ($XDG_DATA_HOME/Trash/files).
QString userTrashFiles();

// What a removal took away.
struct Removed {
    quint64 bytes = 0;  // allocated bytes of the removed files
    quint64 items = 0;  // files, links and folders removed
    // What the info file of a trashed entry that went whole said this program's records
    // count as lying in the Trash for it (FreedesktopTrash::trashedBytesIn); 0 otherwise.
    quint64 trashedBytes = 0;

    bool operator==(const Removed&) const = default;
};

// Removes the entry `name` of the folder open at the descriptor `parentFolder`: unlinks a
// file or link, empties and removes a folder (entering each folder relative to its
// parent, with O_NOFOLLOW, and only when it is the folder that was looked up). Returns 0
// or the first errno met; keeps going past errors so that as much as possible goes. What
// went meanwhile (another program deleting it too) is not an error: it is gone.
int removeEntryAt(int parentFolder, const char* name, Removed& removed);

// The same, only when the entry is still the item `expected` (the same identity, birth
// time included, looked up without following a link); else nothing is removed and ESTALE
// is returned. ENOENT when the entry is gone, also when it went between its lookup and
// its removal.
// A folder is checked on the descriptor it is emptied through, so nothing between the
// check and the removal can lead elsewhere.
int removeEntryAt(int parentFolder, const char* name, Removed& removed, const FileIdentity& expected);

// 0 when the trash whose "files" folder is `filesFolder` may be emptied: the trash
// folder and its "files" folder are real folders, not symbolic links. ELOOP when one of
// them is a link (a linked trash is refused, as moving into it is), else the errno of
// the lookup.
int checkTrashFolder(const QString& filesFolder);

// Deletes the item at `path`, which must lie below `filesFolder` (a trash's "files"
// folder, its path ending in "/files"): a file or link is unlinked, a folder removed
// with everything in it. Then the folders between the item and `filesFolder` that were
// left empty are removed, and when the item that was trashed (the top entry below
// `filesFolder`) is gone, its info file is removed too. A path outside `filesFolder`
// is refused (EINVAL) and nothing is touched. When part of a folder cannot be removed
// the error is returned; what could be removed is gone.
Fallible<Removed> removeTrashed(const QString& path, const QString& filesFolder);

// How many entries the trash whose "files" folder is `filesFolder` holds (its items, as
// the Trash lists them): 0 when the folder does not exist; nothing when it cannot be read,
// its listing ends on an error before its end, or it is a symbolic link. Reads the
// folder's names only.
std::optional<quint64> entryCount(const QString& filesFolder);

// removeTrashed() for every item of `filesFolder`. Returns what was removed, and the
// first error when an item could not be removed whole.
struct Emptied {
    Removed removed;
    quint64 failedItems = 0;
    Failure firstError;
};
Emptied emptyFolder(const QString& filesFolder);

} // namespace TrashEmptying
