#pragma once

#include "design/LuminousEnums.h"

// The motion of the hero graphic as a pure function of time (seconds since 1 January
// 2001, 00:00:00 UTC) and its settings.
namespace BubbleHeroMotion {

// x minus its floor, in 0...1.
double fract(double x);

// 1 + 0.015 sin(2 pi t / 8) in the ready state without reduce motion; 1 otherwise.
double breathingScale(BubbleHeroState state, double time, bool reduceMotion);
// fract(t / 2.4) without reduce motion; 0 with it.
double sweep(double time, bool reduceMotion);
// fract(t / 5).
double spin(double time);

// Whether the timeline runs: not under reduce motion, not paused, not done or attention.
bool animates(BubbleHeroState state, bool reduceMotion, bool paused);
// The longest time between frames, in milliseconds, that the hero's motion allows for a
// hero of `size` points: breathing alone (ready) moves its edge by a few points a second
// and needs a frame only when the edge has moved half a point (at most a second apart);
// the turning sheen and sweeping arc need every frame of the clock (`shortest`).
int frameInterval(BubbleHeroState state, double size, bool reduceMotion, int shortest);
// Whether the iridescent sheen is drawn: scanning or running, without reduce motion.
bool showsSheen(BubbleHeroState state, bool reduceMotion);
// Whether the ring is the sweeping arc (scanning, running) rather than a full circle.
bool sweepingArc(BubbleHeroState state);

// The arc's rotation in degrees for a sweep phase: sweep * 360 - 198.
double arcRotation(double sweepPhase);

// The three strokes of a glowing shape for a hero of a size (k = size / 360).
struct GlowLayer {
    double lineWidth = 0;
    double blurRadius = 0;
    double opacity = 0;

    bool operator==(const GlowLayer&) const = default;
};
GlowLayer wideGlow(double size);
GlowLayer narrowGlow(double size);
GlowLayer core();

} // namespace BubbleHeroMotion
