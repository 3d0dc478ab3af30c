#pragma once

#include <QString>
#include <QStringList>

// Path tests the junk scans and removals share. Comparisons are exact text
// (case-sensitive); nothing is resolved.
namespace JunkPaths {

// True when the path lies strictly below the folder ("/a/b/c" under "/a/b", but neither
// "/a/b" itself nor "/a/bc"). Both are taken as given, without trailing slashes.
bool isUnder(const QString& path, const QString& folder);

// True when something is at the path, a symbolic link whose target is missing included.
bool existsAt(const QString& path);

// True when one of the paths lies strictly below the path: taking the path whole would
// take that one with it.
bool holdsAnyOf(const QString& path, const QStringList& paths);

// Brimvel's own folders, which are never junk: its Application Support, Logs and Caches
// folders under the home (PathRoots::current()).
QStringList ownFolders();

// True when the path is one of Brimvel's own folders or lies inside one.
bool isOwnFolder(const QString& path);

} // namespace JunkPaths
