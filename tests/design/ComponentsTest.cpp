/*
 * Loads small QML documents into a window and checks the design components as a user or a screen
 * reader meets them. A test loads its document first, then finds parts by objectName, reads their
 * properties or sends mouse and key events, and compares the outcome. Colours are compared with
 * the C++ palette, so QML and C++ cannot drift apart unnoticed. Motion and contrast settings live
 * in one shared object, which some tests change before loading and others while the items are
 * alive. Popups and hover answer with a delay, so those tests wait for a state instead of reading
 * it at once.
 */
#include "QmlFixture.h"

#include "design/LuminousAccessibility.h"
#include "design/LuminousEnums.h"
#include "design/LuminousPalette.h"
#include "shell/QuickHelpers.h"

#include "Waits.h"

#include <QAccessible>
#include <QColor>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

class Components : public QmlFixture {};

QColor colorOf(const LuminousRGB& rgb)
{
    return QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b));
}

// Compares channel by channel, alpha included. The default tolerance of 1 absorbs the rounding
// between the palette's floating-point channels and 8-bit ones, where a value may land on either
// neighbour.
bool sameColor(const QColor& a, const QColor& b, int tolerance = 1)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

TEST_F(Components, ADisabledButtonDrawsAtFortyPercentInEitherStyle)
{
    load(uR"(Column {
        LuminousPrimaryButton { objectName: "primary"; text: "Clean"; enabled: false }
        LuminousGlassButton { objectName: "glass"; text: "Review"; enabled: false }
        LuminousPrimaryButton { objectName: "enabled"; text: "Clean" }
    })"_s);
    EXPECT_DOUBLE_EQ(read(u"primary"_s, "opacity").toDouble(), 0.4);
    EXPECT_DOUBLE_EQ(read(u"glass"_s, "opacity").toDouble(), 0.4);
    // The enabled button shows that the 0.4 comes from being disabled and not from the style.
    EXPECT_DOUBLE_EQ(read(u"enabled"_s, "opacity").toDouble(), 1.0);
}

TEST_F(Components, ButtonSizesFollowTheirStyle)
{
    load(uR"(Column {
        LuminousPrimaryButton { objectName: "regular"; text: "Go" }
        LuminousPrimaryButton { objectName: "compact"; text: "Go"; compact: true }
        LuminousGlassButton { objectName: "glassCompact"; text: "·"; compact: true }
    })"_s);
    EXPECT_GE(read(u"regular"_s, "width").toDouble(), 120);
    EXPECT_GE(read(u"regular"_s, "height").toDouble(), 44);
    EXPECT_GE(read(u"compact"_s, "height").toDouble(), 30);
    EXPECT_LT(read(u"compact"_s, "height").toDouble(), 44);
    // A compact glass button draws at least 32 points but answers over 44 by 44.
    QQuickItem* glass = find(u"glassCompact"_s);
    EXPECT_GE(glass->width(), 44);
    EXPECT_GE(glass->height(), 44);
    // The item and the capsule drawn in it are measured apart: the item may not go below 44, while
    // the capsule must stay smaller than that. The point (1, 1) is in the item's very corner, so a
    // hit test following the capsule's shape would refuse it.
    EXPECT_GE(glass->property("capsuleHeight").toDouble(), 32);
    EXPECT_LT(glass->property("capsuleHeight").toDouble(), 44);
    EXPECT_TRUE(glass->contains(QPointF(1, 1)));
}

TEST_F(Components, PressingAPrimaryButtonWithReduceMotionJumpsToItsPressedScale)
{
    // Set before loading, so that the button is created with the setting already on.
    LuminousAccessibility::shared().setReduceMotion(true);
    load(uR"(LuminousPrimaryButton { objectName: "button"; text: "Run" })"_s);
    QQuickItem* button = find(u"button"_s);
    // The point (60, 22) is the middle of a button of the least size, 120 by 44. A button grown by
    // its text still contains it.
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, button->mapToScene({60, 22}).toPoint());
    // Read straight after the press, with no wait: an animated scale would still be near 1.0 here.
    EXPECT_DOUBLE_EQ(button->scale(), 0.96);
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, button->mapToScene({60, 22}).toPoint());
    EXPECT_DOUBLE_EQ(button->scale(), 1.0);
}

TEST_F(Components, APrimaryButtonWithItsOwnFamilyKeepsItInAnotherRoom)
{
    load(uR"(Item {
        Luminous.family: LuminousFamily.cleanup
        LuminousPrimaryButton { objectName: "own"; text: "Scan"; family: LuminousFamily.protection }
        LuminousPrimaryButton { objectName: "room"; text: "Scan" }
    })"_s);
    // The first button names its own family and keeps it, while the second takes the one attached
    // to the surrounding item. Without the second, a button that ignored its surroundings would
    // pass too.
    EXPECT_EQ(read(u"own"_s, "effectiveFamily").toInt(), int(LuminousFamily::protection));
    EXPECT_EQ(read(u"room"_s, "effectiveFamily").toInt(), int(LuminousFamily::cleanup));
    EXPECT_TRUE(sameColor(read(u"own"_s, "tint").value<QColor>(), colorOf(LuminousPalette::end(LuminousFamily::protection))));
}

