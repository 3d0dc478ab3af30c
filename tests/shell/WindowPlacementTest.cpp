/*
 * Checks the pure geometry that places the main window, the Settings window and the tray panel on
 * a screen. Each section has a case struct, a parameterised test and a table, and the test
 * compares the computed rectangle with the table's, then checks general rules such as staying
 * inside the available area. Coordinates are those of the whole desktop, so screens to the right
 * or above have offsets that may be negative. Expected values are worked out by hand, which makes
 * the tables the precise statement of centring, clamping and shrinking.
 */
#include "shell/WindowPlacement.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace {

struct MainWindowCase {
    const char* name;
    QRect available;
    QRect expected;
};

void PrintTo(const MainWindowCase& value, std::ostream* out)
{
    *out << value.name << " (";
    PrintTo(value.available, out);
    *out << ')';
}

class MainWindowOnAScreen : public testing::TestWithParam<MainWindowCase> {};

// The size is the default, 1100 × 700, cut to the available area but not below 980 × 640. The
// window is then centred, or put at the area's top left corner when the area is too small for the
// minimum.
TEST_P(MainWindowOnAScreen, OpensWithinTheAvailableAreaAndNeverBelowTheMinimum)
{
    const MainWindowCase& item = GetParam();
    // The first size is the default and the second the minimum; swapping them would break the
    // limits checked below.
    const QRect frame = WindowPlacement::mainWindowGeometry(item.available, QSize(1100, 700), QSize(980, 640));
    EXPECT_EQ(frame, item.expected);
    EXPECT_GE(frame.width(), 980);
    EXPECT_GE(frame.height(), 640);
    EXPECT_LE(frame.width(), 1100);
    EXPECT_LE(frame.height(), 700);
    // Where the area holds the window at all, it holds it whole.
    if (item.available.width() >= 980 && item.available.height() >= 640)
        EXPECT_TRUE(item.available.contains(frame));
    else
        EXPECT_EQ(frame.topLeft(), item.available.topLeft());
}

// Roomy: (1440 - 1100) / 2 = 170 and (900 - 700) / 2 = 100. Each direction is cut on its own: an
// area of 1024 × 740 gives the full width at x 0 but keeps the height 700 at y 20. Under the top
// panel 612 is less than 640, so the window starts at 28 and runs past the bottom. Above and to
// the left, the offset is added: -1280 + 90 = -1190 and -200 + 162 = -38.
INSTANTIATE_TEST_SUITE_P(
    Screens, MainWindowOnAScreen,
    testing::Values(MainWindowCase{"roomy", QRect(0, 0, 1440, 900), QRect(170, 100, 1100, 700)},
                    MainWindowCase{"exactly the minimum", QRect(0, 0, 980, 640), QRect(0, 0, 980, 640)},
                    MainWindowCase{"narrower than the default", QRect(0, 0, 1024, 740), QRect(0, 20, 1024, 700)},
                    MainWindowCase{"a top panel under the minimum height", QRect(0, 28, 980, 612),
                                   QRect(0, 28, 980, 640)},
                    MainWindowCase{"smaller than the minimum", QRect(0, 0, 800, 600), QRect(0, 0, 980, 640)},
                    MainWindowCase{"a second screen to the right", QRect(1440, 0, 1280, 800),
                                   QRect(1530, 50, 1100, 700)},
                    MainWindowCase{"a screen above and to the left", QRect(-1280, -200, 1280, 1024),
                                   QRect(-1190, -38, 1100, 700)}));

// The Settings window (480 × 424) opened over the main window, or alone.
struct OverCase {
    const char* name;
    QRect over;  // the main window; empty: none
    QRect available;
    QRect expected;
};

void PrintTo(const OverCase& value, std::ostream* out)
{
    *out << value.name;
}

class WindowOverAnother : public testing::TestWithParam<OverCase> {};

// The window is centred on the other one, or on the available area when there is none, and then
// pushed back into the area. Its size is not changed.
TEST_P(WindowOverAnother, OpensCentredOnItWhollyInTheAvailableArea)
{
    const OverCase& item = GetParam();
    const QRect frame = WindowPlacement::centredOver(QSize(480, 424), item.over, item.available);
    EXPECT_EQ(frame, item.expected);
    // An area smaller than the window cannot contain it, so there the expected rectangle alone
    // decides.
    if (item.available.width() >= 480 && item.available.height() >= 424) {
        EXPECT_TRUE(item.available.contains(frame));
    }
}

