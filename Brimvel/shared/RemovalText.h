#pragma once

#include "shared/HomeTrash.h"
#include "shared/TrashSplit.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The sentences that report removals, in one place: the result line of the home core,
// the failure text of an operation-log line, the outcome handed to callers.
namespace RemovalText {

// "1 item" / "3 items".
QString items(int count);

// The result of a removal's operation-log line: "Success" when nothing failed, else
// "Failed: 2 of 5 items could not be moved (Permission denied)", "Failed: 2 of 3 items could
// not be deleted from the Trash (…)" when the failures were all entries of the Trash
// (`trash.failedDeletes`), counted among the Trash's entries it tried to delete (what it
// moved was never to be deleted), "… could not be moved or deleted (…)" for both.
QString logResult(int failed, int attempted, const QString& firstError, const TrashSplit& trash = {});

// The result of the log line of a removal that the program's end cut short, written by the
// next start from what the removal's record kept (RemovalRecord): "Failed: Brimvel ended
// before this removal did; 4 of 7 items were not removed", without the count where it had
// removed all it was asked (what it was to delete from the Trash after may lie there still).
QString cutShortResult(int succeeded, int attempted);
// What a removal says of the items it did not come to because the program was quitting, as
// the reason they stayed: "Brimvel quit before the removal came to it".
QString notReachedReason();

// A log line's result with what the removal found gone already: when nothing was moved
// and nothing failed, the gone items are the whole result ("“old.dmg” was already gone"),
// never "Success"; otherwise they follow it ("Success; 2 items were already gone").
QString withGone(const QString& result, int moved, int failed, int gone, const QString& goneName);

// What a removal found gone already (removed meanwhile, by another room or outside the
// program): "“old.dmg” was already gone." for one item, "3 items were already gone." for
// more; empty for none. Such an item frees nothing and is never counted as freed.
QString alreadyGone(int count, const QString& name);

// What a removal moved to the Trash, with the bytes it took: "“old.dmg” (4 MB) was moved to
// the Trash." for one named item, "3 items (12 MB) were moved to the Trash." for more; empty
// for none. Said beside what the same removal left in place, so that its result names both.
QString movedToTrash(int count, quint64 bytes, const QString& name);

// What a removal could not move to the Trash: "“photo.jpeg” could not be moved to the
// Trash." for one named item, "2 items could not be moved to the Trash." for more; empty for
// none.
QString notMoved(int count, const QString& name);

// The protected items a removal left in place, protected when it came to them: "1
// protected item was left in place." / "3 protected items were left in place."; empty for none.
QString protectedKept(int count);

// The item a removal found protected, named when the user chose it by its name: whether
// it is protected itself or holds what is.
struct KeptItem {
    QString name;  // empty: not named
    bool holds = false;
};

// protectedKept() with the item named when it is the only one: "“Zoom.pkg” is a protected
// item, so it was left in place." ("“Caches” holds a protected item, …").
QString protectedKept(int count, const KeptItem& item);

// The note of a listed item a removal left in place for its protection: "Protected: left in
// place". The row stays listed with it until the next scan.
QString protectedRow();

// A room's line after a removal that left something of what was chosen: what it moved, with
// its size (movedToTrash()), first, then each sentence of what stayed or was gone already
// (notMoved(), protectedKept(), alreadyGone(), in that order; empty ones are left out):
// "“report.pdf” (4 MB) was moved to the Trash. “setup.dmg” is a protected item, so it was
// left in place." Empty when nothing stayed and nothing was gone: the rows the removal took
// away say that much.
QString movedAndLeft(const QString& moved, const QStringList& left);

// A removal that found everything it came to protected, and did nothing else: "Nothing was
// moved: “Zoom.pkg” is a protected item, so it was left in place. Protected items are listed
// in Settings." for one named item ("“Caches” holds a protected item, …" for a folder that
// holds one), "Nothing was moved: 3 protected items were left in place. …" for more or
// unnamed ones; empty for none.
QString protectedOnly(int count, const KeptItem& item);

// A log line's result with the protected items a removal left in place: when nothing was
// moved, nothing failed and nothing was gone already, they are the whole result ("Nothing
// was moved: “Zoom.pkg” is a protected item, so it was left in place"), never "Success";
// otherwise they follow it ("Success; 1 protected item was left in place").
QString withKept(const QString& result, int moved, int failed, int gone, int kept, const KeptItem& item = {});

// What a removal deleted for good and what it moved to the Trash, their sizes apart, no
// full stop: "4 KB deleted for good, 300 bytes moved to the Trash", "2 KB deleted for good",
// "2 KB moved to the Trash"; where it deleted both what the Trash held before and what it
// moved there itself, the first is named: "25 KB deleted for good (12 KB of it was in the
// Trash before)". Of a folder it moved there to delete and deleted in part, what it deleted
// is deleted for good and the rest moved to the Trash. Only for a removal that deleted or
// moved something.
QString deletedAndMoved(const TrashSplit& trash);

// What the Trash holds once a removal ended, where the words could suggest it is empty:
// "Trash was not emptied." when the removal deleted nothing; "Trash was emptied." when its
// listing read to its end and found nothing; "The Trash still holds 3 items." when nothing
// of the removal lies there but other entries do; "What the Trash holds now could not be
// counted." when its listing failed; empty when what the removal moved there is named
// already.
QString trashAfter(const TrashSplit& trash);

// The entries a removal meant to delete for good and left in the Trash: "1 item could not
// be deleted from the Trash."; empty for none.
QString notDeleted(const TrashSplit& trash);

// What a removal moved to the Trash to delete it there and could not delete, with its size:
// "2 items (8 KB) were moved to the Trash but could not be deleted from it."; empty for none.
QString movedNotDeleted(const TrashSplit& trash);

// What a removal moved to the Trash to delete it there and found gone from it (put back, or
// deleted by another program), with its size: "1 item (4 KB) was no longer in the Trash.";
// empty for none. It neither deleted nor freed it.
QString noLongerInTrash(const TrashSplit& trash);

// A removal that was to delete entries for good and deleted none of them
// (TrashSplit::deletedNoneAsked), said without "Done": what it moved to the Trash and left
// there as asked, what it moved there to delete and could not, the `notMoved` items it
// could not move, the Trash's own entries it could not delete, then `others` (what was gone
// already, what it left for its protection; empty ones left out): "12 KB moved to the
// Trash. 2 items could not be deleted from the Trash."
QString deletedNoneAsked(const TrashSplit& trash, int notMoved, const QStringList& others = {});

// The items a removal could not move, left where they were: "1 item could not be moved." /
// "2 items could not be moved."; empty for none.
QString couldNotMove(int count);

// A removal did less than it was asked: it left `failed` items where they were (could not
// move them, or could not delete the Trash's entries among them, `trash.failedDeletes`), or
// could not delete what it moved to the Trash to delete there (`trash.notEmptied`). Whatever
// else it did, such a removal is no success: no "Done", no "Success", no success's mark.
// What it found protected or gone already is no shortfall.
bool fellShort(int failed, const TrashSplit& trash);

// A removal that could neither move nor delete anything of what it was given: "Couldn't move
// 3 items to the Trash: Permission denied.", "Couldn't delete 2 items in the Trash: …" when
// they were all entries of the Trash (`failedDeletes`), "Couldn't move or delete 3 items: …"
// for both; without the error's words when there are none.
QString removedNothing(int failed, int failedDeletes, const QString& firstError);

// A log line's result with what the removal deleted for good, apart from what it moved,
// when it deleted anything: "Success; 4 KB deleted for good, 300 bytes moved to the
// Trash", what it found gone from the Trash ("; 1 item (4 KB) was no longer in the Trash"),
// and what the Trash holds where the room's sentence says it ("; the Trash still holds 2
// items", "; the Trash was emptied", "; what the Trash holds now could not be counted"). A removal that moved items to delete them and could not delete them all is
// no success: "Failed: 1 item could not be deleted from the Trash; 4 KB deleted for good,
// 4 KB moved to the Trash" ("Failed: 2 items could not be deleted from the Trash; 8 KB
// moved to the Trash" where it deleted none).
QString withTrash(const QString& result, const TrashSplit& trash);

// The home core's result sentence. When everything asked was removed, or nothing was asked:
// "Done, 1.2 GB. Trash was not emptied." when nothing was deleted for good, "Done, 1.2 GB
// deleted for good. Trash was emptied." when the Trash holds nothing now, else "Done, 1 GB
// deleted for good, 200 MB moved to the Trash." (what the Trash still holds named when
// nothing of the removal lies there), with what it found gone from the Trash, the items
// already gone and the protected items left in place named before the Trash sentence,
// counted as the confirmation counted them; where all it moved to delete was gone from the
// Trash, without "Done" and its figure ("1 item (12 KB) was no longer in the Trash.").
// When it removed something but fell short of what was asked (fellShort()), the same
// without "Done", what it did first and then what it could not do: "1 GB moved to the
// Trash. 2 items could not be moved. Trash was not emptied.", "4 KB deleted for good. 1
// item could not be deleted from the Trash. The Trash still holds 1 item."
// When nothing could be moved or deleted at all: "Couldn't move 3 items to the Trash:
// Permission denied." ("Couldn't delete 1 item in the Trash: …" of the Trash's own) —
// never "Done"; when what it was to delete for good (the Trash's own entries, what it moved
// there to delete) could not be deleted and nothing else was: deletedNoneAsked(), never
// "Done". When every item was gone already: that sentence alone, never "Done"; when
// every item was protected: protectedOnly(), never "Done". `failed` counts the entries
// left in place, those of the Trash among them (trash.failedDeletes); `goneName` and
// `keptItem` name the item found gone or protected when there is one.
QString homeResult(quint64 freed, int attempted, int succeeded, int failed, int kept, const KeptItem& keptItem,
                   const QString& firstError, const TrashSplit& trash, int gone, const QString& goneName);

// freed, with where its items ended and how many it left in place (`failed`: what it fell
// short of is told with it), unless nothing at all could be moved or deleted, or
// what it moved to delete for good could not be deleted and nothing else was: then failed
// with the sentence above (and, in the second case, where its items ended). `freed` leaves
// out what it meant to delete and left in the Trash.
HomeTrashOutcome outcome(quint64 freed, int attempted, int succeeded, int failed, const QString& firstError,
                         const TrashSplit& trash);

} // namespace RemovalText
