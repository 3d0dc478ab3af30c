/*
 * Paints a round glow by filling an off-screen image with a family's radial gradient, fading it
 * with a second gradient and drawing the result over the frame. The item's setters store the
 * family and radius and request a repaint, and paint hands them to the static painting method,
 * which uses no item state and works with any painter.
 */
#include "design/LuminousBloom.h"

#include "design/LuminousPalette.h"

#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

namespace {

QColor toColor(const LuminousRGB& rgb)
{
    return QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b));
}

} // namespace

LuminousBloom::LuminousBloom(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void LuminousBloom::setFamily(LuminousFamily family)
{
    if (m_family == family)
        return;
    m_family = family;
    emit bloomChanged();
    update();
}

void LuminousBloom::setFamilyValue(int family)
{
    setFamily(luminousCase<LuminousFamily>(family));
}

void LuminousBloom::setRadius(double radius)
{
    // The comparison is relative, so from the initial 0 any other radius counts as a change.
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    emit bloomChanged();
    update();
}

void LuminousBloom::paint(QPainter* painter)
{
    paintBloom(painter, size(), m_family, m_radius);
}

void LuminousBloom::paintBloom(QPainter* painter, const QSizeF& size, LuminousFamily family, double radius)
{
    if (radius <= 0 || size.isEmpty())
        return;
    const QPointF centre(0.5 * size.width(), 0.45 * size.height());
    const QRectF frame(QPointF(0, 0), size);

    // Both gradients go into one layer: the colours, then the mask's alpha. The layer has
    // the resolution the painter draws at.
    const QRectF onDevice = painter->transform().mapRect(frame);
    // Painter scale times device ratio: 400 points drawn at half size on a device of ratio 2 give
    // a scale of 1 and a layer 400 pixels wide.
    const double scale = onDevice.width() / size.width() * painter->device()->devicePixelRatio();
    QImage layer(QSize(qCeil(size.width() * scale), qCeil(size.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter bloom(&layer);
    bloom.scale(scale, scale);
    bloom.setRenderHint(QPainter::Antialiasing);
    QRadialGradient colours(centre, radius);
    const LuminousRGB start = LuminousPalette::start(family);
    const LuminousRGB end = LuminousPalette::end(family);
    for (const LuminousPalette::BloomStop& stop : LuminousPalette::bloomStops())
        colours.setColorAt(stop.location, toColor(end.mixed(start, stop.mix)));
    bloom.fillRect(frame, colours);
    // Multiplies what the layer holds by the mask's alpha; the mask's colour plays no part. Done
    // directly on the target, this would also fade what was painted there before. With a radius of
    // 100, the alpha is 0.9 at 50 and 0.7 at 62.5. Past the radius the last stop continues, so the
    // corners become clear.
    bloom.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QRadialGradient mask(centre, radius);
    mask.setColorAt(0, QColor::fromRgbF(1, 1, 1, 1));
    mask.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.9f));
    mask.setColorAt(0.75, QColor::fromRgbF(1, 1, 1, 0.5f));
    mask.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    bloom.fillRect(frame, mask);
    // The layer's painter has to finish before the image is drawn.
    bloom.end();
    painter->drawImage(frame, layer);
}