TEST_F(Components, ASwitchIsAnnouncedAsAToggleWithItsLabelAndState)
{
    load(uR"(Column {
        LuminousSwitch { objectName: "switch"; text: "Watch for threats" }
        LuminousSwitch { objectName: "disabled"; text: "Off"; enabled: false }
    })"_s);
    QQuickItem* toggle = find(u"switch"_s);
    // Assistive technology sees the control through this interface, so the test reads role, name
    // and state from here and not from the QML properties.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Watch for threats"_s);
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_FALSE(accessible->state().checked);

    click(toggle);
    EXPECT_TRUE(toggle->property("checked").toBool());
    // The same interface object is asked again after the click, so its state must follow the
    // control and not be a copy from the time of the query.
    EXPECT_TRUE(accessible->state().checked);

    // The label is never drawn; the click target is at least 44 by 44.
    EXPECT_GE(toggle->width(), 44);
    EXPECT_GE(toggle->height(), 44);
    // The drawn track is narrower than the item around it, so the 44-point target must come from
    // the item and not from what is visible.
    EXPECT_EQ(toggle->findChild<QQuickItem*>(u"switchTrack"_s)->width(), 40);
    EXPECT_DOUBLE_EQ(read(u"disabled"_s, "opacity").toDouble(), 0.4);
}

TEST_F(Components, TheSwitchKnobTravelsSixteenPointsAndJumpsUnderReduceMotion)
{
    LuminousAccessibility::shared().setReduceMotion(true);
    load(uR"(LuminousSwitch { objectName: "switch"; text: "x" })"_s);
    QQuickItem* knob = find(u"switchKnob"_s);
    // The knob rests at 3 and ends at 19, which makes the 16 points of travel. The property is set
    // directly, without a click, so the jump has to hold for changes made by code as well.
    EXPECT_DOUBLE_EQ(knob->x(), 3);
    find(u"switch"_s)->setProperty("checked", true);
    EXPECT_DOUBLE_EQ(knob->x(), 19);
    EXPECT_DOUBLE_EQ(knob->opacity(), 1.0);
}

TEST_F(Components, ClickingACheckboxLabelTogglesItAndTheAccentRimFollowsTheFamily)
{
    load(uR"(Column {
        Luminous.family: LuminousFamily.apps
        LuminousCheckbox { objectName: "plain"; text: "Safari caches with a long label" }
        LuminousCheckbox { objectName: "accent"; text: "Flush"; checked: true; accentRim: true }
        LuminousCheckbox { objectName: "own"; text: "Flush"; checked: true; accentRim: true; family: LuminousFamily.speed }
        LuminousCheckbox { objectName: "white"; text: "Flush"; checked: true }
    })"_s);
    QQuickItem* plain = find(u"plain"_s);
    // Ten points in from the right edge lies on the long label, far from the box, so this passes
    // only if the label is part of the click target.
    click(plain, QPointF(plain->width() - 10, plain->height() / 2));
    EXPECT_TRUE(plain->property("checked").toBool());

    // With accentRim the rim takes the end colour of the family, and the checkbox's own family
    // wins over the inherited one. Without accentRim it is white and 1 point wide instead of 1.5,
    // even though the box is checked.
    EXPECT_TRUE(sameColor(read(u"accent"_s, "rimColor").value<QColor>(), colorOf(LuminousPalette::end(LuminousFamily::apps))));
    EXPECT_DOUBLE_EQ(read(u"accent"_s, "rimWidth").toDouble(), 1.5);
    EXPECT_TRUE(sameColor(read(u"own"_s, "rimColor").value<QColor>(), colorOf(LuminousPalette::end(LuminousFamily::speed))));
    EXPECT_TRUE(sameColor(read(u"white"_s, "rimColor").value<QColor>(), Qt::white));
    EXPECT_DOUBLE_EQ(read(u"white"_s, "rimWidth").toDouble(), 1.0);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(plain);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_TRUE(accessible->state().checked);
}

// Places a picker inside an item that counts key presses. Qt Quick hands a key that the focused
// item does not accept on to its parents, so the outer count tells whether the picker used the key
// or let it pass. Activations are counted on the picker itself.
class SegmentedPicker : public QmlFixture {
protected:
    // Both arguments are QML source text and not values: the options are written as an array
    // literal, the selection as a literal of the same type. Both are filled in by one call, so a
    // percent sign in the first could not be mistaken for the second place.
    void loadPicker(const QString& options, const QString& selection)
    {
        load(uR"(Item {
            objectName: "outside"
            property int ignoredKeys: 0
            Keys.onPressed: ignoredKeys += 1
            LuminousSegmentedPicker {
                objectName: "picker"
                property int activations: 0
                title: "Sort"
                options: %1
                selection: %2
                label: option => "Option " + option
                onActivated: activations += 1
            }
        })"_s.arg(options, selection));
    }
    // Returned as a variant, because the picker's selection may be of any type; the caller
    // converts it.
    QVariant selection() { return read(u"picker"_s, "selection"); }
    int ignored() { return root->property("ignoredKeys").toInt(); }
    // Segments are numbered from 0, whatever values the options hold. Focusing one does not select
    // it, so a test can put the focus on one segment while the selection is elsewhere.
    void focusSegment(int index)
    {
        find(u"segment"_s + QString::number(index))->forceActiveFocus(Qt::TabFocusReason);
    }
};

