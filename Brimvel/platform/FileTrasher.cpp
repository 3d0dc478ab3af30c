/*
 * Forwards a move to the platform's Trash, QFile on macOS and FreedesktopTrash elsewhere, and
 * turns either outcome into one TrashResult.
 */
#include "platform/FileTrasher.h"

#ifdef Q_OS_MACOS
#include <QFile>
#else
#include "platform/FreedesktopTrash.h"
#endif

TrashResult FileTrasher::moveToTrash(const QString& path)
{
#ifdef Q_OS_MACOS
    QFile file(path);
    if (!file.moveToTrash())
        return Failure{Failure::systemDomain(), int(file.error()), file.errorString()};
    // After a successful move the QFile names the item's place in the Trash; an empty name becomes
    // an absent location.
    const QString location = file.fileName();
    return location.isEmpty() ? std::optional<QString>() : std::optional<QString>(location);
#else
    Fallible<QString> moved = FreedesktopTrash::moveToTrash(path);
    if (!moved)
        return moved.error();
    return std::optional<QString>(std::move(moved).value());
#endif
}

SystemTrasher& SystemTrasher::shared()
{
    static SystemTrasher trasher;
    return trasher;
}

TrashResult SystemTrasher::moveToTrash(const QString& path)
{
    return FileTrasher::moveToTrash(path);
}
