#include "shared/RemovalText.h"

#include "shared/ByteCount.h"
#include "shared/DisplayText.h"

#include <algorithm>
#include <limits>

namespace RemovalText {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("RemovalText", text);
}

bool nothingMoved(int attempted, int succeeded, int failed)
{
    return attempted > 0 && succeeded == 0 && failed > 0;
}

} // namespace

QString removedNothing(int failed, int failedDeletes, const QString& firstError)
{
    const bool hasError = !firstError.isEmpty();
    if (failedDeletes == 0) {
        return hasError ? tr("Couldn't move %1 to the Trash: %2.").arg(items(failed), firstError)
                        : tr("Couldn't move %1 to the Trash.").arg(items(failed));
    }
    if (failedDeletes == failed) {
        return hasError ? tr("Couldn't delete %1 in the Trash: %2.").arg(items(failed), firstError)
                        : tr("Couldn't delete %1 in the Trash.").arg(items(failed));
    }
    return hasError ? tr("Couldn't move or delete %1: %2.").arg(items(failed), firstError)
                    : tr("Couldn't move or delete %1.").arg(items(failed));
}

QString couldNotMove(int count)
{
    if (count <= 0)
        return {};
    return DisplayText::counted(count, tr("%1 item could not be moved."), tr("%1 items could not be moved."));
}

bool fellShort(int failed, const TrashSplit& trash)
{
    return failed > 0 || trash.notEmptied > 0;
}

QString items(int count)
{
    return DisplayText::counted(count, tr("%1 item"), tr("%1 items"));
}

QString cutShortResult(int succeeded, int attempted)
{
    const QString ended = tr("Failed: Brimvel ended before this removal did");
    if (succeeded >= attempted)
        return ended;
    return ended + tr("; %1 of %2 were not removed").arg(attempted - succeeded).arg(items(attempted));
}

QString notReachedReason()
{
    return tr("Brimvel quit before the removal came to it");
}

QString logResult(int failed, int attempted, const QString& firstError, const TrashSplit& trash)
{
    if (failed == 0)
        return QStringLiteral("Success");
    const int failedDeletes = trash.failedDeletes;
    // Of the Trash's entries it could not delete, the count is of those it was to delete:
    // what it moved there was never to be deleted.
    const bool deletesAlone = failedDeletes > 0 && failedDeletes == failed;
    const QString what = failedDeletes == 0 ? tr("%1 of %2 could not be moved")
                         : deletesAlone     ? tr("%1 of %2 could not be deleted from the Trash")
                                            : tr("%1 of %2 could not be moved or deleted");
    const int of = deletesAlone ? std::max(trash.deletesTried(), failed) : attempted;
    const QString text = what.arg(failed).arg(items(of));
    return QStringLiteral("Failed: ") + (firstError.isEmpty() ? text : text + QStringLiteral(" (") + firstError + u')');
}

QString withGone(const QString& result, int moved, int failed, int gone, const QString& goneName)
{
    QString sentence = alreadyGone(gone, goneName);
    if (sentence.isEmpty())
        return result;
    sentence.chop(1);  // the full stop: the result is no sentence of its own
    if (moved == 0 && failed == 0)
        return sentence;
    return result + QStringLiteral("; ") + sentence;
}

QString alreadyGone(int count, const QString& name)
{
    if (count <= 0)
        return {};
    if (count == 1 && !name.isEmpty())
        return tr("\u201c%1\u201d was already gone.").arg(name);
    return count == 1 ? tr("1 item was already gone.") : tr("%1 items were already gone.").arg(count);
}

QString movedToTrash(int count, quint64 bytes, const QString& name)
{
    if (count <= 0)
        return {};
    const QString size = ByteCount::fileStyle(bytes);
    if (count == 1 && !name.isEmpty())
        return tr("\u201c%1\u201d (%2) was moved to the Trash.").arg(name, size);
    return count == 1 ? tr("1 item (%1) was moved to the Trash.").arg(size)
                      : tr("%1 items (%2) were moved to the Trash.").arg(count).arg(size);
}

QString notMoved(int count, const QString& name)
{
    if (count <= 0)
        return {};
    if (count == 1 && !name.isEmpty())
        return tr("\u201c%1\u201d could not be moved to the Trash.").arg(name);
    return DisplayText::counted(count, tr("%1 item could not be moved to the Trash."),
                                tr("%1 items could not be moved to the Trash."));
}

QString protectedKept(int count)
{
    if (count <= 0)
        return {};
    return DisplayText::counted(count, tr("%1 protected item was left in place."),
                                tr("%1 protected items were left in place."));
}

