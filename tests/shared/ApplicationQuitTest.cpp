// The application as built, quit by a termination signal (as a log-out sends it) in its first
// seconds, as the user nobody with a home of its own on the offscreen platform: how long the
// quit takes, what it says, the mark it leaves of what it could not save, and what the next
// start says of it; quit while it starts, before its window shows, and while its start waits
// for a disk that stopped answering; quit with Ctrl+Q as its window appears on an X server of
// the test's own; and quit while its clean moves junk to the Trash, which the next start
// records.
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "OpenXServer.h"
#include "UserPrograms.h"
#include "Waits.h"
#include "XInput.h"
#include "XWindows.h"
#include "platform/StoreEngine.h"
#include "platform/StoreLock.h"
#include "platform/StoreMarks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

// How long a quit may take from the signal on: the stores' budget, marks included, the rest
// of the run's end and a machine whose every core is busy. Far below how long the watch's
// walk of the big folder takes (every open of a folder in it waits 50 ms: some 150 s).
constexpr qint64 quitBarMs = StoreEngine::quitBudget.count() + 11'000;
constexpr int bulkFolders = 3'000;

// Whether the process has an inotify watch on the folder (its fdinfo lines name the inode
// and device of each watch).
bool watches(qint64 pid, const QString& folder)
{
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    const QByteArray inode = "ino:" + QByteArray::number(quint64(info.st_ino), 16) + ' ';
    const QString descriptors = u"/proc/%1/fd"_s.arg(pid);
    for (const QString& fd : QDir(descriptors).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        if (::readlink(QFile::encodeName(descriptors + u'/' + fd).constData(), target, sizeof target - 1) <= 0
            || QByteArrayView(target) != "anon_inode:inotify")
            continue;
        for (const QByteArray& line : FixtureFiles::read(u"/proc/%1/fdinfo/%2"_s.arg(pid).arg(fd)).split('\n')) {
            if (line.startsWith("inotify ") && line.contains(inode))
                return true;
        }
    }
    return false;
}

// Every line of the operation logs in the home.
QString logged(const QString& home)
{
    QString all;
    const QDir logs(home + u"/Library/Logs/Brimvel"_s);
    for (const QString& name : logs.entryList({u"brimvel-*.log"_s}, QDir::Files))
        all += QString::fromUtf8(FixtureFiles::read(logs.filePath(name)));
    return all;
}

// What the home holds for a quit, and what it meets.
struct QuitCase {
    const char* label;
    bool bigHome;        // a folder of bulkFolders folders under Application Support, slow to open
    bool lockHeld;       // another program holds the settings' lock all the while
    bool renameRefused;  // the disk refuses the renames in the marks' folder (EIO)
};

void PrintTo(const QuitCase& row, std::ostream* out)
{
    *out << row.label;
}

