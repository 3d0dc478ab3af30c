#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The soft shadow of a rounded rectangle (a capsule when the corner radius is half the
// height): the glow of a primary button and of the selected segment. The item is larger
// than the shape by the blur's reach on every side; centre it on the shape.
class LuminousShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double shapeWidth READ shapeWidth WRITE setShapeWidth NOTIFY shapeChanged)
    Q_PROPERTY(double shapeHeight READ shapeHeight WRITE setShapeHeight NOTIFY shapeChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(double reach READ reach NOTIFY shapeChanged)

public:
    explicit LuminousShadow(QQuickItem* parent = nullptr);

    double shapeWidth() const { return m_shapeWidth; }
    double shapeHeight() const { return m_shapeHeight; }
    double cornerRadius() const { return m_cornerRadius; }
    double radius() const { return m_radius; }
    QColor color() const { return m_color; }
    double reach() const;

    void setShapeWidth(double width);
    void setShapeHeight(double height);
    void setCornerRadius(double radius);
    void setRadius(double radius);
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void shapeChanged();

private:
    void changed();

    double m_shapeWidth = 0;
    double m_shapeHeight = 0;
    double m_cornerRadius = 0;
    double m_radius = 0;
    QColor m_color = Qt::black;
};
