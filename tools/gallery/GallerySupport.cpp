#include "GallerySupport.h"

#include "platform/SafeRemoval.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/ModuleStateManager.h"
#include "shared/RemovalHold.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace GallerySupport {

Analytics& silentAnalytics()
{
    static Analytics analytics;
    return analytics;
}

ModuleStateManager& modules()
{
    static ModuleStateManager modules;
    return modules;
}

RemovalHold& heldRemovals()
{
    // The function gives a text each time it is asked, so the reason for holding never goes away.
    static RemovalHold hold([] { return std::optional<QString>(AppSettings::protectedRemovalHoldText()); });
    return hold;
}

SafeRemoving& deletingRemover()
{
    class Remover final : public SafeRemoving {
    public:
        Fallible<QString> moveToTrash(const RemovalTarget& target) override
        {
            // What is no longer there is gone, as the system's removal step finds it.
            if (!QFileInfo::exists(target.displayPath()))
                return Failure{SafeRemoval::changedDomain(), SafeRemoval::Gone, QString()};
            if (QFileInfo(target.displayPath()).isDir())
                QDir(target.displayPath()).removeRecursively();
            else
                QFile::remove(target.displayPath());
            // Nothing was moved to a new place, so the old path is given as the result.
            return target.displayPath();
        }
        Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget& target) override
        {
            QDir(target.displayPath()).removeRecursively();
            return TrashEmptying::Removed{};
        }
    };
    static Remover remover;
    return remover;
}

Never& never()
{
    static Never door;
    return door;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Drops the last part of the path: "/tmp/a/b.txt" gives "/tmp/a". If the folder can't be made,
    // opening the file fails and the result is false.
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeFile(const QString& path, qint64 bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(64 * 1024, 'x');
    for (qint64 written = 0; written < bytes; written += block.size()) {
        // The last block is cut to what remains: 150,000 bytes are written as 65,536 + 65,536 +
        // 18,928. A size of zero leaves an empty file.
        const qint64 size = std::min<qint64>(block.size(), bytes - written);
        if (file.write(block.constData(), size) != size)
            return false;
    }
    return true;
}

} // namespace GallerySupport
