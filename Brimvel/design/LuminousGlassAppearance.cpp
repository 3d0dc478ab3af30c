/*
 * Turns a prominence and two accessibility flags into the opacities and layer switches of a glass
 * surface, with the palette's tint weight in every case.
 */
#include "design/LuminousGlassAppearance.h"

#include "design/LuminousPalette.h"

namespace LuminousGlassAppearance {

LuminousGlassResolved resolve(GlassProminence prominence, bool increasedContrast, bool reduceTransparency)
{
    const double tint = LuminousPalette::glassWeights(prominence).tint;
    if (increasedContrast)
        return {tint, 0.4, false, true};
    if (reduceTransparency)
        return {tint, 0.14, false, true};
    return {tint, 0.14, prominence != GlassProminence::light, false};
}

} // namespace LuminousGlassAppearance
