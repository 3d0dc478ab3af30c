#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// stat(2) and lstat(2) of a path, for change detection without reading contents.
namespace PathStat {

struct Info {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;  // modification time, nanoseconds since 1970
    quint32 mode = 0;       // st_mode: type and permission bits
    quint32 owner = 0;      // the owning user's id
    quint64 links = 0;      // how many names the file has (hard links)
    bool operator==(const Info&) const = default;

    bool isRegularFile() const;
    bool isFolder() const;
    bool isSymbolicLink() const;
};

// With followLinks a final symbolic link is followed (stat), else not (lstat). Absent
// when the lookup fails. A path that carries a name's bytes (PathBytes) reaches that
// very name.
std::optional<Info> lookup(const QString& path, bool followLinks);

// The target of the symbolic link at the path, its bytes as they are written in the link.
// Absent when the path is no link or cannot be read.
std::optional<QByteArray> linkTarget(const QString& path);

} // namespace PathStat
