#pragma once

#include <QList>
#include <QPointF>

// The geometry of the backdrop's three light ribbons: soft bands that sweep from the
// lower left to the upper right and sway with a phase (one cycle per unit).
namespace LightRibbons {

struct Ribbon {
    QPointF from;     // in units of the width across and the height down
    QPointF control;  // control point of the quadratic curve, same units
    QPointF to;
    double width = 0;    // in units of the shorter side
    double opacity = 0;  // overall opacity of the band
    double drift = 0;    // phase offset of the sway, radians

    bool operator==(const Ribbon&) const = default;
};

// The three ribbons, in drawing order.
const QList<Ribbon>& ribbons();

// One stroke of a band: its line width in points and its opacity.
struct Stroke {
    double lineWidth = 0;
    double opacity = 0;

    bool operator==(const Stroke&) const = default;
};
// The 22 strokes of a band, bottom to top: 14 wide soft ones, then 8 for the bright core.
QList<Stroke> strokes(const Ribbon& ribbon, double shorterSide);

// The opacity where every stroke of a band overlaps: 1 - (1 - o/14)^14 * (1 - 0.9 o/8)^8.
double coverage(const Ribbon& ribbon);
// The greatest coverage over all ribbons (about 0.557, ribbon 1).
double peakCoverage();

// The sway of a ribbon at a phase in a width by height frame.
struct Sway {
    double rotationDegrees = 0;  // about the band's centre
    double dx = 0;               // points across
    double dy = 0;               // points down

    bool operator==(const Sway&) const = default;
};
Sway sway(const Ribbon& ribbon, double phase, double width, double height);

// The band is drawn on a canvas 1.2 times the frame, centred on it; a unit point maps to
// (0.1 w + w x, 0.1 h + h y) on that canvas.
QPointF canvasPoint(const QPointF& unit, double width, double height);

} // namespace LightRibbons
