#pragma once

#include <QtGlobal>

#include <optional>

// Where the items of a junk removal ended, as its result and its log line say it: what it
// deleted for good (what lay in the Trash already, and what it moved there and deleted
// again while "Empty Trash after cleaning" was on) and what it moved to the Trash and left
// there, their recorded sizes apart; what it meant to delete and could not; what it moved
// there to delete and found gone from it; and, where nothing of the removal lies in the
// Trash, how many entries the Trash holds all the same, or that they could not be counted.
// Only what the removal itself deleted counts as deleted.
struct TrashSplit {
    int deletedItems = 0;      // entries deleted for good
    // and their recorded sizes, with what it deleted of an entry it moved there to delete and
    // could delete only in part (which is among notEmptied, not deletedItems)
    quint64 deletedBytes = 0;
    int movedItems = 0;        // entries moved to the Trash and still there
    quint64 movedBytes = 0;    // and their recorded sizes (of one deleted in part, what is left)
    // Entries of the Trash the removal could not delete (also counted among its failures).
    int failedDeletes = 0;
    // Entries it moved to the Trash to delete again and could not (among the moved:
    // they lie in the Trash), and their recorded sizes: what is left of them lies there,
    // and only what it deleted of them (among deletedBytes) left the disk.
    int notEmptied = 0;
    quint64 notEmptiedBytes = 0;
    // Entries it moved to the Trash to delete again and found gone from it (the user put
    // them back, or another program deleted them): neither deleted by it nor lying in the
    // Trash, and nothing it freed; their recorded sizes.
    int goneFromTrash = 0;
    quint64 goneFromTrashBytes = 0;
    // The entries the Trash holds once the removal ended, counted only when it deleted
    // something and left nothing of its own there; absent when not counted or unreadable.
    std::optional<quint64> inTrashAfter;
    // Of the deleted, the entries it moved to the Trash and deleted again ("Empty Trash
    // after cleaning"), and their recorded sizes (with what it deleted of one it could delete
    // only in part); the others lay in the Trash before.
    int emptiedItems = 0;
    quint64 emptiedBytes = 0;
    // The Trash was to be counted and could not be: its listing failed, so what it holds
    // is not known (neither empty nor a number).
    bool uncounted = false;
    // Of the deleted, what earlier runs had moved to the Trash and the history counts as
    // lying there (their info files say so): it leaves the disk now, and counts once.
    quint64 trashedEarlierBytes = 0;

    // It deleted something for good: an entry, or part of one.
    bool deletedAny() const { return deletedItems > 0 || deletedBytes > 0; }
    // What the removal meant to delete it deleted, and the Trash holds nothing now.
    bool emptied() const
    {
        return deletedItems > 0 && movedItems == 0 && failedDeletes == 0 && inTrashAfter == 0u;
    }
    // It moved items to the Trash to delete them for good there and deleted nothing at all:
    // what it moved lies in the Trash, and nothing left the disk.
    bool deletedNothing() const { return notEmptied > 0 && !deletedAny(); }
    // It was to delete entries for good (what lay in the Trash, or what it moved there to
    // delete) and deleted none of them: whatever else it did, what it was asked to delete
    // is all still there, so it is no success.
    bool deletedNoneAsked() const { return !deletedAny() && (failedDeletes > 0 || notEmptied > 0); }
    // The entries that lay in the Trash before the removal which it tried to delete.
    int deletesTried() const { return deletedItems - emptiedItems + failedDeletes; }
    // Whether the Trash is counted once the removal ended: only then could its words
    // suggest that the Trash is empty.
    bool countsTrashAfter() const { return deletedItems + goneFromTrash > 0 && movedItems == 0; }
    // Takes the count of the Trash's entries once the removal ended: nothing when its
    // listing failed.
    void setTrashAfter(std::optional<quint64> entries)
    {
        inTrashAfter = entries;
        uncounted = !entries;
    }
    // Of what it deleted for good, the recorded sizes of what lay in the Trash before it.
    quint64 heldBytes() const { return deletedBytes - emptiedBytes; }

    bool operator==(const TrashSplit&) const = default;
};
