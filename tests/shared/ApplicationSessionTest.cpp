// The application as built, started by the user nobody on an X server of the test's own,
// under what the session that starts it names: code a program of the user's left in the
// home (a plugin folder, a widget style, a platform theme, QML modules, a Quick Controls
// style, a GL driver; tests/support/session-code), and the styles a desktop names.
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "OpenXServer.h"
#include "UserPrograms.h"
#include "XInput.h"
#include "XWindows.h"
#include "session-code/SessionCode.h"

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
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>

#include <sys/auxv.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

const QString windowName = u"Brimvel"_s;

// What a session names: its variables ("NAME=value") and the options the application is
// started with. "@" stands for the folder of the code the program of the user's left
// (tests/support/session-code), "~" for the home.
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

    // Starts it as the user nobody (with that user's group as its real one) under strace,
    // which runs as the test's user and writes to `log` every file the application and
    // the processes it starts open, execute or map, each line with its process's id.
    bool startRecorded(const SessionNames& session, const QString& log)
    {
        const QString strace = QStandardPaths::findExecutable(u"strace"_s);
        return !strace.isEmpty()
               && startThrough(session, strace,
                               {u"-f"_s, u"-qq"_s, u"-y"_s, u"-e"_s, u"signal=none"_s, u"-e"_s,
                                u"trace=open,openat,openat2,creat,execve,execveat,mmap,uselib"_s, u"-o"_s, log,
                                u"-u"_s, u"nobody"_s, u"--"_s});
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
            environment.insert(variable.left(equals), filledIn(variable.mid(equals + 1), m_home));
        }
        arguments.append(m_program);
        for (const QString& argument : session.arguments)
            arguments.append(filledIn(argument, m_home));
        m_process.setProcessEnvironment(environment);
        m_process.start(launcher, arguments);
        return m_process.waitForStarted(30'000);
    }

    bool running() const { return m_process.state() == QProcess::Running; }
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

// What processes do in a folder and the folders in it, as inotify tells it: each open, read
// and change of a file and each new entry from the watch's start, a line each ("open
// 3f/0a91…"); a folder listed is left out.
class FolderUse {
public:
    explicit FolderUse(const QString& folder) : m_folder(folder), m_watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        m_watching = m_watch >= 0 && add(folder);
        QDirIterator folders(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (m_watching && folders.hasNext())
            m_watching = add(folders.next());
        seen();  // the test's own look at the folders, to add them
        m_seen.clear();
    }
    ~FolderUse()
    {
        if (m_watch >= 0)
            ::close(m_watch);
    }
    FolderUse(const FolderUse&) = delete;
    FolderUse& operator=(const FolderUse&) = delete;

    bool watching() const { return m_watching; }

    // What was done since the watch began.
    std::string seen()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t read; (read = ::read(m_watch, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < read;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event)) + event->len;
                // A folder itself opened and read: a listing (the rooms' scans list the
                // home's caches as junk), no file's bytes.
                if ((event->mask & IN_ISDIR) && !(event->mask & (IN_CREATE | IN_MOVED_TO)))
                    continue;
                // Relative to the watched folder.
                QString name = m_folders.value(event->wd).mid(m_folder.size() + 1);
                if (event->len)
                    name += (name.isEmpty() ? u""_s : u"/"_s) + QString::fromLocal8Bit(event->name);
                const char* what = event->mask & IN_OPEN     ? "open"
                                   : event->mask & IN_ACCESS ? "read"
                                   : event->mask & IN_CREATE ? "new"
                                                             : "change";
                m_seen += std::string(what) + ' ' + name.toStdString() + '\n';
            }
        }
        return m_seen;
    }

private:
    bool add(const QString& folder)
    {
        const int added = ::inotify_add_watch(m_watch, QFile::encodeName(folder).constData(),
                                              IN_OPEN | IN_ACCESS | IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_ATTRIB);
        m_folders.insert(added, folder);
        return added >= 0;
    }

    QString m_folder;
    int m_watch;
    bool m_watching = false;
    QHash<int, QString> m_folders;
    std::string m_seen;
};

