#pragma once

#include "shell/ShellServices.h"

#include <QList>
#include <QString>

#include <memory>

class NotificationScheduling;
class ProtectionFinding;
class SignatureWatch;
struct TrustedItem;

// The watch for threats as far as it stands today: the background signature watcher
// over the hot folders and volumes, announcing each new dangerous file finding once as a
// "Brimvel Protection" notification. The shell starts it with the watch-for-threats
// switch; the rest of the watch (startup items, shell files, processes) joins it later.
class SignatureThreatWatch final : public ThreatWatchService {
public:
    // `notifications` must outlive the service.
    explicit SignatureThreatWatch(NotificationScheduling& notifications);
    ~SignatureThreatWatch() override;

    void start() override;
    void stop() override;

    // The watcher, once the watch has started for the first time.
    SignatureWatch* watcher() const { return m_watch.get(); }

    // The trusted findings in "trusted.json" of the support folder; empty when missing or unreadable.
    static QList<TrustedItem> readTrustedItems(const QString& path);

private:
    void notify(const QList<ProtectionFinding>& findings);

    NotificationScheduling& m_notifications;
    std::unique_ptr<SignatureWatch> m_watch;
};