TEST_F(SegmentedPicker, ArrowKeysStepTheSelectionAndStopAtBothEnds)
{
    loadPicker(u"[1, 2, 3]"_s, u"1"_s);
    focusSegment(0);
    pressKey(Qt::Key_Left);
    EXPECT_EQ(selection().toInt(), 1);
    EXPECT_EQ(ignored(), 1) << "a press at the first segment passes on to the views around";

    pressKey(Qt::Key_Right);
    EXPECT_EQ(selection().toInt(), 2);
    pressKey(Qt::Key_Right);
    EXPECT_EQ(selection().toInt(), 3);
    pressKey(Qt::Key_Right);
    EXPECT_EQ(selection().toInt(), 3);
    // The second ignored press is the third Right, made with 3 already selected. The selection
    // does not wrap round to 1.
    EXPECT_EQ(ignored(), 2);
    pressKey(Qt::Key_Left);
    EXPECT_EQ(selection().toInt(), 2);
    // Five presses were made after the first Left: 1 to 2, 2 to 3, none, then 3 to 2. Only the
    // three that moved the selection count as activations.
    EXPECT_EQ(read(u"picker"_s, "activations").toInt(), 3);
}

TEST_F(SegmentedPicker, ASelectionOutsideTheOptionsIgnoresBothKeys)
{
    // The value 7 has no place among the options, so there is no neighbour to step to. The focused
    // middle segment must not serve as a starting point instead: both keys pass on and the 7
    // stays.
    loadPicker(u"[1, 2, 3]"_s, u"7"_s);
    focusSegment(1);
    pressKey(Qt::Key_Left);
    pressKey(Qt::Key_Right);
    EXPECT_EQ(selection().toInt(), 7);
    EXPECT_EQ(ignored(), 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(find(u"segment"_s + QString::number(i))->property("selected").toBool());
}

TEST_F(SegmentedPicker, ASingleOptionIgnoresBothKeys)
{
    // The only segment is the first and the last at once, so each key meets an end.
    loadPicker(u"[5]"_s, u"5"_s);
    focusSegment(0);
    pressKey(Qt::Key_Left);
    pressKey(Qt::Key_Right);
    EXPECT_EQ(selection().toInt(), 5);
    EXPECT_EQ(ignored(), 2);
}

TEST_F(SegmentedPicker, ClickingTheSelectedSegmentWritesItAgain)
{
    loadPicker(u"[1, 2]"_s, u"2"_s);
    // Segment 1 is the second option, which is selected already. The value stays the same, yet the
    // activation is still reported, so a caller must expect one without a change.
    click(find(u"segment1"_s));
    EXPECT_EQ(selection().toInt(), 2);
    EXPECT_EQ(read(u"picker"_s, "activations").toInt(), 1);
    click(find(u"segment0"_s));
    EXPECT_EQ(selection().toInt(), 1);
}

TEST_F(SegmentedPicker, SegmentsAreAtLeastOneHundredTwentyByFortyFourAndGrowWithTheirText)
{
    load(uR"(LuminousSegmentedPicker {
        objectName: "picker"
        options: ["a", "a much longer label than the others"]
        selection: "a"
    })"_s);
    QQuickItem* shortSegment = find(u"segment0"_s);
    QQuickItem* longSegment = find(u"segment1"_s);
    // An exact match, since a one-letter label is far narrower than the minimum. The picker's
    // height of 52 leaves 8 points beyond the 44 of a segment.
    EXPECT_EQ(shortSegment->width(), 120);
    EXPECT_EQ(shortSegment->height(), 44);
    EXPECT_GT(longSegment->width(), 120);
    EXPECT_EQ(read(u"picker"_s, "height").toDouble(), 52);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(shortSegment);
    ASSERT_NE(accessible, nullptr);
    // The selected segment is reported as checked, so a screen reader can tell which one is
    // chosen.
    EXPECT_TRUE(accessible->state().checked);
}

TEST_F(Components, ALinkIsAnnouncedWithWhatItOpensAndIsAtLeastTwentyFourHigh)
{
    load(uR"(Column {
        LuminousLink { objectName: "link"; text: "Open"; target: "  Login Items \n"; font.pixelSize: 9 }
        LuminousLink { objectName: "chevron"; text: "Review"; target: "junk"; chevron: true; enabled: false }
    })"_s);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(find(u"link"_s));
    ASSERT_NE(accessible, nullptr);
    // The spoken name is the text and the target joined by one space. The spaces and the line
    // break around the target must be trimmed off, or they would end up in the name.
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Open Login Items"_s);
    // At 9 pixels the text alone would be lower than this, so the minimum has to come from the
    // link.
    EXPECT_GE(read(u"link"_s, "height").toDouble(), 24);
    EXPECT_DOUBLE_EQ(read(u"chevron"_s, "opacity").toDouble(), 0.4);
    // The chevron adds nothing to what is read.
    QAccessibleInterface* withChevron = QAccessible::queryAccessibleInterface(find(u"chevron"_s));
    ASSERT_NE(withChevron, nullptr);
    EXPECT_EQ(withChevron->text(QAccessible::Name), u"Review junk"_s);
}

