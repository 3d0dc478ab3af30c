/*
 * Checks when glass draws its blur, which part of the backdrop it takes, and how it keeps up with
 * changes. The first tests call the decision, the geometry and the drawing order directly. The
 * others load QML on the software renderer and tell the surface's tracker that it runs on OpenGL,
 * so they read the tracker's and material's properties and not pixels. A change shows in those
 * properties only after a further frame, so each step changes the scene, waits, and then reads.
 */
#include "QmlFixture.h"

#include "design/LuminousAccessibility.h"
#include "design/LuminousBackdrop.h"
#include "design/LuminousBackdropTracker.h"
#include "design/LuminousBlur.h"

#include "Waits.h"

#include <QTest>

#include <cmath>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

using Api = QSGRendererInterface::GraphicsApi;

// The first four fields are the inputs of the decision, the last is the answer expected.
struct DecisionCase {
    bool requested;
    Api api;
    bool hasBackdrop;
    bool shown;
    bool draws;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of DecisionCase. It
// names the inputs of a failing case; the assertion itself shows the expected answer.
void PrintTo(const DecisionCase& c, std::ostream* os)
{
    *os << "requested " << c.requested << " api " << int(c.api) << " backdrop " << c.hasBackdrop << " shown "
        << c.shown;
}

class GlassBlurDecision : public testing::TestWithParam<DecisionCase> {};

TEST_P(GlassBlurDecision, OnlyTheGpuPathDrawsTheBlurOfAShownSurfaceOverABackdrop)
{
    const DecisionCase& c = GetParam();
    EXPECT_EQ(LuminousGlassBlur::draws(c.requested, c.api, c.hasBackdrop, c.shown), c.draws);
}

// The first two rows draw. Each later row changes one input of the OpenGL row, so a failure points
// at the condition that was lost.
INSTANTIATE_TEST_SUITE_P(
    LuminousGlassBlur, GlassBlurDecision,
    testing::Values(DecisionCase{true, Api::OpenGL, true, true, true}, DecisionCase{true, Api::Vulkan, true, true, true},
                    DecisionCase{true, Api::Software, true, true, false},
                    DecisionCase{true, Api::Unknown, true, true, false},
                    DecisionCase{true, Api::OpenVG, true, true, false},
                    DecisionCase{false, Api::OpenGL, true, true, false},
                    DecisionCase{true, Api::OpenGL, false, true, false},
                    DecisionCase{true, Api::OpenGL, true, false, false}));

TEST(LuminousGlassBlur, TakesTheBackdropOutToTheBlursReachWithinItsBounds)
{
    const double sigma = LuminousBlur::sigmaForRadius(LuminousGlassBlur::radius);
    // Beyond three standard deviations a Gaussian has almost no weight left, so the backdrop
    // further out cannot visibly change the blur.
    const double reach = 3 * sigma;
    const QRectF bounds(0, 0, 1200, 800);
    // Well inside the backdrop: the surface and the blur's reach on every side, grown to
    // whole texels of the backdrop's grid.
    const QRectF surface(200, 151, 260, 150);
    // The last argument is the number of screen pixels per point; it matters only when the blur is
    // weak enough to need texels that small.
    const LuminousGlassBlur::Geometry inside = LuminousGlassBlur::geometry(surface, bounds, sigma, 2);
    const QRectF reached = surface.adjusted(-reach, -reach, reach, reach);
    const double texelWidth = inside.capture.width() / inside.textureSize.width();
    const double texelHeight = inside.capture.height() / inside.textureSize.height();
    EXPECT_TRUE(inside.capture.contains(reached));
    // Together with the containment above, a gap of less than one texel on each side means the
    // part was rounded outwards and no further than the grid requires.
    EXPECT_LT(reached.left() - inside.capture.left(), texelWidth);
    EXPECT_LT(inside.capture.right() - reached.right(), texelWidth);
    EXPECT_LT(reached.top() - inside.capture.top(), texelHeight);
    EXPECT_LT(inside.capture.bottom() - reached.bottom(), texelHeight);
    // The area is the surface as fractions of the part taken, from 0 to 1. Scaled by the capture's
    // size and moved by its origin, it must give back the surface exactly, or the blur would
    // appear shifted or stretched.
    EXPECT_DOUBLE_EQ(inside.area.x() * inside.capture.width() + inside.capture.x(), surface.x());
    EXPECT_DOUBLE_EQ(inside.area.width() * inside.capture.width(), surface.width());
    EXPECT_DOUBLE_EQ(inside.area.y() * inside.capture.height() + inside.capture.y(), surface.y());
    EXPECT_DOUBLE_EQ(inside.area.height() * inside.capture.height(), surface.height());
    // The resolution follows the blur, not the screen: sigmaTexels per standard deviation.
    EXPECT_DOUBLE_EQ(texelWidth, sigma / LuminousGlassBlur::sigmaTexels);
    EXPECT_DOUBLE_EQ(texelHeight, sigma / LuminousGlassBlur::sigmaTexels);
    // This sigma is counted in texels, not points, since the blur runs on the texture.
    EXPECT_DOUBLE_EQ(inside.sigma.width(), LuminousGlassBlur::sigmaTexels);
    EXPECT_DOUBLE_EQ(inside.sigma.height(), LuminousGlassBlur::sigmaTexels);

    // Moved by a fraction of a texel, the surface takes the backdrop on the same grid.
    const LuminousGlassBlur::Geometry moved = LuminousGlassBlur::geometry(surface.translated(1.25, 0.5), bounds, sigma, 2);
    // The grid is fixed to the backdrop and not to the surface, so every edge lies a whole number
    // of texels from the backdrop's origin. If it moved along with the surface, the same detail
    // would fall differently into texels at each step and the blur would shimmer.
    for (const double edge : {moved.capture.left(), moved.capture.right(), moved.capture.top(), moved.capture.bottom()}) {
        const double texels = edge / texelWidth;
        EXPECT_NEAR(texels, std::round(texels), 1e-9) << edge;
    }

    // At the backdrop's corner the part taken stops at its edges.
    const LuminousGlassBlur::Geometry corner = LuminousGlassBlur::geometry(QRectF(10, 5, 100, 60), bounds, sigma, 2);
    // Cut off at the backdrop's edge, the part starts at 0 and no longer a full reach before the
    // surface. The area has to be measured from this new origin, which still puts the surface at
    // 10 and 5.
    EXPECT_EQ(corner.capture.topLeft(), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(corner.area.x() * corner.capture.width(), 10);
    EXPECT_DOUBLE_EQ(corner.area.y() * corner.capture.height(), 5);
    // …and at its far edges too, whatever the grid.
    const LuminousGlassBlur::Geometry far = LuminousGlassBlur::geometry(QRectF(1150, 760, 40, 30), bounds, sigma, 2);
    // The surface ends at 1190 and 790, only 10 points before the edges. Here the bounds win over
    // the grid: rounding outwards to a whole texel must not take anything from outside the
    // backdrop.
    EXPECT_DOUBLE_EQ(far.capture.right(), 1200);
    EXPECT_DOUBLE_EQ(far.capture.bottom(), 800);

    // A weak blur is never taken finer than the screen's pixels.
    const LuminousGlassBlur::Geometry weak = LuminousGlassBlur::geometry(QRectF(200, 150, 260, 150), bounds, 1, 2);
    // With a sigma of 1 the reach is 3 points on each side: 200 - 3 = 197 and 260 + 6 = 266
    // across, 150 - 3 = 147 and 150 + 6 = 156 down. At 2 pixels per point this gives 532 by 312
    // texels.
    EXPECT_EQ(weak.capture, QRectF(197, 147, 266, 156));
    EXPECT_EQ(weak.textureSize, QSize(2 * 266, 2 * 156));

    // A surface off the backdrop takes nothing.
    EXPECT_TRUE(LuminousGlassBlur::geometry(QRectF(2000, 0, 50, 50), bounds, sigma, 2).textureSize.isEmpty());
}

TEST(LuminousBackdrop, OrdersItemsAsTheyAreDrawn)
{
    // The root comes first so that it is destroyed last. Each child then leaves its parent before
    // the parent goes, which would otherwise try to delete an item that lives on the stack.
    QQuickItem root;
    QQuickItem first(&root);
    QQuickItem second(&root);
    QQuickItem inFirst(&first);
    QQuickItem inSecond(&second);
    // The two items have different parents, so their order comes from first and second, the
    // ancestors that are siblings.
    EXPECT_TRUE(LuminousBackdrop::drawnBefore(&inFirst, &inSecond));
    EXPECT_FALSE(LuminousBackdrop::drawnBefore(&inSecond, &inFirst));
    // Neither an item and what it contains, nor an item and itself, are ordered.
    EXPECT_FALSE(LuminousBackdrop::drawnBefore(&first, &inFirst));
    EXPECT_FALSE(LuminousBackdrop::drawnBefore(&inFirst, &first));
    EXPECT_FALSE(LuminousBackdrop::drawnBefore(&first, &first));
    // A higher z draws later, whatever the order of the children.
    first.setZ(1);
    // Raising first carries everything inside it along, so inFirst now comes after inSecond
    // although its own z is unchanged.
    EXPECT_TRUE(LuminousBackdrop::drawnBefore(&inSecond, &inFirst));
    // Without a common ancestor there is no order to compare, and the answer is false.
    QQuickItem elsewhere;
    EXPECT_FALSE(LuminousBackdrop::drawnBefore(&elsewhere, &inFirst));
}

// Loads a scene and looks up the parts inside a glass surface by object name. Tests call assumeGpu
// after loading and nextFrame after each change, before they read the tracker.
class GlassBlur : public QmlFixture {
protected:
    QQuickItem* tracker(const QString& glass) const
    {
        QQuickItem* item = find(glass);
        // A misspelt name is reported here by name, which is easier to trace than a null tracker
        // further on.
        EXPECT_NE(item, nullptr) << "no item named " << glass.toStdString();
        return item ? item->findChild<QQuickItem*>(u"glassBlurTracker"_s) : nullptr;
    }
    QQuickItem* material(const QString& glass) const { return find(glass)->findChild<QQuickItem*>(u"glassMaterial"_s); }
    // Lets the tracker assume the GPU path, as under a desktop's OpenGL.
    void assumeGpu(const QString& glass)
    {
        // Only the tracker's idea of the renderer changes. The window still draws in software, so
        // this shows what the tracker decides and not how the blur looks.
        tracker(glass)->setProperty("graphicsApi", int(Api::OpenGL));
        nextFrame();
    }
    // Waits until the window has drawn one more frame.
    void nextFrame()
    {
        bool drawn = false;
        // Connected before the frame is requested, so that it cannot be missed. The signal arrives
        // on the GUI thread, so a plain bool is enough.
        const QMetaObject::Connection watch =
            QObject::connect(window.get(), &QQuickWindow::afterAnimating, [&drawn] { drawn = true; });
        // A window in which nothing changes may draw no frame by itself, and the wait would then
        // run out.
        window->requestUpdate();
        EXPECT_TRUE(QTest::qWaitFor([&drawn] { return drawn; }, Waits::patient)) << "the window drew no frame";
        // The lambda refers to a local variable, so it must not outlive this call.
        QObject::disconnect(watch);
    }
    QRectF capture(const QString& glass) const { return tracker(glass)->property("captureRect").toRectF(); }
    // Where the blur lays the surface on the backdrop, in the backdrop's coordinates.
    QRectF placed(const QString& glass) const
    {
        // Turns the area's fractions back into points. A part taken from x 60 with a width of 400
        // and an area x of 0.1 puts the surface at 60 + 0.1 * 400 = 100.
        const QRectF taken = capture(glass);
        const QRectF area = tracker(glass)->property("area").toRectF();
        return {taken.x() + area.x() * taken.width(), taken.y() + area.y() * taken.height(), area.width() * taken.width(),
                area.height() * taken.height()};
    }
    // True while the material shows the blur, false while the surface has only its flat layers.
    bool drawn(const QString& glass) const { return material(glass)->property("drawn").toBool(); }
};

// The scene is declared before the card and so is drawn behind it, which makes it the card's
// backdrop. Tests repeat the card's position and size as numbers, so change them together.
const QString sceneWithCard = uR"(Item {
    width: 800; height: 600
    LuminousScene { objectName: "scene"; anchors.fill: parent; fixedPhase: 0.2 }
    LuminousGlass { objectName: "card"; x: 100; y: 120; width: 260; height: 150 }
})"_s;

