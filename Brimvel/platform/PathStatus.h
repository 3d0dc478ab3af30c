#pragma once

#include <QString>

// Whether a path can be looked up, as stat(2) tells it.
namespace PathStatus {

// 0 when stat() on the path succeeds (symbolic links followed), else the system error
// number it gave (ENOENT for a missing item, EACCES, ENOTDIR, …).
int statError(const QString& path);

// The error number meaning "no such file or directory".
int noSuchFile();

// Whether the path names a regular file (symbolic links followed) that this user may run.
bool isExecutableFile(const QString& path);

} // namespace PathStatus
