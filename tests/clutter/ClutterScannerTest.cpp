/*
 * Runs the clutter scanner, the protected-path matchers and the recently-used reader, mostly
 * against real files in temporary folders. The fixture gives each test an empty home, which the
 * test fills through file() and folder() before it takes a configured scanner from scanner(). That
 * scanner's roots point into the fixture, and its size limit, protection checks and metadata
 * source are set for the test. Scans hand back items, their origins and the unreadable folders,
 * and report progress through a callback. The matcher suite checks on its own the two predicates
 * that the scanner is given here.
 */
#include "clutter/ClutterScanner.h"
#include "clutter/RecentlyUsed.h"

#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "shared/ProtectedPathMatching.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kLarge = 256 * 1024;  // the test scanners' minimum

class ClutterScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        home = m_dir.path();
    }

    QString at(const QString& relative) const { return home + u'/' + relative; }
    // ASSERT_TRUE returns from the function it stands in, so this helper and folder() must return
    // void, and a failure ends the helper, not the calling test.
    void file(const QString& relative, qint64 size) { ASSERT_TRUE(FixtureFiles::write(at(relative), size)); }
    void folder(const QString& relative) { ASSERT_TRUE(QDir().mkpath(at(relative))); }

    ClutterScanner scanner(const QStringList& protectedPaths = {}) const
    {
        ClutterScanner result;
        // Leaves only the roots added below. Their order matters: the progress test expects
        // reports for Downloads, Desktop and Documents in this sequence.
        result.largeRoots.clear();
        for (const char* name : {"Downloads", "Desktop", "Documents"})
            result.largeRoots.append(at(QString::fromLatin1(name)));
        result.downloadsPath = at(QStringLiteral("Downloads"));
        result.minimumBytes = kLarge;
        // This predicate tells whether a path is protected itself, the next one whether a folder
        // holds something protected. Both must be built from the same list to agree.
        result.isWhitelisted = ProtectedPathMatching::whitelistMatcher(protectedPaths);
        result.whitelistedChildExists = ProtectedPathMatching::whitelistChildMatcher(protectedPaths);
        // Empty metadata keeps the desktop's own recently-used list out of the results, so items
        // have no last-opened date here.
        result.metadata = [](const QString&) { return ClutterMetadata{}; };
        // One thread keeps the progress reports in the fixed order that tests compare, and lets
        // their callbacks append to plain lists without a lock.
        result.threads = 1;
        return result;
    }

    // Strips the base and the slash after it, then sorts, so tests using this do not depend on the
    // order in which the scan found the items. Upper case sorts before lower case, which puts
    // Documents/Deep before Documents/big.mov.
    static QStringList paths(const ClutterScanResult& result, const QString& base)
    {
        QStringList list;
        for (const ClutterItem& item : result.items)
            list.append(item.path.mid(base.size() + 1));
        list.sort();
        return list;
    }

    // Qt replaces the X characters to make a unique folder per test, and the destructor deletes it
    // with its contents.
    QTemporaryDir m_dir{TestEnvironment::home() + QStringLiteral("/scan-XXXXXX")};
    QString home;
};

TEST_F(ClutterScannerTest, LargeScanListsBigFilesOnlyAndSkipsPackagesHiddenAndProtected)
{
    // Only small.txt is missing from the result because of its size. The other absent files are
    // above the limit and drop out for lying in a package, a hidden folder or a protected one, or
    // for being hidden themselves; the link to big.mov must not list that file twice.
    file("Documents/big.mov", kLarge + 4096);
    file("Documents/small.txt", 1000);
    file("Documents/Deep/er/big.iso", kLarge * 2);
    file("Documents/Tool.app/Contents/big.bin", kLarge * 2);
    file("Documents/Shots.photoslibrary/big.jpg", kLarge * 2);
    file("Documents/.hidden/big.bin", kLarge * 2);
    file("Documents/.big-hidden", kLarge * 2);
    file("Documents/Private/big.bin", kLarge * 2);
    file("Desktop/disk.img", kLarge * 3);
    ASSERT_TRUE(QFile::link(at("Documents/big.mov"), at("Desktop/link.mov")));

    // The trailing slash on the protected folder must not keep it from matching.
    const ClutterScanResult result = scanner({at("Documents/Private/")}).scanLarge({}, {});
    EXPECT_EQ(paths(result, home), (QStringList{"Desktop/disk.img", "Documents/Deep/er/big.iso", "Documents/big.mov"}));
    EXPECT_TRUE(result.unreadableFolders.isEmpty());
    for (const ClutterItem& item : result.items) {
        EXPECT_FALSE(item.isDirectory);
        EXPECT_GE(item.bytes, quint64(kLarge));
        // Origins are keyed by the item's full path and name the root it was found under.
        EXPECT_TRUE(result.origins.contains(item.path));
        EXPECT_TRUE(item.path.startsWith(result.origins.value(item.path).root + u'/'));
    }
    const auto big = std::find_if(result.items.cbegin(), result.items.cend(),
                                  [](const ClutterItem& item) { return item.name == u"big.mov"; });
    // Must be fatal, because the lines below dereference the iterator.
    ASSERT_NE(big, result.items.cend());
    EXPECT_EQ(big->folderName, QStringLiteral("Documents"));
    EXPECT_EQ(big->kind, ClutterKind::video);
    // Sizes are the space allocated on disk, which can differ from the length the file was written
    // with.
    EXPECT_EQ(big->bytes, FixtureFiles::allocatedBytes(big->path));
    EXPECT_TRUE(big->created.isValid());
    EXPECT_FALSE(big->lastOpened.has_value());
}

