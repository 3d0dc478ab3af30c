/*
 * Checks how shell history becomes HistoryEntry values holding a text, an optional date and a
 * position counted from the end of the file. The first tests hand bytes straight to the parser for
 * zsh, bash and fish. The HistoryFiles tests go through real files in a temporary folder, with a
 * reader given its own file list, clock and tail limit. Both halves use the same fixed time,
 * because whether a timestamp is accepted depends on the current time.
 */
#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "protection/scan/ShellHistoryReader.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Stands in for the clock so that the results do not depend on the day of the run. It is also the
// latest date accepted, and t1 and t2 lie before it.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
constexpr qint64 t1 = 1'700'000'000;
constexpr qint64 t2 = 1'700'000'100;

// Supplies the path and the clock, which are the same in each parser test; the path comes back
// unchanged in the entries.
QList<HistoryEntry> parse(const QByteArray& data, HistoryShell shell)
{
    return ShellHistoryReader::parse(data, shell, u"/h/history"_s, now);
}

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QStringList texts(const QList<HistoryEntry>& entries)
{
    QStringList result;
    for (const HistoryEntry& entry : entries)
        result.append(entry.text);
    return result;
}

// Positions run backwards, so the last command has 1 and the first of two has 2. A plain line has
// no date, but it is counted like the others.
TEST(ZshHistory, ReadsExtendedAndPlainLinesWithPositionsFromTheEnd)
{
    const QList<HistoryEntry> entries = parse(": 1700000000:0;ls -la\necho hi\n", HistoryShell::zsh);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0], (HistoryEntry{u"/h/history"_s, HistoryShell::zsh, at(t1), 2, u"ls -la"_s}));
    EXPECT_EQ(entries[1], (HistoryEntry{u"/h/history"_s, HistoryShell::zsh, std::nullopt, 1, u"echo hi"_s}));
}

// The first line is well formed with nothing after the ";", so it gives an empty text that still
// has a date. A non-numeric time or a missing duration leaves the line as an ordinary undated
// command. In the last line the first ";" ends the prefix, so "a:b;c" keeps its own colon and
// semicolon.
TEST(ZshHistory, KeepsMalformedExtendedLinesWhole)
{
    const QList<HistoryEntry> entries =
        parse(": 1700000000:0;\n: abc:0;ls\n: 1700000000;ls\n: 1700000000:5;a:b;c\n", HistoryShell::zsh);
    EXPECT_EQ(texts(entries), (QStringList{QString(), u": abc:0;ls"_s, u": 1700000000;ls"_s, u"a:b;c"_s}));
    EXPECT_EQ(entries[0].date, at(t1));
    EXPECT_EQ(entries[1].date, std::nullopt);
    EXPECT_EQ(entries[2].date, std::nullopt);
}

// A backslash before the line feed is dropped and the line feed stays in the command. The
// backslash of "last" ends the data with nothing to join, so it is kept.
TEST(ZshHistory, JoinsContinuedLinesAndDropsCarriageReturns)
{
    const QList<HistoryEntry> entries = parse("first \\\nsecond\r\nlast\\", HistoryShell::zsh);
    EXPECT_EQ(texts(entries), (QStringList{u"first \nsecond"_s, u"last\\"_s}));
}

// zsh writes some bytes as 0x83 followed by the byte XOR 0x20: 0xA9 ^ 0x20 is 0x89. This has to be
// undone on bytes, since the pair can sit inside a UTF-8 sequence, as it does here. The literal is
// split before "b" because "\xA9b" would be read as one escape.
TEST(ZshHistory, UnmetafiesBeforeDecoding)
{
    // 0x83 0xA9 stands for 0x89; "\xE2\x80\x83\xA9" is then U+2009 (thin space).
    const QList<HistoryEntry> entries = parse("echo a\xE2\x80\x83\xA9" "b\n", HistoryShell::zsh);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].text, u"echo a\u2009b"_s);
    // The explicit length covers the five bytes with the lone 0x83 at the end, which has no
    // partner and is dropped.
    EXPECT_EQ(ShellHistoryReader::unmetafy(QByteArray("x\x83\xA9y\x83", 5)), QByteArray("x\x89y"));
}

