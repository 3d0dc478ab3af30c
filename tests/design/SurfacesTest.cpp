/*
 * Checks the glass surfaces, the text scrim and the room scaffold as real QML. Each case loads a
 * small scene through the fixture, finds items by objectName, then reads their properties or grabs
 * pixels, often comparing them with the palette or with the figures of the plain layout rules.
 * Object and property names in the QML are therefore part of what these cases depend on. The
 * accessibility settings are one shared object that is changed while a scene is up; the cases need
 * both settings to be off when they start.
 */
#include "GlassMix.h"
#include "QmlFixture.h"
#include "shell/QuickHelpers.h"

#include "design/LuminousAccessibility.h"
#include "design/LuminousEnums.h"
#include "design/LuminousPalette.h"

#include "Waits.h"

#include <QColor>
#include <QImage>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

class Surfaces : public QmlFixture {};

// The parameter comes in through WithParamInterface because QmlFixture already brings the
// GoogleTest base class; TestWithParam would add a second one.
class GlassLayers : public QmlFixture, public testing::WithParamInterface<GlassOverColour> {};

// The flat layers of translucent glass laid over an opaque colour give exactly the glass
// mix of the palette, under every renderer.
TEST_P(GlassLayers, CompositeToTheGlassMix)
{
    // The enum values go into the QML as plain integers, since the text is put together at run
    // time.
    const GlassOverColour& c = GetParam();
    load(uR"(Rectangle {
        width: 120; height: 80
        color: %1
        LuminousGlassFill { anchors.fill: parent; cornerRadius: 12; prominence: %2; family: %3 }
    })"_s.arg(c.backgroundQml()).arg(int(c.prominence)).arg(int(c.family)),
         120, 80);
    // The centre of the 120 by 80 scene lies clear of the rim and of the rounded corners, so only
    // the flat layers count.
    expectPixelShows(grab(), QPoint(60, 40), LuminousPalette::glass(c.family, c.prominence, c.background));
}

// Over black only the light that the layers add can show, and over white it shows how much they
// hold back. The two mixed colours catch errors in single channels.
INSTANTIATE_TEST_SUITE_P(
    LuminousGlass, GlassLayers,
    testing::Values(GlassOverColour{LuminousFamily::smartCare, GlassProminence::standard, {0, 0, 0}},
                    GlassOverColour{LuminousFamily::cleanup, GlassProminence::light, {1, 1, 1}},
                    GlassOverColour{LuminousFamily::apps, GlassProminence::quiet, {0.4, 0.2, 0.7}},
                    GlassOverColour{LuminousFamily::speed, GlassProminence::light, {0.1, 0.5, 0.3}}));

TEST_F(Surfaces, OpaqueGlassUnderTheAccessibilitySettings)
{
    // The glass names no family itself and takes protection from the item around it, which the
    // colour check at the end relies on.
    load(uR"(Item {
        Luminous.family: LuminousFamily.protection
        LuminousGlass { objectName: "glass"; width: 200; height: 100; prominence: GlassProminence.light }
    })"_s);
    EXPECT_FALSE(find(u"glassOpaqueFill"_s)->isVisible());
    EXPECT_TRUE(find(u"glassTint"_s)->isVisible());

    // The switch has to reach a scene that is already loaded: the opaque fill takes the place of
    // the tint, and the rim stays at its normal 0.14.
    LuminousAccessibility::shared().setReduceTransparency(true);
    EXPECT_TRUE(find(u"glassOpaqueFill"_s)->isVisible());
    EXPECT_FALSE(find(u"glassTint"_s)->isVisible());
    EXPECT_NEAR(find(u"glassRim"_s)->parentItem()->property("rimOpacity").toDouble(), 0.14, 1e-9);

    LuminousAccessibility::shared().setIncreasedContrast(true);
    const LuminousRGB opaque = LuminousPalette::opaqueGlass(LuminousFamily::protection, GlassProminence::light);
    const QColor fill = read(u"glassOpaqueFill"_s, "color").value<QColor>();
    // One step of an 8-bit channel is allowed for rounding.
    EXPECT_NEAR(fill.redF(), opaque.r, 1.0 / 255);
    EXPECT_NEAR(fill.blueF(), opaque.b, 1.0 / 255);
}