TEST_F(ClutterScannerTest, LargeScanNamesAnUnreadableRootAndGoesOn)
{
    file("Desktop/big.bin", kLarge * 2);
    file("Documents/big.bin", kLarge * 2);
    ASSERT_TRUE(FixtureFiles::setMode(at("Desktop"), 0));
    ClutterScanResult result;
    {
        // The override lasts only for this block, so result is declared outside it to outlive it.
        const FixtureFiles::NoAccessOverride asUser;
        result = scanner().scanLarge({}, {});
    }
    // Access is restored before the checks, so the temporary folder can be emptied when the
    // fixture goes away.
    FixtureFiles::setMode(at("Desktop"), 0755);
    EXPECT_EQ(result.unreadableFolders, QStringList{"Desktop"});
    EXPECT_EQ(paths(result, home), QStringList{"Documents/big.bin"});
}

TEST_F(ClutterScannerTest, LargeScanReportsEvery200EntriesAndStopsWhenCancelled)
{
    folder("Downloads");
    folder("Desktop");
    // At 10 bytes these are far below the size limit, yet they count: progress is about entries
    // looked at, not items found.
    for (int i = 0; i < 450; ++i)
        file(QStringLiteral("Documents/f%1").arg(i), 10);
    QList<std::pair<QString, int>> reports;
    const ClutterScanResult all =
        scanner().scanLarge({}, [&reports](const QString& folder, int count) { reports.append({folder, count}); });
    // The count starts again for each root and a last report gives its total, so an empty root
    // reports 0 and the 450 files give 200, 400 and 450.
    EXPECT_EQ(reports, (QList<std::pair<QString, int>>{{"Downloads", 0}, {"Desktop", 0}, {"Documents", 200},
                                                        {"Documents", 400}, {"Documents", 450}}));
    int asked = 0;
    reports.clear();
    // The first three calls return false, one for each root. The fourth comes at 200 entries and
    // returns true before that report goes out.
    scanner().scanLarge([&asked] { return ++asked > 3; },
                        [&reports](const QString& folder, int count) { reports.append({folder, count}); });
    // Asked before each root and at 200: the third root stops at its first report.
    EXPECT_EQ(reports, (QList<std::pair<QString, int>>{{"Downloads", 0}, {"Desktop", 0}}));
}

