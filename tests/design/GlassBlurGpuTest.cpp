// The glass blur as the GPU path draws it (run on a virtual display, with OpenGL).
#include "GlassMix.h"
#include "QmlFixture.h"

#include "design/LuminousBackdropTracker.h"
#include "design/LuminousBlur.h"
#include "design/LuminousEnums.h"
#include "design/LuminousPalette.h"

#include "Waits.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QTest>

#include <cmath>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LuminousFamily family = LuminousFamily::protection;
constexpr GlassProminence prominence = GlassProminence::standard;

// The backdrop: white before the edge at 400 (left of it, or above it), black after it.
QString edgeBackdrop(bool across)
{
    return uR"(Item {
        objectName: "backdrop"
        anchors.fill: parent
        LuminousBackdrop.role: LuminousBackdrop.Base
        property bool swapped: false
        // A base backdrop says when what it draws changes, as the scene does.
        onSwappedChanged: LuminousBackdrop.markChanged()
        Rectangle { anchors.fill: parent; color: parent.swapped ? "white" : "black" }
        Rectangle {
            x: 0; y: 0
            width: %1; height: %2
            color: parent.swapped ? "black" : "white"
        }
    })"_s.arg(across ? u"400"_s : u"parent.width"_s, across ? u"parent.height"_s : u"400"_s);
}

class GlassBlurOnTheGpu : public QmlFixture {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        ASSERT_TRUE(LuminousGlassBlur::gpuDraws(window->rendererInterface()->graphicsApi()))
            << "not on the GPU path: run on a display with OpenGL";
    }

    void waitUntilDrawn(const QString& glass)
    {
        QQuickItem* material = find(glass)->findChild<QQuickItem*>(u"glassMaterial"_s);
        ASSERT_NE(material, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([material] { return material->property("drawn").toBool(); }, Waits::patient));
    }

    // A glass surface "card" over the edge backdrop, once its blur has drawn.
    void loadCardOverEdge(bool across, QRect card, int cornerRadius)
    {
        load(uR"(Item {
            width: 800; height: 800
            %1
            LuminousGlass { objectName: "card"; x: %2; y: %3; width: %4; height: %5; cornerRadius: %6
                prominence: GlassProminence.standard; family: LuminousFamily.protection }
        })"_s.arg(edgeBackdrop(across))
                 .arg(card.x())
                 .arg(card.y())
                 .arg(card.width())
                 .arg(card.height())
                 .arg(cornerRadius),
             800, 800);
        waitUntilDrawn(u"card"_s);
    }

    // What lay behind the surface at a pixel, read back through the glass mix (which is
    // the same affine map of the background for every channel's darkening and tint).
    static double behind(const QImage& image, QPoint point)
    {
        const LuminousRGB black = LuminousPalette::glass(family, prominence, {0, 0, 0});
        const LuminousRGB white = LuminousPalette::glass(family, prominence, {1, 1, 1});
        const QColor pixel = image.pixelColor(point * image.devicePixelRatio());
        const double r = (pixel.redF() - black.r) / (white.r - black.r);
        const double g = (pixel.greenF() - black.g) / (white.g - black.g);
        const double b = (pixel.blueF() - black.b) / (white.b - black.b);
        return (r + g + b) / 3;
    }

    static double sigma() { return LuminousBlur::sigmaForRadius(LuminousGlassBlur::radius); }

    // A Gaussian blur of the edge, at a pixel whose centre lies `distance` points before
    // it (on the white side; negative on the black side).
    static double blurredEdge(double distance) { return 0.5 * std::erfc(-distance / (sigma() * std::sqrt(2.0))); }

    // How far a pixel may be off: the backdrop is taken in texels of sigma / sigmaTexels
    // points, which puts a sharp edge on the nearest texel boundary (up to half a texel
    // away), and read back through 8-bit channels.
    static double edgeTolerance(double distance)
    {
        const double texel = sigma() / LuminousGlassBlur::sigmaTexels;
        const double slope = std::exp(-distance * distance / (2 * sigma() * sigma())) / (sigma() * std::sqrt(2 * M_PI));
        return 0.5 * texel * slope + 0.012;
    }
};

struct EdgeCase {
    bool across;  // the edge is vertical (blurred across) or horizontal (blurred down)
    int offset;   // where the surface starts before the edge
};

