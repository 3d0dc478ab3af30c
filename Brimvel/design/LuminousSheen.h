#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The hero's iridescent band just inside the bubble's edge: an angular gradient in a disc
// of 0.84 of the hero's size, blurred by 0.03 of the size and faded out toward the centre.
// Drawn once per size; the hero turns the item.
class LuminousSheen : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double heroSize READ heroSize WRITE setHeroSize NOTIFY heroSizeChanged)

public:
    explicit LuminousSheen(QQuickItem* parent = nullptr);

    double heroSize() const { return m_heroSize; }
    void setHeroSize(double size);

    void paint(QPainter* painter) override;

signals:
    void heroSizeChanged();

private:
    double m_heroSize = 0;
};
