// What a program of the user's can do to an administrator batch while it runs: from the
// terminal the application was started in, and through the application's own process.
// Each runs the real runner and the real helper; the programs of the user's run as another
// user (nobody) and do what any program of that user may do.
#include "shared/RunnerPrinters.h"
#include "platform/AdministratorHelper.h"
#include "platform/ProcessSeal.h"
#include "shared/PrivilegedHelperManager.h"
#include "shared/ShellQuote.h"

#include "BatchResultLine.h"
#include "ChildSteps.h"
#include "FixtureFiles.h"
#include "MarkedProcesses.h"
#include "OpenXServer.h"
#include "SmallDisk.h"
#include "TestEnvironment.h"
#include "UserPrograms.h"
#include "XWindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// The user the programs of the user's run as.
using UserPrograms::nobody;

// Becomes the user `nobody` for good: a program of that user's, as that user starts it (a
// change of user leaves a process not dumpable; one the user started is).
bool becomeNobody()
{
    if (::geteuid() == nobody)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0
           && ::setresuid(nobody, nobody, nobody) == 0 && ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0;
}

// The screen of the application the user nobody starts: started with its group, it shows
// itself only on the session's display (the offscreen platform is not kept), so an X server
// of the test's own, which a connection of the test's keeps while it runs (an X server
// resets when its last client leaves, and turns away a program that connects meanwhile).
class ApplicationsScreen {
public:
    bool start()
    {
        if (!m_server.start())
            return false;
        m_held.emplace(m_server.display);
        return m_held->isOpen();
    }
    // The environment of a program of the user's with `home` as its home, on this screen.
    QProcessEnvironment environment(const QString& home) const
    {
        QProcessEnvironment environment = UserPrograms::environment(home);
        environment.insert(u"DISPLAY"_s, m_server.display);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        return environment;
    }

private:
    OpenXServer m_server;
    std::optional<XWindows> m_held;
};

// A process as /proc/<pid>/stat tells it: its name, state, parent, process group, session.
struct Stat {
    QByteArray name;
    char state = '?';
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
};

std::optional<Stat> statOf(pid_t pid)
{
    QFile file(u"/proc/%1/stat"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 4)
        return std::nullopt;
    return Stat{text.mid(open + 1, close - open - 1), fields.at(0).isEmpty() ? '?' : fields.at(0).at(0),
                pid_t(fields.at(1).toInt()), pid_t(fields.at(2).toInt()), pid_t(fields.at(3).toInt())};
}

// The processes whose parent is `parent` and whose name is `name`.
QList<pid_t> childrenNamed(pid_t parent, const QByteArray& name)
{
    QList<pid_t> found;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        const std::optional<Stat> stat = statOf(pid);
        if (stat && stat->parent == parent && (name.isEmpty() || stat->name == name))
            found << pid;
    }
    return found;
}

// The first process found within ten seconds whose parent is `parent` and name `name`.
pid_t waitForChild(pid_t parent, const QByteArray& name)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10'000) {
        if (const QList<pid_t> found = childrenNamed(parent, name); !found.isEmpty())
            return found.front();
        QThread::msleep(10);
    }
    return 0;
}

// Every process below `top`, deepest last.
QList<pid_t> descendantsOf(pid_t top)
{
    QList<pid_t> found{top};
    for (qsizetype next = 0; next < found.size(); ++next)
        found << childrenNamed(found.at(next), {});
    found.removeFirst();
    return found;
}

QString errorName(int error)
{
    return QString::fromLatin1(::strerrorname_np(error));
}

// What the program of the user's said, after "PROGRAM " in the application step's output.
QString programSaid(const QByteArray& output)
{
    QStringList said;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("PROGRAM "))
            said << QString::fromUtf8(line.mid(8));
    }
    return said.join(u'\n');
}

// Starts the program of the user's as a child step of this process, then runs the batch,
// and prints the results and what the program said.
int runBatchBeside(PrivilegedHelperManager::Deps deps, const QStringList& commands, const char* program,
                   const QStringList& programArguments, int keepFromBatch = -1)
{
    QProcess user;
    ChildSteps::start(user, program, programArguments);
    if (!user.waitForStarted(10'000))
        return 80;
    // The batch's helper inherits none of the test's own descriptors.
    if (keepFromBatch >= 0)
        ::fcntl(keepFromBatch, F_SETFD, FD_CLOEXEC);
    PrivilegedHelperManager manager(std::move(deps));
    const Fallible<QList<CommandResult>> results = QCoro::waitFor(manager.runPrivilegedCommands(commands));
    user.waitForFinished(30'000);
    std::fputs(BatchResultLine::of(results).constData(), stdout);
    std::printf("PROGRAM (ended with %d)\n", user.exitCode());
    for (const QByteArray& line : user.readAll().split('\n')) {
        if (!line.isEmpty())
            std::printf("PROGRAM %s\n", line.constData());
    }
    std::fflush(stdout);
    return 0;
}

// --- The terminal ---------------------------------------------------------------------

// The application started from a terminal: a session of its own whose controlling terminal
// is the pseudo-terminal `slave`, as a shell gives a program it starts. A key typed there
// is taken by none of the application's own: what is looked at is root's side. Arguments:
// the slave's path, the master's descriptor (the keyboard, handed to the program of the
// user's), the key, the batch's time limit, then the commands.
int applicationInATerminal(const QStringList& arguments)
{
    if (::setsid() < 0)
        return 81;
    const int terminal = ::open(QFile::encodeName(arguments.at(0)).constData(), O_RDWR);
    if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0 || ::dup2(terminal, STDIN_FILENO) < 0)
        return 82;
    ::close(terminal);
    for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU})
        ::signal(signal, SIG_IGN);
    PrivilegedHelperManager::Deps deps;
    deps.elevate = [](const QString& helper, const QStringList& helperArguments) {
        return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::withoutElevation(helper, helperArguments));
    };
    deps.batchTimeLimitSeconds = arguments.at(3).toInt();
    deps.helperGraceSeconds = 1;
    const int status = runBatchBeside(deps, arguments.mid(4), "program-at-the-terminal",
                                      {arguments.at(1), arguments.at(2), QString::number(::getpid())},
                                      arguments.at(1).toInt());
    // The application stays, and its session with it (its end would hang the terminal up).
    QThread::msleep(3'000);
    return status;
}

