/*
 * Builds small project trees in a temporary home folder and checks which artifact folders
 * ProjectPurger finds in them, how it sizes and orders them, and what a purge moves, counts or
 * leaves. A test writes its files first, scans, and compares the paths below the home; the purge
 * tests then hand artifacts to purge() and read the freed bytes, the failures and the items left.
 * The path roots are shared by the whole process, so the fixture swaps them for each test and puts
 * them back. One test works without the fixture, on made-up paths and a fake trasher, to check the
 * bookkeeping alone.
 */
#include "FixtureFiles.h"
#include "MaintenanceFakes.h"
#include "maintenance/ProjectPurger.h"
#include "platform/PathRoots.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

namespace {

// A fake home folder with projects, made in a temporary folder and made the process's
// home while the test runs.
class PurgerFixture : public testing::Test {
protected:
    // The old roots are copied before the body replaces them. The home lies inside dir, so dir has
    // to be declared first.
    PurgerFixture() : saved(PathRoots::current())
    {
        PathRoots::setCurrent(PathRoots{home(), QString(), dir.path()});
    }
    // Without this, later tests in the same process would keep a home in a folder that has been
    // deleted.
    ~PurgerFixture() override { PathRoots::setCurrent(saved); }

    QString home() const { return dir.path() + QStringLiteral("/home"); }

    // Writes a file of `bytes` and returns its allocated size.
    quint64 file(const QString& relative, qint64 bytes)
    {
        const QString path = home() + u'/' + relative;
        EXPECT_TRUE(FixtureFiles::write(path, bytes)) << path.toStdString();
        // What a file takes on disk depends on the file system, so tests compare sizes with this
        // measured value and not with the bytes they asked for.
        return FixtureFiles::allocatedBytes(path);
    }
    void folder(const QString& relative) { QDir().mkpath(home() + u'/' + relative); }

    static QStringList artifactPaths(const QList<ProjectArtifact>& artifacts, const QString& base)
    {
        // Cuts the base and the slash after it: with the base "/t/home", the path
        // "/t/home/p/build" becomes "p/build". Every path must lie below the base, and the base
        // must not end in a slash.
        QStringList paths;
        for (const ProjectArtifact& artifact : artifacts)
            paths << artifact.artifactPath.mid(base.size() + 1);
        return paths;
    }

