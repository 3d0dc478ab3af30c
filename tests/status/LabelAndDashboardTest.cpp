/*
 * Exercises the menu bar label and the dashboard with replaced callbacks and files in temporary
 * folders. A label reacts to pending commands, to newer entries in the activity history and to a
 * protection watch; the tests change these sources and look at the recorded calls, the stored
 * defaults and the drawn icon. The dashboard is tested first through its static functions and then
 * as a running model, whose slow results arrive later through the event loop. Waits are therefore
 * used where something must arrive, and short pauses where nothing may happen.
 */
#include "platform/UserDefaults.h"
#include "shared/ActivityStore.h"
#include "shared/AppCommands.h"
#include "shared/ApplicationBundles.h"
#include "shared/ByteCount.h"
#include "status/DashboardViewModel.h"
#include "status/MenuBarLabel.h"
#include "uninstall/AppUninstaller.h"

#include "support/FixtureFiles.h"

#include "Waits.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The directory comes first because the store and the defaults build their paths from it in their
// initialisers, and members are initialised in order of declaration. It is also destroyed last.
// The callbacks from deps() hold a pointer to this object, so it has to outlive each label made
// from them.
struct LabelWorld {
    QTemporaryDir dir;
    AppCommands commands;
    ActivityStore activity{dir.filePath(u"activity.json"_s)};
    UserDefaults defaults{dir.filePath(u"defaults.json"_s)};
    bool launched = true;
    bool mainWindowShown = true;
    QStringList calls;

    MenuBarLabel::Deps deps()
    {
        MenuBarLabel::Deps deps;
        deps.commands = &commands;
        deps.activity = &activity;
        deps.defaults = &defaults;
        deps.launchFinished = [this] { return launched; };
        // The return value tells the label whether a main window was there to raise; false makes
        // it go on to openMainWindow.
        deps.raiseMainWindow = [this] {
            calls.append(u"raise"_s);
            return mainWindowShown;
        };
        deps.openMainWindow = [this] { calls.append(u"open"_s); };
        deps.refreshReminder = [this] { calls.append(u"reminder"_s); };
        return deps;
    }

    // Passes the log's entries to the store directly, so the label sees the change before this
    // returns and the test need not wait for the file to be read again.
    void append(const QDateTime& date)
    {
        activity.log().append(ActivityEntry{date, ActivitySource::clean});
        activity.setEntries(activity.log().entries());
    }
};

// A request before launch must not touch any window. Afterwards a changed command raises the
// window, and opens one only if raising reports false, which is why the last request records both
// calls.
TEST(MenuBarLabel, APendingCommandRaisesOrOpensTheMainWindowAfterLaunch)
{
    LabelWorld world;
    world.launched = false;
    MenuBarLabel label(world.deps());
    world.commands.request(AppCommand::runSmartCare());
    EXPECT_TRUE(world.calls.isEmpty());  // waits for the main window
    // Clears the pending command before launch ends, so the calls recorded later belong to the
    // later requests. Taking a command must not itself cause a call.
    world.commands.take();
    EXPECT_TRUE(world.calls.isEmpty());

    world.launched = true;
    world.commands.request(AppCommand::open(BrimvelModule::status));
    EXPECT_EQ(world.calls, QStringList{u"raise"_s});
    world.commands.request(AppCommand::open(BrimvelModule::status));  // the same command: no change
    EXPECT_EQ(world.calls, QStringList{u"raise"_s});

    world.commands.take();
    world.mainWindowShown = false;
    world.commands.request(AppCommand::showWindow());
    EXPECT_EQ(world.calls, (QStringList{u"raise"_s, u"raise"_s, u"open"_s}));
}

