// The application as built, quit by a termination signal (as a log-out sends it) in its first
// seconds, as the user nobody with a home of its own on the offscreen platform: how long the
// quit takes, what it says, the mark it leaves of what it could not save, and what the next
// start says of it.
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "UserPrograms.h"
#include "Waits.h"
#include "platform/StoreEngine.h"
#include "platform/StoreLock.h"
#include "platform/StoreMarks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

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
    ApplicationRun(const QString& home, const QString& root, const QStringList& faults)
    {
        QProcessEnvironment environment = UserPrograms::environment(home);
        for (const QString& variable : {u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s,
                                        u"XDG_STATE_HOME"_s, u"BRIMVEL_DEFAULTS_FILE"_s})
            environment.remove(variable);
        environment.insert(u"TMPDIR"_s, home + u"/tmp"_s);
        environment.insert(u"BRIMVEL_ROOT"_s, root);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home + u"/no-bus"_s);
        if (!faults.isEmpty())
            environment.insert(u"LD_PRELOAD"_s, QStringLiteral(BRIMVEL_STORE_FAULTS));
        for (const QString& fault : faults)
            environment.insert(fault.section(u'=', 0, 0), fault.section(u'=', 1));
        // Started with the program's own group as its real one, so that the kernel starts it
        // as a copy without the set-group-ID bit and the loader takes the fault library.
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
    bool showsItsWindow() { return UserPrograms::waitForLine(m_process, m_output, "This plugin does not support raise()"); }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }

    // Signals it as a log-out does and waits for its end: how long that took (-1: still
    // running a minute after the signal, and killed).
    qint64 quit()
    {
        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid_t(m_process.processId()), SIGTERM);
        const bool ended = m_process.waitForFinished(60'000);
        const qint64 took = quitting.elapsed();
        m_output += m_process.readAll();
        if (!ended) {
            m_process.kill();
            m_process.waitForFinished(30'000);
            return -1;
        }
        return took;
    }

    std::string said() { return (m_output += m_process.readAll()).toStdString(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

class QuitInTheFirstSeconds : public testing::TestWithParam<QuitCase> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the application runs as another user than the test";
        if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
            GTEST_SKIP() << "no setpriv to start the application as a user";
    }
};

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
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = dir.filePath(u"home"_s);
    const QString root = dir.filePath(u"root"_s);
    ASSERT_TRUE(UserPrograms::makeHome(home));
    ASSERT_TRUE(QDir().mkpath(root));
    const QString bulk = home + u"/Library/Application Support/Bulk"_s;
    const QString settings = home + u"/.config/brimvel/defaults.json"_s;
    ASSERT_TRUE(QDir().mkpath(home + u"/tmp"_s));
    ASSERT_TRUE(QDir().mkpath(home + u"/Downloads"_s));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
    if (row.bigHome) {
        for (int folder = 0; folder < bulkFolders; ++folder)
            ASSERT_TRUE(QDir().mkpath(bulk + u"/%1/%2"_s.arg(folder / 100).arg(folder % 100)));
    }
    // The lock file made now, the user's, so that the test holds the lock the user's copy
    // would take.
    ASSERT_TRUE(FixtureFiles::write(StoreLock::pathFor(settings), QByteArray()));
    QProcess owner;
    owner.start(u"chown"_s, {u"-R"_s, u"%1:%1"_s.arg(UserPrograms::nobody), home});
    ASSERT_TRUE(owner.waitForFinished(Waits::patient) && owner.exitCode() == 0);
    std::unique_ptr<StoreLock> held;
    if (row.lockHeld) {
        held = std::make_unique<StoreLock>(settings, std::chrono::milliseconds(0));
        ASSERT_TRUE(held->held());
    }

    QStringList faults;
    if (row.bigHome)
        faults << u"BRIMVEL_STORE_FAULTS_SLOW_OPEN="_s + bulk << u"BRIMVEL_STORE_FAULTS_SLOW_MS=50"_s;
    if (row.renameRefused)
        faults << u"BRIMVEL_STORE_FAULTS_RENAME_EIO="_s + StoreMarks::folder(settings);
    qint64 took = -1;
    std::string said;
    {
        ApplicationRun run(home, root, faults);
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
    if (!row.lockHeld)
        return;
    // The lock is named as the cause, whether the save still waited for it at the quit's end
    // or had given up on it before.
    EXPECT_EQ(said.find("did not answer"), std::string::npos) << said;
    EXPECT_TRUE(said.find("held its lock") != std::string::npos
                || said.find("(another program holds the settings lock)") != std::string::npos)
        << said;

    // The next start, right after, says what the quit lost.
    ApplicationRun next(home, root, {});
    ASSERT_TRUE(next.showsItsWindow()) << next.said();
    const QString lost = u"changes to the settings could not be saved to "_s + settings + u", and they were lost."_s;
    QElapsedTimer waited;
    waited.start();
    while (!logged(home).contains(lost) && waited.elapsed() < Waits::patient)
        QTest::qWait(50);
    EXPECT_TRUE(logged(home).contains(lost)) << logged(home).toStdString();
    EXPECT_GE(next.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Application, QuitInTheFirstSeconds,
                         testing::Values(QuitCase{"WhileTheWatchWalksABigHome", true, false, false},
                                         QuitCase{"WithChangesTheLockKeepsBackWhileTheWatchWalks", true, true, false},
                                         QuitCase{"WithChangesTheLockKeepsBackAndTheRenameRefused", false, true, true}),
                         [](const testing::TestParamInfo<QuitCase>& row) { return std::string(row.param.label); });

} // namespace
