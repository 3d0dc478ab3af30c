#include "cleaning/JunkRemoval.h"

#include "platform/SafeRemoval.h"

#include <QCoreApplication>

namespace JunkRemoval {

QByteArray trashRoot(const QString& trashFiles)
{
    return RemovalTarget::rootBytes(trashFiles);
}

bool deletesForGood(const RemovalParts& parts, const QByteArray& trash)
{
    return !parts.isEmpty() && parts.constFirst().target.root == trash;
}

Result remove(const RemovalParts& parts, const QString& shownName, SafeRemoving& remover, const QByteArray& trash)
{
    Result result;
    const auto fail = [&result](const QString& sentence) {
        ++result.failed;
        if (result.error.isEmpty())
            result.error = sentence;
    };
    if (parts.isEmpty()) {
        fail(QCoreApplication::translate("JunkRemoval", "“%1” can't be removed safely, so it was left in place.")
                 .arg(shownName));
        return result;
    }
    for (const RemovalPart& part : parts) {
        const bool inTrash = part.target.root == trash;
        Failure failure;
        if (inTrash) {
            const Fallible<TrashEmptying::Removed> removed = remover.deleteForGood(part.target);
            if (removed) {
                ++result.deleted;
                result.freed += part.size;
                continue;
            }
            failure = removed.error();
        } else {
            const Fallible<QString> moved = remover.moveToTrash(part.target);
            if (moved) {
                ++result.moved;
                result.freed += part.size;
                result.trashed.append({moved.value(), part.target.identity, part.target.kind});
                continue;
            }
            failure = moved.error();
        }
        if (failure.domain == SafeRemoval::changedDomain() && failure.code == SafeRemoval::Gone)
            ++result.gone;
        else
            fail(SafeRemoval::failureSentence(part.target.displayName(), failure));
    }
    return result;
}

} // namespace JunkRemoval
