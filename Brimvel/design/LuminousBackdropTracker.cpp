/*
 * Works out, for one glass surface, which part of the backdrop behind it to capture and blur, at
 * what resolution, and which other glass lies in between. Everything meets in refresh, which
 * computes a complete new state, compares it with the stored one and signals the differences.
 * Property setters call it directly, item changes queue it, and the window calls it on each frame
 * while a blur may be drawn. Redraws of the backdrop itself take a separate path through a timer
 * that limits how often the textures are taken again.
 */
#include "design/LuminousBackdropTracker.h"

#include "design/LuminousBackdrop.h"
#include "design/LuminousBlur.h"

#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

namespace {

// What rounding may leave over a whole number of texels.
constexpr double slack = 1e-6;

// The whole texels that cover a length of points, at least one.
int texelsFor(double points, double texelsPerPoint)
{
    // The slack keeps a rounding error from adding a texel: 97.0000000001 stays 97, while 33.3
    // becomes 34.
    return std::max(1, int(std::ceil(points * texelsPerPoint - slack)));
}

} // namespace

namespace LuminousGlassBlur {

bool gpuDraws(QSGRendererInterface::GraphicsApi api)
{
    // Qt counts its Null backend as RHI-based although it renders nothing, so it is excluded by
    // name.
    return QSGRendererInterface::isApiRhiBased(api) && api != QSGRendererInterface::Null;
}

bool draws(bool requested, QSGRendererInterface::GraphicsApi api, bool hasBackdrop, bool shown)
{
    return requested && gpuDraws(api) && hasBackdrop && shown;
}

// With sigma 15, ratio 2 and a 200 by 50 surface at (100, 100) in 800 by 600 bounds, the reach is
// 45 and the scale 1/3, so a texel is 3 points. The wanted left edge 55 moves out to 54 and the
// right edge 345 stays. The capture is 291 by 141 points, or 97 by 47 texels.
Geometry geometry(const QRectF& surface, const QRectF& bounds, double sigma, double devicePixelRatio)
{
    const double reach = 3 * sigma;
    const QRectF wanted = surface.adjusted(-reach, -reach, reach, reach).intersected(bounds);
    // An empty surface needs its own test, because widening it by the reach would make it
    // non-empty. The default geometry has an empty texture size, which refresh takes as having no
    // backdrop.
    if (wanted.isEmpty() || surface.isEmpty())
        return {};
    // Without a blur there is nothing to divide by, and the backdrop is taken at the screen's
    // resolution.
    const double scale = sigma > 0 ? std::min(devicePixelRatio, sigmaTexels / sigma) : devicePixelRatio;
    const double texel = 1 / scale;
    // The texels lie on a grid fixed to the backdrop, so that a moving surface does not
    // slide the backdrop's details across them (which would make them shimmer); the part
    // taken grows outwards to whole texels, and stops at the backdrop's edges.
    const auto down = [texel](double at, double origin) { return origin + std::floor((at - origin) / texel + slack) * texel; };
    const auto up = [texel](double at, double origin) { return origin + std::ceil((at - origin) / texel - slack) * texel; };
    const QRectF capture(QPointF(down(wanted.left(), bounds.left()), down(wanted.top(), bounds.top())),
                         QPointF(std::min(up(wanted.right(), bounds.left()), bounds.right()),
                                 std::min(up(wanted.bottom(), bounds.top()), bounds.bottom())));
    Geometry result;
    result.capture = capture;
    result.textureSize = QSize(texelsFor(capture.width(), scale), texelsFor(capture.height(), scale));
    result.area = QRectF((surface.x() - capture.x()) / capture.width(), (surface.y() - capture.y()) / capture.height(),
                         surface.width() / capture.width(), surface.height() / capture.height());
    // Taken from the final size rather than from the scale, since a capture cut off at the bounds
    // may end in part of a texel. A width of 100 points at 3 points a texel gives 34 texels, and a
    // sigma of 15 points becomes 5.1 texels instead of 5.
    result.sigma = QSizeF(sigma * result.textureSize.width() / capture.width(),
                          sigma * result.textureSize.height() / capture.height());
    return result;
}

} // namespace LuminousGlassBlur

