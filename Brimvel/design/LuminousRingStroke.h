#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One stroke of the hero's ring: a circle, or its first `trim` of a turn clockwise from
// three o'clock, in a colour or an angular gradient over the trimmed arc, with round caps,
// optionally blurred. The item is larger than the ring by half the line and the blur's
// reach on every side; centre it on the ring. Rotate the item to turn the arc.
class LuminousRingStroke : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double ringDiameter READ ringDiameter WRITE setRingDiameter NOTIFY strokeChanged)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY strokeChanged)
    Q_PROPERTY(double blurRadius READ blurRadius WRITE setBlurRadius NOTIFY strokeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY strokeChanged)
    Q_PROPERTY(QVariantList gradient READ gradient WRITE setGradient NOTIFY strokeChanged)
    Q_PROPERTY(double trim READ trim WRITE setTrim NOTIFY strokeChanged)

public:
    explicit LuminousRingStroke(QQuickItem* parent = nullptr);

    double ringDiameter() const { return m_ringDiameter; }
    double lineWidth() const { return m_lineWidth; }
    double blurRadius() const { return m_blurRadius; }
    QColor color() const { return m_color; }
    QVariantList gradient() const { return m_gradient; }
    double trim() const { return m_trim; }

    void setRingDiameter(double diameter);
    void setLineWidth(double width);
    void setBlurRadius(double radius);
    void setColor(const QColor& color);
    void setGradient(const QVariantList& colors);
    void setTrim(double trim);

    void paint(QPainter* painter) override;

signals:
    void strokeChanged();

private:
    void changed();

    double m_ringDiameter = 0;
    double m_lineWidth = 1;
    double m_blurRadius = 0;
    QColor m_color = Qt::white;
    QVariantList m_gradient;
    double m_trim = 1;
};
