// Built into both the offscreen tests (software renderer) and the tests on a virtual
// display (OpenGL): glass over an even backdrop shows exactly the glass mix in either.
#include "QmlFixture.h"

#include "design/LuminousBackdropTracker.h"
#include "design/LuminousEnums.h"
#include "design/LuminousPalette.h"

#include <QColor>
#include <QImage>
#include <QTest>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

struct EvenCase {
    LuminousFamily family;
    GlassProminence prominence;
    LuminousRGB background;
};

void PrintTo(const EvenCase& c, std::ostream* os)
{
    *os << "family " << int(c.family) << " prominence " << int(c.prominence);
}

class GlassOverAnEvenBackdrop : public QmlFixture, public testing::WithParamInterface<EvenCase> {};

// Whatever the renderer, the blur of an even colour is that colour: the surface shows the
// glass mix over it right up to its edges, and the blur is drawn exactly where the GPU
// path is in use.
TEST_P(GlassOverAnEvenBackdrop, ShowsTheGlassMixUpToItsEdges)
{
    const EvenCase& c = GetParam();
    load(uR"(Item {
        width: 400; height: 300
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(%1, %2, %3, 1)
            LuminousBackdrop.role: LuminousBackdrop.Base
        }
        LuminousGlass { objectName: "card"; x: 60; y: 50; width: 240; height: 160; cornerRadius: 24
            prominence: %4; family: %5 }
    })"_s.arg(c.background.r).arg(c.background.g).arg(c.background.b).arg(int(c.prominence)).arg(int(c.family)),
         400, 300);
    QQuickItem* material = find(u"card"_s)->findChild<QQuickItem*>(u"glassMaterial"_s);
    ASSERT_NE(material, nullptr);
    const bool gpu = LuminousGlassBlur::gpuDraws(window->rendererInterface()->graphicsApi());
    const bool blurs = gpu && c.prominence != GlassProminence::light;
    EXPECT_TRUE(QTest::qWaitFor([&] { return material->property("drawn").toBool() == blurs; }, 2000));
    EXPECT_EQ(material->findChild<QQuickItem*>(u"glassBlurEffect"_s) != nullptr, blurs);

    const QImage image = grab();
    const LuminousRGB expected = LuminousPalette::glass(c.family, c.prominence, c.background);
    // The middle, a few points inside each side (clear of the rim) and inside a corner.
    const QList<QPoint> points{{180, 130}, {63, 130}, {296, 130}, {180, 53}, {180, 206}, {70, 60}, {290, 200}};
    for (const QPoint& point : points) {
        const QColor pixel = image.pixelColor(point * image.devicePixelRatio());
        EXPECT_NEAR(pixel.redF(), expected.r, 2.5 / 255) << point.x() << "," << point.y();
        EXPECT_NEAR(pixel.greenF(), expected.g, 2.5 / 255) << point.x() << "," << point.y();
        EXPECT_NEAR(pixel.blueF(), expected.b, 2.5 / 255) << point.x() << "," << point.y();
    }
}

INSTANTIATE_TEST_SUITE_P(
    LuminousGlass, GlassOverAnEvenBackdrop,
    testing::Values(EvenCase{LuminousFamily::smartCare, GlassProminence::standard, {0.2, 0.1, 0.45}},
                    EvenCase{LuminousFamily::speed, GlassProminence::quiet, {0.9, 0.6, 0.1}},
                    EvenCase{LuminousFamily::cleanup, GlassProminence::light, {0.1, 0.5, 0.3}}));

} // namespace
