/*
 * Paints one light ribbon into an image and shows that image across the item. Each property setter
 * that sees a new value goes through one shared step, which resizes the item, notifies QML and
 * asks for a repaint. Painting then calls a static renderer that depends only on its arguments, so
 * an image can also be made without an item.
 */
#include "design/LightRibbonBand.h"

#include "design/LightRibbons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

LightRibbonBand::LightRibbonBand(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void LightRibbonBand::setRibbon(int ribbon)
{
    if (m_ribbon == ribbon)
        return;
    m_ribbon = ribbon;
    changed();
}

void LightRibbonBand::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    changed();
}

void LightRibbonBand::setFrameWidth(double width)
{
    // The comparison is relative, so 0 equals only 0 and the first real width always gets through.
    if (qFuzzyCompare(m_frameWidth, width))
        return;
    m_frameWidth = width;
    changed();
}

void LightRibbonBand::setFrameHeight(double height)
{
    if (qFuzzyCompare(m_frameHeight, height))
        return;
    m_frameHeight = height;
    changed();
}

void LightRibbonBand::changed()
{
    // Matches the canvas made by render(), which has a margin of a tenth of the frame on each
    // side: a 300 by 200 frame gives 360 by 240.
    setImplicitSize(1.2 * m_frameWidth, 1.2 * m_frameHeight);
    emit bandChanged();
    update();
}

void LightRibbonBand::paint(QPainter* painter)
{
    // Rendering at the device's pixel ratio keeps the band sharp; drawing into the item's
    // rectangle maps the pixels back to points.
    const QImage band = render(m_ribbon, m_color, m_frameWidth, m_frameHeight, painter->device()->devicePixelRatioF());
    if (!band.isNull())
        painter->drawImage(QRectF(0, 0, width(), height()), band);
}

QImage LightRibbonBand::render(int ribbonIndex, const QColor& color, double frameWidth, double frameHeight,
                               double pixelsPerPoint)
{
    const auto& ribbons = LightRibbons::ribbons();
    if (frameWidth <= 0 || frameHeight <= 0 || pixelsPerPoint <= 0 || ribbonIndex < 0 || ribbonIndex >= ribbons.size())
        return {};
    const LightRibbons::Ribbon& ribbon = ribbons[ribbonIndex];
    const double w = frameWidth;
    const double h = frameHeight;
    const QPointF from = LightRibbons::canvasPoint(ribbon.from, w, h);
    const QPointF control = LightRibbons::canvasPoint(ribbon.control, w, h);
    const QPointF to = LightRibbons::canvasPoint(ribbon.to, w, h);

    QPainterPath path(from);
    path.quadTo(control, to);

    // The gradient follows the straight line between the end points, not the curve. It starts
    // clear, reaches full colour at 55 per cent and falls to 40 per cent opacity.
    QLinearGradient paint(from, to);
    QColor clear = color;
    clear.setAlphaF(0);
    QColor dim = color;
    dim.setAlphaF(0.4f);
    paint.setColorAt(0, clear);
    paint.setColorAt(0.55, color);
    paint.setColorAt(1, dim);

    // Each of the 22 strokes adds only a few per cent of opacity; painting them into eight
    // bits per channel would round every layer and leave coloured blocks along the band,
    // so the band is built in sixteen bits per channel and converted once.
    QImage band(QSize(qCeil(1.2 * w * pixelsPerPoint), qCeil(1.2 * h * pixelsPerPoint)),
                QImage::Format_RGBA64_Premultiplied);
    // QImage is null when its memory cannot be allocated, and a painter could not draw on it.
    if (band.isNull())
        return {};
    band.fill(Qt::transparent);
    QPainter strokes(&band);
    strokes.setRenderHint(QPainter::Antialiasing);
    strokes.setBrush(Qt::NoBrush);
    // From here on the path, gradient and pen widths are in points. A 300 by 200 frame at ratio 2
    // fills 720 by 480 pixels.
    strokes.scale(pixelsPerPoint, pixelsPerPoint);
    // The strokes share one path and lie over each other, so the opacity builds up towards the
    // middle of the band.
    for (const LightRibbons::Stroke& stroke : LightRibbons::strokes(ribbon, std::min(w, h))) {
        QPen pen(QBrush(paint), stroke.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        strokes.setPen(pen);
        strokes.setOpacity(stroke.opacity);
        strokes.drawPath(path);
    }
    // Painting must be finished before the image is read for the conversion.
    strokes.end();
    return band.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
