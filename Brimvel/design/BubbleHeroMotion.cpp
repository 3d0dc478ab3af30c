/*
 * Turns a hero state, a clock time and the reduce-motion setting into scale factors, phases,
 * stroke sizes and frame timing. Nothing is stored, so equal arguments give equal results in
 * whatever order the functions are called. Phases come out as fractions of a turn, which the
 * caller can convert to degrees.
 */
#include "design/BubbleHeroMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace BubbleHeroMotion {

double fract(double x)
{
    const double f = x - std::floor(x);
    // For a tiny negative x such as -1e-20 the subtraction rounds to exactly 1; returning 0 keeps
    // the result below 1.
    return f >= 1 ? 0 : f;
}

double breathingScale(BubbleHeroState state, double time, bool reduceMotion)
{
    if (state != BubbleHeroState::ready || reduceMotion)
        return 1;
    return 1 + 0.015 * std::sin(2 * std::numbers::pi * time / 8);
}

int frameInterval(BubbleHeroState state, double size, bool reduceMotion, int shortest)
{
    if (state != BubbleHeroState::ready || reduceMotion)
        return std::max(1, shortest);
    // The edge's radius swings by 0.015 size / 2 over an 8-second cycle.
    const double edgeSpeed = 0.015 * size / 2 * 2 * std::numbers::pi / 8;  // points per second
    if (edgeSpeed <= 0)
        return 1000;
    // At size 360 the edge moves about 2.12 points a second, so 500 / 2.12 gives 235 ms. The clamp
    // needs `shortest` to be at most 1000.
    return std::clamp(int(std::floor(1000 * 0.5 / edgeSpeed)), std::max(1, shortest), 1000);
}

double sweep(double time, bool reduceMotion)
{
    return reduceMotion ? 0 : fract(time / 2.4);
}

double spin(double time)
{
    return fract(time / 5);
}

bool animates(BubbleHeroState state, bool reduceMotion, bool paused)
{
    return !reduceMotion && !paused && state != BubbleHeroState::done && state != BubbleHeroState::attention;
}

bool showsSheen(BubbleHeroState state, bool reduceMotion)
{
    return !reduceMotion && sweepingArc(state);
}

bool sweepingArc(BubbleHeroState state)
{
    return state == BubbleHeroState::scanning || state == BubbleHeroState::running;
}

double arcRotation(double sweepPhase)
{
    // Phase 0 gives -198 and phase 1 would give 162, the same direction, so the wrap does not
    // show.
    return sweepPhase * 360 - 198;
}

GlowLayer wideGlow(double size)
{
    const double k = size / 360;
    return {14 * k, 14 * k, 0.55};
}

GlowLayer narrowGlow(double size)
{
    const double k = size / 360;
    return {6 * k, 4 * k, 0.8};
}

GlowLayer core()
{
    return {3, 0, 1};
}

} // namespace BubbleHeroMotion
