#pragma once

#include <QObject>

#include <functional>
#include <optional>

class ThreatWatchReading;

// How the menu-bar extra reads the watch for threats: the unseen mark of the monitor's
// snapshot, and its change signal. The panel and the label take these as closures so
// their tests can drive them without a monitor; the application binds them to
// ThreatWatchReading::shared(), the protection monitor. Main thread only.
namespace ProtectionWatchBinding {

// Whether the monitor holds findings the user has not looked at yet.
std::function<bool()> unseen(ThreatWatchReading& monitor);
// The dangerous items that remain, as the monitor holds them (ThreatWatchReading::dangerousItems).
std::function<std::optional<int>()> dangerousCount(ThreatWatchReading& monitor);
// Connects `changed` to the monitor's state signal and to the change of the dangerous
// items, for as long as `context` lives.
std::function<void(QObject* context, std::function<void()> changed)> watch(ThreatWatchReading& monitor);

} // namespace ProtectionWatchBinding