// What counts is the newest date in the history: an entry older than that changes nothing, while a
// newer one marks the reason as resolved, drops the stored junk size and asks for a new reminder.
TEST(MenuBarLabel, ANewerCareDateResolvesTheNudgeAndRecomputesTheReminder)
{
    LabelWorld world;
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-3);
    world.append(start);
    world.defaults.set(u"care.lastReasonResolved"_s, false);
    world.defaults.set(u"care.junkBytes"_s, qint64(9'000'000'000));
    MenuBarLabel label(world.deps());

    world.append(start.addDays(-1));  // older than the newest: nothing
    // Runs work that may have been queued, so that finding no calls means something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(world.defaults.boolValue(u"care.lastReasonResolved"_s));
    EXPECT_TRUE(world.defaults.contains(u"care.junkBytes"_s));
    EXPECT_TRUE(world.calls.isEmpty());

    world.append(start.addDays(1));
    EXPECT_TRUE(world.defaults.boolValue(u"care.lastReasonResolved"_s));
    EXPECT_FALSE(world.defaults.contains(u"care.junkBytes"_s));
    // The two defaults have changed by the time append returns, but the reminder is asked for
    // later, so this one is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return world.calls == QStringList{u"reminder"_s}; }, Waits::patient));

    // A history that becomes empty changes nothing.
    world.defaults.set(u"care.junkBytes"_s, qint64(1));
    world.activity.setEntries({});
    QCoreApplication::processEvents();
    EXPECT_TRUE(world.defaults.contains(u"care.junkBytes"_s));
    EXPECT_EQ(world.calls, QStringList{u"reminder"_s});
}

// The history cannot be read when the label is made (its file fails to open: a link that
// leads to itself), and nothing is cleaned meanwhile; then it reads. Its newest care run
// was there all along: no care run. The nudge stays unresolved, the care check's junk
// stays and the reminder is not computed again. Before the mend the label took the late
// read for a new care run and did all three.
TEST(MenuBarLabel, AHistoryReadLateIsNoCareRun)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"activity.json"_s);
    const QString ready = dir.filePath(u"ready.json"_s);
    {
        // The history is written under another name, in its own scope so that the log object is
        // gone before the file is moved into place.
        ActivityLog written(ready);
        written.append(ActivityEntry{QDateTime::currentDateTimeUtc().addDays(-20), ActivitySource::smartCare});
    }
    // The link's target is its own relative name, so opening it fails although the path exists. It
    // has to be there before the store is made.
    ASSERT_TRUE(QFile::link(u"activity.json"_s, path));
    AppCommands commands;
    ActivityStore activity(path);
    UserDefaults defaults(dir.filePath(u"defaults.json"_s));
    defaults.set(u"care.lastReasonResolved"_s, false);
    defaults.set(u"care.junkBytes"_s, qint64(9'000'000'000));
    QStringList calls;
    MenuBarLabel::Deps deps;
    deps.commands = &commands;
    deps.activity = &activity;
    deps.defaults = &defaults;
    deps.refreshReminder = [&calls] { calls.append(u"reminder"_s); };
    MenuBarLabel label(deps);

    QTest::qWait(200);
    // QFile::rename does not replace an existing file, so the link is removed first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(ready, path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activity.count() == 1; }, Waits::patient)) << "the history was never read";
    // The count shows that the store has read the file; the extra pause gives the label time to
    // react wrongly before the checks.
    QTest::qWait(100);
    EXPECT_FALSE(defaults.boolValue(u"care.lastReasonResolved"_s));
    EXPECT_EQ(defaults.object(u"care.junkBytes"_s).toLongLong(), 9'000'000'000);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u", "_s).toStdString();

    // A care run after the read is one.
    activity.log().append(ActivityEntry{QDateTime::currentDateTimeUtc(), ActivitySource::smartCare});
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == QStringList{u"reminder"_s}; }, Waits::patient));
    EXPECT_TRUE(defaults.boolValue(u"care.lastReasonResolved"_s));
    EXPECT_FALSE(defaults.contains(u"care.junkBytes"_s));
}

