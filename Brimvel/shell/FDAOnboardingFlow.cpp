/*
 * Keeps an onboarding's state in m_shownAt: the first overlayShown() sets it, which silences
 * repeats until granted() clears it.
 */
#include "shell/FDAOnboardingFlow.h"

#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/FunnelEvent.h"

FDAOnboardingFlow::FDAOnboardingFlow(AppSettings& settings, Analytics& analytics, std::function<QDateTime()> now,
                                     QObject* parent)
    : QObject(parent), m_settings(settings), m_analytics(analytics),
      m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); })
{
}

void FDAOnboardingFlow::overlayShown()
{
    if (m_shownAt)
        return;
    m_shownAt = m_now();
    emit shownAtChanged();
    m_analytics.send(FunnelEvent::fdaShown());
}

void FDAOnboardingFlow::granted()
{
    if (m_shownAt) {
        // Whole milliseconds become fractional seconds: 2500 gives 2.5.
        const double seconds = double(m_shownAt->msecsTo(m_now())) / 1000.0;
        m_analytics.send(FunnelEvent::fdaGranted(seconds));
        // Once cleared, a repeated grant sends no event and the next overlay starts a new timing.
        m_shownAt.reset();
        emit shownAtChanged();
    }
    // Outside the check, so a grant ends limited mode even when no overlay was shown.
    m_settings.setFdaLimitedMode(false);
}
