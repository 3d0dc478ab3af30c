#include "shared/ProtectedPathsNotice.h"

namespace {

QList<RemovedItems::Item> asItems(const QStringList& paths)
{
    QList<RemovedItems::Item> items;
    items.reserve(paths.size());
    for (const QString& path : paths)
        items.append({path, 0});
    return items;
}

} // namespace

ProtectedCover::ProtectedCover(const QStringList& paths)
    : m_paths(paths),
      m_entries(asItems(paths)),
      m_reach(ProtectedPathMatching::reachMatcher(paths))
{
}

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
