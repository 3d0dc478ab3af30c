#include "clutter/DuplicateFinder.h"
#include "shared/FileHasher.h"
#include "shared/Sha256.h"

#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

const QDateTime kDay = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);

ClutterItem copyAt(const QString& path, quint64 bytes, const QDateTime& created = kDay)
{
    ClutterItem item;
    item.path = path;
    item.name = path.section(u'/', -1);
    item.bytes = bytes;
    item.created = created;
    item.modified = created;
    return item;
}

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
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.path() + u'/' + name;
        EXPECT_TRUE(FixtureFiles::write(path, bytes));
        return path;
    }
    ClutterItem item(const QString& path) const { return copyAt(path, quint64(QFileInfo(path).size())); }

    DuplicateFinder finder()
    {
        DuplicateFinder result;
        result.downloadsPath = m_dir.path() + QStringLiteral("/Downloads");
        result.threads = GetParam();
        result.headDigest = [this](const QString& path) {
            {
                const QMutexLocker lock(&m_mutex);
                m_heads.append(path);
            }
            return FileHasher::headDigest(path);
        };
        result.fullDigest = [this](const QString& path, const std::function<bool()>& cancelled) {
            {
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

TEST_P(DuplicateFinderFiles, HardLinksAreHashedOnceAndStandForTheirFile)
{
    const QString a = write(QStringLiteral("a.bin"), content('a', 200'000));
    const QString link = m_dir.path() + QStringLiteral("/a-link.bin");
    ASSERT_TRUE(FixtureFiles::makeHardLink(a, link));
    const QString b = write(QStringLiteral("b.bin"), content('a', 200'000));

    // Two names of one file and nothing else: no group, nothing read.
    EXPECT_TRUE(finder().groups({item(a), item(link)}, {}, {}).isEmpty());
    EXPECT_TRUE(m_heads.isEmpty());

    const QList<DuplicateGroup> groups = finder().groups({item(a), item(link), item(b)}, {}, {});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(pathsOf(groups[0]).size(), 2);
    EXPECT_TRUE(pathsOf(groups[0]).contains(a));
    EXPECT_TRUE(pathsOf(groups[0]).contains(b));
    EXPECT_FALSE(m_heads.contains(link));
    EXPECT_EQ(m_heads.size(), 2);
}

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
    EXPECT_EQ(m_heads.size(), 3);
    EXPECT_TRUE(m_fulls.isEmpty());  // compared byte for byte, nothing left to digest

    // Digesting every file instead gives the same answer, reading only the two.
    DuplicateFinder digesting = finder();
    digesting.sameContent = {};
    EXPECT_TRUE(digesting.groups({item(a), item(b), item(c)}, {}, {}).isEmpty());
    m_fulls.sort();
    EXPECT_EQ(m_fulls, (QStringList{a, b}));
}

TEST(DuplicateFinderCompare, SplitsWhereContentsDifferAndDropsUnreadableFiles)
{
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/compare-XXXXXX"));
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
    const QList<QList<int>> sets =
        DuplicateFinder::compareContent({a, b, dir.path() + QStringLiteral("/missing"), c, d}, {});
    EXPECT_EQ(sets, (QList<QList<int>>{{0, 3}, {1, 4}}));
    EXPECT_TRUE(DuplicateFinder::compareContent({a, c}, [] { return true; }).isEmpty());
    EXPECT_TRUE(DuplicateFinder::compareContent({a, b}, {}).isEmpty());
}

TEST_P(DuplicateFinderFiles, FindsTrueDuplicatesWithTheirIdAndKeeper)
{
    const QByteArray bytes = content('d', 150'000);
    const QString kept = write(QStringLiteral("Documents/report.pdf"), bytes);
    const QString downloaded = write(QStringLiteral("Downloads/report.pdf"), bytes);
    const QString other = write(QStringLiteral("Desktop/report copy.pdf"), bytes);
    const QString lone = write(QStringLiteral("Desktop/lone.pdf"), content('l', 150'000));
    QDir().mkpath(m_dir.path() + QStringLiteral("/Folder"));
    QList<ClutterItem> items{item(downloaded), item(other), item(kept), item(lone)};
    items[0].created = kDay.addDays(-10);  // earlier, but in Downloads
    items[2].created = kDay.addDays(-1);
    items[1].created = kDay;
    ClutterItem folder = copyAt(m_dir.path() + QStringLiteral("/Folder"), 150'000);
    folder.isDirectory = true;
    items.append(folder);

    const QList<DuplicateGroup> groups = finder().groups(items, {}, {});
    ASSERT_EQ(groups.size(), 1);
    const DuplicateGroup& group = groups[0];
    EXPECT_EQ(group.keeperID, kept);
    EXPECT_EQ(pathsOf(group), (QStringList{kept, other, downloaded}));
    EXPECT_EQ(group.bytes, 150'000u);
    EXPECT_EQ(m_fulls.size(), 1);  // one copy digested for the id
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^150000:[0-9a-f]{64}$")).match(group.id).hasMatch()) << group.id.toStdString();
}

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

INSTANTIATE_TEST_SUITE_P(Threads, DuplicateFinderFiles, ::testing::Values(1, 4));

TEST(FileHasher, HeadDigestGoesOnAfterShortReads)
{
    QByteArray bytes(100'000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    qint64 offset = 0;
    int calls = 0;
    const std::optional<QString> pieces = FileHasher::headDigestOf([&](char* buffer, qint64 most) {
        ++calls;
        const qint64 n = std::min<qint64>({most, 1000, bytes.size() - offset});
        std::memcpy(buffer, bytes.constData() + offset, size_t(n));
        offset += n;
        return n;
    });
    ASSERT_TRUE(pieces.has_value());
    EXPECT_EQ(*pieces, Sha256::hex(QByteArrayView(bytes.constData(), 65'536)));
    EXPECT_EQ(calls, 66);  // 65 full pieces and the 536-byte rest
    EXPECT_FALSE(FileHasher::headDigestOf([](char*, qint64) { return qint64(-1); }).has_value());
    EXPECT_EQ(FileHasher::headDigestOf([](char*, qint64) { return qint64(0); }), Sha256::hex({}));
}

// Fake digests: the finder's own rules, without files.
DuplicateFinder fakeFinder(QStringList* heads = nullptr)
{
    DuplicateFinder finder;
    finder.downloadsPath = QStringLiteral("/home/u/Downloads");
    finder.threads = 1;
    finder.sameContent = {};  // the fake digests decide
    finder.identity = [](const QString&) { return std::optional<QString>(); };
    finder.isSymbolicLink = [](const QString&) { return false; };
    finder.headDigest = [heads](const QString& path) {
        if (heads)
            heads->append(path);
        return std::optional<QString>(path.section(u'/', -2, -2));  // the folder names the content
    };
    finder.fullDigest = [](const QString& path, const std::function<bool()>&) {
        return std::optional<QString>(QString(64, u'0').replace(0, 1, path.section(u'/', -2, -2)));
    };
    return finder;
}

TEST(DuplicateFinder, ReportsProgressEvery25FilesAndForTheLast)
{
    const auto run = [](int files) {
        QList<ClutterItem> items;
        for (int i = 0; i < files; ++i)
            items.append(copyAt(QStringLiteral("/x/s%1/f%2").arg(i % 3).arg(i), 4096));
        QList<std::pair<int, int>> reports;
        fakeFinder().groups(items, {}, [&reports](int done, int total) { reports.append({done, total}); });
        return reports;
    };
    EXPECT_EQ(run(60), (QList<std::pair<int, int>>{{25, 60}, {50, 60}, {60, 60}}));
    EXPECT_EQ(run(25), (QList<std::pair<int, int>>{{25, 25}}));
    EXPECT_EQ(run(3), (QList<std::pair<int, int>>{{3, 3}}));
    EXPECT_TRUE(run(0).isEmpty());
}

TEST(DuplicateFinder, CancellationKeepsTheGroupsCompletedBefore)
{
    const QList<ClutterItem> items{copyAt("/x/big/a", 9000), copyAt("/x/big/b", 9000), copyAt("/x/small/c", 10),
                                   copyAt("/x/small/d", 10)};
    EXPECT_TRUE(fakeFinder().groups(items, [] { return true; }, {}).isEmpty());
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
    const DuplicateGroup group = DuplicateFinder::group(
        QStringLiteral("1:x"), {copyAt("/h/z/a", 1), copyAt("/h/b/a", 1), copyAt("/h/a/a", 1)}, QStringLiteral("/h/D"));
    EXPECT_EQ(pathsOf(group), (QStringList{"/h/a/a", "/h/b/a", "/h/z/a"}));

    const DuplicateGroup three = DuplicateFinder::group(
        QStringLiteral("t"), {copyAt("/h/1/three", 10'000'000), copyAt("/h/2/three", 10'000'000), copyAt("/h/3/three", 10'000'000)},
        QStringLiteral("/h/D"));
    const DuplicateGroup two = DuplicateFinder::group(
        QStringLiteral("w"), {copyAt("/h/1/two", 15'000'000), copyAt("/h/2/two", 15'000'000)}, QStringLiteral("/h/D"));
    const DuplicateGroup beta = DuplicateFinder::group(
        QStringLiteral("b"), {copyAt("/h/1/beta", 15'000'000), copyAt("/h/2/beta", 15'000'000)}, QStringLiteral("/h/D"));
    const QList<DuplicateGroup> shown = DuplicateFinder::inDisplayOrder({two, three, beta});
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].id, QStringLiteral("t"));
    EXPECT_EQ(shown[1].id, QStringLiteral("b"));
    EXPECT_EQ(shown[2].id, QStringLiteral("w"));
}

} // namespace