// The application's run in a home of nobody's: started, given its window, signalled.
class ApplicationRun {
public:
    // `settings` ("NAME=value") are added to its environment, the `libraries` preloaded.
    ApplicationRun(const QString& home, const QString& root, const QStringList& settings,
                   const QStringList& libraries = {})
    {
        QProcessEnvironment environment = UserPrograms::environment(home);
        for (const QString& variable : {u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s,
                                        u"XDG_STATE_HOME"_s, u"BRIMVEL_DEFAULTS_FILE"_s})
            environment.remove(variable);
        environment.insert(u"TMPDIR"_s, home + u"/tmp"_s);
        environment.insert(u"BRIMVEL_ROOT"_s, root);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home + u"/no-bus"_s);
        if (!libraries.isEmpty())
            environment.insert(u"LD_PRELOAD"_s, libraries.join(u' '));
        for (const QString& setting : settings)
            environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        // Started with the program's own group as its real one, so that the kernel starts it
        // as a copy without the set-group-ID bit and the loader takes the preloaded libraries.
        struct stat built {};
        const QString application = QStringLiteral(BRIMVEL_APPLICATION);
        const gid_t group = ::stat(QFile::encodeName(application).constData(), &built) == 0 && (built.st_mode & S_ISGID)
                                ? built.st_gid
                                : UserPrograms::nobody;
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStandardPaths::findExecutable(u"setpriv"_s),
                        {u"--reuid=%1"_s.arg(UserPrograms::nobody), u"--regid=%1"_s.arg(group), u"--clear-groups"_s,
                         u"--"_s, application});
    }

    ~ApplicationRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30'000);
        }
    }

    // Waits until its window shows (the offscreen platform says it was raised).
    bool showsItsWindow() { return says("This plugin does not support raise()"); }
    // Waits until it writes a line that begins with `text`.
    bool says(const QByteArray& text) { return UserPrograms::waitForLine(m_process, m_output, text); }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Whether it ended by returning from its main (or calling exit) with status 0.
    bool endedWell() const
    {
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }

    // Signals it as a log-out does and waits for its end: how long that took (-1: still
    // running a minute after the signal, and killed).
    qint64 quit()
    {
        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid_t(m_process.processId()), SIGTERM);
        return endsWithin(quitting, 60'000);
    }

    // Waits for its end: how long that took from now (-1: still running `limitMs` later, and
    // killed).
    qint64 waitForItsEnd(int limitMs)
    {
        QElapsedTimer waiting;
        waiting.start();
        return endsWithin(waiting, limitMs);
    }

    std::string said() { return (m_output += m_process.readAll()).toStdString(); }

private:
    qint64 endsWithin(const QElapsedTimer& since, int limitMs)
    {
        const bool ended = m_process.waitForFinished(int(std::max<qint64>(limitMs - since.elapsed(), 0)));
        const qint64 took = since.elapsed();
        m_output += m_process.readAll();
        if (!ended) {
            m_process.kill();
            m_process.waitForFinished(30'000);
            return -1;
        }
        return took;
    }

    QProcess m_process;
    QByteArray m_output;
};

// A home of nobody's for the application's runs, its settings' lock file the user's, so
// that a test can hold the lock the user's copy would take.
class QuitAsAUser : public testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the application runs as another user than the test";
        if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
            GTEST_SKIP() << "no setpriv to start the application as a user";
        ASSERT_TRUE(UserPrograms::makeHome(home));
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(QDir().mkpath(home + u"/tmp"_s));
        ASSERT_TRUE(QDir().mkpath(home + u"/Downloads"_s));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
    }

    // The home made the user's, what the test put in it included; with `lockHeld` the test
    // holds the settings' lock from now on, until `held` goes.
    void handOverTheHome(bool lockHeld)
    {
        ASSERT_TRUE(FixtureFiles::write(StoreLock::pathFor(settings), QByteArray()));
        QProcess owner;
        owner.start(u"chown"_s, {u"-R"_s, u"%1:%1"_s.arg(UserPrograms::nobody), home});
        ASSERT_TRUE(owner.waitForFinished(Waits::patient) && owner.exitCode() == 0);
        if (lockHeld) {
            held = std::make_unique<StoreLock>(settings, std::chrono::milliseconds(0));
            ASSERT_TRUE(held->held());
        }
    }

    // The quit said that the settings' changes were lost because another program held the
    // lock, whether the save still waited for it at the quit's end or had given up on it
    // before; and the next start, right after, says what the quit lost.
    void expectTheLockNamedAndTheLossSaidNext(const std::string& said)
    {
        EXPECT_EQ(said.find("did not answer"), std::string::npos) << said;
        EXPECT_TRUE(said.find("held its lock") != std::string::npos
                    || said.find("(another program holds the settings lock)") != std::string::npos)
            << said;
        ApplicationRun next(home, root, {});
        ASSERT_TRUE(next.showsItsWindow()) << next.said();
        const QString lost =
            u"changes to the settings could not be saved to "_s + settings + u", and they were lost."_s;
        QElapsedTimer waited;
        waited.start();
        while (!logged(home).contains(lost) && waited.elapsed() < Waits::patient)
            QTest::qWait(50);
        EXPECT_TRUE(logged(home).contains(lost)) << logged(home).toStdString();
        EXPECT_GE(next.quit(), 0);
    }

    MarkedProcesses marked;
    QTemporaryDir dir;
    QString home = dir.filePath(u"home"_s);
    QString root = dir.filePath(u"root"_s);
    QString settings = home + u"/.config/brimvel/defaults.json"_s;
    std::unique_ptr<StoreLock> held;
};