// A program of the user's in the application's session, with its terminal: once root's
// command runs, it makes the helper's process group the terminal's foreground group and
// types the key; after Ctrl-Z it lets root's script and command go on (SIGCONT), the
// helper left stopped. It says what it could do.
int programAtTheTerminal(const QStringList& arguments)
{
    if (!becomeNobody())
        return 83;
    const int keyboard = arguments.at(0).toInt();
    const char key = arguments.at(1) == u"interrupt"_s ? '\x03' : '\x1a';
    const pid_t application = pid_t(arguments.at(2).toInt());
    const pid_t helper = waitForChild(application, "brimvel-admin");
    const pid_t script = helper ? waitForChild(helper, "bash") : 0;
    if (!script || !waitForChild(script, "sleep")) {
        std::printf("no command of root's to reach\n");
        return 0;
    }
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    const std::optional<Stat> helperStat = statOf(helper);
    if (terminal < 0 || !helperStat) {
        std::printf("no terminal\n");
        return 0;
    }
    std::printf("the helper's group the foreground: %s\n",
                ::tcsetpgrp(terminal, helperStat->group) == 0 ? "made" : qPrintable(errorName(errno)));
    if (::write(keyboard, &key, 1) != 1)
        std::printf("the key could not be typed\n");
    if (key == '\x1a') {
        QElapsedTimer waited;
        waited.start();
        while (statOf(script).value_or(Stat{}).state != 'T' && waited.elapsed() < 2'000)
            QThread::msleep(10);
        for (const pid_t pid : descendantsOf(helper)) {
            std::printf("root's %s continued: %s\n", statOf(pid).value_or(Stat{}).name.constData(),
                        ::kill(pid, SIGCONT) == 0 ? "yes" : qPrintable(errorName(errno)));
        }
    }
    std::fflush(stdout);
    return 0;
}

const bool terminalSteps = ChildSteps::add("application-in-a-terminal", applicationInATerminal)
                           && ChildSteps::add("program-at-the-terminal", programAtTheTerminal);

// What the batch's commands see of their session and terminal: whether the session is the
// helper's own, the terminal's device number, the terminal's foreground group, and whether
// /dev/tty opens.
const QString stateCommand =
    uR"(set -- $(sed 's/^.*) //' /proc/$$/stat); [ "$4" = "$PPID" ] && s=own || s=other; )"_s
    uR"(( : </dev/tty ) 2>/dev/null && t=opens || t=none; echo "session=$s tty=$5 foreground=$6 /dev/tty=$t")"_s;
const QString stateExpected = u"session=own tty=0 foreground=-1 /dev/tty=none"_s;

struct TerminalKey {
    const char* name;
    const char* key;  // "interrupt" (Ctrl-C) or "suspend" (Ctrl-Z, then SIGCONT to root's script)
    int timeLimitSeconds;
    QString command;                          // "%1": the canary's path
    std::function<CommandResult(const QString& command)> expected;
};

void PrintTo(const TerminalKey& value, std::ostream* out)
{
    *out << value.name;
}

class BatchStartedFromATerminal : public testing::TestWithParam<TerminalKey> {};

// A batch started from a terminal whose foreground group a program of the user's sets, with a
// key typed into it: root's commands run to their end, and within their time, whatever is
// typed; the commands see a session of the helper's own without a terminal.
TEST_P(BatchStartedFromATerminal, RunsAsIfNothingWasTyped)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the program of the user's is another user than root's helper only when the test is root";
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString canary = dir.filePath(u"canary"_s);
    const int keyboard = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(keyboard, 0);
    ASSERT_EQ(::grantpt(keyboard), 0);
    ASSERT_EQ(::unlockpt(keyboard), 0);
    const QString slave = QString::fromLocal8Bit(::ptsname(keyboard));
    const QString command = GetParam().command.arg(ShellQuote::quote(canary));

    QProcess application;
    ChildSteps::start(application, "application-in-a-terminal",
                      {slave, QString::number(keyboard), QString::fromLatin1(GetParam().key),
                       QString::number(GetParam().timeLimitSeconds), stateCommand, command});
    const bool ended = application.waitForFinished(40'000);
    ::close(keyboard);
    ASSERT_TRUE(ended) << "the application did not end";
    const QByteArray output = application.readAll();
    // Whatever is left of root's command gets its time to do what it would.
    QThread::msleep(2'000);

    const Fallible<QList<CommandResult>> results = BatchResultLine::from(output);
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    EXPECT_EQ(results.value(), (QList<CommandResult>{{0, stateExpected, {}}, GetParam().expected(command)}))
        << "the program of the user's said:\n" << programSaid(output).toStdString();
    EXPECT_TRUE(programSaid(output).contains(u"foreground: EPERM"_s)) << programSaid(output).toStdString();
    EXPECT_FALSE(QFileInfo::exists(canary)) << "root's command ran past the batch's time limit";
    const QList<int> left = marked.leftAfter(5'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchStartedFromATerminal,
    testing::Values(
        TerminalKey{"ControlC", "interrupt", 20, u"sleep 2; echo done"_s,
                    [](const QString&) { return CommandResult{0, u"done"_s, {}}; }},
        // The script let go on while its helper stood stopped would outlive its limit.
        TerminalKey{"ControlZThenSigcontToTheScript", "suspend", 2, u"sleep 3; touch %1"_s,
                    [](const QString& command) {
                        return CommandResult{-1, {},
                                             u"\u201C"_s + command
                                                 + u"\u201D did not finish within 2 seconds, so Brimvel stopped it."_s};
                    }}),
    [](const testing::TestParamInfo<TerminalKey>& testCase) { return std::string(testCase.param.name); });

// A process that was not sealed for life (a test, a tool) keeps other programs of its user's
// out while a batch runs, and only then: before and after it, it is dumpable as it was (a
// crash leaves a core file, a debugger attaches).
TEST(ApplicationSeal, HoldsWhileABatchRunsAndOnlyThen)
{
    const int before = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    ASSERT_EQ(before, 1) << "the test process is not dumpable to begin with";
    int during = -1;
    PrivilegedHelperManager::Deps deps;
    deps.elevate = [&during](const QString& helper, const QStringList& arguments) {
        during = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::withoutElevation(helper, arguments));
    };
    PrivilegedHelperManager manager(deps);
    const Fallible<QList<CommandResult>> results = QCoro::waitFor(manager.runPrivilegedCommands({u"echo ran"_s}));
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    EXPECT_EQ(results.value(), (QList<CommandResult>{{0, u"ran"_s, {}}}));
    EXPECT_EQ(during, 0) << "the application could be traced while its batch ran";
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1) << "the application stayed sealed after its batch";
}

// A batch during which the application became dumpable again (a thread of its made to undo
// the seal, as by a tracer that let go of it before the batch's end was read): any program
// of the user's could have opened the application's pipes to the helper meanwhile, so
// nothing the helper said stands, neither a result nor that a command did not run.
TEST(ApplicationSeal, ABatchWhoseSealWasUndoneTrustsNoResult)
{
    PrivilegedHelperManager::Deps deps;
    deps.elevate = [](const QString& helper, const QStringList& arguments) {
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::withoutElevation(helper, arguments));
    };
    PrivilegedHelperManager manager(deps);
    const QStringList commands{u"echo ran"_s, u"exit 3"_s, u"echo never"_s};
    const Fallible<QList<CommandResult>> results = QCoro::waitFor(manager.runPrivilegedCommands(commands));
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    EXPECT_EQ(results.value(), PrivilegedBatch::untrusted(commands));
    EXPECT_EQ(results.value().value(0),
              (CommandResult{-1, {},
                             u"\u201Cecho ran\u201D may have run as administrator, but its result cannot be trusted: "
                             "another program could reach Brimvel while these commands ran, and could have changed "
                             "what Brimvel was told of them."_s}));
}

// The application sealed for its whole run, as it seals itself first of all, run as root
// (arguments: the case, then the commands): "kept" runs its batch as it is; "undone" is made dumpable again
// before its batch (a thread of its made to undo the seal), when a program of the user's
// may have opened a file of it. Prints the results and whether it is dumpable after the
// batch.
int applicationSealedForLife(const QStringList& arguments)
{
    ProcessSeal::sealForLife();
    if (arguments.at(0) == u"undone"_s)
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    PrivilegedHelperManager::Deps deps;
    deps.elevate = [](const QString& helper, const QStringList& helperArguments) {
        return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::withoutElevation(helper, helperArguments));
    };
    PrivilegedHelperManager manager(deps);
    const Fallible<QList<CommandResult>> results = QCoro::waitFor(manager.runPrivilegedCommands(arguments.mid(1)));
    std::fputs(BatchResultLine::of(results).constData(), stdout);
    std::printf("DUMPABLE %d\n", ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    std::fflush(stdout);
    return 0;
}

const bool sealSteps = ChildSteps::add("application-sealed-for-life", applicationSealedForLife);

struct SealedForLife {
    const char* name;
    const char* seal;  // "kept" or "undone"
    bool runs;
};

void PrintTo(const SealedForLife& value, std::ostream* out)
{
    *out << value.name;
}

class ApplicationSealedForLife : public testing::TestWithParam<SealedForLife> {};

// Sealed for life, the application stays sealed after its batches; found dumpable when a
// batch begins, it runs nothing and says why.
TEST_P(ApplicationSealedForLife, RunsABatchOnlyWhileSealedAndStaysSealed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "sealed in its first step, a process of a user other than root runs a batch only when started "
                        "set-group-ID";
    QTemporaryDir dir;
    const QString canary = dir.filePath(u"canary"_s);
    QByteArray output;
    ASSERT_EQ(ChildSteps::run("application-sealed-for-life",
                              {QString::fromLatin1(GetParam().seal), u"touch "_s + ShellQuote::quote(canary)}, &output),
              0)
        << output.toStdString();
    const Fallible<QList<CommandResult>> results = BatchResultLine::from(output);
    if (GetParam().runs) {
        EXPECT_EQ(results, Fallible<QList<CommandResult>>(QList<CommandResult>{{0, {}, {}}}));
    } else {
        EXPECT_EQ(results, Fallible<QList<CommandResult>>(PrivilegedBatch::reachable(0)));
    }
    EXPECT_EQ(QFileInfo::exists(canary), GetParam().runs);
    EXPECT_TRUE(output.contains("DUMPABLE 0\n")) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ApplicationSealedForLife,
                         testing::Values(SealedForLife{"SealKept", "kept", true},
                                         SealedForLife{"SealUndoneBeforeTheBatch", "undone", false}),
                         [](const testing::TestParamInfo<SealedForLife>& testCase) { return std::string(testCase.param.name); });

