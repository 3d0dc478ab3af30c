#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Where the application's windows open on a screen. Pure geometry, in the screen's
// device-independent pixels.
namespace WindowPlacement {

// The main window's first frame: its default size, made smaller where the screen's
// available area (the screen less the desktop's panels) is smaller, never below the
// window's minimum size, and centred on that area. A window at its minimum that is still
// larger than the area keeps its top left corner in the area.
QRect mainWindowGeometry(const QRect& available, const QSize& preferred, const QSize& minimum);

// A window of `size` that opens with another: centred on `over` (the window it belongs
// with; an empty rectangle: none) or else on the available area, and kept inside that area.
// A window larger than the area keeps its top left corner in the area.
QRect centredOver(const QSize& size, const QRect& over, const QRect& available);

// The client area of a window of `size` whose frame (its title bar and borders, `frame`
// around the client area) is placed as centredOver() places it, and no higher than
// `clearAbove` (a screen y: what must stay in sight above the window, such as the main
// window's notice) where the area has room below it; else as low as the area lets it be.
// The frame, title bar included, is what stays below `clearAbove` and inside the area.
QRect centredOverBelow(const QSize& size, const QMargins& frame, const QRect& over, const QRect& available,
                       int clearAbove);

// The screen edge a status-bar icon sits at: the one nearest to the icon's centre.
enum class Edge { top, bottom, left, right };
Edge nearestEdge(const QRect& icon, const QRect& screen);

// The status-bar panel beside its icon: below an icon at the top edge, above one at the
// bottom, right of one at the left edge and left of one at the right, `gap` pixels away,
// centred on the icon along that edge and kept inside the available area. Where the room
// between the icon and the far side of the area is shorter than the panel, the panel is
// made shorter (or narrower) rather than laid over the icon: the icon stays free to
// click, and a second click on it closes the panel.
QRect panelGeometry(const QRect& icon, const QSize& panel, const QRect& screen, const QRect& available,
                    int gap = 4);

} // namespace WindowPlacement
