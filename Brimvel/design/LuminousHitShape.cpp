/*
 * Tests a point against a circle or rounded rectangle, once it is shifted into the shape's own
 * coordinates.
 */
#include "design/LuminousHitShape.h"

#include <algorithm>

LuminousHitShape::LuminousHitShape(QObject* parent) : QObject(parent) {}

bool LuminousHitShape::contains(const QPointF& point) const
{
    const double px = point.x() - m_x;
    const double py = point.y() - m_y;
    if (px < 0 || py < 0 || px > m_width || py > m_height)
        return false;
    if (m_circle) {
        const double r = std::min(m_width, m_height) / 2;
        const double dx = px - m_width / 2;
        const double dy = py - m_height / 2;
        return dx * dx + dy * dy <= r * r;
    }
    // Capped at half of each side so that neither clamp below gets a low bound above its high one.
    // A 100 by 30 capsule gets radius 15, and cx stays within 15 to 85.
    const double radius = std::min({m_cornerRadius < 0 ? m_height / 2 : m_cornerRadius, m_width / 2, m_height / 2});
    const double cx = std::clamp(px, radius, m_width - radius);
    const double cy = std::clamp(py, radius, m_height - radius);
    const double dx = px - cx;
    const double dy = py - cy;
    return dx * dx + dy * dy <= radius * radius;
}
