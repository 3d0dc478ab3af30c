/*
 * Checks how ProcessWatcher picks the processes to stop, using a hand-built process table. SetUp
 * fills that table before each test body, the test adds or alters rows, and small helpers pass the
 * table and an argument reader to ProcessWatcher and reduce the answer to pids. The targets tests
 * climb from a matched process to the highest script that launched it, then collect what runs
 * below. Later tests cover the downward walk alone, the search for programs running from a path,
 * and the name test for interpreters.
 */
#include "FakeProcessSource.h"
#include "QtPrinters.h"
#include "protection/core/ProcessWatcher.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Keeps the order of the input. QList comparison is order-sensitive, so the expected lists below
// also pin the order of the results.
QList<qint32> pids(const QList<ProcessIdentity>& identities)
{
    QList<qint32> list;
    for (const ProcessIdentity& identity : identities)
        list.append(identity.pid);
    return list;
}

constexpr qint32 self = 100;

// A machine's tree: init, a terminal emulator with a login shell, a shell running a
// script that runs sh -c, which runs the matched curl; an editor; the application.
class Tree : public testing::Test {
protected:
    void SetUp() override
    {
        // The arguments are pid, parent pid, the number that completes the identity, executable
        // path, argument list and a session leader flag. Keep these first two rows in place: later
        // tests reach init as table[0] and the application as table[1].
        source.add(1, 0, 1, u"/sbin/init"_s, QStringList{u"/sbin/init"_s});
        source.add(self, 1, 2, u"/usr/bin/brimvel"_s, QStringList{u"brimvel"_s});
        source.add(10, 1, 3, u"/usr/bin/xterm"_s, QStringList{u"xterm"_s});
        source.add(11, 10, 4, u"/usr/bin/bash"_s, QStringList{u"-bash"_s}, true);
        source.add(20, 11, 5, u"/usr/bin/bash"_s, QStringList{u"bash"_s, u"/home/u/install.sh"_s});
        source.add(30, 20, 6, u"/usr/bin/dash"_s, QStringList{u"sh"_s, u"-c"_s, u"curl -s x | sh"_s});
        source.add(40, 30, 7, u"/usr/bin/curl"_s, QStringList{u"curl"_s, u"-s"_s, u"x"_s});
        source.add(41, 30, 8, u"/usr/bin/dash"_s, QStringList{u"sh"_s});
        source.add(42, 20, 9, u"/usr/bin/sleep"_s, QStringList{u"sleep"_s, u"9"_s});
    }
    // The member list must not be empty, because its first entry becomes the identity of the
    // match.
    QList<qint32> targets(const QList<ProcessIdentity>& members, qint32 selfPID = self)
    {
        ProcessMatch match;
        match.identity = members.first();
        match.members = members;
        return pids(ProcessWatcher::stopTargets(match, source.table, reader(), selfPID));
    }
    // The lambda holds the fixture pointer and looks arguments up at call time, so changes a test
    // makes to the source beforehand take effect.
    ProcessWatcher::ArgumentReader reader()
    {
        return [this](qint32 pid) { return source.arguments(pid); };
    }
    FakeProcessSource source;
};

TEST_F(Tree, ClimbsThroughBothShellsAndStopsBelowTheLoginShell)
{
    // From 40 the climb passes 30 (sh -c) and 20 (the script) and halts below 11, a session
    // leader. Walking down from 20 then adds 41 and 42, which were never matched.
    EXPECT_EQ(targets({{40, 7}}), (QList<qint32>{20, 30, 40, 41, 42}));
}

TEST_F(Tree, APipelineStopsOnceEvenWhenMembersReachTheSameTop)
{
    // Both members climb to 20, so joining their subtrees without removing duplicates would list
    // each pid twice.
    EXPECT_EQ(targets({{40, 7}, {41, 8}}), (QList<qint32>{20, 30, 40, 41, 42}));
}

TEST_F(Tree, NeverClimbsIntoAProgramThatIsNoInterpreter)
{
    // Run from an editor's task: the editor is the parent and stays.
    source.add(50, 1, 20, u"/usr/share/code/code"_s, QStringList{u"/usr/share/code/code"_s});
    source.add(51, 50, 21, u"/usr/bin/curl"_s, QStringList{u"curl"_s, u"x"_s});
    // A sibling of the match; it would show up in the result if the climb had reached 50.
    source.add(52, 50, 22, u"/usr/share/code/code"_s, QStringList{u"code"_s, u"--type=renderer"_s});
    EXPECT_EQ(targets({{51, 21}}), QList<qint32>{51});
}

TEST_F(Tree, StopsBelowAnApplicationBundle)
{
    // The name bash alone would let the climb continue, so it is the bundle path that halts it
    // here.
    source.add(60, 1, 20, u"/Applications/Term.app/Contents/MacOS/bash"_s, QStringList{u"bash"_s});
    source.add(61, 60, 21, u"/usr/bin/curl"_s, QStringList{u"curl"_s, u"x"_s});
    EXPECT_EQ(targets({{61, 21}}), QList<qint32>{61});
}