LuminousBackdropTracker::LuminousBackdropTracker(QQuickItem* parent) : QQuickItem(parent)
{
    m_retake.setSingleShot(true);
    m_retake.setInterval(LuminousGlassBlur::retakeInterval);
    connect(&m_retake, &QTimer::timeout, this, [this] {
        // With no frame waiting the timer stays stopped, so the next one is announced at once.
        // Otherwise one signal stands for all the frames that came meanwhile, and a new interval
        // begins. Nothing is lost while the surface is not live: refresh announces the change when
        // it becomes live again.
        if (!m_retakePending)
            return;
        m_retakePending = false;
        m_retake.start();
        if (m_live)
            emit behindChanged();
    });
}

// The first frame after a pause passes immediately and later ones wait for the timer. Frames at 0,
// 100 and 200 ms give signals at 0 and 250 ms.
void LuminousBackdropTracker::backdropDrew()
{
    if (m_retake.isActive()) {
        m_retakePending = true;
        return;
    }
    m_retake.start();
    if (m_live)
        emit behindChanged();
}

LuminousBackdropTracker::~LuminousBackdropTracker()
{
    // Done while the members still exist; QObject would drop these connections in its own
    // destructor, after this class's members are gone.
    disconnect(m_frameWatch);
    disconnect(m_rendererWatch);
    disconnect(m_contentWatch);
}

void LuminousBackdropTracker::setRequested(bool requested)
{
    if (requested == m_requested)
        return;
    m_requested = requested;
    emit requestedChanged();
    refresh();
}

void LuminousBackdropTracker::setGraphicsApi(int api)
{
    // Every negative value means the window's own API, so they are folded into one and a change
    // from -1 to -5 signals nothing.
    if (api < 0)
        api = -1;
    if (api == m_graphicsApi)
        return;
    m_graphicsApi = api;
    emit graphicsApiChanged();
    refresh();
}

void LuminousBackdropTracker::componentComplete()
{
    QQuickItem::componentComplete();
    // Needed for the first pass, as refresh does nothing before the item is complete; if the
    // window is already being watched, this call returns at once.
    watchWindow(window());
    refresh();
}

void LuminousBackdropTracker::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // The old window is let go immediately, so its frames no longer call refresh, while the
        // new look waits for the event loop.
        watchWindow(value.window);
        scheduleRefresh();
    } else if (change == ItemVisibleHasChanged || change == ItemParentHasChanged) {
        scheduleRefresh();
    }
}

void LuminousBackdropTracker::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // An empty surface draws nothing and so follows no frames; it looks again once it
    // has a size (and the frames take over from there).
    if (newGeometry.size().isEmpty() != oldGeometry.size().isEmpty())
        scheduleRefresh();
}

