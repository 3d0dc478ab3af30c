/*
 * Connects the shell's care interfaces to the objects that do the work. Refreshes go down to the
 * reminder core, and its state comes back through onChange to leave as stateChanged. The check
 * adapter builds its scheduler last, because that takes references to the activity and the store.
 */
#include "care/CareServices.h"

CareReminderAdapter::CareReminderAdapter(NotificationScheduling& scheduler, ReminderCore::Deps deps, QObject* parent)
    : CareReminderService(parent), m_core(std::make_unique<ReminderCore>(scheduler, std::move(deps)))
{
    m_state = m_core->state();
    m_core->onChange = [this] {
        const ReminderState now = m_core->state();
        // A refresh can write the same state several times; the shell hears only real differences.
        if (now == m_state)
            return;
        m_state = now;
        emit stateChanged();
    };
}

CareReminderAdapter::~CareReminderAdapter()
{
    m_core->onChange = nullptr;
}

QCoro::Task<> CareReminderAdapter::refresh(ReminderOverdue overdue)
{
    co_await m_core->refresh(overdue == ReminderOverdue::shortly ? CareReminder::OverdueFallback::shortly
                                                                 : CareReminder::OverdueFallback::nextInterval);
}

CareCheckAdapter::CareCheckAdapter(NotificationScheduling& notifications, UserDefaults& defaults)
    : m_activity(std::make_unique<SystemBackgroundActivity>(CareCheckScheduler::activityIdentifier)),
      m_store(std::make_unique<CareCheckStore>(defaults)),
      m_check(std::make_unique<CareCheckScheduler>(*m_activity, *m_store, notifications, CareCheckScheduler::Deps{}))
{
}

CareCheckAdapter::~CareCheckAdapter() = default;
