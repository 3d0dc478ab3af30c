#include "RoomFakes.h"

#include "platform/StoreLock.h"
#include "protection/scan/TrustStore.h"
#include "shared/RemovalHold.h"
#include "shell/FDAOnboardingFlow.h"

#include "ChildSteps.h"
#include "FixtureFiles.h"
#include "SmallDisk.h"
#include "platform/StoreEngine.h"
#include "platform/StoreMarks.h"

#include "Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace {

void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The settings' saves made from the window's thread have ended, and the window heard of
// what they changed.
void settle(WindowWorld& world)
{
    world.settings.defaults->flush();
    drainEvents();
}

QStringList without(const QStringList& entries, const QString& prefix)
{
    QStringList kept;
    for (const QString& entry : entries) {
        if (!entry.startsWith(prefix))
            kept.append(entry);
    }
    return kept;
}

// One main window over fakes, with the journal's work apart from the usage events.
struct WindowFixture : WindowWorld {
    explicit WindowFixture(bool classic = false, bool isUnderTest = false) : WindowWorld(classic, isUnderTest) {}

    // The journal without the usage events for opened rooms.
    QStringList work() const { return without(journal.entries, QStringLiteral("event roomOpened")); }
};

TEST(ContentViewModel, ShellAndFirstRoomFollowThePowerUserDefault)
{
    WindowFixture consumer(false);
    EXPECT_FALSE(consumer.window->classicShell());
    EXPECT_EQ(consumer.window->selectedModule(), BrimvelModule::smartCare);
    WindowFixture classic(true);
    EXPECT_TRUE(classic.window->classicShell());
    EXPECT_EQ(classic.window->selectedModule(), BrimvelModule::home);
    EXPECT_EQ(classic.window->detailView(), QStringLiteral("dashboard"));
}

TEST(ContentViewModel, BuildsTheWindowLongRoomsOnceOverTheSameHome)
{
    WindowFixture fixture;
    ContentViewModel& window = *fixture.window;
    EXPECT_EQ(fixture.rooms.built, (QStringList{QStringLiteral("optimize"), QStringLiteral("home"),
                                                QStringLiteral("startup"), QStringLiteral("clutter"),
                                                QStringLiteral("protection"), QStringLiteral("smartCare")}));
    EXPECT_EQ(fixture.rooms.clutterHome, &window.homeRoom());
    EXPECT_EQ(fixture.rooms.protectionHome, &window.homeRoom());
    EXPECT_EQ(fixture.rooms.protectionStartup, &window.startupRoom());
    EXPECT_EQ(fixture.rooms.smartCareSaw[0], &window.homeRoom());
    EXPECT_EQ(fixture.rooms.smartCareSaw[1], &window.optimizeRoom());
    EXPECT_EQ(fixture.rooms.smartCareSaw[2], &window.startupRoom());
    EXPECT_EQ(fixture.rooms.smartCareSaw[3], &window.clutterRoom());
    EXPECT_EQ(fixture.rooms.smartCareSaw[4], &window.protectionRoom());

    // Switching rooms keeps every window-long room.
    QObject* home = &window.homeRoom();
    QObject* clutter = &window.clutterRoom();
    for (const BrimvelModule module : BrimvelModules::allCases())
        window.select(module);
    EXPECT_EQ(&window.homeRoom(), home);
    EXPECT_EQ(&window.clutterRoom(), clutter);
    EXPECT_EQ(fixture.rooms.built.size(), 6);
}

TEST(ContentViewModel, FirstLaunchWithoutAccessShowsOnboardingThenSkipAndLaterGrant)
{
    WindowFixture fixture;
    ContentViewModel& window = *fixture.window;
    // Not probed yet: no overlay.
    EXPECT_FALSE(window.showsFDAOverlay());

    window.appear();
    EXPECT_EQ(fixture.checker->probeCount(), 1);
    EXPECT_TRUE(window.showsFDAOverlay());
    EXPECT_FALSE(window.canTouchUserFolders());
    drainEvents();
    EXPECT_EQ(fixture.work(), QStringList{QStringLiteral("home.applyFDAStatus(false)")});
    EXPECT_FALSE(fixture.checker->foldersAllowed());

    // The onboarding is shown twice: reported once.
    window.onboardingShown();
    window.onboardingShown();
    EXPECT_EQ(fixture.journal.entries.count(QStringLiteral("event fdaShown")), 1);

    // Skip: limited mode, the folder work, the three scans in order, and polling.
    fixture.journal.entries.clear();
    window.skipToLimitedMode();
    EXPECT_TRUE(fixture.settings.settings->fdaLimitedMode());
    EXPECT_FALSE(window.showsFDAOverlay());
    EXPECT_TRUE(fixture.checker->foldersAllowed());
    EXPECT_TRUE(fixture.checker->isPolling());
    drainEvents();
    EXPECT_EQ(fixture.work(), (QStringList{QStringLiteral("event fdaSkipped"), QStringLiteral("home.scan"),
                                           QStringLiteral("startup.scan"), QStringLiteral("protection.scan")}));

    // 42 seconds later the grant is seen: polling stops, the time is reported, limited
    // mode ends and the home room scans again with full access.
    fixture.journal.entries.clear();
    fixture.clock = fixture.clock.addSecs(42);
    fixture.access = true;
    fixture.checker->check();
    drainEvents();
    EXPECT_FALSE(fixture.checker->isPolling());
    EXPECT_FALSE(fixture.settings.settings->fdaLimitedMode());
    EXPECT_TRUE(window.canTouchUserFolders());
    EXPECT_EQ(fixture.work(),
              (QStringList{QStringLiteral("event fdaGranted seconds=30-120s"), QStringLiteral("home.scan")}));
    EXPECT_FALSE(window.fdaFlow().shownAt().has_value());
}

TEST(ContentViewModel, LaunchWithAccessRunsFolderWorkAndFirstScans)
{
    WindowFixture fixture;
    fixture.access = true;
    bool folderWorkRan = false;
    fixture.checker->runWhenFoldersAllowed([&] { folderWorkRan = true; });
    fixture.window->appear();
    drainEvents();
    EXPECT_FALSE(fixture.window->showsFDAOverlay());
    EXPECT_TRUE(folderWorkRan);
    EXPECT_EQ(fixture.work(), (QStringList{QStringLiteral("home.applyFDAStatus(true)"), QStringLiteral("home.scan"),
                                           QStringLiteral("startup.scan"), QStringLiteral("protection.scan")}));
}