TEST_F(Components, IncreasedContrastNeverLetsTheIconDiscRimFallBelowFortyPercent)
{
    load(uR"(Column {
        LuminousIconDisc { objectName: "faint"; borderOpacity: 0.3 }
        LuminousIconDisc { objectName: "strong"; borderOpacity: 0.6 }
    })"_s);
    EXPECT_DOUBLE_EQ(read(u"faint"_s, "rimOpacity").toDouble(), 0.3);
    EXPECT_DOUBLE_EQ(read(u"strong"_s, "rimOpacity").toDouble(), 0.6);
    // Changed while the discs are alive, so their rims must follow the setting without being
    // loaded again. The limit acts as a floor: 0.3 rises to 0.4, and 0.6 stays.
    LuminousAccessibility::shared().setIncreasedContrast(true);
    EXPECT_DOUBLE_EQ(read(u"faint"_s, "rimOpacity").toDouble(), 0.4);
    EXPECT_DOUBLE_EQ(read(u"strong"_s, "rimOpacity").toDouble(), 0.6);
}

TEST_F(Components, TheMoreButtonAnswersOnlyInsideItsCircle)
{
    load(uR"(LuminousMoreMenu { objectName: "more"; name: "Dropbox" })"_s);
    QQuickItem* more = find(u"more"_s);
    EXPECT_EQ(more->width(), 44);
    EXPECT_TRUE(more->contains(QPointF(22, 22)));
    // The circle has a radius of 22 around (22, 22). The point (2, 2) is about 28.3 away from the
    // middle, inside the square item but outside the circle.
    EXPECT_FALSE(more->contains(QPointF(2, 2)));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(more);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"More for Dropbox"_s);
}

TEST_F(Components, TheFilterMenuShowsTheChoiceAndAnnouncesTheTitle)
{
    load(uR"(LuminousFilterMenu {
        objectName: "menu"
        title: "Sort"
        label: "Name"
        options: [{ text: "Size", value: 0 }, { text: "Name", value: 1 }]
        selection: 1
    })"_s);
    EXPECT_EQ(read(u"filterMenuLabel"_s, "text").toString(), u"Name"_s);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(find(u"menu"_s));
    ASSERT_NE(accessible, nullptr);
    // The title is announced as the name and the current choice as the description, so the control
    // keeps one name while its choice changes.
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Sort"_s);
    EXPECT_EQ(accessible->text(QAccessible::Description), u"Name"_s);
    // The signal is declared in QML and has no C++ member to point to, so the spy needs the string
    // form with the exact argument type.
    QSignalSpy activated(find(u"menu"_s), SIGNAL(activated(QVariant)));
    // Calls what picking an entry leads to, without opening the menu. One choice must report once
    // and also write the selection.
    QMetaObject::invokeMethod(find(u"menu"_s), "choose", Q_ARG(QVariant, 0));
    EXPECT_EQ(activated.size(), 1);
    EXPECT_EQ(read(u"menu"_s, "selection").toInt(), 0);
}

TEST_F(Components, StateBadgesUseInkLabelsAndNeutralOnesWhite)
{
    load(uR"(Column {
        LuminousBadge { objectName: "good"; label: "Safe"; stateKind: LuminousStateKind.good }
        LuminousBadge { objectName: "neutral"; label: "At login with a rather long label" }
    })"_s);
    // The labels come back in the order in which the badges are declared, so the first belongs to
    // the good badge and the second to the neutral one.
    const QList<QQuickItem*> labels = root->findChildren<QQuickItem*>(u"badgeLabel"_s);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_TRUE(sameColor(labels[0]->property("color").value<QColor>(), colorOf(LuminousPalette::ink)));
    EXPECT_TRUE(sameColor(labels[1]->property("color").value<QColor>(), Qt::white));
    // The long label may not wrap: it has to stay on one line.
    EXPECT_EQ(labels[1]->property("lineCount").toInt(), 1);
    EXPECT_TRUE(find(u"good"_s)->findChild<QQuickItem*>(u"badgeHalo"_s)->isVisible());
    EXPECT_FALSE(find(u"neutral"_s)->findChild<QQuickItem*>(u"badgeHalo"_s)->isVisible());
}

TEST_F(Components, TheStateDiscGlyphScalesWithTheDisc)
{
    load(uR"(Row {
        LuminousStateDisc { objectName: "small"; size: 24; stateKind: LuminousStateKind.danger }
        LuminousStateDisc { objectName: "large"; size: 48; stateKind: LuminousStateKind.good }
    })"_s);
    const QList<QQuickItem*> glyphs = root->findChildren<QQuickItem*>(u"stateGlyph"_s);
    ASSERT_EQ(glyphs.size(), 2);
    // Both sizes keep the ratio of 11 to 24, so doubling the disc from 24 to 48 doubles the glyph
    // from 11 to 22.
    EXPECT_DOUBLE_EQ(glyphs[0]->property("size").toDouble(), 11);
    EXPECT_DOUBLE_EQ(glyphs[1]->property("size").toDouble(), 22);
    EXPECT_EQ(glyphs[0]->property("name").toString(), u"exclamationmark"_s);
    EXPECT_EQ(glyphs[1]->property("name").toString(), u"checkmark"_s);
}

