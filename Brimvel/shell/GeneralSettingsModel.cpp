/*
 * Stands between the General page and the application-wide services. A setter writes only to the
 * settings object, whose change signals come back through the connections made in the constructor;
 * these emit the model's own signals and set off side effects, so a change made elsewhere has the
 * same result. Notification permission and reminder refreshes run as coroutines and may finish
 * later. The notices draw on the settings, the services and two cached flags, which shown() brings
 * up to date.
 */
#include "shell/GeneralSettingsModel.h"

#include "platform/BundleInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/PathRoots.h"
#include "platform/UserDefaults.h"
#include "platform/SystemLoginItems.h"
#include "platform/Workspace.h"
#include "protection/scan/InstantHistory.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/DisplayText.h"
#include "shared/FDAChecker.h"
#include "shared/PrivilegedHelperManager.h"
#include "shared/SystemNotificationScheduler.h"
#include "shell/AppDelegate.h"
#include "shell/ShellServices.h"
#include "shell/Updater.h"

#include <QPointer>

namespace {

// The coroutine holds the service and not the model, so a refresh under way does not depend on the
// page staying open.
QCoro::Task<> refreshReminderTask(CareReminderService* reminders)
{
    co_await reminders->refresh(ReminderOverdue::shortly);
}

// The page may close while the answer is awaited; the QPointer then reads null and the answer is
// dropped. The parameters are taken by value because a coroutine frame keeps copies of those,
// while a reference could dangle after the first suspension.
QCoro::Task<> askPermission(QPointer<GeneralSettingsModel> model, NotificationScheduling* notifications,
                            std::function<void(GeneralSettingsModel*, bool)> apply)
{
    const bool denied = co_await notifications->isDenied();
    if (model)
        apply(model.data(), denied);
}

} // namespace

GeneralSettingsModel::GeneralSettingsModel(QObject* parent) : GeneralSettingsModel(Deps{}, parent) {}

// Fills each dependency left null or empty with the application's own, so a caller can replace
// just some of them. This has to come first: the calls and connections further down use the
// dependencies unchecked.
GeneralSettingsModel::GeneralSettingsModel(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.settings)
        m_deps.settings = &AppSettings::shared();
    if (!m_deps.fda)
        m_deps.fda = &FDAChecker::shared();
    if (!m_deps.reminders)
        m_deps.reminders = &ShellServices::reminders();
    if (!m_deps.notifications)
        m_deps.notifications = &SystemNotificationScheduler::shared();
    if (!m_deps.updater)
        m_deps.updater = &Updater::shared();
    if (!m_deps.threatWatch)
        m_deps.threatWatch = &ShellServices::threatWatch();
    if (!m_deps.instantHistory)
        m_deps.instantHistory = &ShellServices::instantHistory();
    if (!m_deps.center)
        m_deps.center = &NotificationCenter::defaultCenter();
    if (!m_deps.configureAnalytics)
        m_deps.configureAnalytics = [](bool share) {
            AppDelegate::configureAnalytics(Analytics::shared(), share,
                                            BundleInfo::main().string(BundleInfo::usageAppIDKey), false);
        };
    if (!m_deps.openURL)
        m_deps.openURL = Workspace::open;
    if (!m_deps.openLoginItems)
        m_deps.openLoginItems = &SystemLoginItems::openLoginItemsSettings;
    if (!m_deps.readPowerUser)
        m_deps.readPowerUser = AppSettings::readPowerUserDefault;
    if (!m_deps.runner)
        m_deps.runner = &PrivilegedHelperManager::shared();

    if (!m_deps.defaultsFile)
        m_deps.defaultsFile = UserDefaults::standardFilePath;

    // Read once and kept, since the property is CONSTANT and has no signal to announce a later
    // change.
    m_showsAppearance = m_deps.readPowerUser();

    AppSettings* settings = m_deps.settings;
    connect(settings, &AppSettings::appearanceChanged, this, &GeneralSettingsModel::appearanceChanged);
    connect(settings, &AppSettings::settingsReadChanged, this, &GeneralSettingsModel::classicShellTextChanged);
    // The switch is one half of the reminder notice's condition, so the notices are announced as
    // well as the reminder refreshed.
    connect(settings, &AppSettings::careRemindersEnabledChanged, this, [this] {
        emit noticesChanged();
        refreshReminders();
    });
    connect(settings, &AppSettings::careReminderDaysChanged, this, [this] {
        emit reminderDaysChanged();
        refreshReminders();
    });
    connect(settings, &AppSettings::shareAnalyticsChanged, this,
            [this] { m_deps.configureAnalytics(m_deps.settings->shareAnalytics()); });
    connect(settings, &AppSettings::watchForThreatsChanged, this, [this] {
        emit noticesChanged();
        watchChanged(m_deps.settings->watchForThreats());
    });
    // The reminder notice also reads the service's own permission state, which can change without
    // any setting changing.
    connect(m_deps.reminders, &CareReminderService::stateChanged, this, &GeneralSettingsModel::noticesChanged);
    connect(m_deps.fda, &FDAChecker::isGrantedChanged, this, &GeneralSettingsModel::fullDiskAccessChanged);
}

