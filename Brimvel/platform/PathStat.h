#pragma once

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
    bool operator==(const Info&) const = default;

    bool isRegularFile() const;
    bool isFolder() const;
    bool isSymbolicLink() const;
};

// With followLinks a final symbolic link is followed (stat), else not (lstat). Absent
// when the lookup fails. A path that carries a name's bytes (PathBytes) reaches that
// very name.
std::optional<Info> lookup(const QString& path, bool followLinks);

} // namespace PathStat
