#include "shared/RemovalText.h"

#include "shared/ByteCount.h"
#include "shared/DisplayText.h"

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

QString totalFailure(int failed, const QString& firstError)
{
    if (firstError.isEmpty())
        return tr("Couldn't move %1 to the Trash.").arg(items(failed));
    return tr("Couldn't move %1 to the Trash: %2.").arg(items(failed), firstError);
}

} // namespace

QString items(int count)
{
    return DisplayText::counted(count, tr("%1 item"), tr("%1 items"));
}

QString logResult(int failed, int attempted, const QString& firstError)
{
    if (failed == 0)
        return QStringLiteral("Success");
    const QString text = tr("%1 of %2 could not be moved").arg(failed).arg(items(attempted));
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

QString homeResult(quint64 freed, int attempted, int succeeded, int failed, int kept, const KeptItem& keptItem,
                   const QString& firstError, bool trashEmptied, int gone, const QString& goneName)
{
    const QString goneSentence = alreadyGone(gone, goneName);
    if (succeeded == 0 && failed == 0 && gone == 0 && kept > 0)
        return protectedOnly(kept, keptItem);
    if (nothingMoved(attempted, succeeded, failed)) {
        const QString sentence = totalFailure(failed, firstError);
        return goneSentence.isEmpty() ? sentence : sentence + u' ' + goneSentence;
    }
    if (succeeded == 0 && failed == 0 && gone > 0) {
        // Nothing was there to remove: no "Done", no freed bytes, no word about the Trash.
        QString sentence = goneSentence;
        if (kept > 0)
            sentence += u' ' + protectedKept(kept);
        return sentence;
    }
    QString sentence = tr("Done, %1.").arg(ByteCount::fileStyle(freed));
    if (failed > 0)
        sentence += u' ' + DisplayText::counted(failed, tr("%1 item could not be moved."), tr("%1 items could not be moved."));
    if (!goneSentence.isEmpty())
        sentence += u' ' + goneSentence;
    if (kept > 0)
        sentence += u' ' + protectedKept(kept);
    sentence += u' ' + (trashEmptied ? tr("Trash was emptied.") : tr("Trash was not emptied."));
    return sentence;
}

HomeTrashOutcome outcome(quint64 freed, int attempted, int succeeded, int failed, const QString& firstError)
{
    if (nothingMoved(attempted, succeeded, failed))
        return HomeTrashOutcome::failed(totalFailure(failed, firstError));
    return HomeTrashOutcome::freed(freed);
}

} // namespace RemovalText
