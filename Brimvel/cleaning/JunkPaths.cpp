/*
 * Answers containment questions by comparing path text, asking the disk only in existsAt(); the
 * other tests rest on isUnder().
 */
#include "cleaning/JunkPaths.h"

#include "platform/PathRoots.h"

#include <QFileInfo>

#include <algorithm>

namespace JunkPaths {

bool isUnder(const QString& path, const QString& folder)
{
    // The size test keeps at() in range; the slash test rejects "/a/bc" under "/a/b", where the
    // character at index 4 is 'c'.
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == u'/';
}

bool existsAt(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links, so it is false for a dangling one.
    return info.exists() || info.isSymLink();
}

bool holdsAnyOf(const QString& path, const QStringList& paths)
{
    return std::any_of(paths.begin(), paths.end(), [&path](const QString& inner) { return isUnder(inner, path); });
}

QStringList ownFolders()
{
    const PathRoots roots = PathRoots::current();
    return {roots.applicationSupport(), roots.logs(), roots.inHome(u"Library/Caches/Brimvel")};
}

bool isOwnFolder(const QString& path)
{
    const QStringList own = ownFolders();
    return std::any_of(own.begin(), own.end(),
                       [&path](const QString& folder) { return path == folder || isUnder(path, folder); });
}

} // namespace JunkPaths
