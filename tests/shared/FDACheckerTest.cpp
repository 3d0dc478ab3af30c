#include "shared/FDAChecker.h"
#include "shared/FullDiskAccess.h"

#include "platform/StoreLock.h"
#include "platform/UserDefaults.h"

#include "Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QDateTime at = QDateTime::fromString(QStringLiteral("2025-03-04T05:06:07Z"), Qt::ISODate);

// A checker over a probe whose answer the test sets, and a log kept in memory.
struct CheckerFixture {
    bool access = false;
    int probes = 0;
    QStringList lines;
    QList<QUrl> opened;
    QList<QUrl> openable;
    QList<QStringList> shellRuns;
    FDAChecker::WatcherLaunch launch{true, 0, std::nullopt};
    std::unique_ptr<FDAChecker> checker;

    explicit CheckerFixture(std::chrono::milliseconds interval = std::chrono::seconds(2))
    {
        FDAChecker::Deps deps;
        deps.probe = [this] {
            ++probes;
            return access;
        };
        deps.openURL = [this](const QUrl& url) {
            opened.append(url);
            return openable.contains(url);
        };
        deps.now = [] { return at; };
        deps.relaunchLog = RelaunchLog{[this](const QString& line) { lines.append(line); }};
        deps.runShell = [this](const QStringList& arguments) {
            shellRuns.append(arguments);
            return launch;
        };
        deps.processID = [] { return qint64(812); };
        deps.bundlePath = [] { return QStringLiteral("/Applications/My Apps/Brimvel.app"); };
        deps.bundleVersion = [] { return QStringLiteral("1.4(210)"); };
        deps.pollInterval = interval;
        checker = std::make_unique<FDAChecker>(std::move(deps));
    }
};

TEST(FDAChecker, ProbesAreCountedAndOnlyChangesAnnounced)
{
    CheckerFixture fixture;
    FDAChecker& checker = *fixture.checker;
    EXPECT_FALSE(checker.isGranted());
    EXPECT_EQ(checker.probeCount(), 0);

    QSignalSpy granted(&checker, &FDAChecker::isGrantedChanged);
    QSignalSpy counted(&checker, &FDAChecker::probeCountChanged);
    EXPECT_FALSE(checker.check());
    EXPECT_FALSE(checker.check());
    EXPECT_EQ(checker.probeCount(), 2);
    EXPECT_EQ(counted.count(), 2);
    EXPECT_EQ(granted.count(), 0);  // false twice, as it started

    fixture.access = true;
    EXPECT_TRUE(checker.check());
    EXPECT_EQ(granted.count(), 1);

    // Access withdrawn while running: the next probe says so; folders stay allowed.
    checker.allowFolders();
    fixture.access = false;
    EXPECT_FALSE(checker.check());
    EXPECT_EQ(granted.count(), 2);
    EXPECT_TRUE(checker.foldersAllowed());
}

TEST(FDAChecker, QueuedFolderWorkRunsOnceInOrder)
{
    CheckerFixture fixture;
    FDAChecker& checker = *fixture.checker;
    QStringList ran;
    checker.runWhenFoldersAllowed([&] { ran.append(QStringLiteral("first")); });
    checker.runWhenFoldersAllowed([&] { ran.append(QStringLiteral("second")); });
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(checker.deferredFolderWorkCount(), 2);

    QSignalSpy allowed(&checker, &FDAChecker::foldersAllowedChanged);
    checker.allowFolders();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(checker.deferredFolderWorkCount(), 0);
    checker.allowFolders();
    EXPECT_EQ(ran.size(), 2);
    EXPECT_EQ(allowed.count(), 1);

    // Work that comes later runs at once.
    checker.runWhenFoldersAllowed([&] { ran.append(QStringLiteral("later")); });
    EXPECT_EQ(ran.last(), QStringLiteral("later"));
}

