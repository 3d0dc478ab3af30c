/*
 * Forwards start and stop to the monitor's core, which alone holds the running state.
 */
#include "protection/core/MonitorThreatWatch.h"

#include "protection/core/ProtectionMonitor.h"

void MonitorThreatWatch::start()
{
    m_monitor.core().start();
}

void MonitorThreatWatch::stop()
{
    m_monitor.core().stop();
}