// Mesa's software renderer, llvmpipe (what draws on this X server, as wherever there is no
// graphics card), keeps the machine code it compiled for each shader in the user's cache
// folder and, at a later start, runs what it finds there; an entry carries only a checksum
// anyone can compute. A program of the user's runs its own copy of the application once,
// which fills that cache with the entries the installed program would look up: the
// application started set-group-ID later neither opens nor adds to it, whatever it holds,
// and draws its window all the same.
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
    // What opens the driver's cache there is the driver.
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
    {
        // Its real group the program's own: the kernel starts it as it starts a copy without the bit.
        StartedApplication usersCopy(screen.display, home);
        ASSERT_TRUE(usersCopy.start(cacheNamed, openGroup()));
        QElapsedTimer waited;
        waited.start();
        while (usersCopy.running() && !(holdsAnEntry() && usersCopy.showsItsWindow()) && waited.elapsed() < 120'000)
            QTest::qWait(100);
        ASSERT_TRUE(holdsAnEntry())
            << "the user's copy kept no shader in the driver's cache:\n" << filesUnder(cache) << "\nit said:\n" << usersCopy.said();
        filling = waited.elapsed();
    }
    const std::string filled = filesUnder(cache);

    FolderUse use(cache);
    ASSERT_TRUE(use.watching());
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
    while (use.seen().find('/') == std::string::npos && drawn.elapsed() < watch)
        QTest::qWait(100);
    EXPECT_EQ(use.seen(), "") << "the sealed application used the driver's cache";
    EXPECT_EQ(filesUnder(cache), filled);
    EXPECT_TRUE(sealed.running()) << sealed.said();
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
// starts reading a new file of the home is found here, with the file's name. HACKING.md
// ("What a set-ID start keeps of its session") lists the same.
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
    AllowedFile{"~/.Xauthority", "the display's authority: a cookie"},
    AllowedFile{"~/.config/QtProject/qtlogging.ini", "Qt's logging rules: which messages show"},
    AllowedFile{"~/.drirc", "the GL driver's options: flags and numbers by name, a driver by name from the "
                            "system's folder"},
    AllowedFile{"~/.config/fontconfig/", "fontconfig's configuration: font folders, cache folders, font rules"},
    AllowedFile{"~/.fonts.conf", "fontconfig's configuration, by its older name"},
    AllowedFile{"~/.cache/fontconfig/", "fontconfig's caches: lists of fonts and their properties"},
    AllowedFile{"~/.fontconfig/", "fontconfig's caches, in their older folder"},
    AllowedFile{"~/.local/share/fonts/", "the user's fonts: outlines and tables FreeType reads, its hinting "
                                         "instructions run by its own interpreter"},
    AllowedFile{"~/.fonts/", "the user's fonts, in their older folder"},
    // What the user's fontconfig configuration names (the test's names these two).
    AllowedFile{"~/fonts-of-mine/", "a font folder the user's fontconfig configuration names"},
    AllowedFile{"~/.cache/fontconfig-of-mine/", "a font cache folder the user's fontconfig configuration names"},
    AllowedFile{"/usr/local/share/fonts/", "the system's local fonts, which the group staff may write: fonts "
                                           "and fontconfig's marks"},
};