class QuitInTheFirstSeconds : public QuitAsAUser, public testing::WithParamInterface<QuitCase> {};

// The application quits in its first seconds, while its watch for threats walks its folders
// for the first time (a big folder under Application Support whose every folder is slow to
// open), or with the settings' lock held by another program all the while (the changes of
// its start cannot be saved), or with the renames in the marks' folder refused. The quit
// ends within its budget; what it could not save it says as it is (the lock was held) and
// marks first, and a start right after says that it was lost. Before the mend the quit
// waited for the walk to reach its end (a walk that looked for the stop only then), with the
// marks after it; a lock held throughout was said as a disk that did not answer; and a
// mark whose rename the disk refused stayed under its temporary name, which the start
// right after did not read.
TEST_P(QuitInTheFirstSeconds, EndsWithinItsBudgetAndTheNextStartSaysWhatWasLost)
{
    const QuitCase& row = GetParam();
    const QString bulk = home + u"/Library/Application Support/Bulk"_s;
    if (row.bigHome) {
        for (int folder = 0; folder < bulkFolders; ++folder)
            ASSERT_TRUE(QDir().mkpath(bulk + u"/%1/%2"_s.arg(folder / 100).arg(folder % 100)));
    }
    handOverTheHome(row.lockHeld);

    QStringList faults;
    if (row.bigHome)
        faults << u"BRIMVEL_STORE_FAULTS_SLOW_OPEN="_s + bulk << u"BRIMVEL_STORE_FAULTS_SLOW_MS=50"_s;
    if (row.renameRefused)
        faults << u"BRIMVEL_STORE_FAULTS_RENAME_EIO="_s + StoreMarks::folder(settings);
    qint64 took = -1;
    std::string said;
    {
        ApplicationRun run(home, root, faults,
                           faults.isEmpty() ? QStringList() : QStringList{QStringLiteral(BRIMVEL_STORE_FAULTS)});
        ASSERT_TRUE(run.showsItsWindow()) << run.said();
        if (row.bigHome) {
            // Its watch walks the big folder now, for long.
            QElapsedTimer waited;
            waited.start();
            while (run.running() && !watches(run.pid(), bulk) && waited.elapsed() < Waits::patient)
                QTest::qWait(50);
            ASSERT_TRUE(watches(run.pid(), bulk)) << "the watch never reached the big folder: " << run.said();
        }
        took = run.quit();
        said = run.said();
    }
    held.reset();
    ASSERT_GE(took, 0) << "still running a minute after the signal: " << said;
    EXPECT_LT(took, quitBarMs) << "the quit took " << took << " ms: " << said;
    if (row.lockHeld)
        expectTheLockNamedAndTheLossSaidNext(said);
}

INSTANTIATE_TEST_SUITE_P(Application, QuitInTheFirstSeconds,
                         testing::Values(QuitCase{"WhileTheWatchWalksABigHome", true, false, false},
                                         QuitCase{"WithChangesTheLockKeepsBackWhileTheWatchWalks", true, true, false},
                                         QuitCase{"WithChangesTheLockKeepsBackAndTheRenameRefused", false, true, true}),
                         [](const testing::TestParamInfo<QuitCase>& row) { return std::string(row.param.label); });

// Where the application's start is when a log-out's signal comes (StartPoints.cpp: the
// application's own calls into Qt as it starts), and what the start did before it.
struct StartQuitCase {
    const char* label;
    const char* point;  // where the signal comes
    bool launched;      // the launch sequence ran before it: its settings are the quit's to keep
    bool built;         // the main window's objects were made (the signal came while they were, or later)
    bool shown;         // the window was being shown: its first picture was still to be drawn
    bool lockHeld;      // another program holds the settings' lock all the while
};

