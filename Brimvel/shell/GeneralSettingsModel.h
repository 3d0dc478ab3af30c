#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AppSettings;
class CareReminderService;
class FDAChecker;
class InstantHistoryService;
class NotificationCenter;
class NotificationScheduling;
class PrivilegedRunning;
class ThreatWatchService;
class UpdaterControlling;

// The General tab of the Settings window: application-wide switches with their effects
// on the care reminder, the watch for threats, usage reporting, instant history and
// opening at login, and the Full Disk Access status. Every switch writes its setting at
// once. One per tab page, main thread.
class GeneralSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* settings READ settingsObject CONSTANT)
    Q_PROPERTY(QObject* updater READ updaterObject CONSTANT)
    Q_PROPERTY(QObject* fda READ fdaObject CONSTANT)
    // The classic shell shows the appearance choice first.
    Q_PROPERTY(bool showsAppearance READ showsAppearance CONSTANT)
    // How to choose the classic shell, or to leave it: the setting, the file it is in, and
    // that it counts from the next start; or, where the settings could not be read when
    // Brimvel started and choose the classic shell, that this run opened in the standard one.
    Q_PROPERTY(QString classicShellText READ classicShellText NOTIFY classicShellTextChanged)
    // 0 system, 1 light, 2 dark.
    Q_PROPERTY(int appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(int reminderDays READ reminderDays WRITE setReminderDays NOTIFY reminderDaysChanged)
    Q_PROPERTY(QString reminderDaysText READ reminderDaysText NOTIFY reminderDaysChanged)
    Q_PROPERTY(bool showsReminderNotificationsOff READ showsReminderNotificationsOff NOTIFY noticesChanged)
    Q_PROPERTY(bool showsWatchNotificationsOff READ showsWatchNotificationsOff NOTIFY noticesChanged)
    Q_PROPERTY(bool instantHistoryOff READ instantHistoryOff NOTIFY noticesChanged)
    // Empty while there is no error.
    Q_PROPERTY(QString instantHistoryError READ instantHistoryError NOTIFY noticesChanged)
    Q_PROPERTY(QString fullDiskAccessText READ fullDiskAccessText NOTIFY fullDiskAccessChanged)
    // Where this copy of Brimvel runs no administrator steps: the sentence that says so and
    // how to install one that does; else empty.
    Q_PROPERTY(QString administratorStepsText READ administratorStepsText CONSTANT)

public:
    static inline const QString notificationsPaneURL =
        QStringLiteral("x-apple.systempreferences:com.apple.preference.notifications");

    struct Deps {
        AppSettings* settings = nullptr;                    // null: AppSettings::shared()
        FDAChecker* fda = nullptr;                          // null: FDAChecker::shared()
        CareReminderService* reminders = nullptr;           // null: ShellServices::reminders()
        NotificationScheduling* notifications = nullptr;    // null: the system scheduler
        UpdaterControlling* updater = nullptr;              // null: Updater::shared()
        ThreatWatchService* threatWatch = nullptr;          // null: ShellServices::threatWatch()
        InstantHistoryService* instantHistory = nullptr;    // null: ShellServices::instantHistory()
        NotificationCenter* center = nullptr;               // null: the default centre
        std::function<void(bool share)> configureAnalytics; // empty: the running application's usage events
        std::function<bool(const QUrl&)> openURL;           // empty: Workspace::open
        std::function<void()> openLoginItems;               // empty: the autostart folder
        std::function<bool()> readPowerUser;                // empty: "brimvel.powerUser"
        std::function<QString()> defaultsFile;              // empty: the standard settings file
        PrivilegedRunning* runner = nullptr;                // null: PrivilegedHelperManager::shared()
    };

    explicit GeneralSettingsModel(QObject* parent = nullptr);
    explicit GeneralSettingsModel(Deps deps, QObject* parent = nullptr);

    bool showsAppearance() const { return m_showsAppearance; }
    QString administratorStepsText() const;
    QString classicShellText() const;
    // The sentence for the shell in use, naming the settings file at `file`.
    static QString classicShellText(bool classic, const QString& file);
    // The sentence for a run that opened in the standard shell, its settings unread, whose
    // settings choose the classic shell.
    static QString classicShellLateText(const QString& file);
    int appearance() const;
    void setAppearance(int index);
    int reminderDays() const;
    void setReminderDays(int days);
    // "14 days"
    QString reminderDaysText() const;
    static QString reminderDaysText(int days);
    bool showsReminderNotificationsOff() const;
    bool showsWatchNotificationsOff() const;
    bool instantHistoryOff() const { return m_instantHistoryOff; }
    QString instantHistoryError() const { return m_instantHistoryError.value_or(QString()); }
    QString fullDiskAccessText() const;

    // The page came on screen: login-item state, instant history, notification permission.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void openNotificationSettings();
    Q_INVOKABLE void turnOnInstantHistory();
    Q_INVOKABLE void openLoginItems();
    // Opens the Full Disk Access pane and polls for the grant.
    Q_INVOKABLE void openFullDiskAccess();

signals:
    void appearanceChanged();
    void reminderDaysChanged();
    void noticesChanged();
    void fullDiskAccessChanged();
    void classicShellTextChanged();

private:
    void refreshReminders();
    void watchChanged(bool on);
    void askNotificationPermission();
    void setNotificationsOff(bool off);

    QObject* settingsObject() const;
    QObject* updaterObject() const;
    QObject* fdaObject() const;

    Deps m_deps;
    bool m_showsAppearance = false;
    bool m_notificationsOff = false;
    bool m_instantHistoryOff = false;
    std::optional<QString> m_instantHistoryError;
};