TEST(ContentViewModel, LimitedModeFromAnEarlierRunNeedsNoOverlayAndNoPolling)
{
    WindowFixture fixture;
    fixture.settings.settings->setFdaLimitedMode(true);
    fixture.window->appear();
    drainEvents();
    EXPECT_FALSE(fixture.window->showsFDAOverlay());
    EXPECT_TRUE(fixture.checker->foldersAllowed());
    EXPECT_FALSE(fixture.checker->isPolling());
    EXPECT_TRUE(fixture.work().contains(QStringLiteral("home.scan")));
}

TEST(ContentViewModel, ClassicShellStartsNoScanFromTheWindow)
{
    WindowFixture fixture(true);
    fixture.access = true;
    fixture.window->appear();
    drainEvents();
    EXPECT_TRUE(fixture.checker->foldersAllowed());
    EXPECT_EQ(fixture.work(), QStringList{QStringLiteral("home.applyFDAStatus(true)")});
}

TEST(ContentViewModel, InsideATestHostFoldersStayClosed)
{
    WindowFixture fixture(false, true);
    fixture.access = true;
    fixture.window->appear();
    drainEvents();
    EXPECT_FALSE(fixture.checker->foldersAllowed());
    EXPECT_FALSE(fixture.work().contains(QStringLiteral("home.scan")));
}

TEST(ContentViewModel, AccessWithdrawnMarksHomeResultsIncomplete)
{
    WindowFixture fixture;
    fixture.access = true;
    fixture.window->appear();
    drainEvents();
    fixture.journal.entries.clear();
    fixture.access = false;
    fixture.checker->check();
    drainEvents();
    EXPECT_TRUE(fixture.window->showsFDAOverlay());
    EXPECT_EQ(fixture.work(), QStringList{QStringLiteral("home.markFDAIncomplete")});
}

TEST(ContentViewModel, SmartCareCanBringTheOnboardingBack)
{
    WindowFixture fixture;
    fixture.window->appear();
    fixture.window->skipToLimitedMode();
    EXPECT_FALSE(fixture.window->showsFDAOverlay());
    fixture.window->showFullDiskAccess();
    EXPECT_TRUE(fixture.window->showsFDAOverlay());
    EXPECT_FALSE(fixture.window->canTouchUserFolders());
}

struct CommandCase {
    const char* label;
    bool classic;
    AppCommand command;
    BrimvelModule room;
    QStringList work;
};

void PrintTo(const CommandCase& value, std::ostream* out)
{
    *out << value.label;
}

class ContentViewModelCommands : public testing::TestWithParam<CommandCase> {};

TEST_P(ContentViewModelCommands, RaiseTheWindowAndAct)
{
    const CommandCase& item = GetParam();
    WindowFixture fixture(item.classic);
    fixture.window->select(BrimvelModule::status);
    fixture.window->appear();
    drainEvents();
    fixture.journal.entries.clear();

    QSignalSpy raised(fixture.window.get(), &ContentViewModel::raiseRequested);
    fixture.commands.request(item.command);
    EXPECT_FALSE(fixture.commands.hasPending());
    EXPECT_EQ(raised.count(), 1);
    EXPECT_EQ(fixture.window->selectedModule(), item.room);
    EXPECT_EQ(fixture.work(), item.work);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContentViewModelCommands,
    testing::Values(
        CommandCase{"showWindow", false, AppCommand::showWindow(), BrimvelModule::status, {}},
        CommandCase{"openHomeConsumer", false, AppCommand::open(BrimvelModule::home), BrimvelModule::home, {}},
        CommandCase{"openHomeClassicSelectsClean", true, AppCommand::open(BrimvelModule::home), BrimvelModule::clean,
                    {}},
        CommandCase{"openClutter", true, AppCommand::open(BrimvelModule::clutter), BrimvelModule::clutter, {}},
        CommandCase{"openProtectionFocused", false, AppCommand::openProtection(QStringLiteral("crontab#3")),
                    BrimvelModule::protection, {QStringLiteral("protection.focus(crontab#3)")}},
        CommandCase{"openProtectionUnfocused", true, AppCommand::openProtection(std::nullopt),
                    BrimvelModule::protection, {QStringLiteral("protection.focus(none)")}},
        CommandCase{"openSmartCare", false, AppCommand::openSmartCare(), BrimvelModule::smartCare, {}},
        CommandCase{"runSmartCareClassicOnlySelects", true, AppCommand::runSmartCare(), BrimvelModule::smartCare,
                    {}}));

TEST(ContentViewModel, CommandPendingBeforeTheWindowIsTakenWhenItAppears)
{
    WindowFixture fixture;
    fixture.commands.request(AppCommand::open(BrimvelModule::clutter));
    fixture.commands.request(AppCommand::open(BrimvelModule::optimize));
    EXPECT_EQ(fixture.window->selectedModule(), BrimvelModule::smartCare);  // not on screen yet
    fixture.window->appear();
    EXPECT_EQ(fixture.window->selectedModule(), BrimvelModule::optimize);
    EXPECT_FALSE(fixture.commands.hasPending());
}

TEST(ContentViewModel, RunSmartCareWaitsForTheHomeScan)
{
    WindowFixture fixture;
    fixture.window->appear();
    FakeHomeRoom& home = *fixture.rooms.home;

    // After a finished scan: at once.
    home.scanned = true;
    fixture.journal.entries.clear();
    fixture.commands.request(AppCommand::runSmartCare());
    EXPECT_EQ(fixture.work(), QStringList{QStringLiteral("smartCare.requestRun")});

    // While the scan runs: when it ends.
    home.setScanning(true);
    fixture.journal.entries.clear();
    fixture.commands.request(AppCommand::runSmartCare());
    EXPECT_TRUE(fixture.window->runWhenScanned());
    EXPECT_TRUE(fixture.work().isEmpty());
    home.setScanning(false);
    EXPECT_EQ(fixture.work(), QStringList{QStringLiteral("smartCare.requestRun")});
    EXPECT_FALSE(fixture.window->runWhenScanned());

    // Leaving Smart Care before the scan ends drops the run.
    home.setScanning(true);
    fixture.journal.entries.clear();
    fixture.commands.request(AppCommand::runSmartCare());
    fixture.window->select(BrimvelModule::clutter);
    EXPECT_FALSE(fixture.window->runWhenScanned());
    home.setScanning(false);
    EXPECT_TRUE(fixture.work().isEmpty());
}

