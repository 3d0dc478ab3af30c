/*
 * Drives launches, quits and notification replies of an AppDelegate against fakes that append to
 * one journal, so the order of calls across services can be checked as a single list of strings.
 * LaunchFixture owns the settings, the fakes and the access checker, and gives the delegate
 * callbacks that read the fixture's fields at the time of the call; a test can therefore change
 * access or the quit event after the delegate is built. Work the delegate leaves for later runs
 * when a test pumps events. Tables cover version changes, the move of the old updater setting and
 * the routing of notification replies. The last test runs a launch in a child process whose
 * settings file is unreadable at first, then checks the file from outside.
 */
#include "ShellFakes.h"

#include "ChildSteps.h"
#include "MarkedProcesses.h"

#include "shared/FDAChecker.h"
#include "shared/InstallIdentity.h"
#include "shared/NotificationRoute.h"
#include "shared/SentNotificationTable.h"
#include "shell/AppDelegate.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include <dlfcn.h>

namespace {

// The checker and the delegate both get this moment as their clock, so whole log lines can be
// compared, timestamp included.
const QDateTime at = QDateTime::fromString(QStringLiteral("2025-03-04T05:06:07Z"), Qt::ISODate);
// Given to the delegate as updaterDefaultsKey and to migrate() directly, so both work on the same
// entry of the store.
const QString componentKey = QStringLiteral("updater.automaticChecks");

// Handling one event can post another, so several rounds are run to let such chains finish. No
// real time has to pass, because the fixture's sleep returns at once.
void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A whole launch against fakes that write into one journal.
struct LaunchFixture {
    // Declared before the fakes because their initialisers take its address; members are destroyed
    // in reverse order, so it also outlives them.
    Journal journal;
    SettingsFixture settings;
    std::unique_ptr<Analytics> analytics = recordingAnalytics(&journal);
    FakeUpdater updater{&journal};
    FakeReminders reminders{&journal};
    FakeNotifications notifications{&journal};
    FakeThreatWatch watch{&journal};
    AppCommands commands;
    // Read afresh on every probe, so a test may grant access after the delegate has been built.
    bool fda = false;
    QStringList relaunchLines;
    QList<QStringList> shellRuns;
    // Empty stands for a quit that no event asked for.
    std::optional<QuitEvent> quitEvent;
    std::unique_ptr<FDAChecker> checker;
    // Declared after the checker, the commands and the fakes it points to, so it is destroyed
    // before them.
    std::unique_ptr<AppDelegate> delegate;

    LaunchFixture() { build(false); }
    // Over the settings file given.
    explicit LaunchFixture(const QString& file) : settings(file) { build(false); }

