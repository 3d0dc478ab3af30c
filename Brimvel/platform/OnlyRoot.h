#pragma once

#include <QByteArray>

// Whether no one but root can change what lies at a path, as a program that trusts a file
// only when it and its folders are root's judges it (sshd's strict modes, the
// administrator helper's own check before it runs as root).
namespace OnlyRoot {

// Whether the item at the path and every folder above it, up to "/", are owned by root,
// writable by no group and no one else (a folder with the sticky bit aside: there no one
// but an entry's owner and root may rename or remove it, so root's entries stay root's),
// carry no access control list (a folder no default one either), and each is a plain file
// or a folder, never a symbolic link. The path is absolute, by the file system's own
// bytes, with no "." or ".." part; any other, or one that cannot be looked up, gives false.
bool canChange(const QByteArray& path);

// Whether no one but root can change the entry at the path, as the administrator helper's
// steps judge what they may change as root: each folder from "/" down owned by root and
// writable by no group and no one else (where an access control list lets others write, its
// mask shows in the group's bits) unless it has the sticky bit, and no folder a link; the
// entry owned by root and, unless it is a symbolic link (which is only ever renamed, as
// itself), writable by no group and no one else. The path is absolute, by the file system's
// own bytes, with no "." or ".." part; any other, or one that cannot be looked up, gives false.
bool holdsItem(const QByteArray& path);

} // namespace OnlyRoot