TEST_F(ClutterScannerTest, DownloadsScanListsTopLevelItemsWithFolderSizes)
{
    file("Downloads/b.zip", 5000);
    file("Downloads/A.dmg", 3000);
    file("Downloads/.DS_Store", 10);
    file("Downloads/Tool.app/Contents/MacOS/tool", 20000);
    file("Downloads/Tool.app/Contents/Resources/Nested.bundle/data", 30000);
    file("Downloads/Kept/note.txt", 100);
    file("Downloads/Holder/secret.txt", 100);
    folder("Downloads/Report.pages");
    ASSERT_TRUE(FixtureFiles::makeHardLink(at("Downloads/A.dmg"), at("Downloads/Tool.app/Contents/again.dmg")));

    QList<int> counts;
    // Kept is protected itself, while Holder is not but contains a protected file, so each of the
    // two predicates has a folder to exclude.
    const ClutterScanResult result = scanner({at("Downloads/Kept"), at("Downloads/Holder/secret.txt")})
                                         .scanDownloads({}, [&counts](const QString& folder, int count) {
                                             EXPECT_EQ(folder, QStringLiteral("Downloads"));
                                             counts.append(count);
                                         });
    QStringList names;
    for (const ClutterItem& item : result.items)
        names.append(item.name);
    // Code-point order: upper case first. Protected items and folders holding one are left out.
    EXPECT_EQ(names, (QStringList{"A.dmg", "Report.pages", "Tool.app", "b.zip"}));
    // The count covers the six visible entries in name order, but the two excluded ones send no
    // report: A.dmg is 1, Holder and Kept take 2 and 3 silently, and Report.pages follows with 4.
    // The hidden .DS_Store is not counted.
    EXPECT_EQ(counts, (QList<int>{1, 4, 5, 6}));

    const ClutterItem& app = result.items.at(2);
    EXPECT_TRUE(app.isDirectory);
    EXPECT_EQ(app.kind, ClutterKind::installer);
    EXPECT_EQ(app.folderName, QStringLiteral("Downloads"));
    // A.dmg is added because again.dmg inside the package is a hard link to it, with the same
    // allocated size.
    const quint64 expected = FixtureFiles::allocatedBytes(at("Downloads/Tool.app/Contents/MacOS/tool"))
                             + FixtureFiles::allocatedBytes(at("Downloads/Tool.app/Contents/Resources/Nested.bundle/data"))
                             + FixtureFiles::allocatedBytes(at("Downloads/A.dmg"));
    EXPECT_EQ(app.bytes, expected);  // the nested package and the hard link count in full
    EXPECT_EQ(result.items.at(1).kind, ClutterKind::document);
    EXPECT_EQ(result.origins.value(app.path).root, at("Downloads"));
}

TEST_F(ClutterScannerTest, MissingFoldersAreNotReportedAndLinkedRootsAreNotFollowed)
{
    folder("Elsewhere");
    file("Elsewhere/big.bin", kLarge * 2);
    // Documents is now a link to a folder with a large file, while Downloads and Desktop do not
    // exist. Neither situation may yield items or be listed as unreadable.
    ASSERT_TRUE(QFile::link(at("Elsewhere"), at("Documents")));
    const ClutterScanResult large = scanner().scanLarge({}, {});
    EXPECT_TRUE(large.items.isEmpty());
    EXPECT_TRUE(large.unreadableFolders.isEmpty());
    const ClutterScanResult downloads = scanner().scanDownloads({}, {});
    EXPECT_TRUE(downloads.items.isEmpty());
    EXPECT_TRUE(downloads.unreadableFolders.isEmpty());
}

// One path checked against both predicates: protectedPath is the result expected from
// whitelistMatcher, holdsProtected the one from whitelistChildMatcher.
struct MatcherCase {
    const char* label;
    QStringList entries;  // "@" stands for the fixture folder
    const char* path;
    bool protectedPath;
    bool holdsProtected;
};

void PrintTo(const MatcherCase& c, std::ostream* os)
{
    *os << c.label;
}

class WhitelistMatcher : public ::testing::TestWithParam<MatcherCase> {};

TEST_P(WhitelistMatcher, MatchesEntriesAndWhatLiesUnderThem)
{
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/match-XXXXXX"));
    // The layout serves the cases: Documents begins with the same letters as Doc without lying
    // under it, and DocLink is a second way to reach Doc.
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/Doc/inner")));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/Documents")));
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/Doc"), dir.path() + QStringLiteral("/DocLink")));
    QStringList entries;
    for (const QString& entry : GetParam().entries)
        entries.append(QString(entry).replace(u'@', dir.path()));
    const QString path = QString::fromUtf8(GetParam().path).replace(u'@', dir.path());
    EXPECT_EQ(ProtectedPathMatching::whitelistMatcher(entries)(path), GetParam().protectedPath);
    EXPECT_EQ(ProtectedPathMatching::whitelistChildMatcher(entries)(path), GetParam().holdsProtected);
}

