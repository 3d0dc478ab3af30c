#pragma once

#include "design/LuminousColor.h"
#include "design/LuminousEnums.h"

#include <QList>

// The colours of the design system: the six family gradients, the state colours, the
// text tints, the glass mix, the family bloom and the colours derived from them. Every
// colour of a room comes from here.
namespace LuminousPalette {

// The two gradient colours of a family.
LuminousRGB start(LuminousFamily family);
LuminousRGB end(LuminousFamily family);

// The tint of light glass in the cleanup family, in place of its start colour.
inline constexpr LuminousRGB cleanupLightTint = LuminousRGB::bytes(8, 127, 134);

// State colours.
inline constexpr LuminousRGB good = LuminousRGB::bytes(111, 227, 180);
inline constexpr LuminousRGB attention = LuminousRGB::bytes(244, 198, 106);
inline constexpr LuminousRGB danger = LuminousRGB::bytes(255, 138, 138);
LuminousRGB stateColor(LuminousStateKind state);

// The light label colour and the dark ink of badges, toggles and the segmented picker.
inline constexpr LuminousRGB white = LuminousRGB::bytes(255, 255, 255);
inline constexpr LuminousRGB ink = LuminousRGB::bytes(11, 11, 18);

// The heading tint of the menu-bar panel.
inline constexpr LuminousRGB lavender = LuminousRGB::bytes(201, 184, 255);

// A text tint; the same in every family.
LuminousRGB textTint(LuminousTextTint tint);

// What a glass surface of that prominence shows over an opaque background colour: the
// background darkened by k, whitened by w, then the tint laid over at weight a.
LuminousRGB glass(LuminousFamily family, GlassProminence prominence, const LuminousRGB& background);
// The tint colour of glass of that prominence (the colour laid at weight a).
LuminousRGB glassTint(LuminousFamily family, GlassProminence prominence);

struct GlassWeights {
    double darkening = 0;  // k: black laid over the background
    double whitening = 0;  // w: white laid over that
    double tint = 0;       // a: the tint laid over that

    bool operator==(const GlassWeights&) const = default;
};
GlassWeights glassWeights(GlassProminence prominence);

// The deep shade of the family's start colour under opaque glass: D has the start's hue,
// its saturation * 1.3 capped at 1 and brightness 0.35; the result is D + (S - D) * 0.65.
LuminousRGB opaqueGlassBase(LuminousFamily family);
// The fill of opaque glass (reduce transparency, increased contrast).
LuminousRGB opaqueGlass(LuminousFamily family, GlassProminence prominence);

// The radial bloom of a family: (mix, location) stops; mix 0 is the end colour, 1 the start.
struct BloomStop {
    double mix = 0;
    double location = 0;
};
const QList<BloomStop>& bloomStops();
// The colour the bloom gradient paints at a location 0...1 (clamped).
LuminousRGB bloomColor(LuminousFamily family, double location);

// The backdrop's base: the start colour with saturation * 1.3 (capped) and brightness 0.35.
LuminousRGB deepColor(LuminousFamily family);
// The light ribbons' colour: the end colour moved 55 % of the way to white.
LuminousRGB ribbonColor(LuminousFamily family);
// The bloom's brightest point seen through a ribbon at its densest.
LuminousRGB ribbonOverBloom(LuminousFamily family);

// The stops of the primary button's fill: the start colour alone with increased
// contrast, else start and start + (end - start) * 0.4.
QList<LuminousRGB> primaryFillColors(LuminousFamily family, bool increaseContrast);

// The label colour of a state badge: white when it reaches 4.5:1 on the state colour,
// else ink.
LuminousRGB badgeLabelColor(LuminousStateKind state);

const QList<LuminousFamily>& allFamilies();

} // namespace LuminousPalette
