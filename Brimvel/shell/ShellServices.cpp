#include "shell/ShellServices.h"

#include "care/CareServices.h"
#include "platform/SystemNotificationScheduler.h"
#include "platform/UserDefaults.h"
#include "protection/signatures/SignatureThreatWatch.h"

namespace {

// Stand-ins until the protection scanning subsystem provides its service: it does
// nothing and reports nothing.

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
    // For now the watch is the signature watcher over the hot folders and volumes.
    static SignatureThreatWatch service(SystemNotificationScheduler::shared());
    return service;
}

InstantHistoryService& instantHistory()
{
    static NullInstantHistory service;
    return service;
}

} // namespace ShellServices