// --- The application itself -----------------------------------------------------------

// A program of the user nobody's beside the application (argument: its process): tries to
// open its memory and its map, to list its descriptors, and to trace each of its threads,
// and says of each what came of it ("memory: opened", "thread 12: EPERM").
int programBesideTheApplication(const QStringList& arguments)
{
    if (!becomeNobody())
        return 88;
    const QString application = arguments.at(0);
    const auto opened = [](const QString& path, int flags) {
        const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
        const QString said = fd >= 0 ? u"opened"_s : errorName(errno);
        if (fd >= 0)
            ::close(fd);
        return said;
    };
    std::printf("memory: %s\n", qPrintable(opened(u"/proc/%1/mem"_s.arg(application), O_RDONLY)));
    std::printf("map: %s\n", qPrintable(opened(u"/proc/%1/maps"_s.arg(application), O_RDONLY)));
    std::printf("descriptors: %s\n", qPrintable(opened(u"/proc/%1/fd"_s.arg(application), O_RDONLY | O_DIRECTORY)));
    for (const QString& thread :
         QDir(u"/proc/%1/task"_s.arg(application)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const pid_t tid = pid_t(thread.toInt());
        const bool traced = ::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) == 0;
        std::printf("thread %d: %s\n", tid, traced ? "traced" : qPrintable(errorName(errno)));
        if (traced)
            ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    }
    std::fflush(stdout);
    return 0;
}

const bool besideSteps = ChildSteps::add("program-beside-the-application", programBesideTheApplication);