QString protectedKept(int count, const KeptItem& item)
{
    if (count == 1 && !item.name.isEmpty()) {
        return item.holds ? tr("\u201c%1\u201d holds a protected item, so it was left in place.").arg(item.name)
                          : tr("\u201c%1\u201d is a protected item, so it was left in place.").arg(item.name);
    }
    return protectedKept(count);
}

QString protectedRow()
{
    return tr("Protected: left in place");
}

QString movedAndLeft(const QString& moved, const QStringList& left)
{
    QStringList sentences = left;
    sentences.removeAll(QString());
    if (!sentences.isEmpty() && !moved.isEmpty())
        sentences.prepend(moved);
    return sentences.join(u' ');
}

QString protectedOnly(int count, const KeptItem& item)
{
    if (count <= 0)
        return {};
    return tr("Nothing was moved: %1 Protected items are listed in Settings.").arg(protectedKept(count, item));
}

QString withKept(const QString& result, int moved, int failed, int gone, int kept, const KeptItem& item)
{
    if (kept <= 0)
        return result;
    // The full stops go: the result is no sentence of its own.
    if (moved == 0 && failed == 0 && gone == 0) {
        QString sentence = protectedKept(kept, item);
        sentence.chop(1);
        return tr("Nothing was moved: %1").arg(sentence);
    }
    QString sentence = protectedKept(kept);
    sentence.chop(1);
    return result + QStringLiteral("; ") + sentence;
}

QString deletedAndMoved(const TrashSplit& trash)
{
    // Where it deleted both what lay in the Trash and what it moved there itself, the first
    // is named apart: the Trash held it before the removal.
    const bool mixed = (trash.emptiedItems > 0 || trash.emptiedBytes > 0) && trash.emptiedItems < trash.deletedItems;
    const QString deleted =
        mixed ? tr("%1 deleted for good (%2 of it was in the Trash before)")
                    .arg(ByteCount::fileStyle(trash.deletedBytes), ByteCount::fileStyle(trash.heldBytes()))
              : tr("%1 deleted for good").arg(ByteCount::fileStyle(trash.deletedBytes));
    const QString moved = tr("%1 moved to the Trash").arg(ByteCount::fileStyle(trash.movedBytes));
    if (trash.movedItems == 0)
        return deleted;
    if (!trash.deletedAny())
        return moved;
    return deleted + QStringLiteral(", ") + moved;
}

namespace {

qint64 entriesAfter(const TrashSplit& trash)
{
    return qint64(std::min<quint64>(trash.inTrashAfter.value_or(0), quint64(std::numeric_limits<qint64>::max())));
}

// What the Trash holds once a removal that deleted something ended, for its log line: ""
// where what the removal moved there is named already.
QString trashAfterInLog(const TrashSplit& trash)
{
    if (trash.emptied())
        return tr("the Trash was emptied");
    if (trash.movedItems > 0)
        return {};
    if (trash.uncounted)
        return tr("what the Trash holds now could not be counted");
    if (trash.inTrashAfter.value_or(0) > 0)
        return DisplayText::counted(entriesAfter(trash), tr("the Trash still holds %1 item"),
                                    tr("the Trash still holds %1 items"));
    return {};
}

} // namespace

QString trashAfter(const TrashSplit& trash)
{
    if (!trash.deletedAny() && trash.goneFromTrash == 0)
        return tr("Trash was not emptied.");
    if (trash.emptied())
        return tr("Trash was emptied.");
    if (trash.movedItems > 0)
        return {};
    // A listing that failed is no empty Trash, nor a count.
    if (trash.uncounted)
        return tr("What the Trash holds now could not be counted.");
    if (trash.inTrashAfter.value_or(0) > 0)
        return DisplayText::counted(entriesAfter(trash), tr("The Trash still holds %1 item."),
                                    tr("The Trash still holds %1 items."));
    return {};
}

QString notDeleted(const TrashSplit& trash)
{
    const int count = trash.failedDeletes + trash.notEmptied;
    if (count <= 0)
        return {};
    return DisplayText::counted(count, tr("%1 item could not be deleted from the Trash."),
                                tr("%1 items could not be deleted from the Trash."));
}

QString movedNotDeleted(const TrashSplit& trash)
{
    if (trash.notEmptied <= 0)
        return {};
    const QString size = ByteCount::fileStyle(trash.notEmptiedBytes);
    return trash.notEmptied == 1
               ? tr("1 item (%1) was moved to the Trash but could not be deleted from it.").arg(size)
               : tr("%1 items (%2) were moved to the Trash but could not be deleted from it.").arg(trash.notEmptied).arg(size);
}

QString noLongerInTrash(const TrashSplit& trash)
{
    if (trash.goneFromTrash <= 0)
        return {};
    const QString size = ByteCount::fileStyle(trash.goneFromTrashBytes);
    return trash.goneFromTrash == 1 ? tr("1 item (%1) was no longer in the Trash.").arg(size)
                                    : tr("%1 items (%2) were no longer in the Trash.").arg(trash.goneFromTrash).arg(size);
}