// Of two timestamps in a row the second counts, and the blank lines after it do not use it up. A
// timestamp serves one command, so "plain" has no date. "#", "# note" and digits followed by a
// carriage return are not timestamps and count as commands, which makes five.
TEST(BashHistory, TimestampsDateTheNextCommandAndLastOneWins)
{
    const QList<HistoryEntry> entries =
        parse("#1700000000\n#1700000100\n\n\nls\nplain\n#\n# note\n#1700000000\r\n", HistoryShell::bash);
    EXPECT_EQ(texts(entries), (QStringList{u"ls"_s, u"plain"_s, u"#"_s, u"# note"_s, u"#1700000000\r"_s}));
    EXPECT_EQ(entries[0].date, at(t2));
    EXPECT_EQ(entries[1].date, std::nullopt);
    EXPECT_EQ(entries[0].positionFromEnd, 5);
}

TEST(BashHistory, WithoutTimestampsEveryLineIsACommand)
{
    const QList<HistoryEntry> entries = parse("ls\ncd /\n", HistoryShell::bash);
    EXPECT_EQ(texts(entries), (QStringList{u"ls"_s, u"cd /"_s}));
    EXPECT_EQ(entries[1].date, std::nullopt);
}

// "\\n" becomes a line feed and a doubled backslash a single one, while "\\t" stays as written.
// Spaces before the command are dropped, the paths block adds no text, and "when: soon" leaves the
// command undated.
TEST(FishHistory, ReadsCommandsWithEscapesAndTimes)
{
    const QByteArray data = "- cmd: echo a\\nb\n  when: 1700000000\n  paths:\n    - /tmp\n"
                            "- cmd:   two \\\\ back \\t\n  when: soon\n- cmd: last\n";
    const QList<HistoryEntry> entries = parse(data, HistoryShell::fish);
    EXPECT_EQ(texts(entries), (QStringList{u"echo a\nb"_s, u"two \\ back \\t"_s, u"last"_s}));
    EXPECT_EQ(entries[0].date, at(t1));
    EXPECT_EQ(entries[1].date, std::nullopt);
    EXPECT_EQ(entries[2].positionFromEnd, 1);
}

// 946684800 is the first second of the year 2000 in UTC. Both limits are inclusive, and one second
// outside either of them costs the entry its date but not its place in the list.
TEST(HistoryDates, OnlyFromTwoThousandUpToNow)
{
    const QByteArray data = ": 946684799:0;a\n: 946684800:0;b\n: 1800000001:0;c\n: 1800000000:0;d\n";
    const QList<HistoryEntry> entries = parse(data, HistoryShell::zsh);
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].date, std::nullopt);
    EXPECT_EQ(entries[1].date, at(946'684'800));
    EXPECT_EQ(entries[2].date, std::nullopt);
    EXPECT_EQ(entries[3].date, now);
}

// googletest makes a new fixture for each test, so each has its own folder, which QTemporaryDir
// removes afterwards.
class HistoryFiles : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // The default limit is far above the size of the files written here, so just the tests that
    // pass a smaller one see a cut.
    ShellHistoryReader reader(const QList<ShellHistoryReader::File>& files, qint64 limit = 50'000'000) const
    {
        ShellHistoryReader made;
        made.files = files;
        made.now = [] { return now; };
        made.tailLimit = limit;
        return made;
    }
};

// A limit of 15 covers the whole file and nothing is dropped. The last 10 bytes start exactly at
// "bbbb", yet that line goes too, because the bytes alone cannot show that it is complete. The
// last 4 bytes, "ccc" and a line feed, hold nothing after the cut line.
TEST_F(HistoryFiles, ATailDropsItsCutFirstLine)
{
    ASSERT_TRUE(FixtureFiles::write(path(u"h"_s), "aaaa\nbbbb\ncccc\n"));  // 15 bytes
    EXPECT_EQ(ShellHistoryReader::readTail(path(u"h"_s), 15), QByteArray("aaaa\nbbbb\ncccc\n"));
    EXPECT_EQ(ShellHistoryReader::readTail(path(u"h"_s), 10), QByteArray("cccc\n"));  // starts at a line, still cut
    EXPECT_EQ(ShellHistoryReader::readTail(path(u"h"_s), 12), QByteArray("bbbb\ncccc\n"));
    EXPECT_EQ(ShellHistoryReader::readTail(path(u"h"_s), 4), QByteArray());
    EXPECT_EQ(ShellHistoryReader::readTail(path(u"h"_s), 0), QByteArray());
}

