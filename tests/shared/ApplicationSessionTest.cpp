// The application as built, started by the user nobody on an X server of the test's own,
// under what the session that starts it names: code a program of the user's left in the
// home (a plugin folder, a widget style, a platform theme, QML modules, a Quick Controls
// style, a GL driver; tests/support/session-code), and the styles a desktop names.
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "OpenXServer.h"
#include "UserPrograms.h"
#include "XWindows.h"
#include "session-code/SessionCode.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <ostream>
#include <string>
#include <tuple>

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
    StartedApplication(const QString& display, const QString& home) : m_display(display), m_windows(display), m_home(home)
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
        if (!m_windows.isOpen())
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
        QStringList arguments{u"--reuid=%1"_s.arg(UserPrograms::nobody), u"--regid=%1"_s.arg(group),
                              u"--clear-groups"_s, u"--"_s, QStringLiteral(BRIMVEL_APPLICATION)};
        for (const QString& argument : session.arguments)
            arguments.append(filledIn(argument, m_home));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStandardPaths::findExecutable(u"setpriv"_s), arguments);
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

} // namespace
