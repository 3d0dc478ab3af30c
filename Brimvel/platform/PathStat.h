#pragma once

#include <QString>

#include <optional>

// stat(2) and lstat(2) of a path, for change detection without reading contents.
namespace PathStat {

struct Info {
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;  // modification time, nanoseconds since 1970
    bool operator==(const Info&) const = default;
};

// With followLinks a final symbolic link is followed (stat), else not (lstat). Absent
// when the lookup fails.
std::optional<Info> lookup(const QString& path, bool followLinks);

} // namespace PathStat
