/*
 * Checks how raw kernel data becomes process rows, arguments and pipe ends. Table-driven cases
 * feed hand-built byte buffers to the two argument parsers, and a fixture counts the disk reads of
 * the executable-path cache through a fake reader. The last two tests run the whole source, first
 * over a small /proc tree in a temporary folder, then over the machine's real table with two child
 * processes. In the folder test the order of steps matters, since each later table is judged
 * against paths cached by the earlier one.
 */
#include "FakeProcessSource.h"
#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "platform/ProcTable.h"
#include "platform/UserIdentity.h"
#include "protection/core/SystemProcessSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// ---- The kernel's argument buffer ----

QByteArray count(qint32 value)
{
    // The buffer opens with the argument count as four little-endian bytes, so count(2) gives 02
    // 00 00 00 on a host of either byte order.
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// NUL bytes are built by length because a plain literal joined to a QByteArray stops at its first
// NUL.
QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

// An expected value of nullopt means the buffer is refused as malformed, while an empty list means
// a well-formed buffer that holds no arguments. The two must not be merged.
struct ArgsCase {
    const char* name;
    QByteArray buffer;
    std::optional<QStringList> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const ArgsCase& value, std::ostream* out)
{
    *out << value.name;
}

class ProcArgs : public testing::TestWithParam<ArgsCase> {};

TEST_P(ProcArgs, GivesTheArgumentVectorOrNothing)
{
    EXPECT_EQ(SystemProcessSource::parseProcArgs(GetParam().buffer), GetParam().expected);
}

// The path starts at byte 4, and the path with its NULs fills a multiple of 8 bytes counted from
// there, so the first argument starts at 12, 20 and so on. Exactly as many strings as the count
// says are taken, each needing its own NUL, and what follows is ignored, as ENV=1 is in
// fiveBytePath. A count of zero is accepted before any path is required.
INSTANTIATE_TEST_SUITE_P(
    Buffers, ProcArgs,
    testing::Values(
        ArgsCase{"threeBytes", QByteArray("\x02\0\0", 3), std::nullopt},
        ArgsCase{"negativeCount", count(-1) + "/bin/sh" + zeros(1) + "sh" + zeros(1), std::nullopt},
        ArgsCase{"zeroCount", count(0), QStringList()},
        ArgsCase{"zeroCountWithMore", count(0) + "/bin/sh" + zeros(1), QStringList()},
        ArgsCase{"exactlyFourBytes", count(1), std::nullopt},
        ArgsCase{"pathWithoutNul", count(1) + "/bin/sh", std::nullopt},
        // A 5-byte path: its NUL and padding take bytes 9 to 11, the first argument is at 12.
        ArgsCase{"fiveBytePath", count(2) + "/a/sh" + zeros(3) + "sh" + zeros(1) + "-c" + zeros(1) + "ENV=1" + zeros(1),
                 QStringList{u"sh"_s, u"-c"_s}},
        // 7 bytes: only its NUL before byte 12.
        ArgsCase{"sevenBytePath", count(1) + "/bin/sh" + zeros(1) + "sh" + zeros(1), QStringList{u"sh"_s}},
        // 8 bytes: the path and its NUL take 9 bytes, padded to 16; the first argument is at 20.
        ArgsCase{"eightBytePath", count(1) + "/usr/zsh" + zeros(8) + "zsh" + zeros(1), QStringList{u"zsh"_s}},
        ArgsCase{"nonZeroPadding", count(1) + "/a/sh" + QByteArray("\0x\0", 3) + "sh" + zeros(1), std::nullopt},
        ArgsCase{"bufferEndsInPadding", count(1) + "/a/sh" + zeros(2), std::nullopt},
        ArgsCase{"fewerStringsThanCount", count(3) + "/bin/sh" + zeros(1) + "sh" + zeros(1) + "-c" + zeros(1),
                 std::nullopt},
        ArgsCase{"lastStringWithoutNul", count(2) + "/bin/sh" + zeros(1) + "sh" + zeros(1) + "-c", std::nullopt},
        ArgsCase{"emptyArguments", count(3) + "/bin/sh" + zeros(1) + "sh" + zeros(1) + zeros(1) + "x" + zeros(1),
                 QStringList{u"sh"_s, QString(), u"x"_s}},
        ArgsCase{"invalidUtf8Replaced", count(1) + "/bin/sh" + zeros(1) + "a\xff" + zeros(1),
                 QStringList{u"a\uFFFD"_s}}));

TEST(ProcCommandLine, SplitsAtNulBytesKeepingEmptyArguments)
{
    // The explicit length keeps the inner NULs. The 7 bytes are "sh" and "-c" with a NUL each,
    // then a lone NUL that ends an empty third argument, so a NUL closes a string and does not
    // open another one.
    EXPECT_EQ(SystemProcessSource::parseCommandLine(QByteArray("sh\0-c\0\0", 7)),
              (QStringList{u"sh"_s, u"-c"_s, QString()}));
    EXPECT_EQ(SystemProcessSource::parseCommandLine(QByteArray("curl\0https://x\0", 15)),
              (QStringList{u"curl"_s, u"https://x"_s}));
    // A program that rewrote its title may leave no NUL at the end.
    EXPECT_EQ(SystemProcessSource::parseCommandLine("nginx: worker process"),
              QStringList{u"nginx: worker process"_s});
    // No bytes at all gives no argument list, not a list with one empty string.
    EXPECT_FALSE(SystemProcessSource::parseCommandLine(""));
}

// Both ends are derived from the pipe's number and a flag that is true for the writing end. Handle
// and peer are swapped between the ends, which lets two processes be matched without looking at
// anything else, and another number must not match.
TEST(ProcPipes, AWritersHandleIsItsReadersPeer)
{
    const PipeEnd writer = SystemProcessSource::pipeEnd(4711, true);
    const PipeEnd reader = SystemProcessSource::pipeEnd(4711, false);
    EXPECT_EQ(writer.handle, reader.peer);
    EXPECT_EQ(reader.handle, writer.peer);
    EXPECT_NE(writer.handle, reader.handle);
    EXPECT_NE(SystemProcessSource::pipeEnd(4712, false).peer, writer.handle);
}

// ---- The executable-path cache ----

class PathCache : public testing::Test {
protected:
    // Runs one pass of the cache over a table. Each path the cache asks for is logged in reads,
    // and a pid absent from disk yields a null string, which plays the part of a path that could
    // not be read.
    QStringList read(const QList<std::pair<ProcessIdentity, QString>>& processes)
    {
        return cache.paths(processes, [this](qint32 pid) {
            reads.append(pid);
            return disk.value(pid);
        });
    }
    ExecutablePathCache cache;
    QHash<qint32, QString> disk;
    QList<qint32> reads;
};

TEST_F(PathCache, ASteadyTableReadsNoPath)
{
    disk = {{10, u"/usr/bin/bash"_s}, {11, u"/usr/bin/curl"_s}};
    // Each row is a pid with its start time, then the short name. A kept path is reused only while
    // all three stay the same.
    const QList<std::pair<ProcessIdentity, QString>> table{{{10, 5}, u"bash"_s}, {{11, 6}, u"curl"_s}};
    EXPECT_EQ(read(table), (QStringList{u"/usr/bin/bash"_s, u"/usr/bin/curl"_s}));
    EXPECT_EQ(reads, (QList<qint32>{10, 11}));
    reads.clear();
    disk.clear();  // anything read now would come back empty
    EXPECT_EQ(read(table), (QStringList{u"/usr/bin/bash"_s, u"/usr/bin/curl"_s}));
    EXPECT_TRUE(reads.isEmpty());
}

TEST_F(PathCache, AnUnreadablePathIsTriedAgainAndKeptOnceRead)
{
    const QList<std::pair<ProcessIdentity, QString>> table{{{10, 5}, u"bash"_s}};
    EXPECT_EQ(read(table), QStringList{QString()});
    // A failed read leaves no entry behind. If the empty path were kept, the second pass would
    // return it again and never see the path added below.
    EXPECT_EQ(cache.size(), 0);
    disk.insert(10, u"/usr/bin/bash"_s);
    EXPECT_EQ(read(table), QStringList{u"/usr/bin/bash"_s});
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(reads, (QList<qint32>{10, 10}));
}

TEST_F(PathCache, AnExecIsReadAgainAndEndedProcessesAreDropped)
{
    disk = {{10, u"/usr/bin/bash"_s}, {11, u"/usr/bin/curl"_s}};
    read({{{10, 5}, u"bash"_s}, {{11, 6}, u"curl"_s}});
    reads.clear();
    // Same pid and start, new short name: the program was replaced.
    disk.insert(10, u"/usr/bin/python3.11"_s);
    EXPECT_EQ(read({{{10, 5}, u"python3"_s}}), QStringList{u"/usr/bin/python3.11"_s});
    EXPECT_EQ(reads, QList<qint32>{10});
    EXPECT_EQ(cache.size(), 1);  // 11 ended and is gone
    // A reused pid (new start time) is another process.
    reads.clear();
    // Pid 10 is answered from the cache, so the only read is for pid 11, whose earlier entry must
    // not be served again.
    EXPECT_EQ(read({{{10, 5}, u"python3"_s}, {{11, 9}, u"curl"_s}}),
              (QStringList{u"/usr/bin/python3.11"_s, u"/usr/bin/curl"_s}));
    EXPECT_EQ(reads, QList<qint32>{11});
}

// ---- The source over a /proc tree ----

QByteArray statLine(qint32 pid, const QByteArray& comm, qint32 ppid, qint32 session, quint64 startTicks)
{
    // Follows the field order of /proc/pid/stat: the process group is set to the pid itself, the
    // session is the sixth field and the start time in ticks is the twenty-second. Adding or
    // dropping a filler number would shift the start time.
    return QByteArray::number(pid) + " (" + comm + ") S " + QByteArray::number(ppid) + ' ' + QByteArray::number(pid)
           + ' ' + QByteArray::number(session) + " 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 "
           + QByteArray::number(startTicks) + " 0 0\n";
}

TEST(SystemSource, ReadsTheTreeAndKeepsPathsUntilTheNameChanges)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    ASSERT_TRUE(FixtureFiles::write(root + u"/stat"_s, "btime 1700000000\n"));
    ASSERT_TRUE(FixtureFiles::write(root + u"/300/stat"_s, statLine(300, "bash", 1, 300, 100)));
    ASSERT_TRUE(QFile::link(u"/usr/bin/bash"_s, root + u"/300/exe"_s));
    ASSERT_TRUE(FixtureFiles::write(root + u"/301/stat"_s, statLine(301, "curl", 300, 300, 150)));
    ASSERT_TRUE(QFile::link(u"/usr/bin/curl"_s, root + u"/301/exe"_s));
    ASSERT_TRUE(FixtureFiles::write(root + u"/301/cmdline"_s, QByteArray("curl\0-fsSL\0https://x\0", 21)));
    QDir().mkpath(root + u"/301/fd"_s);
    // The link dangles on purpose: its text has the form the kernel gives for a pipe, and
    // descriptor 1 makes process 301 the writer.
    ASSERT_TRUE(QFile::link(u"pipe:[77]"_s, root + u"/301/fd/1"_s));

    SystemProcessSource source(std::make_shared<ProcTable>(root, 100), UserIdentity::realUserID());
    auto table = source.processes();
    ASSERT_TRUE(table);
    // The checks below go by index, so the rows are put in pid order first.
    std::sort(table->begin(), table->end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    ASSERT_EQ(table->size(), 2);
    // The start is boot time plus ticks at 100 per second, in microseconds: 1700000000 s plus 100
    // ticks is 1700000001 s, and 150 ticks below adds 1.5 s. The third value is the process group,
    // and the last is true here because the session equals the pid.
    EXPECT_EQ(table->at(0), (RunningProcess{300, 1, 300, 1'700'000'001'000'000u, u"/usr/bin/bash"_s, true}));
    EXPECT_EQ(table->at(1), (RunningProcess{301, 300, 301, 1'700'000'001'500'000u, u"/usr/bin/curl"_s, false}));
    EXPECT_EQ(source.arguments(301), (QStringList{u"curl"_s, u"-fsSL"_s, u"https://x"_s}));
    // Process 300 was given no cmdline file, so there is no list to return.
    EXPECT_FALSE(source.arguments(300));
    EXPECT_EQ(source.pipes(301), (StdioPipes{std::nullopt, SystemProcessSource::pipeEnd(77, true)}));

    // The link changes under a steady name: the kept path stands (no read).
    ASSERT_TRUE(QFile::remove(root + u"/301/exe"_s));
    ASSERT_TRUE(QFile::link(u"/usr/bin/wget"_s, root + u"/301/exe"_s));
    // With a cache of its own the copy would read the changed link and report wget.
    SystemProcessSource copy = source;  // shares the cache
    auto again = copy.processes();
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::any_of(again->begin(), again->end(),
                            [](const auto& p) { return p.pid == 301 && p.executablePath == u"/usr/bin/curl"_s; }));
    // After an exec the name changes and the path is read anew.
    ASSERT_TRUE(FixtureFiles::write(root + u"/301/stat"_s, statLine(301, "wget", 300, 300, 150)));
    again = copy.processes();
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::any_of(again->begin(), again->end(),
                            [](const auto& p) { return p.pid == 301 && p.executablePath == u"/usr/bin/wget"_s; }));
}

// ---- The machine's own table ----

TEST(SystemSource, SeesAPipeBetweenTwoProgramsItStarted)
{
    QProcess writer;
    QProcess reader;
    // The pipe must be set up before either process starts, as QProcess connects the channels at
    // launch.
    writer.setStandardOutputProcess(&reader);
    const QString sleep = QStandardPaths::findExecutable(u"sleep"_s);
    ASSERT_FALSE(sleep.isEmpty());
    writer.start(sleep, {u"30"_s});
    reader.start(sleep, {u"31"_s});
    ASSERT_TRUE(writer.waitForStarted());
    ASSERT_TRUE(reader.waitForStarted());

    SystemProcessSource source;
    const auto table = source.processes();
    ASSERT_TRUE(table);
    const auto find = [&](qint64 pid) {
        return std::find_if(table->begin(), table->end(), [pid](const auto& p) { return p.pid == pid; });
    };
    const auto writerRow = find(writer.processId());
    const auto readerRow = find(reader.processId());
    // Both rows must exist before the iterators are dereferenced below.
    ASSERT_NE(writerRow, table->end());
    ASSERT_NE(readerRow, table->end());
    EXPECT_EQ(writerRow->ppid, qint32(QCoreApplication::applicationPid()));
    EXPECT_TRUE(writerRow->executablePath.endsWith(u"/sleep"_s)) << qPrintable(writerRow->executablePath);
    EXPECT_EQ(source.arguments(qint32(writer.processId())), (QStringList{sleep, u"30"_s}));

    const auto writerPipes = source.pipes(qint32(writer.processId()));
    const auto readerPipes = source.pipes(qint32(reader.processId()));
    // The optionals are checked in two steps, because the stdio members can be reached only once
    // both outer values are known to be there.
    ASSERT_TRUE(writerPipes && readerPipes);
    ASSERT_TRUE(writerPipes->stdoutPipe && readerPipes->stdinPipe);
    EXPECT_EQ(writerPipes->stdoutPipe->handle, readerPipes->stdinPipe->peer);

    // Killing both first keeps the waits short, since the sleeps would otherwise run for about
    // half a minute.
    writer.kill();
    reader.kill();
    writer.waitForFinished();
    reader.waitForFinished();
}

} // namespace
