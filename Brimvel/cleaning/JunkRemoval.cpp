#include "cleaning/JunkRemoval.h"

#include "cleaning/JunkPaths.h"
#include "platform/FileTrasher.h"
#include "platform/TrashEmptying.h"
#include "shared/PathText.h"

namespace JunkRemoval {

Result remove(const QString& rawPath, Trashing& trasher, const QString& trashFiles)
{
    Result result;
    const QString path = PathText::withoutTrailingSlashes(rawPath);
    if (path == trashFiles) {
        const TrashEmptying::Emptied emptied = TrashEmptying::emptyFolder(trashFiles);
        if (emptied.failedItems == 0) {
            result.kind = Result::Kind::deleted;
        } else {
            result.partlyFreed = emptied.removed.bytes;
            result.error = emptied.firstError.localizedDescription;
        }
    } else if (JunkPaths::isUnder(path, trashFiles)) {
        const Fallible<TrashEmptying::Removed> removed = TrashEmptying::removeTrashed(path, trashFiles);
        if (removed)
            result.kind = Result::Kind::deleted;
        else
            result.error = removed.error().localizedDescription;
    } else {
        const TrashResult moved = trasher.moveToTrash(rawPath);
        if (moved) {
            result.kind = Result::Kind::moved;
            result.trashedAt = moved.value();
        } else {
            result.error = moved.error().localizedDescription;
        }
    }
    return result;
}

} // namespace JunkRemoval
