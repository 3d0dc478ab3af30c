#pragma once

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

// The click area of a control when it is not its whole rectangle: a capsule (or rounded
// rectangle) or a circle filling a width by height frame. Set as an item's containmentMask.
//
//   containmentMask: LuminousHitShape { width: control.width; height: control.height }
class LuminousHitShape : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width MEMBER m_width NOTIFY shapeChanged)
    Q_PROPERTY(double height MEMBER m_height NOTIFY shapeChanged)
    // The corner radius; negative (the default) makes a capsule.
    Q_PROPERTY(double cornerRadius MEMBER m_cornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(bool circle MEMBER m_circle NOTIFY shapeChanged)
    // Shifts the shape inside the item's frame.
    Q_PROPERTY(double x MEMBER m_x NOTIFY shapeChanged)
    Q_PROPERTY(double y MEMBER m_y NOTIFY shapeChanged)

public:
    explicit LuminousHitShape(QObject* parent = nullptr);

    Q_INVOKABLE bool contains(const QPointF& point) const;

signals:
    void shapeChanged();

private:
    double m_width = 0;
    double m_height = 0;
    double m_cornerRadius = -1;
    bool m_circle = false;
    double m_x = 0;
    double m_y = 0;
};