TEST(ContentViewModel, SelectModulePostingsSwitchRoomsAndOtherObjectsAreIgnored)
{
    for (const bool classic : {false, true}) {
        WindowFixture fixture(classic);
        fixture.center.post(selectModuleNotification, QVariant::fromValue(BrimvelModule::analyze));
        EXPECT_EQ(fixture.window->selectedModule(), BrimvelModule::analyze);
        fixture.center.post(selectModuleNotification, QStringLiteral("protection"));
        fixture.center.post(selectModuleNotification, 12);
        fixture.center.post(QStringLiteral("otherNotification"), QVariant::fromValue(BrimvelModule::status));
        EXPECT_EQ(fixture.window->selectedModule(), BrimvelModule::analyze);
    }
}

TEST(ContentViewModel, EveryRoomShownIsReportedOnce)
{
    WindowFixture fixture;
    fixture.window->appear();
    fixture.window->select(BrimvelModule::clutter);
    fixture.window->select(BrimvelModule::clutter);
    fixture.window->selectRoom(QStringLiteral("activity"));
    fixture.window->selectRoom(QStringLiteral("Nowhere"));
    QStringList opened;
    for (const QString& entry : fixture.journal.entries) {
        if (entry.startsWith(QStringLiteral("event roomOpened")))
            opened.append(entry);
    }
    EXPECT_EQ(opened, (QStringList{QStringLiteral("event roomOpened room=smartCare"),
                                   QStringLiteral("event roomOpened room=clutter"),
                                   QStringLiteral("event roomOpened room=activity")}));
}

TEST(ContentViewModel, RowChangesOnlyBetweenRowsOfTheShell)
{
    WindowFixture classic(true);
    QSignalSpy classicRows(classic.window.get(), &ContentViewModel::detailRowChanged);
    classic.window->select(BrimvelModule::activity);  // still the Dashboard
    classic.window->select(BrimvelModule::startup);
    EXPECT_EQ(classicRows.count(), 0);
    classic.window->select(BrimvelModule::purge);
    EXPECT_EQ(classicRows.count(), 1);

    WindowFixture consumer(false);
    consumer.window->select(BrimvelModule::clean);
    QSignalSpy consumerRows(consumer.window.get(), &ContentViewModel::detailRowChanged);
    consumer.window->select(BrimvelModule::home);
    EXPECT_EQ(consumerRows.count(), 0);
    consumer.window->select(BrimvelModule::purge);  // the Home view again, as another row
    EXPECT_EQ(consumerRows.count(), 1);
    EXPECT_EQ(consumer.window->detailView(), QStringLiteral("home"));
}

TEST(ContentViewModel, ClassicProtectionScansOnlyUntilAFirstCheck)
{
    WindowFixture fixture(true);
    FakeProtectionRoom& protection = *fixture.rooms.protection;
    fixture.window->protectionRoomShown();
    EXPECT_EQ(fixture.work(), QStringList{QStringLiteral("protection.scan")});
    protection.scanning = true;
    fixture.window->protectionRoomShown();
    protection.scanning = false;
    protection.completed = true;
    fixture.window->protectionRoomShown();
    EXPECT_EQ(fixture.work().size(), 1);

    WindowFixture underTest(true, true);
    underTest.window->protectionRoomShown();
    EXPECT_TRUE(underTest.work().isEmpty());
}

// Settings that cannot be saved (a full disk) are said above the rooms, with the system's
// reason, until a later change is saved.
TEST(ContentViewModel, SettingsThatCannotBeSavedAreSaidUntilASaveSucceeds)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    WindowWorld world(false, false, disk.filePath(QStringLiteral("defaults.json")));
    EXPECT_TRUE(world.window->settingsNotice().isEmpty());
    QSignalSpy changes(world.window.get(), &ContentViewModel::settingsNoticeChanged);
    ASSERT_TRUE(disk.fill());

    world.settings.settings->setLogRetentionDays(60);
    settle(world);
    EXPECT_EQ(world.window->settingsNotice(),
              QStringLiteral("Brimvel couldn't save your settings (No space left on device). Your changes stay in "
                             "effect, and Brimvel saves them as soon as it can."));
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(world.settings.settings->logRetentionDays(), 60);
    // The change is not on disk: dismissing does not end the sentence, and the notice
    // offers no Dismiss meanwhile.
    EXPECT_FALSE(world.window->settingsNoticeDismissible());
    world.window->dismissSettingsNotice();
    settle(world);
    EXPECT_TRUE(world.window->settingsNotice().startsWith(QStringLiteral("Brimvel couldn't save your settings")))
        << world.window->settingsNotice().toStdString();

    disk.free();
    world.settings.settings->setCareReminderDays(30);
    settle(world);
    EXPECT_TRUE(world.window->settingsNotice().isEmpty());
    EXPECT_EQ(UserDefaults(disk.filePath(QStringLiteral("defaults.json"))).integer(SettingsKey::logRetentionDays), 60);
}

// The classic shell chosen by hand in a settings file that does not parse (a stray comma):
// the notice says that the choice was kept and counts from the next start, this start opens
// in the standard shell as for a file that cannot be read, and the next start opens in the
// classic shell. Before the mend the choice was dropped without a word: the notice spoke
// of the protected items alone and the next start opened in the standard shell too.
TEST(ContentViewModel, AClassicShellChosenInABrokenFileIsKeptAndCountsFromTheNextStart)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.json"));
    ASSERT_TRUE(FixtureFiles::write(file, R"({"settings.whitelist": ["/home/me/Taxes"], "brimvel.powerUser": true,})"));
    {
        WindowWorld world(false, false, file);
        settle(world);
        EXPECT_FALSE(world.settings.settings->chooseShell().classic);
        const QString notice = world.window->settingsNotice();
        EXPECT_TRUE(notice.contains(QStringLiteral("/home/me/Taxes"))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QStringLiteral("Its choice of the classic shell (\"brimvel.powerUser\") could "
                                                   "still be read and was kept; Brimvel opens in it from its next "
                                                   "start.")))
            << notice.toStdString();
    }
    SettingsFixture next(file);
    EXPECT_TRUE(next.settings->chooseShell().classic) << FixtureFiles::read(file).toStdString();
}

