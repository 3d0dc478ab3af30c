#pragma once

// The production services the shell drives, through the interfaces of
// shared/ShellServiceInterfaces.h.
//
// Plugging a service in: its room writes an adapter class over its own type that
// implements the interface, and the one accessor body in ShellServices.cpp returns it.
// Until then the accessor gives a null service that does nothing and reports nothing.

#include "shared/ShellServiceInterfaces.h"

#include <memory>

class NotificationScheduling;

namespace ShellServices {

// The process-wide care-reminder service.
CareReminderService& reminders();
// A new background care check that notifies through `notifications`.
std::unique_ptr<CareCheckService> makeCareCheck(NotificationScheduling& notifications);
// The process-wide watch for threats.
ThreatWatchService& threatWatch();
// The instant history of the current user's login shell.
InstantHistoryService& instantHistory();

} // namespace ShellServices
