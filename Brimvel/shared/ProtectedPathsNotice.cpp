#include "shared/ProtectedPathsNotice.h"

ProtectedPathsNotice& ProtectedPathsNotice::shared()
{
    // Lives until the process ends, like the rooms that listen to it.
    static ProtectedPathsNotice* notice = new ProtectedPathsNotice;
    return *notice;
}

void ProtectedPathsNotice::tell(const QStringList& paths)
{
    emit protectedPathsChanged(ProtectedCover(paths));
}