TEST(MenuBarLabel, TheDotFollowsTheWatchForThreats)
{
    LabelWorld world;
    MenuBarLabel::Deps deps = world.deps();
    bool unseen = false;
    // A plain QObject serves as the watch: changing its name emits a signal, which saves declaring
    // a class with one.
    QObject watch;
    deps.protectionUnseen = [&] { return unseen; };
    deps.watchProtection = [&](QObject* context, std::function<void()> changed) {
        QObject::connect(&watch, &QObject::objectNameChanged, context, changed);
    };
    MenuBarLabel label(deps);
    QSignalSpy iconChanged(&label, &MenuBarLabel::iconChanged);
    EXPECT_FALSE(label.showsDot());
    // Set before the signal, because the label asks for the state again when it is told of a
    // change.
    unseen = true;
    watch.setObjectName(u"new"_s);
    EXPECT_EQ(iconChanged.count(), 1);
    EXPECT_TRUE(label.showsDot());
    const QImage withDot = label.icon(22).pixmap(22).toImage();
    // This pixel lies near the top right corner of the 22-pixel icon, where the dot is drawn; a
    // high alpha shows that it is painted.
    EXPECT_GT(qAlpha(withDot.pixel(19, 2)), 200);

    // The threat is still unseen at this point, so it is the test flag alone that hides the dot.
    deps.isUnderTest = true;
    EXPECT_FALSE(MenuBarLabel(deps).showsDot());
    EXPECT_FALSE(MenuBarLabel(world.deps()).showsDot());  // no watch given
}

TEST(MenuBarLabel, DrawsTheStatusSymbolNotTheApplicationIcon)
{
    // An application icon that is red all over: none of it may show in the label.
    QPixmap red(22, 22);
    red.fill(Qt::red);
    // The window icon belongs to the whole application, so it is kept and put back for the tests
    // that follow.
    const QIcon previous = QGuiApplication::windowIcon();
    QGuiApplication::setWindowIcon(QIcon(red));
    LabelWorld world;
    const QImage image = MenuBarLabel(world.deps()).icon(22).pixmap(22).toImage();
    QGuiApplication::setWindowIcon(previous);

    int symbol = 0;
    int redPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Skips pixels that are less than half opaque, so that the soft edges of the drawing
            // are not counted as either colour.
            if (qAlpha(pixel) < 128)
                continue;
            if (qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200)
                ++symbol;
            if (qRed(pixel) > 200 && qGreen(pixel) < 60)
                ++redPixels;
        }
    }
    EXPECT_GT(symbol, 20);  // the white glyph of the symbol
    EXPECT_EQ(redPixels, 0);
}

// Each change of greeting is tested on both sides: morning starts at 5, afternoon at 12, evening
// at 17 and night at 22, running past midnight to 4.
TEST(Dashboard, GreetingsByHour)
{
    const QList<std::pair<int, QString>> table{
        {4, u"Good Night"_s},      {5, u"Good Morning"_s},   {11, u"Good Morning"_s}, {12, u"Good Afternoon"_s},
        {16, u"Good Afternoon"_s}, {17, u"Good Evening"_s},  {21, u"Good Evening"_s}, {22, u"Good Night"_s},
        {0, u"Good Night"_s}};
    for (const auto& [hour, text] : table)
        EXPECT_EQ(DashboardViewModel::greetingFor(hour), text) << hour;
}

// The first number is the total and the second the used part. Both limits belong to the lower
// level: 75 % is still normal, 90 % still a warning and 90.1 % critical. A total of 0 counts as
// normal.
TEST(Dashboard, MemoryPressureLevels)
{
    EXPECT_EQ(DashboardViewModel::pressureOf(MemoryInfo{}), MemoryPressureLevel::normal);
    EXPECT_EQ(DashboardViewModel::pressureOf(MemoryInfo{100, 75}), MemoryPressureLevel::normal);
    EXPECT_EQ(DashboardViewModel::pressureOf(MemoryInfo{100, 76}), MemoryPressureLevel::warning);
    EXPECT_EQ(DashboardViewModel::pressureOf(MemoryInfo{100, 90}), MemoryPressureLevel::warning);
    EXPECT_EQ(DashboardViewModel::pressureOf(MemoryInfo{1000, 901}), MemoryPressureLevel::critical);
}