QString deletedNoneAsked(const TrashSplit& trash, int notMoved, const QStringList& others)
{
    // What it moved to the Trash and was to leave there: all it moved but what it moved to
    // delete there.
    const TrashSplit left{.movedItems = trash.movedItems - trash.notEmptied,
                          .movedBytes = trash.movedBytes - std::min(trash.notEmptiedBytes, trash.movedBytes)};
    QStringList sentences{left.movedItems > 0 ? deletedAndMoved(left) + u'.' : QString(), movedNotDeleted(trash),
                          couldNotMove(notMoved), notDeleted(TrashSplit{.failedDeletes = trash.failedDeletes}),
                          noLongerInTrash(trash)};
    sentences += others;
    sentences.removeAll(QString());
    return sentences.join(u' ');
}

QString withTrash(const QString& result, const TrashSplit& trash)
{
    if (!trash.deletedAny() && trash.notEmptied == 0 && trash.goneFromTrash == 0)
        return result;
    // Those the Trash's own failures count are in the result already.
    QString notEmptied = notDeleted(TrashSplit{.notEmptied = trash.notEmptied});
    notEmptied.chop(1);
    // What it moved to delete and could not delete lies in the Trash: no success, whatever
    // else went.
    QString text = result;
    if (trash.notEmptied > 0)
        text = result == u"Success" ? QStringLiteral("Failed: ") + notEmptied : result + QStringLiteral("; ") + notEmptied;
    if (trash.deletedAny() || trash.movedItems > 0)
        text += QStringLiteral("; ") + deletedAndMoved(trash);
    if (QString gone = noLongerInTrash(trash); !gone.isEmpty()) {
        gone.chop(1);
        text += QStringLiteral("; ") + gone;
    }
    if (const QString after = trashAfterInLog(trash); !after.isEmpty())
        text += QStringLiteral("; ") + after;
    return text;
}

QString homeResult(quint64 freed, int attempted, int succeeded, int failed, int kept, const KeptItem& keptItem,
                   const QString& firstError, const TrashSplit& trash, int gone, const QString& goneName)
{
    const QString goneSentence = alreadyGone(gone, goneName);
    if (succeeded == 0 && failed == 0 && gone == 0 && kept > 0)
        return protectedOnly(kept, keptItem);
    if (nothingMoved(attempted, succeeded, failed)) {
        const QString sentence = removedNothing(failed, trash.failedDeletes, firstError);
        return goneSentence.isEmpty() ? sentence : sentence + u' ' + goneSentence;
    }
    if (succeeded == 0 && failed == 0 && gone > 0) {
        // Nothing was there to remove: no "Done", no freed bytes, no word about the Trash.
        QString sentence = goneSentence;
        if (kept > 0)
            sentence += u' ' + protectedKept(kept);
        return sentence;
    }
    const int notMoved = failed - trash.failedDeletes;
    if (trash.deletedNoneAsked()) {
        // What it was to delete for good is all still there, whatever else went: no "Done".
        return deletedNoneAsked(trash, notMoved, {goneSentence, protectedKept(kept)});
    }
    // What it deleted for good is named as such, also where the Trash was emptied. Where it
    // could not do all it was asked, no "Done": what it did, then what it could not do. Where
    // all it moved to delete was gone from the Trash, it neither deleted nor freed anything:
    // no "Done" and no figure, only where its items ended.
    const bool apart = trash.deletedAny();
    const bool nothingOfItLeft = !apart && trash.movedItems == 0 && trash.goneFromTrash > 0;
    QStringList sentences;
    if (!nothingOfItLeft)
        sentences << (fellShort(failed, trash)
                          ? deletedAndMoved(trash) + u'.'
                          : tr("Done, %1.").arg(apart ? deletedAndMoved(trash) : ByteCount::fileStyle(freed)));
    sentences << couldNotMove(notMoved) << notDeleted(trash) << noLongerInTrash(trash) << goneSentence
              << (kept > 0 ? protectedKept(kept) : QString()) << trashAfter(trash);
    sentences.removeAll(QString());
    return sentences.join(u' ');
}

HomeTrashOutcome outcome(quint64 freed, int attempted, int succeeded, int failed, const QString& firstError,
                         const TrashSplit& trash)
{
    if (nothingMoved(attempted, succeeded, failed))
        return HomeTrashOutcome::failed(removedNothing(failed, trash.failedDeletes, firstError));
    if (trash.deletedNothing())
        return HomeTrashOutcome::failed(movedNotDeleted(trash), trash);
    return HomeTrashOutcome::freed(freed, trash, failed);
}

} // namespace RemovalText