// A settings file that could not be read says that removals wait for the notice; the
// settings hold them until it is dismissed.
TEST(ContentViewModel, AnUnreadableSettingsFileSaysThatRemovalsWaitForTheNotice)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.json"));
    ASSERT_TRUE(FixtureFiles::write(file, "{\"settings.whitelist\": [\"/home/me/Taxes\"],}"));
    WindowWorld world(false, false, file);
    settle(world);
    EXPECT_TRUE(world.window->settingsNotice().endsWith(
        QStringLiteral("Check your protected items in Settings; Brimvel cleans nothing until you dismiss this notice.")))
        << world.window->settingsNotice().toStdString();
    EXPECT_EQ(world.settings.settings->protectedRemovalHold(), AppSettings::protectedRemovalHoldText());

    world.window->dismissSettingsNotice();
    EXPECT_TRUE(world.window->settingsNotice().isEmpty());
    EXPECT_FALSE(world.settings.settings->protectedRemovalHold().has_value());
    settle(world);
    EXPECT_TRUE(world.window->settingsNotice().isEmpty()) << world.window->settingsNotice().toStdString();
}

// The hold's sentence says what lifts it in the state the notice is in: a file set aside
// waits for the Dismiss the notice offers; with a change not on disk the notice offers none
// until it is saved, and the sentence says so; settings not read yet lift it by themselves,
// with nothing to dismiss, once the file reads. Before the mend every set-aside state said
// "then dismiss the notice", and the rooms' confirmations said so in every state.
TEST(ContentViewModel, TheHoldSaysWhatLiftsItAsTheNoticeStands)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.json"));
    ASSERT_TRUE(FixtureFiles::write(file, "{\"settings.whitelist\": [\"/home/me/Taxes\"], \"settings.logRetentionDays\": 60}"));
    std::optional<WindowWorld> world;
    {
        // Not read yet: the file cannot be opened.
        const FixtureFiles::NoAccessOverride asAUser;
        ASSERT_TRUE(FixtureFiles::setMode(file, 0));
        world.emplace(false, false, file);
        ASSERT_FALSE(world->settings.settings->settingsRead());
    }
    const ContentViewModel& window = *world->window;
    const AppSettings& settings = *world->settings.settings;
    EXPECT_FALSE(window.settingsNoticeDismissible());
    EXPECT_EQ(settings.protectedRemovalHold(), AppSettings::notReadHoldText());
    EXPECT_TRUE(AppSettings::notReadHoldText().contains(QStringLiteral("by itself")));
    EXPECT_FALSE(AppSettings::notReadHoldText().contains(QStringLiteral("dismiss")));
    // It lifts by itself once the file reads.
    ASSERT_TRUE(FixtureFiles::setMode(file, 0644));
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.settingsRead(); }, Waits::patient));
    EXPECT_EQ(settings.protectedRemovalHold(), std::nullopt);
    EXPECT_EQ(settings.logRetentionDays(), 60);

    world.reset();

    // Set aside: Dismiss is offered (once the save that sets the file aside, off the
    // window's thread, is done) and lifts it.
    ASSERT_TRUE(FixtureFiles::write(file, "{\"settings.whitelist\": [\"/home/me/Taxes\"],}"));
    WindowWorld aside(false, false, file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return aside.window->settingsNoticeDismissible(); }, Waits::patient));
    EXPECT_EQ(aside.settings.settings->protectedRemovalHold(), AppSettings::protectedRemovalHoldText());
    EXPECT_TRUE(AppSettings::protectedRemovalHoldText().contains(QStringLiteral("then dismiss the notice")));
    // Dismiss is offered once the file is set aside, a moment before that save lets go of
    // the settings lock.
    aside.settings.defaults->flush();

    // A change not on disk (another program holds the lock): no Dismiss, and the sentence
    // says the notice offers it once the change is saved.
    {
        StoreLock held(file, std::chrono::milliseconds(0));
        ASSERT_EQ(held.state(), StoreLock::State::held);
        aside.settings.settings->setLogRetentionDays(45);
        drainEvents();
        ASSERT_TRUE(aside.settings.settings->settingsPending());
        EXPECT_FALSE(aside.window->settingsNoticeDismissible());
        EXPECT_EQ(aside.settings.settings->protectedRemovalHold(), AppSettings::unsavedHoldText());
        EXPECT_FALSE(AppSettings::unsavedHoldText().contains(QStringLiteral("then dismiss")));
        EXPECT_TRUE(AppSettings::unsavedHoldText().contains(QStringLiteral("once it has, dismiss the notice")));
    }
    aside.settings.settings->setCareReminderDays(30);
    settle(aside);
    ASSERT_FALSE(aside.settings.settings->settingsPending());
    EXPECT_TRUE(aside.window->settingsNoticeDismissible());
    EXPECT_EQ(aside.settings.settings->protectedRemovalHold(), AppSettings::protectedRemovalHoldText());
    aside.window->dismissSettingsNotice();
    EXPECT_EQ(aside.settings.settings->protectedRemovalHold(), std::nullopt);
}

// A change that cannot be saved (a full disk) while the notice of a set-aside file stands
// is said in the same notice at once, and the notice offers no Dismiss until the change is
// on disk. Before the mend the notice said only the set-aside file and offered Dismiss.
TEST(ContentViewModel, AnUnsavedChangeBesideASetAsideFileIsSaidAndHoldsTheDismiss)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString file = disk.filePath(QStringLiteral("defaults.json"));
    ASSERT_TRUE(FixtureFiles::write(file, "{\"settings.whitelist\": [\"/home/me/Taxes\"],}"));
    WindowWorld world(false, false, file);
    settle(world);
    ASSERT_TRUE(world.window->settingsNotice().contains(QStringLiteral("set aside")))
        << world.window->settingsNotice().toStdString();
    ASSERT_TRUE(world.window->settingsNoticeDismissible());
    ASSERT_TRUE(disk.fill());

    world.settings.settings->setLogRetentionDays(60);
    settle(world);
    const QString notice = world.window->settingsNotice();
    EXPECT_TRUE(notice.contains(QStringLiteral("set aside"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("couldn't save your settings (No space left on device)")))
        << notice.toStdString();
    EXPECT_FALSE(world.window->settingsNoticeDismissible());

    disk.free();
    world.settings.settings->setCareReminderDays(30);
    settle(world);
    EXPECT_FALSE(world.window->settingsNotice().contains(QStringLiteral("couldn't save")))
        << world.window->settingsNotice().toStdString();
    EXPECT_TRUE(world.window->settingsNoticeDismissible());
    world.window->dismissSettingsNotice();
    settle(world);
    EXPECT_TRUE(world.window->settingsNotice().isEmpty()) << world.window->settingsNotice().toStdString();
    EXPECT_EQ(UserDefaults(file).integer(SettingsKey::logRetentionDays), 60);
    EXPECT_FALSE(UserDefaults(file).setAside().has_value());
}

