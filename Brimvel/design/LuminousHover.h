#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Whether the pointer is over the item it is declared in, for what shows only then (a tool
// tip):
//
//   Text { text: item.name
//       LuminousHover { id: hover }
//       LuminousToolTip { text: item.name; visible: hover.hovered } }
//
// It follows the window's own record of the items under the pointer, which tells an item
// when the pointer is no longer over it, also when the item moved away under a still
// pointer, was hidden, or was culled by a list that scrolled it out of view or set it
// aside for reuse. A HoverHandler does not do for this: it takes `hovered` from every
// pointer event over its item, a wheel turned there included, outside of that record; a
// row that such a wheel scrolls away before the window's next hover pass sees it stays
// hovered for good, and its tool tip stands over whatever row comes there.
//
// It is a child item that covers its parent exactly (its parent's shape included) and
// takes nothing from it: hover events go on to the parent and its ancestors as before,
// and the parent's other children are asked before it (one of them that takes the hover
// itself, a button in a row, ends it here).
class LuminousHover : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)
    // Where the pointer last was over the parent, in the parent's coordinates: where a tool
    // tip of a row opens (LuminousToolTip's `hover`).
    Q_PROPERTY(QPointF point READ point NOTIFY pointChanged)

public:
    explicit LuminousHover(QQuickItem* parent = nullptr);

    bool hovered() const { return m_hovered; }
    QPointF point() const { return m_point; }
    // Where its parent is.
    bool contains(const QPointF& point) const override;

signals:
    void hoveredChanged();
    void pointChanged();

protected:
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void setHovered(bool hovered);
    void setPoint(const QHoverEvent* event);

    bool m_hovered = false;
    QPointF m_point;
};