    QTemporaryDir dir;
    PathRoots saved;
    ProjectPurger purger;
};

TEST_F(PurgerFixture, FindsAProjectsDependencyFolderWithItsSize)
{
    // The expected size is the sum of both files, at different depths in the folder. The empty
    // dist folder and the source folder beside it must not appear in the result.
    quint64 expected = file(QStringLiteral("dev/app/node_modules/left-pad/index.js"), 12'000'000);
    expected += file(QStringLiteral("dev/app/node_modules/.bin/tool"), 5'000);
    folder(QStringLiteral("dev/app/dist"));
    file(QStringLiteral("dev/app/src/main.js"), 100);

    const QList<ProjectArtifact> artifacts = purger.scan({home()}, {});
    ASSERT_EQ(artifacts.size(), 1);
    const ProjectArtifact& artifact = artifacts.first();
    EXPECT_EQ(artifact.artifactName, QStringLiteral("node_modules"));
    EXPECT_EQ(artifact.projectName, QStringLiteral("app"));
    EXPECT_EQ(artifact.projectPath, home() + QStringLiteral("/dev/app"));
    EXPECT_EQ(artifact.artifactPath, home() + QStringLiteral("/dev/app/node_modules"));
    EXPECT_EQ(artifact.size, expected);
    // Guards the comparison above: if the file system stored the large file sparsely, both sides
    // could agree on a size far too small.
    EXPECT_GE(artifact.size, 12'000'000u);
    EXPECT_FALSE(artifact.isSelected);
    EXPECT_FALSE(artifact.id.isNull());
}

TEST_F(PurgerFixture, FindsArtifactsDownToTenLevels)
{
    // Nine folders, so "target" inside them is the tenth level and still found, while "10/build"
    // puts its artifact on the eleventh and is not.
    const QString nine = QStringLiteral("1/2/3/4/5/6/7/8/9");
    file(nine + QStringLiteral("/target/a.o"), 10);                 // ten levels below the root
    file(nine + QStringLiteral("/10/build/b.o"), 10);               // eleven
    const QList<ProjectArtifact> artifacts = purger.scan({home()}, {});
    EXPECT_EQ(artifactPaths(artifacts, home()), QStringList{nine + QStringLiteral("/target")});
}

TEST_F(PurgerFixture, HiddenFoldersAreEnteredOnlyWhenTheyAreArtifacts)
{
    // Three hidden names: .git is not entered, so the node_modules in it stays unseen; .venv is an
    // artifact itself and is listed whole, without the __pycache__ inside it; the last is a file
    // and not a folder.
    file(QStringLiteral("p/.git/modules/node_modules/x"), 10);
    file(QStringLiteral("p/.venv/lib/site-packages/__pycache__/y.pyc"), 10);
    file(QStringLiteral("p/.hidden-file-named-build"), 10);
    const QList<ProjectArtifact> artifacts = purger.scan({home()}, {});
    EXPECT_EQ(artifactPaths(artifacts, home()), QStringList{QStringLiteral("p/.venv")});
}

TEST_F(PurgerFixture, ProtectedPathsArePlainTextPrefixes)
{
    file(QStringLiteral("Work/node_modules/a"), 10);
    file(QStringLiteral("Workshop/build/b"), 10);
    file(QStringLiteral("Other/target/c"), 10);
    // The comparison is on text and knows no folder boundaries: "/Work" also shuts out
    // "/Workshop/build", because that path begins with the same letters.
    EXPECT_EQ(artifactPaths(purger.scan({home()}, {home() + QStringLiteral("/Work")}), home()),
              QStringList{QStringLiteral("Other/target")});
}

// What the Purge room lists with protected paths set (ProjectPurger::listedScan): not what a
// protected path begins as text (a sibling whose name goes on, a name that is not UTF-8 whose
// text the entry holds), nor what one keeps through a link, nor a folder that holds one. One
// home, ~/Linked a link to ~/dev; each row an artifact folder below the home.
struct ListedCase {
    // Bytes and not a QString, because one row has a name that is not valid UTF-8 and would not
    // survive the conversion.
    const char* artifact;  // below the home, as bytes
    bool listed;
};

void PrintTo(const ListedCase& value, std::ostream* out)
{
    *out << readableBytes(value.artifact);
}

class ListedWithProtectedPaths : public PurgerFixture, public testing::WithParamInterface<ListedCase> {};

TEST_P(ListedWithProtectedPaths, LeavesOutWhatAPurgeWouldLeave)
{
    // One file for each row of the table. The byte E9 alone is not valid UTF-8, while C3 A9 is the
    // UTF-8 form of é, so the last two folders differ on disk though their names look alike.
    static constexpr const char* files[] = {"Work/node_modules/a", "Workshop/build/b", "Other/target/c",
                                            "dev/tool/node_modules/x", "dev/toolkit/node_modules/x",
                                            "dev/app/node_modules/lib/y", "dev/app/build/z", "caf\xE9/dist/w",
                                            "caf\xC3\xA9/dist/v"};
    const QByteArray base = QFile::encodeName(home());
    for (const char* file : files) {
        const QByteArray path = base + '/' + file;
        // Makes every parent folder from the top down: each slash after the leading one ends a
        // path to create. Results are ignored because most of the folders already exist; a real
        // failure shows when the file is written below.
        for (qsizetype slash = 0; (slash = path.indexOf('/', slash + 1)) > 0;)
            ::mkdir(path.left(slash).constData(), 0700);
        ASSERT_TRUE(FixtureFiles::writeBytes(path, QByteArray(8192, 'x'))) << file;
    }
    ASSERT_TRUE(QFile::link(home() + QStringLiteral("/dev"), home() + QStringLiteral("/Linked")));
    // Each entry tests one rule. "Work" also covers Workshop as a text prefix. The path through
    // the link covers dev/tool/node_modules but not toolkit. "lib" keeps the whole node_modules
    // that holds it. The replacement character is how the invalid byte reads as text, so it covers
    // that folder and not the one in proper UTF-8.
    const QStringList protectedPaths{home() + QStringLiteral("/Work"),
                                     home() + QStringLiteral("/Linked/tool/node_modules"),
                                     home() + QStringLiteral("/dev/app/node_modules/lib"),
                                     home() + QStringLiteral("/caf") + QChar(QChar::ReplacementCharacter) +
                                         QStringLiteral("/dist")};

    const QList<ProjectArtifact> listed = purger.listedScan({home()}, protectedPaths);
    // Compared as bytes from the removal target, since the text of the invalid name no longer
    // tells which folder it was.
    QSet<QByteArray> paths;
    for (const ProjectArtifact& artifact : listed)
        paths.insert(artifact.target.pathBytes());
    // The table has four rows marked as listed. Checking the total in each row also catches an
    // extra entry that no row names.
    EXPECT_EQ(listed.size(), 4);
    EXPECT_EQ(paths.contains(base + '/' + GetParam().artifact), GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(Table, ListedWithProtectedPaths,
                         testing::Values(ListedCase{"Work/node_modules", false}, ListedCase{"Workshop/build", false},
                                         ListedCase{"Other/target", true}, ListedCase{"dev/tool/node_modules", false},
                                         ListedCase{"dev/toolkit/node_modules", true},
                                         ListedCase{"dev/app/node_modules", false}, ListedCase{"dev/app/build", true},
                                         ListedCase{"caf\xE9/dist", false}, ListedCase{"caf\xC3\xA9/dist", true}));

TEST_F(PurgerFixture, MediaFoldersAreSkippedUnlessTheyAreTheRoot)
{
    file(QStringLiteral("Music/project/node_modules/a"), 10);
    file(QStringLiteral("Pictures/x/build/b"), 10);
    file(QStringLiteral("Library/My.photoslibrary/dist/c"), 10);
    EXPECT_TRUE(purger.scan({home()}, {}).isEmpty());
    // The skip applies to folders met during the walk, not to the root itself: naming Music as the
    // root gets its project listed.
    EXPECT_EQ(artifactPaths(purger.scan({home() + QStringLiteral("/Music")}, {}), home() + QStringLiteral("/Music")),
              QStringList{QStringLiteral("project/node_modules")});
}

TEST_F(PurgerFixture, LinksAreNeitherReportedNorFollowed)
{
    file(QStringLiteral("elsewhere/node_modules/a"), 10);
    folder(QStringLiteral("p"));
    // A link to an artifact, then a link to a folder that holds one. Following either would list
    // the same files a second time under p.
    ASSERT_TRUE(QFile::link(home() + QStringLiteral("/elsewhere/node_modules"), home() + QStringLiteral("/p/node_modules")));
    ASSERT_TRUE(QFile::link(home() + QStringLiteral("/elsewhere"), home() + QStringLiteral("/p/linked-project")));
    ASSERT_TRUE(FixtureFiles::makeFifo(home() + QStringLiteral("/p/fifo")));
    // This pipe lies inside a folder that gets measured. Opening a pipe to read waits for a
    // writer, so a scan that opened what it measures would hang here.
    ASSERT_TRUE(FixtureFiles::makeFifo(home() + QStringLiteral("/elsewhere/node_modules/pipe")));
    EXPECT_EQ(artifactPaths(purger.scan({home()}, {}), home()), QStringList{QStringLiteral("elsewhere/node_modules")});
    // A root that is itself a link is the user's choice and is followed once.
    const QList<ProjectArtifact> linked = purger.scan({home() + QStringLiteral("/p/linked-project")}, {});
    ASSERT_EQ(linked.size(), 1);
    // The path reported is that of the real folder and not the one through the link.
    EXPECT_EQ(linked.first().artifactPath, home() + QStringLiteral("/elsewhere/node_modules"));
}

TEST_F(PurgerFixture, EveryHardLinkCountsAndEmptyFoldersAreLeftOut)
{
    const quint64 one = file(QStringLiteral("p/build/one"), 40'000);
    ASSERT_TRUE(FixtureFiles::makeHardLink(home() + QStringLiteral("/p/build/one"), home() + QStringLiteral("/p/build/two")));
    // Folders without any file add up to no bytes, and such an artifact is not listed.
    folder(QStringLiteral("p/target/empty/deeper"));
    const QList<ProjectArtifact> artifacts = purger.scan({home()}, {});
    ASSERT_EQ(artifacts.size(), 1);
    // Both names of the one file are counted, so the size is twice what the file takes on disk.
    EXPECT_EQ(artifacts.first().size, 2 * one);
}

TEST_F(PurgerFixture, LargestFirstAndEqualSizesInWalkOrder)
{
    file(QStringLiteral("a/p/dist/x"), 10'000);
    file(QStringLiteral("b/q/dist/x"), 10'000);
    file(QStringLiteral("b/r/Pods/x"), 900'000);
    // Pods is largest and comes first. The two dist folders have equal sizes and keep the order of
    // the walk, where b comes before a because the roots are given that way round.
    const QList<ProjectArtifact> artifacts = purger.scan({home() + QStringLiteral("/b"), home() + QStringLiteral("/a")}, {});
    EXPECT_EQ(artifactPaths(artifacts, home()), (QStringList{"b/r/Pods", "b/q/dist", "a/p/dist"}));
}

// Overlapping roots, a root named twice, and a root inside an artifact folder list each
// artifact once.
TEST_F(PurgerFixture, OverlappingRootsListEachArtifactOnce)
{
    file(QStringLiteral("dev/app/node_modules/dep/node_modules/inner/x"), 10);
    file(QStringLiteral("dev/app/build/y"), 10);
    // The home covers all the others. "/dev/" differs from "/dev" only by its slash, and the last
    // root lies inside an artifact that is already listed, so the inner node_modules must not show
    // up by itself.
    const QStringList roots{home(), home() + QStringLiteral("/dev"), home() + QStringLiteral("/dev/"), home(),
                            home() + QStringLiteral("/dev/app/node_modules/dep")};
    const QList<ProjectArtifact> artifacts = purger.scan(roots, {});
    QStringList paths = artifactPaths(artifacts, home());
    // Sorted so that the test depends only on which folders are found, not on their sizes.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"dev/app/build", "dev/app/node_modules"}));
}

TEST_F(PurgerFixture, MissingRootsAndFileRootsGiveNothing)
{
    file(QStringLiteral("plain-file"), 10);
    EXPECT_TRUE(purger.scan({home() + QStringLiteral("/missing"), home() + QStringLiteral("/plain-file")}, {}).isEmpty());
}

TEST_F(PurgerFixture, ACountOfFoundArtifactsGrowsAsTheyAreMeasured)
{
    file(QStringLiteral("a/build/x"), 10);
    file(QStringLiteral("b/dist/x"), 10);
    std::atomic<int> found = 0;
    // The counter is optional and handed over as a pointer. It is atomic, so another thread may
    // read it during the scan, and at the end it equals the number of artifacts returned.
    EXPECT_EQ(purger.scan({home()}, {}, &found).size(), 2);
    EXPECT_EQ(found.load(), 2);
}

TEST(ProjectPurger, PurgeSkipsWhatCannotBeMoved)
{
    FakeTrasher trasher;
    // The fake compares this with the path of the removal target, so artifactPath and target have
    // to name the same folder in each artifact below.
    trasher.failing << QStringLiteral("/gone/node_modules");
    const ProjectPurger purger(ProjectPurger::Deps{&trasher});
    ProjectArtifact first;
    first.artifactPath = QStringLiteral("/p/build");
    first.target = RemovalTarget{"/p", "build", {}};
    first.size = 300;
    ProjectArtifact gone;
    gone.artifactPath = QStringLiteral("/gone/node_modules");
    gone.target = RemovalTarget{"/gone", "node_modules", {}};
    gone.size = 5'000;
    ProjectArtifact last;
    last.artifactPath = QStringLiteral("/q/dist");
    last.target = RemovalTarget{"/q", "dist", {}};
    last.size = 20;
    const ProjectPurger::PurgeResult result = purger.purge({first, gone, last});
    // The failure in the middle doesn't end the purge: the third folder is still tried.
    EXPECT_EQ(trasher.paths, (QStringList{"/p/build", "/gone/node_modules", "/q/dist"}));
    // 300 + 20; the 5,000 bytes of the folder that failed are not counted.
    EXPECT_EQ(result.trashed.bytesFreed, 320u);
    EXPECT_EQ(result.trashed.trashedURLs, (QStringList{"/Trash/build", "/Trash/dist"}));
    ASSERT_EQ(result.failed.size(), 1);
    EXPECT_EQ(result.failed.first().path, QStringLiteral("/gone/node_modules"));
}

// An artifact folder swapped for a link after the scan: the purge moves neither the link's
// folder nor anything in it, and says why in plain words.
TEST_F(PurgerFixture, AnArtifactSwappedForALinkSinceTheScanIsLeftInPlace)
{
    file(QStringLiteral("p/node_modules/x"), 10);
    const QString precious = dir.path() + QStringLiteral("/precious");
    // Outside the home, so the scan can't find it and only the link leads there.
    ASSERT_TRUE(FixtureFiles::write(precious + QStringLiteral("/thesis.tex"), QByteArray("keep")));
    const QList<ProjectArtifact> artifacts = purger.scan({home()}, {});
    ASSERT_EQ(artifacts.size(), 1);
    // Renamed aside rather than deleted, so that the link cannot reuse its inode number.
    ASSERT_TRUE(QDir().rename(artifacts.first().artifactPath, artifacts.first().artifactPath + QStringLiteral(".old")));
    ASSERT_TRUE(QFile::link(precious, artifacts.first().artifactPath));

    const ProjectPurger::PurgeResult result = purger.purge(artifacts);
    EXPECT_EQ(result.trashed.bytesFreed, 0u);
    ASSERT_EQ(result.failed.size(), 1);
    EXPECT_EQ(result.failed.first().failure.localizedDescription,
              QStringLiteral("“node_modules” changed since it was scanned, so it was left in place."));
    EXPECT_TRUE(QFileInfo::exists(precious + QStringLiteral("/thesis.tex")));
    EXPECT_TRUE(QFileInfo(artifacts.first().artifactPath).isSymLink());
}

TEST_F(PurgerFixture, PurgingAFolderDeletedMeanwhileFreesNothingForIt)
{
    file(QStringLiteral("p/build/x"), 10);
    file(QStringLiteral("q/dist/y"), 10);
    const QList<ProjectArtifact> artifacts = purger.scan({home()}, {});
    ASSERT_EQ(artifacts.size(), 2);
    // Deleted between scan and purge, so the purge holds an artifact whose folder no longer
    // exists.
    QDir(artifacts.first().artifactPath).removeRecursively();
    // The real Trash of the test's own data folder.
    const ProjectPurger::PurgeResult result = purger.purge(artifacts);
    EXPECT_EQ(result.trashed.bytesFreed, artifacts.last().size);
    // Gone already: no failure, nothing freed, named apart, and told as left with 0 bytes.
    EXPECT_TRUE(result.failed.isEmpty());
    EXPECT_EQ(result.gone, 1);
    EXPECT_EQ(result.goneName, artifacts.first().artifactName);
    EXPECT_EQ(result.left, (QList<RemovedItems::Item>{{artifacts.first().artifactPath, 0},
                                                      {artifacts.last().artifactPath, artifacts.last().size}}));
    // Only the folder that was still there has a place in the Trash; the one already gone adds no
    // entry.
    EXPECT_EQ(result.trashed.trashedURLs.size(), 1);
    EXPECT_FALSE(QFile::exists(artifacts.last().artifactPath));
}

} // namespace
