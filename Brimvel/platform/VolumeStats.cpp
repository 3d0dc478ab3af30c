/*
 * Measures the volume under a path with statvfs, then looks for its name. The mount table is
 * searched for the deepest mount point holding the path, and that mount's source is matched
 * against the by-label links; without a match the mount point itself supplies the name. A failed
 * statvfs ends the reading, while a mount table that cannot be opened only leaves the name unset.
 */
#include "platform/VolumeStats.h"

#include "platform/PathBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace {

// mountinfo escapes blanks, tabs, line feeds and backslashes as three octal digits.
QString unescaped(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape needs three characters after the backslash: My\040Disk gives octal 040, byte
        // 32, hence "My Disk". Bytes are gathered first and decoded at the end, so a multi-byte
        // character stays whole.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

bool holds(const QString& mountPoint, const QString& path)
{
    // The root would otherwise be compared as "//"; elsewhere the added slash keeps /mnt/a from
    // holding /mnt/ab.
    if (mountPoint == u"/")
        return path.startsWith(u'/');
    return path == mountPoint || path.startsWith(mountPoint + u'/');
}

// udev writes unsafe bytes of a label as "\xHH".
QString labelText(const QString& name)
{
    const QByteArray raw = QFile::encodeName(name);
    QByteArray out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            bool ok = false;
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(raw[i]);
    }
    return QString::fromUtf8(out);
}

std::optional<QString> labelOf(const QString& source)
{
    if (!source.startsWith(u'/'))
        return std::nullopt;
    // Resolved on both sides, since the source and the label may be different links to one device
    // node.
    const QString device = QFileInfo(source).canonicalFilePath();
    const QDir labels(QStringLiteral("/dev/disk/by-label"));
    const QStringList names = labels.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (QFileInfo(labels.filePath(name)).canonicalFilePath() == device)
            return labelText(name);
    }
    return std::nullopt;
}

} // namespace

VolumeStats::Mount VolumeStats::mountOf(const QString& path, const QByteArray& mountInfo)
{
    Mount best;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point options [optional…] - type source options
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const qsizetype separator = fields.indexOf(QByteArray("-"));
        const QString mountPoint = unescaped(fields.at(4));
        // The longest mount point wins, and at equal length the later line replaces the earlier,
        // as a later mount covers the one beneath.
        if (!holds(mountPoint, path) || mountPoint.size() < best.mountPoint.size())
            continue;
        best.mountPoint = mountPoint;
        // The number of optional fields varies, so the source is found two places after the dash;
        // a line without one gives an empty source.
        best.source = separator > 0 && separator + 2 < fields.size() ? unescaped(fields.at(separator + 2)) : QString();
    }
    return best;
}

std::optional<VolumeStats> VolumeStats::read(const QString& path)
{
    struct statvfs info {};
    if (::statvfs(PathBytes::bytes(path).constData(), &info) != 0)
        return std::nullopt;
    VolumeStats stats;
    // f_blocks and f_bavail count units of f_frsize; f_bsize stands in only when that is zero.
    const auto blockSize = qint64(info.f_frsize ? info.f_frsize : info.f_bsize);
    stats.totalCapacity = qint64(info.f_blocks) * blockSize;
    stats.availableCapacity = qint64(info.f_bavail) * blockSize;

    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    if (mountInfo.open(QIODevice::ReadOnly)) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        const Mount mount = mountOf(absolute, mountInfo.readAll());
        if (!mount.mountPoint.isEmpty()) {
            if (const auto label = labelOf(mount.source))
                stats.name = label;
            else if (mount.mountPoint == u"/")
                stats.name = QStringLiteral("/");
            else
                stats.name = mount.mountPoint.mid(mount.mountPoint.lastIndexOf(u'/') + 1);
        }
    }
    return stats;
}
