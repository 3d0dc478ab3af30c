/*
 * Carries the application through its start, its quit and its answers to notifications, reaching
 * outside services through Deps. The finished launch leads to launch(), at once or when the
 * settings have been read. That settles the updater and usage reports, queues two small tasks,
 * makes the care check and leaves the folder work with the FDA checker. The threat watch and the
 * first care check begin only when the checker runs that work. Flags keep the launch and the
 * folder work to one run each, and tasks that may outlive the delegate hold it by QPointer.
 */
#include "shell/AppDelegate.h"

#include "platform/BundleInfo.h"
#include "platform/StoreEngine.h"
#include "platform/UserDefaults.h"
#include "shared/Analytics.h"
#include "shared/AppSettings.h"
#include "shared/AppVersion.h"
#include "shared/FDAChecker.h"
#include "shared/FullDiskAccess.h"
#include "shared/FunnelEvent.h"
#include "shared/InstallIdentity.h"
#include "shared/NotificationRoute.h"
#include "shared/SentNotificationTable.h"
#include "shared/SystemNotificationScheduler.h"
#include "shell/Updater.h"

#include <QCoroTimer>
#include <QPointer>

namespace UpdaterMigration {

// An old false turns the updater's checks off and stores false under `componentKey`. With no old
// value and nothing under `componentKey`, the result is true. A second call then finds a stored
// choice and no old one, and changes nothing.
void migrate(UserDefaults& defaults, UpdaterControlling& updater, const QString& componentKey)
{
    const QVariant stored = defaults.object(oldKey);
    // The type is tested first because toBool() would also convert a string or a number; such a
    // value counts as no old choice.
    const std::optional<bool> old =
        stored.typeId() == QMetaType::Bool ? std::optional<bool>(stored.toBool()) : std::nullopt;
    // Removed ahead of the early return, so the old key goes even when `componentKey` already
    // decides.
    defaults.remove(oldKey);
    // An old Boolean is carried over even where `componentKey` holds a value: only its absence
    // lets the stored choice stand.
    if (!old && defaults.contains(componentKey))
        return;
    const bool value = old.value_or(true);
    updater.setAutomaticallyChecksForUpdates(value);
    defaults.set(componentKey, value);
}

} // namespace UpdaterMigration

namespace {

// The pointer is a parameter, so the coroutine's frame keeps it after the queued lambda that
// started the task has ended. The service itself has to outlive the refresh.
QCoro::Task<> refreshReminders(CareReminderService* reminders)
{
    co_await reminders->refresh(ReminderOverdue::nextInterval);
}

QCoro::Task<> registerCategories(NotificationScheduling* notifications)
{
    co_await notifications->registerCategories();
}

// Starts the repeating care check, then runs one check a while later when the last is
// stale. The delegate keeps the check; a delegate gone meanwhile ends the task.
QCoro::Task<> firstCareCheck(QPointer<AppDelegate> delegate,
                             std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep)
{
    if (!delegate || !delegate->careCheck())
        co_return;
    delegate->careCheck()->start();
    // The 120 seconds become 120000 milliseconds, the unit the sleep takes.
    co_await sleep(std::chrono::duration_cast<std::chrono::milliseconds>(AppDelegate::firstCareCheckDelay));
    // Asked again because the delegate may have been destroyed during the sleep, which turns the
    // QPointer null.
    if (!delegate || !delegate->careCheck())
        co_return;
    co_await delegate->careCheck()->runIfStale();
}

} // namespace

AppDelegate::AppDelegate(QObject* parent) : AppDelegate(Deps{}, parent) {}