TEST(Dashboard, CardTexts)
{
    DashboardViewModel::Figures figures;
    // Total first, then free: 400 of 500 GB are used, which gives the bar 0.8. Sizes are shown in
    // decimal units.
    figures.diskInfo = DiskInfo{500'000'000'000, 100'000'000'000};
    // Exactly 1 GiB, the largest size that still reads "Looking good"; one byte more, further
    // down, asks for a cleanup.
    figures.junkSize = 1'073'741'824;
    figures.junk = DashboardViewModel::JunkMeasure::measured;
    figures.cpuUsage = 37.6;
    figures.memoryInfo = MemoryInfo{16'000'000'000, 4'000'000'000};
    figures.appCount = 42;
    QVariantList cards = DashboardViewModel::cardsFor(figures);
    ASSERT_EQ(cards.size(), 5);
    // Refers to the list itself, so after each new assignment to cards it reads the new ones.
    auto card = [&](int i) { return cards[i].toMap(); };
    EXPECT_EQ(card(0)[u"value"_s].toString(), u"100 GB"_s);
    EXPECT_DOUBLE_EQ(card(0)[u"progress"_s].toDouble(), 0.8);
    EXPECT_EQ(card(0)[u"subtitle"_s].toString(), u"500 GB total"_s);
    EXPECT_EQ(card(0)[u"destination"_s].toString(), u"analyze"_s);
    EXPECT_EQ(card(1)[u"title"_s].toString(), u"Junk in Caches"_s);
    EXPECT_EQ(card(1)[u"subtitle"_s].toString(), u"Looking good"_s);
    EXPECT_EQ(card(2)[u"value"_s].toString(), u"38 %"_s);
    EXPECT_TRUE(card(2)[u"destination"_s].toString().isEmpty());
    EXPECT_DOUBLE_EQ(card(3)[u"progress"_s].toDouble(), 0.25);
    EXPECT_EQ(card(3)[u"destination"_s].toString(), u"status"_s);
    EXPECT_EQ(card(4)[u"value"_s].toString(), u"42"_s);
    EXPECT_EQ(card(4)[u"subtitle"_s].toString(), u"in /Applications and ~/Applications"_s);

    figures.junkSize += 1;
    figures.cpuUsage = 12.5;  // printf's "%.0f": the exact half goes to the even 12
    figures.diskInfo = DiskInfo{};
    cards = DashboardViewModel::cardsFor(figures);
    EXPECT_EQ(card(1)[u"subtitle"_s].toString(), u"Cleanup recommended"_s);
    EXPECT_EQ(card(2)[u"value"_s].toString(), u"12 %"_s);
    // A disk total of 0 is no reading: no "Zero KB" figure and no bar.
    EXPECT_EQ(card(0)[u"value"_s].toString(), u"Unavailable"_s);
    EXPECT_DOUBLE_EQ(card(0)[u"progress"_s].toDouble(), -1.0);

    // Readings that could not be taken say so.
    figures.available = ReadingsAvailable{false, false, true, true};
    cards = DashboardViewModel::cardsFor(figures);
    EXPECT_EQ(card(2)[u"value"_s].toString(), u"Unavailable"_s);
    EXPECT_EQ(card(3)[u"value"_s].toString(), u"Unavailable"_s);
    EXPECT_DOUBLE_EQ(card(3)[u"progress"_s].toDouble(), -1.0);
    EXPECT_TRUE(card(3)[u"subtitle"_s].toString().isEmpty());
}

// The bundles at the top of each Applications folder: a subfolder is not entered, a name
// ending in capitals or a file named like a bundle is no application.
TEST(Dashboard, CountsTopLevelApplicationBundlesOnly)
{
    QTemporaryDir dir;
    const PathRoots roots{dir.filePath(u"home"_s), dir.filePath(u"mac"_s), dir.filePath(u"tmp"_s)};
    const QString applications = roots.system(u"/Applications");
    for (const char* name : {"Mail.app/Contents/Info.plist", "Notes.app/x", "Utilities/Tool.app/x", "Shout.APP/x",
                             "readme.txt"})
        FixtureFiles::write(applications + u'/' + QString::fromLatin1(name), "x");
    FixtureFiles::write(applications + u"/Fake.app"_s, "not a folder");
    // The two are Mail.app and Notes.app. Notes.app has no Info.plist, so a folder with the right
    // ending is enough. A missing Applications folder, below, counts as 0 and not as an error.
    EXPECT_EQ(ApplicationBundles::count(roots), 2);
    EXPECT_EQ(ApplicationBundles::count(PathRoots{dir.filePath(u"none"_s), dir.filePath(u"none"_s), QString()}), 0);
}

