/*
 * Tests the process table in three stages: its parsers on literal text, a whole table over a
 * made-up /proc tree, and the real system table looking at the test program itself. statLine
 * supplies the stat text for the parsers and for the tree. FakeProc writes that tree into a
 * temporary folder, and each table over it is told its root and a rate of 100 ticks per second, so
 * start times can be worked out by hand. The made-up files belong to the user running the tests,
 * which is why entries are asked for by that user's ID.
 */
#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "platform/ProcTable.h"
#include "platform/UserIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// A stat line as the kernel writes it, with the fields the table reads set.
QByteArray statLine(qint32 pid, const QByteArray& comm, char state, qint32 ppid, qint32 pgid, qint32 session,
                    quint64 flags, quint64 startTicks)
{
    // What follows the closing parenthesis is told apart by position alone: flags are field 9 and
    // the start ticks field 22. The twelve literals between them fill fields 10 to 21, so adding
    // or dropping one would shift the start time.
    return QByteArray::number(pid) + " (" + comm + ") " + state + ' ' + QByteArray::number(ppid) + ' '
           + QByteArray::number(pgid) + ' ' + QByteArray::number(session) + " 34816 " + QByteArray::number(pgid)
           + ' ' + QByteArray::number(flags) + " 101 0 0 0 0 1 0 0 20 0 1 0 " + QByteArray::number(startTicks)
           + " 3133440 383 18446744073709551615 0 0\n";
}

TEST(ProcTableStat, ReadsTheFieldsAfterTheCommandName)
{
    const auto fields = ProcTable::parseStat(statLine(4242, "bash", 'S', 4200, 4242, 4242, 4194304, 1096063));
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->pid, 4242);
    EXPECT_EQ(fields->comm, u"bash"_s);
    EXPECT_EQ(fields->state, 'S');
    EXPECT_EQ(fields->ppid, 4200);
    EXPECT_EQ(fields->pgid, 4242);
    EXPECT_EQ(fields->session, 4242);
    EXPECT_EQ(fields->flags, 4194304u);
    EXPECT_EQ(fields->startTicks, 1096063u);
}

// Ending the name at the first closing parenthesis would give "a" and then read "(b" as the state,
// moving every later field.
TEST(ProcTableStat, TakesTheNameUpToTheLastParenthesisWhateverItHolds)
{
    // A program may name itself anything, spaces and parentheses included.
    const auto fields = ProcTable::parseStat(statLine(77, "a) (b 9 9", 'R', 1, 77, 70, 0, 500));
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->comm, u"a) (b 9 9"_s);
    EXPECT_EQ(fields->ppid, 1);
    EXPECT_EQ(fields->session, 70);
    EXPECT_EQ(fields->startTicks, 500u);
}

// In order: a line that ends before the flags and start time, one without parentheses, a pid that
// is no number, a parent pid that is no number, and no text. The three in the middle reach field
// 22, so the one defect is what makes them fail.
TEST(ProcTableStat, RefusesLinesThatAreCutShortOrMalformed)
{
    EXPECT_FALSE(ProcTable::parseStat("12 (sh) S 1 12 12 0"));
    EXPECT_FALSE(ProcTable::parseStat("12 sh S 1 12 12 34816 12 0 1 0 0 0 0 1 0 0 20 0 1 0 55"));
    EXPECT_FALSE(ProcTable::parseStat("x (sh) S 1 12 12 34816 12 0 1 0 0 0 0 1 0 0 20 0 1 0 55"));
    EXPECT_FALSE(ProcTable::parseStat("12 (sh) S one 12 12 34816 12 0 1 0 0 0 0 1 0 0 20 0 1 0 55"));
    EXPECT_FALSE(ProcTable::parseStat(""));
}