TEST_F(Tree, StopsBelowPidOne)
{
    source.table[0].executablePath = u"/bin/sh"_s;  // an init that is a shell
    source.add(70, 1, 20, u"/usr/bin/bash"_s, QStringList{u"bash"_s, u"run.sh"_s});
    source.add(71, 70, 21, u"/usr/bin/curl"_s, QStringList{u"curl"_s, u"x"_s});
    // 71 climbs to 70 and no further. Going on to 1 would make nearly the whole table a target.
    EXPECT_EQ(targets({{71, 21}}), (QList<qint32>{70, 71}));
}

TEST_F(Tree, StopsBelowASessionLeaderUnderAnotherProcess)
{
    source.add(80, 10, 20, u"/usr/bin/bash"_s, QStringList{u"bash"_s}, true);
    source.add(81, 80, 21, u"/usr/bin/curl"_s, QStringList{u"curl"_s, u"x"_s});
    EXPECT_EQ(targets({{81, 21}}), QList<qint32>{81});
    // A matched session leader is its own target.
    EXPECT_EQ(targets({{80, 20}}), (QList<qint32>{80, 81}));
}

TEST_F(Tree, AMatchWithUnreadableArgumentsIsItsOwnTarget)
{
    // Only the match loses its arguments. Its parents 30 and 20 stay readable, yet no climb takes
    // place.
    source.argv.remove(40);
    EXPECT_EQ(targets({{40, 7}}), QList<qint32>{40});
}

TEST_F(Tree, TerminalHostsAreNeitherClimbedThroughNorWalkedInto)
{
    // A shell script that opened a terminal of its own.
    source.add(90, 20, 30, u"/usr/bin/xterm"_s, QStringList{u"xterm"_s});
    // 90 lies below 20, so the downward walk from 20 meets it and must skip it together with this
    // shell.
    source.add(91, 90, 31, u"/usr/bin/bash"_s, QStringList{u"-bash"_s}, true);
    const QList<qint32> result = targets({{40, 7}});
    EXPECT_FALSE(result.contains(90));
    EXPECT_FALSE(result.contains(91));
    EXPECT_TRUE(result.contains(20));
}

TEST_F(Tree, TheOwnSubtreeIsNeverATarget)
{
    // The application was started by a shell script that also runs the match.
    source.add(200, 1, 20, u"/usr/bin/bash"_s, QStringList{u"bash"_s, u"start.sh"_s});
    // Moves the application below 200, which makes 200 both an ancestor of the application and the
    // top of the match.
    source.table[1].ppid = 200;
    source.add(101, self, 21, u"/usr/bin/sh"_s, QStringList{u"sh"_s});
    source.add(210, 200, 22, u"/usr/bin/curl"_s, QStringList{u"curl"_s, u"x"_s});
    // 200 is still a target, but the walk down from it leaves out 100 and its child 101.
    EXPECT_EQ(targets({{210, 22}}), (QList<qint32>{200, 210}));
    // A member inside the own subtree yields nothing.
    EXPECT_TRUE(targets({{101, 21}}).isEmpty());
    EXPECT_TRUE(targets({{self, 2}}).isEmpty());
}

TEST_F(Tree, AReusedPidIsNoMember)
{
    // Pid 40 exists with the number 7, so 99 denotes a different process; 4000 has no row at all.
    EXPECT_TRUE(targets({{40, 99}}).isEmpty());
    EXPECT_TRUE(targets({{4000, 7}}).isEmpty());
}

TEST_F(Tree, ACycleOfParentsEndsTheClimb)
{
    source.add(300, 301, 20, u"/usr/bin/bash"_s, QStringList{u"bash"_s});
    source.add(301, 300, 21, u"/usr/bin/bash"_s, QStringList{u"bash"_s});
    source.add(302, 301, 22, u"/usr/bin/curl"_s, QStringList{u"curl"_s});
    // The parents run 302, 301, 300 and back to 301. The climb has to notice the repeat, and each
    // pid appears once.
    EXPECT_EQ(targets({{302, 22}}), (QList<qint32>{300, 301, 302}));
}

TEST_F(Tree, DescendantsOfGoneOrReusedTargetsAreEmptyAndPidOneIsNeverARoot)
{
    const auto descendants = [&](const QList<ProcessIdentity>& roots) {
        return pids(ProcessWatcher::descendants(roots, source.table, reader(), self));
    };
    EXPECT_TRUE(descendants({{4000, 1}}).isEmpty());
    EXPECT_TRUE(descendants({{30, 99}}).isEmpty());
    // This identity does match the init row, so the empty result comes from the pid rule and not
    // from a mismatch.
    EXPECT_TRUE(descendants({{1, 1}}).isEmpty());
    EXPECT_TRUE(descendants({{0, 0}}).isEmpty());
    // The root itself is part of the result, and nothing above it is added.
    EXPECT_EQ(descendants({{30, 6}}), (QList<qint32>{30, 40, 41}));
    EXPECT_TRUE(descendants({{self, 2}}).isEmpty());
}