QObject* GeneralSettingsModel::settingsObject() const
{
    return m_deps.settings;
}

QObject* GeneralSettingsModel::updaterObject() const
{
    return m_deps.updater;
}

QObject* GeneralSettingsModel::fdaObject() const
{
    return m_deps.fda;
}

QString GeneralSettingsModel::administratorStepsText() const
{
    return m_deps.runner->withoutAdministratorSteps().value_or(QString());
}

// The late sentence needs all of these: this run shows the standard shell, the record of its start
// exists and says the settings were unread, they have been read since, and they choose the classic
// shell. A file unreadable at the start that now reads with powerUser true gives the late
// sentence; with powerUser false it gives the ordinary one.
QString GeneralSettingsModel::classicShellText() const
{
    const QString file = DisplayText::abbreviatedPath(m_deps.defaultsFile(), PathRoots::current().home);
    const std::optional<AppSettings::RunShell> run = m_deps.settings->runShell();
    if (!m_showsAppearance && run && !run->settingsRead && m_deps.settings->settingsRead()
        && m_deps.settings->powerUser())
        return classicShellLateText(file);
    return classicShellText(m_showsAppearance, file);
}

QString GeneralSettingsModel::classicShellLateText(const QString& file)
{
    return tr("\"brimvel.powerUser\" is true in %1, but Brimvel couldn't read that file when it started, so this time "
              "it opened in the standard shell. It opens in the classic shell from its next start.")
        .arg(file);
}

QString GeneralSettingsModel::classicShellText(bool classic, const QString& file)
{
    // The shell is chosen once, when the main window is made: the setting counts from the
    // next start.
    if (classic) {
        return tr("\"brimvel.powerUser\" is true in %1, so Brimvel opens in the classic shell. To go back to "
                  "the standard shell, quit Brimvel, set it to false (or take it out), and open Brimvel again.")
            .arg(file);
    }
    return tr("Classic shell: a plain window with a sidebar of rooms, Home first. To use it, quit Brimvel, "
              "add \"brimvel.powerUser\": true to %1, and open Brimvel again.")
        .arg(file);
}

int GeneralSettingsModel::appearance() const
{
    return int(m_deps.settings->appearance());
}

// An index outside the list of modes, such as -1, is ignored. Nothing is emitted here, as
// appearanceChanged is forwarded from the settings object.
void GeneralSettingsModel::setAppearance(int index)
{
    const QList<AppearanceMode>& modes = AppearanceModes::allCases();
    if (index >= 0 && index < modes.size())
        m_deps.settings->setAppearance(modes[index]);
}

int GeneralSettingsModel::reminderDays() const
{
    return m_deps.settings->careReminderDays();
}

void GeneralSettingsModel::setReminderDays(int days)
{
    m_deps.settings->setCareReminderDays(days);
}

QString GeneralSettingsModel::reminderDaysText() const
{
    return reminderDaysText(m_deps.settings->careReminderDays());
}

