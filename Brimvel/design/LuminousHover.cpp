/*
 * Keeps a hovered flag and the last pointer position up to date from the hover events this item
 * receives. The item stands in for its parent: hit tests ask the parent's shape, and positions are
 * stored in the parent's coordinates.
 */
#include "design/LuminousHover.h"

#include <limits>

LuminousHover::LuminousHover(QQuickItem* parent) : QQuickItem(parent)
{
    setAcceptHoverEvents(true);
    // Below every sibling: the window asks them first.
    setZ(std::numeric_limits<qreal>::lowest());
}

bool LuminousHover::contains(const QPointF& point) const
{
    const QQuickItem* item = parentItem();
    return item && item->contains(mapToItem(item, point));
}

void LuminousHover::hoverEnterEvent(QHoverEvent* event)
{
    // Set before the flag, so a handler of hoveredChanged already reads the new position.
    setPoint(event);
    setHovered(true);
    event->ignore();
}

void LuminousHover::hoverMoveEvent(QHoverEvent* event)
{
    setPoint(event);
    // Turns the flag on again if itemChange() cleared it and a move arrives without a new enter.
    setHovered(true);
    event->ignore();
}

void LuminousHover::hoverLeaveEvent(QHoverEvent* event)
{
    setHovered(false);
    event->ignore();
}

void LuminousHover::itemChange(ItemChange change, const ItemChangeData& value)
{
    // Out of the window or hidden: not under the pointer, before the window's next hover
    // pass says so.
    if ((change == ItemSceneChange && !value.window) || (change == ItemVisibleHasChanged && !value.boolValue))
        setHovered(false);
    QQuickItem::itemChange(change, value);
}

void LuminousHover::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    emit hoveredChanged();
}

void LuminousHover::setPoint(const QHoverEvent* event)
{
    const QQuickItem* item = parentItem();
    const QPointF point = item ? mapToItem(item, event->position()) : event->position();
    if (point == m_point)
        return;
    m_point = point;
    emit pointChanged();
}