TEST_F(Components, ALongNoteWrapsAndItsDiscSitsFourPointsAboveTheFirstBaseline)
{
    load(uR"(LuminousNote {
        objectName: "note"
        width: 200
        stateKind: LuminousStateKind.attention
        text: "Two items start a helper that no installed application owns. Review them."
    })"_s);
    QQuickItem* text = find(u"noteText"_s);
    QQuickItem* disc = find(u"noteDisc"_s);
    EXPECT_GT(text->property("lineCount").toInt(), 1);
    // The baseline offset counts from the top of the text item, so y has to be added before it can
    // be compared with the disc.
    const double baseline = text->y() + text->baselineOffset();
    // The tolerance leaves room for half a point of rounding when the disc is placed.
    EXPECT_NEAR(disc->y() + disc->height() / 2, baseline - 4, 0.51);
    EXPECT_GE(read(u"note"_s, "height").toDouble(), text->height());
}

// A list's scroll bar shows exactly while its rows overflow (never only while scrolling),
// and the rows keep its width free only then.
TEST_F(Components, TheScrollBarShowsWheneverTheRowsOverflow)
{
    // The two aliases let the test change the row count and the scrolling from the root item. The
    // delegate gives up the bar's reserve in its width, as a real list would.
    load(uR"(Item {
        property alias rows: list.model
        property alias scrolls: bar.scrolls
        ListView {
            id: list
            objectName: "list"
            width: 200
            height: 100
            model: 3
            delegate: Item { width: 200 - bar.reserve; height: 40 }
            ScrollBar.vertical: LuminousScrollBar { id: bar; objectName: "bar" }
        }
    })"_s, 200, 100);
    QQuickItem* bar = find(u"bar"_s);
    ASSERT_NE(bar, nullptr);
    settle();
    EXPECT_TRUE(bar->isVisible()) << "120 points of rows in 100";
    EXPECT_GT(read(u"bar"_s, "reserve").toDouble(), 0);
    // Measured in the list's coordinates, so that the right edge can be checked against the list's
    // width of 200.
    const QRectF shown = bar->mapRectToItem(find(u"list"_s), QRectF(0, 0, bar->width(), bar->height()));
    EXPECT_NEAR(shown.right(), 200, 0.5);
    EXPECT_GT(shown.height(), 90);

    // Two rows of 40 make 80 points, which fit. The reserve must go back to 0 with the bar, or the
    // rows would stay narrower for nothing.
    root->setProperty("rows", 2);
    settle();
    EXPECT_FALSE(bar->isVisible()) << "80 points of rows in 100";
    EXPECT_DOUBLE_EQ(read(u"bar"_s, "reserve").toDouble(), 0);

    root->setProperty("rows", 30);
    // Thirty rows overflow by far, so here only the scrolls switch can hide the bar.
    root->setProperty("scrolls", false);
    settle();
    EXPECT_FALSE(bar->isVisible()) << "a list that does not scroll";
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

TEST_F(Components, TheHairlineIsOnePointHigh)
{
    load(uR"(Item { height: 80; LuminousHairline { objectName: "line"; anchors.left: parent.left; anchors.right: parent.right } })"_s);
    // The item around it is 80 high, so a line that stretched to its parent would show.
    EXPECT_EQ(read(u"line"_s, "height").toDouble(), 1);
}

TEST_F(Components, UnknownSymbolsDrawAVisibleFallback)
{
    load(uR"(Row {
        LuminousSymbol { objectName: "known"; name: "sparkles" }
        LuminousSymbol { objectName: "unknown"; name: "no.such.symbol" }
    })"_s);
    EXPECT_TRUE(read(u"known"_s, "known").toBool());
    EXPECT_FALSE(read(u"unknown"_s, "known").toBool());
    // The text is what gets drawn, so an unknown name must still yield some character; an empty
    // one would leave a hole with nothing to notice it by.
    EXPECT_FALSE(read(u"unknown"_s, "text").toString().isEmpty());
}

TEST_F(Components, TheEmptyStateShowsItsButtonOnlyWithBothActionAndLabel)
{
    load(uR"(Row {
        EmptyStateView { objectName: "labelOnly"; width: 300; height: 300; title: "T"; message: "M"; actionLabel: "Go" }
        EmptyStateView { objectName: "both"; width: 300; height: 300; title: "T"; message: "M"; actionLabel: "Go"
            property int runs: 0
            action: () => runs += 1 }
    })"_s);
    const QList<QQuickItem*> buttons = root->findChildren<QQuickItem*>(u"emptyAction"_s);
    ASSERT_EQ(buttons.size(), 2);
    // The first view has a label but no action. A button there would do nothing when clicked, so
    // it stays hidden.
    EXPECT_FALSE(buttons[0]->isVisible());
    ASSERT_TRUE(buttons[1]->isVisible());
    click(buttons[1]);
    EXPECT_EQ(read(u"both"_s, "runs").toInt(), 1);
    // 16 points of spacing and 4 of the button's own above it.
    const QList<QQuickItem*> messages = root->findChildren<QQuickItem*>(u"emptyMessage"_s);
    EXPECT_NEAR(buttons[1]->y() - (messages[1]->y() + messages[1]->height()), 20, 0.5);
    EXPECT_LE(messages[1]->width(), 300);
}