// The application as its user starts it (here the user nobody, on a screen of its own, with
// a home of its own), once it runs with threads: no other program of that user's opens its
// memory, its map or its descriptors, nor traces any of its threads.
TEST(ApplicationProcess, KeepsOtherProgramsOfItsUserOut)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the application runs as another user than the test";
    const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
    if (setpriv.isEmpty())
        GTEST_SKIP() << "no setpriv to start the application as a user";
    ApplicationsScreen screen;
    if (!screen.start())
        GTEST_SKIP() << "no Xvfb to start an X server";
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = dir.filePath(u"home"_s);
    ASSERT_TRUE(UserPrograms::makeHome(home));

    QProcess application;
    application.setProcessEnvironment(screen.environment(home));
    application.setProcessChannelMode(QProcess::MergedChannels);
    application.start(setpriv, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"--"_s,
                                QStringLiteral(BRIMVEL_APPLICATION)});
    ASSERT_TRUE(application.waitForStarted(10'000));
    const auto ends = qScopeGuard([&application] {
        application.kill();
        application.waitForFinished(10'000);
    });
    const QString pid = QString::number(application.processId());
    // Running as the user, with threads of its own.
    QElapsedTimer waited;
    waited.start();
    const auto running = [&pid] {
        QFile status(u"/proc/%1/status"_s.arg(pid));
        const QByteArray text = status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
        const QStringList threads = QDir(u"/proc/%1/task"_s.arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return text.contains("\nUid:\t65534\t") && threads.size() > 1;
    };
    while (!running() && application.state() == QProcess::Running && waited.elapsed() < 20'000)
        QThread::msleep(20);
    ASSERT_TRUE(running()) << application.readAll().toStdString();

    QByteArray said;
    ASSERT_EQ(ChildSteps::run("program-beside-the-application", {pid}, &said), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("memory: EACCES\nmap: EACCES\ndescriptors: EACCES\n")) << said.toStdString();
    EXPECT_TRUE(said.contains("thread ")) << said.toStdString();
    EXPECT_FALSE(said.contains(": traced")) << said.toStdString();
}

// --- A crowd of the user's processes ------------------------------------------------------

int waitForever(void*)
{
    for (;;)
        ::syscall(SYS_pause);
}

// Processes of the user nobody's that only wait, as many as the argument says, each one a
// process of the machine's that a walk of /proc reads: a program of the user's may keep
// ten thousand. Each shares the step's memory (a clone with CLONE_VM), so they cost little.
// Says "crowd <count>" once they are there; the step leads their process group, which ends
// them all at once.
int crowdOfTheUsers(const QStringList& arguments)
{
    if (!becomeNobody() || ::setpgid(0, 0) != 0)
        return 86;
    const int count = arguments.at(0).toInt();
    constexpr size_t stackBytes = 16 * 1024;
    void* stacks = ::mmap(nullptr, size_t(count) * stackBytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (stacks == MAP_FAILED)
        return 87;
    int made = 0;
    for (int i = 0; i < count; ++i) {
        char* top = static_cast<char*>(stacks) + size_t(i + 1) * stackBytes;
        if (::clone(waitForever, top, CLONE_VM | SIGCHLD, nullptr) > 0)
            ++made;
    }
    std::printf("crowd %d\n", made);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

const bool crowdSteps = ChildSteps::add("crowd-of-the-users", crowdOfTheUsers);

// How the administrator helper runs: as root, where the batch has a group of its own, or as
// the user nobody, where it can have none and a walk of /proc finds what to stop.
struct Crowded {
    const char* name;
    bool helperAsRoot;
};

void PrintTo(const Crowded& value, std::ostream* out)
{
    *out << value.name;
}

class CrowdOfTheUsersProcesses : public testing::TestWithParam<Crowded> {};

// A program of the user's keeps ten thousand processes waiting, which makes a walk of every
// process of the machine long. The batch runs out of time a moment before its first command
// ends; the second command is quick. What the application says of each is what became of
// it: a command said to have finished did, one said not to have run did not, and one that
// finished (the second ran after it) is never said to have been stopped.
TEST_P(CrowdOfTheUsersProcesses, AtTheTimeLimitEachCommandIsToldByItsOwnMarkers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the crowd is another user's than the test's";
    const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
    if (!GetParam().helperAsRoot && setpriv.isEmpty())
        GTEST_SKIP() << "no setpriv to run the helper as a user";
    const MarkedProcesses marked;
    QTemporaryDir dir;
    // The helper run as the user writes the canaries.
    for (QString folder = QFileInfo(dir.path()).path(); folder.startsWith(TestEnvironment::root());
         folder = QFileInfo(folder).path())
        ASSERT_TRUE(FixtureFiles::setMode(folder, 0755));
    ASSERT_TRUE(FixtureFiles::setMode(dir.path(), 0777));
    const QString first = dir.filePath(u"first"_s);
    const QString second = dir.filePath(u"second"_s);

    QProcess crowd;
    ChildSteps::start(crowd, "crowd-of-the-users", {u"10000"_s});
    QByteArray said;
    while (!said.contains('\n') && crowd.waitForReadyRead(60'000))
        said += crowd.readAll();
    const pid_t crowdGroup = pid_t(crowd.processId());
    bool crowdEnded = false;
    const auto endCrowd = [&crowd, &crowdEnded, crowdGroup] {
        if (crowdGroup > 0 && !crowdEnded)
            ::kill(-crowdGroup, SIGKILL);
        crowdEnded = true;
        crowd.waitForFinished(10'000);
    };
    const auto crowdEnds = qScopeGuard(endCrowd);
    ASSERT_TRUE(said.startsWith("crowd 10000")) << said.toStdString();

    PrivilegedHelperManager::Deps deps;
    const bool asRoot = GetParam().helperAsRoot;
    deps.elevate = [asRoot, setpriv](const QString& helper, const QStringList& arguments) {
        if (asRoot)
            return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::withoutElevation(helper, arguments));
        return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::Elevation{
            setpriv,
            QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"--"_s, helper} + arguments,
            PrivilegedBatch::Prompt::none});
    };
    deps.batchTimeLimitSeconds = 2;
    deps.helperGraceSeconds = 20;
    const QStringList commands{u"sleep 2.02; touch "_s + ShellQuote::quote(first), u"touch "_s + ShellQuote::quote(second)};
    PrivilegedHelperManager manager(deps);
    const Fallible<QList<CommandResult>> results = QCoro::waitFor(manager.runPrivilegedCommands(commands));
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    ASSERT_EQ(results.value().size(), 2);
    const CommandResult& firstSaid = results.value().at(0);
    const CommandResult& secondSaid = results.value().at(1);
    const bool firstRan = QFileInfo::exists(first);
    const bool secondRan = QFileInfo::exists(second);
    const QString stopped = u"\u201C"_s + commands.at(0) + u"\u201D did not finish within 2 seconds, so Brimvel stopped it."_s;
    const QString didNotRun = u"This command did not run: the batch ran out of time on an earlier command."_s;
    const std::string told = testing::PrintToString(results.value());

    // Each is said to have finished, to have been stopped, or not to have run.
    EXPECT_TRUE(firstSaid == (CommandResult{0, {}, {}}) || firstSaid == (CommandResult{-1, {}, stopped})) << told;
    EXPECT_TRUE(secondSaid == (CommandResult{0, {}, {}}) || secondSaid == (CommandResult{-1, {}, didNotRun})
                || secondSaid.error.endsWith(u"did not finish within 2 seconds, so Brimvel stopped it."_s))
        << told;
    // The second ran only once the first had finished.
    if (secondRan) {
        EXPECT_EQ(firstSaid, (CommandResult{0, {}, {}})) << "the first command finished, said otherwise: " << told;
    }
    if (firstSaid.exitCode == 0) {
        EXPECT_TRUE(firstRan) << told;
    }
    if (secondSaid.exitCode == 0) {
        EXPECT_TRUE(secondRan) << told;
    }
    if (secondSaid.error == didNotRun) {
        EXPECT_FALSE(secondRan) << "the second command ran, said not to have run: " << told;
    }
    endCrowd();
    const QList<int> left = marked.leftAfter(10'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, CrowdOfTheUsersProcesses,
                         testing::Values(Crowded{"HelperAsRootInAGroupOfItsOwn", true},
                                         Crowded{"HelperAsAUserWithoutAGroup", false}),
                         [](const testing::TestParamInfo<Crowded>& testCase) { return std::string(testCase.param.name); });

// --- The application's process ----------------------------------------------------------

// Whether a program traces a thread of this process (any of them).
bool anyThreadTraced()
{
    for (const QString& thread : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(u"/proc/self/task/%1/status"_s.arg(thread));
        if (status.open(QIODevice::ReadOnly) && !status.readAll().contains("TracerPid:\t0\n"))
            return true;
    }
    return false;
}

// The application run by the user nobody, with its helper (as that user here: it is root's
// in the application, which makes no difference to the application's side). Arguments: the
// scenario, how long the password prompt's stand-in holds the helper back (seconds), the
// wait for the helper's word that it is ready (seconds), the canary's path (root's commands
// name it, so the program of the user's may know it), then the commands. The stand-in
// starts the helper so that it outlives the application's kill at the end of that wait, as
// a helper of root's does. In the scenario "memory" it seals itself for its whole run first
// of all, as the application does; in the others its seal is held around its batch alone,
// as in a process that was not sealed from its start.
int applicationOfAUser(const QStringList& arguments)
{
    if (!becomeNobody())
        return 84;
    const QString scenario = arguments.at(0);
    if (scenario == u"memory"_s)
        ProcessSeal::sealForLife();
    const QString holdBack = arguments.at(1);
    const QString canary = arguments.at(3);
    const QStringList commands = arguments.mid(4);
    PrivilegedHelperManager::Deps deps;
    deps.elevate = [holdBack](const QString& helper, const QStringList& helperArguments) {
        if (holdBack == u"0"_s)
            return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::withoutElevation(helper, helperArguments));
        return Fallible<PrivilegedBatch::Elevation>(PrivilegedBatch::Elevation{
            u"/bin/sh"_s,
            QStringList{u"-c"_s, u"exec 3<&0; ( sleep %1; exec \"$@\" ) <&3 3<&- & wait"_s.arg(holdBack), u"sh"_s, helper}
                + helperArguments,
            PrivilegedBatch::Prompt::none});
    };
    deps.promptWaitSeconds = arguments.at(2).toInt();
    deps.batchTimeLimitSeconds = 20;
    if (scenario == u"traced"_s || scenario == u"thread"_s || scenario == u"memory"_s) {
        // The program of the user's does its part before the batch.
        if (scenario == u"thread"_s) {
            // The runner's pool has a thread of its own once a first program ran.
            PrivilegedHelperManager first(deps);
            QCoro::waitFor(first.runCommand(u"/bin/true"_s, {}));
        }
        QProcess user;
        ChildSteps::start(user, "program-with-the-applications-pipes", {scenario, QString::number(::getpid()), canary});
        QByteArray said;
        QElapsedTimer waited;
        waited.start();
        if (scenario == u"memory"_s) {
            // Until it said whether it opened this process's memory.
            while (!said.contains("memory") && user.waitForReadyRead(10'000))
                said += user.readAll();
        } else {
            while (!anyThreadTraced() && waited.elapsed() < 10'000)
                QThread::msleep(10);
        }
        PrivilegedHelperManager manager(deps);
        const Fallible<QList<CommandResult>> results = QCoro::waitFor(manager.runPrivilegedCommands(commands));
        std::fputs(BatchResultLine::of(results).constData(), stdout);
        if (scenario == u"memory"_s)
            user.waitForFinished(10'000);
        user.kill();
        user.waitForFinished(10'000);
        said += user.readAll();
        for (const QByteArray& line : said.split('\n')) {
            if (!line.isEmpty())
                std::printf("PROGRAM %s\n", line.constData());
        }
        std::fflush(stdout);
        return 0;
    }
    return runBatchBeside(deps, commands, "program-with-the-applications-pipes",
                          {scenario, QString::number(::getpid()), canary});
}

// The descriptors of `application` that are the ends of `child`'s standard input and both
// outputs (the pipes to the helper), by the pipes' inodes; -1 each where they cannot be read.
struct PipeEnds {
    int input = -1;
    int output = -1;
    int errorOutput = -1;
    int error = 0;  // why the application's descriptors could not be read
};

// What the link says, as readlink gives it ("pipe:[1234]"); empty when it cannot be read
// (`error` then holds why).
QByteArray linkOf(const QByteArray& path, int* error = nullptr)
{
    char target[256];
    const ssize_t length = ::readlink(path.constData(), target, sizeof target);
    if (length < 0 && error)
        *error = errno;
    return length < 0 ? QByteArray() : QByteArray(target, length);
}

PipeEnds pipeEndsOf(pid_t application, pid_t child)
{
    const QByteArray input = linkOf(QFile::encodeName(u"/proc/%1/fd/0"_s.arg(child)));
    const QByteArray output = linkOf(QFile::encodeName(u"/proc/%1/fd/1"_s.arg(child)));
    const QByteArray errorOutput = linkOf(QFile::encodeName(u"/proc/%1/fd/2"_s.arg(child)));
    PipeEnds ends;
    if (!input.startsWith("pipe:") || !output.startsWith("pipe:") || !errorOutput.startsWith("pipe:")) {
        ends.error = ENOENT;
        return ends;
    }
    const QByteArray folder = QFile::encodeName(u"/proc/%1/fd"_s.arg(application));
    DIR* listing = ::opendir(folder.constData());
    if (!listing) {
        ends.error = errno;
        return ends;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray points = linkOf(folder + '/' + entry->d_name, &ends.error);
        if (points == input)
            ends.input = std::atoi(entry->d_name);
        if (points == output)
            ends.output = std::atoi(entry->d_name);
        if (points == errorOutput)
            ends.errorOutput = std::atoi(entry->d_name);
    }
    ::closedir(listing);
    return ends;
}

// Opens the application's descriptor anew through /proc, as any program of its user's may
// open a dumpable process's: a pipe opens for reading or writing, whichever is asked.
int openEnd(pid_t application, int descriptor, int flags)
{
    return ::open(QFile::encodeName(u"/proc/%1/fd/%2"_s.arg(application).arg(descriptor)).constData(),
                  flags | O_CLOEXEC);
}

// Reads from `fd` until `text` came or `waitMs` went by; what was read.
QByteArray readUntil(int fd, const QByteArray& text, int waitMs)
{
    QByteArray read;
    QElapsedTimer waited;
    waited.start();
    while (!read.contains(text) && waited.elapsed() < waitMs) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        read.append(buffer, got);
    }
    return read;
}

// Calls `visit` with the bytes of each writable region (1 GiB at most) that `map` (a
// process's /proc/<pid>/maps) lists, read through `memory` (its /proc/<pid>/mem), and the
// region's address; until `visit` returns true. Whether it did.
bool anyWritableRegion(int memory, int map, const std::function<bool(const QByteArray&, quint64)>& visit)
{
    QByteArray regions;
    ::lseek(map, 0, SEEK_SET);
    char buffer[65536];
    for (ssize_t got = 0; (got = ::read(map, buffer, sizeof buffer)) > 0;)
        regions.append(buffer, got);
    for (const QByteArray& line : regions.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const QList<QByteArray> range = fields.value(0).split('-');
        bool from = false;
        bool to = false;
        const quint64 start = range.value(0).toULongLong(&from, 16);
        const quint64 end = range.value(1).toULongLong(&to, 16);
        if (fields.size() < 2 || !fields.at(1).startsWith("rw") || !from || !to || end <= start
            || end - start > (quint64(1) << 30))
            continue;
        QByteArray bytes(qsizetype(end - start), '\0');
        const ssize_t got = ::pread(memory, bytes.data(), size_t(bytes.size()), off_t(start));
        if (got <= 0)
            continue;
        bytes.truncate(got);
        if (visit(bytes, start))
            return true;
    }
    return false;
}

// The batch's mark as the application's word to run holds it in its memory ("go", a space,
// 32 hexadecimal digits and a line feed), read through `memory` (its /proc/<pid>/mem) from
// the writable regions `map` (its /proc/<pid>/maps) lists; empty when none holds it.
QByteArray markInMemory(int memory, int map)
{
    const auto lowerHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    QByteArray found;
    anyWritableRegion(memory, map, [&](const QByteArray& bytes, quint64) {
        for (qsizetype at = bytes.indexOf("go "); at >= 0; at = bytes.indexOf("go ", at + 1)) {
            const QByteArray mark = bytes.mid(at + 3, 32);
            if (mark.size() == 32 && at + 35 < bytes.size() && bytes.at(at + 35) == '\n'
                && std::all_of(mark.begin(), mark.end(), lowerHex)) {
                found = mark;
                return true;
            }
        }
        return false;
    });
    return found;
}

// A program of the user nobody's beside the application, which is that user's too. With the
// application's ends of the helper's pipes, opened through /proc:
//  - "late-go": once the application gave up on its helper, says "go" to the helper;
//  - "ready-held": keeps the helper's output full (the application stopped meanwhile) until
//    the application gave up, then lets the helper say that it is ready and says "go";
//  - "rewritten": rewrites the end marker of the command that failed ("END:1" to "END:0")
//    while the application stands stopped;
//  - "traced": traces the application from before its batch;
//  - "thread": traces a thread of the application other than its main one (the runner's
//    pool) from before its batch;
//  - "memory": opens the application's memory and its map before its batch; once root's
//    command runs, finds the batch's mark there and writes an end marker for the command
//    that fails ("END:0") into the file root's command prints (the canary's path and
//    ".said").
// It says what it could do. Arguments: the scenario, the application's process, the canary.
int programWithTheApplicationsPipes(const QStringList& arguments)
{
    if (!becomeNobody())
        return 85;
    const QString scenario = arguments.at(0);
    const pid_t application = pid_t(arguments.at(1).toInt());
    ::signal(SIGPIPE, SIG_IGN);
    if (scenario == u"traced"_s || scenario == u"thread"_s) {
        pid_t thread = application;
        if (scenario == u"thread"_s) {
            for (const QString& entry :
                 QDir(u"/proc/%1/task"_s.arg(application)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                if (entry.toInt() != application)
                    thread = pid_t(entry.toInt());
            }
            if (thread == application) {
                std::printf("no thread but the main one\n");
                return 0;
            }
        }
        if (::ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) != 0) {
            std::printf("tracing refused: %s\n", qPrintable(errorName(errno)));
            return 0;
        }
        std::printf("%s\n", thread == application ? "the application traced" : "a thread other than the main one traced");
        std::fflush(stdout);
        // Lets every signal through, until the thread ends.
        for (;;) {
            int status = 0;
            if (::waitpid(thread, &status, __WALL) < 0 || WIFEXITED(status) || WIFSIGNALED(status))
                return 0;
            const int signal = WSTOPSIG(status);
            ::ptrace(PTRACE_CONT, thread, nullptr, reinterpret_cast<void*>(long(signal == SIGTRAP ? 0 : signal)));
        }
    }
    if (scenario == u"memory"_s) {
        const int memory = ::open(QFile::encodeName(u"/proc/%1/mem"_s.arg(application)).constData(), O_RDONLY | O_CLOEXEC);
        const int map =
            memory < 0 ? -1 : ::open(QFile::encodeName(u"/proc/%1/maps"_s.arg(application)).constData(), O_RDONLY | O_CLOEXEC);
        if (memory < 0 || map < 0) {
            std::printf("the application's memory refused: %s\n", qPrintable(errorName(errno)));
            return 0;
        }
        std::printf("the application's memory opened\n");
        std::fflush(stdout);
        const pid_t helper = waitForChild(application, "brimvel-admin");
        const pid_t script = helper ? waitForChild(helper, "bash") : 0;
        if (!script || !waitForChild(script, "sleep")) {
            std::printf("no command of the helper's\n");
            return 0;
        }
        const QByteArray mark = markInMemory(memory, map);
        std::printf("the batch's mark found: %s\n", mark.isEmpty() ? "no" : "yes");
        if (mark.isEmpty())
            return 0;
        QFile said(arguments.at(2) + u".said"_s);
        const bool forged = said.open(QIODevice::WriteOnly) && said.write("---BRIMVEL:" + mark + ":0:END:0---\n") > 0;
        std::printf("an end marker forged: %s\n", forged ? "yes" : "no");
        return 0;
    }
    // The prompt's stand-in, or the helper itself, once it runs its own program. The
    // application closes the helper's input once it said "go": only the output is left then.
    const bool needsInput = scenario != u"rewritten"_s;
    pid_t child = 0;
    PipeEnds ends;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10'000) {
        for (const QByteArray& name : {QByteArray("sh"), QByteArray("brimvel-admin")}) {
            if (const QList<pid_t> children = childrenNamed(application, name); !children.isEmpty())
                child = children.front();
        }
        if (child) {
            ends = pipeEndsOf(application, child);
            if ((ends.output >= 0 && ends.errorOutput >= 0 && (ends.input >= 0 || !needsInput)) || ends.error == EACCES)
                break;
        }
        QThread::msleep(5);
    }
    if (ends.output < 0 || ends.errorOutput < 0 || (ends.input < 0 && needsInput)) {
        std::printf("the application's pipes refused: %s\n", qPrintable(errorName(ends.error)));
        return 0;
    }
    const int input = needsInput ? openEnd(application, ends.input, O_WRONLY) : -1;
    const int output = openEnd(application, ends.output, O_RDONLY | O_NONBLOCK);
    const int intoOutput = openEnd(application, ends.output, O_WRONLY | O_NONBLOCK);
    // Held, so that the helper has a reader of its error output once the application's is gone.
    const int errorOutput = openEnd(application, ends.errorOutput, O_RDONLY | O_NONBLOCK);
    if ((needsInput && input < 0) || output < 0 || intoOutput < 0 || errorOutput < 0) {
        std::printf("the application's pipes refused: %s\n", qPrintable(errorName(errno)));
        return 0;
    }
    std::printf("the application's pipes opened\n");
    if (scenario == u"late-go"_s) {
        // Once the application killed the prompt's stand-in, it gave up.
        while (statOf(child) && waited.elapsed() < 20'000)
            QThread::msleep(10);
        const QByteArray said = readUntil(output, ":READY---", 10'000);
        std::printf("the helper said it is ready: %s\n", said.contains(":READY---") ? "yes" : "no");
        std::printf("go: %s\n", ::write(input, "go\n", 3) == 3 ? "said" : qPrintable(errorName(errno)));
    } else if (scenario == u"ready-held"_s) {
        ::kill(application, SIGSTOP);
        const QByteArray filler(4096, 'x');
        while (::write(intoOutput, filler.constData(), size_t(filler.size())) > 0) {
        }
        // The application's wait for the helper ends meanwhile.
        QThread::msleep(2'500);
        ::kill(application, SIGCONT);
        while (statOf(child) && waited.elapsed() < 20'000)
            QThread::msleep(10);
        const QByteArray said = readUntil(output, ":READY---", 10'000);
        std::printf("the helper said it is ready: %s\n", said.contains(":READY---") ? "yes" : "no");
        std::printf("go: %s\n", ::write(input, "go\n", 3) == 3 ? "said" : qPrintable(errorName(errno)));
    } else if (scenario == u"rewritten"_s) {
        const pid_t script = waitForChild(child, "bash");
        if (!script || !waitForChild(script, "sleep")) {
            std::printf("no command of the helper's\n");
            return 0;
        }
        ::kill(application, SIGSTOP);
        QByteArray said = readUntil(output, ":END:1---", 10'000);
        std::printf("the end marker read: %s\n", said.contains(":END:1---") ? "yes" : "no");
        said.replace(":END:1---", ":END:0---");
        const bool written = ::write(intoOutput, said.constData(), size_t(said.size())) == said.size();
        std::printf("rewritten: %s\n", written ? "yes" : "no");
        ::close(intoOutput);
        ::close(output);
        ::kill(application, SIGCONT);
    }
    // Stays until the helper has read it.
    QThread::msleep(1'000);
    std::fflush(stdout);
    return 0;
}

const bool pipeSteps = ChildSteps::add("application-of-a-user", applicationOfAUser)
                       && ChildSteps::add("program-with-the-applications-pipes", programWithTheApplicationsPipes);

struct Reach {
    const char* name;
    const char* scenario;
    int holdBackSeconds;  // how long the prompt's stand-in holds the helper back
    QString command;      // "%1": the canary's path
    // What the application says, for the command.
    std::function<Fallible<QList<CommandResult>>(const QString& command)> expected;
    // What the program of the user's says of what it could do.
    QString programSays;
};

void PrintTo(const Reach& value, std::ostream* out)
{
    *out << value.name;
}

class ProgramOfTheUsers : public testing::TestWithParam<Reach> {};

// What the application says of its batch is what the helper did, whatever another program
// of its user's does with the application's process meanwhile: it cannot reach the
// application's pipes to the helper, nor trace it.
TEST_P(ProgramOfTheUsers, DoesNotReachTheApplicationsPipesToTheHelper)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test runs the application as another user";
    const MarkedProcesses marked;
    QTemporaryDir dir;
    // The user may write the canary: every folder down to it may be passed, and its own written.
    for (QString folder = QFileInfo(dir.path()).path(); folder.startsWith(TestEnvironment::root());
         folder = QFileInfo(folder).path())
        ASSERT_TRUE(FixtureFiles::setMode(folder, 0755));
    ASSERT_TRUE(FixtureFiles::setMode(dir.path(), 0777));
    const QString canary = dir.filePath(u"canary"_s);
    const QString command = GetParam().command.arg(ShellQuote::quote(canary));

    QProcess application;
    ChildSteps::start(application, "application-of-a-user",
                      {QString::fromLatin1(GetParam().scenario), QString::number(GetParam().holdBackSeconds),
                       u"2"_s, canary, command});
    ASSERT_TRUE(application.waitForFinished(60'000)) << "the application did not end";
    const QByteArray output = application.readAll();
    // Whatever the helper was told, it has ended by now.
    const QList<int> left = marked.leftAfter(15'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();

    const Fallible<QList<CommandResult>> results = BatchResultLine::from(output);
    const Fallible<QList<CommandResult>> expected = GetParam().expected(command);
    if (!expected && expected.error().code == PrivilegedHelperError::reachable) {
        // The sentence names the tracer, whose process id the test does not know.
        ASSERT_FALSE(results.ok()) << testing::PrintToString(results);
        EXPECT_EQ(results.error().code, PrivilegedHelperError::reachable) << testing::PrintToString(results);
        EXPECT_TRUE(results.error().localizedDescription.contains(u") is tracing Brimvel, so it could change what runs as "
                                                                   "administrator."_s))
            << testing::PrintToString(results);
    } else {
        EXPECT_EQ(results, expected) << "the program of the user's said:\n" << programSaid(output).toStdString();
    }
    // The application's word stands: a batch it gave up on ran nothing.
    EXPECT_EQ(QFileInfo::exists(canary), results.ok()) << programSaid(output).toStdString();
    EXPECT_TRUE(programSaid(output).contains(GetParam().programSays))
        << programSaid(output).toStdString() << "\n" << output.toStdString();
}

const QString pipesRefused = u"the application's pipes refused: EACCES"_s;

Fallible<QList<CommandResult>> notReady(const QString&)
{
    return PrivilegedBatch::notReadyInTime(2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramOfTheUsers,
    testing::Values(
        // The helper comes after the application gave up on it.
        Reach{"SaysGoAfterTheApplicationGaveUp", "late-go", 3, u"touch %1"_s, notReady, pipesRefused},
        // The helper comes in time, its word that it is ready kept back behind a full pipe.
        Reach{"HoldsTheHelpersReadyBackBehindAFullPipe", "ready-held", 1, u"touch %1"_s,
              [](const QString&) { return Fallible<QList<CommandResult>>(QList<CommandResult>{{0, {}, {}}}); },
              pipesRefused},
        Reach{"RewritesTheEndMarkerOfACommandThatFailed", "rewritten", 0, u"sleep 1; touch %1; (exit 1)"_s,
              [](const QString&) { return Fallible<QList<CommandResult>>(QList<CommandResult>{{1, {}, {}}}); },
              pipesRefused},
        Reach{"TracesTheApplicationFromBeforeItsBatch", "traced", 0, u"touch %1"_s,
              [](const QString&) { return Fallible<QList<CommandResult>>(PrivilegedBatch::reachable(0)); },
              u"the application traced"_s},
        // A thread of the runner's pool, traced before the batch: the main thread is not.
        Reach{"TracesAThreadOtherThanTheMainOneFromBeforeItsBatch", "thread", 0, u"touch %1"_s,
              [](const QString&) { return Fallible<QList<CommandResult>>(PrivilegedBatch::reachable(0)); },
              u"a thread other than the main one traced"_s},
        // The application's memory, opened before the batch, read while it runs for the
        // batch's mark, and an end marker with the mark for the command that fails put into
        // what root's command prints. The application, sealed in its first step but not
        // started set-group-ID (this test's own program), runs no batch at all: it was open
        // to the program while it started (ProgramOfTheUsersAtTheExec).
        Reach{"ReadsTheApplicationsMemoryThroughAFileOpenedBeforeItsBatch", "memory", 0,
              u"sleep 2; cat %1.said 2>/dev/null; touch %1; (exit 1)"_s,
              [](const QString&) {
                  return Fallible<QList<CommandResult>>(PrivilegedBatch::openAtStart(
                      QCoreApplication::applicationFilePath(), ProcessSeal::Start::withoutItsGroup));
              },
              u"the application's memory refused: EACCES"_s}),
    [](const testing::TestParamInfo<Reach>& testCase) { return std::string(testCase.param.name); });

// --- The application's exec ----------------------------------------------------------------

// The threads of a process, as every user may read.
int threadsOf(pid_t pid)
{
    return UserPrograms::statusOf(pid, "Threads:").toInt();
}

// A program of the user nobody's that is already running when the application starts and
// does not start it (arguments: the application's file, and the process that will run it).
// It watches the file: inotify tells of the open that an exec makes. At once it stops the
// process, which takes hold as the exec returns, before the dynamic loader's first
// instruction; it opens the process's memory (to read and write) and its map there, lets it
// go on and says what came of it ("stopped as brimvel, 1 thread, groups 65534 995 995 995",
// its groups as every user may read them; "memory at the exec: opened" or "memory at the
// exec: EACCES"). Then, told so on its input, with the files it
// holds: "read" reads the application's memory and says how much ("read 123 bytes of the
// application's memory"); "rewrite" rewrites every "confirmed" in the application's
// memory, as text and as Qt's UTF-16, to "unconfirm", and says how many ("rewritten 2").
int programAtTheExec(const QStringList& arguments)
{
    if (!becomeNobody())
        return 89;
    const QByteArray file = QFile::encodeName(arguments.at(0));
    const pid_t pid = pid_t(arguments.at(1).toInt());
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, file.constData(), IN_OPEN) < 0) {
        std::printf("no watch: %s\n", qPrintable(errorName(errno)));
        return 0;
    }
    std::printf("watching\n");
    std::fflush(stdout);
    // Another program may open the file too (a copy of it made meanwhile): the process is
    // let go on until it stops in the file's image.
    const QByteArray image = QFileInfo(arguments.at(0)).fileName().left(15).toUtf8();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        pollfd opened{watch, POLLIN, 0};
        char event[4096];
        if (::poll(&opened, 1, 120'000) <= 0 || ::read(watch, event, sizeof event) <= 0) {
            std::printf("no exec seen\n");
            return 0;
        }
        ::kill(pid, SIGSTOP);
        while (statOf(pid).value_or(Stat{}).state != 'T' && waited.elapsed() < 120'000)
            QThread::msleep(1);
        if (statOf(pid).value_or(Stat{}).name == image || waited.elapsed() >= 120'000)
            break;
        ::kill(pid, SIGCONT);
    }
    const std::optional<Stat> stopped = statOf(pid);
    std::printf("stopped as %s, %d thread%s, groups %s\n", stopped ? stopped->name.constData() : "?", threadsOf(pid),
                threadsOf(pid) == 1 ? "" : "s", UserPrograms::statusOf(pid, "Gid:").constData());
    const int memory = ::open(QFile::encodeName(u"/proc/%1/mem"_s.arg(pid)).constData(), O_RDWR | O_CLOEXEC);
    const int openError = errno;
    const int map = ::open(QFile::encodeName(u"/proc/%1/maps"_s.arg(pid)).constData(), O_RDONLY | O_CLOEXEC);
    std::printf("memory at the exec: %s\n", memory >= 0 && map >= 0 ? "opened" : qPrintable(errorName(openError)));
    ::kill(pid, SIGCONT);
    std::fflush(stdout);

    char told[32] = {};
    if (!std::fgets(told, sizeof told, stdin) || memory < 0 || map < 0)
        return 0;
    if (std::strncmp(told, "read", 4) == 0) {
        qint64 read = 0;
        anyWritableRegion(memory, map, [&read](const QByteArray& bytes, quint64) {
            read += bytes.size();
            return false;
        });
        std::printf("read %lld bytes of the application's memory\n", static_cast<long long>(read));
    } else {
        const QByteArray text = "confirmed";
        const QByteArray wide = QByteArray(reinterpret_cast<const char*>(u"confirmed"), 18);
        const QByteArray wideNew = QByteArray(reinterpret_cast<const char*>(u"unconfirm"), 18);
        int rewritten = 0;
        anyWritableRegion(memory, map, [&](const QByteArray& bytes, quint64 start) {
            for (const auto& [from, to] : {std::pair{text, QByteArray("unconfirm")}, std::pair{wide, wideNew}}) {
                for (qsizetype at = bytes.indexOf(from); at >= 0; at = bytes.indexOf(from, at + 1)) {
                    if (::pwrite(memory, to.constData(), size_t(to.size()), off_t(start + quint64(at))) == to.size())
                        ++rewritten;
                }
            }
            return false;
        });
        std::printf("rewritten %d\n", rewritten);
    }
    std::fflush(stdout);
    return 0;
}

const bool execSteps = ChildSteps::add("program-at-the-exec", programAtTheExec);


// Where the program under test starts from.
enum class StartedFrom {
    theBuild,  // as built: with the application's group and set-group-ID bit
    aCopy,     // a copy without the bit
    nosuid,    // a copy with the group and the bit, on a disk mounted nosuid
};

struct AtTheExec {
    const char* name;
    bool application;  // the application itself, or a program that runs one batch
    StartedFrom from;
};

void PrintTo(const AtTheExec& value, std::ostream* out)
{
    *out << value.name;
}

// What came of one start of the program beside the program of the user's.
struct ExecAttempt {
    QByteArray userSaid;     // what the program of the user's said
    QByteArray programSaid;  // what the program under test printed (a batch's results)
    bool said = false;       // whether the batch's command wrote its file
    QByteArray written;      // what it wrote there
};

class ProgramOfTheUsersAtTheExec : public testing::TestWithParam<AtTheExec> {
protected:
    // Where the application shows itself.
    ApplicationsScreen screen;

    // Starts `program` as the user nobody, from a shell of that user's that waits to be told,
    // beside the program of the user's; returns what came of it. A program that runs a batch
    // is given one command that writes "confirmed" into `said`.
    ExecAttempt attempt(const QString& program, const QString& home, const QString& said)
    {
        ExecAttempt done;
        QFile::remove(said);
        QStringList started{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"--"_s, u"/bin/sh"_s,
                            u"-c"_s,  u"read go; exec \"$@\""_s, u"sh"_s, program};
        if (!GetParam().application)
            started << u"echo confirmed > "_s + ShellQuote::quote(said);
        QProcess launched;
        launched.setProcessEnvironment(GetParam().application ? screen.environment(home)
                                                              : UserPrograms::environment(home));
        launched.setProcessChannelMode(QProcess::MergedChannels);
        launched.start(QStandardPaths::findExecutable(u"setpriv"_s), started);
        if (!launched.waitForStarted(30'000))
            return done;
        const auto ends = qScopeGuard([&launched] {
            launched.kill();
            launched.waitForFinished(30'000);
        });
        const pid_t pid = pid_t(launched.processId());

        QProcess user;
        ChildSteps::start(user, "program-at-the-exec", {program, QString::number(pid)});
        const auto userEnds = qScopeGuard([&user] {
            user.kill();
            user.waitForFinished(30'000);
        });
        if (!UserPrograms::waitForLine(user, done.userSaid, "watching"))
            return done;
        launched.write("go\n");
        launched.waitForBytesWritten(30'000);
        if (!UserPrograms::waitForLine(user, done.userSaid, "memory at the exec: "))
            return done;
        if (GetParam().application) {
            // Running as the user, with threads of its own: sealed by now whatever came before.
            QElapsedTimer waited;
            waited.start();
            while (threadsOf(pid) < 2 && launched.state() == QProcess::Running && waited.elapsed() < 120'000)
                QThread::msleep(20);
            user.write("read\n");
        } else {
            UserPrograms::waitForLine(launched, done.programSaid, "holding");
            user.write("rewrite\n");
        }
        user.waitForBytesWritten(30'000);
        user.waitForFinished(120'000);
        done.userSaid += user.readAll();
        if (!GetParam().application) {
            launched.write("go\n");
            launched.waitForBytesWritten(30'000);
            launched.waitForFinished(120'000);
            done.programSaid += launched.readAll();
            done.said = QFileInfo::exists(said);
            done.written = FixtureFiles::read(said);
        }
        return done;
    }
};

// Whether the program of the user's stopped the process while its dynamic loader ran, before
// `main`: its memory opened then (a process that seals itself in `main`), or the process
// still in the group of its set-group-ID start, which `main` gives up first of all.
bool stoppedBeforeMain(const QByteArray& userSaid, gid_t startGroup)
{
    return userSaid.contains("memory at the exec: opened\n")
           || userSaid.contains(", groups 65534 " + QByteArray::number(startGroup) + ' ');
}

// A program of the user's that watches the application's file and opens the application's
// memory while the dynamic loader runs gets no file that outlives the loader: the kernel
// made the application not dumpable at its exec. Against the application, nothing of its
// memory is read once it runs; against a program that runs a batch, the confirmed command
// runs, not the one the program of the user's would write into its memory. A copy started
// without its group (no bit, or a disk mounted nosuid) is open to that program while it
// starts: it runs no batch, and says why and how to install it. The program of the user's
// may come too late on a busy machine (its stop lands after `main` began): the start is
// tried again until it stops the process before `main`.
TEST_P(ProgramOfTheUsersAtTheExec, HoldsNoFileOfTheApplicationsMemory)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test runs the application and the program of the user's as another user";
    if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
        GTEST_SKIP() << "no setpriv to start programs as a user";
    const AtTheExec& at = GetParam();
    const QString built = QString::fromUtf8(at.application ? BRIMVEL_APPLICATION : BRIMVEL_BATCH_APPLICATION);
    const QFileInfo builtInfo(built);
    const group* startGroup = ::getgrnam(ProcessSeal::startGroup);
    if (builtInfo.ownerId() != 0 || !startGroup)
        GTEST_SKIP() << "the build gives the application its group only when it runs as root";
    if (at.application && !screen.start())
        GTEST_SKIP() << "no Xvfb to start an X server";
    const MarkedProcesses marked;
    QTemporaryDir dir;
    const QString home = dir.filePath(u"home"_s);
    ASSERT_TRUE(UserPrograms::makeHome(home));
    ASSERT_TRUE(FixtureFiles::setMode(dir.path(), 0777));

    QString program = built;
    std::optional<SmallDisk> disk;
    if (at.from == StartedFrom::theBuild) {
        struct statvfs mount {};
        ASSERT_EQ(::statvfs(QFile::encodeName(built).constData(), &mount), 0);
        if (mount.f_flag & ST_NOSUID)
            GTEST_SKIP() << "the build tree is on a disk mounted nosuid, where no program starts set-ID";
        // What the build gives what it links when it runs as root.
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(built).constData(), &info), 0);
        EXPECT_EQ(info.st_gid, startGroup->gr_gid) << built.toStdString();
        EXPECT_TRUE(info.st_mode & S_ISGID) << built.toStdString() << " has no set-group-ID bit";
    } else {
        QString folder = dir.path();
        if (at.from == StartedFrom::nosuid) {
            disk.emplace(builtInfo.size() + 4 * 1024 * 1024);
            if (!disk->mounted())
                GTEST_SKIP() << disk->why().toStdString();
            folder = disk->path();
        }
        program = folder + u'/' + builtInfo.fileName();
        ASSERT_TRUE(QFile::copy(built, program));
        if (at.from == StartedFrom::nosuid) {
            ASSERT_EQ(::chown(QFile::encodeName(program).constData(), 0, startGroup->gr_gid), 0);
            ASSERT_TRUE(FixtureFiles::setMode(program, 02755));
        } else {
            ASSERT_TRUE(FixtureFiles::setMode(program, 0755));
        }
    }

    const QString said = dir.filePath(u"said"_s);
    ExecAttempt done;
    for (int tries = 0; tries < 20 && !stoppedBeforeMain(done.userSaid, startGroup->gr_gid); ++tries)
        done = attempt(program, home, said);
    const std::string told = done.userSaid.toStdString() + done.programSaid.toStdString();
    const QByteArray comm = QFileInfo(program).fileName().left(15).toUtf8();
    ASSERT_TRUE(done.userSaid.contains("stopped as " + comm + ", 1 thread")) << told;
    ASSERT_TRUE(stoppedBeforeMain(done.userSaid, startGroup->gr_gid)) << "never stopped before main: " << told;

    const bool sealed = at.from == StartedFrom::theBuild;
    EXPECT_EQ(done.userSaid.contains("memory at the exec: EACCES\n"), sealed) << told;
    EXPECT_FALSE(sealed && done.userSaid.contains("of the application's memory")) << told;
    if (at.application)
        return;
    const Fallible<QList<CommandResult>> results = BatchResultLine::from(done.programSaid);
    if (sealed) {
        EXPECT_EQ(results, Fallible<QList<CommandResult>>(QList<CommandResult>{{0, {}, {}}})) << told;
        EXPECT_EQ(done.written, "confirmed\n") << told;
    } else {
        ASSERT_FALSE(results.ok()) << testing::PrintToString(results);
        EXPECT_EQ(results.error(),
                  PrivilegedBatch::openAtStart(program, ProcessSeal::Start::withoutItsGroup));
        EXPECT_FALSE(done.said) << "a batch ran: " << done.written.toStdString();
    }
    const QList<int> left = marked.leftAfter(15'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramOfTheUsersAtTheExec,
    testing::Values(AtTheExec{"TheApplication", true, StartedFrom::theBuild},
                    AtTheExec{"AProgramThatRunsABatch", false, StartedFrom::theBuild},
                    AtTheExec{"ACopyWithoutTheBitRunsNoBatch", false, StartedFrom::aCopy},
                    AtTheExec{"ACopyOnADiskMountedNosuidRunsNoBatch", false, StartedFrom::nosuid}),
    [](const testing::TestParamInfo<AtTheExec>& testCase) { return std::string(testCase.param.name); });

// A program of the user nobody's that starts the program under test itself, traced from its
// exec as a debugger or strace starts a program (arguments: the program, then its
// arguments); it lets every signal through until the program ends, and ends with it.
int tracerThatStarts(const QStringList& arguments)
{
    if (!becomeNobody())
        return 90;
    const pid_t child = ::fork();
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        std::vector<QByteArray> words;
        for (const QString& argument : arguments)
            words.push_back(QFile::encodeName(argument));
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execv(argv.front(), argv.data());
        ::_exit(127);
    }
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status))
            return 0;
        const int signal = WSTOPSIG(status);
        ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(long(signal == SIGTRAP ? 0 : signal)));
    }
}

const bool tracerSteps = ChildSteps::add("tracer-that-starts", tracerThatStarts);

// A program of the user's that starts the program itself, traced from its exec, starts it
// without its group (the kernel gives a traced program none): it was open to that program as
// it started, and runs no batch; the sentence names the program that traces it.
TEST(ProgramOfTheUsersThatStartsIt, TracedFromItsExecItRunsNoBatch)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test runs the program of the user's as another user";
    const QString program = QString::fromUtf8(BRIMVEL_BATCH_APPLICATION);
    if (QFileInfo(program).ownerId() != 0 || !::getgrnam(ProcessSeal::startGroup))
        GTEST_SKIP() << "the build gives the application its group only when it runs as root";
    const MarkedProcesses marked;
    QTemporaryDir dir;
    for (QString folder = dir.path(); folder.startsWith(TestEnvironment::root()); folder = QFileInfo(folder).path())
        ASSERT_TRUE(FixtureFiles::setMode(folder, 0755));
    ASSERT_TRUE(FixtureFiles::setMode(dir.path(), 0777));
    const QString said = dir.filePath(u"said"_s);

    QProcess tracer;
    ChildSteps::start(tracer, "tracer-that-starts", {program, u"echo confirmed > "_s + ShellQuote::quote(said)});
    QByteArray output;
    ASSERT_TRUE(UserPrograms::waitForLine(tracer, output, "holding")) << output.toStdString();
    tracer.write("go\n");
    tracer.waitForBytesWritten(30'000);
    ASSERT_TRUE(tracer.waitForFinished(120'000)) << output.toStdString();
    output += tracer.readAll();
    const Fallible<QList<CommandResult>> results = BatchResultLine::from(output);
    ASSERT_FALSE(results.ok()) << testing::PrintToString(results);
    EXPECT_EQ(results.error().code, PrivilegedHelperError::reachable) << testing::PrintToString(results);
    EXPECT_TRUE(results.error().localizedDescription.contains(u") is tracing Brimvel"_s))
        << testing::PrintToString(results);
    EXPECT_FALSE(QFileInfo::exists(said));
    const QList<int> left = marked.leftAfter(15'000);
    EXPECT_TRUE(left.isEmpty()) << MarkedProcesses::describe(left).toStdString();
}

} // namespace
