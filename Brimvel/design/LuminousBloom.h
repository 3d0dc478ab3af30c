#pragma once

#include "design/LuminousEnums.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The soft glow of a family around a point just above the centre of the backdrop: the
// family's radial gradient out to `radius`, faded out completely at that distance.
class LuminousBloom : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int family READ familyValue WRITE setFamilyValue NOTIFY bloomChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY bloomChanged)

public:
    explicit LuminousBloom(QQuickItem* parent = nullptr);

    LuminousFamily family() const { return m_family; }
    void setFamily(LuminousFamily family);
    int familyValue() const { return int(m_family); }
    void setFamilyValue(int family);
    double radius() const { return m_radius; }
    void setRadius(double radius);

    void paint(QPainter* painter) override;

    // Paints the bloom of a family over a frame of `size` points with the painter (whose
    // device may be scaled down: the layer is built at the painter's resolution).
    static void paintBloom(QPainter* painter, const QSizeF& size, LuminousFamily family, double radius);

signals:
    void bloomChanged();

private:
    LuminousFamily m_family = LuminousFamily::smartCare;
    double m_radius = 0;
};