QString GeneralSettingsModel::reminderDaysText(int days)
{
    return DisplayText::counted(days, tr("%1 day"), tr("%1 days"));
}

bool GeneralSettingsModel::showsReminderNotificationsOff() const
{
    return m_deps.settings->careRemindersEnabled() && m_deps.reminders->authorizationDenied();
}

// Rests on the last answer askNotificationPermission received; until the first one arrives the
// flag is false and no notice shows.
bool GeneralSettingsModel::showsWatchNotificationsOff() const
{
    return m_deps.settings->watchForThreats() && m_notificationsOff;
}

QString GeneralSettingsModel::fullDiskAccessText() const
{
    return m_deps.fda->isGranted() ? tr("Granted") : tr("Not granted");
}

// The returned task can be dropped: a QCoro task starts at once and runs on without its handle.
void GeneralSettingsModel::refreshReminders()
{
    refreshReminderTask(m_deps.reminders);
}

void GeneralSettingsModel::watchChanged(bool on)
{
    if (on) {
        // Starts now or once folder access is allowed, if the switch is still on then.
        AppSettings* settings = m_deps.settings;
        // The callback may run after the page is gone, so it captures the settings and the
        // service, not the model.
        ThreatWatchService* watch = m_deps.threatWatch;
        m_deps.fda->runWhenFoldersAllowed([settings, watch] {
            if (settings->watchForThreats())
                watch->start();
        });
    } else {
        // Stops without waiting for folder access. A start still waiting for that access finds the
        // switch off when it runs and does nothing.
        m_deps.threatWatch->stop();
    }
    // Asked after either change, so that the watch notice rests on a fresh answer and not on the
    // one from when the page was shown.
    askNotificationPermission();
}

void GeneralSettingsModel::askNotificationPermission()
{
    askPermission(QPointer<GeneralSettingsModel>(this), m_deps.notifications,
                  [](GeneralSettingsModel* model, bool denied) { model->setNotificationsOff(denied); });
}

// Receives each permission answer. The notices are announced only when the answer differs from the
// last one, so showing the page repeatedly does not make its bindings re-evaluate for nothing.
void GeneralSettingsModel::setNotificationsOff(bool off)
{
    if (off == m_notificationsOff)
        return;
    m_notificationsOff = off;
    emit noticesChanged();
}

void GeneralSettingsModel::shown()
{
    m_deps.settings->refreshLoginItemStatus();
    // Instant history has no change signal connected here, so its state is compared with the
    // cached flag each time the page is shown.
    const bool off = !m_deps.instantHistory->isOn();
    if (off != m_instantHistoryOff) {
        m_instantHistoryOff = off;
        emit noticesChanged();
    }
    askNotificationPermission();
}

void GeneralSettingsModel::openNotificationSettings()
{
    const QUrl url(notificationsPaneURL);
    if (url.isValid())
        m_deps.openURL(url);
}

// A success clears the earlier error and posts didTurnOn; a failure keeps the reason for the page
// and posts nothing. The flag is then read back from the service, not assumed from the result, and
// the notices are announced either way because the error text may have changed too.
void GeneralSettingsModel::turnOnInstantHistory()
{
    const Fallible<> result = m_deps.instantHistory->turnOn();
    if (result)
        m_instantHistoryError.reset();
    else
        m_instantHistoryError = tr("Couldn't turn on instant history: %1").arg(result.error().localizedDescription);
    if (result)
        m_deps.center->post(QString::fromLatin1(InstantHistory::didTurnOn));
    m_instantHistoryOff = !m_deps.instantHistory->isOn();
    emit noticesChanged();
}

void GeneralSettingsModel::openLoginItems()
{
    m_deps.openLoginItems();
}

// The grant is given outside the application, so polling starts along with the pane; a change in
// it reaches the page through isGrantedChanged.
void GeneralSettingsModel::openFullDiskAccess()
{
    m_deps.fda->openSystemSettings();
    m_deps.fda->startPolling();
}
