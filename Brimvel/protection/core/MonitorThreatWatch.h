#pragma once

#include "shared/ShellServiceInterfaces.h"

class ProtectionMonitor;

// The shell's "watch for threats" switch over the application's one monitor: every
// window, the Settings switch and the start-up work reach the same watch through it.
class MonitorThreatWatch final : public ThreatWatchService {
public:
    // `monitor` must outlive this object.
    explicit MonitorThreatWatch(ProtectionMonitor& monitor) : m_monitor(monitor) {}

    void start() override;
    void stop() override;

private:
    ProtectionMonitor& m_monitor;
};