TEST_F(GlassBlur, TheSoftwareRendererKeepsTheFlatLayers)
{
    load(sceneWithCard);
    // The rest of the test means something only on the software renderer, so it stops here on
    // another one.
    ASSERT_EQ(window->rendererInterface()->graphicsApi(), Api::Software);
    // The surface asks for its material, but the software renderer draws none.
    EXPECT_TRUE(material(u"card"_s)->property("active").toBool());
    EXPECT_FALSE(drawn(u"card"_s));
    // The effect item is not even created, so a surface without blur does not carry a hidden one.
    EXPECT_EQ(material(u"card"_s)->findChild<QQuickItem*>(u"glassBlurEffect"_s), nullptr);
}

TEST_F(GlassBlur, OnTheGpuPathTheBlurTakesTheSceneBehindTheSurface)
{
    load(sceneWithCard);
    assumeGpu(u"card"_s);
    EXPECT_TRUE(drawn(u"card"_s));
    EXPECT_EQ(tracker(u"card"_s)->property("backdrop").value<QQuickItem*>(), find(u"scene"_s));
    const double reach = 3 * LuminousBlur::sigmaForRadius(LuminousGlassBlur::radius);
    EXPECT_TRUE(capture(u"card"_s).contains(QRectF(100, 120, 260, 150).adjusted(-reach, -reach, reach, reach)));
    // A third of the reach is one sigma, so the bound allows one sigma of rounding on each side.
    // Taking the whole 800 point scene would fail here.
    EXPECT_LT(capture(u"card"_s).width(), 260 + 2 * reach + 2 * reach / 3);
    EXPECT_TRUE(tracker(u"card"_s)->property("live").toBool());
}