// A file the application opened, executed or mapped, as strace recorded it.
struct RecordedFile {
    qint64 process = 0;
    QByteArray call;      // "openat", "execve", "mmap", …
    QByteArray asked;     // the path it named, made whole with the folder it was named in
    QByteArray opened;    // what it opened, links resolved; empty when the call failed
    QByteArray flags;     // how it was opened ("O_RDONLY|O_CLOEXEC")
    bool runs = false;    // executed, or mapped to be run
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

// The files the application's own process opened or mapped to be run: its first process in
// the log, its threads and the processes it forked until they start another program.
QList<RecordedFile> recordedFiles(const QByteArray& log, const QByteArray& workingFolder)
{
    static const QRegularExpression call(uR"(^(\d+) +(open|openat|openat2|creat|execve|execveat|uselib|mmap)\((.*)$)"_s);
    static const QRegularExpression result(uR"(\) += (-?\d+)(<.*>)?(?: .*)?$)"_s);
    QList<RecordedFile> files;
    QSet<qint64> others;
    qint64 application = 0;
    bool startedOwn = false;
    for (const QByteArray& line : log.split('\n')) {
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
            const qsizetype comma = arguments.indexOf(',');
            if (!arguments.startsWith("AT_FDCWD"))
                folder = descriptorPath(arguments.left(comma));
            at = comma + 2;
        }
        if (at >= arguments.size() || arguments[at] != '"')
            continue;
        file.asked = unquoted(arguments, at);
        if (at + 2 < arguments.size())
            file.flags = arguments.mid(at + 2).split(',').first().split(')').first().trimmed();
        if (!file.asked.startsWith('/'))
            file.asked = folder + '/' + file.asked;
        if (file.call.startsWith("exec")) {
            // The application's own start; past it, a process it forked starts another
            // program (as the user, in a process of its own: what the search path names).
            if (file.process != application || startedOwn)
                others.insert(file.process);
            startedOwn = true;
            continue;
        }
        const QRegularExpressionMatch returned = result.match(QString::fromLatin1(line));
        if (returned.hasMatch() && returned.captured(1).toLongLong() >= 0)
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

// Why a program of the user's may have written `path` or put it there: it, or a folder above
// it, is not root's alone (a sticky folder of root's keeps others' entries where they are, so
// it counts on the way only), or it is not there and a user may make it. Empty when only
// root can have.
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
        const bool onTheWay = folder != at || !there;
        if (othersWrite && !S_ISLNK(entry.st_mode) && !(onTheWay && there && (entry.st_mode & S_ISVTX)))
            return (there ? "others may change " : "others may make it in ") + folder;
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

// The files of the user's that the application's process reached outside the list, and the
// files not root's alone that it ran or mapped to run; a line each, with the strace line.
QStringList outsideTheList(const QList<RecordedFile>& files, const QByteArray& home)
{
    QStringList found;
    for (const RecordedFile& file : files) {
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
// logging rules, the driver's options, a cursor theme, key compositions.
bool fillHomeAsTheUser(const QString& home, const QString& display)
{
    const QString usersProgram = home + u"/bin/brimvel"_s;
    if (!QDir().mkpath(home + u"/bin"_s) || !QFile::copy(QStringLiteral(BRIMVEL_APPLICATION), usersProgram)
        || !FixtureFiles::setMode(usersProgram, 0755))
        return false;
    const QList<std::pair<QString, QByteArray>> planted = {
        {u"/.config/fontconfig/fonts.conf"_s,
         "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
         "  <dir>~/fonts-of-mine</dir>\n  <cachedir>~/.cache/fontconfig-of-mine</cachedir>\n</fontconfig>\n"},
        {u"/.drirc"_s, "<driconf>\n  <device>\n    <application name=\"all\">\n"
                       "      <option name=\"mesa_glthread\" value=\"true\" />\n    </application>\n  </device>\n</driconf>\n"},
        {u"/.icons/default/index.theme"_s, "[Icon Theme]\nInherits=Adwaita\n"},
        {u"/.XCompose"_s, "include \"%L\"\n<Multi_key> <b> <v> : \"brimvel\"\n"},
        {u"/.config/gtk-3.0/settings.ini"_s, "[Settings]\ngtk-modules=brimvel\n"},
        {u"/.config-of-mine/QtProject/qtlogging.ini"_s, "[Rules]\n*.debug=true\n"},
        {u"/.share-of-mine/icons/hicolor/index.theme"_s, "[Icon Theme]\nName=Hicolor\nDirectories=\n"},
    };
    for (const auto& [path, bytes] : planted) {
        if (!FixtureFiles::write(home + path, bytes))
            return false;
    }
    for (const char* font : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
        if (QFile::exists(QString::fromLatin1(font)))
            QFile::copy(QString::fromLatin1(font), home + u"/.local/share/fonts/DejaVuSans.ttf"_s);
    }
    QProcess owner;
    owner.start(u"chown"_s, {u"-R"_s, u"65534:65534"_s, home});
    if (!owner.waitForFinished(30'000) || owner.exitCode() != 0)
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
// session (every variable the test's environment has), in a home a program of the user's
// filled first, on an X server where Mesa's llvmpipe draws: through its first frames and a
// visit of its rooms, it opens of the files a user may write only those named in
// allowedFiles (tried too: a file a user may make counts when it is missing), and runs and
// maps to run no file that is not root's alone in root's folders.
TEST_F(SealedApplication, OpensOfTheUsersFilesOnlyTheListedOnes)
{
    if (QStandardPaths::findExecutable(u"strace"_s).isEmpty())
        GTEST_SKIP() << "no strace to record the files the application opens";
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty());
    // Installed: a folder of root's alone, the program in it given its group and bit by the
    // install's own step.
    const QString installed = dir.filePath(u"installed/bin/brimvel"_s);
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"installed/bin"_s)));
    ASSERT_TRUE(FixtureFiles::setMode(dir.filePath(u"installed"_s), 0755));
    ASSERT_TRUE(FixtureFiles::setMode(dir.filePath(u"installed/bin"_s), 0755));
    ASSERT_TRUE(QFile::copy(application, installed));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(BRIMVEL_START_GROUP), {installed});
    ASSERT_TRUE(install.waitForFinished(30'000) && install.exitCode() == 0) << install.readAll().toStdString();
    // A connection of the test's own keeps the X server from resetting between the starts.
    const XWindows server(screen.display);
    ASSERT_TRUE(fillHomeAsTheUser(home, screen.display)) << "the user's copy did not fill the home";

    const QString log = dir.filePath(u"opened.log"_s);
    StartedApplication sealed(screen.display, home, installed);
    ASSERT_TRUE(sealed.startRecorded(usersSession, log));
    sealed.waitForItsWindow();
    ASSERT_TRUE(sealed.showsItsWindow()) << "its window did not come up; the application said:\n" << sealed.said();
    ASSERT_TRUE(visitRooms(screen.display)) << "the test could not type on its display";
    EXPECT_TRUE(sealed.running()) << sealed.said();

    // Its process, strace's child: every file it maps to run, mapped then or protected so since.
    const QList<RecordedFile> startOfRun = recordedFiles(FixtureFiles::read(log), QDir::currentPath().toLocal8Bit());
    ASSERT_FALSE(startOfRun.isEmpty()) << "strace recorded nothing";
    const QStringList mapped = mappedToRunOfTheUsers(startOfRun.first().process);
    EXPECT_TRUE(startedSetId(startOfRun.first().process)) << "the kernel did not start it set-ID under strace";
    ::kill(pid_t(startOfRun.first().process), SIGKILL);
    sealed.end();

    const QList<RecordedFile> files = recordedFiles(FixtureFiles::read(log), QDir::currentPath().toLocal8Bit());
    // What shows the record sees the files of both kinds: Qt Quick's library, and the
    // application's settings in the home.
    const auto opened = [&files](const QByteArray& name) {
        return std::any_of(files.begin(), files.end(),
                           [&name](const RecordedFile& file) { return file.opened.contains(name); });
    };
    ASSERT_TRUE(opened("/libQt6Quick.so.6")) << FixtureFiles::read(log).left(4'000).toStdString();
    ASSERT_TRUE(opened(QFile::encodeName(home) + "/.config/brimvel/defaults.json"));
    EXPECT_EQ(mapped.join(u'\n').toStdString(), "");
    EXPECT_EQ(outsideTheList(files, QFile::encodeName(home)).join(u'\n').toStdString(), "");
}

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
    const QString home = madeHome(dir);
    ASSERT_FALSE(home.isEmpty());
    const QString file = home + u"/.config/brimvel/defaults.json"_s;
    ASSERT_TRUE(FixtureFiles::write(file, "{\n  \"settings.scanPaths\": [\"/home/me\",\n  \"settings.whitelist\": "
                                          "[\"/home/me/Taxes\"],\n  \"brimvel.powerUser\": true\n}\n"));
    if (GetParam() == Shell::classic) {
        ASSERT_TRUE(FixtureFiles::write(file + u".last-good"_s, R"({"brimvel.powerUser": true})"));
    }
    QProcess owner;
    owner.start(u"chown"_s, {u"-R"_s, u"65534:65534"_s, home});
    ASSERT_TRUE(owner.waitForFinished(30'000) && owner.exitCode() == 0);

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

} // namespace
