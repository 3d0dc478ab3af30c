/*
 * Holds the ribbon shapes and derives their strokes, sway and frame timing. Curves are kept in
 * units of the frame and become points only when a caller passes a size. The frame interval
 * follows from the fastest movement the sway can cause, so changing the sway's amplitudes or
 * period means changing the speed calculation too.
 */
#include "design/LightRibbons.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace LightRibbons {

const QList<Ribbon>& ribbons()
{
    // The end points map to the edge of the 1.2-times canvas or beyond it, so the round ends of
    // the bands are mostly cut off.
    static const QList<Ribbon> table{
        {{-0.2, 0.8}, {0.45, 0.72}, {1.15, -0.05}, 0.2, 0.42, 0},
        {{-0.1, 1.15}, {0.6, 1.0}, {1.15, 0.38}, 0.14, 0.32, std::numbers::pi / 2},
        {{0.25, 1.2}, {0.75, 1.1}, {1.15, 0.66}, 0.1, 0.26, std::numbers::pi},
    };
    return table;
}

QList<Stroke> strokes(const Ribbon& ribbon, double shorterSide)
{
    QList<Stroke> list;
    list.reserve(22);
    // For the first ribbon and a shorter side of 500 this is 100: the soft strokes run from 100
    // down to about 7.1, the core from 30 down to 3.75.
    const double bandWidth = shorterSide * ribbon.width;
    for (int i = 0; i < 14; ++i)
        list.append({(1 - i / 14.0) * bandWidth, ribbon.opacity / 14});
    for (int i = 0; i < 8; ++i)
        list.append({(1 - i / 8.0) * bandWidth * 0.3, ribbon.opacity * 0.9 / 8});
    return list;
}

double coverage(const Ribbon& ribbon)
{
    // Each stroke lets through 1 minus its opacity; the product is what still shows through them
    // all.
    return 1 - std::pow(1 - ribbon.opacity / 14, 14) * std::pow(1 - 0.9 * ribbon.opacity / 8, 8);
}

double peakCoverage()
{
    static const double peak = [] {
        double best = 0;
        for (const Ribbon& ribbon : ribbons())
            best = std::max(best, coverage(ribbon));
        return best;
    }();
    return peak;
}

Sway sway(const Ribbon& ribbon, double phase, double width, double height)
{
    const double a = 2 * std::numbers::pi * phase + ribbon.drift;
    // Rotation and vertical shift move together, a quarter cycle apart from the horizontal shift.
    // With phase and drift 0 only dx is non-zero, at 0.03 of the width.
    return {3 * std::sin(a), 0.03 * width * std::cos(a), 0.02 * height * std::sin(a)};
}

double peakSpeed(double width, double height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // The sway's angle a = 2 pi phase + drift goes round once in ten seconds.
    constexpr double turnsPerSecond = 0.1;
    const double rate = 2 * std::numbers::pi * turnsPerSecond;
    const double reach = std::hypot(width / 2, height / 2);
    double peak = 0;
    constexpr int samples = 720;
    for (int i = 0; i < samples; ++i) {
        const double a = 2 * std::numbers::pi * i / samples;
        // d/dt of 3 sin a degrees, 0.03 w cos a and 0.02 h sin a.
        const double turning = 3 * std::numbers::pi / 180 * std::cos(a) * rate;
        const double across = -0.03 * width * std::sin(a) * rate;
        const double down = 0.02 * height * std::cos(a) * rate;
        // Adds the shift speed to the turning speed at a corner, the point farthest from the
        // centre, as if both pointed the same way. That makes it an upper estimate at each sampled
        // angle.
        peak = std::max(peak, std::hypot(across, down) + std::abs(turning) * reach);
    }
    return peak;
}

int frameInterval(double width, double height, double scale, int shortest)
{
    const double speed = peakSpeed(width, height) * scale;  // texels per second
    if (speed <= 0)
        return 1000;
    // At 12 texels a second this gives 83 ms. `shortest` must not exceed 1000, or the clamp's
    // bounds cross.
    return std::clamp(int(std::floor(1000 / speed)), std::max(1, shortest), 1000);
}

QPointF canvasPoint(const QPointF& unit, double width, double height)
{
    return {0.1 * width + width * unit.x(), 0.1 * height + height * unit.y()};
}

} // namespace LightRibbons