TEST(FDAChecker, PollingProbesUntilAccessIsSeenThenStopsByItself)
{
    CheckerFixture fixture(std::chrono::milliseconds(30));
    FDAChecker& checker = *fixture.checker;
    checker.startPolling();
    checker.startPolling();
    checker.startPolling();  // replaces the running poll: still one
    EXPECT_TRUE(checker.isPolling());
    EXPECT_EQ(fixture.probes, 0);  // the first probe comes one interval later

    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.probes >= 3; }, Waits::patient));
    EXPECT_FALSE(checker.isGranted());
    EXPECT_TRUE(checker.isPolling());

    // Access arrives while no window watches: the checker stops polling on its own.
    fixture.access = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return checker.isGranted(); }, Waits::patient));
    EXPECT_FALSE(checker.isPolling());
    const int probesWhenGranted = fixture.probes;
    QTest::qWait(150);
    EXPECT_EQ(fixture.probes, probesWhenGranted);
}

TEST(FDAChecker, OneTimerTicksHoweverOftenPollingStarts)
{
    CheckerFixture fixture(std::chrono::milliseconds(100));
    FDAChecker& checker = *fixture.checker;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i)
        checker.startPolling();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.probes >= 3; }, Waits::patient));
    QTest::qWait(550);
    // One timer ticks at most once in each 100 ms that went by, however busy the machine;
    // three timers would give about three times as many probes.
    const qint64 ticks = clock.elapsed() / 100;
    checker.stopPolling();
    EXPECT_LE(fixture.probes, ticks + 2) << "in " << clock.elapsed() << " ms";
}

TEST(FDAChecker, OpeningSystemSettingsRecordsAccessAndFallsBackToTheOlderPane)
{
    CheckerFixture fixture;
    FDAChecker& checker = *fixture.checker;
    EXPECT_FALSE(checker.hadAccessWhenSettingsOpened().has_value());

    checker.openSystemSettings();
    EXPECT_EQ(fixture.opened,
              (QList<QUrl>{QUrl(FDAChecker::privacyPaneURL), QUrl(FDAChecker::legacyPrivacyPaneURL)}));
    EXPECT_EQ(checker.hadAccessWhenSettingsOpened(), false);
    EXPECT_EQ(checker.probeCount(), 0);  // this probe is not counted
    ASSERT_EQ(fixture.lines.size(), 1);
    EXPECT_EQ(fixture.lines[0], QStringLiteral("2025-03-04T05:06:07Z settings_opened had_access=false pid=812 "
                                               "bundle=/Applications/My Apps/Brimvel.app version=1.4(210)"));

    // The newer pane opens: the older one is not asked for; access held is recorded.
    fixture.opened.clear();
    fixture.openable = {QUrl(FDAChecker::privacyPaneURL)};
    fixture.access = true;
    checker.openSystemSettings();
    EXPECT_EQ(fixture.opened, QList<QUrl>{QUrl(FDAChecker::privacyPaneURL)});
    EXPECT_EQ(checker.hadAccessWhenSettingsOpened(), true);
    EXPECT_FALSE(checker.isGranted());  // only check() publishes
}

TEST(FDAChecker, RelaunchWatcherGetsTheBundlePathOnlyAsAnArgument)
{
    CheckerFixture fixture;
    fixture.checker->scheduleRelaunchIfQuit();
    ASSERT_EQ(fixture.shellRuns.size(), 1);
    const QStringList& arguments = fixture.shellRuns[0];
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments[0], QStringLiteral("-c"));
    EXPECT_EQ(arguments[1], FDAChecker::watcherScript(812));
    EXPECT_TRUE(arguments[1].startsWith(QStringLiteral("( while kill -0 812 2>/dev/null; do sleep 0.2; done; ")));
    EXPECT_TRUE(arguments[1].endsWith(QStringLiteral("\"$0\" ) >/dev/null 2>&1 &")));
    EXPECT_FALSE(arguments[1].contains(QStringLiteral("Brimvel.app")));
    EXPECT_EQ(arguments[2], QStringLiteral("/Applications/My Apps/Brimvel.app"));
    EXPECT_EQ(fixture.lines, QStringList{QStringLiteral("2025-03-04T05:06:07Z relaunch_scheduled ok=true watcher_exit=0")});
}

