#pragma once

#include <QList>
#include <QString>

#include <optional>

// The mounted file systems, read from /proc/self/mountinfo: where mounted volumes
// appear and what kind of volume each is.
namespace MountTable {

struct Mount {
    QString mountPoint;
    QString source;          // "/dev/sdb1", "server:/share", …
    QString fileSystemType;  // "ext4", "vfat", "nfs4", "fuse.sshfs", …
    bool operator==(const Mount&) const = default;
};

// What the system tells about a mounted volume; each absent when it does not tell.
struct Traits {
    std::optional<bool> isLocal;
    std::optional<bool> isInternal;
    std::optional<bool> isEjectable;
    bool operator==(const Traits&) const = default;
};

// The mounts of this process, in table order; empty when the table cannot be read.
QList<Mount> read();
// The mount table text parsed (the format of /proc/self/mountinfo; octal escapes decoded).
QList<Mount> parse(const QByteArray& mountinfo);
// The traits of the volume mounted at the path: local unless it is a network file
// system; ejectable (and not internal) when its block device is marked removable.
// Nothing when no mount has that mount point.
std::optional<Traits> traits(const QString& mountPoint);
Traits traitsOf(const Mount& mount);

// Where removable volumes are mounted for the user here ("/media/<user name>"), the
// stand-in for "/Volumes".
QString volumesFolder();

} // namespace MountTable
