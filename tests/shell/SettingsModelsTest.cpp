/*
 * Exercises the models behind the settings tabs over fakes: the list of protected paths, log
 * retention and clearing, and the General switches. A test changes the stored settings or calls
 * the model, then reads back the model's texts, the journal the fakes write to, or the URLs that
 * were opened. What must survive a restart is checked by reloading the settings fixture and
 * reading through what comes after. The General tests can swap what the model is built from, but
 * have to rebuild it for that to take effect. A last group loads the real QML tab over the same
 * model and reads its notes.
 */
#include "ShellFakes.h"

#include "QmlFixture.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shared/DisplayText.h"
#include "shared/FDAChecker.h"
#include "shell/GeneralSettingsModel.h"
#include "shell/LogsSettingsModel.h"
#include "shell/ProtectedItemsModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

void drainEvents()
{
    // One pass may run a handler that queues more work, so several are made. None of them waits,
    // so a timer that is not yet due stays pending.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The assertion returns from this helper only: a test that calls it goes on, marked as failed,
// without the file.
void touch(const QString& path, const QByteArray& content = "line\n")
{
    // Opening a file for writing does not create its folders, so the parents are made first. This
    // is also how the logs folder and its subfolder come to exist in the clearing test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(ProtectedItemsModel, AddsFoldersOnceInOrderAndKeepsThemAcrossARestart)
{
    SettingsFixture fixture;
    ProtectedItemsModel model(*fixture.settings);
    QSignalSpy changed(&model, &ProtectedItemsModel::pathsChanged);
    EXPECT_TRUE(model.paths().isEmpty());
    EXPECT_FALSE(model.canRemove());

    model.addFolder(QUrl::fromLocalFile(QStringLiteral("/Users/me/Projects")));
    model.addFolder(QUrl::fromLocalFile(QStringLiteral("/Users/me/Music Library")));
    model.addFolder(QUrl::fromLocalFile(QStringLiteral("/Users/me/Projects")));         // already there
    model.addFolder(QUrl::fromLocalFile(QStringLiteral("/Users/me/Projects/inside")));  // no containment check
    model.addFolder(QUrl(QStringLiteral("https://example.com/folder")));                // not a folder here
    model.addFolder(QUrl());                                                            // chooser cancelled
    const QStringList expected{QStringLiteral("/Users/me/Projects"), QStringLiteral("/Users/me/Music Library"),
                               QStringLiteral("/Users/me/Projects/inside")};
    EXPECT_EQ(model.paths(), expected);
    // Six calls, three signals: the duplicate, the web address and the empty URL are refused
    // without announcing a change.
    EXPECT_EQ(changed.count(), 3);

    // The second model starts from the reloaded settings, so its list, order included, can only
    // come from what was stored, not from the first model's memory.
    fixture.reload();
    EXPECT_EQ(ProtectedItemsModel(*fixture.settings).paths(), expected);
}

TEST(ProtectedItemsModel, RemovesTheSelectedPathAndClearsTheSelection)
{
    SettingsFixture fixture;
    fixture.settings->setWhitelist({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")});
    ProtectedItemsModel model(*fixture.settings);
    model.removeSelected();  // nothing selected
    EXPECT_EQ(model.paths().size(), 3);

    model.setSelection(QStringLiteral("/b"));
    EXPECT_TRUE(model.canRemove());
    model.removeSelected();
    EXPECT_EQ(model.paths(), (QStringList{QStringLiteral("/a"), QStringLiteral("/c")}));
    // The selection goes with the path. If it stayed, the remove button would remain enabled for
    // an entry no longer in the list.
    EXPECT_TRUE(model.selection().isEmpty());
    EXPECT_FALSE(model.canRemove());
    fixture.reload();
    EXPECT_EQ(fixture.settings->whitelist(), (QStringList{QStringLiteral("/a"), QStringLiteral("/c")}));
}

// The list shows every path the stored value holds, and the tab says what else it holds,
// which nothing protects; an edit leaves that as written.
TEST(ProtectedItemsModel, SaysWhatTheStoredListHoldsThatIsNoPath)
{
    SettingsFixture fixture;
    // Written under the raw key because the list has to mix a number with strings. "/a" counts as
    // a path; 7 is no string and "Keep" does not start at the root, so both end up in the note.
    fixture.defaults->set(QStringLiteral("settings.whitelist"),
                          QVariantList{QStringLiteral("/a"), qint64(7), QStringLiteral("Keep")});
    fixture.reload();
    ProtectedItemsModel model(*fixture.settings);
    EXPECT_EQ(model.paths(), QStringList{QStringLiteral("/a")});
    EXPECT_TRUE(model.unusableNote().contains(QStringLiteral("“7”, “Keep”"))) << model.unusableNote().toStdString();

    // Adding a path stores the list again. The note still naming both entries shows that the edit
    // carried them along instead of writing back the paths alone.
    model.addPath(QStringLiteral("/b"));
    EXPECT_EQ(model.paths(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
    EXPECT_TRUE(model.unusableNote().contains(QStringLiteral("“7”, “Keep”")));

    fixture.defaults->set(QStringLiteral("settings.whitelist"), QStringList{QStringLiteral("/a")});
    fixture.reload();
    EXPECT_TRUE(ProtectedItemsModel(*fixture.settings).unusableNote().isEmpty());
}

// The openURL callback captures this, so the fixture must stay where it was constructed. The model
// is declared last and is therefore destroyed first, before the settings and the list it reaches
// through its dependencies.
struct LogsFixture {
    SettingsFixture settings;
    QTemporaryDir dir;
    // Built from dir, so it must be declared after it. This only forms a name and creates nothing;
    // the tests rely on the folder being absent at the start.
    QString logs = dir.filePath(QStringLiteral("Library/Logs/Brimvel"));
    QList<QUrl> opened;
    std::unique_ptr<LogsSettingsModel> model;

    LogsFixture()
    {
        LogsSettingsModel::Deps deps;
        deps.settings = settings.settings.get();
        deps.logsFolder = logs;
        deps.openURL = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        model = std::make_unique<LogsSettingsModel>(std::move(deps));
    }
};

// Values outside the range are moved to the nearer end, not refused: 3 becomes 7 and 120 becomes
// 90. The 30 read before any change is the default.
TEST(LogsSettingsModel, RetentionStaysWithinSevenToNinety)
{
    LogsFixture fixture;
    EXPECT_EQ(fixture.model->retentionText(), QStringLiteral("Retain logs for 30 days"));
    fixture.model->setRetentionDays(3);
    EXPECT_EQ(fixture.model->retentionDays(), 7);
    fixture.model->setRetentionDays(120);
    EXPECT_EQ(fixture.model->retentionText(), QStringLiteral("Retain logs for 90 days"));
}

TEST(LogsSettingsModel, OpeningTheFolderCreatesItFirst)
{
    LogsFixture fixture;
    ASSERT_FALSE(QFileInfo::exists(fixture.logs));
    fixture.model->openLogsFolder();
    EXPECT_TRUE(QFileInfo(fixture.logs).isDir());
    EXPECT_EQ(fixture.opened, QList<QUrl>{QUrl::fromLocalFile(fixture.logs)});
}

// The entries cover a dated log, a log with another name, a hidden file, a subfolder with content,
// and links to a folder and to a file. A removal that went through the folder link would delete
// keep.txt, which is why that file is checked at the end.
TEST(LogsSettingsModel, ClearingRemovesEverythingInsideButNothingALinkPointsTo)
{
    LogsFixture fixture;
    fixture.model->clearAllLogs();  // no folder yet: nothing happens
    EXPECT_FALSE(QFileInfo::exists(fixture.logs));

    touch(fixture.logs + QStringLiteral("/brimvel-2025-03-04.log"));
    touch(fixture.logs + QStringLiteral("/fda-relaunch.log"));
    touch(fixture.logs + QStringLiteral("/.hidden"));
    touch(fixture.logs + QStringLiteral("/old/brimvel-2024-01-01.log"));
    const QString outside = fixture.dir.filePath(QStringLiteral("Documents"));
    touch(outside + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(QFile::link(outside, fixture.logs + QStringLiteral("/linked")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), fixture.logs + QStringLiteral("/file-link")));

    fixture.model->clearAllLogs();
    // Hidden entries have to be asked for, or a leftover .hidden would pass as an empty folder.
    // The "." and ".." entries have to be left out, or the list would never be empty.
    EXPECT_TRUE(QDir(fixture.logs).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty());
    // Only the content goes; the folder itself stays.
    EXPECT_TRUE(QFileInfo(fixture.logs).isDir());
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.txt")));
}

// The General tab over fakes.
struct GeneralFixture {
    // Comes before the fakes that are given its address, so it is destroyed after them. Sharing
    // one journal puts the calls of different fakes in a single order.
    Journal journal;
    SettingsFixture settings;
    FakeReminders reminders{&journal};
    FakeNotifications notifications{&journal};
    FakeUpdater updater;
    FakeThreatWatch watch{&journal};
    NotificationCenter center;
    QList<bool> analyticsChoices;
    QList<QUrl> opened;
    bool powerUser = false;
    // The administrator runner; null: the application's own.
    PrivilegedRunning* runner = nullptr;
    bool instantOn = false;
    // While set, turning on instant history fails with this and leaves instantOn as it was; reset
    // it to let the next attempt succeed.
    std::optional<Failure> instantFailure;
    int loginItemOpens = 0;
    // The model gets a plain pointer to the checker, so the checker is declared first and outlives
    // it.
    std::unique_ptr<FDAChecker> checker;
    std::unique_ptr<GeneralSettingsModel> model;

    // Keeps no state of its own: it reads and writes the fixture's flags, so a test can change the
    // outcome between two calls without rebuilding the model.
    struct FakeInstantHistory final : InstantHistoryService {
        explicit FakeInstantHistory(GeneralFixture* fixture) : fixture(fixture) {}
        bool isOn() override { return fixture->instantOn; }
        Fallible<> turnOn() override
        {
            if (fixture->instantFailure)
                return *fixture->instantFailure;
            fixture->instantOn = true;
            return {};
        }
        GeneralFixture* fixture;
    } instantHistory{this};

    GeneralFixture() { build(); }

    void build()
    {
        FDAChecker::Deps checkerDeps;
        // Full Disk Access always reads as missing here, which gives the "Not granted" text and
        // keeps polling from finding access.
        checkerDeps.probe = [] { return false; };
        checkerDeps.relaunchLog = RelaunchLog::none();
        checkerDeps.openURL = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        checker = std::make_unique<FDAChecker>(std::move(checkerDeps));
        rebuildModel();
    }

    // Needed after changing runner, which is copied into the dependencies, and used after changing
    // powerUser so that a new model reads it. The new model is constructed before the old one is
    // destroyed, and pointers taken from model earlier are invalid afterwards.
    void rebuildModel()
    {
        GeneralSettingsModel::Deps deps;
        deps.settings = settings.settings.get();
        deps.fda = checker.get();
        deps.reminders = &reminders;
        deps.notifications = &notifications;
        deps.updater = &updater;
        deps.threatWatch = &watch;
        deps.instantHistory = &instantHistory;
        deps.center = &center;
        deps.configureAnalytics = [this](bool share) { analyticsChoices.append(share); };
        deps.openURL = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        deps.openLoginItems = [this] { ++loginItemOpens; };
        deps.readPowerUser = [this] { return powerUser; };
        deps.runner = runner;
        model = std::make_unique<GeneralSettingsModel>(std::move(deps));
    }
};

TEST(GeneralSettingsModel, ReminderChangesRescheduleTheReminderSoon)
{
    GeneralFixture fixture;
    fixture.settings.settings->setCareRemindersEnabled(false);
    fixture.settings.settings->setCareReminderDays(30);
    drainEvents();
    // One request for each of the two changes, switching reminders off included, and nothing else
    // in the journal.
    EXPECT_EQ(fixture.journal.entries, (QStringList{QStringLiteral("reminders.refresh(shortly)"),
                                                    QStringLiteral("reminders.refresh(shortly)")}));
    EXPECT_EQ(fixture.model->reminderDaysText(), QStringLiteral("30 days"));
    // A value outside the three choices still reads on the menu's face.
    fixture.settings.settings->setCareReminderDays(21);
    EXPECT_EQ(fixture.model->reminderDaysText(), QStringLiteral("21 days"));
}

TEST(GeneralSettingsModel, ReminderPermissionNoticeOnlyWhileRemindersAreOn)
{
    GeneralFixture fixture;
    EXPECT_FALSE(fixture.model->showsReminderNotificationsOff());
    QSignalSpy notices(fixture.model.get(), &GeneralSettingsModel::noticesChanged);
    fixture.reminders.setDenied(true);
    EXPECT_GE(notices.count(), 1);
    EXPECT_TRUE(fixture.model->showsReminderNotificationsOff());
    // Permission is still denied at this point; the notice goes because there are no reminders
    // left for it to concern.
    fixture.settings.settings->setCareRemindersEnabled(false);
    EXPECT_FALSE(fixture.model->showsReminderNotificationsOff());
}

TEST(GeneralSettingsModel, SharingUsageStatisticsReconfiguresAtOnce)
{
    GeneralFixture fixture;
    fixture.settings.settings->setShareAnalytics(false);
    fixture.settings.settings->setShareAnalytics(true);
    // No events are drained before this check, so the callback has to run inside the setter, once
    // per change and in order.
    EXPECT_EQ(fixture.analyticsChoices, (QList<bool>{false, true}));
}

TEST(GeneralSettingsModel, WatchSwitchWaitsForFolderAccessAndStops)
{
    GeneralFixture fixture;
    AppSettings& settings = *fixture.settings.settings;
    settings.setWatchForThreats(false);  // on by default
    drainEvents();
    EXPECT_EQ(fixture.journal.entries,
              (QStringList{QStringLiteral("watch.stop"), QStringLiteral("notifications.isDenied")}));

    // On before folders are allowed: nothing yet; switched off and on again meanwhile,
    // the queued starts run once folders are allowed, only if the switch is on then.
    fixture.journal.entries.clear();
    settings.setWatchForThreats(true);
    settings.setWatchForThreats(false);
    drainEvents();
    EXPECT_FALSE(fixture.journal.entries.contains(QStringLiteral("watch.start")));
    fixture.checker->allowFolders();
    EXPECT_FALSE(fixture.journal.entries.contains(QStringLiteral("watch.start")));

    fixture.journal.entries.clear();
    // Folders are allowed by now and no events are drained, so the start must come directly from
    // the switch. The journal was cleared just before, which makes its first entry belong to this
    // change.
    settings.setWatchForThreats(true);
    EXPECT_EQ(fixture.journal.entries.first(), QStringLiteral("watch.start"));
}

TEST(GeneralSettingsModel, ShowingThePageReadsPermissionAndInstantHistory)
{
    GeneralFixture fixture;
    fixture.notifications.denied = true;
    // Both conditions already hold in the fakes, yet the model reports neither until the page is
    // shown and the answers have arrived.
    EXPECT_FALSE(fixture.model->showsWatchNotificationsOff());
    EXPECT_FALSE(fixture.model->instantHistoryOff());
    fixture.model->shown();
    drainEvents();
    EXPECT_TRUE(fixture.model->instantHistoryOff());
    EXPECT_TRUE(fixture.model->showsWatchNotificationsOff());
    fixture.settings.settings->setWatchForThreats(false);
    EXPECT_FALSE(fixture.model->showsWatchNotificationsOff());

    fixture.model->openNotificationSettings();
    EXPECT_EQ(fixture.opened, QList<QUrl>{QUrl(GeneralSettingsModel::notificationsPaneURL)});
}

TEST(GeneralSettingsModel, TurningOnInstantHistoryReportsFailureThenSuccess)
{
    GeneralFixture fixture;
    // Reads the current state first; until then the model does not report instant history as off,
    // and the checks below would prove nothing.
    fixture.model->shown();
    QSignalSpy posted(&fixture.center, &NotificationCenter::posted);
    fixture.instantFailure =
        Failure{QStringLiteral("test"), 1, QStringLiteral("The start-up file is read-only; nothing was added")};
    fixture.model->turnOnInstantHistory();
    EXPECT_EQ(fixture.model->instantHistoryError(),
              QStringLiteral("Couldn't turn on instant history: The start-up file is read-only; nothing was added"));
    EXPECT_TRUE(fixture.model->instantHistoryOff());
    EXPECT_EQ(posted.count(), 0);

    fixture.instantFailure.reset();
    fixture.model->turnOnInstantHistory();
    // Success clears the message of the failed attempt, so the page does not show an error beside
    // a feature that is on.
    EXPECT_TRUE(fixture.model->instantHistoryError().isEmpty());
    EXPECT_FALSE(fixture.model->instantHistoryOff());
    // Stops the test here if nothing was posted, since the next line indexes the first signal.
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted[0][0].toString(), QStringLiteral("InstantHistoryDidTurnOn"));
}

TEST(GeneralSettingsModel, AppearanceOnlyInTheClassicShell)
{
    GeneralFixture fixture;
    EXPECT_FALSE(fixture.model->showsAppearance());
    fixture.powerUser = true;
    fixture.rebuildModel();
    EXPECT_TRUE(fixture.model->showsAppearance());
    fixture.model->setAppearance(2);
    EXPECT_EQ(fixture.settings.settings->appearance(), AppearanceMode::dark);
    // An index that is no choice is ignored, not moved to the nearest one as retention days are:
    // dark, index 2, stays.
    fixture.model->setAppearance(7);  // not a choice
    EXPECT_EQ(fixture.model->appearance(), 2);
}

// The General page says how the classic shell is chosen, as the program reads it: the
// setting, the settings file it is in, and that it counts from the next start; in the
// classic shell, how to leave it.
class GeneralTabView : public QmlFixture, public testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        // The page goes first, while the model it binds to is still alive; the QML context does
        // not own that model.
        QmlFixture::TearDown();
        fixture.reset();
    }
    std::unique_ptr<GeneralFixture> fixture = std::make_unique<GeneralFixture>();
};

TEST_P(GeneralTabView, SaysHowToChooseTheClassicShell)
{
    const bool classic = GetParam();
    fixture->powerUser = classic;
    fixture->rebuildModel();
    // Set after the rebuild, so it points to the current model, and before loading, so the page's
    // bindings find the name when they are first evaluated.
    engine->rootContext()->setContextProperty(QStringLiteral("generalModel"), fixture->model.get());
    load(QStringLiteral("GeneralSettingsTab { model: generalModel; anchors.fill: parent }"), 480, 900);
    settle();
    QQuickItem* note = find(QStringLiteral("classicShellNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    const QString text = note->property("text").toString();
    const QString file = DisplayText::abbreviatedPath(UserDefaults::standardFilePath(), QDir::homePath());
    EXPECT_TRUE(text.contains(QStringLiteral("\"brimvel.powerUser\"") )) << text.toStdString();
    EXPECT_TRUE(text.contains(file)) << text.toStdString() << " / " << file.toStdString();
    // The note gives the value that leads to the other shell: "false" when already in the classic
    // one, "true" in the standard one.
    EXPECT_TRUE(text.contains(classic ? QStringLiteral("false") : QStringLiteral("true"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("quit Brimvel"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("open Brimvel again"))) << text.toStdString();
    // A copy that may run administrator steps says nothing of them.
    EXPECT_FALSE(find(QStringLiteral("administratorStepsNote"))->isVisible());
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// A copy of Brimvel that runs no administrator steps says so in General, and how to
// install one that does.
TEST_P(GeneralTabView, SaysWhenThisCopyRunsNoAdministratorSteps)
{
    RunnerWithoutAdministratorSteps runner(ProcessSeal::Start::withoutItsGroup);
    fixture->powerUser = GetParam();
    fixture->runner = &runner;
    fixture->rebuildModel();
    engine->rootContext()->setContextProperty(QStringLiteral("generalModel"), fixture->model.get());
    load(QStringLiteral("GeneralSettingsTab { model: generalModel; anchors.fill: parent }"), 480, 900);
    settle();
    QQuickItem* note = find(QStringLiteral("administratorStepsNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    // The page must show the runner's own sentence word for word. If the runner gave none, the
    // comparison would be with an empty string.
    EXPECT_EQ(note->property("text").toString(), runner.withoutAdministratorSteps().value_or(QString()));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// Names the two runs by shell, so a failure reads as Classic or Standard instead of by index.
INSTANTIATE_TEST_SUITE_P(Shells, GeneralTabView, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& shell) { return shell.param ? "Classic" : "Standard"; });

TEST(GeneralSettingsModel, FullDiskAccessButtonOpensThePaneAndPolls)
{
    GeneralFixture fixture;
    EXPECT_EQ(fixture.model->fullDiskAccessText(), QStringLiteral("Not granted"));
    fixture.model->openFullDiskAccess();
    // The checker notes whether access existed when the pane was opened; the probe said no, so the
    // value is present and false.
    EXPECT_EQ(fixture.checker->hadAccessWhenSettingsOpened(), false);
    EXPECT_TRUE(fixture.checker->isPolling());
    EXPECT_EQ(fixture.opened.first(), QUrl(FDAChecker::privacyPaneURL));
    fixture.checker->stopPolling();
}

} // namespace
