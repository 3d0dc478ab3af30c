/*
 * Scans folders on the real disk with DiskAnalyzer and checks the tree that comes back: sizes,
 * names, kinds, and which folders count as listed. A typical test writes files into the fixture's
 * temporary folder, scans it, finds an entry by name under the root and passes that entry's index
 * on to reach the next level down. Expected sizes come from asking the file system what the same
 * files occupy, not from the lengths written, so block rounding does not disturb them. Two bodies
 * run over parameters, one with different thread settings and one with paths that cannot be
 * listed. The last test also changes a scanned tree by removing entries from it.
 */
#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "disk/DiskTree.h"
#include "platform/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Kind = DiskTree::Kind;

class DiskAnalyzerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString at(const QString& relative) const { return dir.path() + u'/' + relative; }
    // The assertion returns from this helper alone: a failed write marks the test as failed, yet
    // the lines after the call still run.
    void file(const QString& relative, qint64 size) { ASSERT_TRUE(FixtureFiles::write(at(relative), size)); }
    quint64 allocated(const QString& relative) const { return FixtureFiles::allocatedBytes(at(relative)); }

    // The child of `folder` named `name`, or nothing.
    static std::optional<DiskTree::Child> child(const DiskTree& tree, quint32 folder, const QByteArray& name)
    {
        for (const DiskTree::Child& item : tree.children(folder)) {
            if (item.name == name)
                return item;
        }
        // The result is a copy of the entry, not a view into the tree. The removal test relies on
        // this when it compares an entry's old size with the size the tree holds afterwards.
        return std::nullopt;
    }

    static QList<QByteArray> names(const DiskTree& tree, quint32 folder)
    {
        QList<QByteArray> list;
        for (const DiskTree::Child& item : tree.children(folder))
            list.append(item.name);
        // Sorting by bytes keeps the comparisons free of the order in which a scan happens to list
        // children; ".cache" comes before ".profile", and both before "shown.txt".
        std::sort(list.begin(), list.end());
        return list;
    }

    QTemporaryDir dir;
};

class DiskAnalyzerThreads : public DiskAnalyzerTest, public testing::WithParamInterface<int> {};

