/*
 * Carries a path from QML to the icon cache inside an image address. iconUrl encodes the path and
 * the directory flag, and requestImage decodes them and renders the cached icon, so the two must
 * agree on the format. The address resolves only in an engine where create has installed the
 * provider.
 */
#include "design/LuminousFileIcons.h"

#include "design/LuminousFileIconCache.h"

#include <QQmlEngine>

LuminousFileIconProvider::LuminousFileIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage LuminousFileIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // For the folder "/tmp" the id is "L3RtcA/1". Base64url text has no slash, so the last one
    // always precedes the flag; an id without one is read as a file's path.
    const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
    const QByteArray encoded = id.left(slash < 0 ? id.size() : slash).toLatin1();
    const bool isDirectory = slash >= 0 && id.mid(slash + 1) == u"1";
    const QString path = QString::fromUtf8(
        QByteArray::fromBase64(encoded, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));

    const QSize wanted = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(128, 128);
    const QIcon icon = LuminousFileIconCache::shared().iconOf(path, isDirectory);
    QImage image = icon.pixmap(wanted).toImage();
    // An icon may come back smaller than asked; a 64 by 32 picture for 128 by 128 becomes 128 by
    // 64.
    if (image.size() != wanted && !image.isNull())
        image = image.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size)
        *size = image.size();
    return image;
}

LuminousFileIcons::LuminousFileIcons(QObject* parent) : QObject(parent) {}

LuminousFileIcons* LuminousFileIcons::create(QQmlEngine* engine, QJSEngine*)
{
    // The engine owns the provider it is given; the check keeps one that is already installed.
    if (engine && !engine->imageProvider(QLatin1String(providerName)))
        engine->addImageProvider(QLatin1String(providerName), new LuminousFileIconProvider);
    return new LuminousFileIcons;
}

QUrl LuminousFileIcons::url(const QString& path, bool isDirectory) const
{
    return iconUrl(path, isDirectory);
}

QUrl LuminousFileIcons::iconUrl(const QString& path, bool isDirectory)
{
    const QByteArray encoded =
        path.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QUrl(QStringLiteral("image://%1/%2/%3")
                    .arg(QLatin1String(providerName), QString::fromLatin1(encoded), isDirectory ? u"1" : u"0"));
}