TEST(FDAChecker, RelaunchWatcherThatCannotStartIsLogged)
{
    CheckerFixture fixture;
    fixture.launch = {false, std::nullopt, QStringLiteral("No such file or directory")};
    fixture.checker->scheduleRelaunchIfQuit();
    EXPECT_EQ(fixture.lines, QStringList{QStringLiteral("2025-03-04T05:06:07Z relaunch_scheduled ok=false "
                                                        "watcher_exit=nil error=No such file or directory")});
}

// A "bundle" for the real watcher: a script whose path holds a space and a quote, which
// records the path it was started by and whether the process the watcher waits for was
// still running then. The record appears whole (written aside and renamed), so a test
// never reads it half written.
struct ReopenedBundle {
    QTemporaryDir dir;
    QString path;
    QString marker;

    explicit ReopenedBundle(qint64 watched)
    {
        const QString folder = dir.filePath(QStringLiteral("My Apps/it's here"));
        QDir().mkpath(folder);
        marker = dir.filePath(QStringLiteral("reopened"));
        path = folder + QStringLiteral("/Brim vel");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("#!/bin/sh\nif kill -0 " + QByteArray::number(watched)
                   + " 2>/dev/null; then state=running; else state=ended; fi\n"
                     "printf '%s %s\\n' \"$state\" \"$0\" > \""
                   + marker.toUtf8() + ".part\" && mv \"" + marker.toUtf8() + ".part\" \"" + marker.toUtf8() + "\"\n");
        file.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool reopened() const { return QFile::exists(marker); }

    std::string record() const
    {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : std::string();
    }
};

// A checker whose real watcher waits for `watched` and reopens `bundle`.
std::unique_ptr<FDAChecker> realWatcher(qint64 watched, const QString& bundle, QStringList& lines)
{
    FDAChecker::Deps deps;
    deps.relaunchLog = RelaunchLog{[&lines](const QString& line) { lines.append(line); }};
    deps.processID = [watched] { return watched; };
    deps.bundlePath = [bundle] { return bundle; };
    return std::make_unique<FDAChecker>(std::move(deps));
}

// The real watcher, end to end: it waits for a process this test started, then starts
// the "bundle" once that process has ended, and never before.
TEST(FDAChecker, RealWatcherReopensTheBundleAfterTheProcessEnds)
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const ReopenedBundle bundle(sleeper.processId());

    QStringList lines;
    realWatcher(sleeper.processId(), bundle.path, lines)->scheduleRelaunchIfQuit();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("relaunch_scheduled ok=true watcher_exit=0"))) << lines[0].toStdString();

    QTest::qWait(400);
    EXPECT_FALSE(bundle.reopened());  // still waiting for the process

    sleeper.kill();
    ASSERT_TRUE(sleeper.waitForFinished());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bundle.reopened(); }, Waits::patient));
    EXPECT_EQ(bundle.record(), "ended " + bundle.path.toStdString());
}

// The watcher asks whether the process lives, and a question that could not be asked is
// no answer: with the system out of memory for the program that would ask it, the
// application still runs, and the watcher waits on; it reopens the application once the
// process has ended.
TEST(FDAChecker, RealWatcherNeverReopensWhileTheProcessRuns)
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const ReopenedBundle bundle(sleeper.processId());
    const QString outOfMemory = bundle.dir.filePath(QStringLiteral("out-of-memory"));
    ASSERT_TRUE(QFile(outOfMemory).open(QIODevice::WriteOnly));

    QStringList lines;
    {
        // The watcher's shell, and everything it starts, cannot start /bin/kill meanwhile.
        qputenv("LD_PRELOAD", BRIMVEL_EXEC_FAULTS);
        qputenv("BRIMVEL_EXEC_FAULT_PROGRAM", "/bin/kill");
        qputenv("BRIMVEL_EXEC_FAULT_WHILE", QFile::encodeName(outOfMemory));
        const auto restore = qScopeGuard([] {
            qunsetenv("LD_PRELOAD");
            qunsetenv("BRIMVEL_EXEC_FAULT_PROGRAM");
            qunsetenv("BRIMVEL_EXEC_FAULT_WHILE");
        });
        realWatcher(sleeper.processId(), bundle.path, lines)->scheduleRelaunchIfQuit();
    }
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("relaunch_scheduled ok=true watcher_exit=0"))) << lines[0].toStdString();

    // Several rounds of the watcher's loop.
    QTest::qWait(1'200);
    EXPECT_FALSE(bundle.reopened()) << bundle.record();
    ASSERT_TRUE(QFile::remove(outOfMemory));
    QTest::qWait(600);
    EXPECT_FALSE(bundle.reopened()) << bundle.record();

    sleeper.kill();
    ASSERT_TRUE(sleeper.waitForFinished());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bundle.reopened(); }, Waits::patient));
    EXPECT_EQ(bundle.record(), "ended " + bundle.path.toStdString());
}