TEST(ProcTableParsing, BootTimePipeLinksAndAccessModes)
{
    EXPECT_EQ(ProcTable::parseBootTime("cpu  1 2 3\nintr 5\nbtime 1765590000\nprocesses 9\n"), 1765590000);
    EXPECT_FALSE(ProcTable::parseBootTime("cpu  1 2 3\nprocesses 9\n"));
    // Finding the btime line is not enough; what follows it has to be a number.
    EXPECT_FALSE(ProcTable::parseBootTime("btime soon\n"));

    EXPECT_EQ(ProcTable::parsePipeLink("pipe:[123456]"), 123456u);
    EXPECT_FALSE(ProcTable::parsePipeLink("socket:[123456]"));
    EXPECT_FALSE(ProcTable::parsePipeLink("pipe:[]"));
    EXPECT_FALSE(ProcTable::parsePipeLink("/dev/pts/3"));
    EXPECT_FALSE(ProcTable::parsePipeLink("pipe:[12x]"));

    // The flags are octal and their two lowest bits hold the access mode: 0100001 & 3 is 1, write
    // only, while 0100000 & 3 is 0, read only. The higher bits must not disturb the answer.
    EXPECT_EQ(ProcTable::parseWriteOnly("pos:\t0\nflags:\t01\nmnt_id:\t15\n"), true);
    EXPECT_EQ(ProcTable::parseWriteOnly("pos:\t0\nflags:\t0100001\n"), true);
    // Compared with false, not checked with EXPECT_FALSE: the result has to hold the answer "no".
    // Text without a flags line, as in the last check, gives no answer at all.
    EXPECT_EQ(ProcTable::parseWriteOnly("pos:\t0\nflags:\t0100000\n"), false);
    EXPECT_EQ(ProcTable::parseWriteOnly("flags:\t02\n"), false);  // read and write
    EXPECT_FALSE(ProcTable::parseWriteOnly("pos:\t0\n"));
}

