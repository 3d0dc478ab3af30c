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
// The dangerous items the main window's protection core counts, as the monitor holds it.
std::function<std::optional<int>()> dangerousCount(ThreatWatchReading& monitor);
// Connects `changed` to the monitor's state signal and to the change of the room's
// count, for as long as `context` lives.
std::function<void(QObject* context, std::function<void()> changed)> watch(ThreatWatchReading& monitor);

} // namespace ProtectionWatchBinding