    // Makes a new checker and delegate over the fakes and settings as they are now. Tests call it
    // again after changing settings, or to switch isUnderTest; the journal is kept. The callbacks
    // capture this, so the fixture has to stay at one address while the delegate lives.
    void build(bool isUnderTest)
    {
        FDAChecker::Deps checkerDeps;
        checkerDeps.probe = [this] { return fda; };
        checkerDeps.relaunchLog = RelaunchLog{[this](const QString& line) { relaunchLines.append(line); }};
        // Starts no process. It keeps the arguments for counting and reports a successful start
        // with exit code 0, which the log shows as "ok=true watcher_exit=0".
        checkerDeps.runShell = [this](const QStringList& arguments) {
            shellRuns.append(arguments);
            return FDAChecker::WatcherLaunch{true, 0, std::nullopt};
        };
        checkerDeps.openURL = [](const QUrl&) { return false; };
        checkerDeps.now = [] { return at; };
        checker = std::make_unique<FDAChecker>(std::move(checkerDeps));

        AppDelegate::Deps deps;
        deps.isUnderTest = isUnderTest;
        deps.defaults = settings.defaults.get();
        deps.settings = settings.settings.get();
        deps.analytics = analytics.get();
        deps.fdaChecker = checker.get();
        deps.commands = &commands;
        deps.updater = [this]() -> UpdaterControlling& { return updater; };
        deps.updaterDefaultsKey = componentKey;
        // Shares its flag with the checker's probe above, so the two cannot disagree about access.
        deps.probeFullDiskAccess = [this] { return fda; };
        // The quit's work runs at once here, where the lines are read right after.
        deps.atQuit = [](std::function<void()> work) { work(); };
        deps.appVersion = [] { return QStringLiteral("1.10.0"); };
        deps.usageAppID = [] { return std::optional<QString>(); };
        deps.reminders = [this]() -> CareReminderService& { return reminders; };
        deps.notifications = [this]() -> NotificationScheduling& { return notifications; };
        deps.makeCareCheck = [this](NotificationScheduling& given) {
            // Compares addresses: a care check built on any object but the fixture's notifications
            // leaves a different entry and fails the journal comparison.
            journal.add(&given == &notifications ? QStringLiteral("careCheck.make")
                                                 : QStringLiteral("careCheck.make(other notifications)"));
            return std::make_unique<FakeCareCheck>(&journal);
        };
        deps.threatWatch = [this]() -> ThreatWatchService& { return watch; };
        // Records the length asked for and completes without waiting, so a delay of two minutes
        // appears as "sleep 120000ms" and costs the test nothing.
        deps.sleep = [this](std::chrono::milliseconds duration) -> QCoro::Task<> {
            journal.add(QStringLiteral("sleep %1ms").arg(duration.count()));
            co_return;
        };
        deps.now = [] { return at; };
        deps.activate = [this] { journal.add(QStringLiteral("activate")); };
        deps.currentQuitEvent = [this] { return quitEvent; };
        // Process 77 alone resolves, to System Settings. For any other sender the delegate has
        // only the frontmost application to go by, and that is set to an editor below.
        deps.bundleIdentifierOfProcess = [](qint32 pid) {
            return pid == 77 ? std::optional<QString>(QStringLiteral("com.apple.systempreferences")) : std::nullopt;
        };
        deps.frontmostBundleIdentifier = [] { return std::optional<QString>(QStringLiteral("com.example.editor")); };
        delegate = std::make_unique<AppDelegate>(std::move(deps));
    }
};

TEST(AppDelegate, LaunchRunsInItsOrderAndFolderWorkWaitsForFolderAccess)
{
    LaunchFixture fixture;
    // Set up before the launch, because the change is signalled while
    // applicationDidFinishLaunching() runs and would otherwise be missed.
    QSignalSpy finished(fixture.delegate.get(), &AppDelegate::launchFinishedChanged);
    fixture.delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(fixture.delegate->launchFinished());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(fixture.delegate->updater(), &fixture.updater);

    // During the method: migration, the launch event, the care check built.
    EXPECT_EQ(fixture.journal.entries,
              (QStringList{QStringLiteral("updater.automatic=true"),
                           QStringLiteral("event appLaunched edition=main,fda=false,first=true,version=1.10.0"),
                           QStringLiteral("careCheck.make")}));

    // The two tasks begin after it has returned, in order.
    fixture.journal.entries.clear();
    drainEvents();
    EXPECT_EQ(fixture.journal.entries, (QStringList{QStringLiteral("reminders.refresh(nextInterval)"),
                                                    QStringLiteral("notifications.registerCategories")}));

    // No folder access yet: the watch and the first care check wait.
    fixture.journal.entries.clear();
    // A second drain shows that nothing further is on its way by itself; what remains is the one
    // piece of work the checker holds back.
    drainEvents();
    EXPECT_TRUE(fixture.journal.entries.isEmpty());
    EXPECT_EQ(fixture.checker->deferredFolderWorkCount(), 1);

    // The probe still answers no access here, so it is this call that releases the held work.
    fixture.checker->allowFolders();
    drainEvents();
    // The stale check comes after the sleep, and the sleep after the start. A change that runs the
    // check straight away, or before the start, breaks this list.
    EXPECT_EQ(fixture.journal.entries, (QStringList{QStringLiteral("watch.start"), QStringLiteral("careCheck.start"),
                                                    QStringLiteral("sleep 120000ms"),
                                                    QStringLiteral("careCheck.runIfStale")}));

    // The records of the launch.
    EXPECT_TRUE(fixture.settings.settings->didFirstLaunch());
    EXPECT_EQ(fixture.settings.settings->lastRunVersion(), QStringLiteral("1.10.0"));
    fixture.settings.reload();
    EXPECT_TRUE(fixture.settings.settings->didFirstLaunch());
    EXPECT_EQ(fixture.settings.settings->lastRunVersion(), QStringLiteral("1.10.0"));
}

TEST(AppDelegate, FolderWorkRunsAtOnceWhenFoldersAreAllowedAndSkipsAWatchThatIsOff)
{
    LaunchFixture fixture;
    fixture.settings.settings->setWatchForThreats(false);
    // Allowed before the launch, so the folder work has nothing to wait for and a single drain
    // reaches its end.
    fixture.checker->allowFolders();
    fixture.delegate->applicationDidFinishLaunching();
    drainEvents();
    // Only presence is checked here, as the full order is covered by the test above. The two care
    // check entries prove that the folder work ran, so the missing watch is due to the setting.
    EXPECT_FALSE(fixture.journal.entries.contains(QStringLiteral("watch.start")));
    EXPECT_TRUE(fixture.journal.entries.contains(QStringLiteral("careCheck.start")));
    EXPECT_TRUE(fixture.journal.entries.contains(QStringLiteral("careCheck.runIfStale")));
}

TEST(AppDelegate, InsideATestHostOnlyLaunchFinishedChanges)
{
    LaunchFixture fixture;
    // Gives the migration something to remove; the key still being there at the end shows that it
    // did not run.
    fixture.settings.defaults->set(UpdaterMigration::oldKey, false);
    // Replaces the delegate the constructor built, which was not launched and so left nothing in
    // the journal.
    fixture.build(true);
    fixture.delegate->applicationDidFinishLaunching();
    drainEvents();
    fixture.checker->allowFolders();
    drainEvents();
    EXPECT_TRUE(fixture.delegate->launchFinished());
    EXPECT_TRUE(fixture.journal.entries.isEmpty());
    EXPECT_FALSE(fixture.settings.settings->didFirstLaunch());
    EXPECT_TRUE(fixture.settings.defaults->contains(UpdaterMigration::oldKey));

    // A quit event whose sender resolves to System Settings, with access granted. Even so, a
    // delegate under test may write no log line and run no shell command.
    fixture.quitEvent = QuitEvent{RelaunchDecision::code("aevt"), RelaunchDecision::code("quit"), {}, 77};
    fixture.fda = true;
    fixture.delegate->applicationShouldTerminate();
    EXPECT_TRUE(fixture.relaunchLines.isEmpty());
    EXPECT_TRUE(fixture.shellRuns.isEmpty());
}

struct VersionCase {
    const char* label;
    bool launchedBefore;
    // Empty leaves the key out of the store, as opposed to storing an empty version.
    std::optional<QString> lastRun;
    QStringList events;
};

void PrintTo(const VersionCase& value, std::ostream* out)
{
    *out << value.label;
}

class AppDelegateVersions : public testing::TestWithParam<VersionCase> {};

TEST_P(AppDelegateVersions, SendLaunchAndUpgradeEventsAndStoreTheVersion)
{
    const VersionCase& item = GetParam();
    LaunchFixture fixture;
    fixture.settings.defaults->set(SettingsKey::didFirstLaunch, item.launchedBefore);
    if (item.lastRun)
        fixture.settings.defaults->set(SettingsKey::lastRunVersion, *item.lastRun);
    // The values go into the store first, then the settings are reloaded, then the delegate is
    // built on them. Built earlier, it would hold the settings from before these values were set.
    fixture.settings.reload();
    fixture.fda = true;
    fixture.build(false);
    fixture.delegate->applicationDidFinishLaunching();

    QStringList events;
    for (const QString& entry : fixture.journal.entries) {
        // Keeps the analytics events and drops the updater and care check entries. No drain is
        // needed, since the events are sent before applicationDidFinishLaunching() returns.
        if (entry.startsWith(QStringLiteral("event ")))
            events.append(entry);
    }
    EXPECT_EQ(events, item.events);
    // The running version is stored in every case, including the downgrade, where it replaces 2.0.
    EXPECT_EQ(fixture.settings.settings->lastRunVersion(), QStringLiteral("1.10.0"));
}

// Versions compare number by number. From 1.2.9 to 1.10.0 is an upgrade because 10 is greater than
// 2, though as text "1.10.0" would come first. A stored "1.10" equals "1.10.0", so it brings no
// update event, and neither does coming down from 2.0.
INSTANTIATE_TEST_SUITE_P(
    Table, AppDelegateVersions,
    testing::Values(
        VersionCase{"firstLaunchEver", false, std::nullopt,
                    {QStringLiteral("event appLaunched edition=main,fda=true,first=true,version=1.10.0")}},
        VersionCase{"upgrade", true, QStringLiteral("1.2.9"),
                    {QStringLiteral("event appLaunched edition=main,fda=true,first=false,version=1.10.0"),
                     QStringLiteral("event appUpdated from=1.2.9,to=1.10.0")}},
        VersionCase{"sameVersion", true, QStringLiteral("1.10"),
                    {QStringLiteral("event appLaunched edition=main,fda=true,first=false,version=1.10.0")}},
        VersionCase{"downgrade", true, QStringLiteral("2.0"),
                    {QStringLiteral("event appLaunched edition=main,fda=true,first=false,version=1.10.0")}}));

struct MigrationCase {
    const char* label;
    QVariant old;             // under "settings.autoUpdate"; invalid: absent
    QVariant component;       // under the component's key before; invalid: absent
    QVariant componentAfter;  // under the component's key after
    // The values the updater is given, in order; an empty list means it must not be written to at
    // all.
    QList<bool> updaterWrites;
};

void PrintTo(const MigrationCase& value, std::ostream* out)
{
    *out << value.label;
}

class UpdaterMigrationTable : public testing::TestWithParam<MigrationCase> {};

TEST_P(UpdaterMigrationTable, CarriesTheOldSettingOnceAndRemovesIt)
{
    const MigrationCase& item = GetParam();
    SettingsFixture settings;
    UserDefaults& defaults = *settings.defaults;
    if (item.old.isValid())
        defaults.set(UpdaterMigration::oldKey, item.old);
    if (item.component.isValid())
        defaults.set(componentKey, item.component);

    Journal journal;
    FakeUpdater updater(&journal);
    // Starts at the opposite of the expected value, so the final check can pass only through a
    // write. For "oldFalse" the fake begins as true and has to be set to false.
    updater.automatic = !item.componentAfter.toBool();
    UpdaterMigration::migrate(defaults, updater, componentKey);

    EXPECT_FALSE(defaults.contains(UpdaterMigration::oldKey));
    // The fake updater is not given the store, so the value under this key has to come from
    // migrate() itself or have been there before.
    EXPECT_EQ(defaults.object(componentKey), item.componentAfter);
    QList<bool> writes;
    // The updater is the journal's only writer here, so each entry is one write and its ending
    // gives the value.
    for (const QString& entry : journal.entries)
        writes.append(entry.endsWith(QStringLiteral("true")));
    EXPECT_EQ(writes, item.updaterWrites);
    // Without a write the fake still holds its deliberately opposite start value, so there is
    // nothing to compare.
    if (!item.updaterWrites.isEmpty()) {
        EXPECT_EQ(updater.automaticallyChecksForUpdates(), item.updaterWrites.last());
    }
}

// A boolean under the old key wins, even over the component's own value. Without one, the
// component's value stays and the updater is left alone; with neither, the result is true. Text
// "no" and the number 0 are not booleans, so they count as absent and give true, yet the old key
// is still removed.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdaterMigrationTable,
    testing::Values(MigrationCase{"oldFalse", false, {}, false, {false}},
                    MigrationCase{"oldTrue", true, {}, true, {true}},
                    MigrationCase{"oldFalseOverridesComponent", false, true, false, {false}},
                    MigrationCase{"neitherKey", {}, {}, true, {true}},
                    MigrationCase{"componentChoiceKept", {}, false, false, {}},
                    MigrationCase{"oldText", QStringLiteral("no"), {}, true, {true}},
                    MigrationCase{"oldNumber", 0, {}, true, {true}}));