TEST(FDAChecker, SenderProcessComesFromTheQuitEvent)
{
    EXPECT_FALSE(FDAChecker::senderPID(std::nullopt).has_value());
    QuitEvent event;
    EXPECT_FALSE(FDAChecker::senderPID(event).has_value());
    event.senderPID = 4242;
    EXPECT_EQ(FDAChecker::senderPID(event), 4242);
}

// The stand-in probe of this machine: granted unless a switch says denied.
TEST(FullDiskAccess, StandInIsGrantedUnlessSwitchedToDenied)
{
    qunsetenv(FullDiskAccess::deniedEnvironmentVariable);
    UserDefaults defaults(UserDefaults::standardFilePath());
    defaults.remove(FullDiskAccess::deniedDefaultsKey);
    EXPECT_TRUE(FullDiskAccess::isGranted());

    // Written by someone else while this process runs: the next probe sees it.
    UserDefaults(UserDefaults::standardFilePath()).set(FullDiskAccess::deniedDefaultsKey, true);
    EXPECT_FALSE(FullDiskAccess::isGranted());
    UserDefaults(UserDefaults::standardFilePath()).set(FullDiskAccess::deniedDefaultsKey, false);
    EXPECT_TRUE(FullDiskAccess::isGranted());

    qputenv(FullDiskAccess::deniedEnvironmentVariable, "1");
    EXPECT_FALSE(FullDiskAccess::isGranted());
    qputenv(FullDiskAccess::deniedEnvironmentVariable, "0");
    EXPECT_TRUE(FullDiskAccess::isGranted());
    qunsetenv(FullDiskAccess::deniedEnvironmentVariable);
    UserDefaults(UserDefaults::standardFilePath()).remove(FullDiskAccess::deniedDefaultsKey);
}

// The probe only looks at the switch: while the settings' own save holds their lock it
// neither waits for the lock nor says another program holds it. Before, each probe made a
// reader of its own that took the lock, and a probe during a save logged "The settings lock
// … is held by another program" although no other program used the file.
TEST(FullDiskAccess, TheSwitchIsReadWithoutTakingTheSettingsLock)
{
    qunsetenv(FullDiskAccess::deniedEnvironmentVariable);
    UserDefaults(UserDefaults::standardFilePath()).set(FullDiskAccess::deniedDefaultsKey, true);
    const auto cleanUp = qScopeGuard(
        [] { UserDefaults(UserDefaults::standardFilePath()).remove(FullDiskAccess::deniedDefaultsKey); });

    static QStringList said;
    said.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { said.append(message); });
    bool granted = true;
    qint64 took = 0;
    {
        const StoreLock save(UserDefaults::standardFilePath(), std::chrono::milliseconds(0));
        ASSERT_EQ(save.state(), StoreLock::State::held);
        QElapsedTimer clock;
        clock.start();
        granted = FullDiskAccess::isGranted();
        took = clock.elapsed();
    }
    qInstallMessageHandler(previous);

    EXPECT_FALSE(granted) << "the switch is read";
    EXPECT_LT(took, 500) << "the probe waited for the lock";
    EXPECT_TRUE(said.filter(QStringLiteral("held by another program")).isEmpty()) << said.join(u'\n').toStdString();
    EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();
}

TEST(FullDiskAccess, MacProbeNeedsAReadableFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TCC.db"));
    EXPECT_FALSE(FullDiskAccess::canReadOneByte(path));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(FullDiskAccess::canReadOneByte(path));  // an empty file reads zero bytes
    EXPECT_FALSE(FullDiskAccess::canReadOneByte(dir.path()));
}

} // namespace
