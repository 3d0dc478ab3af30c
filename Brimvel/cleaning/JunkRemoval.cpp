/*
 * Carries out the removal of one junk item, part by part, and keeps the account of what happened.
 * remove() compares each part's root with the Trash's to choose between deleting for good and
 * moving, and records the outcome in one Result. The helpers read that record later: addLeft()
 * turns it into named paths, and sizeLeftInTrash() takes a moved part's entry to measure what
 * still lies there. Sizes come from the scan, so the totals are recorded sizes and not fresh
 * measurements.
 */
#include "cleaning/JunkRemoval.h"

#include "platform/DirWalker.h"
#include "platform/SafeRemoval.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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
    // When the entry can't be read or is a different file by now, the scanned identity is kept, so
    // another file's identity is never taken over.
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

quint64 sizeLeftInTrash(const Trashed& trashed)
{
    const QFileInfo entry(trashed.location);
    const std::optional<FileIdentity> now = FileIdentity::of(trashed.location);
    // isDir() follows links, so a link is ruled out separately; otherwise the folder it points to
    // would be measured.
    if (!now || !now->sameFileAs(trashed.identity) || entry.isSymLink() || !entry.isDir())
        return trashed.size;
    // Every file it still holds counts, hidden ones too: what is left is never taken for
    // less than it is.
    quint64 left = 0;
    const DirWalker::Summary walked = DirWalker::walk(trashed.location, [&left](const DirWalker::Entry& item) {
        if (item.type == DirWalker::Type::File)
            left += item.countedBytes();
        return DirWalker::Action::Continue;
    });
    if (walked.outcome != DirWalker::Outcome::Completed || walked.unreadableFolders > 0)
        return trashed.size;
    // With a recorded size of 100, 30 bytes still there give 30, while a folder that has grown to
    // 120 gives 100.
    return std::min(left, trashed.size);
}

bool deletesForGood(const RemovalParts& parts, const QByteArray& trash)
{
    // Looks at the first part only, and an item without parts gives false; remove() tests the root
    // of each part itself.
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
    // Left::part is an index into the list given to remove(), so the same parts must be passed
    // here in the same order.
    for (const Result::Left& part : removal.left)
        left.append({partPath(parts.at(part.part)), part.bytes});
}

Result remove(const RemovalParts& parts, const QString& shownName, SafeRemoving& remover, const QByteArray& trash,
              History history, const Steps& steps)
{
    Result result;
    const auto fail = [&result](const QString& sentence) {
        // Each failure is counted, but only the first sentence is kept for showing.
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
        if (steps.stop && steps.stop()) {
            // The part at hand counts as not come to: stopping at index 2 of 5 parts gives 3. What
            // was done before stays in the result.
            result.stopped = int(parts.size() - index);
            break;
        }
        const RemovalPart& part = parts.at(index);
        const bool inTrash = part.target.root == trash;
        Failure failure;
        if (inTrash) {
            const Fallible<TrashEmptying::Removed> removed = history.readsTrashedEarlier
                                                                 ? remover.deleteForGood(readingTrashedBytes(part.target))
                                                                 : remover.deleteForGood(part.target);
            if (removed) {
                ++result.deleted;
                // freed and deletedBytes grow together here, because addTo() subtracts one from
                // the other: 30 deleted and 70 moved make freed 100, which leaves 70 as moved.
                result.freed += part.size;
                result.deletedBytes += part.size;
                // If the info file says 80 and the scan found 50, 50 is added, so this total never
                // exceeds deletedBytes.
                result.trashedEarlier += std::min(removed.value().trashedBytes, part.size);
                result.left.append({index, part.size});
                if (steps.done)
                    steps.done(result);
                continue;
            }
            failure = removed.error();
        } else {
            // A copy, since the caller's parts are const and the recorded size is set on the
            // target only when the history counts moves.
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
                if (steps.done)
                    steps.done(result);
                continue;
            }
            failure = moved.error();
        }
        // A part already gone is no failure, but it frees nothing and steps.done is not told. When
        // all parts were gone, leftItsPlace() is true and succeeded() false.
        if (SafeRemoval::isGone(failure)) {
            ++result.gone;
            result.left.append({index, 0});
        } else {
            // The loop goes on after a failure, so the later parts are still tried.
            fail(SafeRemoval::failureSentence(part.target.displayName(), failure));
        }
    }
    return result;
}

} // namespace JunkRemoval