TEST(AppDelegate, TerminationLogsTheDecisionAndRelaunchesOnlyWhenItShould)
{
    LaunchFixture fixture;
    // The application's own Quit: no event.
    fixture.delegate->applicationShouldTerminate();
    // One line means that the decision was logged and no relaunch followed. System Settings has
    // not been opened yet, hence had_access_when_opened=nil.
    ASSERT_EQ(fixture.relaunchLines.size(), 1);
    EXPECT_EQ(fixture.relaunchLines[0],
              QStringLiteral("2025-03-04T05:06:07Z should_terminate apple_event=none quit_by_ae=false reason=none "
                             "had_access_when_opened=nil access_now=false decision=skip"));
    EXPECT_TRUE(fixture.shellRuns.isEmpty());

    // The user opened System Settings without access, granted it, and System Settings
    // (found by the event's sender process) quit the application.
    fixture.checker->openSystemSettings();
    fixture.relaunchLines.clear();
    // Granted only after openSystemSettings(), which noted that access was missing. The relaunch
    // rests on that change from false to true, so the order of these steps matters.
    fixture.fda = true;
    fixture.quitEvent = QuitEvent{RelaunchDecision::code("aevt"), RelaunchDecision::code("quit"),
                                  RelaunchDecision::code("logo"), 77};
    fixture.delegate->applicationShouldTerminate();
    // The decision is logged first and the outcome of starting the watcher second.
    ASSERT_EQ(fixture.relaunchLines.size(), 2);
    EXPECT_EQ(fixture.relaunchLines[0],
              QStringLiteral("2025-03-04T05:06:07Z should_terminate apple_event=aevt/quit quit_by_ae=true "
                             "reason=logo had_access_when_opened=false access_now=true decision=relaunch "
                             "sender=com.apple.systempreferences"));
    EXPECT_EQ(fixture.relaunchLines[1], QStringLiteral("2025-03-04T05:06:07Z relaunch_scheduled ok=true watcher_exit=0"));
    EXPECT_EQ(fixture.shellRuns.size(), 1);

    // The same log-out quit from an unknown process: the frontmost application is not
    // System Settings, so nobody is the sender and the reason decides.
    fixture.relaunchLines.clear();
    fixture.quitEvent->senderPID = 12;
    fixture.delegate->applicationShouldTerminate();
    ASSERT_EQ(fixture.relaunchLines.size(), 1);
    // In the line above that names a sender, "sender=" follows the decision. A line that ends with
    // the decision therefore also shows that no sender was named.
    EXPECT_TRUE(fixture.relaunchLines[0].endsWith(QStringLiteral("decision=skip")));
    // Still the one run from the earlier quit.
    EXPECT_EQ(fixture.shellRuns.size(), 1);
}

