/*
 * Paints a disc with an angular gradient into an offscreen image, blurs it, clears its middle with
 * a radial mask and draws the result over the item. The hero size alone drives it: a new one
 * resets the implicit size and schedules a repaint. The mask has to follow the blur, which would
 * otherwise smear colour back into the cleared middle.
 */
#include "design/LuminousSheen.h"

#include "design/LuminousBlur.h"

#include <QConicalGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>

#include <cmath>

LuminousSheen::LuminousSheen(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void LuminousSheen::setHeroSize(double size)
{
    if (qFuzzyCompare(m_heroSize, size))
        return;
    m_heroSize = size;
    setImplicitSize(size, size);
    emit heroSizeChanged();
    update();
}

void LuminousSheen::paint(QPainter* painter)
{
    if (m_heroSize <= 0)
        return;
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (pixels.isEmpty())
        return;
    const QPointF centre(width() / 2, height() / 2);
    const double discRadius = 0.42 * m_heroSize;

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter disc(&image);
        disc.setRenderHint(QPainter::Antialiasing);
        disc.scale(dpr, dpr);
        // Locations run clockwise from three o'clock; painter angles run the other way.
        struct Stop {
            double location;
            QColor color;
        };
        const Stop stops[] = {
            {0, QColor::fromRgbF(1, 1, 1, 0)},        {0.06, QColor::fromRgbF(1.0f, 0.55f, 0.85f)},
            {0.12, QColor::fromRgbF(0.55f, 0.92f, 1.0f)}, {0.18, QColor::fromRgbF(0.62f, 1.0f, 0.80f)},
            {0.22, QColor::fromRgbF(0.80f, 0.66f, 1.0f)}, {0.28, QColor::fromRgbF(1, 1, 1, 0)},
            {1, QColor::fromRgbF(1, 1, 1, 0)},
        };
        QConicalGradient conical(centre, 0);
        // Mirroring keeps the stops clockwise: location 0.06 is set at 0.94, which is 338.4
        // degrees anticlockwise, or 21.6 clockwise. The colours thus fill the first 0.28 of the
        // turn.
        for (const Stop& stop : stops)
            conical.setColorAt(1 - stop.location, stop.color);
        disc.setPen(Qt::NoPen);
        disc.setBrush(conical);
        disc.drawEllipse(centre, discRadius, discRadius);
    }
    LuminousBlur::gaussian(image, LuminousBlur::sigmaForRadius(0.03 * m_heroSize) * dpr);
    {
        // Only the outer part of the disc keeps its colours.
        QPainter mask(&image);
        mask.setRenderHint(QPainter::Antialiasing);
        mask.scale(dpr, dpr);
        // Keeps the picture's own colours and multiplies them by the alpha of what is painted over
        // them.
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QRadialGradient fade(centre, discRadius);
        fade.setColorAt(0, QColor(255, 255, 255, 0));
        fade.setColorAt(0.35, QColor(255, 255, 255, 0));
        // For a hero of 100 the disc's radius is 42: nothing shows within 14.7 of the centre and
        // the colours are whole from 33.6 outward, including the blurred rim beyond the disc,
        // where the last stop carries on.
        fade.setColorAt(0.8, QColor(255, 255, 255, 255));
        fade.setColorAt(1, QColor(255, 255, 255, 255));
        mask.fillRect(QRectF(0, 0, width(), height()), fade);
    }
    painter->drawImage(QRectF(0, 0, width(), height()), image);
}