// Gives the item's rectangle in scene coordinates, so that items with different parents can be
// compared with each other.
QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Goes through the three ways of closing: the action, the cancel button and Escape. Each must give
// exactly one answer, and Escape counts as cancelling.
TEST_F(Components, TheConfirmationAnswersOnceWhicheverWayItCloses)
{
    load(uR"(Item {
        id: host
        width: 800; height: 600
        property int yes: 0
        property int no: 0
        LuminousConfirmation {
            objectName: "sheet"
            title: "Move 2 items to Trash?"
            message: "What is already in the Trash will be deleted for good."
            confirmLabel: "Move"
            onConfirmed: host.yes += 1
            onCancelled: host.no += 1
        }
    })"_s, 800, 600);
    // The sheet is a popup and not a visual item, so it is looked up as a plain object.
    QObject* sheet = root->findChild<QObject*>(u"sheet"_s);
    ASSERT_NE(sheet, nullptr);
    // Calling open only starts the opening. The wait for opened makes sure that the sheet is ready
    // before anything in it is clicked.
    const auto open = [&] {
        QMetaObject::invokeMethod(sheet, "open");
        return QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, Waits::patient);
    };
    // Waits on visible and not on opened, so the sheet must be fully gone before the test counts
    // answers or opens it again.
    const auto closed = [&] {
        return QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }, Waits::patient);
    };

    // The sheet's parts live in the window's overlay, outside the loaded item.
    ASSERT_TRUE(open());
    click(QuickHost::findIn(window->contentItem(), u"confirmationAction"_s));
    ASSERT_TRUE(closed());
    EXPECT_EQ(root->property("yes").toInt(), 1);
    EXPECT_EQ(root->property("no").toInt(), 0);

    ASSERT_TRUE(open());
    click(QuickHost::findIn(window->contentItem(), u"confirmationCancel"_s));
    ASSERT_TRUE(closed());
    ASSERT_TRUE(open());
    EXPECT_TRUE(pressKey(Qt::Key_Escape));
    ASSERT_TRUE(closed());
    // The counts run over all three rounds. The first gave the one yes, and the two others gave
    // one no each; a sheet that also cancelled while closing after the action would show here or
    // in the check after the first round.
    EXPECT_EQ(root->property("yes").toInt(), 1);
    EXPECT_EQ(root->property("no").toInt(), 2);
}

// The sheet is drawn behind all it says: a panel without height would leave its white
// text over whatever the room shows.
TEST_F(Components, TheConfirmationSheetHoldsItsTextAndButtons)
{
    load(uR"(Item {
        width: 800; height: 600
        LuminousConfirmation {
            objectName: "sheet"
            title: "Move this startup item to Trash?"
            message: "com.example.helper points to an app that is no longer installed, and this sentence runs on."
            confirmLabel: "Move to Trash"
            Component.onCompleted: open()
        }
    })"_s, 800, 600);
    // The document opens the sheet itself once it is complete, so only the wait is needed here.
    QObject* sheet = root->findChild<QObject*>(u"sheet"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, Waits::patient));
    settle();
    QQuickItem* panel = QuickHost::findIn(window->contentItem(), u"confirmationSheet"_s);
    ASSERT_NE(panel, nullptr);
    const QRectF drawn = sceneRect(panel);
    // The window is 800 wide, so the limit of 440 has to come from the sheet. The long message
    // must therefore wrap and add height, which the panel has to follow.
    EXPECT_LE(drawn.width(), 440);
    for (const QString& name : {u"confirmationTitle"_s, u"confirmationMessage"_s, u"confirmationCancel"_s,
                                u"confirmationAction"_s}) {
        QQuickItem* part = QuickHost::findIn(window->contentItem(), name);
        ASSERT_NE(part, nullptr) << name.toStdString();
        // The panel and its parts are compared in scene coordinates, and the names in the messages
        // tell which part sticks out.
        EXPECT_TRUE(drawn.contains(sceneRect(part))) << name.toStdString();
    }
}

TEST_F(Components, TheSpinnerRestsUnderReduceMotion)
{
    load(uR"(Row {
        LuminousSpinner { objectName: "spinner"; size: 24 }
    })"_s);
    EXPECT_TRUE(read(u"spinner"_s, "spins").toBool());
    // Switched while the spinner is turning: it must stop and return to its resting angle of -90
    // and not freeze wherever it happened to be.
    LuminousAccessibility::shared().setReduceMotion(true);
    EXPECT_FALSE(read(u"spinner"_s, "spins").toBool());
    EXPECT_DOUBLE_EQ(read(u"spinnerArc"_s, "rotation").toDouble(), -90);
}

