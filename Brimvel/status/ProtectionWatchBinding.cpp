#include "status/ProtectionWatchBinding.h"

#include "shared/ThreatWatchReading.h"

namespace ProtectionWatchBinding {

std::function<bool()> unseen(ThreatWatchReading& monitor)
{
    return [&monitor] { return monitor.hasUnseen(); };
}

std::function<std::optional<int>()> dangerousCount(ThreatWatchReading& monitor)
{
    return [&monitor] { return monitor.dangerousItems(); };
}

std::function<void(QObject* context, std::function<void()> changed)> watch(ThreatWatchReading& monitor)
{
    return [&monitor](QObject* context, std::function<void()> changed) { monitor.watch(context, std::move(changed)); };
}

} // namespace ProtectionWatchBinding