void PrintTo(const EdgeCase& c, std::ostream* os)
{
    *os << (c.across ? "across" : "down") << ", surface " << c.offset << " before the edge";
}

class GlassBlurOfAnEdge : public GlassBlurOnTheGpu, public testing::WithParamInterface<EdgeCase> {};

// The surface shows the backdrop blurred by a Gaussian of the material's radius, in place
// (no shift, no mirroring), whatever part of the surface the edge crosses.
TEST_P(GlassBlurOfAnEdge, IsAGaussianOfTheBackdropInPlace)
{
    const EdgeCase& c = GetParam();
    const int start = 400 - c.offset;
    loadCardOverEdge(c.across, c.across ? QRect(start, 250, 300, 300) : QRect(250, start, 300, 300), 20);
    const QImage image = grab();
    for (const int distance : {-60, -30, -22, -15, -5, 0, 5, 15, 22, 30, 60}) {
        // The pixel whose far side lies `distance` before the edge; its centre is half a
        // pixel further back.
        const int along = 400 - distance - 1;
        const QPoint point = c.across ? QPoint(along, 400) : QPoint(400, along);
        EXPECT_NEAR(behind(image, point), blurredEdge(distance + 0.5), edgeTolerance(distance + 0.5))
            << "at " << distance;
    }
}

INSTANTIATE_TEST_SUITE_P(LuminousGlass, GlassBlurOfAnEdge,
                         testing::Values(EdgeCase{true, 100}, EdgeCase{true, 211}, EdgeCase{false, 100},
                                         EdgeCase{false, 211}));

TEST_F(GlassBlurOnTheGpu, TheBlurStaysInsideTheRoundedCorners)
{
    // The surface's top left corner sits on the edge: just outside the rounded corner the
    // black backdrop shows unblurred.
    loadCardOverEdge(true, QRect(400, 300, 200, 200), 30);
    const QImage image = grab();
    const QColor corner = image.pixelColor(QPoint(402, 302) * image.devicePixelRatio());
    EXPECT_LT(corner.valueF(), 1.5 / 255);
    // Just inside the corner's curve, the blurred edge (about half white) shows through.
    EXPECT_NEAR(behind(image, QPoint(412, 312)), blurredEdge(-12.5), edgeTolerance(-12.5));
}

TEST_F(GlassBlurOnTheGpu, TheBlurFollowsTheSurfaceAndTheBackdrop)
{
    loadCardOverEdge(true, QRect(300, 250, 300, 300), 20);
    EXPECT_NEAR(behind(grab(), QPoint(384, 400)), blurredEdge(15.5), edgeTolerance(15.5));

    // Moved, the surface still shows the edge where it is on the backdrop.
    find(u"card"_s)->setX(350);
    EXPECT_NEAR(behind(grab(), QPoint(384, 400)), blurredEdge(15.5), edgeTolerance(15.5));
    EXPECT_NEAR(behind(grab(), QPoint(414, 400)), blurredEdge(-14.5), edgeTolerance(-14.5));

    // When the backdrop changes, so does its blur (taken again within a quarter second).
    find(u"backdrop"_s)->setProperty("swapped", true);
    const double swappedEdge = 1 - blurredEdge(15.5);
    const bool followed = QTest::qWaitFor(
        [&] { return std::abs(behind(grab(), QPoint(384, 400)) - swappedEdge) <= edgeTolerance(15.5); }, Waits::patient);
    EXPECT_TRUE(followed);
    EXPECT_NEAR(behind(grab(), QPoint(384, 400)), swappedEdge, edgeTolerance(15.5));

    // When it goes, the surface is back to its flat layers over the window's white.
    delete find(u"backdrop"_s);
    QQuickItem* material = find(u"card"_s)->findChild<QQuickItem*>(u"glassMaterial"_s);
    EXPECT_TRUE(QTest::qWaitFor([material] { return !material->property("drawn").toBool(); }, Waits::patient));
    EXPECT_NEAR(behind(grab(), QPoint(384, 400)), 1, 2.0 / 255 / 0.4);
}

