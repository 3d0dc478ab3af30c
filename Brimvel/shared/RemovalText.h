#pragma once

#include "shared/HomeTrash.h"

#include <QCoreApplication>
#include <QString>

// The sentences that report removals, in one place: the result line of the home core,
// the failure text of an operation-log line, the outcome handed to callers.
namespace RemovalText {

// "1 item" / "3 items".
QString items(int count);

// The result of a removal's operation-log line: "Success" when nothing failed, else
// "Failed: 2 of 5 items could not be moved (Permission denied)".
QString logResult(int failed, int attempted, const QString& firstError);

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

// The home core's result sentence. When something was removed, or nothing was asked:
// "Done, 1.2 GB. Trash was not emptied.", with the failures, the items already gone and
// the protected items left in place named before the Trash sentence, counted as the
// confirmation counted them. When nothing could be moved at all: "Couldn't move 3 items to
// the Trash: Permission denied." — never "Done". When every item was gone already: that
// sentence alone, never "Done"; when every item was protected: protectedOnly(), never
// "Done". `goneName` and `keptItem` name the item found gone or protected when there is one.
QString homeResult(quint64 freed, int attempted, int succeeded, int failed, int kept, const KeptItem& keptItem,
                   const QString& firstError, bool trashEmptied, int gone, const QString& goneName);

// freed, unless nothing at all could be moved: then failed with the sentence above.
HomeTrashOutcome outcome(quint64 freed, int attempted, int succeeded, int failed, const QString& firstError);

} // namespace RemovalText
