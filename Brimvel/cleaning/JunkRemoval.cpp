#include "cleaning/JunkRemoval.h"

#include "platform/SafeRemoval.h"

#include <QCoreApplication>
#include <QFile>

namespace JunkRemoval {

namespace {

// The identity of a part just moved to `location`. Where the file system keeps no birth
// time the identity holds the change time, which the move itself changed: it is read
// again there, from the part itself.
FileIdentity trashedIdentity(const QString& location, const FileIdentity& scanned)
{
    if (scanned.stampKind != FileIdentity::Stamp::Change)
        return scanned;
    const std::optional<FileIdentity> now = FileIdentity::of(location);
    return now && now->sameFileAs(scanned) ? *now : scanned;
}

// The target of a deletion from the Trash that reads back what its info file says the
// history counts as lying there.
RemovalTarget readingTrashedBytes(RemovalTarget target)
{
    target.readsTrashedBytes = true;
    return target;
}

} // namespace

QByteArray trashRoot(const QString& trashFiles)
{
    return RemovalTarget::rootBytes(trashFiles);
}

bool deletesForGood(const RemovalParts& parts, const QByteArray& trash)
{
    return !parts.isEmpty() && parts.constFirst().target.root == trash;
}

QString partPath(const RemovalPart& part)
{
    return QFile::decodeName(part.target.pathBytes());
}

void addLeft(const Result& removal, const QString& itemPath, const RemovalParts& parts,
             QList<RemovedItems::Item>& left)
{
    if (parts.size() == 1) {
        for (const Result::Left& part : removal.left)
            left.append({itemPath, part.bytes});
        return;
    }
    for (const Result::Left& part : removal.left)
        left.append({partPath(parts.at(part.part)), part.bytes});
}

Result remove(const RemovalParts& parts, const QString& shownName, SafeRemoving& remover, const QByteArray& trash,
              History history)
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
    for (qsizetype index = 0; index < parts.size(); ++index) {
        const RemovalPart& part = parts.at(index);
        const bool inTrash = part.target.root == trash;
        Failure failure;
        if (inTrash) {
            const Fallible<TrashEmptying::Removed> removed = history.readsTrashedEarlier
                                                                 ? remover.deleteForGood(readingTrashedBytes(part.target))
                                                                 : remover.deleteForGood(part.target);
            if (removed) {
                ++result.deleted;
                result.freed += part.size;
                result.deletedBytes += part.size;
                result.trashedEarlier += removed.value().trashedBytes;
                result.left.append({index, part.size});
                continue;
            }
            failure = removed.error();
        } else {
            RemovalTarget target = part.target;
            if (history.countsMoved)
                target.trashedBytes = part.size;
            const Fallible<QString> moved = remover.moveToTrash(target);
            if (moved) {
                ++result.moved;
                result.freed += part.size;
                result.trashed.append({moved.value(), trashedIdentity(moved.value(), part.target.identity),
                                       part.target.kind, part.size});
                result.left.append({index, part.size});
                continue;
            }
            failure = moved.error();
        }
        if (SafeRemoval::isGone(failure)) {
            ++result.gone;
            result.left.append({index, 0});
        } else {
            fail(SafeRemoval::failureSentence(part.target.displayName(), failure));
        }
    }
    return result;
}

} // namespace JunkRemoval