// The two orders in which a user meets a broken settings file in a folder that cannot be
// written: a change first, then Dismiss; or Dismiss first, then a change.
struct DismissOrder {
    const char* label;
    bool changeFirst;
};

void PrintTo(const DismissOrder& order, std::ostream* out)
{
    *out << order.label;
}

class UnwritableSettingsFolder : public testing::TestWithParam<DismissOrder> {
protected:
    void SetUp() override
    {
        folder = dir.filePath(QStringLiteral("settings"));
        file = folder + QStringLiteral("/defaults.json");
        {
            // A user's settings, as the program wrote them when it last ran.
            SettingsFixture earlier(file);
            earlier.settings->setWhitelist({QStringLiteral("/home/me/Taxes")});
        }
        ASSERT_TRUE(FixtureFiles::write(file, "{\"settings.whitelist\": [\"/home/me/Taxes\"], \"settings.logRet"));
        ASSERT_TRUE(FixtureFiles::setMode(folder, 0555));
    }
    void TearDown() override { FixtureFiles::setMode(folder, 0755); }

    QTemporaryDir dir;
    QString folder;
    QString file;
};

// No Dismiss while a change is not on disk, whatever came first, and a dismissal that
// stands once saving works. Before the mend, a change after the notice left Dismiss
// offered (the window never heard that a change waited) and Dismiss then lifted the hold
// with nothing on disk; a notice dismissed before the change came back, holding removals
// again, once the change was saved and the file set aside.
TEST_P(UnwritableSettingsFolder, OffersNoDismissWhileAChangeWaitsAndADismissalStands)
{
    // The folder is refused to this thread alone (NoAccessOverride): the settings are saved
    // on it, as a program without windows saves them, and not on the stores' threads.
    StoreEngine::setMainThreadWaits(true);
    const auto restore = qScopeGuard([] { StoreEngine::setMainThreadWaits(std::nullopt); });
    std::optional<WindowWorld> world;
    {
        const FixtureFiles::NoAccessOverride asAUser;
        world.emplace(false, false, file);
        ContentViewModel& window = *world->window;
        AppSettings& settings = *world->settings.settings;
        ASSERT_TRUE(window.settingsNotice().contains(QStringLiteral("or replace it"))) << window.settingsNotice().toStdString();
        ASSERT_TRUE(window.settingsNoticeDismissible());
        ASSERT_TRUE(settings.protectedRemovalHold().has_value());

        QSignalSpy told(&window, &ContentViewModel::settingsNoticeChanged);
        if (!GetParam().changeFirst) {
            window.dismissSettingsNotice();
            drainEvents();
            EXPECT_FALSE(settings.protectedRemovalHold().has_value());
            told.clear();
        }
        settings.setLogRetentionDays(60);
        drainEvents();
        EXPECT_GE(told.count(), 1) << "the window did not hear that a change waits";
        EXPECT_FALSE(window.settingsNoticeDismissible()) << window.settingsNotice().toStdString();
        if (GetParam().changeFirst) {
            EXPECT_TRUE(window.settingsNotice().contains(QStringLiteral("until your settings are saved and you dismiss")))
                << window.settingsNotice().toStdString();
            // A dismissal asked for anyway changes nothing.
            window.dismissSettingsNotice();
            drainEvents();
            EXPECT_TRUE(settings.protectedRemovalHold().has_value()) << "the hold lifted with nothing on disk";
        }
    }
    ASSERT_TRUE(FixtureFiles::setMode(folder, 0755));
    ContentViewModel& window = *world->window;
    AppSettings& settings = *world->settings.settings;
    // Saving works again: the next change saves both and sets the broken file aside.
    settings.setCareReminderDays(30);
    drainEvents();
    EXPECT_FALSE(settings.settingsPending());
    EXPECT_EQ(UserDefaults(file).integer(SettingsKey::logRetentionDays), 60);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("defaults.json.unreadable*")}, QDir::Files).size(), 1);
    if (GetParam().changeFirst) {
        EXPECT_TRUE(settings.protectedRemovalHold().has_value());
        EXPECT_TRUE(window.settingsNoticeDismissible());
        window.dismissSettingsNotice();
        drainEvents();
    }
    EXPECT_FALSE(settings.protectedRemovalHold().has_value()) << window.settingsNotice().toStdString();
    EXPECT_TRUE(window.settingsNotice().isEmpty()) << window.settingsNotice().toStdString();
    EXPECT_FALSE(UserDefaults(file).setAside().has_value()) << "the next start holds removals again";
}

INSTANTIATE_TEST_SUITE_P(Orders, UnwritableSettingsFolder,
                         testing::Values(DismissOrder{"ChangeThenDismiss", true},
                                         DismissOrder{"DismissThenChange", false}),
                         [](const testing::TestParamInfo<DismissOrder>& param) {
                             return std::string(param.param.label);
                         });

class DismissalNotOnDisk : public testing::TestWithParam<bool> {};

