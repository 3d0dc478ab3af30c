#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

class AppSettings;
class Analytics;

// Times one Full Disk Access onboarding for the usage events: when the overlay was first
// shown, and how long the user took to grant access. One per main window, main thread.
class FDAOnboardingFlow : public QObject {
    Q_OBJECT

public:
    FDAOnboardingFlow(AppSettings& settings, Analytics& analytics, std::function<QDateTime()> now = {},
                      QObject* parent = nullptr);

    AppSettings& settings() const { return m_settings; }
    std::optional<QDateTime> shownAt() const { return m_shownAt; }

    // The onboarding screen came on screen: the first time in this onboarding, note the
    // time and send "fdaShown".
    Q_INVOKABLE void overlayShown();
    // Access was seen granted: send "fdaGranted" with the seconds since the overlay was
    // first shown (when it was), end the onboarding, and leave limited mode.
    void granted();

signals:
    void shownAtChanged();

private:
    AppSettings& m_settings;
    Analytics& m_analytics;
    std::function<QDateTime()> m_now;
    std::optional<QDateTime> m_shownAt;
};
