#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

// Contact sheets of the artwork: every image at the sizes the rooms use, over a room
// backdrop of one colour family (or a light one), with its name underneath.
namespace ContactSheet {

struct Backdrop {
    QString name;
    QColor start; // first colour of the family gradient
    QColor end;   // second colour of the family gradient
    bool light = false;
};

struct Artwork {
    QString name; // file name without ".svg"
    QString path;
};

// The six room families and a light backdrop.
QList<Backdrop> backdrops();

// The SVG files of a folder: "hero-bubble" first, then the "object-" and the "icon-" images,
// each group by name.
QList<Artwork> collect(const QString& folder);

// The whole sheet over one backdrop, rendered at a device pixel ratio of `scale`.
QImage render(const QList<Artwork>& artwork, const Backdrop& backdrop, qreal scale);

// Every image at 16 and 24 points at 1× and at 16 points at 2×, magnified with square pixels,
// to judge how the shapes fall on the pixel grid.
QImage renderPixels(const QList<Artwork>& artwork, const Backdrop& backdrop);

// One image at `points` points at 2× over every backdrop, side by side, for a close look.
QImage renderDetail(const Artwork& art, qreal points);

} // namespace ContactSheet