// With the hold lifted once and the settings folder made unwritable again with nothing
// waiting, Dismiss of a later set-aside notice lifts the hold at once, and the window says
// that the dismissal is not on disk (the notice offers no Dismiss meanwhile); it is tried
// again as a change is, in both shells, and goes by itself once the folder can be written.
// Before the mend the window said nothing, and the record stayed until a later change
// (the standard shell's care check) or the quit (the classic shell).
TEST_P(DismissalNotOnDisk, IsSaidAndSavedOnceTheFolderCanBeWritten)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("settings"));
    const QString file = folder + QStringLiteral("/defaults.json");
    const QString record = file + QStringLiteral(".set-aside");
    ASSERT_TRUE(FixtureFiles::write(file, "{\"settings.whitelist\": [\"/home/me/Taxes\"],}"));
    WindowWorld world(GetParam(), false, file);
    ContentViewModel& window = *world.window;
    AppSettings& settings = *world.settings.settings;
    ASSERT_TRUE(settings.protectedRemovalHold().has_value());
    // What a first run writes is saved first: the notice offers Dismiss once it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.settingsNoticeDismissible(); }, Waits::patient));
    window.dismissSettingsNotice();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(record); }, Waits::patient));
    ASSERT_FALSE(settings.protectedRemovalHold().has_value());

    // Later the file is broken again (another copy set it aside), and the folder cannot be
    // written any more. Read again on the window's thread, the hold stands at once; the file
    // is set aside and recorded by a save on the stores' threads.
    ASSERT_TRUE(FixtureFiles::write(file, "{\"settings.whitelist\": [\"/home/me/Taxes\"],"));
    world.settings.defaults->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.protectedRemovalHold().has_value(); }, Waits::patient))
        << window.settingsNotice().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record) && !settings.settingsPending(); }, Waits::patient));
    auto frozen = std::make_unique<FixtureFiles::FrozenFolder>(folder);
    if (!frozen->made())
        GTEST_SKIP() << "the folder cannot be made immutable here";

    window.dismissSettingsNotice();
    EXPECT_FALSE(settings.protectedRemovalHold().has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.settingsNotice().isEmpty(); }, Waits::patient));
    QTest::qWait(2'000);  // retries come and go
    EXPECT_TRUE(window.settingsNotice().contains(QStringLiteral("dismissed the notice"))
                && window.settingsNotice().contains(QStringLiteral("Operation not permitted")))
        << window.settingsNotice().toStdString();
    EXPECT_EQ(window.property("settingsDismissalPending"), QVariant(true));
    EXPECT_FALSE(window.settingsNoticeDismissible());
    EXPECT_FALSE(settings.protectedRemovalHold().has_value());
    EXPECT_TRUE(QFileInfo::exists(record));

    frozen.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(record); }, 40'000))
        << "the dismissal never reached the disk by itself";
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.settingsNotice().isEmpty(); }, Waits::patient))
        << window.settingsNotice().toStdString();
    EXPECT_EQ(window.property("settingsDismissalPending"), QVariant(false));
    EXPECT_FALSE(settings.protectedRemovalHold().has_value());
}

INSTANTIATE_TEST_SUITE_P(Shells, DismissalNotOnDisk, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Classic" : "Standard");
                         });

class SetAsideAtStart : public testing::TestWithParam<bool> {};

// A settings file with a stray comma after its last key, in a folder that can be written:
// it is set aside and the settings are read from its last good copy. Once what the start
// writes is on disk the window hears that nothing waits: the notice offers Dismiss, and
// the removals' hold says to dismiss it, without any save having failed first. Before the
// mend the window heard that a change waited and never that it was saved: Dismiss stayed
// away for good, and every room's confirmation said to wait for a save.
TEST_P(SetAsideAtStart, OffersDismissOnceNothingWaits)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings/defaults.json"));
    ASSERT_TRUE(FixtureFiles::write(UserDefaults::lastGoodPath(file), "{\"settings.whitelist\": [\"/home/me/Taxes\"]}"));
    ASSERT_TRUE(FixtureFiles::write(file, "{\"settings.whitelist\": [\"/home/me/Taxes\"],}"));
    WindowWorld world(GetParam(), false, file);
    ContentViewModel& window = *world.window;
    AppSettings& settings = *world.settings.settings;
    ASSERT_TRUE(settings.settingsSetAside().has_value());

    // What a view bound to the window shows: read again each time the window says it changed.
    bool offered = window.settingsNoticeDismissible();
    QObject::connect(&window, &ContentViewModel::settingsNoticeChanged, &window,
                     [&] { offered = window.settingsNoticeDismissible(); });
    RemovalHold hold([&settings] { return settings.protectedRemovalHold(); });
    QObject::connect(&settings, &AppSettings::settingsNoticeChanged, &hold, &RemovalHold::recheck);

    // A start writes a few keys, as the application's start does.
    settings.setLastRunVersion(QStringLiteral("9.9"));
    settings.setDidFirstLaunch(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return offered; }, Waits::patient))
        << "pending " << settings.settingsPending() << ": " << window.settingsNotice().toStdString();
    EXPECT_FALSE(settings.settingsPending());
    EXPECT_EQ(hold.sentence(), AppSettings::protectedRemovalHoldText());
    EXPECT_TRUE(window.settingsNotice().endsWith(QStringLiteral("Brimvel cleans nothing until you dismiss this notice.")))
        << window.settingsNotice().toStdString();

    window.dismissSettingsNotice();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(file + QStringLiteral(".set-aside")); },
                                Waits::patient));
    EXPECT_FALSE(hold.held());
}

// On the window's thread a start writes nothing: the notice says at once that the file is
// being set aside, holds removals and offers no Dismiss (a save waits; here another copy
// holds the lock meanwhile); once a save on the stores' thread has set the file aside, the
// notice says where and offers Dismiss. Before the mend the start set the file aside on the
// window's thread, waiting there for the disk, and with the lock held it said that the
// file could not be set aside.
TEST_P(SetAsideAtStart, IsSaidAtOnceAndSetAsideByASave)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings/defaults.json"));
    ASSERT_TRUE(FixtureFiles::write(UserDefaults::lastGoodPath(file), "{\"settings.whitelist\": [\"/home/me/Taxes\"]}"));
    ASSERT_TRUE(FixtureFiles::write(file, "{\"settings.whitelist\": [\"/home/me/Taxes\"],}"));
    auto held = std::make_unique<StoreLock>(file, std::chrono::milliseconds(0));
    ASSERT_TRUE(held->held());
    WindowWorld world(GetParam(), false, file);
    ContentViewModel& window = *world.window;
    AppSettings& settings = *world.settings.settings;
    EXPECT_TRUE(window.settingsNotice().contains(QStringLiteral("it is setting the file aside, and the settings were "
                                                                 "read from their last good copy")))
        << window.settingsNotice().toStdString();
    EXPECT_FALSE(window.settingsNoticeDismissible());
    EXPECT_TRUE(settings.protectedRemovalHold().has_value());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("settings"))).entryList({QStringLiteral("defaults.json.unreadable-*")}).isEmpty());

    held.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.settingsNoticeDismissible(); }, Waits::patient))
        << window.settingsNotice().toStdString();
    EXPECT_TRUE(window.settingsNotice().contains(QStringLiteral("so the file was set aside at")))
        << window.settingsNotice().toStdString();
    EXPECT_TRUE(settings.protectedRemovalHold().has_value());
}

