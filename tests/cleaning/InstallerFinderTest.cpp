/*
 * Lays out files in a fake home, runs the installer finder over them and compares the list it
 * returns. The cases cover which files count, how they are sorted and sized, and what labels,
 * protected paths and links leave out. Most results are reduced to "folder label:name" texts, so
 * one comparison checks both membership and order.
 */
#include "cleaning/InstallerFinder.h"

#include "FakeHome.h"
#include "FixtureFiles.h"
#include "QtPrinters.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class InstallerFinderTest : public testing::Test {
protected:
    // A failed assertion in SetUp keeps the test body from running, so no test works on a folder
    // that could not be made.
    void SetUp() override { ASSERT_TRUE(fake.isValid()); }

    // Returns the absolute path. A failed write is reported with EXPECT because ASSERT can only be
    // used in functions that return void.
    QString file(const QString& relative, qint64 bytes = 4096)
    {
        const QString path = fake.home(relative);
        EXPECT_TRUE(FakeHome::file(path, bytes));
        return path;
    }

    static QStringList names(const QList<InstallerFile>& files)
    {
        QStringList list;
        for (const InstallerFile& f : files)
            list.append(f.sourceFolder + u':' + f.name);
        return list;
    }

    FakeHome fake;
    InstallerFinder finder;
};

TEST_F(InstallerFinderTest, FindsInstallersOneLevelDeepLargestFirstInFoundOrderForEqualSizes)
{
    file("Downloads/Big.dmg", 3 * 4096);
    file("Downloads/Same.pkg");
    file("Desktop/Same.ISO");                    // capitals: compared in lower case
    file("Downloads/empty.dmg", 0);              // allocated size 0: left out
    file("Downloads/notes.txt");                 // not an installer extension
    file("Downloads/.hidden.dmg");               // hidden
    file("Downloads/sub/Nested.dmg");            // one level only
    file("Desktop/Tool.app/Contents/MacOS/tool");  // applications only in Downloads
    FakeHome::folder(fake.home("Desktop/archive.zip"));  // a folder named like an archive
    file("Library/Caches/Homebrew/wget.tar.gz");
    file("Library/Caches/Homebrew/readme.txt");
    file("Library/Caches/Homebrew/downloads/abc--node.bottle.tar.gz", 2 * 4096);
    file("Library/Mobile Documents/com~apple~CloudDocs/placeholder.dmg", 0);

    // Big.dmg has 12,288 bytes and the node archive 8,192, so they lead. The other three have
    // 4,096 each and keep the order in which their folders are searched: Downloads, Desktop,
    // Homebrew. The node archive lies in a subfolder of the Homebrew cache but carries the same
    // label.
    EXPECT_EQ(names(finder.scan({})), (QStringList{"Downloads:Big.dmg", "Homebrew Cache:abc--node.bottle.tar.gz",
                                                   "Downloads:Same.pkg", "Desktop:Same.ISO",
                                                   "Homebrew Cache:wget.tar.gz"}));
}

TEST_F(InstallerFinderTest, AnApplicationInDownloadsCountsItsFilesButNotItsNestedBundles)
{
    const QString app = fake.home("Downloads/Tool.app");
    file("Downloads/Tool.app/Contents/MacOS/tool", 2 * 4096);
    file("Downloads/Tool.app/Contents/.signature", 4096);
    file("Downloads/Tool.app/Contents/Library/LoginItems/Helper.app/Contents/MacOS/helper", 8 * 4096);
    const QDateTime stamp(QDate(2020, 5, 1), QTime(8, 0), Qt::UTC);
    // Set after the files are written, because adding an entry to a folder changes that folder's
    // modification time.
    ASSERT_TRUE(FakeHome::setModified(app, stamp));

    const QList<InstallerFile> found = finder.scan({});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().name, QStringLiteral("Tool.app"));
    EXPECT_EQ(found.first().path, app);
    // The hidden signature file counts, while the much larger helper in the nested bundle does
    // not. The expected sizes are read back from the disk, since the space a file takes depends on
    // the file system.
    EXPECT_EQ(found.first().size, FixtureFiles::allocatedBytes(app + "/Contents/MacOS/tool")
                                      + FixtureFiles::allocatedBytes(app + "/Contents/.signature"));
    EXPECT_EQ(found.first().modified, stamp);
    EXPECT_FALSE(found.first().isSelected);
}

TEST_F(InstallerFinderTest, SkippedLabelsAndProtectedPathsAreLeftOut)
{
    file("Downloads/a.dmg");
    file("Downloads/b.dmg");
    file("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/c.zip");
    file("Downloads/Kept.app/Contents/keep/x");

    // The second entry lies inside Kept.app, not above it: an application that holds a protected
    // path is left out as a whole.
    const QStringList whitelist{fake.home("Downloads/b.dmg"), fake.home("Downloads/Kept.app/Contents/keep")};
    EXPECT_EQ(names(finder.scan({QStringLiteral("Mail Downloads")}, whitelist)), QStringList{"Downloads:a.dmg"});
    // An unknown label skips nothing, so the mail download appears this time. Protecting the
    // Downloads folder drops everything below it.
    EXPECT_EQ(names(finder.scan({QStringLiteral("No Such Place")}, {fake.home("Downloads")})),
              QStringList{"Mail Downloads:c.zip"});
}

TEST_F(InstallerFinderTest, ALinkIsNeverFollowedNorReturned)
{
    const QString outside = fake.home("elsewhere/secret.dmg");
    FakeHome::file(outside, 4096);
    FakeHome::folder(fake.home("Downloads"));
    // Two kinds of link are tried: a file link inside a real folder, and the Desktop folder itself
    // as a link. Both lead to a .dmg that would count if it were reached.
    ASSERT_TRUE(QFile::link(outside, fake.home("Downloads/link.dmg")));
    ASSERT_TRUE(QFile::link(fake.home("elsewhere"), fake.home("Desktop")));
    EXPECT_TRUE(finder.scan({}).isEmpty());
}

} // namespace
