#include "shell/ShellServices.h"

#include "platform/SystemNotificationScheduler.h"
#include "protection/signatures/SignatureThreatWatch.h"

namespace {

// Stand-ins until the care, protection scanning and protection monitoring subsystems
// provide their services: they do nothing and report nothing.

class NullReminders final : public CareReminderService {
public:
    QCoro::Task<> refresh(ReminderOverdue) override { co_return; }
    bool authorizationDenied() const override { return false; }
};

class NullCareCheck final : public CareCheckService {
public:
    void start() override {}
    QCoro::Task<> runIfStale() override { co_return; }
};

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
    static NullReminders* service = new NullReminders;
    return *service;
}

std::unique_ptr<CareCheckService> makeCareCheck(NotificationScheduling&)
{
    return std::make_unique<NullCareCheck>();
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
