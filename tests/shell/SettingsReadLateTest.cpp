// The window and Settings over a settings file that cannot be read for a moment when the
// program starts (an input-output error), then reads: what they say of the protected items
// and of the shell while it is not read, and after.

#include "RoomFakes.h"

#include "ChildSteps.h"
#include "MarkedProcesses.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shared/DisplayText.h"
#include "shell/GeneralSettingsModel.h"
#include "shell/ProtectedItemsModel.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

#include <dlfcn.h>

namespace {

struct NoInstantHistory final : InstantHistoryService {
    bool isOn() override { return false; }
    Fallible<> turnOn() override { return {}; }
};

// One line of the child's report: `key` and its value, with line feeds kept out.
void report(const char* key, const QString& value)
{
    QString line = value;
    line.replace(u'\n', u' ');
    std::printf("%s=%s\n", key, qPrintable(line));
}

void report(const char* key, bool value)
{
    report(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

// The child: the main window's model, Settings → General and Settings → Protected Items
// over a settings file (the argument) that cannot be read when they are made, and reads a
// moment later. The window chooses the run's shell as the application's first window
// does. It reports what each says before and after the file reads, and the shell of a
// window opened after it.
const bool lateAdded = ChildSteps::add("window-while-settings-unread", [](const QStringList& arguments) {
    const auto eio = reinterpret_cast<void (*)(const char*)>(::dlsym(RTLD_DEFAULT, "brimvel_store_faults_eio"));
    if (arguments.size() != 1 || !eio)
        return 2;
    eio("/defaults.json");
    Journal journal;
    SettingsFixture settings(arguments.at(0));
    AppSettings& app = *settings.settings;
    if (app.settingsRead())
        return 3;
    std::unique_ptr<Analytics> analytics = recordingAnalytics(&journal);
    bool access = true;
    std::unique_ptr<FDAChecker> checker = probingChecker(&access);
    AppCommands commands;
    NotificationCenter center;
    ModuleStateManager busy;
    QTemporaryDir storeDir;
    ActivityStore store{storeDir.filePath(QStringLiteral("activity.json"))};
    FakeRooms rooms{&journal};
    const auto window = [&] {
        ContentViewModel::Deps deps;
        deps.isUnderTest = true;
        deps.fdaChecker = checker.get();
        deps.settings = &app;
        deps.analytics = analytics.get();
        deps.commands = &commands;
        deps.activityStore = &store;
        deps.center = &center;
        deps.busy = &busy;
        deps.rooms = rooms.factories();
        return std::make_unique<ContentViewModel>(std::move(deps));
    };
    const std::unique_ptr<ContentViewModel> first = window();

    FakeReminders reminders{&journal};
    FakeNotifications notifications{&journal};
    FakeUpdater updater;
    FakeThreatWatch watch{&journal};
    NoInstantHistory instantHistory;
    GeneralSettingsModel::Deps generalDeps;
    generalDeps.settings = &app;
    generalDeps.fda = checker.get();
    generalDeps.reminders = &reminders;
    generalDeps.notifications = &notifications;
    generalDeps.updater = &updater;
    generalDeps.threatWatch = &watch;
    generalDeps.instantHistory = &instantHistory;
    generalDeps.center = &center;
    generalDeps.configureAnalytics = [](bool) {};
    generalDeps.openURL = [](const QUrl&) { return true; };
    generalDeps.openLoginItems = [] {};
    // As the application's: the shell of the run.
    generalDeps.readPowerUser = [&app] { return app.runShell() && app.runShell()->classic; };
    generalDeps.defaultsFile = [&settings] { return settings.file; };
    GeneralSettingsModel general(std::move(generalDeps));
    ProtectedItemsModel items(app);

    report("classic", first->classicShell());
    report("noticeUnread", first->settingsNotice());
    report("itemsNoteUnread", items.notReadNote());
    report("itemsUnread", items.paths().join(u','));

    eio(nullptr);
    for (int waited = 0; !app.settingsRead() && waited < 15'000; waited += 50)
        QTest::qWait(50);
    if (!app.settingsRead())
        return 4;
    // What the read wrote as missing (the first launch, the install id) is saved a moment later.
    for (int waited = 0; (app.settingsPending() || app.settingsUnsaved()) && waited < 15'000; waited += 50)
        QTest::qWait(50);
    report("noticeRead", first->settingsNotice());
    report("dismissibleRead", first->settingsNoticeDismissible());
    report("offersProtectedItemsRead", first->settingsNoticeAboutSettingsFile());
    report("generalRead", general.classicShellText());
    report("itemsNoteRead", items.notReadNote());
    report("itemsRead", items.paths().join(u','));
    const std::unique_ptr<ContentViewModel> second = window();
    report("secondClassic", second->classicShell());
    report("secondNotice", second->settingsNotice());
    return 0;
});

// What the child reported, by key.
QHash<QString, QString> reported(const QByteArray& output)
{
    QHash<QString, QString> values;
    for (const QString& line : QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1));
    }
    return values;
}

class SettingsReadLate : public testing::Test {
protected:
    // Runs the child over the settings file, which protects one folder and chooses the
    // classic shell; what it reported.
    QHash<QString, QString> run()
    {
        {
            UserDefaults defaults(file);
            defaults.set(SettingsKey::whitelist, QStringList{kept});
            defaults.set(SettingsKey::powerUser, true);
        }
        const MarkedProcesses marked;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BRIMVEL_STORE_FAULTS));
        child.setProcessEnvironment(environment);
        ChildSteps::start(child, "window-while-settings-unread", {file});
        EXPECT_TRUE(child.waitForFinished(60'000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(marked.leftAfter(5'000).isEmpty());
        return reported(output);
    }

    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("defaults.json"));
    QString kept = dir.filePath(QStringLiteral("Keep"));
};