// Matching goes by whole path components, so Doc does not cover Documents. Links are followed on
// both sides: an entry DocLink protects Doc/inner, and an entry Doc/inner protects DocLink/inner.
// An entry equal to the path makes it protected but does not count as something held inside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhitelistMatcher,
    ::testing::Values(
        MatcherCase{"the entry itself", {"@/Doc"}, "@/Doc", true, false},
        MatcherCase{"under the entry", {"@/Doc"}, "@/Doc/inner/x", true, false},
        MatcherCase{"a sibling sharing the prefix", {"@/Doc"}, "@/Documents/x", false, false},
        MatcherCase{"a trailing slash on the entry", {"@/Doc/"}, "@/Doc/inner", true, false},
        MatcherCase{"the entry reached through a link", {"@/DocLink"}, "@/Doc/inner", true, false},
        MatcherCase{"the path reached through a link", {"@/Doc/inner"}, "@/DocLink/inner", true, false},
        MatcherCase{"a folder holding the entry", {"@/Doc/inner"}, "@/Doc", false, true},
        MatcherCase{"an entry that does not exist yet", {"@/Later/x/"}, "@/Later/x/y", true, false},
        MatcherCase{"the root entry covers everything", {"/"}, "@/Documents", true, false},
        MatcherCase{"empty and relative entries are ignored", {"", "Doc", "./Documents"}, "@/Documents", false, false},
        MatcherCase{"no entries", {}, "@/Doc", false, false}));

TEST(RecentlyUsed, ReadsTheLatestDateOfEachLocalFile)
{
    // The first bookmark carries four dates, the latest of them on the nested application element,
    // and an encoded space in its file name. The second is a web address and must be skipped.
    const QByteArray xbel = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/u/Movies/Holiday%20Film.mov" added="2023-01-02T10:00:00.123456Z"
            modified="2023-05-01T10:00:00Z" visited="2023-04-01T10:00:00Z">
    <info><metadata owner="http://freedesktop.org">
      <bookmark:applications>
        <bookmark:application name="Videos" exec="totem %u" modified="2024-02-03T04:05:06.5Z" count="3"/>
      </bookmark:applications>
    </metadata></info>
  </bookmark>
  <bookmark href="https://example.com/file.txt" added="2023-01-02T10:00:00Z" modified="2023-01-02T10:00:00Z"/>
  <bookmark href="file:///home/u/notes.txt" added="2022-01-01T00:00:00Z" modified="2022-06-01T00:00:00Z"/>
</xbel>)";
    const QHash<QString, QDateTime> dates = RecentlyUsed::parse(xbel);
    EXPECT_EQ(dates.size(), 2);
    // The application's date in 2024 beats the bookmark's own three from 2023, and the fraction .5
    // becomes 500 milliseconds.
    EXPECT_EQ(dates.value(QStringLiteral("/home/u/Movies/Holiday Film.mov")),
              QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6, 500), Qt::UTC));
    EXPECT_EQ(dates.value(QStringLiteral("/home/u/notes.txt")), QDateTime(QDate(2022, 6, 1), QTime(0, 0), Qt::UTC));
    // A damaged list gives what came before the damage.
    EXPECT_EQ(RecentlyUsed::parse(xbel.left(xbel.indexOf("<bookmark href=\"https"))).size(), 1);
}

TEST(RecentlyUsed, MetadataReaderReadsTheListOnceAndNeverKnowsTheDateAdded)
{
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/recent-XXXXXX"));
    const QString list = dir.path() + QStringLiteral("/recently-used.xbel");
    ASSERT_TRUE(FixtureFiles::write(list, QByteArray(R"(<xbel version="1.0"><bookmark href="file:///tmp/a.iso" )"
                                                     R"(added="2024-01-01T00:00:00Z" modified="2024-01-02T00:00:00Z"/></xbel>)")));
    // The first lookup happens while the file still exists. After the file is removed, the same
    // reader must answer from what it has already loaded.
    const auto reader = RecentlyUsed::metadataReader(list);
    const ClutterMetadata known = reader(QStringLiteral("/tmp/a.iso"));
    ASSERT_TRUE(known.lastUsed.has_value());
    EXPECT_EQ(known.lastUsed->date(), QDate(2024, 1, 2));
    // The bookmark does have an added attribute, but it is not passed on as the date added.
    EXPECT_FALSE(known.dateAdded.has_value());
    ASSERT_TRUE(QFile::remove(list));
    EXPECT_TRUE(reader(QStringLiteral("/tmp/a.iso")).lastUsed.has_value());  // read once
    EXPECT_EQ(reader(QStringLiteral("/tmp/b.iso")), ClutterMetadata{});
    // A new reader shares nothing with the earlier one, and a list that does not exist gives empty
    // metadata rather than an error.
    EXPECT_EQ(RecentlyUsed::metadataReader(list)(QStringLiteral("/tmp/a.iso")), ClutterMetadata{});
}

} // namespace
