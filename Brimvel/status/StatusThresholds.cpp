#include "status/StatusThresholds.h"

#include <algorithm>
#include <cmath>

namespace StatusThresholds {

int memoryUsedPercent(quint64 used, quint64 total)
{
    if (total == 0)
        return 0;
    const double percent = std::round(double(used) / double(total) * 100.0);
    return int(std::min(percent, 100.0));
}

std::optional<LuminousStateKind> diskState(quint64 free, quint64 total)
{
    if (total == 0)
        return std::nullopt;
    if (free < 10'000'000'000ULL || double(total) * 0.05 > double(free))
        return LuminousStateKind::danger;
    if (double(total) * 0.1 > double(free) || free < 20'000'000'000ULL)
        return LuminousStateKind::attention;
    return std::nullopt;
}

std::optional<LuminousStateKind> cpuState(double percent)
{
    if (percent >= 80.0)
        return LuminousStateKind::danger;
    if (percent >= 50.0)
        return LuminousStateKind::attention;
    return std::nullopt;
}

std::optional<LuminousStateKind> memoryState(int percent)
{
    return percent >= 80 ? std::optional(LuminousStateKind::attention) : std::nullopt;
}

} // namespace StatusThresholds
