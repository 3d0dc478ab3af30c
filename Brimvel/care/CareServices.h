#pragma once

#include "care/CareCheck.h"
#include "care/ReminderCore.h"
#include "shared/ShellServiceInterfaces.h"

#include <memory>

class UserDefaults;

// The care reminder as the shell drives it: one ReminderCore over the given notification
// scheduler.
class CareReminderAdapter final : public CareReminderService {
    Q_OBJECT

public:
    explicit CareReminderAdapter(NotificationScheduling& scheduler, ReminderCore::Deps deps = {},
                                 QObject* parent = nullptr);
    ~CareReminderAdapter() override;

    QCoro::Task<> refresh(ReminderOverdue overdue) override;
    bool authorizationDenied() const override { return m_core->authorizationDenied(); }
    ReminderCore& core() { return *m_core; }

private:
    std::unique_ptr<ReminderCore> m_core;
    ReminderState m_state;
};

// The background care check as the shell drives it: a repeating activity, the "care."
// defaults and the checker.
class CareCheckAdapter final : public CareCheckService {
public:
    CareCheckAdapter(NotificationScheduling& notifications, UserDefaults& defaults);
    ~CareCheckAdapter() override;

    void start() override { m_check->start(); }
    QCoro::Task<> runIfStale() override { return m_check->runIfStale(); }

private:
    std::unique_ptr<SystemBackgroundActivity> m_activity;
    std::unique_ptr<CareCheckStore> m_store;
    std::unique_ptr<CareCheckScheduler> m_check;
};