TEST(Dashboard, JunkIsMeasuredAllTheWayDownLeavingMediaCachesOut)
{
    QTemporaryDir dir;
    const QString caches = dir.filePath(u"Library/Caches"_s);
    FixtureFiles::write(caches + u"/com.example.app/deep/deeper/blob"_s, qint64(64 * 1024));
    FixtureFiles::write(caches + u"/loose.bin"_s, qint64(8 * 1024));
    FixtureFiles::write(caches + u"/com.apple.amp.itlibrary/big"_s, qint64(512 * 1024));
    // Compares space allocated on disk, since a file system may give a file more than its length.
    const quint64 expected = FixtureFiles::allocatedBytes(caches + u"/com.example.app/deep/deeper/blob"_s)
        + FixtureFiles::allocatedBytes(caches + u"/loose.bin"_s);
    const quint64 measured = DashboardViewModel::estimateJunk(caches);
    EXPECT_GE(measured, expected);
    // The folders take some space of their own, for which 64 KiB is allowed. The media cache holds
    // 512 KiB, so counting it would break this limit.
    EXPECT_LT(measured, expected + 64 * 1024);  // the folders themselves, not the media cache
    EXPECT_EQ(DashboardViewModel::estimateJunk(dir.filePath(u"none"_s)), 0u);
}

// Ready-made readings for a model. The two pointers are kept by the callbacks, so their targets
// must outlive it: access can be changed between refreshes, and junkRuns counts the measurements.
DashboardViewModel::Deps dashboardDeps(bool* access, int* junkRuns)
{
    DashboardViewModel::Deps deps;
    deps.readings.cpuTicks = [] { return std::optional(ProcReaders::CPUTicks{}); };
    deps.readings.memory = [] { return MemoryInfo{100, 50}; };
    deps.readings.disk = [] { return DiskInfo{100, 40}; };
    deps.readings.network = [] { return NetworkThroughput{}; };
    // Differs from the 50 in the ordinary memory reading, so the health score shows which of the
    // two was used.
    deps.freshMemory = [] { return MemoryInfo{100, 80}; };
    deps.countApplications = [] { return 7; };
    deps.estimateJunk = [junkRuns] {
        ++*junkRuns;
        // The factor is widened first, because 3 GiB does not fit in a 32-bit int.
        return quint64(3) * 1073741824;
    };
    deps.fullDiskAccess = [access] { return *access; };
    deps.now = [] { return QDateTime(QDate(2026, 12, 13), QTime(9, 0)); };
    // One hour, so the timer does not fire within a test and refreshes come from the test's own
    // calls.
    deps.intervalMs = 3'600'000;
    return deps;
}

// The Dashboard counts what the Apps room lists: the bundles of /Applications and of
// ~/Applications alike.
TEST(Dashboard, CountsTheApplicationsTheAppsRoomLists)
{
    QTemporaryDir dir;
    const PathRoots roots{dir.filePath(u"mac/Users/me"_s), dir.filePath(u"mac"_s), dir.filePath(u"tmp"_s)};
    FixtureFiles::write(roots.system(u"/Applications/Mail.app/Contents/Info.plist"), "x");
    FixtureFiles::write(roots.inHome(u"Applications/Notes.app/Contents/Info.plist"), "x");
    FixtureFiles::write(roots.inHome(u"Applications/readme.txt"), "x");
    // The roots are shared by the whole process. They are restored before the first assertion that
    // can end the test, so a failure does not leave later tests in the temporary folder.
    const PathRoots before = PathRoots::current();
    PathRoots::setCurrent(roots);

    bool access = false;
    int junkRuns = 0;
    DashboardViewModel::Deps deps = dashboardDeps(&access, &junkRuns);
    deps.countApplications = nullptr;  // the production count
    DashboardViewModel model(deps);
    model.refreshSlow();
    const bool counted = QTest::qWaitFor([&] { return model.appCount() != 0; }, Waits::patient);
    PathRoots::setCurrent(before);

    ASSERT_TRUE(counted);
    AppUninstaller::Deps appsDeps;
    appsDeps.roots = roots;
    const qsizetype listed = AppUninstaller(appsDeps).collectAppPaths().size();
    // Checks the number itself too, since both counts could otherwise agree on a wrong one.
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(model.appCount(), listed);
}

