#pragma once

#include <QString>
#include <QStringList>

class QQmlEngine;

// Loads one gallery page (tools/gallery/pages/<Name>Page.qml) into a window of the page's
// own size, waits until it has drawn, and saves the window's pixels.
class GalleryRenderer {
public:
    // The time every animated piece is frozen at (seconds since 1 January 2001).
    static constexpr double frozenTime = 760000002.0;

    GalleryRenderer();
    ~GalleryRenderer();

    // The page names, from the QML files compiled into the gallery.
    static QStringList pages();

    // Renders a page to a PNG file; an empty text on success, else what went wrong.
    QString render(const QString& page, const QString& file);

private:
    QQmlEngine* m_engine;
};
