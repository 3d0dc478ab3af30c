// Built into both the offscreen tests (software renderer) and the tests on a virtual
// display (OpenGL): glass over an even backdrop shows exactly the glass mix in either.
#include "GlassMix.h"
#include "QmlFixture.h"

#include "design/LuminousBackdropTracker.h"
#include "design/LuminousEnums.h"
#include "design/LuminousPalette.h"

#include "Waits.h"

#include <QImage>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

class GlassOverAnEvenBackdrop : public QmlFixture, public testing::WithParamInterface<GlassOverColour> {};

// Whatever the renderer, the blur of an even colour is that colour: the surface shows the
// glass mix over it right up to its edges, and the blur is drawn exactly where the GPU
// path is in use.
TEST_P(GlassOverAnEvenBackdrop, ShowsTheGlassMixUpToItsEdges)
{
    const GlassOverColour& c = GetParam();
    load(uR"(Item {
        width: 400; height: 300
        Rectangle {
            anchors.fill: parent
            color: %1
            LuminousBackdrop.role: LuminousBackdrop.Base
        }
        LuminousGlass { objectName: "card"; x: 60; y: 50; width: 240; height: 160; cornerRadius: 24
            prominence: %2; family: %3 }
    })"_s.arg(c.backgroundQml()).arg(int(c.prominence)).arg(int(c.family)),
         400, 300);
    QQuickItem* material = find(u"card"_s)->findChild<QQuickItem*>(u"glassMaterial"_s);
    ASSERT_NE(material, nullptr);
    const bool gpu = LuminousGlassBlur::gpuDraws(window->rendererInterface()->graphicsApi());
    const bool blurs = gpu && c.prominence != GlassProminence::light;
    EXPECT_TRUE(QTest::qWaitFor([&] { return material->property("drawn").toBool() == blurs; }, Waits::patient));
    EXPECT_EQ(material->findChild<QQuickItem*>(u"glassBlurEffect"_s) != nullptr, blurs);

    const QImage image = grab();
    const LuminousRGB expected = LuminousPalette::glass(c.family, c.prominence, c.background);
    // The middle, a few points inside each side (clear of the rim) and inside a corner.
    const QList<QPoint> points{{180, 130}, {63, 130}, {296, 130}, {180, 53}, {180, 206}, {70, 60}, {290, 200}};
    for (const QPoint& point : points)
        expectPixelShows(image, point, expected);
}

INSTANTIATE_TEST_SUITE_P(
    LuminousGlass, GlassOverAnEvenBackdrop,
    testing::Values(GlassOverColour{LuminousFamily::smartCare, GlassProminence::standard, {0.2, 0.1, 0.45}},
                    GlassOverColour{LuminousFamily::speed, GlassProminence::quiet, {0.9, 0.6, 0.1}},
                    GlassOverColour{LuminousFamily::cleanup, GlassProminence::light, {0.1, 0.5, 0.3}}));

} // namespace