TEST_F(GlassBlurOnTheGpu, APausedWindowStopsDrawing)
{
    // Keeping the blur in step costs no frame of its own: once the paused backdrop has
    // drawn, the window rests.
    load(uR"(Item {
        width: 600; height: 400
        Luminous.paused: true
        LuminousScene { anchors.fill: parent }
        LuminousGlass { objectName: "card"; x: 100; y: 100; width: 300; height: 150 }
    })"_s,
         600, 400);
    waitUntilDrawn(u"card"_s);
    int frames = 0;
    const QMetaObject::Connection counting =
        QObject::connect(window.get(), &QQuickWindow::afterAnimating, [&frames] { ++frames; });
    // A loaded machine may deliver a late expose or two; a window that keeps drawing
    // never goes quiet at all.
    bool rested = false;
    for (int attempt = 0; attempt < 10 && !rested; ++attempt) {
        frames = 0;
        QTest::qWait(300);
        rested = frames == 0;
    }
    ASSERT_TRUE(rested) << "the paused window kept drawing";
    frames = 0;
    QTest::qWait(600);
    QObject::disconnect(counting);
    EXPECT_EQ(frames, 0);
}

TEST_F(GlassBlurOnTheGpu, GlassOverGlassFrostsTheGlassBeneath)
{
    // Over an even backdrop, a standard surface inside a light one shows the standard mix
    // over the light mix over the backdrop: the light glass is part of what it blurs.
    const LuminousRGB background{0.25, 0.3, 0.6};
    load(uR"(Item {
        width: 800; height: 600
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(%1, %2, %3, 1)
            LuminousBackdrop.role: LuminousBackdrop.Base
        }
        LuminousGlass {
            x: 50; y: 50; width: 600; height: 450
            prominence: GlassProminence.light; family: LuminousFamily.protection
            Item {
                LuminousGlass { objectName: "inner"; x: 80; y: 80; width: 300; height: 200
                    prominence: GlassProminence.standard; family: LuminousFamily.protection }
            }
        }
    })"_s.arg(background.r).arg(background.g).arg(background.b),
         800, 600);
    waitUntilDrawn(u"inner"_s);
    const QImage image = grab();
    const LuminousRGB light = LuminousPalette::glass(family, GlassProminence::light, background);
    const LuminousRGB expected = LuminousPalette::glass(family, prominence, light);
    // The inner surface lies at 50 + 80 = 130 plus the light surface's padding.
    const QQuickItem* inner = find(u"inner"_s);
    const QPointF topLeft = inner->mapToScene(QPointF(0, 0));
    for (const QPointF at : {QPointF(150, 100), QPointF(4, 100), QPointF(296, 100), QPointF(150, 196)})
        expectPixelShows(image, (topLeft + at).toPoint(), expected);
}

// Software OpenGL turns the blur into machine code the first time it draws it; the scene
// has it drawn once, all but invisibly, over its first frames, and takes it away again.
TEST_F(GlassBlurOnTheGpu, TheSceneDrawsTheBlurOnceOverItsFirstFramesAndTakesItAway)
{
    load(uR"(Item {
        width: 600; height: 400
        Luminous.paused: true
        LuminousScene { objectName: "scene"; anchors.fill: parent }
    })"_s,
         600, 400);
    QPointer<QQuickItem> pieces;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pieces = root->findChild<QQuickItem*>(u"sceneWarmUp"_s);
            return !pieces.isNull();
        },
        Waits::patient))
        << "no warm-up drawn";
    EXPECT_EQ(pieces->parentItem(), root) << "beside the scene, where glass finds it behind";
    EXPECT_LT(pieces->opacity(), 0.02);

    auto* tracker = pieces->findChild<LuminousBackdropTracker*>(u"glassBlurTracker"_s);
    ASSERT_NE(tracker, nullptr);
    bool drew = tracker->drawing();
    QObject::connect(tracker, &LuminousBackdropTracker::drawingChanged, tracker,
                     [&drew, tracker] { drew = drew || tracker->drawing(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return pieces.isNull(); }, Waits::patient)) << "the warm-up stayed";
    EXPECT_TRUE(drew) << "the warm-up never drew the blur";
    EXPECT_EQ(root->findChild<QQuickItem*>(u"sceneWarmUp"_s), nullptr);

    // Another scene in the same window later does the same, once.
    QQuickItem* scene = find(u"scene"_s);
    scene->setVisible(false);
    scene->setVisible(true);
    QTest::qWait(300);
    EXPECT_EQ(root->findChild<QQuickItem*>(u"sceneWarmUp"_s), nullptr) << "a scene warms up only once";
}

} // namespace
