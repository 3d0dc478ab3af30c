/*
 * Parses the kernel's mount table into Mount entries and derives the traits of a volume from them.
 * traits() reads the table afresh on each call, picks the entry for a mount point and hands it to
 * traitsOf, which consults /sys for block devices. Nothing is cached, so a result describes the
 * moment of the call.
 */
#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace MountTable {

namespace {

// Collects bytes and decodes the name only at the end, so an escape inside a multi-byte character
// cannot split it. For "a\040b" the digits 040 give 32, a space; i moves on by 3 and the loop adds
// 1, passing all four characters.
QString decodeOctal(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && field.mid(i + 1, 3).size() == 3) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

bool isNetworkType(const QString& type)
{
    // Matched exactly: a type not listed here counts as local in traitsOf.
    static const QStringList network{QStringLiteral("nfs"),   QStringLiteral("nfs4"),  QStringLiteral("cifs"),
                                     QStringLiteral("smb3"),  QStringLiteral("smbfs"), QStringLiteral("9p"),
                                     QStringLiteral("afs"),   QStringLiteral("ceph"),  QStringLiteral("glusterfs"),
                                     QStringLiteral("fuse.sshfs"), QStringLiteral("davfs"), QStringLiteral("fuse.rclone")};
    return network.contains(type);
}

} // namespace

QList<Mount> parse(const QByteArray& mountinfo)
{
    QList<Mount> mounts;
    for (const QByteArray& line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        // The number of optional fields before "-" varies, so type and source are found from the
        // dash. In "36 35 8:1 / /mnt rw shared:1 - ext4 /dev/sda1 rw" the dash is at 7, the type
        // at 8 and the source at 9. The empty piece after the last line feed is dropped here too.
        if (fields.size() < 10 || dash < 6 || dash + 2 >= fields.size())
            continue;
        mounts.append({decodeOctal(fields[4]), decodeOctal(fields[dash + 2]), QString::fromUtf8(fields[dash + 1])});
    }
    return mounts;
}

QList<Mount> read()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

Traits traitsOf(const Mount& mount)
{
    Traits traits;
    traits.isLocal = !isNetworkType(mount.fileSystemType);
    if (mount.source.startsWith(QLatin1String("/dev/"))) {
        // Resolves links such as those under /dev/mapper, because /sys/class/block lists devices
        // by their kernel names.
        const QString device = QFileInfo(mount.source).canonicalFilePath().section(u'/', -1);
        QString block = QStringLiteral("/sys/class/block/") + device;
        // The flag belongs to the whole disk, not the partition: the real folder of sdb1 lies
        // inside that of sdb, so ".." leads to it.
        if (QFileInfo::exists(block + QStringLiteral("/partition")))
            block = QFileInfo(block).canonicalFilePath() + QStringLiteral("/..");
        QFile removable(block + QStringLiteral("/removable"));
        // When the flag cannot be read, isInternal and isEjectable stay absent rather than false.
        if (removable.open(QIODevice::ReadOnly)) {
            const bool isRemovable = removable.readAll().trimmed() == "1";
            traits.isEjectable = isRemovable;
            traits.isInternal = !isRemovable;
        }
    }
    return traits;
}

std::optional<Traits> traits(const QString& mountPoint)
{
    const QList<Mount> mounts = read();
    // Searched from the end because a later mount on the same point covers the earlier ones.
    for (auto it = mounts.crbegin(); it != mounts.crend(); ++it) {
        if (it->mountPoint == mountPoint)
            return traitsOf(*it);
    }
    return std::nullopt;
}

QString volumesFolder()
{
    const passwd* entry = getpwuid(getuid());
    const QString user = entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString();
    return user.isEmpty() ? QStringLiteral("/media") : QStringLiteral("/media/") + user;
}

} // namespace MountTable