TEST_F(GlassBlur, TheBlurFollowsAMovingSurface)
{
    load(sceneWithCard);
    assumeGpu(u"card"_s);
    // QRectF compares approximately, so the rounding left by the fractions does not matter.
    EXPECT_EQ(placed(u"card"_s), QRectF(100, 120, 260, 150));
    // Nothing tells the tracker about the move; drawing the next frame has to be enough.
    find(u"card"_s)->setPosition(QPointF(300, 200));
    nextFrame();
    EXPECT_EQ(placed(u"card"_s), QRectF(300, 200, 260, 150));
}

TEST_F(GlassBlur, TheBlurFollowsScrolling)
{
    load(uR"(Item {
        width: 800; height: 600
        LuminousScene { objectName: "scene"; anchors.fill: parent }
        Flickable {
            objectName: "list"
            anchors.fill: parent
            contentHeight: 2000
            LuminousGlass { objectName: "card"; x: 100; y: 300; width: 260; height: 150 }
        }
    })"_s);
    assumeGpu(u"card"_s);
    EXPECT_EQ(placed(u"card"_s), QRectF(100, 300, 260, 150));
    // Scrolling moves the list's content and leaves the card's own x and y alone, so the tracker
    // has to follow its ancestors as well. The card appears at 300 - 120 = 180.
    find(u"list"_s)->setProperty("contentY", 120);
    nextFrame();
    EXPECT_EQ(placed(u"card"_s), QRectF(100, 180, 260, 150));
    EXPECT_TRUE(tracker(u"card"_s)->property("live").toBool());
    // Scrolled out of the clipped view, the blur is no longer brought up to date.
    find(u"list"_s)->setProperty("clip", true);
    // The card now lies from 300 - 900 = -600 to -450, wholly above the view. Clipping is what
    // hides it from the tracker's point of view here, so it is switched on first.
    find(u"list"_s)->setProperty("contentY", 900);
    nextFrame();
    EXPECT_FALSE(tracker(u"card"_s)->property("live").toBool());
}

