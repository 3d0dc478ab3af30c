/*
 * Sends local paths as file URIs to the desktop's file manager over D-Bus; true means the message
 * was queued, not that a window opened.
 */
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

namespace FileManager {

namespace {

bool call(const char* method, const QStringList& paths)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // An empty list also gives false, even with the bus connected.
    if (!bus.isConnected() || paths.isEmpty())
        return false;
    QStringList uris;
    uris.reserve(paths.size());
    for (const QString& path : paths)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.FileManager1"), QString::fromLatin1(method));
    // Both methods expect the URI list first, then a startup id string.
    message << uris << QString();
    return bus.send(message);
}

} // namespace

bool revealItems(const QStringList& paths)
{
    return call("ShowItems", paths);
}

bool showFolder(const QString& path)
{
    return call("ShowFolders", {path});
}

} // namespace FileManager
