#pragma once

// The production services the shell drives, through the interfaces of
// shared/ShellServiceInterfaces.h, so that the shell's tests run against fakes. The
// accessors in ShellServices.cpp give the production ones (the instant history one a
// stand-in that reports it on and adds nothing).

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