void PrintTo(const StartQuitCase& row, std::ostream* out)
{
    *out << row.label;
}

class QuitWhileItStarts : public QuitAsAUser, public testing::WithParamInterface<StartQuitCase> {};

// A log-out's signal comes while the application starts: before the launch sequence, as the
// main window begins to load (a build of the window that would take a minute follows), while
// the window's objects are made, or as the window is shown (its first picture, which holds
// the event loop until it is drawn, still to come). The start ends there: no window shows
// where it had not been shown, not even built where its build had not begun, no first scan
// begins (nothing the rooms' first scans read is opened; nor, where the window was not
// shown, what the watch for threats reads, which starts with the window), and the process
// ends within the quit's budget. What a quit keeps is kept: the launch's settings are saved
// and the termination's line is in the relaunch log, or with the lock held the settings are
// said and marked, which the next start says. Before the mend the start went on to its end: the window showed
// and its first scans began before the quit, which came only once the window was up.
TEST_P(QuitWhileItStarts, EndsTheStartThereWithNoWindowAndNoScan)
{
    const StartQuitCase& row = GetParam();
    const QString cache = home + u"/Library/Caches"_s;
    const QString agents = home + u"/Library/LaunchAgents"_s;
    const QString downloads = home + u"/Downloads"_s;
    ASSERT_TRUE(FixtureFiles::write(cache + u"/com.example.app/cache.db"_s, 64 * 1024));
    ASSERT_TRUE(FixtureFiles::write(agents + u"/com.example.agent.plist"_s, QByteArray("<plist/>\n")));
    ASSERT_TRUE(FixtureFiles::write(downloads + u"/report.pdf"_s, 4096));
    handOverTheHome(row.lockHeld);

    QStringList environment{u"BRIMVEL_START_SIGNAL_AT="_s + QLatin1String(row.point),
                            u"BRIMVEL_STORE_FAULTS_NOTE_OPEN="_s + home};
    if (!row.built)
        environment << u"BRIMVEL_START_SLOW_BUILD_MS=60000"_s;
    qint64 took = -1;
    bool endedWell = false;
    std::string said;
    {
        ApplicationRun run(home, root, environment,
                           {QStringLiteral(BRIMVEL_START_POINTS), QStringLiteral(BRIMVEL_STORE_FAULTS)});
        ASSERT_TRUE(run.says("start point: " + QByteArray(row.point))) << run.said();
        took = run.waitForItsEnd(120'000);
        endedWell = run.endedWell();
        said = run.said();
    }
    held.reset();
    ASSERT_GE(took, 0) << "still running two minutes after the signal: " << said;
    EXPECT_LT(took, quitBarMs) << "the quit took " << took << " ms: " << said;
    EXPECT_TRUE(endedWell) << said;
    const auto saysLine = [&said](const std::string& line) { return said.find(line) != std::string::npos; };
    // No window where it had not been shown; none built where its build had not begun.
    EXPECT_EQ(saysLine("This plugin does not support raise()"), row.shown) << said;
    EXPECT_EQ(saysLine("start point: show"), row.shown) << said;
    EXPECT_EQ(saysLine("start point: build"), row.built) << said;
    // No scan: the home's first scan (what the window calls "Scanning…"), and, where the
    // window's start of the folder work had not come, the watch for threats.
    EXPECT_FALSE(saysLine("opened " + cache.toStdString())) << said;
    if (!row.shown) {
        EXPECT_FALSE(saysLine("opened " + agents.toStdString())) << said;
        EXPECT_FALSE(saysLine("opened " + downloads.toStdString())) << said;
    }

    // What a quit keeps. (A quit whose saves wait out the budget for the lock ends as soon
    // as its marks are made, its relaunch line then written or not, once the window showed
    // as well.)
    if (row.lockHeld) {
        expectTheLockNamedAndTheLossSaidNext(said);
        return;
    }
    EXPECT_TRUE(FixtureFiles::read(home + u"/Library/Logs/Brimvel/fda-relaunch.log"_s).contains(" should_terminate "))
        << said;
    const QJsonObject kept = QJsonDocument::fromJson(FixtureFiles::read(settings)).object();
    EXPECT_EQ(kept.contains(u"settings.lastRunVersion"_s), row.launched) << FixtureFiles::read(settings).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Application, QuitWhileItStarts,
    testing::Values(StartQuitCase{"BeforeTheLaunch", "style", false, false, false, false},
                    StartQuitCase{"AsTheWindowBeginsToLoad", "load", true, false, false, false},
                    StartQuitCase{"AsTheWindowBeginsToLoadWithTheLockHeld", "load", true, false, false, true},
                    StartQuitCase{"WhileTheWindowIsBuilt", "build", true, true, false, false},
                    StartQuitCase{"AsTheWindowIsShownBeforeItsFirstPicture", "show", true, true, true, false}),
    [](const testing::TestParamInfo<StartQuitCase>& row) { return std::string(row.param.label); });

// Where the start waits for the disk when a log-out's signal comes: the home's server stopped
// answering (every open of what lies there waits ten minutes), for the folder of the settings
// as the start first reads them, or for the file of the announced findings as the main
// window's build first reads it, after the launch changed the settings (kept back from the
// disk by the settings' lock, which another program holds all the while).
struct StuckStartCase {
    const char* label;
    const char* stuck;  // what stops answering, in the home
    const char* opened; // the open the signal comes in, in the home
    bool lockHeld;      // another program holds the settings' lock all the while
};

void PrintTo(const StuckStartCase& row, std::ostream* out)
{
    *out << row.label;
}

class QuitWhileTheStartWaitsForTheDisk : public QuitAsAUser, public testing::WithParamInterface<StuckStartCase> {};

// A log-out's signal while the start's own thread waits for a disk that stopped answering:
// the quit ends within its budget from the signal on, whatever the disk does, with no window;
// what it could not save it says and marks, and the next start says that it was lost. Before
// the mend the quit began only once the start reached its event loop, and the process ran on
// for as long as the disk did not answer.
TEST_P(QuitWhileTheStartWaitsForTheDisk, EndsWithinItsBudgetAndTheNextStartSaysWhatWasLost)
{
    const StuckStartCase& row = GetParam();
    handOverTheHome(row.lockHeld);
    const QString stuck = home + u'/' + QLatin1String(row.stuck);
    const QString opened = home + u'/' + QLatin1String(row.opened);

    qint64 took = -1;
    bool endedWell = false;
    std::string said;
    {
        ApplicationRun run(home, root,
                           {u"BRIMVEL_STORE_FAULTS_SLOW_OPEN="_s + stuck, u"BRIMVEL_STORE_FAULTS_SLOW_MS=600000"_s,
                            u"BRIMVEL_STORE_FAULTS_NOTE_OPEN="_s + home},
                           {QStringLiteral(BRIMVEL_STORE_FAULTS)});
        ASSERT_TRUE(run.says("opened " + opened.toUtf8())) << run.said();
        took = run.quit();
        endedWell = run.endedWell();
        said = run.said();
    }
    held.reset();
    ASSERT_GE(took, 0) << "still running a minute after the signal: " << said;
    EXPECT_LT(took, quitBarMs) << "the quit took " << took << " ms: " << said;
    EXPECT_TRUE(endedWell) << said;
    EXPECT_EQ(said.find("This plugin does not support raise()"), std::string::npos) << said;
    if (row.lockHeld) {
        expectTheLockNamedAndTheLossSaidNext(said);
        return;
    }
    // The disk answers again: the next start reads the settings and shows its window.
    ApplicationRun next(home, root, {});
    ASSERT_TRUE(next.showsItsWindow()) << next.said();
    EXPECT_GE(next.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Application, QuitWhileTheStartWaitsForTheDisk,
    testing::Values(StuckStartCase{"AsItReadsItsSettings", ".config/brimvel", ".config/brimvel/defaults.json", false},
                    StuckStartCase{"AsTheWindowsBuildReadsTheFindingsWithTheLockHeld",
                                   "Library/Application Support/Brimvel/protection-known.json",
                                   "Library/Application Support/Brimvel/protection-known.json", true}),
    [](const testing::TestParamInfo<StuckStartCase>& row) { return std::string(row.param.label); });

// The application on an X server of the test's own, held as its main window is shown (mapped,
// its first picture still to be drawn) until the test has typed Ctrl+Q into it and the
// application has read the key, with the launch's change of the settings kept back from the
// disk by the settings' lock, which another program holds all the while (the quit saves for a
// while, the event loop going on), over a home whose caches take long to walk (each folder
// opened there waits). The first scans began with the window, as they do; the key stops the
// home's scan where it is: its walk goes no further than the folder it was in, nothing of it
// is recorded as the home's measure (no date, no figure of junk in the settings), and the
// quit ends within its budget, saying what it could not save. Before the scans began with
// the window again, they waited for its first picture, which came later than the start
// needed.
class QuitKeyWhileItStarts : public QuitAsAUser {};

TEST_F(QuitKeyWhileItStarts, StopsTheFirstScanThereAndEndsAsATerminationSignalDoes)
{
    OpenXServer screen;
    if (!screen.start())
        GTEST_SKIP() << "no Xvfb to start an X server";
    const QString cache = home + u"/Library/Caches"_s;
    for (int folder = 0; folder < 200; ++folder)
        ASSERT_TRUE(FixtureFiles::write(cache + u"/com.example.app%1/cache.db"_s.arg(folder), 4096));
    const QString hold = dir.filePath(u"hold"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(hold).constData(), 0600), 0);
    ASSERT_EQ(::chown(QFile::encodeName(hold).constData(), UserPrograms::nobody, UserPrograms::nobody), 0);
    handOverTheHome(true);

    qint64 took = -1;
    bool endedWell = false;
    std::string said;
    {
        ApplicationRun run(home, root,
                           {u"QT_QPA_PLATFORM=xcb"_s, u"DISPLAY="_s + screen.display,
                            u"BRIMVEL_START_HOLD_AT=visible"_s, u"BRIMVEL_START_HOLD="_s + hold,
                            u"BRIMVEL_STORE_FAULTS_NOTE_OPEN="_s + home,
                            u"BRIMVEL_STORE_FAULTS_SLOW_OPEN="_s + cache, u"BRIMVEL_STORE_FAULTS_SLOW_MS=300"_s},
                           {QStringLiteral(BRIMVEL_START_POINTS), QStringLiteral(BRIMVEL_STORE_FAULTS)});
        ASSERT_TRUE(run.says("start point: visible")) << run.said();
        const XWindows windows(screen.display);
        ASSERT_TRUE(windows.isOpen());
        ASSERT_TRUE(QTest::qWaitFor([&] { return windows.shown().contains(u"Brimvel"_s); }, Waits::patient))
            << "the main window was never mapped: " << run.said();
        ASSERT_TRUE(windows.focus(u"Brimvel"_s));
        qputenv("DISPLAY", screen.display.toLocal8Bit());
        XInput input;
        ASSERT_TRUE(input.isOpen()) << "no XTEST on the test's X server";
        ASSERT_TRUE(input.chord({u"Control_L"_s, u"q"_s}));
        ASSERT_TRUE(run.says("start point: key")) << "the application never read the key: " << run.said();
        // The start goes on: the thread that stands in its start is let go.
        const int writer = ::open(QFile::encodeName(hold).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0) << "the start does not stand at its hold: " << run.said();
        ::close(writer);
        took = run.waitForItsEnd(120'000);
        endedWell = run.endedWell();
        said = run.said();
    }
    held.reset();
    ASSERT_GE(took, 0) << "still running two minutes after the start went on: " << said;
    EXPECT_LT(took, quitBarMs) << "the quit took " << took << " ms: " << said;
    EXPECT_TRUE(endedWell) << said;
    EXPECT_EQ(said.find("the quit took longer than it may"), std::string::npos) << said;
    // The walk stopped: of 200 folders that each take 300 ms to open, it opened a few.
    int opened = 0;
    for (std::string::size_type at = said.find("opened " + cache.toStdString() + "/com.example.app");
         at != std::string::npos; at = said.find("opened " + cache.toStdString() + "/com.example.app", at + 1))
        ++opened;
    EXPECT_LT(opened, 100) << said;
    const QJsonObject kept = QJsonDocument::fromJson(FixtureFiles::read(settings)).object();
    EXPECT_FALSE(kept.contains(u"settings.lastScanDate"_s)) << FixtureFiles::read(settings).toStdString();
    EXPECT_FALSE(kept.contains(u"settings.lastScanJunkBytes"_s)) << FixtureFiles::read(settings).toStdString();
    expectTheLockNamedAndTheLossSaidNext(said);
}

// Without the key the start goes on: its first scans begin as the window shows (the home's
// first scan opens what it reads), and a log-out then ends the run.
TEST_F(QuitKeyWhileItStarts, WithoutItTheFirstScansBeginAsTheWindowShows)
{
    OpenXServer screen;
    if (!screen.start())
        GTEST_SKIP() << "no Xvfb to start an X server";
    const QString cache = home + u"/Library/Caches"_s;
    ASSERT_TRUE(FixtureFiles::write(cache + u"/com.example.app/cache.db"_s, 64 * 1024));
    handOverTheHome(false);

    ApplicationRun run(home, root,
                       {u"QT_QPA_PLATFORM=xcb"_s, u"DISPLAY="_s + screen.display,
                        u"BRIMVEL_STORE_FAULTS_NOTE_OPEN="_s + home},
                       {QStringLiteral(BRIMVEL_STORE_FAULTS)});
    EXPECT_TRUE(run.says("opened " + cache.toUtf8())) << "the home's first scan never began: " << run.said();
    EXPECT_GE(run.quit(), 0) << run.said();
}

// The application on an X server of the test's own over a home with junk in its caches:
// Smart Care's run moves it to the Trash, each move slowed (every open in the Trash's info
// folder waits a while: a disk that takes its time), and the user quits as the row says
// (Ctrl+Q, or a log-out's signal) once the first item lies in the Trash. The quit ends
// within its budget, the run moving nothing after it; the next start records what lies in
// the Trash: its operation-log line counts the items moved and its history entry their
// bytes. Before the mend the next start found neither.
struct CutShortCleanCase {
    const char* label;
    bool key;  // Ctrl+Q; else a termination signal
};

void PrintTo(const CutShortCleanCase& row, std::ostream* out)
{
    *out << row.label;
}

class QuitWhileACleanMoves : public QuitAsAUser, public testing::WithParamInterface<CutShortCleanCase> {};

TEST_P(QuitWhileACleanMoves, TheNextStartRecordsWhatItMoved)
{
    OpenXServer screen;
    if (!screen.start())
        GTEST_SKIP() << "no Xvfb to start an X server";
    constexpr int items = 6;
    constexpr quint64 itemBytes = 64 * 1024;
    const QString cache = home + u"/Library/Caches"_s;
    for (int item = 0; item < items; ++item)
        ASSERT_TRUE(FixtureFiles::write(cache + u"/cache%1.db"_s.arg(item), qint64(itemBytes)));
    handOverTheHome(false);
    const QString trashFiles = home + u"/.local/share/Trash/files"_s;
    const QString trashInfo = home + u"/.local/share/Trash/info"_s;
    const auto inTheTrash = [&trashFiles] {
        return QDir(trashFiles).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
    };

    qint64 took = -1;
    std::string said;
    {
        ApplicationRun run(home, root,
                           {u"QT_QPA_PLATFORM=xcb"_s, u"DISPLAY="_s + screen.display,
                            u"BRIMVEL_STORE_FAULTS_SLOW_OPEN="_s + trashInfo, u"BRIMVEL_STORE_FAULTS_SLOW_MS=1500"_s},
                           {QStringLiteral(BRIMVEL_STORE_FAULTS)});
        const XWindows windows(screen.display);
        ASSERT_TRUE(windows.isOpen());
        ASSERT_TRUE(QTest::qWaitFor([&] { return windows.shown().contains(u"Brimvel"_s); }, Waits::patient))
            << "the main window was never mapped: " << run.said();
        // The first scan of the home has ended: it wrote its date.
        ASSERT_TRUE(QTest::qWaitFor([&] { return FixtureFiles::read(settings).contains("settings.lastScanDate"); },
                                    Waits::patient))
            << "the first scan never ended: " << run.said();
        ASSERT_TRUE(windows.focus(u"Brimvel"_s));
        qputenv("DISPLAY", screen.display.toLocal8Bit());
        XInput input;
        ASSERT_TRUE(input.isOpen()) << "no XTEST on the test's X server";
        // Smart Care's Run button, where the room draws it in a window of its default size,
        // then the left end of its confirmation's Run button (where, without the confirmation,
        // the room has nothing to click), until the run has moved something: a click that
        // came before the confirmation showed, or one on the room that closed it, is tried
        // again.
        const QRect window = windows.geometry(u"Brimvel"_s);
        ASSERT_EQ(window.size(), QSize(1100, 700));
        QElapsedTimer confirming;
        confirming.start();
        while (inTheTrash().isEmpty() && confirming.elapsed() < Waits::patient) {
            input.click(window.topLeft() + QPoint(471, 618));
            QTest::qWait(1'000);
            input.click(window.topLeft() + QPoint(704, 383));
            QTest::qWait(1'000);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !inTheTrash().isEmpty(); }, Waits::patient))
            << "the run never moved anything: " << run.said();
        if (GetParam().key) {
            ASSERT_TRUE(input.chord({u"Control_L"_s, u"q"_s}));
            took = run.waitForItsEnd(60'000);
        } else {
            took = run.quit();
        }
        said = run.said();
    }
    ASSERT_GE(took, 0) << "still running a minute after the quit: " << said;
    EXPECT_LT(took, quitBarMs) << "the quit took " << took << " ms: " << said;
    const QStringList moved = inTheTrash();
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_LT(moved.size(), items) << "the run moved everything before it ended: the quit did not cut it short";

    // The next start records it.
    ApplicationRun next(home, root, {u"QT_QPA_PLATFORM=xcb"_s, u"DISPLAY="_s + screen.display});
    const QString counted =
        u"[Smart Care] Safe %1 ("_s.arg(moved.size() == 1 ? u"1 item"_s : u"%1 items"_s.arg(moved.size()));
    const QString result = u") \u2014 Failed: Brimvel ended before this removal did; %1 of %2 items were not removed\n"_s
                               .arg(items - moved.size())
                               .arg(items);
    const auto lineSaid = [&] {
        for (const QString& line : logged(home).split(u'\n')) {
            if (line.contains(counted) && (line + u'\n').endsWith(result))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(lineSaid, Waits::patient)) << "no line of what the run moved: " << logged(home).toStdString();
    const QString history = home + u"/Library/Application Support/Brimvel/activity.json"_s;
    QJsonArray entries;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !(entries = QJsonDocument::fromJson(FixtureFiles::read(history)).object().value(u"entries"_s).toArray()).isEmpty(); },
        Waits::patient))
        << "no history entry of what the run moved";
    ASSERT_EQ(entries.size(), 1) << FixtureFiles::read(history).toStdString();
    const QJsonObject entry = entries.first().toObject();
    EXPECT_EQ(entry.value(u"source"_s).toString(), u"smartCare"_s);
    EXPECT_EQ(entry.value(u"freedBytes"_s).toInteger(), qint64(moved.size() * itemBytes));
    EXPECT_EQ(entry.value(u"trashedBytes"_s).toInteger(), qint64(moved.size() * itemBytes));
    EXPECT_GE(next.quit(), 0) << next.said();
}

INSTANTIATE_TEST_SUITE_P(Application, QuitWhileACleanMoves,
                         testing::Values(CutShortCleanCase{"WithTheQuitKey", true},
                                         CutShortCleanCase{"WithALogOutsSignal", false}),
                         [](const testing::TestParamInfo<CutShortCleanCase>& row) { return std::string(row.param.label); });

} // namespace