// While the file is not read, Protected Items says the list is not known yet, rather than
// showing an empty list that reads as "nothing is protected"; once it reads, the list is
// the file's and the word goes. Before the mend the tab showed the empty list alone.
TEST_F(SettingsReadLate, ProtectedItemsSayTheListIsNotReadYet)
{
    const QHash<QString, QString> seen = run();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(seen.value(QStringLiteral("itemsUnread")), QString());
    EXPECT_TRUE(seen.value(QStringLiteral("itemsNoteUnread")).contains(QStringLiteral("couldn't read its settings file yet")))
        << seen.value(QStringLiteral("itemsNoteUnread")).toStdString();
    EXPECT_EQ(seen.value(QStringLiteral("itemsRead")), kept);
    EXPECT_EQ(seen.value(QStringLiteral("itemsNoteRead")), QString());
}

// A classic-shell user whose settings cannot be read at start gets the standard shell: the
// window says so and why while the file is not read, and once it reads, until the next
// start, that the settings choose the classic shell, which the next start opens; a window
// opened meanwhile opens in the run's shell too, and Settings → General says the same.
// Before the mend the window said nothing of the shell, and a window opened after the file
// read opened in the classic shell while the menus and keys of the run stayed standard.
TEST_F(SettingsReadLate, TheWindowSaysWhichShellItOpenedInAndWhy)
{
    const QHash<QString, QString> seen = run();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(seen.value(QStringLiteral("classic")), QStringLiteral("false"));
    EXPECT_TRUE(seen.value(QStringLiteral("noticeUnread")).contains(QStringLiteral("opened in its standard shell")))
        << seen.value(QStringLiteral("noticeUnread")).toStdString();
    const QString shell = seen.value(QStringLiteral("noticeRead"));
    EXPECT_EQ(shell, QStringLiteral("Brimvel opened in its standard shell because it couldn't read its settings file "
                                    "when it started. Your settings choose the classic shell, which Brimvel opens in "
                                    "from its next start."));
    EXPECT_EQ(seen.value(QStringLiteral("dismissibleRead")), QStringLiteral("false"));
    EXPECT_EQ(seen.value(QStringLiteral("offersProtectedItemsRead")), QStringLiteral("false"));
    EXPECT_EQ(seen.value(QStringLiteral("secondClassic")), QStringLiteral("false"));
    EXPECT_EQ(seen.value(QStringLiteral("secondNotice")), shell);
    EXPECT_EQ(seen.value(QStringLiteral("generalRead")),
              GeneralSettingsModel::classicShellLateText(DisplayText::abbreviatedPath(file, QDir::homePath())));
}

} // namespace