struct ResponseCase {
    const char* label;
    QString action;
    NotificationUserInfo userInfo;
    AppCommand command;
};

void PrintTo(const ResponseCase& value, std::ostream* out)
{
    *out << value.label;
}

class NotificationResponses : public testing::TestWithParam<ResponseCase> {};

TEST_P(NotificationResponses, BringTheApplicationForwardAndLeaveOneCommand)
{
    const ResponseCase& item = GetParam();
    LaunchFixture fixture;
    QVariantMap userInfo;
    // The route is worked out from a QVariantMap, while the response carries the user info in its
    // own type, so the entries are copied over.
    for (auto it = item.userInfo.begin(); it != item.userInfo.end(); ++it)
        userInfo.insert(it.key(), it.value());
    const NotificationResponse response{QStringLiteral("request"), item.action, item.userInfo,
                                        NotificationRoute::route(item.action, userInfo)};
    QSignalSpy pending(&fixture.commands, &AppCommands::pendingChanged);
    fixture.delegate->didReceiveNotificationResponse(response);
    EXPECT_EQ(fixture.journal.entries, QStringList{QStringLiteral("activate")});
    // Counted before take(), so that nothing take() does can enter the count.
    EXPECT_EQ(pending.count(), 1);
    EXPECT_EQ(fixture.commands.take(), item.command);
}