// These changes also come while a tree of items is being torn down, when the items it
// would look at may be half destroyed: it looks once the event loop is back.
void LuminousBackdropTracker::scheduleRefresh()
{
    // Several changes in one turn of the event loop share a single refresh.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so a change caused by the refresh itself can queue another. The
            // tracker is the call's context object, so Qt drops the call if the tracker is
            // destroyed before it runs.
            m_refreshPending = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void LuminousBackdropTracker::watchWindow(QQuickWindow* window)
{
    if (window == m_window)
        return;
    disconnect(m_frameWatch);
    disconnect(m_rendererWatch);
    // refresh tests this handle to decide whether to connect; left as it was, it could pass for a
    // connection to the new window.
    m_frameWatch = {};
    m_window = window;
    // The window knows its renderer once its scene graph is up (announced from the render
    // thread).
    if (m_window)
        m_rendererWatch = connect(m_window, &QQuickWindow::sceneGraphInitialized, this,
                                  &LuminousBackdropTracker::refresh, Qt::QueuedConnection);
}

QSGRendererInterface::GraphicsApi LuminousBackdropTracker::effectiveApi() const
{
    // An API set by hand wins even without a window.
    if (m_graphicsApi >= 0)
        return QSGRendererInterface::GraphicsApi(m_graphicsApi);
    if (!window())
        return QSGRendererInterface::Unknown;
    return window()->rendererInterface()->graphicsApi();
}

void LuminousBackdropTracker::refresh()
{
    if (!isComponentComplete())
        return;
    const QSGRendererInterface::GraphicsApi api = effectiveApi();
    const bool shown = isVisible() && width() > 0 && height() > 0;
    // Following the frames costs a little on every frame; only a surface that may draw
    // its blur does.
    const bool follows = m_window && m_requested && LuminousGlassBlur::gpuDraws(api) && shown;
    if (follows && !m_frameWatch) {
        // afterAnimating comes on the GUI thread once animations have advanced and before the
        // scene is synchronised, so the positions read are those of the coming frame. The handle
        // test keeps this to one connection.
        m_frameWatch = connect(m_window, &QQuickWindow::afterAnimating, this, &LuminousBackdropTracker::refresh);
    } else if (!follows && m_frameWatch) {
        disconnect(m_frameWatch);
        m_frameWatch = {};
    }

    // These defaults are the state of a surface that follows no frames: the comparisons below then
    // clear whatever was stored and signal it.
    QQuickItem* backdrop = nullptr;
    LuminousGlassBlur::Geometry geometry;
    const double devicePixelRatio = m_window ? m_window->effectiveDevicePixelRatio() : 1.0;
    QList<Overlay> overlays;
    bool live = false;
    if (follows) {
        const QRectF sceneRect = mapRectToScene(boundingRect());
        backdrop = findBackdrop(sceneRect);
        if (backdrop) {
            geometry = LuminousGlassBlur::geometry(mapRectToItem(backdrop, boundingRect()), backdrop->boundingRect(),
                                                   LuminousBlur::sigmaForRadius(LuminousGlassBlur::radius),
                                                   devicePixelRatio);
            // The scene rectangles can overlap while the surface, mapped into the backdrop, leaves
            // nothing to capture; the surface then counts as having no backdrop.
            if (geometry.textureSize.isEmpty())
                backdrop = nullptr;
        }
        if (backdrop) {
            overlays = findOverlays(backdrop, geometry, sceneRect);
            live = onScreen(sceneRect);
        }
    }
    const bool drawing = LuminousGlassBlur::draws(m_requested, api, backdrop != nullptr, shown);

    // Compared before the members below are overwritten. Becoming live counts as a change too,
    // because signals were held back while the surface was not live.
    const bool behindMoves = backdrop != m_backdrop || !(geometry == m_geometry) || overlays != m_overlays
                             || (live && !m_live);
    if (backdrop != m_backdrop) {
        disconnect(m_contentWatch);
        m_contentWatch = {};
        if (backdrop) {
            // The false argument asks for an existing attached object without creating one.
            auto* attached = qobject_cast<LuminousBackdropAttached*>(
                qmlAttachedPropertiesObject<LuminousBackdrop>(backdrop, false));
            if (attached)
                m_contentWatch = connect(attached, &LuminousBackdropAttached::contentChanged, this,
                                         &LuminousBackdropTracker::backdropDrew);
        }
    }
    if (backdrop != m_backdrop || !(geometry == m_geometry) || devicePixelRatio != m_devicePixelRatio) {
        m_backdrop = backdrop;
        m_geometry = geometry;
        m_devicePixelRatio = devicePixelRatio;
        emit geometryChanged();
    }
    if (overlays != m_overlays) {
        m_overlays = overlays;
        m_overlayList.clear();
        // m_overlays is kept for comparing with the next pass; this list holds the same values as
        // maps that QML can read.
        for (const Overlay& overlay : std::as_const(m_overlays)) {
            m_overlayList.append(QVariantMap{
                {QStringLiteral("item"), QVariant::fromValue(overlay.item.data())},
                {QStringLiteral("sourceRect"), overlay.sourceRect},
                {QStringLiteral("x"), overlay.placed.x()},
                {QStringLiteral("y"), overlay.placed.y()},
                {QStringLiteral("width"), overlay.placed.width()},
                {QStringLiteral("height"), overlay.placed.height()},
                {QStringLiteral("textureSize"), overlay.textureSize},
            });
        }
        emit overlaysChanged();
    }
    if (live != m_live) {
        m_live = live;
        emit liveChanged();
    }
    if (drawing != m_drawing) {
        m_drawing = drawing;
        emit drawingChanged();
    }
    // Sent last, so that a listener taking the textures again reads the new geometry, overlays and
    // flags together.
    if (behindMoves && m_live)
        emit behindChanged();
}

QList<QQuickItem*> LuminousBackdropTracker::declaredBehind(int role, const QRectF& sceneRect) const
{
    QList<QQuickItem*> items;
    const QList<LuminousBackdropAttached*> declared = LuminousBackdropAttached::all();
    for (const LuminousBackdropAttached* entry : declared) {
        QQuickItem* item = entry->item();
        if (entry->role() != role || !item || item->window() != window() || !item->isVisible())
            continue;
        // Compared in scene coordinates, the one system that items in different branches of the
        // window share.
        if (!item->mapRectToScene(item->boundingRect()).intersects(sceneRect))
            continue;
        if (LuminousBackdrop::drawnBefore(item, this))
            items.append(item);
    }
    return items;
}

QQuickItem* LuminousBackdropTracker::findBackdrop(const QRectF& sceneRect) const
{
    QQuickItem* best = nullptr;
    const QList<QQuickItem*> bases = declaredBehind(LuminousBackdrop::Base, sceneRect);
    for (QQuickItem* item : bases) {
        // Moves on whenever a base is painted later than the best so far, so with two bases in
        // order the upper one wins whichever is listed first.
        if (!best || LuminousBackdrop::drawnBefore(best, item))
            best = item;
    }
    return best;
}

QList<LuminousBackdropTracker::Overlay> LuminousBackdropTracker::findOverlays(
    QQuickItem* backdrop, const LuminousGlassBlur::Geometry& geometry, const QRectF& sceneRect) const
{
    QList<QQuickItem*> items;
    const QList<QQuickItem*> candidates = declaredBehind(LuminousBackdrop::Overlay, sceneRect);
    for (QQuickItem* item : candidates) {
        // An overlay not painted after the base is left out, as the opaque base would cover it.
        if (!LuminousBackdrop::drawnBefore(backdrop, item))
            continue;
        // Bottom first.
        auto at = items.begin();
        // Inserted by walking past the items painted earlier. Items that contain one another have
        // no order, so the comparison does not meet what std::sort requires.
        while (at != items.end() && LuminousBackdrop::drawnBefore(*at, item))
            ++at;
        items.insert(at, item);
    }

    // Each overlay is taken where it falls within the taken part of the backdrop, at the
    // same resolution.
    const double scale = geometry.textureSize.width() / geometry.capture.width();
    QList<Overlay> overlays;
    for (QQuickItem* item : std::as_const(items)) {
        const QRectF inBackdrop = item->mapRectToItem(backdrop, item->boundingRect()).intersected(geometry.capture);
        if (inBackdrop.isEmpty())
            continue;
        Overlay overlay;
        overlay.item = item;
        // The same piece in two systems: sourceRect in the overlay's own coordinates, placed from
        // the capture's corner. With a capture at (54, 54), a piece starting at (60, 54) is placed
        // at (6, 0).
        overlay.sourceRect = backdrop->mapRectToItem(item, inBackdrop);
        overlay.placed = inBackdrop.translated(-geometry.capture.topLeft());
        overlay.textureSize = QSize(texelsFor(inBackdrop.width(), scale), texelsFor(inBackdrop.height(), scale));
        overlays.append(overlay);
    }
    return overlays;
}

bool LuminousBackdropTracker::onScreen(const QRectF& sceneRect) const
{
    // m_window must be set; refresh calls this only while following a window.
    QRectF shown = sceneRect.intersected(QRectF(QPointF(0, 0), m_window->size()));
    double opacity = 1;
    for (const QQuickItem* item = this; item && !shown.isEmpty(); item = item->parentItem()) {
        // Opacity multiplies down the tree, so one ancestor at 0 hides the surface, while two at
        // 0.5 leave 0.25 and it stays live.
        opacity *= item->opacity();
        if (item != this && item->clip())
            shown = shown.intersected(item->mapRectToScene(item->clipRect()));
    }
    return !shown.isEmpty() && opacity > 0;
}