INSTANTIATE_TEST_SUITE_P(Shells, SetAsideAtStart, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Classic" : "Standard");
                         });

// The child: a copy of the program that turns usage statistics off, protects a folder and
// trusts a download host while another copy holds the settings' and the hosts' locks the
// whole time, and then quits as a program does: the changes are lost, and marked so.
const bool lostAdded = ChildSteps::add("quit-with-changes-held", [](const QStringList& arguments) {
    if (arguments.size() != 2)
        return 2;
    UserDefaults defaults(arguments.at(0), [](const QString&) {});
    TrustStore trust(arguments.at(1));
    defaults.set(SettingsKey::shareAnalytics, false);
    defaults.update(SettingsKey::whitelist, [](const QVariant& stored) {
        QVariantList paths = stored.toList();
        paths.append(QStringLiteral("/home/me/Taxes"));
        return QVariant(paths);
    });
    trust.trustHost(QStringLiteral("downloads.example"));
    return StoreEngine::saveAllAtQuit() == 2 ? 0 : 3;
});

// A settings file and a trusted items file in a folder of their own, and a quit of another
// copy that turned usage statistics off, protected a folder and trusted a download host while
// the test held their locks throughout (quit-with-changes-held).
struct QuitThatLostChanges {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("settings/defaults.json"));
    QString trusted = dir.filePath(QStringLiteral("Brimvel/trusted.json"));
    QString hosts = dir.filePath(QStringLiteral("Brimvel/trusted-hosts.json"));

    testing::AssertionResult run() const
    {
        if (!FixtureFiles::write(file, "{}") || !FixtureFiles::write(trusted, "[]"))
            return testing::AssertionFailure() << "the fixture could not be written";
        const StoreLock settingsHeld(file, std::chrono::milliseconds(0));
        const StoreLock hostsHeld(hosts, std::chrono::milliseconds(0));
        if (!settingsHeld.held() || !hostsHeld.held())
            return testing::AssertionFailure() << "the locks could not be held";
        QByteArray output;
        if (const int status = ChildSteps::run("quit-with-changes-held", {file, trusted}, &output); status != 0)
            return testing::AssertionFailure() << "the quit ended with " << status << ": " << output.toStdString();
        return testing::AssertionSuccess();
    }
};

class ChangesLostAtQuit : public testing::TestWithParam<bool> {};

// A quit could not save a setting, a protected folder and a trusted host (another copy held
// their locks throughout): the next start's window says which, in both shells, offers the
// protected items and Dismiss, and says nothing more once dismissed. Before the mend only
// the operation log said that changes were lost, and the window said nothing.
TEST_P(ChangesLostAtQuit, TheNextStartsWindowSaysWhich)
{
    const QuitThatLostChanges quit;
    ASSERT_TRUE(quit.run());

    WindowWorld world(GetParam(), false, quit.file);
    const TrustStore trust(quit.trusted);
    ContentViewModel& window = *world.window;
    const auto says = [&window](const QString& text) { return window.settingsNotice().contains(text); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return says(QStringLiteral("trusting the download host downloads.example")); },
                                Waits::patient))
        << window.settingsNotice().toStdString();
    EXPECT_TRUE(says(QStringLiteral("couldn't save these changes"))) << window.settingsNotice().toStdString();
    EXPECT_TRUE(says(QStringLiteral("protecting /home/me/Taxes"))) << window.settingsNotice().toStdString();
    EXPECT_TRUE(says(QStringLiteral("“Share usage statistics” turned off"))) << window.settingsNotice().toStdString();
    EXPECT_EQ(window.property("settingsNoticeOffersProtectedItems"), QVariant(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.settingsNoticeDismissible(); }, Waits::patient));
    window.dismissSettingsNotice();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.settingsNotice().isEmpty(); }, Waits::patient))
        << window.settingsNotice().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shells, ChangesLostAtQuit, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Classic" : "Standard");
                         });

// A mark of changes lost at quit that says less than the quit lost, and how it came to be
// beside the settings file.
struct ShortMarkCase {
    const char* label;
    std::function<bool(SmallDisk& disk, const QString& file)> leave;
    SmallDisk::Kind disk = SmallDisk::Kind::tmpfs;
};

// A quit that loses a change on a disk it fills first: the change cannot be saved, and the
// mark's line cannot be written either. The one mark it leaves is empty.
bool quitOnAFullDisk(SmallDisk& disk, const QString& file)
{
    {
        UserDefaults defaults(file, [](const QString&) {});
        if (!disk.fill())
            return false;
        defaults.set(SettingsKey::shareAnalytics, false);
        if (StoreEngine::saveAllAtQuit() != 1)
            return false;
    }
    disk.free();
    const QStringList marks = StoreMarks::inPlace(file);
    return marks.size() == 1 && FixtureFiles::read(marks.first()).isEmpty();
}

void PrintTo(const ShortMarkCase& value, std::ostream* out)
{
    *out << value.label;
}

class AMarkThatSaysLess : public testing::TestWithParam<ShortMarkCase> {};