// The popup takes the sheet's items out of the window each time it closes: opened again
// and again, the sheet still draws its parts, the action's filled capsule among them.
TEST_F(Components, TheConfirmationDrawsItsPartsEachTimeItOpens)
{
    load(uR"(Item {
        width: 600; height: 400
        Rectangle { anchors.fill: parent; color: "black" }
        LuminousConfirmation { objectName: "sheet"; title: "Empty the Trash?"; message: "It cannot be put back."
                               confirmLabel: "Empty"; modal: false; dim: false }
    })"_s, 600, 400);
    QObject* sheet = root->findChild<QObject*>(u"sheet"_s);
    ASSERT_NE(sheet, nullptr);
    // Holds the fill seen in the first round, which the later rounds are compared with.
    QColor first;
    for (int round = 0; round < 12; ++round) {
        QMetaObject::invokeMethod(sheet, "open");
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, Waits::patient)) << round;
        // Grabbed while the sheet is open, since its items leave the window when it closes.
        const QImage image = grab();
        QQuickItem* action = QuickHost::findIn(window->contentItem(), u"confirmationAction"_s);
        ASSERT_NE(action, nullptr) << round;
        // Inside the capsule, left of the label.
        const QPointF inside = action->mapToScene(QPointF(action->height() / 2, action->height() / 2));
        // The grabbed image is in device pixels while the point is in scene units, so on a screen
        // with ratio 2 both coordinates have to be doubled.
        const QColor fill = image.pixelColor((inside * image.devicePixelRatio()).toPoint());
        if (round == 0)
            first = fill;
        // The background is black, so a capsule that was not drawn gives a value near 0. This also
        // covers the first round, which the comparison below would pass with any colour.
        EXPECT_GT(fill.valueF(), 0.2) << "round " << round << ": " << qPrintable(fill.name());
        EXPECT_TRUE(sameColor(fill, first, 2)) << "round " << round << ": " << qPrintable(fill.name());
        QMetaObject::invokeMethod(sheet, "close");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }, Waits::patient)) << round;
        settle();
    }
}

// A LuminousHover says whether the pointer is over the item it is declared in, and takes
// nothing from that item or what holds it: over a plain item, a handler of the item's
// parent sees the pointer as well; a control it is declared in keeps its own hover.
TEST_F(Components, AHoverTakesNothingFromItsItem)
{
    load(uR"(Item {
        width: 400; height: 300
        Item {
            x: 20; y: 20; width: 160; height: 160
            HoverHandler { objectName: "outerHover" }
            Item {
                objectName: "plain"
                x: 30; y: 30; width: 100; height: 100
                LuminousHover { objectName: "plainHover" }
            }
        }
        Control {
            objectName: "control"
            x: 200; y: 50; width: 100; height: 100
            hoverEnabled: true
            LuminousHover { objectName: "controlHover" }
        }
    })"_s, 400, 300);
    QQuickItem* control = find(u"control"_s);
    ASSERT_NE(control, nullptr);
    QObject* plainHover = root->findChild<QObject*>(u"plainHover"_s);
    QObject* controlHover = root->findChild<QObject*>(u"controlHover"_s);
    QObject* outer = root->findChild<QObject*>(u"outerHover"_s);
    ASSERT_NE(plainHover, nullptr);
    ASSERT_NE(controlHover, nullptr);
    ASSERT_NE(outer, nullptr);
    // The plain item's hover and its parent's handler; the control's hover and the control.
    const auto states = [&] {
        return std::vector<bool>{plainHover->property("hovered").toBool(), outer->property("hovered").toBool(),
                                 controlHover->property("hovered").toBool(), control->property("hovered").toBool()};
    };
    // Hover is worked out after the pointer has moved, so the four states are waited for together.
    // Comparing the whole vector also catches a state that should have gone off but did not.
    const auto becomes = [&](std::vector<bool> wanted) {
        return QTest::qWaitFor([&] { return states() == wanted; }, Waits::patient);
    };

    // The plain item covers 50 to 150 on both axes in the window and its parent 20 to 180, so
    // (100, 100) is over both of them.
    QTest::mouseMove(window.get(), QPoint(100, 100));
    EXPECT_TRUE(becomes({true, true, false, false})) << testing::PrintToString(states());
    QTest::mouseMove(window.get(), QPoint(250, 100));
    EXPECT_TRUE(becomes({false, false, true, true})) << testing::PrintToString(states());
    // Inside the parent but left of and above the plain item: only the outer handler may report
    // the pointer.
    QTest::mouseMove(window.get(), QPoint(30, 30));
    EXPECT_TRUE(becomes({false, true, false, false})) << testing::PrintToString(states());
    // Over none of the items, so nothing may keep a stale hover.
    QTest::mouseMove(window.get(), QPoint(5, 5));
    EXPECT_TRUE(becomes({false, false, false, false})) << testing::PrintToString(states());
}

// A tool tip opens only in a window that is there. Its control may leave the window while
// the tip waits out its delay, or while it is open (a row of a list taken away under the
// pointer, as the Disk room's bubbles go when a folder opens): the tip does not open, or
// closes, and the engine has nothing to say. Before, the waiting tip tried to open anyway
// and the engine warned "QML LuminousToolTip: cannot find any window to open popup in".
class ToolTipLeavingTheWindow : public QmlFixture, public testing::WithParamInterface<bool> {};

