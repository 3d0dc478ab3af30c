#include "status/ProtectionWatchBinding.h"

#include "protection/core/ProtectionMonitor.h"

namespace ProtectionWatchBinding {

std::function<bool()> unseen(ProtectionMonitor& monitor)
{
    return [&monitor] { return monitor.hasUnseen(); };
}

std::function<std::optional<int>()> dangerousCount(ProtectionMonitor& monitor)
{
    return [&monitor] { return monitor.roomDangerousCount(); };
}

std::function<void(QObject* context, std::function<void()> changed)> watch(ProtectionMonitor& monitor)
{
    return [&monitor](QObject* context, std::function<void()> changed) {
        QObject::connect(&monitor, &ProtectionMonitor::stateChanged, context, changed);
        QObject::connect(&monitor, &ProtectionMonitor::roomDangerousCountChanged, context, std::move(changed));
    };
}

} // namespace ProtectionWatchBinding
