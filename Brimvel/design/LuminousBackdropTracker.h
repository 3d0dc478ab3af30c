#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSGRendererInterface>
#include <QSize>
#include <QTimer>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The blur of glass surfaces, apart from the items that draw it.
namespace LuminousGlassBlur {

// The longest the frosted picture lags behind a moving backdrop, in milliseconds.
inline constexpr int retakeInterval = 250;

// The blur is the platform material's stand-in: a Gaussian of this radius in points (the
// radius is twice the standard deviation, as for the design's shadows).
inline constexpr double radius = 30;
// The backdrop is taken at a resolution where the blur spans this many texels of standard
// deviation, never finer than the screen's pixels: the blurred image needs no more.
inline constexpr double sigmaTexels = 5;

// Only the GPU path draws the blur; under the software renderer (or before the window
// knows its renderer) glass keeps its flat layers.
bool gpuDraws(QSGRendererInterface::GraphicsApi api);

// Whether a surface draws its blur: it asks for the material, the GPU path is in use, a
// backdrop lies behind it and it shows.
bool draws(bool requested, QSGRendererInterface::GraphicsApi api, bool hasBackdrop, bool shown);

// Where a surface's blur takes the backdrop from, and at what resolution.
struct Geometry {
    QRectF capture;    // the part of the backdrop taken, in its coordinates
    QSize textureSize; // texels of the taken part
    QRectF area;       // the surface inside the taken part, in texture coordinates (0 to 1)
    QSizeF sigma;      // the blur's standard deviation, in texels across and down

    bool operator==(const Geometry&) const = default;
};

// The backdrop around a surface (`surface`, in the backdrop's coordinates) out to the
// blur's reach, grown to whole texels of a grid fixed to the backdrop and kept within its
// bounds (`bounds`), for a standard deviation of `sigma` points on a screen of
// `devicePixelRatio`.
Geometry geometry(const QRectF& surface, const QRectF& bounds, double sigma, double devicePixelRatio);

} // namespace LuminousGlassBlur

// Keeps the blur of one glass surface in step with what lies behind it. Filling the
// surface, it finds the backdrop drawn behind it (the last base declared with
// LuminousBackdrop under it) and the overlays drawn between the two (glass under glass),
// and where the surface falls on them; it looks again at every frame its window draws,
// so the blur follows scrolling and moving surfaces, and not at all while it draws no blur.
class LuminousBackdropTracker : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The surface asks for the blur material (translucent standard or quiet glass).
    Q_PROPERTY(bool requested READ requested WRITE setRequested NOTIFY requestedChanged)
    // The graphics API assumed, as a QSGRendererInterface::GraphicsApi; -1 (the default)
    // takes the window's.
    Q_PROPERTY(int graphicsApi READ graphicsApi WRITE setGraphicsApi NOTIFY graphicsApiChanged)
    Q_PROPERTY(bool drawing READ drawing NOTIFY drawingChanged)
    // The surface is on screen: outside the window or a clipping ancestor, or fully
    // transparent, its blur is not brought up to date.
    Q_PROPERTY(bool live READ live NOTIFY liveChanged)
    Q_PROPERTY(QQuickItem* backdrop READ backdrop NOTIFY geometryChanged)
    Q_PROPERTY(QRectF captureRect READ captureRect NOTIFY geometryChanged)
    Q_PROPERTY(QSize textureSize READ textureSize NOTIFY geometryChanged)
    Q_PROPERTY(QRectF area READ area NOTIFY geometryChanged)
    Q_PROPERTY(QSizeF sigma READ sigma NOTIFY geometryChanged)
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio NOTIFY geometryChanged)
    // The overlays to lay over the backdrop before blurring, bottom first: maps of
    // item, sourceRect (in the item's coordinates), x, y, width, height (in the taken
    // part's coordinates) and textureSize.
    Q_PROPERTY(QVariantList overlays READ overlays NOTIFY overlaysChanged)

public:
    explicit LuminousBackdropTracker(QQuickItem* parent = nullptr);
    ~LuminousBackdropTracker() override;

    bool requested() const { return m_requested; }
    void setRequested(bool requested);
    int graphicsApi() const { return m_graphicsApi; }
    void setGraphicsApi(int api);

    bool drawing() const { return m_drawing; }
    bool live() const { return m_live; }
    QQuickItem* backdrop() const { return m_backdrop; }
    QRectF captureRect() const { return m_geometry.capture; }
    QSize textureSize() const { return m_geometry.textureSize; }
    QRectF area() const { return m_geometry.area; }
    QSizeF sigma() const { return m_geometry.sigma; }
    double devicePixelRatio() const { return m_devicePixelRatio; }
    QVariantList overlays() const { return m_overlayList; }

    // Looks at the surface and what lies behind it now (the tracker also does so at every
    // frame while it may draw).
    Q_INVOKABLE void refresh();

signals:
    void requestedChanged();
    void graphicsApiChanged();
    void drawingChanged();
    void liveChanged();
    void geometryChanged();
    void overlaysChanged();
    // What lies behind changed (the backdrop drew a new frame, or the part taken moved):
    // the blur's textures are to be taken again.
    void behindChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;

private:
    struct Overlay {
        QPointer<QQuickItem> item;
        QRectF sourceRect;
        QRectF placed;
        QSize textureSize;

        bool operator==(const Overlay&) const = default;
    };

    QSGRendererInterface::GraphicsApi effectiveApi() const;
    // The items declared with a LuminousBackdrop role that may lie behind the surface: in
    // its window, shown, overlapping it on screen and drawn before it.
    QList<QQuickItem*> declaredBehind(int role, const QRectF& sceneRect) const;
    QQuickItem* findBackdrop(const QRectF& sceneRect) const;
    QList<Overlay> findOverlays(QQuickItem* backdrop, const LuminousGlassBlur::Geometry& geometry,
                                const QRectF& sceneRect) const;
    bool onScreen(const QRectF& sceneRect) const;
    void watchWindow(QQuickWindow* window);
    void scheduleRefresh();
    void backdropDrew();

    bool m_requested = false;
    int m_graphicsApi = -1;
    bool m_drawing = false;
    bool m_refreshPending = false;
    bool m_live = false;
    QPointer<QQuickItem> m_backdrop;
    LuminousGlassBlur::Geometry m_geometry;
    double m_devicePixelRatio = 1;
    QList<Overlay> m_overlays;
    QVariantList m_overlayList;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameWatch;
    QMetaObject::Connection m_rendererWatch;
    QMetaObject::Connection m_contentWatch;
    // The backdrop's new frames are taken at most this often: blurred by 15 points, a
    // frame of the swaying ribbons changes the frosted picture by next to nothing, and
    // each retake costs the window a frame of its own.
    QTimer m_retake;
    bool m_retakePending = false;
};
