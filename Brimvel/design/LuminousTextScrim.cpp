/*
 * Works out how dark a scrim behind white text must be and how it fades out.
 */
#include "design/LuminousTextScrim.h"

#include "design/LuminousPalette.h"

#include <algorithm>

namespace LuminousTextScrim {

double peakOpacity(LuminousFamily family, double minimumContrast)
{
    const LuminousRGB base = LuminousPalette::ribbonOverBloom(family);
    for (int i = 0; i <= 100; ++i) {
        const double o = i / 100.0;
        // White has luminance 1, so a contrast of 4.5 needs l at or below 1.05 / 4.5 - 0.05, about
        // 0.183.
        const double l = base.scaled(1 - o).relativeLuminance();
        const double ratio = (std::max(l, 1.0) + 0.05) / (std::min(l, 1.0) + 0.05);
        if (ratio >= minimumContrast)
            return o;
    }
    return 1.0;
}

QList<Stop> stops(double peak)
{
    constexpr double fadeStart = 0.5896238207535377;
    constexpr double fadeLength = 0.4103761792464623;
    const auto opacityAt = [&](double l) {
        if (l <= fadeStart)
            return peak;
        if (l >= 1)
            return 0.0;
        const double t = (l - fadeStart) / fadeLength;
        // At t = 0.5 the factor is 1 - 0.25 * 2, so half the peak is left midway through the fade.
        return peak * (1 - t * t * (3 - 2 * t));
    };
    QList<Stop> list{{opacityAt(0.0), 0.0}};
    for (int k = 0; k <= 6; ++k) {
        // The last stop is pinned to 1.0 so that rounding cannot leave it short of the end.
        const double l = k == 6 ? 1.0 : fadeStart + k * fadeLength / 6;
        list.append({opacityAt(l), l});
    }
    return list;
}

} // namespace LuminousTextScrim
