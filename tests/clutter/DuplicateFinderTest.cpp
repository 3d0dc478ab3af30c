/*
 * Checks that DuplicateFinder groups files of one content, and no others, and that it picks,
 * orders and reports them as expected. The file tests write real files into a temporary folder,
 * describe them as ClutterItem values and pass these to groups(), which rules out files by head
 * digests before it turns to whole contents. Those steps are replaceable functions on the finder,
 * so fixtures wrap them to count reads, or to cancel or change a file during a comparison. Such
 * tests first make an undisturbed run to count the cancellation checks, then act at a chosen one.
 * Keeper, order and progress rules use invented items without files.
 */
#include "clutter/ClutterScanner.h"
#include "clutter/DuplicateFinder.h"
#include "shared/FileHasher.h"
#include "shared/Sha256.h"

#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <ostream>
#include <tuple>

namespace {

// The default creation time of each item. With equal dates the choice of keeper falls to the
// paths, so tests that don't care about dates still get a fixed order.
const QDateTime kDay = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);

// Builds the item from its arguments alone and never looks at the disk, so a test can describe a
// file that is missing, changed or not a regular file.
ClutterItem copyAt(const QString& path, quint64 bytes, const QDateTime& created = kDay)
{
    ClutterItem item;
    item.path = path;
    item.name = path.section(u'/', -1);
    item.bytes = bytes;  // a full file: its allocation as its length
    item.length = bytes;
    item.created = created;
    item.modified = created;
    return item;
}

// Keeps the group's own order, so comparing the result with a list also checks that the keeper
// comes first.
QStringList pathsOf(const DuplicateGroup& group)
{
    QStringList paths;
    for (const ClutterItem& item : group.items)
        paths.append(item.path);
    return paths;
}

// A finder over real files in a temporary folder that counts the reads it makes.
class DuplicateFinderFiles : public ::testing::TestWithParam<int> {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.path() + u'/' + name;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so needs a
        // function returning void.
        EXPECT_TRUE(FixtureFiles::write(path, bytes));
        return path;
    }
    // The size is read from disk at the time of the call, so the file must be written first. For a
    // symbolic link QFileInfo gives the size of the target.
    ClutterItem item(const QString& path) const { return copyAt(path, quint64(QFileInfo(path).size())); }

    // The hooks note each path and then do the real read. They capture this, so the finder must
    // not outlive the fixture, and the notes of all finders made in one test add up in the same
    // two lists.
    DuplicateFinder finder()
    {
        DuplicateFinder result;
        result.downloadsPath = m_dir.path() + QStringLiteral("/Downloads");
        result.threads = GetParam();
        result.headDigest = [this](const QString& path) {
            {
                // With four threads the hooks can run at the same time, and QStringList is not
                // made for concurrent appends. The lock ends before the digest is read, so the
                // reads themselves may still overlap.
                const QMutexLocker lock(&m_mutex);
                m_heads.append(path);
            }
            return FileHasher::headDigest(path);
        };
        result.fullDigest = [this](const QString& path, const std::function<bool()>& cancelled) {
            {
                // The same mutex as for the heads: one lock guards both lists.
                const QMutexLocker lock(&m_mutex);
                m_fulls.append(path);
            }
            return FileHasher::fullDigest(path, cancelled);
        };
        return result;
    }

    QTemporaryDir m_dir{TestEnvironment::home() + QStringLiteral("/dups-XXXXXX")};
    QMutex m_mutex;
    QStringList m_heads;
    QStringList m_fulls;
};

QByteArray content(char fill, int size)
{
    return QByteArray(size, fill);
}

