/*
 * Converts colours between RGB and HSB, blends and scales them, and measures their contrast. The
 * arithmetic works on gamma-encoded components, except that luminance first linearises each
 * channel; ratio builds on that luminance. Results are not clamped, so components stay in 0...1
 * only if the inputs and factors allow it.
 */
#include "design/LuminousColor.h"

#include <algorithm>
#include <cmath>

namespace {

double linearised(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

LuminousRGB LuminousRGB::fromHsb(const LuminousHSB& hsb)
{
    // Subtracting the floor wraps negative hues too: -0.25 becomes 0.75. The whole part of h6
    // picks one of six sectors and f is the position within it; hue 0.25 at full saturation and
    // brightness gives h6 = 1.5 and the colour (0.5, 1, 0).
    const double h6 = (hsb.hue - std::floor(hsb.hue)) * 6.0;
    const double i = std::floor(h6);
    const double f = h6 - i;
    const double v = hsb.brightness;
    const double s = hsb.saturation;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    // h6 < 6 always, but rounding of a hue just below 1 can land on 6 exactly.
    switch (int(i) % 6) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

LuminousHSB LuminousRGB::hsb() const
{
    const double maxValue = std::max({r, g, b});
    const double minValue = std::min({r, g, b});
    const double delta = maxValue - minValue;
    // Greys have no hue and keep 0, which also avoids dividing by a zero delta.
    double hue = 0;
    if (delta > 0) {
        double h6 = 0;
        if (maxValue == r)
            h6 = std::fmod((g - b) / delta, 6.0);
        else if (maxValue == g)
            h6 = (b - r) / delta + 2;
        else
            h6 = (r - g) / delta + 4;
        // When red is largest and blue exceeds green, h6 is negative: (1, 0, 0.5) gives -0.5, and
        // the hue wraps from -0.083 to 0.917.
        hue = h6 / 6;
        if (hue < 0)
            hue += 1;
    }
    const double saturation = maxValue == 0 ? 0 : delta / maxValue;
    return {hue, saturation, maxValue};
}

double LuminousRGB::relativeLuminance() const
{
    return 0.2126 * linearised(r) + 0.7152 * linearised(g) + 0.0722 * linearised(b);
}

LuminousRGB LuminousRGB::mixed(const LuminousRGB& other, double amount) const
{
    return {r + (other.r - r) * amount, g + (other.g - g) * amount, b + (other.b - b) * amount};
}

LuminousRGB LuminousRGB::scaled(double factor) const
{
    return {r * factor, g * factor, b * factor};
}

namespace LuminousContrast {

double ratio(const LuminousRGB& a, const LuminousRGB& b)
{
    const double la = a.relativeLuminance();
    const double lb = b.relativeLuminance();
    // The order of the arguments doesn't matter; white against black gives 1.05 / 0.05 = 21, equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace LuminousContrast
