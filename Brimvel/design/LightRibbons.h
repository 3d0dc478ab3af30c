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

// The backdrop holds nothing finer than a few points (soft bands, a bloom, gradients): it is
// drawn at this fraction of its size in points and scaled up smoothly.
inline constexpr double drawingScale = 1.0 / 3;

// The fastest any point of the frame moves with a ribbon's sway, in points per second
// (the sway turns about the frame's centre and shifts the band across and down).
double peakSpeed(double width, double height);

// The longest time between frames, in milliseconds, in which no point of a ribbon moves
// further than one texel of a drawing at `scale` texels per point; never under
// `shortest` (the clock's frame interval) and never over a second.
int frameInterval(double width, double height, double scale, int shortest);

// The band is drawn on a canvas 1.2 times the frame, centred on it; a unit point maps to
// (0.1 w + w x, 0.1 h + h y) on that canvas.
QPointF canvasPoint(const QPointF& unit, double width, double height);

} // namespace LightRibbons
