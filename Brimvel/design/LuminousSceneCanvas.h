#pragma once

#include "design/LuminousEnums.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// What the backdrop scene draws over its base colour, as one opaque picture: the base, the
// family's bloom just above the centre, the darkening veil over the top and the three
// light ribbons swayed to `phase`. Nothing in it is finer than a few points, so it is
// painted at LightRibbons::drawingScale of its size and scaled up smoothly; the still
// parts and each ribbon are drawn once per size and colour, and a new phase only lays the
// turned ribbons over the stills again (one small picture, one frame).
class LuminousSceneCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int family READ familyValue WRITE setFamilyValue NOTIFY canvasChanged)
    Q_PROPERTY(QColor baseColor READ baseColor WRITE setBaseColor NOTIFY canvasChanged)
    Q_PROPERTY(QColor ribbonColor READ ribbonColor WRITE setRibbonColor NOTIFY canvasChanged)
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY canvasChanged)

public:
    explicit LuminousSceneCanvas(QQuickItem* parent = nullptr);

    int familyValue() const { return int(m_family); }
    void setFamilyValue(int family);
    QColor baseColor() const { return m_baseColor; }
    void setBaseColor(const QColor& color);
    QColor ribbonColor() const { return m_ribbonColor; }
    void setRibbonColor(const QColor& color);
    double phase() const { return m_phase; }
    void setPhase(double phase);

    void paint(QPainter* painter) override;

signals:
    void canvasChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void stillsChanged();
    void ribbonsChanged();
    void prepare(double scale);

    LuminousFamily m_family = LuminousFamily::smartCare;
    QColor m_baseColor = Qt::black;
    QColor m_ribbonColor = Qt::white;
    double m_phase = 0;

    // Drawn for the current size and colours at `m_preparedScale` texels per point.
    QImage m_still;
    QList<QImage> m_ribbons;
    double m_preparedScale = 0;
    bool m_stillValid = false;
    bool m_ribbonsValid = false;
};
