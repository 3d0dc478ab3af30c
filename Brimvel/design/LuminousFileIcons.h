#pragma once

#include <QObject>
#include <QQuickImageProvider>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Serves the file-icon cache to QML images: image://fileicon/<path>/<0 or 1>, the path
// in base64url so that no character of it can change what the address means.
class LuminousFileIconProvider : public QQuickImageProvider {
public:
    LuminousFileIconProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// The QML face of the file icons: the address of the icon of a path. Creating it (on the
// first use from QML) installs the image provider in that engine.
class LuminousFileIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr const char* providerName = "fileicon";

    static LuminousFileIcons* create(QQmlEngine* engine, QJSEngine*);

    Q_INVOKABLE QUrl url(const QString& path, bool isDirectory) const;
    static QUrl iconUrl(const QString& path, bool isDirectory);

private:
    // Only create() makes one, so that QML never skips installing the provider.
    explicit LuminousFileIcons(QObject* parent = nullptr);
};