// Whatever the mark beside the settings file says of the changes a quit lost (nothing, a
// line cut short, too much to read), the next start's window says that changes to the
// settings were lost, offers the protected items (one may have been among them) and goes
// once dismissed. Before the mend the window said nothing: it named only listed changes.
TEST_P(AMarkThatSaysLess, IsSaidInTheWindowAllTheSame)
{
    SmallDisk disk(8 << 20, GetParam().disk);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString file = disk.filePath(QStringLiteral("defaults.json"));
    ASSERT_TRUE(FixtureFiles::write(file, "{}"));
    ASSERT_TRUE(GetParam().leave(disk, file)) << StoreMarks::inPlace(file).join(u' ').toStdString();

    WindowWorld world(false, false, file);
    ContentViewModel& window = *world.window;
    drainEvents();
    EXPECT_TRUE(window.settingsNotice().startsWith(QStringLiteral("When Brimvel last quit, some changes could not be "
                                                                  "saved, and they were lost:")))
        << window.settingsNotice().toStdString();
    EXPECT_TRUE(window.settingsNotice().contains(QStringLiteral("changes to the settings that it couldn't name")))
        << window.settingsNotice().toStdString();
    EXPECT_TRUE(window.property("settingsNoticeOffersProtectedItems").toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.settingsNoticeDismissible(); }, Waits::patient));
    window.dismissSettingsNotice();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.settingsNotice().isEmpty(); }, Waits::patient))
        << window.settingsNotice().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Marks, AMarkThatSaysLess,
    testing::Values(
        // What every quit of the version before left, and a line a full disk took none of.
        ShortMarkCase{"Empty",
                      [](SmallDisk&, const QString& file) {
                          return FixtureFiles::write(StoreMarks::oneFileMark(file), QByteArray());
                      }},
        ShortMarkCase{"LineCutShort",
                      [](SmallDisk&, const QString& file) {
                          return FixtureFiles::write(
                              StoreMarks::oneFileMark(file),
                              R"({"at":"2025-03-01T10:00:00Z","what":"the settings","changes":[{"key":"settings.whit)");
                      }},
        ShortMarkCase{"TooLargeToRead",
                      [](SmallDisk&, const QString& file) {
                          QByteArray lines;
                          while (lines.size() <= (2 << 20))
                              lines += R"({"at":"2025-03-01T10:00:00Z","what":"the settings","changes":[]})" "\n";
                          return FixtureFiles::write(StoreMarks::oneFileMark(file), lines);
                      }},
        // A quit on a full disk: the change cannot be saved, and the mark's line cannot be
        // written either.
        ShortMarkCase{"FullDisk", quitOnAFullDisk},
        // The same on a disk whose fill leaves no room for the marks' folder, which a full
        // ext4 disk refuses (a new folder wants a block of its own) while it still takes a
        // new name in the settings' folder.
        ShortMarkCase{"FullDiskWithoutRoomForAFolder",
                      [](SmallDisk& disk, const QString& file) {
                          const QString probe = disk.filePath(QStringLiteral("probe"));
                          if (!disk.fill() || QDir().mkdir(probe))
                              return false;
                          disk.free();
                          return quitOnAFullDisk(disk, file);
                      },
                      SmallDisk::Kind::ext4}),
    [](const testing::TestParamInfo<ShortMarkCase>& param) { return std::string(param.param.label); });

// What another copy (or the user) saved since the quit that lost the changes, and what the
// next start's window then says was lost.
struct SavedSinceCase {
    const char* label;
    QByteArray settings;  // the settings file at the next start
    QByteArray hosts;     // the trusted download hosts' file
    QStringList said;
    QStringList notSaid;
};

void PrintTo(const SavedSinceCase& value, std::ostream* out)
{
    *out << value.label;
}

class LostChangesSavedSince : public testing::TestWithParam<SavedSinceCase> {};

// A quit lost a protected folder, a setting and a trusted host (another copy held their
// locks throughout); before the next start, the files came to hold some of them. The
// window says lost only what the stores do not hold then. Before the mend it said "they
// were lost: protecting /home/me/Taxes" while the settings protected it.
TEST_P(LostChangesSavedSince, AreNotSaidLost)
{
    const SavedSinceCase& row = GetParam();
    const QuitThatLostChanges quit;
    ASSERT_TRUE(quit.run());
    ASSERT_TRUE(FixtureFiles::write(quit.file, row.settings));
    ASSERT_TRUE(FixtureFiles::write(quit.hosts, row.hosts));

    WindowWorld world(false, false, quit.file);
    const TrustStore trust(quit.trusted);
    ContentViewModel& window = *world.window;
    drainEvents();
    // Each store says what it lost as it reads its file (the checks below name what is missing).
    static_cast<void>(QTest::qWaitFor(
        [&] {
            return std::ranges::all_of(row.said,
                                       [&](const QString& text) { return window.settingsNotice().contains(text); });
        },
        Waits::patient));
    for (const QString& text : row.said)
        EXPECT_TRUE(window.settingsNotice().contains(text))
            << text.toStdString() << " not in: " << window.settingsNotice().toStdString();
    for (const QString& text : row.notSaid)
        EXPECT_FALSE(window.settingsNotice().contains(text)) << window.settingsNotice().toStdString();
    EXPECT_EQ(window.settingsNotice().isEmpty(), row.said.isEmpty()) << window.settingsNotice().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Stores, LostChangesSavedSince,
    testing::Values(
        SavedSinceCase{"TheProtectedFolder", R"({"settings.whitelist": ["/home/me/Taxes"]})", "[]",
                       {"“Share usage statistics” turned off", "trusting the download host downloads.example"},
                       {"/home/me/Taxes"}},
        SavedSinceCase{"TheHost", "{}", R"(["downloads.example"])",
                       {"protecting /home/me/Taxes", "“Share usage statistics” turned off"},
                       {"downloads.example"}},
        SavedSinceCase{"Everything",
                       R"({"settings.whitelist": ["/home/me/Taxes"], "settings.shareAnalytics": false})",
                       R"(["downloads.example"])", {}, {"couldn't save", "could not be saved"}}),
    [](const testing::TestParamInfo<SavedSinceCase>& param) { return std::string(param.param.label); });

TEST(FDAOnboardingFlow, GrantWithoutOverlaySendsNothingButLeavesLimitedMode)
{
    Journal journal;
    SettingsFixture settings;
    std::unique_ptr<Analytics> analytics = recordingAnalytics(&journal);
    analytics->configure(std::nullopt, false, false);
    QDateTime clock = QDateTime::fromString(QStringLiteral("2025-03-04T05:06:07Z"), Qt::ISODate);
    FDAOnboardingFlow flow(*settings.settings, *analytics, [&] { return clock; });
    settings.settings->setFdaLimitedMode(true);
    flow.granted();
    EXPECT_TRUE(journal.entries.isEmpty());
    EXPECT_FALSE(settings.settings->fdaLimitedMode());

    flow.overlayShown();
    clock = clock.addSecs(10);
    flow.granted();
    EXPECT_EQ(journal.entries, (QStringList{QStringLiteral("event fdaShown"),
                                            QStringLiteral("event fdaGranted seconds=<30s")}));
    // A new onboarding reports again.
    flow.overlayShown();
    EXPECT_EQ(journal.entries.count(QStringLiteral("event fdaShown")), 2);
}

} // namespace