// ---- Processes running a program at a path ----

class RunningFrom : public Tree {
protected:
    // The links map plays the part of symbolic links. It is looked up by whole path, and a path
    // without an entry resolves to itself.
    QList<qint32> from(const QString& path, const QHash<QString, QString>& links = {})
    {
        const auto resolve = [links](const QString& p) -> std::optional<QString> {
            if (links.contains(p))
                return links.value(p);
            return p;
        };
        return pids(ProcessWatcher::runningFrom(path, source.table, reader(), self, resolve));
    }
};

TEST_F(RunningFrom, MatchesExecutablesAndScriptsInAFolder)
{
    source.add(500, 1, 20, u"/home/u/.hidden/agent"_s, QStringList{u"agent"_s});
    source.add(501, 1, 21, u"/usr/bin/python3.11"_s, QStringList{u"python3"_s, u"/home/u/.hidden/run.py"_s});
    // Left out of the result although its script lies in the folder: the leading dash in its first
    // argument marks a login shell.
    source.add(502, 11, 22, u"/usr/bin/bash"_s, QStringList{u"-bash"_s, u"/home/u/.hidden/run.sh"_s});
    // Shares the text prefix "/home/u/.hidden" but is another folder, so a match has to end at a
    // path separator.
    source.add(503, 1, 23, u"/home/u/.hiddenish/agent"_s, QStringList{u"agent"_s});
    source.add(504, 1, 24, u"/usr/bin/node"_s, QStringList{u"node"_s, u"/home/u/.hiddenish/x.js"_s});
    source.add(101, self, 25, u"/home/u/.hidden/agent"_s, QStringList{u"agent"_s});
    EXPECT_EQ(from(u"/home/u/.hidden"_s), (QList<qint32>{500, 501}));
    // A path may also name one file; 501 drops out because its script is run.py.
    EXPECT_EQ(from(u"/home/u/.hidden/agent"_s), QList<qint32>{500});
}

TEST_F(RunningFrom, ComparesResolvedPathsAndNeverReturnsPidsBelowTwo)
{
    source.table[0].executablePath = u"/home/u/bin/agent"_s;
    source.add(510, 1, 20, u"/home/u/real/agent"_s, QStringList{u"agent"_s});
    source.add(511, 1, 21, u"/usr/bin/perl"_s, QStringList{u"perl"_s, u"/home/u/bin/run.pl"_s});
    // The requested folder becomes /home/u/real, which holds 510's executable as it stands. The
    // script of 511 needs an entry of its own, since resolving the folder does not change paths
    // inside it.
    const QHash<QString, QString> links{{u"/home/u/bin"_s, u"/home/u/real"_s},
                                        {u"/home/u/bin/run.pl"_s, u"/home/u/real/run.pl"_s}};
    EXPECT_EQ(from(u"/home/u/bin"_s, links), (QList<qint32>{510, 511}));
}

TEST_F(RunningFrom, AnInterpreterThatHostsATerminalIsPassedOver)
{
    source.add(520, 1, 20, u"/usr/bin/python3"_s, QStringList{u"python3"_s, u"/opt/x/term.py"_s});
    // A session leader as child makes 520 a terminal host, so its script in /opt/x does not count.
    source.add(521, 520, 21, u"/usr/bin/bash"_s, QStringList{u"bash"_s}, true);
    source.add(522, 1, 22, u"/usr/bin/ruby"_s);  // arguments unreadable
    EXPECT_TRUE(from(u"/opt/x"_s).isEmpty());
}

struct InterpreterCase {
    const char* name;
    const char* path;
    bool interpreter;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InterpreterCase. Failures then show the case name instead of raw bytes.
void PrintTo(const InterpreterCase& value, std::ostream* out)
{
    *out << value.name;
}

class Interpreter : public testing::TestWithParam<InterpreterCase> {};

TEST_P(Interpreter, IsJudgedByTheProgramsName)
{
    EXPECT_EQ(ProcessWatcher::isInterpreter(QString::fromUtf8(GetParam().path)), GetParam().interpreter);
}

INSTANTIATE_TEST_SUITE_P(Names, Interpreter,
                         testing::Values(InterpreterCase{"bash", "/usr/bin/bash", true},
                                         InterpreterCase{"sh", "/bin/sh", true},
                                         InterpreterCase{"python311", "/usr/bin/python3.11", true},
                                         InterpreterCase{"python3Dot", "/usr/bin/python3.", false},
                                         InterpreterCase{"python3x", "/usr/bin/python3.x", false},
                                         InterpreterCase{"python31a", "/usr/bin/python3.1a", false},
                                         InterpreterCase{"bareName", "osascript", true},
                                         InterpreterCase{"bash5", "/usr/bin/bash5", false},
                                         InterpreterCase{"curl", "/usr/bin/curl", false},
                                         InterpreterCase{"empty", "", false}));

} // namespace