// Fills each dependency the caller left empty, so the other methods call them without testing. The
// defaults for services such as the updater are functions: making the delegate does not yet ask
// for those services.
AppDelegate::AppDelegate(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.defaults)
        m_deps.defaults = &UserDefaults::standard();
    if (!m_deps.settings)
        m_deps.settings = &AppSettings::shared();
    if (!m_deps.analytics)
        m_deps.analytics = &Analytics::shared();
    if (!m_deps.fdaChecker)
        m_deps.fdaChecker = &FDAChecker::shared();
    if (!m_deps.commands)
        m_deps.commands = &AppCommands::shared();
    if (!m_deps.updater)
        m_deps.updater = []() -> UpdaterControlling& { return Updater::shared(); };
    if (m_deps.updaterDefaultsKey.isEmpty())
        m_deps.updaterDefaultsKey = QLatin1String(LocalUpdateComponent::automaticChecksKey);
    if (!m_deps.probeFullDiskAccess)
        m_deps.probeFullDiskAccess = FullDiskAccess::isGranted;
    if (!m_deps.appVersion)
        m_deps.appVersion = [] { return InstallIdentity::appVersion(); };
    if (!m_deps.usageAppID)
        m_deps.usageAppID = [] { return BundleInfo::main().string(BundleInfo::usageAppIDKey); };
    if (!m_deps.reminders)
        m_deps.reminders = ShellServices::reminders;
    if (!m_deps.notifications)
        m_deps.notifications = []() -> NotificationScheduling& { return SystemNotificationScheduler::shared(); };
    if (!m_deps.makeCareCheck)
        m_deps.makeCareCheck = ShellServices::makeCareCheck;
    if (!m_deps.threatWatch)
        m_deps.threatWatch = ShellServices::threatWatch;
    if (!m_deps.sleep)
        m_deps.sleep = [](std::chrono::milliseconds duration) { return QCoro::sleepFor(duration); };
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_deps.activate)
        m_deps.activate = [] {};
    // With this default and the next two, quitEvidence() ends up with no sender.
    if (!m_deps.currentQuitEvent)
        m_deps.currentQuitEvent = [] { return std::optional<QuitEvent>(); };
    if (!m_deps.bundleIdentifierOfProcess)
        m_deps.bundleIdentifierOfProcess = [](qint32) { return std::optional<QString>(); };
    if (!m_deps.frontmostBundleIdentifier)
        m_deps.frontmostBundleIdentifier = [] { return std::optional<QString>(); };
    if (!m_deps.atQuit)
        m_deps.atQuit = &StoreEngine::runAtQuit;
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::configureAnalytics(Analytics& analytics, bool shareAnalytics, const std::optional<QString>& appID,
                                     bool isUnderTest)
{
    // configure() takes the opposite of the setting: sharing switched on passes false here.
    analytics.configure(appID, !shareAnalytics, isUnderTest);
}

void AppDelegate::configureAnalytics(bool shareAnalytics)
{
    configureAnalytics(*m_deps.analytics, shareAnalytics, m_deps.usageAppID(), m_deps.isUnderTest);
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Set before the signal, so whoever reads the property on hearing it finds true. Both happen
    // in a test run too, which stops right after.
    m_launchFinished = true;
    emit launchFinishedChanged();
    if (m_deps.isUnderTest)
        return;
    // What the user set decides what starts (the watch for threats, automatic update
    // checks, usage reports, reminders) and what is written as missing: settings that could
    // not be read yet are waited for.
    if (!m_deps.settings->settingsRead()) {
        // The signal can come more than once; m_launched keeps a later one from launching again.
        connect(m_deps.settings, &AppSettings::settingsReadChanged, this, [this] {
            if (m_deps.settings->settingsRead() && !m_launched)
                launch(true);
        });
        return;
    }
    launch(false);
}

// Expects the settings to have been read, since it acts on their values and writes some back.
void AppDelegate::launch(bool readLate)
{
    // Set before anything else, so a settings signal sent during the launch cannot start a second
    // one.
    m_launched = true;
    AppSettings& settings = *m_deps.settings;
    Analytics& analytics = *m_deps.analytics;

    m_updater = &m_deps.updater();
    // Runs before the late-read step below, which reads the key this may have just written.
    UpdaterMigration::migrate(*m_deps.defaults, *m_updater, m_deps.updaterDefaultsKey);
    // An updater made while the settings could not be read took the default: it follows
    // the choice the file holds.
    if (readLate && m_deps.defaults->contains(m_deps.updaterDefaultsKey)) {
        const bool stored = m_deps.defaults->boolValue(m_deps.updaterDefaultsKey);
        if (m_updater->automaticallyChecksForUpdates() != stored)
            m_updater->setAutomaticallyChecksForUpdates(stored);
    }
    // Configured before the first event is sent, so that event already follows the user's share
    // setting.
    configureAnalytics(settings.shareAnalytics());

    const bool fda = m_deps.probeFullDiskAccess();
    const QString version = m_deps.appVersion();
    // The first-launch flag is read here and set just after; the other order would report no first
    // launch at all.
    analytics.send(FunnelEvent::appLaunched(!settings.didFirstLaunch(), fda, version));
    settings.setDidFirstLaunch(true);
    // Read before this run's version replaces it below. Without an earlier version no update is
    // reported.
    const std::optional<QString> lastRun = settings.lastRunVersion();
    if (lastRun && AppVersion::isUpgrade(lastRun, version))
        analytics.send(FunnelEvent::appUpdated(*lastRun, version));
    settings.setLastRunVersion(version);

    // Both tasks begin after this method has returned, in this order.
    CareReminderService* reminders = &m_deps.reminders();
    // Queued with the delegate as context, so Qt drops the call if the delegate is destroyed
    // before it runs.
    QMetaObject::invokeMethod(this, [reminders] { refreshReminders(reminders); }, Qt::QueuedConnection);
    NotificationScheduling* notifications = &m_deps.notifications();
    QMetaObject::invokeMethod(this, [notifications] { registerCategories(notifications); }, Qt::QueuedConnection);

    // Made before the folder work is handed over: firstCareCheck() ends at once when there is no
    // care check.
    m_careCheck = m_deps.makeCareCheck(*notifications);
    prepareFolderWork();
}