// Over the main window: 250 + (1100 - 480) / 2 = 560 and 150 + (700 - 424) / 2 = 288. At the
// bottom left, centring gives y 738, which is pulled up to 1000 - 424 = 576. On the screen 400
// high, centring gives -12, and the top edge wins with 0, so the window's lower end is what goes
// out of sight.
INSTANTIATE_TEST_SUITE_P(
    Screens, WindowOverAnother,
    testing::Values(
        OverCase{"over the main window", QRect(250, 150, 1100, 700), QRect(0, 0, 1600, 1000), QRect(560, 288, 480, 424)},
        OverCase{"no main window", QRect(), QRect(0, 28, 1600, 972), QRect(560, 302, 480, 424)},
        // The main window at the screen's bottom left, partly below it: the Settings window
        // stays whole on the screen.
        OverCase{"a main window at the bottom left", QRect(-300, 600, 1100, 700), QRect(0, 0, 1600, 1000),
                 QRect(10, 576, 480, 424)},
        OverCase{"the smallest screen", QRect(0, 0, 980, 640), QRect(0, 0, 980, 640), QRect(250, 108, 480, 424)},
        OverCase{"a screen lower than the window", QRect(0, 0, 800, 400), QRect(0, 0, 800, 400), QRect(160, 0, 480, 424)},
        OverCase{"over a main window on a second screen", QRect(1600, 100, 980, 640), QRect(1600, 0, 1280, 800),
                 QRect(1850, 208, 480, 424)}));

// The Settings window (480 × 424) opened over a main window whose notice above the rooms
// must stay in sight: its frame, title bar included, below the notice where the screen has
// room, else as low as it can.
struct BelowCase {
    const char* name;
    QRect over;      // the main window's frame
    QRect available;
    int clearAbove;  // the screen y below the notice
    // Needed because the function returns the client area, while both the notice and the screen
    // edge apply to the frame around it.
    QMargins frame;  // the desktop's frame around the window's client area
    QRect expected;  // the client area
};

void PrintTo(const BelowCase& value, std::ostream* out)
{
    *out << value.name;
}

class WindowBelowANotice : public testing::TestWithParam<BelowCase> {};

TEST_P(WindowBelowANotice, LeavesTheNoticeInSightWhereTheScreenHasRoom)
{
    const BelowCase& item = GetParam();
    const QRect client =
        WindowPlacement::centredOverBelow(QSize(480, 424), item.frame, item.over, item.available, item.clearAbove);
    EXPECT_EQ(client, item.expected);
    // Adding the margins back gives the outer frame, and that has to fit the area, not just the
    // client area.
    EXPECT_TRUE(item.available.contains(client.marginsAdded(item.frame)));
}

// The centred y is 108, so a notice ending at 126 pushes the window down while one ending at 70
// does not. With a title bar of 30 the frame starts at 126 and the client at 156. Without a notice
// the smallest int is passed, which any centred position exceeds. At 300 there is no room: the
// client stops at 640 - 424 = 216, or at 215 with a bottom margin of 1. In the last case the
// centred y is 338, just above 340.
INSTANTIATE_TEST_SUITE_P(
    Screens, WindowBelowANotice,
    testing::Values(
        // Centred, it would cover the notice's last lines.
        BelowCase{"the smallest screen, a six-line notice", QRect(0, 0, 980, 640), QRect(0, 0, 980, 640), 126, {},
                  QRect(250, 126, 480, 424)},
        // Its title bar too goes below the notice.
        BelowCase{"the smallest screen, a six-line notice, a title bar", QRect(0, 0, 980, 640), QRect(0, 0, 980, 640),
                  126, QMargins(1, 30, 1, 1), QRect(250, 156, 480, 424)},
        BelowCase{"a short notice above the centred window", QRect(0, 0, 980, 640), QRect(0, 0, 980, 640), 70, {},
                  QRect(250, 108, 480, 424)},
        BelowCase{"no notice", QRect(250, 150, 1100, 700), QRect(0, 0, 1600, 1000), std::numeric_limits<int>::min(), {},
                  QRect(560, 288, 480, 424)},
        // No room below it: as low as the screen lets the window be, its frame whole.
        BelowCase{"a notice too low for the window", QRect(0, 0, 980, 640), QRect(0, 0, 980, 640), 300, {},
                  QRect(250, 216, 480, 424)},
        BelowCase{"a notice too low for the window and its title bar", QRect(0, 0, 980, 640), QRect(0, 0, 980, 640),
                  300, QMargins(1, 30, 1, 1), QRect(250, 215, 480, 424)},
        BelowCase{"a main window lower on a taller screen", QRect(300, 200, 1100, 700), QRect(0, 0, 1600, 1000), 340,
                  {}, QRect(610, 340, 480, 424)}));

// The whole screen decides which edge the icon belongs to; the available area limits where the
// panel may lie.
struct PanelCase {
    const char* name;
    QRect screen;
    QRect available;
    QRect icon;
    WindowPlacement::Edge edge;
    QRect expected;
};

void PrintTo(const PanelCase& value, std::ostream* out)
{
    *out << value.name;
}

class PanelBesideItsIcon : public testing::TestWithParam<PanelCase> {};

