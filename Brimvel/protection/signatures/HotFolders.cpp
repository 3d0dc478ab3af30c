/*
 * Maps a path to the origin of the hot folder that holds it, and holds back paths that are still
 * changing. roots() puts its folders in canonical form through realPath(), and origin() then
 * compares plain text, so a path given to origin() has to be in that form too. PathDebouncer
 * shares nothing with them: add() stamps paths with their event times, and due() hands out the
 * settled ones and drops them.
 */
#include "protection/signatures/HotFolders.h"

#include <QFileInfo>

#include <algorithm>

namespace HotFolders {

QString realPath(const QString& input)
{
    QString path = input;
    // Stops at one character, so "/" stays "/" instead of becoming empty.
    while (path.size() >= 2 && path.endsWith(u'/'))
        path.chop(1);
    // Qt gives an empty string for a path that does not exist, which leads to the prefixes below.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (!resolved.isEmpty())
        return resolved;
    // "/var/x" becomes "/private/var/x", but "/variable" stays, as the character after the prefix
    // must be a slash.
    for (const QLatin1String prefix : {QLatin1String("/var"), QLatin1String("/tmp"), QLatin1String("/etc")}) {
        if (path == prefix || (path.startsWith(prefix) && path.size() > prefix.size() && path.at(prefix.size()) == u'/'))
            return QStringLiteral("/private") + path;
    }
    return path;
}

QList<WatchRoot> roots(const QString& home, const QString& tmpDir, const QString& systemRoot)
{
    // The system's temporary folder is "/tmp", which is "/private/tmp" where /tmp is a link to it.
    return {
        {realPath(home + QStringLiteral("/Downloads")), FileOrigin::downloads()},
        {realPath(home + QStringLiteral("/Desktop")), FileOrigin::desktop()},
        {realPath(systemRoot + QStringLiteral("/tmp")), FileOrigin::temporary()},
        {realPath(tmpDir), FileOrigin::temporary()},
        {realPath(systemRoot + QStringLiteral("/Users/Shared")), FileOrigin::shared()},
        {realPath(home + QStringLiteral("/Library/Application Support")), FileOrigin::appSupport()},
    };
}

std::optional<FileOrigin> origin(const QString& path, const QList<WatchRoot>& roots)
{
    const WatchRoot* best = nullptr;
    for (const WatchRoot& root : roots) {
        // The slash check keeps "/Users/Shared2" out of "/Users/Shared".
        const bool inside = path == root.path ||
                            (path.startsWith(root.path) && path.size() > root.path.size() && path.at(root.path.size()) == u'/');
        if (inside && (best == nullptr || root.path.size() > best->path.size()))
            best = &root;
    }
    if (best == nullptr)
        return std::nullopt;
    return best->origin;
}

} // namespace HotFolders

void PathDebouncer::add(const QStringList& paths, const QDateTime& at)
{
    for (const QString& path : paths) {
        // A repeated event moves only `last`; `first` must stay, or a path that changes constantly
        // would never reach the longest wait.
        auto it = m_pending.find(path);
        if (it == m_pending.end())
            m_pending.insert(path, Times{at, at});
        else
            it->last = at;
    }
}

QStringList PathDebouncer::due(const QDateTime& now)
{
    QStringList result;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const qint64 sinceLast = it->last.msecsTo(now);
        const qint64 sinceFirst = it->first.msecsTo(now);
        // With an event every second from 0 s, sinceLast stays below 2000, and sinceFirst releases
        // the path at 30000.
        if (sinceLast >= qint64(quietSeconds * 1000) || sinceFirst >= qint64(longestSeconds * 1000)) {
            result.append(it.key());
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}