// Opens a tip, takes its control out of the window and checks that the tip ends up closed without
// a warning. A second tip, whose control stays, acts as a clock, so the test does not need a fixed
// sleep to know that the delay is over.
TEST_P(ToolTipLeavingTheWindow, NeverOpensWithoutIt)
{
    const bool openFirst = GetParam();
    load(uR"(Item {
        Item {
            objectName: "control"
            width: 100; height: 40
            LuminousToolTip { objectName: "tip"; text: "A hint"; delay: 300 }
        }
        Item {
            y: 100
            width: 100; height: 40
            LuminousToolTip { objectName: "witness"; text: "Another hint"; delay: 300 }
        }
    })"_s, 400, 300);
    QQuickItem* control = find(u"control"_s);
    ASSERT_NE(control, nullptr);
    QObject* tip = control->findChild<QObject*>(u"tip"_s);
    QObject* witness = root->findChild<QObject*>(u"witness"_s);
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(witness, nullptr);
    // Asking for visible starts the delay of 300. Only the case that is to lose an open tip waits
    // for it to end; the other goes on while the tip is still waiting.
    tip->setProperty("visible", true);
    if (openFirst) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("opened").toBool(); }, Waits::patient));
    }
    // The witness waits as long as the tip and began to wait after it: once it is open, the
    // tip's wait is over too.
    witness->setProperty("visible", true);
    // Takes the control out of the scene without deleting it, so the tip lives on and could still
    // try to open.
    control->setParentItem(nullptr);
    // Owns the control from here on and deletes it when the test ends, also when an assertion
    // returns early. The tip is its child and stays valid for the checks below. Deleting a QObject
    // removes it from its parent, so the root does not delete it again.
    const std::unique_ptr<QQuickItem> away(control);
    ASSERT_TRUE(QTest::qWaitFor([&] { return witness->property("opened").toBool(); }, Waits::patient));
    settle();
    EXPECT_FALSE(tip->property("visible").toBool());
    EXPECT_FALSE(tip->property("opened").toBool());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ToolTipLeavingTheWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& row) {
                             // These become part of the test names, so they may hold only letters,
                             // digits and underscores.
                             return std::string(row.param ? "WhileOpen" : "WhileItWaits");
                         });

// A tool tip given its control's LuminousHover opens by the pointer: just below it, its
// middle under the pointer, over no part of the line above; where the window ends too soon
// below, just above the pointer, inside the window. The rows stand one under another, as
// a list's do. Before the mend every tip stood centred above its control, over the row
// above the one the pointer was on.
struct TipPlaceCase {
    const char* name;
    QPoint pointer;  // in the window, 400 × 300
    bool above;      // the tip goes above the pointer
};

// Without this a failure would print the raw bytes of the case instead of its name.
void PrintTo(const TipPlaceCase& value, std::ostream* out)
{
    *out << value.name;
}

class ToolTipByThePointer : public QmlFixture, public testing::WithParamInterface<TipPlaceCase> {};

TEST_P(ToolTipByThePointer, OpensBelowItOrAboveWhereTheWindowEnds)
{
    const TipPlaceCase& c = GetParam();
    // Six rows of 50 fill the window's height of 300 exactly, so the last row ends where the
    // window does. With a delay of 0 the tip opens as soon as its row is hovered.
    load(uR"(Column {
        width: 400
        Repeater {
            model: 6
            Item {
                id: rowItem
                required property int index
                objectName: "row" + index
                width: 400; height: 50
                LuminousHover { id: rowHover }
                LuminousToolTip {
                    objectName: "tip" + rowItem.index
                    hover: rowHover
                    text: "The whole name of row " + rowItem.index
                    delay: 0
                    visible: rowHover.hovered
                }
            }
        }
    })"_s, 400, 300);
    // Finds the row under the pointer from its height: 104, 125 and 145 all give row 2, and 285
    // gives row 5.
    const int index = c.pointer.y() / 50;
    QQuickItem* row = find(u"row"_s + QString::number(index));
    ASSERT_NE(row, nullptr);
    QObject* tip = row->findChild<QObject*>(u"tip"_s + QString::number(index));
    ASSERT_NE(tip, nullptr);
    QTest::mouseMove(window.get(), c.pointer);
    ASSERT_TRUE(QTest::qWaitFor([tip] { return tip->property("opened").toBool(); }, Waits::patient));
    settle();

    // The tip as drawn, in the window.
    const QRectF box = QuickHost::toolTipBox(tip);
    ASSERT_FALSE(box.isEmpty());
    const QRectF rowBox = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    // The tip has to span the pointer's column and lie within the window's height, whichever side
    // it opens on.
    EXPECT_LE(box.left(), c.pointer.x());
    EXPECT_GE(box.right(), c.pointer.x());
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.bottom(), 300);
    // Beside the pointer the tip may not touch it: it ends strictly above or begins strictly
    // below, so it does not cover what the user points at.
    if (c.above) {
        EXPECT_LT(box.bottom(), c.pointer.y()) << "the tip ends at " << box.bottom();
    } else {
        EXPECT_GT(box.top(), c.pointer.y()) << "the tip begins at " << box.top();
        EXPECT_GE(box.top(), rowBox.top()) << "the tip reaches over the row above, to " << box.top();
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// The first three cases stay in the row that starts at 100 and differ in how far down it the
// pointer is. At 104 a tip above the pointer would reach into the previous row. At 285 only 15
// points are left below, too few for the tip, so it has to go above.
INSTANTIATE_TEST_SUITE_P(Table, ToolTipByThePointer,
                         testing::Values(TipPlaceCase{"TopOfARow", QPoint(200, 104), false},
                                         TipPlaceCase{"MiddleOfARow", QPoint(60, 125), false},
                                         TipPlaceCase{"BottomOfARow", QPoint(340, 145), false},
                                         TipPlaceCase{"LastRowAtTheWindowsEnd", QPoint(200, 285), true}),
                         [](const testing::TestParamInfo<TipPlaceCase>& row) { return std::string(row.param.name); });

} // namespace