// The smart care action is decided before the user info is looked at, so it wins though a finding
// is named. With the default action a finding's id opens that finding; without one, a plain click
// and an unknown action both open Smart Care.
INSTANTIATE_TEST_SUITE_P(
    Table, NotificationResponses,
    testing::Values(
        ResponseCase{"runSmartCareWinsOverFinding", QStringLiteral("run-smart-care"),
                     {{QStringLiteral("protectionFindingID"), QStringLiteral("crontab#3")}}, AppCommand::runSmartCare()},
        ResponseCase{"freeUp", QStringLiteral("free-up"), {}, AppCommand::open(BrimvelModule::home)},
        ResponseCase{"protectionFinding", QStringLiteral("default"),
                     {{QStringLiteral("protectionFindingID"), QStringLiteral("/Users/a/Library/LaunchAgents/x.plist")}},
                     AppCommand::openProtection(QStringLiteral("/Users/a/Library/LaunchAgents/x.plist"))},
        ResponseCase{"plainClick", QStringLiteral("default"), {}, AppCommand::openSmartCare()},
        ResponseCase{"unknownAction", QStringLiteral("snooze"), {}, AppCommand::openSmartCare()}));

// One Analytics object is set up three times, with one event sent after each. Only the first gets
// through: the second has sharing off, and the third has sharing on but its last argument true,
// which silences it as well.
TEST(AppDelegate, UsageReportingFollowsTheShareSetting)
{
    Journal journal;
    std::unique_ptr<Analytics> analytics = recordingAnalytics(&journal);
    AppDelegate::configureAnalytics(*analytics, true, std::nullopt, false);
    analytics->send(FunnelEvent::fdaShown());
    AppDelegate::configureAnalytics(*analytics, false, std::nullopt, false);
    analytics->send(FunnelEvent::fdaSkipped());
    AppDelegate::configureAnalytics(*analytics, true, std::nullopt, true);
    analytics->send(FunnelEvent::fdaSkipped());
    EXPECT_EQ(journal.entries, QStringList{QStringLiteral("event fdaShown")});
}