// Deleting one of two hard links frees no space, so names of one file must count as one copy. Here
// a and its link are one file, and b is a second file with the same content.
TEST_P(DuplicateFinderFiles, HardLinksAreHashedOnceAndStandForTheirFile)
{
    const QString a = write(QStringLiteral("a.bin"), content('a', 200'000));
    const QString link = m_dir.path() + QStringLiteral("/a-link.bin");
    ASSERT_TRUE(FixtureFiles::makeHardLink(a, link));
    const QString b = write(QStringLiteral("b.bin"), content('a', 200'000));

    // Two names of one file and nothing else: no group, nothing read.
    EXPECT_TRUE(finder().groups({item(a), item(link)}, {}, {}).isEmpty());
    // Also the starting point for the count below: the list is never cleared, so the two heads
    // expected later belong to the second call only.
    EXPECT_TRUE(m_heads.isEmpty());

    // The link is listed after a, so a is the name that is read and shown. Three items become two
    // files, two head reads and a group of two.
    const QList<DuplicateGroup> groups = finder().groups({item(a), item(link), item(b)}, {}, {});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(pathsOf(groups[0]).size(), 2);
    EXPECT_TRUE(pathsOf(groups[0]).contains(a));
    EXPECT_TRUE(pathsOf(groups[0]).contains(b));
    EXPECT_FALSE(m_heads.contains(link));
    EXPECT_EQ(m_heads.size(), 2);
}

// The head is the first 65,536 bytes. Byte 10 lies inside it, so c drops out after the head
// digests; byte 299,999 lies far behind it, so a and b can only be told apart by their whole
// content.
TEST_P(DuplicateFinderFiles, EqualHeadsWithDifferentTailsAreNoDuplicates)
{
    QByteArray first = content('h', 300'000);
    QByteArray second = first;
    second[299'999] = 'x';
    QByteArray third = first;
    third[10] = 'x';  // differs in the head: never read in full
    const QString a = write(QStringLiteral("a"), first);
    const QString b = write(QStringLiteral("b"), second);
    const QString c = write(QStringLiteral("c"), third);
    EXPECT_TRUE(finder().groups({item(a), item(b), item(c)}, {}, {}).isEmpty());
    // All three files have the same length, so each head has to be read once before any of them
    // can be ruled out.
    EXPECT_EQ(m_heads.size(), 3);
    EXPECT_TRUE(m_fulls.isEmpty());  // compared byte for byte, nothing left to digest

    // Digesting every file instead gives the same answer, reading only the two.
    DuplicateFinder digesting = finder();
    // With no comparison function set, the finder falls back on fullDigest for the files whose
    // heads agree. That is c's test: its path must not turn up in the list of full reads.
    digesting.sameContent = {};
    EXPECT_TRUE(digesting.groups({item(a), item(b), item(c)}, {}, {}).isEmpty());
    // With four threads the order of the reads is not fixed, so the list is sorted before it is
    // compared.
    m_fulls.sort();
    EXPECT_EQ(m_fulls, (QStringList{a, b}));
}

// The result names files by their index in the list passed in, not by their place among the
// readable ones. The missing path is 2 and the unreadable one 4, so a and c come back as {0, 3},
// and b and d as {1, 5}.
TEST(DuplicateFinderCompare, SplitsWhereContentsDifferAndDropsUnreadableFiles)
{
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/compare-XXXXXX"));
    // The 17 extra bytes make the last read a short one, and the differing byte is the very last
    // of it. A comparison that stopped at whole MiB would put all four files together.
    QByteArray bytes(3 * 1024 * 1024 + 17, 'c');
    QByteArray late = bytes;
    late[late.size() - 1] = 'x';
    const QString a = dir.path() + QStringLiteral("/a");
    const QString b = dir.path() + QStringLiteral("/b");
    const QString c = dir.path() + QStringLiteral("/c");
    const QString d = dir.path() + QStringLiteral("/d");
    ASSERT_TRUE(FixtureFiles::write(a, bytes));
    ASSERT_TRUE(FixtureFiles::write(b, late));
    ASSERT_TRUE(FixtureFiles::write(c, bytes));
    ASSERT_TRUE(FixtureFiles::write(d, late));
    // A path that is gone and one whose every read fails (the kernel refuses reads of a
    // process's memory at address 0) leave the sets.
    const QList<DuplicateFinder::Identical> sets = DuplicateFinder::compareContent(
        {a, b, dir.path() + QStringLiteral("/missing"), c, QStringLiteral("/proc/self/mem"), d}, {});
    EXPECT_EQ(sets, (QList<DuplicateFinder::Identical>{{{0, 3}, Sha256::hex(bytes)}, {{1, 5}, Sha256::hex(late)}}));
    // A comparison cancelled from the start gives no sets at all, even though a and c are equal.
    EXPECT_TRUE(DuplicateFinder::compareContent({a, c}, [] { return true; }).isEmpty());
    // Two files that differ would leave two sets of one, and a set needs at least two files.
    EXPECT_TRUE(DuplicateFinder::compareContent({a, b}, {}).isEmpty());
}

// The indexes 3, 13, up to 63 get the other content, so 7 files are mixed in among 63 equal ones.
// The sets are expected in the order of their first index: 0 for the large one, 3 for the small
// one.
TEST(DuplicateFinderCompare, DigestsFileByFileWhenTooManyToOpenTogether)
{
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/many-XXXXXX"));
    const QByteArray bytes(70'000, 'm');
    QByteArray other = bytes;
    // The last byte, beyond the 65,536-byte head, so a digest that covered the head alone would
    // put all 70 files in one set.
    other[69'999] = 'o';
    QStringList paths;
    for (int i = 0; i < 70; ++i) {
        paths.append(dir.path() + QStringLiteral("/f%1").arg(i));
        ASSERT_TRUE(FixtureFiles::write(paths.last(), i % 10 == 3 ? other : bytes));
    }
    QList<int> same;
    QList<int> odd;
    // Uses the same rule as the loop that wrote the files. Both lists come out in rising order, as
    // the comparison below expects.
    for (int i = 0; i < 70; ++i)
        (i % 10 == 3 ? odd : same).append(i);
    EXPECT_EQ(DuplicateFinder::compareContent(paths, {}),
              (QList<DuplicateFinder::Identical>{{same, Sha256::hex(bytes)}, {odd, Sha256::hex(other)}}));
    EXPECT_TRUE(DuplicateFinder::compareContent(paths, [] { return true; }).isEmpty());
}

// The lone file has the same length as the copies, so only its content keeps it out of the group.
TEST_P(DuplicateFinderFiles, FindsTrueDuplicatesWithTheirIdAndKeeper)
{
    const QByteArray bytes = content('d', 150'000);
    const QString kept = write(QStringLiteral("Documents/report.pdf"), bytes);
    const QString downloaded = write(QStringLiteral("Downloads/report.pdf"), bytes);
    const QString other = write(QStringLiteral("Desktop/report copy.pdf"), bytes);
    const QString lone = write(QStringLiteral("Desktop/lone.pdf"), content('l', 150'000));
    QDir().mkpath(m_dir.path() + QStringLiteral("/Folder"));
    // The keeper is deliberately third in the list, so it can only come first in the group by
    // being chosen.
    QList<ClutterItem> items{item(downloaded), item(other), item(kept), item(lone)};
    items[0].created = kDay.addDays(-10);  // earlier, but in Downloads
    items[2].created = kDay.addDays(-1);
    items[1].created = kDay;
    // Given the same size as the files, so that the directory flag is what has to keep it out.
    ClutterItem folder = copyAt(m_dir.path() + QStringLiteral("/Folder"), 150'000);
    folder.isDirectory = true;
    items.append(folder);

    const QList<DuplicateGroup> groups = finder().groups(items, {}, {});
    ASSERT_EQ(groups.size(), 1);
    const DuplicateGroup& group = groups[0];
    EXPECT_EQ(group.keeperID, kept);
    // The copies outside Downloads come first, the earlier created one leading: kept is from the
    // day before kDay, other from kDay itself. The downloaded copy is the oldest of the three and
    // still goes last.
    EXPECT_EQ(pathsOf(group), (QStringList{kept, other, downloaded}));
    // The size of one copy, not the sum over the group, which would be 450,000.
    EXPECT_EQ(group.bytes, 150'000u);
    // The id's digest comes from the pass that compared the bytes; nothing is read again.
    EXPECT_EQ(group.id, QStringLiteral("150000:") + Sha256::hex(bytes));
    EXPECT_TRUE(m_fulls.isEmpty());
}

// Each pair would match if it were let in: the link leads to the same 70,000 bytes, and two empty
// files have equal content. Once the link and the empty files are dropped, a stands alone, so not
// even its head is read.
TEST_P(DuplicateFinderFiles, LinksFoldersAndEmptyFilesNeverTakePart)
{
    const QString a = write(QStringLiteral("a"), content('z', 70'000));
    const QString symlink = m_dir.path() + QStringLiteral("/a-symlink");
    ASSERT_TRUE(QFile::link(a, symlink));
    const QString empty1 = write(QStringLiteral("e1"), {});
    const QString empty2 = write(QStringLiteral("e2"), {});
    ClutterItem linked = item(a);
    linked.path = symlink;
    EXPECT_TRUE(finder().groups({item(a), linked, copyAt(empty1, 0), copyAt(empty2, 0)}, {}, {}).isEmpty());
    EXPECT_TRUE(m_heads.isEmpty());
}

// The parameter is the thread count that finder() sets. Running on one thread and on four shows
// that the result does not depend on the order in which reads finish.
INSTANTIATE_TEST_SUITE_P(Threads, DuplicateFinderFiles, ::testing::Values(1, 4));

// Three files of one size; the second differs from the others in one byte only.
struct DifferingByteCase {
    const char* label;
    qint64 size;
    qint64 differsAt;  // negative: counted from the end
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// the type. Without it a failing case would be shown as raw bytes instead of its label.
void PrintTo(const DifferingByteCase& c, std::ostream* os)
{
    *os << c.label;
}

class DuplicateFinderOneByte : public ::testing::TestWithParam<std::tuple<DifferingByteCase, int>> {};

TEST_P(DuplicateFinderOneByte, KeepsApartFilesThatDifferInOneByte)
{
    const auto& [test, threads] = GetParam();
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/byte-XXXXXX"));
    QByteArray bytes(qsizetype(test.size), '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131) >> 7);
    QByteArray different = bytes;
    // Turns a negative offset into an index: for size 65,537 and -1 this is 65,536, the first byte
    // behind the head. For 1,048,576 and -65,536 it is 983,040.
    const qsizetype at = qsizetype(test.differsAt < 0 ? test.size + test.differsAt : test.differsAt);
    // XOR with a value other than zero changes the byte whatever it held, so the files are sure to
    // differ here.
    different[at] = char(different[at] ^ 0x5a);
    const QString a = dir.path() + QStringLiteral("/a");
    const QString b = dir.path() + QStringLiteral("/b");
    const QString c = dir.path() + QStringLiteral("/c");
    ASSERT_TRUE(FixtureFiles::write(a, bytes));
    ASSERT_TRUE(FixtureFiles::write(b, different));
    ASSERT_TRUE(FixtureFiles::write(c, bytes));

    DuplicateFinder finder;
    finder.downloadsPath = dir.path() + QStringLiteral("/Downloads");
    finder.threads = threads;
    // The differing file b is listed first, so a finder that measured everything against the first
    // file and gave up on a mismatch would miss the pair a and c.
    const QList<DuplicateGroup> groups =
        finder.groups({copyAt(b, quint64(test.size)), copyAt(a, quint64(test.size)), copyAt(c, quint64(test.size))}, {}, {});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(pathsOf(groups[0]), (QStringList{a, c}));
    EXPECT_EQ(groups[0].id, QString::number(test.size) + u':' + Sha256::hex(bytes));
}

// The places are the edges where a reader working in pieces may skip a byte. "Just before the
// tail" is index 983,039 and "first byte of the tail" 983,040, one on either side of the same
// edge. Each of the nine cases runs with one thread and with four.
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateFinderOneByte,
    ::testing::Combine(
        ::testing::Values(DifferingByteCase{"last byte, size just over the head", 65'537, -1},
                          DifferingByteCase{"last byte, two heads", 131'072, -1},
                          DifferingByteCase{"last byte, one piece and one byte", 131'073, -1},
                          DifferingByteCase{"last byte, 1 MiB", 1'048'576, -1},
                          DifferingByteCase{"last byte, 3 MiB and 17 bytes", 3 * 1'048'576 + 17, -1},
                          DifferingByteCase{"first byte past the head", 200'000, 65'536},
                          DifferingByteCase{"just before the tail", 1'048'576, 1'048'576 - 65'537},
                          DifferingByteCase{"first byte of the tail", 1'048'576, -65'536},
                          DifferingByteCase{"a piece boundary in the middle", 2'000'000, 131'072}),
        ::testing::Values(1, 4)));

// Runs the finder over three copies of one content (plus a set before them) with a hook
// in the comparison: `during` is called at one of the cancellation checks the comparison
// of the copies makes, a given share of the way through it.
class DuplicateFinderDuringRead : public ::testing::Test {
protected:
    // Long enough that a comparison takes many reads and so asks about cancellation several times;
    // the 5 extra bytes leave a short piece at the end.
    static constexpr qint64 kSize = 3 * 1'048'576 + 5;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_content = QByteArray(qsizetype(kSize), '\0');
        // The term i >> 12 makes each 4096-byte block differ from the one before it, so bytes
        // taken from the neighbouring block would change the digest.
        for (qsizetype i = 0; i < m_content.size(); ++i)
            m_content[i] = char(i * 7 + (i >> 12));
        for (const char* name : {"a", "b", "c"}) {
            m_copies.append(m_dir.path() + u'/' + QLatin1String(name));
            ASSERT_TRUE(FixtureFiles::write(m_copies.last(), m_content));
            // An old modification time, so that a write in the same clock tick still shows.
            QFile file(m_copies.last());
            // setFileTime needs an open file, and ReadWrite, unlike WriteOnly alone, does not
            // empty it.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-2), QFileDevice::FileModificationTime));
        }
        m_early = {m_dir.path() + QStringLiteral("/early1"), m_dir.path() + QStringLiteral("/early2")};
        for (const QString& path : std::as_const(m_early))
            ASSERT_TRUE(FixtureFiles::write(path, QByteArray(100'000, 'e')));
    }

    // The early pair is listed ahead of the copies, so its group is complete by the time a hook on
    // the copies fires. The cancellation test relies on this order.
    QList<ClutterItem> items() const
    {
        QList<ClutterItem> list;
        for (const QString& path : m_early)
            list.append(copyAt(path, 100'000));
        for (const QString& path : m_copies)
            list.append(copyAt(path, quint64(kSize)));
        return list;
    }

    // How many cancellation checks the comparison of the copies makes when nothing happens.
    int checksOfAFullComparison()
    {
        // A trial run whose hook only counts. The tests pick a check by its number from this
        // count, which works because the real run makes the same checks up to the moment it is
        // disturbed.
        int checks = 0;
        DuplicateFinder finder = hooked([&checks] {
            ++checks;
            return false;
        });
        // Undisturbed, both the early pair and the copies form a group. Were the comparison to end
        // early here, the count would be too low.
        EXPECT_EQ(finder.groups(items(), {}, {}).size(), 2);
        return checks;
    }

    // A finder whose comparison of the copies calls `check` at each cancellation check
    // (and stops when it answers true); other sets are compared plainly.
    DuplicateFinder hooked(std::function<bool()> check)
    {
        DuplicateFinder finder;
        finder.downloadsPath = m_dir.path() + QStringLiteral("/Downloads");
        // On one thread the number and order of checks stay the same from run to run, and the
        // plain members that the hook changes need no lock.
        finder.threads = 1;
        const QStringList copies = m_copies;
        finder.sameContent = [copies, check, this](const QStringList& paths, const std::function<bool()>& cancelled) {
            // The finder calls this once for each set it compares. The set with the first copy in
            // it is the one to hook; the early pair must not use up any of the counted checks.
            if (!paths.contains(copies.first()))
                return DuplicateFinder::compareContent(paths, cancelled);
            QList<DuplicateFinder::Identical> result = DuplicateFinder::compareContent(paths, [&] {
                // The flag is set inside check(), which runs after this line. The check that gives
                // the stop is therefore not counted, only those that follow it.
                if (m_stopped)
                    ++m_checksAfterStop;
                // check() has to come first: behind a cancelled() that answers true it would be
                // skipped, and its count would no longer match the trial run.
                return check() || cancelled();
            });
            // Lets a test tell that the copies really reached the comparison.
            m_comparedCopies = true;
            return result;
        };
        return finder;
    }

    QTemporaryDir m_dir{TestEnvironment::home() + QStringLiteral("/during-XXXXXX")};
    QByteArray m_content;
    QStringList m_copies;
    QStringList m_early;
    bool m_stopped = false;
    int m_checksAfterStop = 0;
    bool m_comparedCopies = false;
};

// Where in the comparison something happens: a share of its cancellation checks.
struct ShareCase {
    const char* label;
    double share;  // 0: at the first check; 1: at the last
};

void PrintTo(const ShareCase& c, std::ostream* os)
{
    *os << c.label;
}

const auto kShares = ::testing::Values(ShareCase{"at the first check, before any piece", 0.0},
                                       ShareCase{"a third of the way", 1.0 / 3}, ShareCase{"two thirds of the way", 2.0 / 3},
                                       ShareCase{"at the last check", 1.0});

// Gives a check number counted from 1. With 11 checks the shares 0, 1/3, 2/3 and 1 give 1, 4, 7
// and 11, so the result stays within the range for shares from 0 to 1.
int checkAt(double share, int checks)
{
    return 1 + int(share * double(checks - 1));
}

class CancellationMidRead : public DuplicateFinderDuringRead, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(CancellationMidRead, StopsAtOnceAndKeepsOnlyTheGroupsCompletedBefore)
{
    const int checks = checksOfAFullComparison();
    // With four checks the four shares land on 1, 2, 3 and 4. With fewer, two of the cases would
    // stop at the same check.
    ASSERT_GE(checks, 4);
    const int stopAt = checkAt(GetParam().share, checks);
    int asked = 0;
    std::atomic<bool> cancel{false};
    DuplicateFinder finder = hooked([&] {
        if (++asked == stopAt) {
            // The finder's own cancellation callback reads this flag, so the run stays cancelled
            // after the comparison has returned. Answering true below ends the comparison itself.
            cancel = true;
            m_stopped = true;
            return true;
        }
        return false;
    });
    const QList<DuplicateGroup> groups = finder.groups(items(), [&cancel] { return cancel.load(); }, {});
    // If the copies had never been compared, the early pair would still be the only group and the
    // checks below would pass without showing anything.
    ASSERT_TRUE(m_comparedCopies);
    // The set compared before stays; the copies, whose comparison was cut short, form no group.
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(pathsOf(groups[0]), m_early);
    EXPECT_EQ(m_checksAfterStop, 0);  // nothing more was read after the answer
}

INSTANTIATE_TEST_SUITE_P(Shares, CancellationMidRead, kShares);

// A change made to one copy while the copies are compared; the copies left unchanged
// still form a group, with the digest of the content they hold.
struct ChangeCase {
    const char* label;
    // Case 0 matters because the id must still carry the digest of the old content, although the
    // file that digest would be taken from has changed.
    int copy;  // which copy changes: 0 is the first, whose bytes the digest is made of
    // Gets the path of the copy and the content it was written with, and tells whether the change
    // succeeded.
    std::function<bool(const QString& path, const QByteArray& content)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.label;
}

// Each kind of change is combined with each moment, from before the first piece to the last check,
// since a change to bytes already read has to be noticed as well as one to bytes still to come.
class ChangeMidRead : public DuplicateFinderDuringRead,
                      public ::testing::WithParamInterface<std::tuple<ChangeCase, ShareCase>> {};

TEST_P(ChangeMidRead, LeavesTheChangedFileOut)
{
    const auto& [test, when] = GetParam();
    const int checks = checksOfAFullComparison();
    const int changeAt = checkAt(when.share, checks);
    int asked = 0;
    bool changed = false;
    DuplicateFinder finder = hooked([&] {
        // Stays false both when the change fails and when this check is never reached; the
        // assertion after the run catches either.
        if (++asked == changeAt)
            changed = test.change(m_copies.at(test.copy), m_content);
        return false;
    });
    const QList<DuplicateGroup> groups = finder.groups(items(), {}, {});
    ASSERT_TRUE(changed);
    ASSERT_EQ(groups.size(), 2);
    QStringList unchanged = m_copies;
    unchanged.removeAt(test.copy);
    // Finds the copies' group by looking for an early path, so the test does not depend on the
    // order in which groups are returned.
    const DuplicateGroup& copies = pathsOf(groups[0]).contains(m_early.first()) ? groups[1] : groups[0];
    EXPECT_EQ(pathsOf(copies), unchanged);
    EXPECT_EQ(copies.id, QString::number(kSize) + u':' + Sha256::hex(m_content));
}

// Opening with ReadWrite starts at byte 0 without emptying the file, so one byte is overwritten
// and the length stays. XOR with 1 makes sure the new byte is a different one.
bool rewriteFirstByte(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.write(QByteArray(1, char(content.at(0) ^ 1))) == 1;
}

// The content and length end up as they were, so comparing bytes cannot reveal this write. What
// moves is the modification time, which SetUp put two days back; the file is expected to be left
// out all the same.
bool rewriteSameBytes(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.write(content.left(4096)) == 4096;
}

// The original bytes stay in place and the length grows by 4, so a reader that stopped at the
// expected length would see no difference.
bool appendBytes(const QString& path, const QByteArray&)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write("tail") == 4;
}

bool replaceBySameContent(const QString& path, const QByteArray& content)
{
    const QString other = path + QStringLiteral(".new");
    // The old file goes first because QFile::rename does not overwrite an existing one. Afterwards
    // the path leads to a different file with equal bytes, while a handle opened earlier still
    // reads the removed one.
    return FixtureFiles::write(other, content) && QFile::remove(path) && QFile::rename(other, path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeMidRead,
    ::testing::Combine(::testing::Values(ChangeCase{"a byte rewritten", 1, rewriteFirstByte},
                                         ChangeCase{"the first copy rewritten", 0, rewriteFirstByte},
                                         ChangeCase{"the same bytes written again", 2, rewriteSameBytes},
                                         ChangeCase{"bytes appended", 1, appendBytes},
                                         ChangeCase{"truncated", 2,
                                                    [](const QString& path, const QByteArray&) {
                                                        // Cuts the copy to its first 4096 bytes, which still
                                                        // match, so the change shows in the length and in
                                                        // reads past that point.
                                                        return QFile::resize(path, 4096);
                                                    }},
                                         ChangeCase{"replaced by a new file of the same content", 1, replaceBySameContent}),
                       kShares));

// Copies that cannot be read are left out, wherever they stand in the list, and the
// readable copies still form their group.
struct UnreadableCase {
    const char* label;
    // Makes the unreadable item at the path (which holds a readable copy) and gives its path.
    std::function<QString(const QString& path)> make;
};

void PrintTo(const UnreadableCase& c, std::ostream* os)
{
    *os << c.label;
}

// The second parameter is the index at which the unreadable item goes into the list.
class DuplicateFinderUnreadable : public ::testing::TestWithParam<std::tuple<UnreadableCase, int>> {};

TEST_P(DuplicateFinderUnreadable, LeavesTheFileOutAndGroupsTheRest)
{
    const auto& [test, position] = GetParam();
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/unreadable-XXXXXX"));
    const QByteArray bytes(2 * 1'048'576 + 3, 'u');
    QStringList readable;
    for (const char* name : {"a", "b", "c"}) {
        readable.append(dir.path() + u'/' + QLatin1String(name));
        ASSERT_TRUE(FixtureFiles::write(readable.last(), bytes));
    }
    const QString odd = dir.path() + QStringLiteral("/odd");
    ASSERT_TRUE(FixtureFiles::write(odd, bytes));
    const QString unreadable = test.make(odd);
    QList<ClutterItem> items;
    for (const QString& path : std::as_const(readable))
        items.append(copyAt(path, quint64(bytes.size())));
    // Index 0 puts it ahead of all readable copies, index 2 between b and c. It claims their
    // length whatever is at the path now, so its size alone does not rule it out.
    items.insert(position, copyAt(unreadable, quint64(bytes.size())));

    DuplicateFinder finder;
    finder.downloadsPath = dir.path() + QStringLiteral("/Downloads");
    finder.threads = 1;  // so that the reads run on this thread, without root's override
    // Lives to the end of the test and so covers the reads below. Root may read a file whatever
    // its mode, so without this the case with mode 0 would find a fourth copy when run as root.
    FixtureFiles::NoAccessOverride asAUser;
    const QList<DuplicateGroup> groups = finder.groups(items, {}, {});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(pathsOf(groups[0]), readable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateFinderUnreadable,
    ::testing::Combine(
        ::testing::Values(
            UnreadableCase{"no permission to read",
                           [](const QString& path) {
                               EXPECT_TRUE(FixtureFiles::setMode(path, 0));
                               return path;
                           }},
            UnreadableCase{"gone since the scan",
                           [](const QString& path) {
                               EXPECT_TRUE(QFile::remove(path));
                               return path;
                           }},
            UnreadableCase{"a pipe in its place",
                           [](const QString& path) {
                               // Opening a pipe for reading normally waits until someone opens it
                               // for writing. Nobody does here, so a finder that opened it like a
                               // regular file would hang the test.
                               EXPECT_TRUE(QFile::remove(path));
                               EXPECT_TRUE(FixtureFiles::makeFifo(path));
                               return path;
                           }},
            UnreadableCase{"every read fails", [](const QString&) { return QStringLiteral("/proc/self/mem"); }}),
        ::testing::Values(0, 2)));

// A read may return less than was asked for, so the digest has to go on until the head is full or
// the data ends. This source gives at most 1000 bytes a call and keeps its position in offset
// between calls.
TEST(FileHasher, HeadDigestGoesOnAfterShortReads)
{
    QByteArray bytes(100'000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    qint64 offset = 0;
    int calls = 0;
    const std::optional<QString> pieces = FileHasher::headDigestOf([&](char* buffer, qint64 most) {
        ++calls;
        // The bound by most matters at the end: after 65,000 bytes only 536 are missing from the
        // head, and a full 1000 could overrun the buffer.
        const qint64 n = std::min<qint64>({most, 1000, bytes.size() - offset});
        std::memcpy(buffer, bytes.constData() + offset, size_t(n));
        offset += n;
        return n;
    });
    ASSERT_TRUE(pieces.has_value());
    EXPECT_EQ(*pieces, Sha256::hex(QByteArrayView(bytes.constData(), 65'536)));
    EXPECT_EQ(calls, 66);  // 65 full pieces and the 536-byte rest
    // A negative count is an error and gives no digest. A count of 0 is the end of the data, so a
    // source that ends at once gives the digest of no bytes, as the next line checks.
    EXPECT_FALSE(FileHasher::headDigestOf([](char*, qint64) { return qint64(-1); }).has_value());
    EXPECT_EQ(FileHasher::headDigestOf([](char*, qint64) { return qint64(0); }), Sha256::hex({}));
}

// Copies of one content that take different room on disk: the walk reads each file's
// allocated size, and the finder still finds every copy, each keeping its own size.
enum class Room { full, sparse, reservedBeyondEnd };

struct RoomFile {
    const char* name;
    qsizetype length;  // the first `length` bytes of one content
    Room room;
};

struct RoomCase {
    const char* label;
    QList<RoomFile> files;
    // Checked against the sizes the scan finds, so a file system that allocates differently stops
    // the test rather than letting it pass for the wrong reason.
    bool equalRoom;           // whether every file takes the same allocated size
    QStringList grouped;      // the names of the one group expected, by name; none: no group
};

void PrintTo(const RoomCase& c, std::ostream* os)
{
    *os << c.label;
}

constexpr qsizetype kRoomLength = 600'000;  // not a whole number of blocks

// Bytes that are never zero but for a run over whole blocks, which a sparse copy leaves
// as a hole.
QByteArray roomContent(qsizetype length)
{
    QByteArray bytes(length, '\0');
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = char(1 + (i * 131 + (i >> 12)) % 251);
    // The run goes from byte 196,608 to 458,752, both multiples of 4096, so a hole can cover it in
    // whole blocks. The two minimums keep the fill inside shorter contents.
    std::fill(bytes.begin() + std::min<qsizetype>(length, 192 * 1024), bytes.begin() + std::min<qsizetype>(length, 448 * 1024), '\0');
    return bytes;
}

class DuplicateFinderRoom : public ::testing::TestWithParam<RoomCase> {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QTemporaryDir m_dir{TestEnvironment::home() + QStringLiteral("/room-XXXXXX")};
};

TEST_P(DuplicateFinderRoom, FindsEveryCopyWhateverRoomItTakes)
{
    const RoomCase& test = GetParam();
    const QString folder = m_dir.path() + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(folder));
    // All files are prefixes of this one content. With 4096-byte blocks, 600,000 and 600,100 bytes
    // both need 147 blocks, or 602,112 bytes: equal room for different lengths, as the last case
    // needs.
    const QByteArray longest = roomContent(kRoomLength + 100);
    for (const RoomFile& file : test.files) {
        const QString path = folder + u'/' + QString::fromLatin1(file.name);
        const QByteArray bytes = longest.left(file.length);
        if (file.room == Room::sparse) {
            ASSERT_TRUE(FixtureFiles::writeSparse(path, bytes));
        } else {
            ASSERT_TRUE(FixtureFiles::write(path, bytes));
            if (file.room == Room::reservedBeyondEnd) {
                // The file keeps its length and content and takes more room on disk, so its
                // allocated size alone would set it apart from its copy.
                ASSERT_TRUE(FixtureFiles::reserveBeyondEnd(path, 64 * 1024));
            }
        }
    }

    // The items as the duplicate scan lists them.
    ClutterScanner scanner;
    scanner.largeRoots = {folder};
    scanner.downloadsPath = m_dir.path() + QStringLiteral("/Downloads");
    // Low enough that size does not keep any of the test files out of the scan.
    scanner.minimumBytes = 1;
    // Answers with empty metadata, so the items do not depend on what the system knows about the
    // files.
    scanner.metadata = [](const QString&) { return ClutterMetadata{}; };
    scanner.threads = 1;
    const QList<ClutterItem> items = scanner.scanLarge({}, {}).items;
    ASSERT_EQ(items.size(), test.files.size());
    QHash<QString, ClutterItem> scanned;
    // A set keeps each allocated size once, so a single entry means that all files take equal
    // room.
    QSet<quint64> rooms;
    for (const ClutterItem& item : items) {
        scanned.insert(item.path, item);
        rooms.insert(item.bytes);
        EXPECT_EQ(item.bytes, FixtureFiles::allocatedBytes(item.path)) << item.name.toStdString();
    }
    // The fixture takes the room the case says, or it shows nothing.
    ASSERT_EQ(rooms.size() == 1, test.equalRoom) << "the file system gave other allocations";

    DuplicateFinder comparing;
    comparing.downloadsPath = scanner.downloadsPath;
    comparing.threads = 1;
    DuplicateFinder digesting = comparing;
    // Without a comparison function the files go through full digests instead, and both ways have
    // to give the same groups.
    digesting.sameContent = {};
    for (const DuplicateFinder& finder : {comparing, digesting}) {
        // The loop body runs twice, and the trace tells in a failure message which of the two ways
        // it was.
        SCOPED_TRACE(finder.sameContent ? "compared side by side" : "digested one by one");
        const QList<DuplicateGroup> groups = finder.groups(items, {}, {});
        if (test.grouped.isEmpty()) {
            EXPECT_TRUE(groups.isEmpty());
            continue;
        }
        ASSERT_EQ(groups.size(), 1);
        const DuplicateGroup& group = groups.first();
        QStringList names;
        for (const ClutterItem& copy : group.items) {
            names.append(copy.name);
            // Each copy as the walk read it: its own allocated size.
            EXPECT_EQ(copy, scanned.value(copy.path)) << copy.name.toStdString();
        }
        // The group's order depends on which copy is kept, and that is not the point here, so the
        // names are sorted before the comparison.
        names.sort();
        EXPECT_EQ(names, test.grouped);
        const std::optional<ClutterItem> kept = group.keeper();
        ASSERT_TRUE(kept.has_value());
        // The group's size is the room its keeper takes, which may differ from the other copies'.
        // The id below starts with the length instead, which all copies share.
        EXPECT_EQ(group.bytes, kept->bytes);
        // Named by the content, whichever copy came first.
        EXPECT_EQ(group.id, QString::number(kRoomLength) + u':' + Sha256::hex(longest.left(kRoomLength)));
    }
}

// In the first four cases the lengths agree whatever room the files take. The last turns this
// round: equal room, but 100 bytes more in one file, and no group. Grouping by allocated size
// would get four of the five wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateFinderRoom,
    ::testing::Values(
        RoomCase{"same content, equal allocated sizes",
                 {{"a.bin", kRoomLength, Room::full}, {"b.bin", kRoomLength, Room::full}, {"c.bin", kRoomLength, Room::full}},
                 true,
                 {"a.bin", "b.bin", "c.bin"}},
        RoomCase{"same content, one copy sparse",
                 {{"a.bin", kRoomLength, Room::full}, {"b.bin", kRoomLength, Room::full}, {"c.bin", kRoomLength, Room::sparse}},
                 false,
                 {"a.bin", "b.bin", "c.bin"}},
        RoomCase{"same content, a copy with an extra block",
                 {{"a.bin", kRoomLength, Room::full}, {"b.bin", kRoomLength, Room::reservedBeyondEnd}},
                 false,
                 {"a.bin", "b.bin"}},
        RoomCase{"same content, no two copies in equal room",
                 {{"a.bin", kRoomLength, Room::sparse}, {"b.bin", kRoomLength, Room::reservedBeyondEnd}, {"c.bin", kRoomLength, Room::full}},
                 false,
                 {"a.bin", "b.bin", "c.bin"}},
        RoomCase{"different content of equal allocated size",
                 {{"a.bin", kRoomLength, Room::full}, {"b.bin", kRoomLength + 100, Room::full}},
                 true,
                 {}}));

// A group frees what its other copies take, each its own room: a sparse copy frees less
// than the keeper's size, a copy beside a sparse keeper more.
TEST(DuplicateFinder, DisplayOrderCountsWhatEachOtherCopyTakes)
{
    const QString downloads = QStringLiteral("/h/Downloads");
    // Keeper: the earlier created copy.
    const DuplicateGroup sparseOther = DuplicateFinder::group(
        QStringLiteral("s"), {copyAt("/h/1/s", 10'000'000, kDay), copyAt("/h/2/s", 1'000'000, kDay.addDays(1))}, downloads);
    // The keeper takes only 1,000,000, so sorting by the group's own size would put this one last.
    // Removing its other copy frees 10,000,000, which puts it first.
    const DuplicateGroup sparseKeeper = DuplicateFinder::group(
        QStringLiteral("k"), {copyAt("/h/1/k", 1'000'000, kDay), copyAt("/h/2/k", 10'000'000, kDay.addDays(1))}, downloads);
    const DuplicateGroup even = DuplicateFinder::group(
        QStringLiteral("e"), {copyAt("/h/1/e", 5'000'000, kDay), copyAt("/h/2/e", 5'000'000, kDay.addDays(1))}, downloads);
    ASSERT_EQ(sparseOther.keeperID, QStringLiteral("/h/1/s"));
    ASSERT_EQ(sparseKeeper.keeperID, QStringLiteral("/h/1/k"));
    // The groups go in as s, e, k, the exact reverse of what is expected, so leaving them in place
    // would fail.
    QStringList order;
    for (const DuplicateGroup& group : DuplicateFinder::inDisplayOrder({sparseOther, even, sparseKeeper}))
        order.append(group.id);
    // Frees 10,000,000, then 5,000,000, then 1,000,000.
    EXPECT_EQ(order, (QStringList{"k", "e", "s"}));
}

// Fake digests: the finder's own rules, without files.
DuplicateFinder fakeFinder(QStringList* heads = nullptr)
{
    // Nothing here touches the disk: every question the finder would ask about a file is answered
    // from its path. If a list is passed for the heads, it must outlive the finder, which keeps
    // the pointer.
    DuplicateFinder finder;
    finder.downloadsPath = QStringLiteral("/home/u/Downloads");
    finder.threads = 1;
    finder.sameContent = {};  // the fake digests decide
    // No identity is known for any path, so no two items are taken for names of one file.
    finder.identity = [](const QString&) { return std::optional<QString>(); };
    finder.isSymbolicLink = [](const QString&) { return false; };
    // The second part from the end of the path is the digest: "/x/big/a" gives "big", so all files
    // in one folder count as equal.
    finder.headDigest = [heads](const QString& path) {
        if (heads)
            heads->append(path);
        return std::optional<QString>(path.section(u'/', -2, -2));  // the folder names the content
    };
    finder.fullDigest = [](const QString& path, const std::function<bool()>&) {
        // Puts the folder's name in place of the first of 64 zeros, so it agrees with the head
        // digest: files of one folder match, and files of different folders do not.
        return std::optional<QString>(QString(64, u'0').replace(0, 1, path.section(u'/', -2, -2)));
    };
    return finder;
}

TEST(DuplicateFinder, ReportsProgressEvery25FilesAndForTheLast)
{
    // All items have one size and so all are looked at, spread over three contents. That makes the
    // total equal to the number of files passed in.
    const auto run = [](int files) {
        QList<ClutterItem> items;
        for (int i = 0; i < files; ++i)
            items.append(copyAt(QStringLiteral("/x/s%1/f%2").arg(i % 3).arg(i), 4096));
        QList<std::pair<int, int>> reports;
        fakeFinder().groups(items, {}, [&reports](int done, int total) { reports.append({done, total}); });
        return reports;
    };
    EXPECT_EQ(run(60), (QList<std::pair<int, int>>{{25, 60}, {50, 60}, {60, 60}}));
    // Here the 25th file is also the last, and it must be reported once, not twice.
    EXPECT_EQ(run(25), (QList<std::pair<int, int>>{{25, 25}}));
    // Three files with three contents form no group, yet the progress still reaches the total.
    EXPECT_EQ(run(3), (QList<std::pair<int, int>>{{3, 3}}));
    EXPECT_TRUE(run(0).isEmpty());
}

TEST(DuplicateFinder, CancellationKeepsTheGroupsCompletedBefore)
{
    // Two sizes make two sets, and the larger files are listed first, so theirs is the group that
    // can be complete before the stop.
    const QList<ClutterItem> items{copyAt("/x/big/a", 9000), copyAt("/x/big/b", 9000), copyAt("/x/small/c", 10),
                                   copyAt("/x/small/d", 10)};
    EXPECT_TRUE(fakeFinder().groups(items, [] { return true; }, {}).isEmpty());
    // Answers no five times and yes from the sixth question on, which is late enough for the first
    // set and too early for the second.
    int asked = 0;
    // Asked before the first set and before each of its two files: the second set stops.
    const QList<DuplicateGroup> groups = fakeFinder().groups(items, [&asked] { return ++asked > 5; }, {});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].bytes, 9000u);
}

struct KeeperCase {
    const char* label;
    QList<ClutterItem> copies;
    const char* downloads;
    const char* expected;
};

void PrintTo(const KeeperCase& c, std::ostream* os)
{
    *os << c.label;
}

class Keeper : public ::testing::TestWithParam<KeeperCase> {};

TEST_P(Keeper, PicksTheCopyToKeep)
{
    EXPECT_EQ(DuplicateFinder::keeper(GetParam().copies, QString::fromUtf8(GetParam().downloads)).path,
              QString::fromUtf8(GetParam().expected));
}

// The rules apply in turn: outside Downloads, earlier creation, shorter path, text order. In each
// case the expected copy stands second, so taking the first would fail. "/h/Downloads2" is outside
// although its path starts with the same text; a bare prefix test would let the earlier copy win.
// In the last case "B" comes before "b" by character code.
INSTANTIATE_TEST_SUITE_P(
    Cases, Keeper,
    ::testing::Values(
        KeeperCase{"outside Downloads beats an earlier copy inside",
                   {copyAt("/h/Downloads/a", 1, kDay.addDays(-5)), copyAt("/h/Docs/a", 1, kDay)}, "/h/Downloads",
                   "/h/Docs/a"},
        KeeperCase{"a sibling named like Downloads is outside",
                   {copyAt("/h/Downloads/a", 1, kDay), copyAt("/h/Downloads2/a", 1, kDay.addDays(1))}, "/h/Downloads",
                   "/h/Downloads2/a"},
        KeeperCase{"a trailing slash changes nothing",
                   {copyAt("/h/Downloads/a", 1, kDay), copyAt("/h/Docs/a", 1, kDay.addDays(1))}, "/h/Downloads/",
                   "/h/Docs/a"},
        KeeperCase{"the earlier creation wins", {copyAt("/h/b/a", 1, kDay), copyAt("/h/c/a", 1, kDay.addDays(-1))},
                   "/h/Downloads", "/h/c/a"},
        KeeperCase{"then the shorter path", {copyAt("/h/long/a", 1, kDay), copyAt("/h/s/a", 1, kDay)}, "/h/Downloads",
                   "/h/s/a"},
        KeeperCase{"then the first in text order", {copyAt("/h/b/a", 1, kDay), copyAt("/h/B/a", 1, kDay)},
                   "/h/Downloads", "/h/B/a"}));

TEST(DuplicateFinder, GroupsListTheKeeperFirstAndAreShownByFreeableSize)
{
    // Dates and path lengths are equal, so text order decides, and the copies are passed in the
    // reverse of it.
    const DuplicateGroup group = DuplicateFinder::group(
        QStringLiteral("1:x"), {copyAt("/h/z/a", 1), copyAt("/h/b/a", 1), copyAt("/h/a/a", 1)}, QStringLiteral("/h/D"));
    EXPECT_EQ(pathsOf(group), (QStringList{"/h/a/a", "/h/b/a", "/h/z/a"}));

    // Each copy is smaller than those of the next two groups, but removing two of the three frees
    // 20,000,000 against their 15,000,000, so this group is shown first.
    const DuplicateGroup three = DuplicateFinder::group(
        QStringLiteral("t"), {copyAt("/h/1/three", 10'000'000), copyAt("/h/2/three", 10'000'000), copyAt("/h/3/three", 10'000'000)},
        QStringLiteral("/h/D"));
    const DuplicateGroup two = DuplicateFinder::group(
        QStringLiteral("w"), {copyAt("/h/1/two", 15'000'000), copyAt("/h/2/two", 15'000'000)}, QStringLiteral("/h/D"));
    // Frees as much as the group before it. The tie goes to this one, although it is passed in
    // later, as both its id and its paths come first in text order.
    const DuplicateGroup beta = DuplicateFinder::group(
        QStringLiteral("b"), {copyAt("/h/1/beta", 15'000'000), copyAt("/h/2/beta", 15'000'000)}, QStringLiteral("/h/D"));
    const QList<DuplicateGroup> shown = DuplicateFinder::inDisplayOrder({two, three, beta});
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].id, QStringLiteral("t"));
    EXPECT_EQ(shown[1].id, QStringLiteral("b"));
    EXPECT_EQ(shown[2].id, QStringLiteral("w"));
}

} // namespace
