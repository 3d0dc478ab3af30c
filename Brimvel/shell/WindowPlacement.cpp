/*
 * Computes window rectangles from sizes and screen areas, without keeping any state. The placement
 * functions share centredStart(), which centres a span and then pushes it back inside its limits.
 * QRect's right() and bottom() are the last pixel inside the rectangle, so the code adds 1
 * wherever it needs an exclusive end.
 */
#include "shell/WindowPlacement.h"

#include <algorithm>

namespace WindowPlacement {

namespace {

// The start of a span of `length` centred on `centre`, kept between `low` and `high`
// (exclusive end) where it fits; a span longer than that starts at `low`.
int centredStart(int centre, int length, int low, int high)
{
    // With limits 0 and 1920, a length of 400 centred on 960 starts at 760; centred on 1900 it is
    // pulled back from 1700 to 1520. The outer max makes `low` win when the span doesn't fit.
    return std::max(low, std::min(centre - length / 2, high - length));
}

} // namespace

QRect mainWindowGeometry(const QRect& available, const QSize& preferred, const QSize& minimum)
{
    // The minimum is applied last and so beats the available width: preferred 1200 and minimum 800
    // give 1000 in an area 1000 wide, but 800 in one 700 wide.
    const int width = std::max(minimum.width(), std::min(preferred.width(), available.width()));
    const int height = std::max(minimum.height(), std::min(preferred.height(), available.height()));
    const int x = centredStart(available.left() + available.width() / 2, width, available.left(),
                               available.right() + 1);
    const int y = centredStart(available.top() + available.height() / 2, height, available.top(),
                               available.bottom() + 1);
    return {x, y, width, height};
}

QRect centredOver(const QSize& size, const QRect& over, const QRect& available)
{
    // `over` sets just the centre; the limits below still come from `available`.
    const QRect around = over.isEmpty() ? available : over;
    const int x = centredStart(around.left() + around.width() / 2, size.width(), available.left(), available.right() + 1);
    const int y = centredStart(around.top() + around.height() / 2, size.height(), available.top(),
                               available.bottom() + 1);
    return {QPoint(x, y), size};
}

QRect centredOverBelow(const QSize& size, const QMargins& frame, const QRect& over, const QRect& available,
                       int clearAbove)
{
    const QSize framed = size.grownBy(frame);
    QRect placed = centredOver(framed, over, available);
    // In an area from 0 to 1080, a framed height of 600 can start no lower than 480, so a
    // `clearAbove` of 200 moves the top to 200 and one of 700 to 480.
    if (placed.top() < clearAbove)
        placed.moveTop(std::max(available.top(), std::min(clearAbove, available.bottom() + 1 - framed.height())));
    return placed.marginsRemoved(frame);
}

Edge nearestEdge(const QRect& icon, const QRect& screen)
{
    // Twice the centre, so that an icon an odd number of pixels wide has no rounding.
    const int cx = icon.left() + icon.right() + 1;
    const int cy = icon.top() + icon.bottom() + 1;
    // These distances are doubled like the centre, so they compare correctly with each other but
    // are not pixel counts.
    const int top = cy - 2 * screen.top();
    const int bottom = 2 * (screen.bottom() + 1) - cy;
    const int left = cx - 2 * screen.left();
    const int right = 2 * (screen.right() + 1) - cx;
    // Panels along the top or bottom are the usual place of a tray: they win a tie.
    const int nearest = std::min({top, bottom, left, right});
    if (nearest == top)
        return Edge::top;
    if (nearest == bottom)
        return Edge::bottom;
    return nearest == left ? Edge::left : Edge::right;
}

QRect panelGeometry(const QRect& icon, const QSize& panel, const QRect& screen, const QRect& available, int gap)
{
    // Coordinates with exclusive ends: [left, right) × [top, bottom).
    const int areaLeft = available.left();
    const int areaRight = available.right() + 1;
    const int areaTop = available.top();
    const int areaBottom = available.bottom() + 1;
    const int iconCentreX = (icon.left() + icon.right() + 1) / 2;
    const int iconCentreY = (icon.top() + icon.bottom() + 1) / 2;

    switch (nearestEdge(icon, screen)) {
    case Edge::top:
    case Edge::bottom: {
        const bool below = nearestEdge(icon, screen) == Edge::top;
        // The gap is measured from the icon, yet the panel also stays inside the available area.
        // An icon covering rows 0 to 23 with gap 4 gives 28, or the area's top if that is lower
        // down.
        const int from = below ? std::max(areaTop, icon.bottom() + 1 + gap) : areaTop;
        const int to = below ? areaBottom : std::min(areaBottom, icon.top() - gap);
        // At least 1, even when the icon and gap leave no room and `to - from` is zero or
        // negative.
        const int height = std::max(1, std::min(panel.height(), to - from));
        const int width = std::max(1, std::min(panel.width(), areaRight - areaLeft));
        const int x = centredStart(iconCentreX, width, areaLeft, areaRight);
        // Above a bottom icon the panel is anchored by its lower end: `to` 1052 and height 600
        // give y 452, so a shortened panel still ends at the gap.
        return {x, below ? from : to - height, width, height};
    }
    case Edge::left:
    case Edge::right: {
        const bool toTheRight = nearestEdge(icon, screen) == Edge::left;
        // The same scheme with the axes swapped: the width gives way to the icon, and the height
        // is limited by the area alone.
        const int from = toTheRight ? std::max(areaLeft, icon.right() + 1 + gap) : areaLeft;
        const int to = toTheRight ? areaRight : std::min(areaRight, icon.left() - gap);
        const int width = std::max(1, std::min(panel.width(), to - from));
        const int height = std::max(1, std::min(panel.height(), areaBottom - areaTop));
        const int y = centredStart(iconCentreY, height, areaTop, areaBottom);
        return {toTheRight ? from : to - width, y, width, height};
    }
    }
    return {};
}

} // namespace WindowPlacement
