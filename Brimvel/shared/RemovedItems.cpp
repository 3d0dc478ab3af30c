#include "shared/RemovedItems.h"

#include <algorithm>
#include <limits>

namespace {

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The folder that holds `path`: "/" for an item at the top, empty for "/" itself.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash > 0)
        return path.left(slash);
    return slash == 0 && path.size() > 1 ? QStringLiteral("/") : QString();
}

int depthOf(const QString& path)
{
    return int(path.count(u'/'));
}

} // namespace

RemovedItems::RemovedItems(const QList<Item>& items)
{
    QList<Item> normal;
    normal.reserve(items.size());
    QSet<QString> all;
    for (const Item& item : items) {
        QString path = withoutTrailingSlashes(item.path);
        if (!path.startsWith(u'/') || path == u"/" || all.contains(path))
            continue;
        all.insert(path);
        normal.append({std::move(path), item.bytes});
    }
    m_shallowest = std::numeric_limits<int>::max();
    for (Item& item : normal) {
        bool nested = false;
        for (QString folder = parentOf(item.path); !folder.isEmpty(); folder = parentOf(folder)) {
            if (all.contains(folder)) {
                nested = true;
                break;
            }
        }
        if (nested)
            continue;
        for (QString folder = parentOf(item.path); !folder.isEmpty(); folder = parentOf(folder))
            m_inside[folder] += item.bytes;
        m_shallowest = std::min(m_shallowest, depthOf(item.path));
        m_paths.insert(item.path);
        m_items.append(std::move(item));
    }
    if (m_items.isEmpty())
        m_shallowest = 0;
}

QStringList RemovedItems::paths() const
{
    QStringList list;
    list.reserve(m_items.size());
    for (const Item& item : m_items)
        list.append(item.path);
    return list;
}

bool RemovedItems::covers(const QString& path) const
{
    if (m_paths.isEmpty())
        return false;
    QString at = withoutTrailingSlashes(path);
    // A path with fewer folders than every removed one cannot lie inside any of them.
    for (int depth = depthOf(at); depth >= m_shallowest && !at.isEmpty(); --depth) {
        if (m_paths.contains(at))
            return true;
        at = parentOf(at);
    }
    return false;
}

quint64 RemovedItems::bytesInside(const QString& path) const
{
    if (m_inside.isEmpty())
        return 0;
    return m_inside.value(withoutTrailingSlashes(path), 0);
}

bool RemovedItems::holdsRemoved(const QString& path) const
{
    return m_inside.contains(withoutTrailingSlashes(path));
}

RemovedItems RemovedItems::joined(const RemovedItems& more) const
{
    if (more.isEmpty())
        return *this;
    if (isEmpty())
        return more;
    return RemovedItems(m_items + more.m_items);
}

RemovalNotice& RemovalNotice::shared()
{
    // Lives until the process ends, like the rooms that listen to it.
    static RemovalNotice* notice = new RemovalNotice;
    return *notice;
}

void RemovalNotice::tell(const RemovedItems& removed)
{
    if (!removed.isEmpty())
        emit itemsRemoved(removed);
}