// The junk card's value and subtitle, as the card shows them.
QString junkCard(const DashboardViewModel& model)
{
    const QVariantMap card = model.cards().at(1).toMap();
    return card.value(u"value"_s).toString() + u" \u00b7 "_s + card.value(u"subtitle"_s).toString();
}

// Until its first measure of the caches ends, the junk card says it is still looking,
// never a figure it has not measured. Before the mend it read "Zero KB · Looking good"
// all the while.
TEST(Dashboard, TheJunkCardSaysItIsStillLookingUntilItsFirstMeasureEnds)
{
    bool access = true;
    int junkRuns = 0;
    DashboardViewModel::Deps deps = dashboardDeps(&access, &junkRuns);
    // Held through a shared pointer, so the flag still exists if the measuring thread looks at it
    // after the test has returned. It is atomic because two threads use it.
    const auto measure = std::make_shared<std::atomic<bool>>(false);
    deps.estimateJunk = [measure] {
        while (!measure->load())
            QThread::msleep(5);
        return quint64(3) * 1073741824;
    };
    // Lets the waiting loop end even when a failed assertion leaves the test early.
    const auto release = qScopeGuard([measure] { measure->store(true); });
    DashboardViewModel model(deps);
    EXPECT_EQ(junkCard(model), u"Looking\u2026 \u00b7 Not measured yet"_s);

    model.startMonitoring();
    // The application count arriving shows that the slow refresh has delivered something while the
    // junk measure is still held back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.appCount() == 7; }, Waits::patient));
    EXPECT_EQ(junkCard(model), u"Looking\u2026 \u00b7 Not measured yet"_s);

    measure->store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.junkSize() > 0; }, Waits::patient));
    EXPECT_EQ(junkCard(model), ByteCount::fileStyle(quint64(3) * 1073741824) + u" \u00b7 Cleanup recommended"_s);
    model.stopMonitoring();
}

// Without access the measurement must not run at all, and the score treats the junk as none. Once
// access is given, the next slow refresh measures it.
TEST(Dashboard, WithoutFullDiskAccessTheJunkStaysZero)
{
    bool access = false;
    int junkRuns = 0;
    DashboardViewModel model(dashboardDeps(&access, &junkRuns));
    // Before any reading is taken the score is full.
    EXPECT_EQ(model.healthScore(), 100);
    EXPECT_EQ(model.greeting(), u"Good Morning"_s);
    model.startMonitoring();
    EXPECT_TRUE(model.monitoring());
    // 40 % free: 40; 80 % used: warning, 15; no junk: 30.
    EXPECT_EQ(model.healthScore(), 85);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.appCount() == 7; }, Waits::patient));
    // Leaves time for a junk run that should not happen, since the count of applications may
    // arrive first.
    QTest::qWait(50);
    EXPECT_EQ(junkRuns, 0);
    EXPECT_EQ(model.junkSize(), 0u);
    // The card says it could not look, not that nothing is there (before the mend: "Zero
    // KB · Looking good").
    EXPECT_EQ(junkCard(model), u"Not measured \u00b7 Needs Full Disk Access"_s);

    access = true;
    model.refreshSlow();
    // Wait for the size before reading the count of runs: the run raises the count before its
    // result reaches the model.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.junkSize() > 0; }, Waits::patient));
    EXPECT_EQ(junkRuns, 1);
    EXPECT_EQ(model.healthScore(), 70);  // 3 GiB of junk: 15
    model.stopMonitoring();
    EXPECT_FALSE(model.monitoring());
}

} // namespace
