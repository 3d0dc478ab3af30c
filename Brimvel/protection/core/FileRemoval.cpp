#include "protection/core/ProtectionRemediator.h"

#include "platform/PropertyList.h"
#include "platform/SafeFile.h"
#include "platform/WorkPool.h"
#include "shared/FileHasher.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

// Removal of a file that matched signature rules (with its application bundle when it
// is the bundle's program), and the ejection of the read-only disk image that holds it.

namespace {

using namespace Qt::StringLiterals;

// A checked item: what the removal step is aimed at, and the digest of what was read.
struct CheckedItem {
    ItemStatus status;
    QString digest;
};

// The digest of a regular file read through one descriptor, with the identity of that
// very file: a link, a folder, a pipe or a device gives nothing.
std::optional<CheckedItem> hashRegularFile(const QString& path)
{
    std::optional<SafeFile> file = SafeFile::forReadingRegularFileAtPath(path);
    if (!file)
        return std::nullopt;
    const std::optional<ItemStatus> status = ItemStatus::ofDescriptor(file->descriptor());
    if (!status)
        return std::nullopt;
    const std::optional<QString> digest = FileHasher::fullDigestOf(*file);
    if (!digest)
        return std::nullopt;
    return CheckedItem{*status, *digest};
}

} // namespace

QString ProtectionRemediator::trashTarget(const QString& path)
{
    const QStringList components = path.split(u'/');
    const qsizetype count = components.size();
    if (count >= 4 && components.at(count - 2) == u"MacOS"_s && components.at(count - 3) == u"Contents"_s
        && components.at(count - 4).endsWith(u".app"_s))
        return components.mid(0, count - 3).join(u'/');
    return path;
}

quint64 ProtectionRemediator::totalSize(const QString& path)
{
    quint64 total = size(path);
    const std::optional<ItemStatus> status = ItemStatus::ofPath(path);
    if (!status || !status->isFolder())
        return total;
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        total += size(entries.next());
    return total;
}

std::optional<QString> ProtectionRemediator::mountPoint(const QString& path, const QString& volumesFolder)
{
    const QString volumes = QDir::cleanPath(volumesFolder);
    if (volumes.isEmpty() || !path.startsWith(volumes + u'/'))
        return std::nullopt;
    const QStringList rest = path.mid(volumes.size() + 1).split(u'/');
    if (rest.size() < 2)
        return std::nullopt;
    const QString name = rest.front();
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return std::nullopt;
    return volumes + u'/' + name;
}

std::optional<QString> ProtectionRemediator::imagePath(const QByteArray& infoPlist, const QString& mountPoint)
{
    const std::optional<QVariant> parsed = PropertyList::parse(infoPlist);
    if (!parsed || parsed->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap top = parsed->toMap();
    const QVariant images = top.value(u"images"_s);
    if (top.isEmpty() || images.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    for (const QVariant& image : images.toList()) {
        if (image.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap fields = image.toMap();
        const QVariant entities = fields.value(u"system-entities"_s);
        if (entities.typeId() != QMetaType::QVariantList)
            continue;
        for (const QVariant& entity : entities.toList()) {
            if (entity.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariant mounted = entity.toMap().value(u"mount-point"_s);
            if (mounted.typeId() == QMetaType::QString && mounted.toString() == mountPoint) {
                const QVariant imageFile = fields.value(u"image-path"_s);
                if (imageFile.typeId() != QMetaType::QString)
                    return std::nullopt;
                return imageFile.toString();
            }
        }
    }
    return std::nullopt;
}

QCoro::Task<Removal<quint64>> ProtectionRemediator::removeFile(QString path, QString hash) const
{
    if (isInProtectedFolder(path, m_protectedFolders))
        co_return RemovalError::protectedFolder();
    // A disk image can be gigabytes: it is hashed on the pool.
    auto hashing = QtConcurrent::run(&WorkPool::shared(), &hashRegularFile, path);
    const std::optional<CheckedItem> checked = co_await hashing;
    if (!checked || checked->digest != hash)
        co_return RemovalError::changedSinceScan();

    QString target = trashTarget(path);
    ItemStatus targetStatus = checked->status;
    if (target != path) {
        const std::optional<ItemStatus> bundle = ItemStatus::ofPath(target);
        if (bundle && bundle->isFolder())
            targetStatus = *bundle;
        else
            target = path;  // not a real bundle folder: the file goes alone
    }

    const auto stopRunning = m_deps.stopRunning;
    if (const std::optional<QString> failure = co_await stopRunning(target))
        co_return RemovalError::couldNotStop(*failure);

    auto sizing = QtConcurrent::run(&WorkPool::shared(), &ProtectionRemediator::totalSize, target);
    const quint64 bytes = co_await sizing;
    // The removal's entry in the history counts these bytes as lying in the Trash.
    RemovalTarget trashed = targetFor(target, targetStatus);
    trashed.trashedBytes = bytes;
    const Fallible<QString> moved = m_deps.remover->moveToTrash(trashed);
    if (moved)
        co_return bytes;
    if (moved.error().domain == SafeRemoval::changedDomain())
        co_return RemovalError::changedSinceScan();

    // A file on a read-only disk image cannot be moved: the image is ejected instead.
    const std::optional<QString> mount = mountPoint(path, m_deps.volumesFolder);
    if (!mount || !m_deps.isReadOnlyVolume(*mount))
        co_return RemovalError::trashFailed();
    const auto diskImage = m_deps.diskImage;
    const auto detachVolume = m_deps.detachVolume;
    const std::optional<QString> image = co_await diskImage(*mount);
    if (!image)
        co_return RemovalError::trashFailed();
    if (!co_await detachVolume(*mount))
        co_return RemovalError::trashFailed();
    const QString downloads = QDir::cleanPath(m_deps.roots.home) + u"/Downloads/"_s;
    co_return RemovalError::readOnlyVolume(image->startsWith(downloads) ? image : std::nullopt);
}
