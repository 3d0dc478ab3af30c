#pragma once

#include "platform/PathRoots.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Paths as the protection rules see them: absolute system paths ("/usr/libexec/x"),
// looked up under the roots' file-system root, so that a scan of a fake tree never
// leaves it. A symbolic link with an absolute target is followed inside the root.
namespace RootedPaths {

// The path with "~" at its start expanded to the home folder, "." and ".." components
// and doubled slashes removed (".." never climbs above "/"). A relative path stays
// relative.
QString standardized(const QString& path, const PathRoots& roots);

// The standardized absolute system path with every symbolic link in it followed, the
// links read under roots.root; components that do not exist are kept as written. After
// 40 links the path is given back as far as it was resolved.
QString resolvingSymlinks(const QString& systemPath, const PathRoots& roots);

// The whole content of the file at a real path when, after following symbolic links, it
// is a regular file of at most maxBytes; opened without blocking. Absent otherwise (a
// pipe, a device, a folder, a dangling link, a larger file, a read error).
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

// A real path under the roots' file-system root with its links followed inside that
// root (a link's absolute target names a path under the root, as on the Mac the tree
// stands for); any other path unchanged.
QString insideRoot(const QString& path, const PathRoots& roots);

// Whether anything exists at the real path, links followed.
bool exists(const QString& path);
// Whether the item at the real path is a symbolic link, itself.
bool isSymbolicLink(const QString& path);

} // namespace RootedPaths