// A confirmation over a room where its blur is not drawn (the software renderer here): the
// sheet is opaque, so a list beneath does not show through it and run into its text. The
// same point of the sheet reads the same over a white room and a black one. Before the
// mend its flat layers let the room through (a white room made a lighter sheet).
TEST_F(Surfaces, AConfirmationHidesTheRoomBeneathWhereItsBlurIsNotDrawn)
{
    // The room is the root rectangle itself, so its colour can be changed later while the sheet
    // stays open.
    load(uR"(Rectangle {
        id: page
        objectName: "page"
        width: 500; height: 360
        color: "white"
        Luminous.family: LuminousFamily.cleanup
        LuminousConfirmation {
            objectName: "confirmation"
            title: "Move to Trash?"
            message: "Move 3 files (22.7 MB) to the Trash? You can restore them from Trash if needed."
        }
    })"_s, 500, 360);
    QObject* confirmation = root->findChild<QObject*>(u"confirmation"_s);
    ASSERT_NE(confirmation, nullptr);
    QMetaObject::invokeMethod(confirmation, "open");
    // Opening may take several turns of the event loop, so the sheet is waited for. The point to
    // sample is worked out after settle() and used for both grabs; if the sheet were still moving,
    // they would hit different parts of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QuickHost::findAll(window->contentItem(), u"confirmationSheet"_s, true).size() == 1; },
                                Waits::patient));
    settle();
    QQuickItem* sheet = QuickHost::findAll(window->contentItem(), u"confirmationSheet"_s, true).value(0);
    ASSERT_NE(sheet, nullptr);
    // Confirms the condition this case is about: the blur is not drawn under this renderer.
    EXPECT_FALSE(sheet->findChild<QQuickItem*>(u"glassMaterial"_s)->property("drawn").toBool());
    // Above the title, inside the padding: the sheet's own colour and nothing else.
    const QPoint inside = sheet->mapToScene(QPointF(sheet->width() / 2, 10)).toPoint();
    // The grabbed image is in device pixels and the point in logical ones, hence the factor. At a
    // ratio of 2 the point (250, 100) is pixel (500, 200).
    const QColor overWhite = grab().pixelColor(inside * window->devicePixelRatio());
    root->setProperty("color", QColor(Qt::black));
    const QColor overBlack = grab().pixelColor(inside * window->devicePixelRatio());
    EXPECT_EQ(overWhite.name(), overBlack.name()) << "the room shows through the sheet";
    EXPECT_TRUE(sheet->findChild<QQuickItem*>(u"glassOpaqueFill"_s)->isVisible());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

TEST_F(Surfaces, TheRimIsStrongerUnderIncreasedContrastAndTakesNoClicks)
{
    // The MouseArea is declared before the glass and so lies beneath it. It can count a click only
    // if the glass and its rim let the event pass.
    load(uR"(Item {
        width: 200; height: 100
        property int clicks: 0
        MouseArea { anchors.fill: parent; onClicked: parent.clicks += 1 }
        LuminousGlass { objectName: "glass"; anchors.fill: parent; cornerRadius: 0 }
    })"_s, 200, 100);
    const QQuickItem* rims = find(u"glassRim"_s)->parentItem();
    EXPECT_NEAR(rims->property("rimOpacity").toDouble(), 0.14, 1e-9);
    LuminousAccessibility::shared().setIncreasedContrast(true);
    EXPECT_NEAR(rims->property("rimOpacity").toDouble(), 0.4, 1e-9);
    // A click on the rim itself reaches what lies beneath.
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(0, 50));
    EXPECT_EQ(root->property("clicks").toInt(), 1);
}

TEST_F(Surfaces, LightGlassNeverDrawsTheBlurMaterial)
{
    load(uR"(Column {
        LuminousGlassFill { objectName: "light"; width: 100; height: 60; prominence: GlassProminence.light }
        LuminousGlassFill { objectName: "standard"; width: 100; height: 60; prominence: GlassProminence.standard }
    })"_s);
    // Both fills contain a child called glassMaterial, so each is searched from its own fill. The
    // property read is active, which can be true even where the renderer leaves drawn false.
    EXPECT_FALSE(find(u"light"_s)->findChild<QQuickItem*>(u"glassMaterial"_s)->property("active").toBool());
    EXPECT_TRUE(find(u"standard"_s)->findChild<QQuickItem*>(u"glassMaterial"_s)->property("active").toBool());
}

class Room : public QmlFixture {
protected:
    // Loads a room that fills a window of the given width. The extra text is pasted in as QML, so
    // several properties need semicolons between them. The content item copies the family it
    // inherits into a property that a test can read.
    void loadRoom(int width, const QString& extra)
    {
        load(uR"(RoomScaffold {
            objectName: "room"
            width: %1; height: 700
            title: "Protection"
            subtitle: "2 items need your attention"
            %2
            Item { objectName: "content"; readonly property int family: Luminous.family }
        })"_s.arg(width).arg(extra), width, 700);
    }
};

