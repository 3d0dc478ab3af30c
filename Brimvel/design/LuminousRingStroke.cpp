/*
 * Draws a blurred ring, or a clockwise part of one, centred in the item. A setter that sees a new
 * value goes through changed(), which fits the implicit size to ring, stroke and blur and asks for
 * a repaint. paint() then strokes the ring into a transparent image at device resolution, blurs
 * that image and draws it over the whole item.
 */
#include "design/LuminousRingStroke.h"

#include "design/LuminousBlur.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>

LuminousRingStroke::LuminousRingStroke(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void LuminousRingStroke::setRingDiameter(double diameter)
{
    // The comparison is relative, so a change from or to exactly 0 still counts as a change.
    if (qFuzzyCompare(m_ringDiameter, diameter))
        return;
    m_ringDiameter = diameter;
    changed();
}

void LuminousRingStroke::setLineWidth(double width)
{
    if (qFuzzyCompare(m_lineWidth, width))
        return;
    m_lineWidth = width;
    changed();
}

void LuminousRingStroke::setBlurRadius(double radius)
{
    if (qFuzzyCompare(m_blurRadius, radius))
        return;
    m_blurRadius = radius;
    changed();
}

void LuminousRingStroke::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    changed();
}

void LuminousRingStroke::setGradient(const QVariantList& colors)
{
    if (m_gradient == colors)
        return;
    m_gradient = colors;
    changed();
}

void LuminousRingStroke::setTrim(double trim)
{
    if (qFuzzyCompare(m_trim, trim))
        return;
    m_trim = trim;
    changed();
}

void LuminousRingStroke::changed()
{
    // Half the stroke lies outside the ring's diameter and the blur spreads beyond that. If the
    // two add up to 12.3, the margin is 14 and a ring of 100 asks for 128.
    const double margin = std::ceil(m_lineWidth / 2 + LuminousBlur::reachForRadius(m_blurRadius)) + 1;
    setImplicitSize(m_ringDiameter + 2 * margin, m_ringDiameter + 2 * margin);
    emit strokeChanged();
    update();
}

void LuminousRingStroke::paint(QPainter* painter)
{
    if (m_ringDiameter <= 0 || m_trim <= 0)
        return;
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up so that a fractional size loses no edge: 101.5 at a ratio of 1.5 is 152.25, hence
    // 153 pixels.
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (pixels.isEmpty())
        return;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // Lives in its own block so that it has finished with the image before the blur works on
        // it.
        QPainter ring(&image);
        ring.setRenderHint(QPainter::Antialiasing);
        ring.scale(dpr, dpr);
        const QPointF centre(width() / 2, height() / 2);
        const double r = m_ringDiameter / 2;
        const QRectF bounds(centre.x() - r, centre.y() - r, 2 * r, 2 * r);

        QBrush brush(m_color);
        if (m_gradient.size() >= 2) {
            // Painter angles run counter-clockwise; the arc runs clockwise, so a position p
            // along the arc sits at gradient position 1 - p * trim.
            QConicalGradient conical(centre, 0);
            const qsizetype last = m_gradient.size() - 1;
            // Three colours with a trim of 0.5 land at 1, 0.75 and 0.5.
            for (qsizetype i = 0; i <= last; ++i)
                conical.setColorAt(1 - m_trim * double(i) / double(last), m_gradient[i].value<QColor>());
            // The round cap at the start reaches back past angle 0, where the gradient begins
            // again at 0; without this stop it would show the last colour.
            conical.setColorAt(0, m_gradient.first().value<QColor>());
            brush = QBrush(conical);
        }
        QPen pen(brush, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        ring.setPen(pen);
        ring.setBrush(Qt::NoBrush);
        if (m_trim >= 1) {
            ring.drawEllipse(bounds);
        } else {
            QPainterPath arc;
            arc.arcMoveTo(bounds, 0);
            // A negative sweep runs clockwise, here from three o'clock.
            arc.arcTo(bounds, 0, -360 * m_trim);
            ring.drawPath(arc);
        }
    }
    // The image is in device pixels and the radius in item units, hence the factor.
    LuminousBlur::gaussian(image, LuminousBlur::sigmaForRadius(m_blurRadius) * dpr);
    painter->drawImage(QRectF(0, 0, width(), height()), image);
}
