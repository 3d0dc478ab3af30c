#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// One of the backdrop's light ribbons, drawn once for a frame size and colour: 22 strokes
// of its curve, 14 wide and soft and 8 for a bright core, in a gradient along the band.
// The item is the band's canvas, 1.2 times the frame; centre it on the frame and sway it.
class LightRibbonBand : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int ribbon READ ribbon WRITE setRibbon NOTIFY bandChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY bandChanged)
    Q_PROPERTY(double frameWidth READ frameWidth WRITE setFrameWidth NOTIFY bandChanged)
    Q_PROPERTY(double frameHeight READ frameHeight WRITE setFrameHeight NOTIFY bandChanged)

public:
    explicit LightRibbonBand(QQuickItem* parent = nullptr);

    int ribbon() const { return m_ribbon; }
    QColor color() const { return m_color; }
    double frameWidth() const { return m_frameWidth; }
    double frameHeight() const { return m_frameHeight; }
    void setRibbon(int ribbon);
    void setColor(const QColor& color);
    void setFrameWidth(double width);
    void setFrameHeight(double height);

    void paint(QPainter* painter) override;

    // The band's canvas (1.2 times the frame) at `pixelsPerPoint`, premultiplied; null for
    // an empty frame or an unknown ribbon.
    static QImage render(int ribbon, const QColor& color, double frameWidth, double frameHeight,
                         double pixelsPerPoint);

signals:
    void bandChanged();

private:
    void changed();

    int m_ribbon = 0;
    QColor m_color = Qt::white;
    double m_frameWidth = 0;
    double m_frameHeight = 0;
};
