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
    // The items of a removal mostly share their folders (the entries of one folder, the
    // files of a cache): each folder is looked at once, whether it is removed or lies in
    // what is, and the bytes removed directly in it are added to the folders above it once.
    QHash<QString, bool> inRemoved;
    QHash<QString, quint64> directlyIn;
    QStringList unknown;
    const auto liesInRemoved = [&](const QString& folder) {
        // Up to the first folder known, or removed, or the top.
        bool removed = false;
        for (QString at = folder; !at.isEmpty(); at = parentOf(at)) {
            if (const auto known = inRemoved.constFind(at); known != inRemoved.cend()) {
                removed = *known;
                break;
            }
            unknown.append(at);
            if (all.contains(at)) {
                removed = true;
                break;
            }
        }
        for (const QString& at : std::as_const(unknown))
            inRemoved.insert(at, removed);
        unknown.clear();
        return removed;
    };
    m_shallowest = std::numeric_limits<int>::max();
    for (Item& item : normal) {
        const QString folder = parentOf(item.path);
        if (liesInRemoved(folder))
            continue;
        if (!folder.isEmpty())
            directlyIn[folder] += item.bytes;
        m_shallowest = std::min(m_shallowest, depthOf(item.path));
        m_paths.insert(item.path);
        m_items.append(std::move(item));
    }
    for (auto it = directlyIn.cbegin(); it != directlyIn.cend(); ++it) {
        for (QString folder = it.key(); !folder.isEmpty(); folder = parentOf(folder))
            m_inside[folder] += it.value();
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
