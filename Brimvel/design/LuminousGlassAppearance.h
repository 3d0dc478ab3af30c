#pragma once

#include "design/LuminousEnums.h"

// How a glass surface draws under the accessibility settings in force.
struct LuminousGlassResolved {
    double tintOpacity = 0;
    double rimOpacity = 0;
    bool material = false;  // whether the blur layer is drawn
    bool opaque = false;

    bool operator==(const LuminousGlassResolved&) const = default;
};

namespace LuminousGlassAppearance {

// Increased contrast wins over reduce transparency, which wins over the translucent look.
LuminousGlassResolved resolve(GlassProminence prominence, bool increasedContrast, bool reduceTransparency);

// The top highlight inside the rim: white at this opacity at the top, clear at the middle.
inline constexpr double highlightOpacity = 0.08;

} // namespace LuminousGlassAppearance