TEST(ProcTableParsing, StartTimesAreMicrosecondsSince1970)
{
    // 250 ticks at 100 per second are 2.5 seconds, so 1000 s + 2.5 s = 1,002,500,000 microseconds.
    EXPECT_EQ(ProcTable::startMicros(1000, 250, 100), 1'002'500'000u);
    EXPECT_EQ(ProcTable::startMicros(1000, 0, 100), 1'000'000'000u);
    EXPECT_EQ(ProcTable::startMicros(-5, 100, 100), 1'000'000u);  // a negative boot counts as 0
    // 3 ticks at 1000 per second are 3 ms, or 3000 microseconds; the fraction survives next to a
    // boot time of realistic size.
    EXPECT_EQ(ProcTable::startMicros(1'765'590'000, 3, 1000), 1'765'590'000'003'000u);
}

// A fake /proc tree: /proc/stat with a boot time and one folder per process.
class FakeProc : public testing::Test {
protected:
    // The proc folder is not made beforehand, so the fixture relies on the write creating missing
    // parent folders.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + u"/proc"_s;
        ASSERT_TRUE(FixtureFiles::write(root + u"/stat"_s, "cpu  1 2 3\nbtime 1700000000\n"));
    }
    // Writes a process whose group is its own pid. A session of 0 stands for "use the parent's
    // pid", so by default the process does not lead its session. A failed assertion in here ends
    // this helper, not the test that called it.
    void addProcess(qint32 pid, const QByteArray& comm, qint32 ppid, quint64 startTicks, char state = 'S',
                    quint64 flags = 4194304, qint32 session = 0)
    {
        const QString folder = root + u'/' + QString::number(pid);
        ASSERT_TRUE(FixtureFiles::write(folder + u"/stat"_s,
                                        statLine(pid, comm, state, ppid, pid, session ? session : ppid, flags,
                                                 startTicks)));
    }
    // The target is just text and need not exist, as with the kernel's own links such as
    // "pipe:[4711]".
    void link(const QString& target, const QString& relative)
    {
        const QString path = root + u'/' + relative;
        QDir().mkpath(path.section(u'/', 0, -2));
        ASSERT_TRUE(QFile::link(target, path)) << qPrintable(path);
    }
    QTemporaryDir dir;
    QString root;
};

TEST_F(FakeProc, ListsTheUsersProcessesWithStartTimesFromTheBootTime)
{
    // Four process folders and two entries expected: the kernel thread and the zombie are left
    // out, although their files have the same owner as the others. "self" and "uptime" are no
    // pids, so they must not become entries either.
    addProcess(120, "bash", 1, 250);
    addProcess(130, "my prog (x)", 120, 1000, 'R', 4194304, 130);
    addProcess(2, "kthreadd", 0, 1, 'S', 0x00208040);  // a kernel thread
    addProcess(140, "defunct", 120, 1200, 'Z');
    ASSERT_TRUE(FixtureFiles::write(root + u"/self/stat"_s, "not a process"));
    ASSERT_TRUE(FixtureFiles::write(root + u"/uptime"_s, "1 2"));

    const ProcTable table(root, 100);
    const auto entries = table.entries(UserIdentity::realUserID());
    ASSERT_TRUE(entries);
    QList<ProcTable::Entry> sorted = *entries;
    // A folder listing promises no order, so the entries are sorted by pid before they are looked
    // at by index.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    ASSERT_EQ(sorted.size(), 2);
    // The start is the boot time plus 250 / 100 = 2.5 seconds, in microseconds. Session 1 differs
    // from pid 120, so this is no session leader, whereas the next entry has 130 for both.
    EXPECT_EQ(sorted[0], (ProcTable::Entry{120, 1, 120, 1, 1'700'000'002'500'000u, u"bash"_s}));
    EXPECT_EQ(sorted[1], (ProcTable::Entry{130, 120, 130, 130, 1'700'000'010'000'000u, u"my prog (x)"_s}));
    EXPECT_FALSE(sorted[0].isSessionLeader());
    EXPECT_TRUE(sorted[1].isSessionLeader());

    // Another user's view of the same folder holds nothing of this user.
    const auto others = table.entries(UserIdentity::realUserID() + 1);
    ASSERT_TRUE(others);
    EXPECT_TRUE(others->isEmpty());
}

TEST_F(FakeProc, ReadsTheBootTimeOnceForItsLife)
{
    addProcess(120, "bash", 1, 100);
    const ProcTable table(root, 100);
    const auto first = table.entries(UserIdentity::realUserID());
    // The boot time moves by one second under a living table. The old table has to keep its first
    // value, or the same process would seem to have another start time; a table made afterwards
    // reads the new one and lands 1,000,000 microseconds later.
    ASSERT_TRUE(FixtureFiles::write(root + u"/stat"_s, "btime 1700000001\n"));
    const auto second = table.entries(UserIdentity::realUserID());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(table.startTime(120), first->first().startTime);
    EXPECT_EQ(ProcTable(root, 100).startTime(120), first->first().startTime + 1'000'000);
}

TEST_F(FakeProc, WithoutABootTimeOrAFolderThereIsNoTable)
{
    ASSERT_TRUE(FixtureFiles::write(root + u"/stat"_s, "cpu 1 2 3\n"));
    addProcess(120, "bash", 1, 100);
    // No value at all, unlike the empty list that a readable table gives for a user without
    // processes.
    EXPECT_FALSE(ProcTable(root, 100).entries(UserIdentity::realUserID()));
    EXPECT_FALSE(ProcTable(root, 100).startTime(120));
    EXPECT_FALSE(ProcTable(dir.path() + u"/missing"_s, 100).entries(UserIdentity::realUserID()));
}

TEST_F(FakeProc, ExecutablePathsAndArgumentBuffers)
{
    addProcess(120, "bash", 1, 100);
    link(u"/usr/bin/bash"_s, u"120/exe"_s);
    // The length is passed along because a bare C string would end at the first NUL, after "bash".
    ASSERT_TRUE(FixtureFiles::write(root + u"/120/cmdline"_s, QByteArray("bash\0-c\0echo hi\0", 17)));
    addProcess(121, "gone", 1, 100);
    ASSERT_TRUE(FixtureFiles::write(root + u"/121/cmdline"_s, ""));

    const ProcTable table(root, 100);
    EXPECT_EQ(table.executablePath(120), u"/usr/bin/bash"_s);
    // An empty path stands both for a process without an exe link and for one that does not exist.
    EXPECT_EQ(table.executablePath(121), QString());
    EXPECT_EQ(table.executablePath(999), QString());
    EXPECT_EQ(table.commandLine(120), QByteArray("bash\0-c\0echo hi\0", 17));
    EXPECT_FALSE(table.commandLine(121));  // empty: nothing to read
    EXPECT_FALSE(table.commandLine(999));
}

TEST_F(FakeProc, PipeEndsOfStandardInputAndOutput)
{
    addProcess(120, "curl", 1, 100);
    link(u"/dev/pts/3"_s, u"120/fd/0"_s);
    // The number in the link names the pipe itself: process 121 has the same 4711 on its input,
    // which makes the two processes neighbours in a pipeline.
    link(u"pipe:[4711]"_s, u"120/fd/1"_s);
    ASSERT_TRUE(FixtureFiles::write(root + u"/120/fdinfo/1"_s, "pos:\t0\nflags:\t01\n"));

    addProcess(121, "sh", 1, 100);
    link(u"pipe:[4711]"_s, u"121/fd/0"_s);
    ASSERT_TRUE(FixtureFiles::write(root + u"/121/fdinfo/0"_s, "pos:\t0\nflags:\t00\n"));
    // Descriptor 1 not open at all.
    link(u"socket:[9]"_s, u"121/fd/2"_s);

    addProcess(122, "odd", 1, 100);
    // A reading end on descriptor 1 is taken as its access mode says.
    link(u"pipe:[5]"_s, u"122/fd/1"_s);
    ASSERT_TRUE(FixtureFiles::write(root + u"/122/fdinfo/1"_s, "flags:\t0100000\n"));

    const ProcTable table(root, 100);
    // The first member is descriptor 0 and the second descriptor 1. The terminal on 0 is no pipe
    // and so gives nothing; the flag beside the pipe number says whether that end is write only.
    EXPECT_EQ(table.stdioPipes(120), (ProcTable::StdioLinks{std::nullopt, ProcTable::PipeLink{4711, true}}));
    EXPECT_EQ(table.stdioPipes(121), (ProcTable::StdioLinks{ProcTable::PipeLink{4711, false}, std::nullopt}));
    EXPECT_EQ(table.stdioPipes(122), (ProcTable::StdioLinks{std::nullopt, ProcTable::PipeLink{5, false}}));
    // No descriptor folder: the process is gone or may not be looked at.
    EXPECT_FALSE(table.stdioPipes(999));
}

TEST(ProcTableSystem, ListsThisProcessWithAStableStartTime)
{
    const auto table = ProcTable::system();
    // Both calls have to hand out the same table, so callers also share the boot time it works
    // with.
    EXPECT_EQ(table, ProcTable::system());
    const qint32 self = qint32(QCoreApplication::applicationPid());
    const auto first = table->entries(UserIdentity::realUserID());
    ASSERT_TRUE(first);
    const auto mine = std::find_if(first->begin(), first->end(), [&](const auto& entry) { return entry.pid == self; });
    ASSERT_NE(mine, first->end());
    // A present-day start time given in seconds or milliseconds would fall far short of this
    // bound.
    EXPECT_GT(mine->startTime, 1'500'000'000'000'000u);
    EXPECT_EQ(table->startTime(self), mine->startTime);

    const auto second = table->entries(UserIdentity::realUserID());
    ASSERT_TRUE(second);
    const auto again = std::find_if(second->begin(), second->end(), [&](const auto& entry) { return entry.pid == self; });
    ASSERT_NE(again, second->end());
    EXPECT_EQ(*again, *mine);

    EXPECT_EQ(table->executablePath(self), QCoreApplication::applicationFilePath());
    const auto arguments = table->commandLine(self);
    ASSERT_TRUE(arguments);
    // The kernel's buffer closes the last argument with a NUL as well.
    EXPECT_TRUE(arguments->endsWith('\0'));
}

} // namespace
