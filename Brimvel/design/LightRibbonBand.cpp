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
    setImplicitSize(1.2 * m_frameWidth, 1.2 * m_frameHeight);
    emit bandChanged();
    update();
}

void LightRibbonBand::paint(QPainter* painter)
{
    const auto& ribbons = LightRibbons::ribbons();
    if (m_frameWidth <= 0 || m_frameHeight <= 0 || m_ribbon < 0 || m_ribbon >= ribbons.size())
        return;
    const LightRibbons::Ribbon& ribbon = ribbons[m_ribbon];
    const double w = m_frameWidth;
    const double h = m_frameHeight;
    const QPointF from = LightRibbons::canvasPoint(ribbon.from, w, h);
    const QPointF control = LightRibbons::canvasPoint(ribbon.control, w, h);
    const QPointF to = LightRibbons::canvasPoint(ribbon.to, w, h);

    QPainterPath path(from);
    path.quadTo(control, to);

    QLinearGradient paint(from, to);
    QColor clear = m_color;
    clear.setAlphaF(0);
    QColor dim = m_color;
    dim.setAlphaF(0.4f);
    paint.setColorAt(0, clear);
    paint.setColorAt(0.55, m_color);
    paint.setColorAt(1, dim);

    // Each of the 22 strokes adds only a few per cent of opacity; painting them into eight
    // bits per channel would round every layer and leave coloured blocks along the band,
    // so the band is built in sixteen bits per channel and converted once.
    const double dpr = painter->device()->devicePixelRatioF();
    QImage band(QSize(qCeil(width() * dpr), qCeil(height() * dpr)), QImage::Format_RGBA64_Premultiplied);
    if (band.isNull())
        return;
    band.setDevicePixelRatio(dpr);
    band.fill(Qt::transparent);
    QPainter strokes(&band);
    strokes.setRenderHint(QPainter::Antialiasing);
    strokes.setBrush(Qt::NoBrush);
    for (const LightRibbons::Stroke& stroke : LightRibbons::strokes(ribbon, std::min(w, h))) {
        QPen pen(QBrush(paint), stroke.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        strokes.setPen(pen);
        strokes.setOpacity(stroke.opacity);
        strokes.drawPath(path);
    }
    strokes.end();
    painter->drawImage(QRectF(0, 0, width(), height()), band.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}
