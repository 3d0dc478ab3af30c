#pragma once

#include "shared/AppCommands.h"
#include "shared/RelaunchDecision.h"
#include "shell/ShellServices.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Analytics;
class AppSettings;
class FDAChecker;
class NotificationScheduling;
class UpdaterControlling;
class UserDefaults;
struct NotificationResponse;
struct NotificationRoute;

// Carries the old automatic-update setting "settings.autoUpdate" into the update
// component, once.
namespace UpdaterMigration {

inline const QString oldKey = QStringLiteral("settings.autoUpdate");

// Reads "settings.autoUpdate" (only a Boolean counts) and removes it. Without an old
// value nothing changes when `componentKey` already holds a choice; otherwise the
// choice is the old value, or true, and goes to the updater and under `componentKey`.
void migrate(UserDefaults& defaults, UpdaterControlling& updater, const QString& componentKey);

} // namespace UpdaterMigration

// The application's start-up, termination and notification responses. One lives for the
// whole process, on the main thread. Every outside service comes through Deps, so the
// sequence runs against fakes; `isUnderTest` marks a run inside a test host, where
// nothing with outside effects happens.
class AppDelegate : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool launchFinished READ launchFinished NOTIFY launchFinishedChanged)

public:
    struct Deps {
        bool isUnderTest = false;
        UserDefaults* defaults = nullptr;    // null: the standard defaults
        AppSettings* settings = nullptr;     // null: AppSettings::shared()
        Analytics* analytics = nullptr;      // null: Analytics::shared()
        FDAChecker* fdaChecker = nullptr;    // null: FDAChecker::shared()
        AppCommands* commands = nullptr;     // null: AppCommands::shared()
        std::function<UpdaterControlling&()> updater;           // empty: Updater::shared()
        QString updaterDefaultsKey;                             // empty: the local component's key
        std::function<bool()> probeFullDiskAccess;              // empty: FullDiskAccess::isGranted
        std::function<QString()> appVersion;                    // empty: InstallIdentity::appVersion
        std::function<std::optional<QString>()> usageAppID;     // empty: the bundle's "BrimvelUsageKitAppID"
        std::function<CareReminderService&()> reminders;        // empty: ShellServices::reminders
        std::function<NotificationScheduling&()> notifications; // empty: the system scheduler
        std::function<std::unique_ptr<CareCheckService>(NotificationScheduling&)> makeCareCheck;
        std::function<ThreatWatchService&()> threatWatch;       // empty: ShellServices::threatWatch
        std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;  // empty: a timer
        std::function<QDateTime()> now;                         // empty: the current time
        // Brings the application to the front.
        std::function<void()> activate;
        // The quit request being handled; this machine has no Apple events, so none.
        std::function<std::optional<QuitEvent>()> currentQuitEvent;
        // The bundle identifier of a running process, and of the frontmost application.
        std::function<std::optional<QString>(qint32 pid)> bundleIdentifierOfProcess;
        std::function<std::optional<QString>()> frontmostBundleIdentifier;
        // Runs the quit's own work (its relaunch log line, the relaunch's watcher) off the
        // window's thread, within the quit's budget; empty: StoreEngine::runAtQuit.
        std::function<void(std::function<void()> work)> atQuit;
    };

    // The first care check runs this long after folder access is allowed.
    static constexpr std::chrono::seconds firstCareCheckDelay{120};

    explicit AppDelegate(QObject* parent = nullptr);
    explicit AppDelegate(Deps deps, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Set as the first step of the launch sequence and never reset. The menu-bar label
    // opens the main window for a pending command only once it is true.
    bool launchFinished() const { return m_launchFinished; }

    // The launch sequence, in its fixed order; once the settings were read (at once as a
    // rule, else when a retry reads them).
    void applicationDidFinishLaunching();

    // Called when the application is about to quit: writes the relaunch decision line
    // and, when the decision is to relaunch, leaves the watcher behind. Never delays or
    // cancels the quit.
    void applicationShouldTerminate();

    // The user answered one of the application's notifications: the application comes to
    // the front and the matching command waits on the bus.
    void didReceiveNotificationResponse(const NotificationResponse& response);

    // Reconfigures usage events from the share setting, the hosted service's app id and
    // whether this is a test run.
    static void configureAnalytics(Analytics& analytics, bool shareAnalytics, const std::optional<QString>& appID,
                                   bool isUnderTest);
    // The same with this delegate's app id and test flag.
    void configureAnalytics(bool shareAnalytics);

    // The command a notification route asks for.
    static AppCommand command(const NotificationRoute& route);

    // The evidence of the quit being handled, gathered from the deps and the checker.
    QuitEvidence quitEvidence();

    UpdaterControlling* updater() const { return m_updater; }
    CareCheckService* careCheck() const { return m_careCheck.get(); }

signals:
    void launchFinishedChanged();

private:
    // The launch once the settings were read; `readLate`: they could not be at first.
    void launch(bool readLate);
    void prepareFolderWork();
    void runFolderWork();

    Deps m_deps;
    bool m_launchFinished = false;
    bool m_launched = false;
    bool m_folderWorkDone = false;
    UpdaterControlling* m_updater = nullptr;
    std::unique_ptr<CareCheckService> m_careCheck;
};
