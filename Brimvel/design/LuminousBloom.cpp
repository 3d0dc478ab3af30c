#include "design/LuminousBloom.h"

#include "design/LuminousPalette.h"

#include <QPainter>
#include <QRadialGradient>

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
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    emit bloomChanged();
    update();
}

void LuminousBloom::paint(QPainter* painter)
{
    if (m_radius <= 0)
        return;
    const QPointF centre(0.5 * width(), 0.45 * height());
    const QRectF frame(0, 0, width(), height());

    // Both gradients go into one layer: the colours, then the mask's alpha.
    QImage layer(QSize(int(width()), int(height())) * painter->device()->devicePixelRatio(),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(painter->device()->devicePixelRatio());
    layer.fill(Qt::transparent);
    QPainter bloom(&layer);
    bloom.setRenderHint(QPainter::Antialiasing);
    QRadialGradient colours(centre, m_radius);
    const LuminousRGB start = LuminousPalette::start(m_family);
    const LuminousRGB end = LuminousPalette::end(m_family);
    for (const LuminousPalette::BloomStop& stop : LuminousPalette::bloomStops())
        colours.setColorAt(stop.location, toColor(end.mixed(start, stop.mix)));
    bloom.fillRect(frame, colours);
    bloom.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QRadialGradient mask(centre, m_radius);
    mask.setColorAt(0, QColor::fromRgbF(1, 1, 1, 1));
    mask.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.9f));
    mask.setColorAt(0.75, QColor::fromRgbF(1, 1, 1, 0.5f));
    mask.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    bloom.fillRect(frame, mask);
    bloom.end();
    painter->drawImage(frame, layer);
}