TEST_F(Room, AtSevenHundredTwentyPointsTheArtworkShowsAndTheHeaderMakesRoom)
{
    loadRoom(720, u"family: LuminousFamily.protection; object: LuminousAsset.shield; subtitleTint: LuminousTextTint.amber"_s);
    QQuickItem* artwork = find(u"roomObject"_s);
    EXPECT_TRUE(artwork->isVisible());
    EXPECT_EQ(artwork->width(), 180);
    EXPECT_EQ(artwork->x(), 720 - 40 - 180);
    EXPECT_EQ(artwork->y(), 12);
    QQuickItem* header = find(u"roomHeader"_s);
    EXPECT_GE(header->height(), 156);
    // 196 is the artwork's 180 plus the gap of 16.
    EXPECT_EQ(find(u"roomTitleBlock"_s)->width(), header->width() - 196);
    // The content starts 20 points below the header: 24 + 156 + 20.
    EXPECT_EQ(find(u"roomContent"_s)->y(), 200);
    EXPECT_EQ(find(u"content"_s)->property("family").toInt(), int(LuminousFamily::protection));
    const QColor subtitle = read(u"roomSubtitle"_s, "color").value<QColor>();
    EXPECT_EQ(subtitle.red(), 247);
    EXPECT_EQ(subtitle.green(), 212);
}

TEST_F(Room, JustUnderSevenHundredTwentyPointsThereIsNoArtwork)
{
    loadRoom(719, u"family: LuminousFamily.apps; object: LuminousAsset.appStack"_s);
    EXPECT_FALSE(find(u"roomObject"_s)->isVisible());
    QQuickItem* header = find(u"roomHeader"_s);
    EXPECT_EQ(find(u"roomTitleBlock"_s)->width(), header->width());
    // The minimum height of 156 belongs to rooms with artwork. Here the header is only as tall as
    // its text, so the content's position is worked out from the measured height.
    EXPECT_LT(header->height(), 156);
    EXPECT_EQ(find(u"roomContent"_s)->y(), 24 + header->height() + 20);
}

TEST_F(Room, CleanupAndSpeedRoomsShowTheSubtitleUntinted)
{
    loadRoom(900, u"family: LuminousFamily.cleanup; subtitleTint: LuminousTextTint.mint"_s);
    EXPECT_EQ(read(u"roomSubtitle"_s, "color").value<QColor>(), QColor(Qt::white));
    // QML sees -1 where the C++ rule returns an empty optional.
    EXPECT_EQ(read(u"room"_s, "storedSubtitleTint").toInt(), -1);
}

TEST_F(Room, NoSubtitleLeavesTheTitleAlone)
{
    load(uR"(RoomScaffold { width: 800; height: 600; title: "Status"; family: LuminousFamily.status })"_s);
    // The item stays in the scene and is only hidden, so find() must still return it.
    EXPECT_FALSE(find(u"roomSubtitle"_s)->isVisible());
}

TEST_F(Room, ALongTitleShrinksOnOneLine)
{
    load(uR"(RoomScaffold { width: 400; height: 600; title: "A very long room title that cannot fit at thirty points" })"_s);
    QQuickItem* title = find(u"roomTitle"_s);
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
    // This is the lower limit for shrinking, not the size the title ends up with.
    EXPECT_EQ(title->property("minimumPixelSize").toInt(), 18);
}

TEST_F(Surfaces, TheScrimIsAsDarkAsTheFamilyNeeds)
{
    load(uR"(Item {
        Luminous.family: LuminousFamily.apps
        LuminousTextScrim { objectName: "apps"; width: 100; height: 40; minimumContrast: 4.5 }
        LuminousTextScrim { objectName: "care"; width: 100; height: 40; minimumContrast: 4.5; family: LuminousFamily.smartCare }
    })"_s);
    // The first scrim takes its family from the item around it, the second sets its own. Both must
    // arrive at the opacity that peakOpacity gives for 4.5.
    EXPECT_DOUBLE_EQ(read(u"apps"_s, "peak").toDouble(), 0.37);
    EXPECT_DOUBLE_EQ(read(u"care"_s, "peak").toDouble(), 0.32);
    // A disabled item takes no mouse or key input, so the scrim cannot block what it covers.
    EXPECT_FALSE(find(u"apps"_s)->isEnabled());
}

} // namespace