TEST_P(DiskAnalyzerThreads, FolderSizesAreTheSumsOfTheirChildren)
{
    file("a/one.bin", 10'000);
    file("a/b/two.bin", 70'000);
    file("a/b/c/d/e/deep.bin", 5'000);
    file("top.txt", 300);
    ASSERT_TRUE(QDir().mkpath(at("empty")));

    DiskAnalyzer::Options options;
    options.threads = GetParam();
    const auto tree = DiskAnalyzer::scan(dir.path(), options);

    const quint64 expected = allocated("a/one.bin") + allocated("a/b/two.bin") + allocated("a/b/c/d/e/deep.bin")
                             + allocated("top.txt");
    EXPECT_EQ(tree->total(), expected);
    EXPECT_EQ(tree->files(), 4u);
    EXPECT_EQ(tree->folders(), 7u);  // the root, a, b, c, d, e, empty
    // Blocks taken by the folders themselves are reported here, apart from total(), which was just
    // shown to be the sum of the four files alone.
    EXPECT_GT(tree->folderBlockBytes(), 0u);

    const auto a = child(*tree, tree->root(), "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, Kind::Folder);
    EXPECT_TRUE(a->listed);
    // top.txt is the one file outside "a", so everything else has to arrive in it, including
    // deep.bin from four folders further down.
    EXPECT_EQ(a->size, expected - allocated("top.txt"));
    // Direct children suffice for the sum: one.bin adds its own size, and "b" already carries
    // two.bin and deep.bin.
    quint64 sum = 0;
    for (const DiskTree::Child& item : tree->children(a->index))
        sum += item.size;
    EXPECT_EQ(a->size, sum);

    const auto empty = child(*tree, tree->root(), "empty");
    ASSERT_TRUE(empty);
    // An empty folder is listed and has size 0. An unreadable one also has size 0 but is not
    // listed, so the flag is what tells the two apart.
    EXPECT_TRUE(empty->listed);
    EXPECT_EQ(empty->size, 0u);
    EXPECT_TRUE(tree->children(empty->index).isEmpty());

    // The whole depth is there: the deepest file has a path from the root.
    const QList<quint32> largest = tree->largestFiles(10);
    // Ten are asked for and four exist. They come largest first, by written length 70'000, 10'000,
    // 5'000 and 300, which puts deep.bin at index 2.
    ASSERT_EQ(largest.size(), 4);
    EXPECT_EQ(tree->relativePath(largest.first()), "a/b/two.bin");
    EXPECT_EQ(tree->relativePath(largest.at(2)), "a/b/c/d/e/deep.bin");
}

// A tree of more entries than one page region holds (about 41,000), so that entries
// land in several regions, the later ones on huge pages: every entry keeps its own
// place, name, identity and parent, and the sizes still add up.
TEST_P(DiskAnalyzerThreads, ATreeSpanningSeveralPageRegionsKeepsEveryEntry)
{
    constexpr int kFolders = 70;
    constexpr int kFilesPerFolder = 640;
    quint64 expected = 0;
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString path = at(QStringLiteral("f%1").arg(folder));
        ASSERT_TRUE(QDir().mkpath(path));
        // The loop variable hides the fixture's `file` helper in here, so the empty files are made
        // with QFile directly; the helper is reachable again below the loop. The expected total
        // counts on these files occupying nothing.
        for (int file = 0; file < kFilesPerFolder; ++file) {
            QFile empty(path + QStringLiteral("/e%1").arg(file));
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        }
        // One file with bytes in each folder, its size telling the folder apart.
        const QString sized = QStringLiteral("f%1/sized.bin").arg(folder);
        // Sizes run from 4'096 bytes in f0 to 286'720 in f69, so an entry that landed under the
        // wrong folder shows up as a wrong size.
        file(sized, 4096 * (folder + 1));
        expected += allocated(sized);
    }
    // One root, and for each folder the folder itself, its 640 empty files and the sized one: 1 +
    // 70 * 642 = 44'941.
    const qsizetype entries = 1 + kFolders * (kFilesPerFolder + 2);
    // Guards the premise of the test. Should nodes shrink or regions grow until one region holds
    // them all, this fails instead of letting the rest pass without crossing a region.
    ASSERT_GT(quint64(entries) * sizeof(DiskTree::Node), PageRegions::kRegionBytes);

    DiskAnalyzer::Options options;
    options.threads = GetParam();
    const auto tree = DiskAnalyzer::scan(dir.path(), options);
    EXPECT_EQ(tree->nodeCount(), entries);
    EXPECT_EQ(tree->files(), quint64(kFolders * (kFilesPerFolder + 1)));
    EXPECT_EQ(tree->total(), expected);
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString name = QStringLiteral("f%1").arg(folder);
        const auto entry = child(*tree, tree->root(), name.toUtf8());
        ASSERT_TRUE(entry) << name.toStdString();
        EXPECT_EQ(entry->size, allocated(name + QStringLiteral("/sized.bin"))) << name.toStdString();
        const QList<DiskTree::Child> children = tree->children(entry->index);
        ASSERT_EQ(children.size(), kFilesPerFolder + 1) << name.toStdString();
        // One entry per folder is followed all the way: its path is rebuilt from parent and name,
        // and its identity is compared with the file found on disk at that path.
        const DiskTree::Child& last = children.last();
        EXPECT_EQ(tree->relativePath(last.index), name.toUtf8() + '/' + last.name);
        EXPECT_EQ(tree->identity(last.index), FileIdentity::of(at(name + u'/' + QString::fromUtf8(last.name))))
            << name.toStdString();
    }
}

// Both values go straight into Options::threads, and the expectations are the same for each: the
// thread setting must not change the tree.
INSTANTIATE_TEST_SUITE_P(OneAndMany, DiskAnalyzerThreads, testing::Values(1, 0));

TEST_F(DiskAnalyzerTest, CountsAHardLinkedFileOnce)
{
    file("x/data.bin", 40'000);
    ASSERT_TRUE(QDir().mkpath(at("y")));
    ASSERT_TRUE(FixtureFiles::makeHardLink(at("x/data.bin"), at("y/again.bin")));

    const auto tree = DiskAnalyzer::scan(dir.path());
    EXPECT_EQ(tree->total(), allocated("x/data.bin"));
    const auto x = child(*tree, tree->root(), "x");
    const auto y = child(*tree, tree->root(), "y");
    ASSERT_TRUE(x && y);
    // One of the two links carries the size, the other adds nothing.
    EXPECT_EQ(x->size + y->size, allocated("x/data.bin"));
    // The sum alone would also hold if the size were split, say half to each link, so one side has
    // to be exactly zero.
    EXPECT_TRUE(x->size == 0 || y->size == 0);
}

TEST_F(DiskAnalyzerTest, NeverFollowsALink)
{
    // The target lies outside the scanned folder, so its 500'000 bytes can reach the total only by
    // following the link.
    QTemporaryDir outside;
    ASSERT_TRUE(FixtureFiles::write(outside.path() + QStringLiteral("/big.bin"), 500'000));
    file("real.txt", 100);
    ASSERT_TRUE(QFile::link(outside.path(), at("to-outside")));

    const auto tree = DiskAnalyzer::scan(dir.path());
    const auto link = child(*tree, tree->root(), "to-outside");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->kind, Kind::Link);
    EXPECT_FALSE(link->listed);
    EXPECT_EQ(link->size, FixtureFiles::allocatedBytes(at("to-outside")));
    EXPECT_EQ(tree->total(), allocated("real.txt") + link->size);
}

TEST_F(DiskAnalyzerTest, AnUnreadableFolderIsUnlistedAndAddsNothing)
{
    file("open/a.bin", 9'000);
    file("closed/secret.bin", 90'000);
    ASSERT_TRUE(FixtureFiles::setMode(at("closed"), 0));

    DiskAnalyzer::Options options;
    options.threads = 1;  // the walk must run on this thread, which loses root's override
    std::shared_ptr<DiskTree> tree;
    {
        // The guard lives just for this block, and the tree is declared before it so that the
        // result outlasts the guard.
        FixtureFiles::NoAccessOverride asUser;
        tree = DiskAnalyzer::scan(dir.path(), options);
    }
    // Access is given back before the first assertion, because an early return would leave a
    // folder that the temporary directory cannot clean up.
    FixtureFiles::setMode(at("closed"), 0700);

    const auto closed = child(*tree, tree->root(), "closed");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->kind, Kind::Folder);
    EXPECT_FALSE(closed->listed);
    EXPECT_EQ(closed->size, 0u);
    EXPECT_EQ(tree->unreadableFolders(), 1u);
    EXPECT_EQ(tree->total(), allocated("open/a.bin"));
}

TEST_F(DiskAnalyzerTest, DoesNotCrossIntoAnotherDevice)
{
    // /dev holds mounts of other devices (/dev/shm, /dev/pts) on most systems.
    const auto dev = FileIdentity::of(QStringLiteral("/dev"));
    const auto shm = FileIdentity::of(QStringLiteral("/dev/shm"));
    if (!dev || !shm || dev->device == shm->device)
        GTEST_SKIP() << "/dev/shm is not a mount of another device here";

    const auto tree = DiskAnalyzer::scan(QStringLiteral("/dev"));
    // The mount point is missing from the tree altogether; it is not kept as an unlisted folder.
    EXPECT_FALSE(child(*tree, tree->root(), "shm"));
    // Shows that /dev itself was listed, so the absence of "shm" does not come from a failed scan.
    EXPECT_FALSE(names(*tree, tree->root()).isEmpty());
}

TEST_F(DiskAnalyzerTest, LeavesOutDotEntriesInsideButNotTheRoot)
{
    file(".hidden-root/.cache/x.bin", 50'000);
    file(".hidden-root/.profile", 100);
    file(".hidden-root/shown.txt", 100);

    const auto tree = DiskAnalyzer::scan(at(".hidden-root"));
    EXPECT_EQ(tree->rootName(), QStringLiteral(".hidden-root"));
    EXPECT_EQ(names(*tree, tree->root()), QList<QByteArray>{"shown.txt"});
    // Hidden entries are left out of the sizes too: the 50'000 bytes below .cache do not count.
    EXPECT_EQ(tree->total(), allocated(".hidden-root/shown.txt"));

    DiskAnalyzer::Options all;
    all.includeHidden = true;
    const auto everything = DiskAnalyzer::scan(at(".hidden-root"), all);
    EXPECT_EQ(names(*everything, everything->root()), (QList<QByteArray>{".cache", ".profile", "shown.txt"}));
}

struct UnlistableCase {
    const char* label;
    QString path;  // relative to the fixture unless absolute or empty
    QString expectedName;
};

// GoogleTest finds this overload by argument type and prints the label in its messages instead of
// the raw bytes of the struct.
void PrintTo(const UnlistableCase& value, std::ostream* out)
{
    *out << value.label;
}

class DiskAnalyzerUnlistable : public DiskAnalyzerTest, public testing::WithParamInterface<UnlistableCase> {};

TEST_P(DiskAnalyzerUnlistable, GivesAnEmptyUnlistedRoot)
{
    file("plain.txt", 100);
    const UnlistableCase& c = GetParam();
    QString path = c.path;
    // A leading '@' stands for the fixture folder, whose path is not known yet when the parameters
    // are built: "@plain.txt" becomes plain.txt inside it. Other paths reach the scan as written.
    if (path.startsWith(u'@'))
        path = at(path.mid(1));
    const auto tree = DiskAnalyzer::scan(path);
    EXPECT_EQ(tree->total(), 0u);
    EXPECT_FALSE(tree->isListed(tree->root()));
    EXPECT_TRUE(tree->children(tree->root()).isEmpty());
    EXPECT_EQ(tree->rootName(), c.expectedName);
}

// The "dot" case names a folder that does exist, the working directory, so it is refused for being
// relative and not for being absent. In each case the root still takes the last component as its
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskAnalyzerUnlistable,
    testing::Values(UnlistableCase{"empty path", QString(), QString()},
                    UnlistableCase{"relative path", QStringLiteral("tests/disk"), QStringLiteral("disk")},
                    UnlistableCase{"dot", QStringLiteral("."), QStringLiteral(".")},
                    UnlistableCase{"missing", QStringLiteral("@nothing-here"), QStringLiteral("nothing-here")},
                    UnlistableCase{"a file", QStringLiteral("@plain.txt"), QStringLiteral("plain.txt")}));

TEST_F(DiskAnalyzerTest, RootIsNamedByItsLastComponent)
{
    // The trailing slash does not produce an empty name, and the path need not exist to be named.
    EXPECT_EQ(DiskAnalyzer::scan(QStringLiteral("/nonexistent-brimvel/"))->rootName(), QStringLiteral("nonexistent-brimvel"));
    EXPECT_EQ(DiskAnalyzer::scan(QStringLiteral("/proc/self/nonexistent"))->rootName(), QStringLiteral("nonexistent"));
}

TEST_F(DiskAnalyzerTest, RemovingAnEntryLowersEveryFolderAbove)
{
    file("a/b/big.bin", 80'000);
    file("a/b/small.bin", 4'000);
    file("a/other.bin", 4'000);

    const auto tree = DiskAnalyzer::scan(dir.path());
    const quint64 before = tree->total();
    const auto a = child(*tree, tree->root(), "a");
    const auto b = child(*tree, a->index, "b");
    const auto big = child(*tree, b->index, "big.bin");
    ASSERT_TRUE(big);

    EXPECT_EQ(tree->remove(big->index), allocated("a/b/big.bin"));
    EXPECT_EQ(tree->total(), before - allocated("a/b/big.bin"));
    // The copy in `a` still holds the size from before the removal, while node() reads the tree as
    // it is now.
    EXPECT_EQ(tree->node(a->index).size, a->size - allocated("a/b/big.bin"));
    EXPECT_EQ(names(*tree, b->index), QList<QByteArray>{"small.bin"});
    EXPECT_FALSE(tree->largestFiles(10).contains(big->index));
    EXPECT_EQ(tree->remove(big->index), 0u);  // once only
    // The root cannot be removed: the call returns 0.
    EXPECT_EQ(tree->remove(tree->root()), 0u);

    // A folder takes everything below it along.
    EXPECT_EQ(tree->remove(a->index), tree->node(a->index).size);
    // By now only small.bin and other.bin were left, both below "a", so nothing remains to count.
    EXPECT_EQ(tree->total(), 0u);
    EXPECT_TRUE(tree->largestFiles(10).isEmpty());
}

} // namespace