TEST_F(GlassBlur, ASurfaceSizedLaterStartsItsBlur)
{
    load(uR"(Item {
        width: 800; height: 600
        LuminousScene { anchors.fill: parent }
        LuminousGlass { objectName: "card"; x: 100; y: 120 }
    })"_s);
    assumeGpu(u"card"_s);
    // Without a size there is no surface to blur, even though a backdrop lies behind it.
    EXPECT_FALSE(drawn(u"card"_s));
    find(u"card"_s)->setSize(QSizeF(260, 150));
    nextFrame();
    EXPECT_TRUE(drawn(u"card"_s));
    EXPECT_EQ(placed(u"card"_s), QRectF(100, 120, 260, 150));
}

TEST_F(GlassBlur, TheBlurLetsGoOfABackdropThatGoes)
{
    load(sceneWithCard);
    assumeGpu(u"card"_s);
    ASSERT_TRUE(drawn(u"card"_s));
    // Deleted at once and not hidden first, so the tracker must drop its pointer on its own before
    // it is used again.
    delete find(u"scene"_s);
    nextFrame();
    EXPECT_FALSE(drawn(u"card"_s));
    EXPECT_EQ(tracker(u"card"_s)->property("backdrop").value<QQuickItem*>(), nullptr);
    // A new backdrop behind the surface is taken up at the next frame.
    QQmlComponent component(engine.get());
    // The new scene is added after the card and would be drawn in front of it. A z of -1 puts it
    // behind, where it can serve as a backdrop.
    component.setData("import QtQuick\nimport Brimvel\nLuminousScene { width: 800; height: 600; z: -1 }",
                      QUrl(u"file:///scene.qml"_s));
    auto* scene = qobject_cast<QQuickItem*>(component.create());
    ASSERT_NE(scene, nullptr) << component.errorString().toStdString();
    // The object parent owns the scene and deletes it with the root; the item parent below puts it
    // into the window. One does not imply the other.
    scene->setParent(root);
    scene->setParentItem(root);
    nextFrame();
    EXPECT_TRUE(drawn(u"card"_s));
    EXPECT_EQ(tracker(u"card"_s)->property("backdrop").value<QQuickItem*>(), scene);
}