// The checker may run this callback long after the launch, so it holds the delegate by QPointer
// and does nothing once that is gone.
void AppDelegate::prepareFolderWork()
{
    QPointer<AppDelegate> self(this);
    m_deps.fdaChecker->runWhenFoldersAllowed([self] {
        if (self)
            self->runFolderWork();
    });
}

void AppDelegate::runFolderWork()
{
    if (m_folderWorkDone)
        return;
    m_folderWorkDone = true;
    // The setting is read when folders are allowed, not at launch, so a change made in between
    // counts.
    if (m_deps.settings->watchForThreats())
        m_deps.threatWatch().start();
    QPointer<AppDelegate> self(this);
    // Copied, so the waiting task keeps its own sleep and need not reach into the delegate's
    // dependencies.
    auto sleep = m_deps.sleep;
    QMetaObject::invokeMethod(this, [self, sleep] { firstCareCheck(self, sleep); }, Qt::QueuedConnection);
}

// Finds who asked for the quit: the process behind the quit event if it can be named, otherwise
// the frontmost application under the condition below.
QuitEvidence AppDelegate::quitEvidence()
{
    QuitEvidence evidence;
    evidence.event = m_deps.currentQuitEvent();
    if (const std::optional<qint32> pid = FDAChecker::senderPID(evidence.event))
        evidence.sender = m_deps.bundleIdentifierOfProcess(*pid);
    if (!evidence.sender) {
        const std::optional<QString> frontmost = m_deps.frontmostBundleIdentifier();
        // Only System Settings counts here. Another application that happens to be in front is no
        // sign that it asked for the quit.
        if (frontmost && RelaunchDecision::isSystemSettings(*frontmost))
            evidence.sender = frontmost;
    }
    // Probed afresh, to be held against the access remembered from when System Settings was
    // opened.
    evidence.accessNow = m_deps.probeFullDiskAccess();
    evidence.hadAccessWhenSettingsOpened = m_deps.fdaChecker->hadAccessWhenSettingsOpened();
    return evidence;
}

void AppDelegate::applicationShouldTerminate()
{
    if (m_deps.isUnderTest)
        return;
    // The evidence, the decision and the log line are all settled on this thread. The work handed
    // to atQuit captures them by value, so it does not need the delegate.
    const QuitEvidence evidence = quitEvidence();
    const bool relaunch = RelaunchDecision::shouldRelaunch(evidence);
    // Written (and the watcher started) by the quit, off the window's thread, in their
    // order: a disk that stopped answering holds neither the window nor the quit past its
    // budget.
    m_deps.atQuit([checker = m_deps.fdaChecker, relaunch,
                   line = RelaunchDecision::logLine(evidence, relaunch, m_deps.now())] {
        // The line is written whatever the decision, and before the watcher is scheduled.
        checker->relaunchLog().write(line);
        if (relaunch)
            checker->scheduleRelaunchIfQuit();
    });
}

AppCommand AppDelegate::command(const NotificationRoute& route)
{
    switch (route.kind) {
    case NotificationRoute::Kind::runSmartCare:
        return AppCommand::runSmartCare();
    case NotificationRoute::Kind::freeUp:
        return AppCommand::open(BrimvelModule::home);
    case NotificationRoute::Kind::protectionFinding:
        return AppCommand::openProtection(route.findingID);
    case NotificationRoute::Kind::other:
        break;
    }
    // Reached for `other`: Smart Care is opened but not run.
    return AppCommand::openSmartCare();
}

void AppDelegate::didReceiveNotificationResponse(const NotificationResponse& response)
{
    // The application comes forward first; the command then waits on the bus until a window takes
    // it, in ContentViewModel::handlePendingCommand().
    m_deps.activate();
    m_deps.commands->request(command(response.route));
}
