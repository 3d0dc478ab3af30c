#include "shell/ShellServices.h"

#include "care/CareServices.h"
#include "platform/UserDefaults.h"
#include "protection/core/MonitorThreatWatch.h"
#include "protection/core/ProtectionMonitor.h"
#include "shared/SystemNotificationScheduler.h"

namespace {

// The settings page does not offer instant terminal history (the Protection room does):
// this service reports it on, so the page's notice stays hidden, and adds nothing.
class NullInstantHistory final : public InstantHistoryService {
public:
    bool isOn() override { return true; }
    Fallible<> turnOn() override
    {
        return Failure{QStringLiteral("Brimvel.InstantHistory"), 1,
                       QStringLiteral("Instant terminal history is not available yet; nothing was added")};
    }
};

} // namespace

namespace ShellServices {

CareReminderService& reminders()
{
    static CareReminderAdapter* service = new CareReminderAdapter(SystemNotificationScheduler::shared());
    return *service;
}

std::unique_ptr<CareCheckService> makeCareCheck(NotificationScheduling& notifications)
{
    return std::make_unique<CareCheckAdapter>(notifications, UserDefaults::standard());
}

ThreatWatchService& threatWatch()
{
    // The one monitor of the application, whichever window or switch asks.
    static MonitorThreatWatch service(ProtectionMonitor::shared());
    return service;
}

InstantHistoryService& instantHistory()
{
    static NullInstantHistory service;
    return service;
}

} // namespace ShellServices