// The panel is centred on the icon along the tray's edge and kept in the area, 4 pixels or more
// from the icon. Where the space beside the icon is too small, the panel shrinks instead of
// covering it.
TEST_P(PanelBesideItsIcon, LiesBesideTheIconInsideTheAvailableArea)
{
    const PanelCase& item = GetParam();
    const QSize panel(380, 600);
    EXPECT_EQ(WindowPlacement::nearestEdge(item.icon, item.screen), item.edge);
    const QRect placed = WindowPlacement::panelGeometry(item.icon, panel, item.screen, item.available);
    EXPECT_EQ(placed, item.expected);
    // Never over the icon, so a second click on the icon reaches the icon.
    EXPECT_FALSE(placed.intersects(item.icon));
    EXPECT_TRUE(item.available.contains(placed));
    EXPECT_LE(placed.width(), panel.width());
    EXPECT_LE(placed.height(), panel.height());
    switch (item.edge) {
    case WindowPlacement::Edge::top:
        // QRect's bottom and right are the last pixels inside the rectangle, so a strict
        // comparison means that the two share no row or column.
        EXPECT_GT(placed.top(), item.icon.bottom());
        break;
    case WindowPlacement::Edge::bottom:
        EXPECT_LT(placed.bottom(), item.icon.top());
        break;
    case WindowPlacement::Edge::left:
        EXPECT_GT(placed.left(), item.icon.right());
        break;
    case WindowPlacement::Edge::right:
        EXPECT_LT(placed.right(), item.icon.left());
        break;
    }
}

using WindowPlacement::Edge;

// A desktop without a window manager reports the whole screen as available, panels and all:
// the tray's icon then lies inside the available area.
INSTANTIATE_TEST_SUITE_P(
    Edges, PanelBesideItsIcon,
    testing::Values(
        PanelCase{"top tray, panel kept out of the area", QRect(0, 0, 1440, 900), QRect(0, 28, 1440, 872),
                  QRect(1400, 2, 24, 24), Edge::top, QRect(1060, 30, 380, 600)},
        PanelCase{"top tray, whole screen available", QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900),
                  QRect(1400, 2, 24, 24), Edge::top, QRect(1060, 30, 380, 600)},
        PanelCase{"bottom tray, panel kept out of the area", QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 872),
                  QRect(1416, 876, 24, 24), Edge::bottom, QRect(1060, 272, 380, 600)},
        PanelCase{"bottom tray, whole screen available", QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900),
                  QRect(1416, 876, 24, 24), Edge::bottom, QRect(1060, 272, 380, 600)},
        PanelCase{"left tray", QRect(0, 0, 1440, 900), QRect(48, 0, 1392, 900), QRect(12, 860, 24, 24),
                  Edge::left, QRect(48, 300, 380, 600)},
        PanelCase{"left tray, whole screen available", QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900),
                  QRect(12, 440, 24, 24), Edge::left, QRect(40, 152, 380, 600)},
        PanelCase{"right tray", QRect(0, 0, 1440, 900), QRect(0, 0, 1392, 900), QRect(1404, 440, 24, 24),
                  Edge::right, QRect(1012, 152, 380, 600)},
        PanelCase{"right tray, whole screen available", QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900),
                  QRect(1404, 12, 24, 300), Edge::right, QRect(1020, 0, 380, 600)}));

// With the bottom tray on 800 × 480, the panel must end 4 above the icon at 458, which leaves 454
// of its 600 in height. On 360 × 640 it starts at 26 + 4 = 30, which leaves 330 of its 380 in
// width. On the second screen, centring on the icon would give x 1272, so the panel is held at
// that screen's left edge, 1440.
INSTANTIATE_TEST_SUITE_P(
    SmallScreens, PanelBesideItsIcon,
    testing::Values(
        PanelCase{"980x640, bottom tray", QRect(0, 0, 980, 640), QRect(0, 0, 980, 640), QRect(950, 618, 22, 22),
                  Edge::bottom, QRect(600, 14, 380, 600)},
        PanelCase{"800x480, bottom tray: the panel is shorter", QRect(0, 0, 800, 480), QRect(0, 0, 800, 456),
                  QRect(770, 458, 22, 22), Edge::bottom, QRect(420, 0, 380, 454)},
        PanelCase{"640x480, top tray: the panel is shorter", QRect(0, 0, 640, 480), QRect(0, 24, 640, 456),
                  QRect(600, 1, 22, 22), Edge::top, QRect(260, 27, 380, 453)},
        PanelCase{"480x800 upright, right tray", QRect(0, 0, 480, 800), QRect(0, 0, 448, 800),
                  QRect(452, 400, 24, 24), Edge::right, QRect(68, 112, 380, 600)},
        PanelCase{"360x640, left tray: the panel is narrower", QRect(0, 0, 360, 640), QRect(0, 0, 360, 640),
                  QRect(2, 300, 24, 24), Edge::left, QRect(30, 12, 330, 600)},
        PanelCase{"a second screen, bottom tray", QRect(1440, 0, 1280, 800), QRect(1440, 0, 1280, 800),
                  QRect(1450, 776, 24, 24), Edge::bottom, QRect(1440, 172, 380, 600)}));

} // namespace
