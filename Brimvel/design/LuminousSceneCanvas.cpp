#include "design/LuminousSceneCanvas.h"

#include "design/LightRibbonBand.h"
#include "design/LightRibbons.h"
#include "design/LuminousBloom.h"
#include "platform/WorkPool.h"

#include <QLinearGradient>
#include <QPainter>
#include <QThreadPool>
#include <QtMath>

#include <algorithm>

namespace {

// The veil over the top: the base colour at these opacities down the frame.
struct VeilStop {
    double position;
    double alpha;
};
constexpr VeilStop veilStops[] = {{0.0, 0.9}, {0.17, 0.82}, {0.30, 0.78}, {0.42, 0.39}, {0.55, 0}, {1.0, 0}};

// The base, the bloom and the veil of a w by h scene, at `scale` texels per point.
QImage paintStill(LuminousFamily family, const QColor& base, double w, double h, double scale)
{
    QImage still(QSize(std::max(1, qCeil(w * scale)), std::max(1, qCeil(h * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    still.fill(base);
    QPainter painter(&still);
    painter.scale(scale, scale);
    LuminousBloom::paintBloom(&painter, QSizeF(w, h), family, std::min(w, h));
    QLinearGradient veil(QPointF(0, 0), QPointF(0, h));
    for (const VeilStop& stop : veilStops) {
        QColor colour = base;
        colour.setAlphaF(float(stop.alpha));
        veil.setColorAt(stop.position, colour);
    }
    painter.fillRect(QRectF(0, 0, w, h), veil);
    painter.end();
    return still;
}

} // namespace

LuminousSceneCanvas::LuminousSceneCanvas(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    setFillColor(Qt::black);
    // Smooth painting also makes the software renderer scale the picture up smoothly.
    setAntialiasing(true);
    setSmooth(true);
}

void LuminousSceneCanvas::setFamilyValue(int family)
{
    const LuminousFamily value = luminousCase<LuminousFamily>(family);
    if (value == m_family)
        return;
    m_family = value;
    stillsChanged();
}

void LuminousSceneCanvas::setBaseColor(const QColor& color)
{
    if (color == m_baseColor)
        return;
    m_baseColor = color;
    stillsChanged();
}

void LuminousSceneCanvas::setRibbonColor(const QColor& color)
{
    if (color == m_ribbonColor)
        return;
    m_ribbonColor = color;
    ribbonsChanged();
}

void LuminousSceneCanvas::setPhase(double phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit canvasChanged();
    update();
}

void LuminousSceneCanvas::stillsChanged()
{
    m_stillValid = false;
    emit canvasChanged();
    update();
}

void LuminousSceneCanvas::ribbonsChanged()
{
    m_ribbonsValid = false;
    emit canvasChanged();
    update();
}

void LuminousSceneCanvas::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size())
        return;
    const double scale = LightRibbons::drawingScale;
    setTextureSize(QSize(std::max(1, qCeil(newGeometry.width() * scale)), std::max(1, qCeil(newGeometry.height() * scale))));
    m_stillValid = false;
    m_ribbonsValid = false;
    update();
}

void LuminousSceneCanvas::prepare(double scale)
{
    const double w = width();
    const double h = height();
    if (scale != m_preparedScale) {
        m_stillValid = false;
        m_ribbonsValid = false;
        m_preparedScale = scale;
    }
    const int stills = m_stillValid ? 0 : 1;
    const int bands = m_ribbonsValid ? 0 : int(LightRibbons::ribbons().size());
    if (stills + bands == 0)
        return;
    // The still and each ribbon band are pictures of their own, drawn side by side: this
    // runs while the window waits for the frame (a change of family draws all four), so
    // free threads of Qt's pool, kept for short drawing work, take a share; none is
    // waited for when all are busy.
    QImage still;
    QList<QImage> ribbons(bands);
    const LuminousFamily family = m_family;
    const QColor base = m_baseColor;
    const QColor ribbonColour = m_ribbonColor;
    WorkPool::forEachPart(
        stills + bands,
        [&](int part) {
            if (part < stills)
                still = paintStill(family, base, w, h, scale);
            else
                ribbons[part - stills] = LightRibbonBand::render(part - stills, ribbonColour, w, h, scale);
        },
        -1, *QThreadPool::globalInstance());
    if (stills) {
        m_still = std::move(still);
        m_stillValid = true;
    }
    if (bands) {
        m_ribbons = std::move(ribbons);
        m_ribbonsValid = true;
    }
}

void LuminousSceneCanvas::paint(QPainter* painter)
{
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0)
        return;
    // The texels per point the painter draws at (the texture is smaller than the item).
    const double scale = painter->transform().m11() * painter->device()->devicePixelRatio();
    prepare(scale);

    painter->drawImage(QRectF(0, 0, w, h), m_still);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QList<LightRibbons::Ribbon>& ribbons = LightRibbons::ribbons();
    for (qsizetype i = 0; i < ribbons.size() && i < m_ribbons.size(); ++i) {
        if (m_ribbons.at(i).isNull())
            continue;
        // Each band's canvas is 1.2 times the frame, centred on it, turned about its centre
        // and shifted by the sway.
        const LightRibbons::Sway sway = LightRibbons::sway(ribbons.at(i), m_phase, w, h);
        painter->save();
        painter->translate(0.5 * w + sway.dx, 0.5 * h + sway.dy);
        painter->rotate(sway.rotationDegrees);
        painter->drawImage(QRectF(-0.6 * w, -0.6 * h, 1.2 * w, 1.2 * h), m_ribbons.at(i));
        painter->restore();
    }
}