// The child: the program started while its settings file cannot be read (EIO) for a
// moment. It launches with folder access allowed, the file reads again a moment later, and
// it runs on for a while; it prints its journal, one entry a line.
const bool unreadAdded = ChildSteps::add("launch-while-settings-unread", [](const QStringList& arguments) {
    // Looked up by name at run time because the function comes from the library the parent
    // preloads. Without that library the result is null and the child exits with 2, which the
    // parent's exit code check reports.
    const auto eio = reinterpret_cast<void (*)(const char*)>(::dlsym(RTLD_DEFAULT, "brimvel_store_faults_eio"));
    if (arguments.size() != 1 || !eio)
        return 2;
    // Has to come before the fixture, whose constructor opens the settings file. The name matches
    // the file the parent creates.
    eio("/defaults.json");
    LaunchFixture fixture(arguments.at(0));
    fixture.fda = true;
    fixture.checker->allowFolders();
    fixture.delegate->applicationDidFinishLaunching();
    // Keeps the event loop running while the file is still unreadable, so that anything launched
    // too early on default values would reach the journal.
    QTest::qWait(300);
    eio(nullptr);
    // The settings are read again within moments; a change of the user's a moment later
    // saves whatever was kept meanwhile, if the retry has not yet.
    QTest::qWait(1'000);
    fixture.settings.settings->setCareReminderDays(30);
    // Leaves time for the save, and for late launch work to show in the journal before it is
    // printed.
    QTest::qWait(2'000);
    for (const QString& entry : fixture.journal.entries)
        std::printf("%s\n", qPrintable(entry));
    return 0;
});

// A settings file that cannot be read for a moment at start (an input-output error) is
// not taken for a first start: nothing is written as missing (the install id, the first
// launch, the updater's choice keep what the file holds), and what the user turned off
// (the watch for threats, automatic update checks) does not run, then or once the file
// reads. Before the mend the program ran on the defaults, and the retry wrote them onto
// the file.
TEST(AppDelegate, SettingsThatCannotBeReadAtStartAreWaitedForAndKept)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.json"));
    const QDateTime firstLaunch = QDateTime::fromString(QStringLiteral("2023-05-06T07:08:09Z"), Qt::ISODate);
    {
        // The block ends this store object before the child opens the same file. The values are
        // ones a first start would not have: an existing install id, a past launch date, and three
        // choices switched off.
        UserDefaults defaults(file);
        defaults.set(InstallIdentity::installIDKey, QStringLiteral("MY-OWN-INSTALL"));
        defaults.set(SettingsKey::firstLaunchDate, firstLaunch);
        defaults.set(SettingsKey::didFirstLaunch, true);
        defaults.set(SettingsKey::didFirstScan, true);
        defaults.set(SettingsKey::watchForThreats, false);
        defaults.set(SettingsKey::shareAnalytics, false);
        defaults.set(componentKey, false);
    }
    const MarkedProcesses marked;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The loader reads this variable as a process starts, so it has to be in the environment
    // before the child is started.
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BRIMVEL_STORE_FAULTS));
    child.setProcessEnvironment(environment);
    ChildSteps::start(child, "launch-while-settings-unread", {file});
    // The child's own waits add up to about 3.3 seconds, so this limit is reached only if it
    // hangs.
    ASSERT_TRUE(child.waitForFinished(30'000));
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();

    // A fresh store object, so the checks see what the file holds after the child has ended.
    UserDefaults after(file);
    EXPECT_EQ(after.string(InstallIdentity::installIDKey), QStringLiteral("MY-OWN-INSTALL"));
    EXPECT_EQ(after.date(SettingsKey::firstLaunchDate), firstLaunch);
    EXPECT_FALSE(after.boolValue(componentKey)) << "automatic update checks were turned on";
    EXPECT_FALSE(after.boolValue(SettingsKey::watchForThreats));
    EXPECT_FALSE(after.boolValue(SettingsKey::shareAnalytics));
    const QStringList journal = output.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_FALSE(journal.contains(QStringLiteral("watch.start"))) << output.toStdString();
    EXPECT_FALSE(journal.contains(QStringLiteral("updater.automatic=true"))) << output.toStdString();
    // The two absences above would hold just as well if no launch had taken place; this entry
    // rules that out.
    EXPECT_TRUE(journal.contains(QStringLiteral("careCheck.make"))) << "the launch never ran: " << output.toStdString();
    EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
}

} // namespace