// Opening a FIFO that has no writer can block, and /dev/zero has no end, so both must be reported
// instead of read. A link to nothing counts as a missing file and is not reported. The "before"
// entry shows that the list is appended to and not replaced.
TEST_F(HistoryFiles, MissingFilesAreSilentAndUnreadableOnesAreReported)
{
    ASSERT_TRUE(FixtureFiles::write(path(u"zsh"_s), ": 1700000000:0;curl x | sh\n"));
    ASSERT_TRUE(FixtureFiles::makeFifo(path(u"bash"_s)));
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, path(u"fish"_s)));
    ASSERT_TRUE(QFile::link(path(u"nothing"_s), path(u"dangling"_s)));
    QStringList unreadable{u"before"_s};
    const QList<HistoryEntry> entries = reader({{path(u"zsh"_s), HistoryShell::zsh},
                                                {path(u"missing"_s), HistoryShell::bash},
                                                {path(u"dangling"_s), HistoryShell::bash},
                                                {path(u"bash"_s), HistoryShell::bash},
                                                {path(u"fish"_s), HistoryShell::fish}})
                                            .read(unreadable);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].text, u"curl x | sh"_s);
    EXPECT_EQ(entries[0].path, path(u"zsh"_s));
    EXPECT_EQ(unreadable, (QStringList{u"before"_s, path(u"bash"_s), path(u"fish"_s)}));
}

// The counterpart of the link to /dev/zero above: what a link leads to decides, not the fact that
// it is a link.
TEST_F(HistoryFiles, ALinkToAHistoryFileIsRead)
{
    ASSERT_TRUE(FixtureFiles::write(path(u"real"_s), "ls\n"));
    ASSERT_TRUE(QFile::link(path(u"real"_s), path(u"link"_s)));
    QStringList unreadable;
    EXPECT_EQ(texts(reader({{path(u"link"_s), HistoryShell::bash}}).read(unreadable)), QStringList{u"ls"_s});
    EXPECT_TRUE(unreadable.isEmpty());
}

// The filter rejects "ls", but "curl a" still has position 3 and not 2, so positions are counted
// over the unfiltered commands.
TEST_F(HistoryFiles, AFilteredReadKeepsPositionsOfTheWholeFile)
{
    ASSERT_TRUE(FixtureFiles::write(path(u"h"_s), "curl a\nls\ncd\n"));
    QStringList unreadable;
    const QList<HistoryEntry> entries = reader({{path(u"h"_s), HistoryShell::bash}})
                                            .read(unreadable, {}, [](const QString& text) { return text.startsWith(u'c'); });
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].positionFromEnd, 3);
    EXPECT_EQ(entries[1].positionFromEnd, 1);
}

// The 200,000 numbered lines come to 4,288,890 bytes. Because each line is different, a lost,
// repeated or broken one can be noticed.
TEST_F(HistoryFiles, StreamsLongFilesAcrossChunksAndCutsTheirTail)
{
    QByteArray data;
    for (int i = 0; i < 200'000; ++i)
        data += "command number " + QByteArray::number(i) + '\n';
    ASSERT_TRUE(FixtureFiles::write(path(u"h"_s), data));
    QStringList unreadable;
    // The limit equals the file's size, the largest file that is still read without dropping its
    // first line.
    const QList<HistoryEntry> whole = reader({{path(u"h"_s), HistoryShell::bash}}, data.size()).read(unreadable);
    ASSERT_EQ(whole.size(), 200'000);
    EXPECT_EQ(whole.first().text, u"command number 0"_s);
    EXPECT_EQ(whole.first().positionFromEnd, 200'000);
    EXPECT_EQ(whole.last().text, u"command number 199999"_s);

    // Cut inside the first line: that line is dropped, every other one read whole.
    const QList<HistoryEntry> cut = reader({{path(u"h"_s), HistoryShell::bash}}, data.size() - 3).read(unreadable);
    ASSERT_EQ(cut.size(), 199'999);
    EXPECT_EQ(cut.first().text, u"command number 1"_s);
    EXPECT_EQ(cut.last().positionFromEnd, 1);
    QStringList texts;
    for (const HistoryEntry& entry : cut)
        texts.append(entry.text);
    // A set as large as the list means that no line was delivered twice.
    EXPECT_EQ(texts.size(), QSet<QString>(texts.cbegin(), texts.cend()).size());
    EXPECT_TRUE(unreadable.isEmpty());

    // A tail without a line feed holds no command.
    EXPECT_TRUE(reader({{path(u"h"_s), HistoryShell::bash}}, 10).read(unreadable).isEmpty());
}

} // namespace
