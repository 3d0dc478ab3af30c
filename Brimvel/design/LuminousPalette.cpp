/*
 * Derives the design system's colours from one table of start and end colours per family, plus
 * fixed state and text colours. The glass mix is shared: glass() takes its weights from
 * glassWeights() and its tint from glassTint(), and opaqueGlass() runs the same mix over a deep
 * shade of the family instead of a given background. Bloom, ribbon and button colours are blends
 * that start from the same table.
 */
#include "design/LuminousPalette.h"

#include "design/LightRibbons.h"

#include <algorithm>
#include <array>

namespace {

struct FamilyColors {
    LuminousRGB start;
    LuminousRGB end;
};

// Indexed by the numeric value of LuminousFamily, so the rows must follow the enum's order, and a
// new family needs its own row.
constexpr std::array<FamilyColors, 6> families{{
    {LuminousRGB::bytes(123, 63, 228), LuminousRGB::bytes(227, 91, 216)},  // smartCare
    {LuminousRGB::bytes(11, 138, 109), LuminousRGB::bytes(72, 148, 117)},  // cleanup
    {LuminousRGB::bytes(62, 70, 184), LuminousRGB::bytes(123, 77, 255)},   // protection
    {LuminousRGB::bytes(201, 115, 31), LuminousRGB::bytes(157, 108, 59)},  // speed
    {LuminousRGB::bytes(21, 70, 199), LuminousRGB::bytes(46, 177, 214)},   // apps
    {LuminousRGB::bytes(47, 74, 138), LuminousRGB::bytes(110, 143, 214)},  // status
}};

const FamilyColors& colorsOf(LuminousFamily family)
{
    return families[std::size_t(family)];
}

// The start colour's hue with its saturation * 1.3 (capped at 1) and brightness 0.35.
LuminousRGB deepShade(const LuminousRGB& colour)
{
    const LuminousHSB hsb = colour.hsb();
    // A saturation of 0.7 becomes 0.91, while 0.8 would become 1.04 and is held at 1.
    return LuminousRGB::fromHsb({hsb.hue, std::min(hsb.saturation * 1.3, 1.0), 0.35});
}

} // namespace

namespace LuminousPalette {

LuminousRGB start(LuminousFamily family)
{
    return colorsOf(family).start;
}

LuminousRGB end(LuminousFamily family)
{
    return colorsOf(family).end;
}

LuminousRGB stateColor(LuminousStateKind state)
{
    switch (state) {
    case LuminousStateKind::good: return good;
    case LuminousStateKind::attention: return attention;
    case LuminousStateKind::danger: return danger;
    }
    return good;
}

LuminousRGB textTint(LuminousTextTint tint)
{
    switch (tint) {
    case LuminousTextTint::mint: return LuminousRGB::bytes(144, 233, 197);
    case LuminousTextTint::amber: return LuminousRGB::bytes(247, 212, 142);
    case LuminousTextTint::coral: return LuminousRGB::bytes(255, 204, 204);
    case LuminousTextTint::link: return LuminousRGB::bytes(135, 229, 255);
    }
    // A value that matches no case above gets plain white.
    return white;
}

GlassWeights glassWeights(GlassProminence prominence)
{
    switch (prominence) {
    case GlassProminence::standard: return {0.4, 0, 0.18};
    case GlassProminence::quiet: return {0.5, 0, 0.12};
    case GlassProminence::light: return {0.44, 0.04, 0.32};
    }
    return {};
}

LuminousRGB glassTint(LuminousFamily family, GlassProminence prominence)
{
    if (prominence == GlassProminence::light)
        return family == LuminousFamily::cleanup ? cleanupLightTint : start(family);
    // For the other prominences only the end colour's hue and saturation are kept; the fixed
    // brightness of 0.3 makes the tint dark in every family.
    const LuminousHSB hsb = end(family).hsb();
    return LuminousRGB::fromHsb({hsb.hue, std::min(hsb.saturation, 1.0), 0.3});
}

LuminousRGB glass(LuminousFamily family, GlassProminence prominence, const LuminousRGB& background)
{
    const GlassWeights weights = glassWeights(prominence);
    const LuminousRGB tint = glassTint(family, prominence);
    const auto channel = [&](double back, double tinted) {
        // The order of the three layers matters. With standard weights, a background channel of
        // 1.0 and a tint channel of 0.2 give 0.6 after darkening, still 0.6 after whitening at 0,
        // then 0.18 * 0.2 + 0.82 * 0.6 = 0.528.
        const double darkened = back * (1 - weights.darkening);
        const double whitened = weights.whitening + darkened * (1 - weights.whitening);
        return weights.tint * tinted + (1 - weights.tint) * whitened;
    };
    return {channel(background.r, tint.r), channel(background.g, tint.g), channel(background.b, tint.b)};
}

LuminousRGB opaqueGlassBase(LuminousFamily family)
{
    const LuminousRGB s = start(family);
    return deepShade(s).mixed(s, 0.65);
}

LuminousRGB opaqueGlass(LuminousFamily family, GlassProminence prominence)
{
    return glass(family, prominence, opaqueGlassBase(family));
}

const QList<BloomStop>& bloomStops()
{
    // Each pair is mix first, location second. Locations must rise, because bloomColor() takes the
    // first stop at or past its location; from 0.7 on the colour stays the pure start colour.
    static const QList<BloomStop> stops{{0.0, 0.0}, {0.15, 0.105}, {0.5, 0.315}, {1.0, 0.7}, {1.0, 1.0}};
    return stops;
}

LuminousRGB bloomColor(LuminousFamily family, double location)
{
    const double t = std::clamp(location, 0.0, 1.0);
    double mix = 0;
    if (t > 0) {
        const QList<BloomStop>& stops = bloomStops();
        for (qsizetype i = 1; i < stops.size(); ++i) {
            if (stops[i].location >= t) {
                const BloomStop& lower = stops[i - 1];
                const BloomStop& upper = stops[i];
                // At t = 0.21 the segment runs from {0.15, 0.105} to {0.5, 0.315}, so u is 0.105 /
                // 0.21 = 0.5 and the mix is 0.15 + 0.35 * 0.5 = 0.325. The comparison avoids a
                // division by zero if two stops share a location.
                const double u = lower.location < upper.location
                                     ? (t - lower.location) / (upper.location - lower.location)
                                     : 0.0;
                mix = lower.mix + (upper.mix - lower.mix) * u;
                break;
            }
        }
    }
    return end(family).mixed(start(family), mix);
}

LuminousRGB deepColor(LuminousFamily family)
{
    return deepShade(start(family));
}

LuminousRGB ribbonColor(LuminousFamily family)
{
    return end(family).mixed(white, 0.55);
}

LuminousRGB ribbonOverBloom(LuminousFamily family)
{
    return bloomColor(family, 0).mixed(ribbonColor(family), LightRibbons::peakCoverage());
}

QList<LuminousRGB> primaryFillColors(LuminousFamily family, bool increaseContrast)
{
    if (increaseContrast)
        return {start(family)};
    // The list has one or two entries depending on the flag, so callers can't count on a second
    // one.
    return {start(family), start(family).mixed(end(family), 0.4)};
}

LuminousRGB badgeLabelColor(LuminousStateKind state)
{
    // Measured from the state colour itself, so editing that colour can flip the label between
    // white and ink.
    return LuminousContrast::ratio(white, stateColor(state)) >= 4.5 ? white : ink;
}

const QList<LuminousFamily>& allFamilies()
{
    using enum LuminousFamily;
    static const QList<LuminousFamily> list{smartCare, cleanup, protection, speed, apps, status};
    return list;
}

} // namespace LuminousPalette
