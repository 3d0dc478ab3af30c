#pragma once

// A colour of the design system: gamma-encoded sRGB components in 0...1.

struct LuminousHSB {
    double hue = 0;         // a fraction of a full turn, 0 <= hue < 1
    double saturation = 0;  // 0...1
    double brightness = 0;  // 0...1

    bool operator==(const LuminousHSB&) const = default;
};

struct LuminousRGB {
    double r = 0;
    double g = 0;
    double b = 0;

    bool operator==(const LuminousRGB&) const = default;

    // The colour of 0-255 channel values (123 means 123/255).
    static constexpr LuminousRGB bytes(int red, int green, int blue)
    {
        return {red / 255.0, green / 255.0, blue / 255.0};
    }

    // The colour of a hue, saturation and brightness; any hue is taken modulo one turn.
    static LuminousRGB fromHsb(const LuminousHSB& hsb);

    LuminousHSB hsb() const;

    // WCAG 2 relative luminance, 0...1.
    double relativeLuminance() const;

    // Per channel: this + (other - this) * amount.
    LuminousRGB mixed(const LuminousRGB& other, double amount) const;
    // Per channel: this * factor.
    LuminousRGB scaled(double factor) const;
};

namespace LuminousContrast {
// (L1 + 0.05) / (L2 + 0.05) with L1 the larger relative luminance of the two.
double ratio(const LuminousRGB& a, const LuminousRGB& b);
} // namespace LuminousContrast
