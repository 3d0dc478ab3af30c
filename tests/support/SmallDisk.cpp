/*
 * Mounts a file system small enough for a test to fill, either a tmpfs directly or an ext4 image
 * through the system's own tools. A step that fails leaves its reason in m_why and m_mounted
 * false, which the destructor and fill() go by. Filling, leaving an exact amount and freeing all
 * work on the single file .filler inside the mount, so they can follow one another.
 */
#include "SmallDisk.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

SmallDisk::SmallDisk(qint64 bytes, Kind kind)
{
    if (!m_dir.isValid()) {
        m_why = QStringLiteral("no temporary folder for the small disk");
        return;
    }
    if (::geteuid() != 0) {
        m_why = QStringLiteral("mounting a small disk needs root");
        return;
    }
    if (kind == Kind::ext4) {
        mountExt4(bytes);
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        != 0) {
        m_why = QStringLiteral("a tmpfs could not be mounted: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

void SmallDisk::mountExt4(qint64 bytes)
{
    const QString image = m_image.filePath(QStringLiteral("disk.img"));
    QFile file(image);
    if (!m_image.isValid() || !file.open(QIODevice::WriteOnly) || !file.resize(bytes)) {
        m_why = QStringLiteral("no image for the small disk");
        return;
    }
    file.close();
    const auto run = [this](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            m_why = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()).trimmed());
            return false;
        }
        return true;
    };
    // The image is a regular file, not a device, hence -F; -m 0 keeps no blocks back for root, so
    // the space reported free is all there is to fill.
    if (!run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"),
                                           QStringLiteral("0"), QStringLiteral("-b"), QStringLiteral("1024"), image}))
        return;
    if (!run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop,nosuid,nodev"), image, path()}))
        return;
    m_mounted = true;
}

// This body runs before the temporary folders are destroyed, so the mount is off the folder by the
// time it is removed.
SmallDisk::~SmallDisk()
{
    if (!m_mounted)
        return;
    const QByteArray folder = QFile::encodeName(path());
    // A file still open on it (a test that failed half-way) must not keep it mounted.
    if (::umount2(folder.constData(), 0) != 0)
        ::umount2(folder.constData(), MNT_DETACH);
}

bool SmallDisk::fill()
{
    if (!m_mounted)
        return false;
    const QByteArray filler = QFile::encodeName(filePath(QStringLiteral(".filler")));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    bool full = false;
    // A refused write halves the size, from 4096 down to 1, so the last gap is filled too; only a
    // refused single byte proves the disk full. A short write keeps the size, and the next one
    // meets the refusal. An interrupted write is tried again.
    for (qsizetype size = block.size(); size > 0 && !full;) {
        const ssize_t wrote = ::write(fd, block.constData(), size_t(size));
        if (wrote < 0 && errno == ENOSPC) {
            if (size == 1)
                full = true;
            size = size / 2;
        } else if (wrote < 0 && errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return full || available() == 0;
}

// The result of fill() is not needed, as the last comparison decides. Space comes back in whole
// pages: with pages of 4096 bytes, asking a tmpfs for 5000 frees 4096, and the answer is false.
bool SmallDisk::fillLeaving(qint64 bytes)
{
    fill();
    const QByteArray filler = QFile::encodeName(filePath(QStringLiteral(".filler")));
    struct stat info {};
    if (::stat(filler.constData(), &info) != 0 || qint64(info.st_size) < bytes)
        return false;
    // Cut back by that much: the pages it frees are what is left.
    if (::truncate(filler.constData(), off_t(qint64(info.st_size) - bytes)) != 0)
        return false;
    return available() == bytes;
}

void SmallDisk::free()
{
    ::unlink(QFile::encodeName(filePath(QStringLiteral(".filler"))).constData());
}

// Gives -1 when the lookup fails, so that a failure is not taken for a full disk (0). With nothing
// mounted it measures the file system the temporary folder lies on.
qint64 SmallDisk::available() const
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path()).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}
