/*
 * Fills a rounded rectangle in an offscreen image, blurs it there and lays the result over the
 * item. A setter given a new value ends in changed(), which refits the implicit size, notifies and
 * schedules the repaint; paint() then centres the shape in the item's actual size.
 */
#include "design/LuminousShadow.h"

#include "design/LuminousBlur.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>

LuminousShadow::LuminousShadow(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

double LuminousShadow::reach() const
{
    return std::ceil(LuminousBlur::reachForRadius(m_radius));
}

void LuminousShadow::setShapeWidth(double width)
{
    if (qFuzzyCompare(m_shapeWidth, width))
        return;
    m_shapeWidth = width;
    changed();
}

void LuminousShadow::setShapeHeight(double height)
{
    if (qFuzzyCompare(m_shapeHeight, height))
        return;
    m_shapeHeight = height;
    changed();
}

void LuminousShadow::setCornerRadius(double radius)
{
    if (qFuzzyCompare(m_cornerRadius, radius))
        return;
    m_cornerRadius = radius;
    changed();
}

void LuminousShadow::setRadius(double radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    changed();
}

void LuminousShadow::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    changed();
}

void LuminousShadow::changed()
{
    // The margin counts on both sides: a 100 by 40 shape with a reach of 12 asks for 124 by 64.
    setImplicitSize(m_shapeWidth + 2 * reach(), m_shapeHeight + 2 * reach());
    emit shapeChanged();
    update();
}

void LuminousShadow::paint(QPainter* painter)
{
    if (m_shapeWidth <= 0 || m_shapeHeight <= 0)
        return;
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (pixels.isEmpty())
        return;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // Scoped so that the painter has finished with the image before the blur works on it.
        QPainter shape(&image);
        shape.setRenderHint(QPainter::Antialiasing);
        shape.scale(dpr, dpr);
        QPainterPath path;
        const QRectF rect((width() - m_shapeWidth) / 2, (height() - m_shapeHeight) / 2, m_shapeWidth, m_shapeHeight);
        // Half the shorter side is the largest corner that fits: 30 on a 100 by 40 shape becomes
        // 20.
        const double corner = std::min(m_cornerRadius, std::min(m_shapeWidth, m_shapeHeight) / 2);
        path.addRoundedRect(rect, corner, corner);
        shape.fillPath(path, m_color);
    }
    // Sigma is in points and the image in device pixels, hence the factor.
    LuminousBlur::gaussian(image, LuminousBlur::sigmaForRadius(m_radius) * dpr);
    painter->drawImage(QRectF(0, 0, width(), height()), image);
}