TEST_F(GlassBlur, NoBlurWithoutABackdropBehindTheSurface)
{
    load(uR"(Item {
        width: 800; height: 600
        LuminousGlass { objectName: "alone"; x: 20; y: 20; width: 200; height: 100 }
        LuminousGlass { objectName: "under"; x: 20; y: 300; width: 200; height: 100 }
        // Drawn after the card: in front of it, not behind.
        LuminousScene { y: 280; width: 800; height: 300; z: 1 }
    })"_s);
    assumeGpu(u"alone"_s);
    assumeGpu(u"under"_s);
    EXPECT_FALSE(drawn(u"alone"_s));
    // This card lies wholly within the scene's area, from 280 to 580, so overlapping is not
    // enough: the backdrop must also be drawn earlier.
    EXPECT_FALSE(drawn(u"under"_s));
    EXPECT_EQ(tracker(u"under"_s)->property("backdrop").value<QQuickItem*>(), nullptr);
}

TEST_F(GlassBlur, HiddenLightAndOpaqueSurfacesDrawNoBlur)
{
    load(uR"(Item {
        width: 800; height: 600
        LuminousScene { anchors.fill: parent }
        LuminousGlass { objectName: "quiet"; x: 20; y: 20; width: 200; height: 100; prominence: GlassProminence.quiet }
        LuminousGlass { objectName: "light"; x: 20; y: 200; width: 200; height: 100; prominence: GlassProminence.light }
    })"_s);
    assumeGpu(u"quiet"_s);
    assumeGpu(u"light"_s);
    // Both surfaces have the same scene behind them and the same assumed renderer, so only their
    // prominence makes the difference.
    EXPECT_TRUE(drawn(u"quiet"_s));
    EXPECT_FALSE(drawn(u"light"_s));

    find(u"quiet"_s)->setVisible(false);
    settle();
    EXPECT_FALSE(drawn(u"quiet"_s));
    // Showing it again must bring the blur back, so hiding may pause the tracker but not end its
    // work.
    find(u"quiet"_s)->setVisible(true);
    settle();
    EXPECT_TRUE(drawn(u"quiet"_s));

    LuminousAccessibility::shared().setReduceTransparency(true);
    settle();
    EXPECT_FALSE(drawn(u"quiet"_s));
    // The settings are shared by the whole process. Transparency is restored before contrast is
    // raised, so the last check depends on contrast alone.
    LuminousAccessibility::shared().setReduceTransparency(false);
    LuminousAccessibility::shared().setIncreasedContrast(true);
    settle();
    EXPECT_FALSE(drawn(u"quiet"_s));
}

