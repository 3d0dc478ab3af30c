#pragma once

#include "design/LuminousEnums.h"

#include <QList>

// The soft dark oval behind large white text on the backdrop, exactly as dark as white
// text needs to reach a contrast ratio over a ribbon crossing the family's bloom.
namespace LuminousTextScrim {

// The smallest opacity on the 0.01 grid at which white reaches the contrast; 1 when none.
double peakOpacity(LuminousFamily family, double minimumContrast);

struct Stop {
    double opacity = 0;
    double location = 0;

    bool operator==(const Stop&) const = default;
};
// Eight stops: the peak up to 0.5896..., then a smoothstep fade to nothing at 1.
QList<Stop> stops(double peak);

// The oval reaches this far beyond the text's frame.
inline constexpr double horizontalScale = 2.0;
inline constexpr double verticalScale = 3.2;

} // namespace LuminousTextScrim