TEST_F(GlassBlur, GlassOnGlassFrostsTheGlassBeneathWithTheScene)
{
    load(uR"(Item {
        width: 800; height: 600
        LuminousScene { objectName: "scene"; anchors.fill: parent }
        LuminousGlass {
            objectName: "outer"; x: 40; y: 40; width: 500; height: 300
            prominence: GlassProminence.light
            Item {
                LuminousGlass { objectName: "inner"; x: 30; y: 40; width: 200; height: 60 }
            }
        }
        LuminousGlass { objectName: "beside"; x: 600; y: 40; width: 150; height: 150 }
    })"_s);
    assumeGpu(u"inner"_s);
    // This card starts at 600, past the outer card's right edge at 40 + 500 = 540.
    assumeGpu(u"beside"_s);
    ASSERT_TRUE(drawn(u"inner"_s));
    // The backdrop is still the scene and not the outer card, which is listed separately as an
    // overlay on top of it.
    EXPECT_EQ(tracker(u"inner"_s)->property("backdrop").value<QQuickItem*>(), find(u"scene"_s));
    const QVariantList overlays = tracker(u"inner"_s)->property("overlays").toList();
    ASSERT_EQ(overlays.size(), 1);
    const QVariantMap outer = overlays.first().toMap();
    // The outer card's fill, where it lies in the part of the scene taken.
    QQuickItem* outerFill = outer.value(u"item"_s).value<QQuickItem*>();
    ASSERT_NE(outerFill, nullptr);
    // Only the fill is taken, an item directly inside the outer card. The whole card contains the
    // inner surface, which would then be part of its own blur.
    EXPECT_EQ(outerFill->parentItem(), find(u"outer"_s));
    const QRectF taken = capture(u"inner"_s);
    // This rectangle is relative to the part of the scene taken, and it hides the fixture's method
    // of the same name within this test.
    const QRectF placed(outer.value(u"x"_s).toDouble(), outer.value(u"y"_s).toDouble(),
                        outer.value(u"width"_s).toDouble(), outer.value(u"height"_s).toDouble());
    // Moved by the capture's origin, the overlay is in scene coordinates and covers just the outer
    // card's share of the part taken.
    EXPECT_EQ(placed.translated(taken.topLeft()), QRectF(40, 40, 500, 300).intersected(taken));
    // The source rectangle is the same piece in the outer card's own coordinates, hence the shift
    // by its position of 40 and 40. A piece starting at 40 in the scene starts at 0 in the card.
    EXPECT_EQ(outer.value(u"sourceRect"_s).toRectF(), placed.translated(taken.topLeft()).translated(-40, -40));
    // A card beside the outer one has nothing between it and the scene.
    EXPECT_TRUE(tracker(u"beside"_s)->property("overlays").toList().isEmpty());
}

} // namespace
