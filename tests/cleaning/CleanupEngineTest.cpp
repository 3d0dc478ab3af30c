/*
 * Exercises the junk clean-up engine on real files in a made-up home and system root, from the
 * category table through the two scans to the removal. The table turns folders into roots, and a
 * scan turns roots into categories of items, either one item for a root where it can (summary
 * scan) or one for each file or package (full scan). Each item carries parts that say what to
 * remove, and cleaning works from those parts and returns a report. Files must therefore exist
 * before the scan; the later tests change the disk between scan and clean to check that nothing
 * else is taken.
 */
#include "cleaning/CleanupEngine.h"
#include "cleaning/JunkCategoryNames.h"

#include "FakeHome.h"
#include "QtPrinters.h"
#include "FakeRemover.h"
#include "FixtureFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace JunkCategoryNames;

// The unit for fixture file lengths, in bytes. Most expected sizes are not computed from it but
// read back from the file through size(), so a test compares the engine with what the disk holds.
constexpr qint64 block = 4096;

// What a scan found, as name -> (path -> size), for comparisons that do not depend on
// ids or on the order of a parallel walk.
using Found = std::map<QString, std::map<QString, quint64>>;

// Flattens a scan into nested maps, so one comparison checks names, paths and sizes together and
// also fails on an extra category. Keys are unique: two items with the same path in one category
// collapse into the last, so a test that cares about duplicates or order has to look at the list
// itself.
Found found(const QList<CleanupCategory>& categories)
{
    Found result;
    for (const CleanupCategory& category : categories) {
        // Taking the reference creates the entry at once, so a category that came back without
        // items still shows in the result instead of vanishing from the comparison.
        auto& items = result[category.name];
        for (const CleanupItem& item : category.items)
            items[item.path] = item.size;
    }
    return result;
}

// Unlike found(), this keeps the order of the categories and any repeated name, which is what the
// tests of the sorting rely on.
QStringList names(const QList<CleanupCategory>& categories)
{
    QStringList list;
    for (const CleanupCategory& category : categories)
        list.append(category.name);
    return list;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own home and an
// empty record of removals. The engines made here hold a pointer to the remover member and must
// not outlive the fixture.
class CleanupEngineTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on to scan or clean
    // without a valid fake home.
    void SetUp() override { ASSERT_TRUE(fake.isValid()); }

    // Writes a file of `blocks` 4 KiB blocks under the fake home; returns its path.
    QString homeFile(const QString& relative, qint64 blocks = 1)
    {
        const QString path = fake.home(relative);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a string. A failed write is reported with the path and the test
        // goes on.
        EXPECT_TRUE(FakeHome::file(path, blocks * block)) << qPrintable(path);
        return path;
    }

    // Measures space allocated on disk, not file length, as the scans do. It has to be asked while
    // the file still exists, so tests that clean first store the value.
    quint64 size(const QString& path) const { return FixtureFiles::allocatedBytes(path); }

    // Makes a new engine on each call, all sharing the fixture's remover. A test that scans with
    // one engine and cleans with another thereby shows that the items carry all the removal needs.
    // Tests that need a Trash folder or a fixed number of walking threads fill in Deps themselves.
    CleanupEngine engine(std::function<bool(const QString&)> canMove = {}, std::function<QDateTime()> now = {})
    {
        CleanupEngine::Deps deps;
        deps.remover = &remover;
        // An empty function converts to false, so without an argument every path counts as movable
        // and permissions play no part in the result.
        deps.canMove = canMove ? std::move(canMove) : [](const QString&) { return true; };
        // Left empty unless a test brings its own clock. Such tests must give deadlines measured
        // from the real time, as later() does.
        deps.now = std::move(now);
        return CleanupEngine(std::move(deps));
    }

    // One hour ahead, far more than a test takes, so a scan given this deadline runs to its end.
    QDateTime later() const { return QDateTime::currentDateTimeUtc().addSecs(3600); }

    FakeHome fake;
    FakeRemover remover;
};

// --- The category table -----------------------------------------------------------

TEST_F(CleanupEngineTest, TableHasEighteenRowsInOrderWithTheirSymbols)
{
    const QList<CleanupEngine::CategoryDef> table = CleanupEngine::categoryDefinitions();
    const QList<std::pair<QString, QString>> expected{
        {systemCaches, "gearshape.2.fill"},   {userCaches, "folder.fill"},
        {browserData, "globe"},               {xcodeDerivedData, "hammer.fill"},
        {npmAndYarnCache, "shippingbox.fill"}, {systemLogs, "doc.text.fill"},
        {mailDownloads, "envelope.fill"},     {trash, "trash.fill"},
        {homebrewCache, "mug.fill"},          {temporaryFiles, "clock.arrow.circlepath"},
        {xcodeArchives, "archivebox.fill"},   {cocoaPodsCache, "leaf.fill"},
        {mediaCaches, "play.rectangle.fill"}, {iPhoneBackups, "iphone"},
        {mailAttachments, "paperclip"},       {documentVersions, "clock.arrow.circlepath"},
        {iOSDeviceSupport, "externaldrive.fill"}, {languagePacks, "globe.europe.africa.fill"},
    };
    // Stops the test if the row counts differ, since the loop below indexes both lists by the same
    // number and at() must not go past the end.
    ASSERT_EQ(table.size(), expected.size());
    for (qsizetype i = 0; i < table.size(); ++i) {
        // The row number is added to the failure message because a single inserted row shifts each
        // row after it.
        EXPECT_EQ(table.at(i).name, expected.at(i).first) << i;
        EXPECT_EQ(table.at(i).icon, expected.at(i).second) << i;
    }
}

TEST_F(CleanupEngineTest, RootsFollowTheHomeTheSystemRootTheTemporaryFolderAndTheTrash)
{
    QHash<QString, QStringList> roots;
    // Keyed by name, so the checks below do not depend on row order. The path lists themselves are
    // still compared in order.
    for (const CleanupEngine::CategoryDef& def : CleanupEngine::categoryDefinitions())
        roots.insert(def.name, def.paths);
    const QString caches = fake.home(QStringLiteral("Library/Caches"));
    EXPECT_EQ(roots.value(systemCaches), QStringList{fake.system(QStringLiteral("/Library/Caches"))});
    EXPECT_EQ(roots.value(userCaches), QStringList{caches});
    EXPECT_EQ(roots.value(browserData),
              (QStringList{caches + "/Google/Chrome", caches + "/com.apple.Safari", caches + "/Firefox",
                           caches + "/org.mozilla.firefox"}));
    EXPECT_EQ(roots.value(npmAndYarnCache), (QStringList{fake.home(".npm/_cacache"), caches + "/Yarn"}));
    EXPECT_EQ(roots.value(systemLogs),
              (QStringList{fake.system("/Library/Logs"), fake.home("Library/Logs")}));
    EXPECT_EQ(roots.value(trash), QStringList{fake.trashFiles()});
    // The temporary root ends in a slash, unlike the others. Item paths below it must still come
    // out with a single slash, which the test of planted links checks.
    EXPECT_EQ(roots.value(temporaryFiles),
              (QStringList{fake.roots().temp + u'/', fake.system("/private/var/folders")}));
    EXPECT_EQ(roots.value(documentVersions), QStringList{fake.home(".DocumentRevisions-V100")});
    // Two categories share the same folder, so the full scan has to choose one of them for a file
    // found there; FullScanListsEachFileOnceUnderItsMostSpecificCategory shows which.
    EXPECT_EQ(roots.value(mailDownloads), roots.value(mailAttachments));
    // Empty because no application exists in this fake system. These roots are not fixed paths but
    // are found by looking inside the installed applications.
    EXPECT_EQ(roots.value(languagePacks), QStringList());
}

TEST_F(CleanupEngineTest, LanguagePacksKeepEnglishAndBaseAndTestTheSuffixWithCase)
{
    const QString apps = fake.system(QStringLiteral("/Applications"));
    // Of these eight only fr.lproj and pt-BR.lproj may come back. The English spellings and Base
    // are kept on the machine, and de.LPROJ fails because the suffix is compared with case.
    // Plain.app shows that an application with nothing but kept folders adds no root, and NotAnApp
    // that the folder's own name must end in .app.
    for (const char* folder : {"en.lproj", "Base.lproj", "English.lproj", "en_GB.lproj", "en-GB.lproj", "pt-BR.lproj",
                               "fr.lproj", "de.LPROJ"})
        FakeHome::folder(apps + "/Mail.app/Contents/Resources/" + QString::fromUtf8(folder));
    FakeHome::folder(apps + QStringLiteral("/Plain.app/Contents/Resources/en.lproj"));
    FakeHome::folder(apps + QStringLiteral("/Plain.app/Contents/Resources/Base.lproj"));
    FakeHome::folder(apps + QStringLiteral("/NotAnApp/Contents/Resources/fr.lproj"));

    QStringList roots = CleanupEngine::languagePackRoots();
    // The roots come in the order the file system lists them, so they are sorted before the
    // comparison.
    roots.sort();
    const QString resources = apps + QStringLiteral("/Mail.app/Contents/Resources/");
    EXPECT_EQ(roots, (QStringList{resources + "fr.lproj", resources + "pt-BR.lproj"}));
}

TEST_F(CleanupEngineTest, LanguagePacksStopAfterTheApplicationThatPassesForty)
{
    const QString apps = fake.system(QStringLiteral("/Applications"));
    for (int app = 0; app < 30; ++app) {
        for (const char* folder : {"fr.lproj", "de.lproj", "it.lproj"})
            FakeHome::folder(apps + QStringLiteral("/App%1.app/Contents/Resources/").arg(app) + QString::fromUtf8(folder));
    }
    // The limit is tested between applications, not between folders. With three packs each,
    // thirteen applications give 39 roots, which is below forty; the fourteenth brings 42 and ends
    // the search, although 90 packs exist. Cutting at exactly forty would leave one application
    // half listed.
    EXPECT_EQ(CleanupEngine::languagePackRoots().size(), 42);
}

TEST_F(CleanupEngineTest, TheTableIsReadAfreshSoNewApplicationsCount)
{
    // last() is the language pack row, which the table test pins to the end. Moving that row would
    // make both checks here look at another category.
    EXPECT_TRUE(CleanupEngine::categoryDefinitions().last().paths.isEmpty());
    FakeHome::folder(fake.system(QStringLiteral("/Applications/New.app/Contents/Resources/ja.lproj")));
    EXPECT_EQ(CleanupEngine::categoryDefinitions().last().paths.size(), 1);
}

// --- The summary scan -------------------------------------------------------------

TEST_F(CleanupEngineTest, SummaryMakesOneItemPerRootSizedAsTheWholeTree)
{
    // Visible files make 2 + 3 = 5 blocks for the caches against 1 for the logs, which also fixes
    // the order checked below. The hidden file is as large as the visible ones together, so
    // counting it would double the total.
    homeFile("Library/Caches/com.example/a", 2);
    homeFile("Library/Caches/com.example/deep/b", 3);
    homeFile("Library/Caches/.hidden", 5);  // hidden: not counted
    homeFile("Library/Logs/app.log", 1);

    const auto categories = engine().scanSummaries({}, {}, later());
    const QString caches = fake.home("Library/Caches");
    const quint64 cacheBytes = size(caches + "/com.example/a") + size(caches + "/com.example/deep/b");
    EXPECT_EQ(found(categories),
              (Found{{userCaches, {{caches, cacheBytes}}},
                     {systemLogs, {{fake.home("Library/Logs"), size(fake.home("Library/Logs/app.log"))}}}}));
    EXPECT_EQ(names(categories), (QStringList{userCaches, systemLogs}));  // largest first
    for (const CleanupCategory& category : categories)
        EXPECT_TRUE(category.isSelected);
}

TEST_F(CleanupEngineTest, SummaryLeavesOutProtectedRootsAndRootsBelowThem)
{
    homeFile("Library/Caches/com.example/a");
    homeFile("Library/Logs/app.log");
    // The caches are protected by name and the logs only through the parent folder Library, so the
    // two ways of being covered are both tried. The direct call to summarizeRoot() shows that the
    // rule holds there as well, not just in the loop over the table.
    const QStringList whitelist{fake.home("Library/Caches"), fake.home("Library")};
    EXPECT_TRUE(engine().scanSummaries(whitelist, {}, later()).isEmpty());
    EXPECT_TRUE(engine().summarizeRoot(fake.home("Library/Logs"), whitelist, later()).isEmpty());
}

TEST_F(CleanupEngineTest, ARootHoldingAProtectedFolderIsOfferedEntryByEntry)
{
    const QString caches = fake.home("Library/Caches");
    homeFile("Library/Caches/com.keep/data", 4);
    homeFile("Library/Caches/com.keep2/data", 2);  // protected too: plain text prefix
    homeFile("Library/Caches/com.other/data", 1);
    homeFile("Library/Caches/loose.db", 1);

    // With a protected path inside, the root can no longer be one item, because taking it would
    // take com.keep along. It is replaced by its direct entries: com.other stays one item for the
    // whole folder, and loose.db becomes an item of its own.
    const QList<CleanupItem> items = engine().summarizeRoot(caches, {caches + "/com.keep"}, later());
    std::map<QString, quint64> byPath;
    for (const CleanupItem& item : items)
        byPath[item.path] = item.size;
    EXPECT_EQ(byPath, (std::map<QString, quint64>{{caches + "/com.other", size(caches + "/com.other/data")},
                                                  {caches + "/loose.db", size(caches + "/loose.db")}}));
}

TEST_F(CleanupEngineTest, AProtectedPathDeepInARootSplitsOnlyTheFoldersAboveIt)
{
    const QString caches = fake.home("Library/Caches");
    homeFile("Library/Caches/vendor/keep/data", 4);
    homeFile("Library/Caches/vendor/tmp/data", 2);
    homeFile("Library/Caches/other/data", 1);
    // A protected path that is hidden is never met by the walk, but still splits the root.
    homeFile("Library/Caches/other2/.secret/data", 1);
    homeFile("Library/Caches/other2/visible", 1);

    const QList<CleanupItem> items =
        engine().summarizeRoot(caches, {caches + "/vendor/keep", caches + "/other2/.secret"}, later());
    std::map<QString, quint64> byPath;
    for (const CleanupItem& item : items)
        byPath[item.path] = item.size;
    // The caches, vendor and other2 each hold a protected path and are opened up. The folder named
    // other holds none and stays one item, so the splitting goes no deeper than it must.
    EXPECT_EQ(byPath, (std::map<QString, quint64>{{caches + "/other", size(caches + "/other/data")},
                                                  {caches + "/other2/visible", size(caches + "/other2/visible")},
                                                  {caches + "/vendor/tmp", size(caches + "/vendor/tmp/data")}}));
}

TEST_F(CleanupEngineTest, AProtectedPathThatDoesNotExistLeavesTheRootWhole)
{
    const QString caches = fake.home("Library/Caches");
    homeFile("Library/Caches/com.example/a", 2);
    // Only a protected path that exists can split a root. Otherwise a stale entry in the list
    // would turn one item into many for no gain.
    const QList<CleanupItem> items = engine().summarizeRoot(caches, {caches + "/gone/long/ago"}, later());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().path, caches);
}

TEST_F(CleanupEngineTest, AMediaLibraryInTheTrashIsNeitherCountedNorOffered)
{
    const QString trashFiles = fake.trashFiles();
    FakeHome::file(trashFiles + "/Old.musiclibrary/db", 8 * block);
    FakeHome::file(trashFiles + "/report.pdf", block);

    // No remover is set, as this engine only scans. The Trash folder is given as a function, which
    // captures trashFiles by reference, so that string has to live as long as the engine.
    CleanupEngine::Deps deps;
    deps.trashFolder = [&] { return trashFiles; };
    deps.canMove = [](const QString&) { return true; };
    const CleanupEngine withTrash(deps);
    const auto categories = withTrash.scanSummaries({}, {}, later());
    // The Trash is not offered as one item here, because removing it whole would take the library
    // too. Only report.pdf is left, and the library's eight blocks are missing from the size as
    // well.
    EXPECT_EQ(found(categories), (Found{{trash, {{trashFiles + "/report.pdf", size(trashFiles + "/report.pdf")}}}}));
}

TEST_F(CleanupEngineTest, ARunningBrowsersCacheIsLeftInPlaceInsideTheUserCaches)
{
    const QString caches = fake.home("Library/Caches");
    homeFile("Library/Caches/Google/Chrome/Default/cache", 3);
    homeFile("Library/Caches/Google/Drive/cache", 1);
    homeFile("Library/Caches/com.example/cache", 1);

    CleanupEngine::SummaryRequest request;
    request.deadline = later();
    // The running application is given in lower case, while the folder it protects is spelled
    // Google/Chrome.
    request.runningAppNames = {QStringLiteral("chrome")};
    // Leaves out the category that has the Chrome folder as its own root. What remains shows how
    // the walk through the user caches alone treats that folder.
    request.skipCategories = {browserData};
    const CleanupEngine::SummaryResult result = engine().summarize(request);
    // Only the folders on the way to the Chrome cache are opened up: Google gives its other entry,
    // Drive, and com.example is still offered whole.
    EXPECT_EQ(found(result.categories),
              (Found{{userCaches,
                      {{caches + "/Google/Drive", size(caches + "/Google/Drive/cache")},
                       {caches + "/com.example", size(caches + "/com.example/cache")}}}}));
    EXPECT_EQ(result.skippedFragments, QStringList{QStringLiteral("/Caches/Google/Chrome")});
}

TEST_F(CleanupEngineTest, ARootTheUserCannotMoveIsOfferedByItsMovableEntries)
{
    const QString caches = fake.system("/Library/Caches");
    FakeHome::file(caches + "/com.mine/a", block);
    FakeHome::file(caches + "/com.root/a", 2 * block);
    // True for one folder only, so the root itself cannot be moved and the scan has to ask about
    // its entries. com.root is refused as well and is dropped, size included, rather than offered
    // and then failing during the clean.
    const auto canMove = [&](const QString& path) { return path == caches + "/com.mine"; };

    EXPECT_EQ(found(engine(canMove).scanSummaries({}, {}, later())),
              (Found{{systemCaches, {{caches + "/com.mine", size(caches + "/com.mine/a")}}}}));
}

TEST_F(CleanupEngineTest, APackageCountsWholeAndMediaCachesCountInsideTheUserCaches)
{
    const QString archives = fake.home("Library/Developer/Xcode/Archives");
    FakeHome::file(archives + "/2024-01-01/App.xcarchive/Products/App", 3 * block);
    // Hidden files are passed over elsewhere, but a package is removed as a unit, so its hidden
    // contents are freed too and must be counted.
    FakeHome::file(archives + "/2024-01-01/App.xcarchive/.hidden", block);
    homeFile("Library/Caches/com.apple.Music/x", 2);

    const auto categories = engine().scanSummaries({}, {}, later());
    const Found result = found(categories);
    EXPECT_EQ(result.at(xcodeArchives).at(archives), size(archives + "/2024-01-01/App.xcarchive/Products/App")
                                                         + size(archives + "/2024-01-01/App.xcarchive/.hidden"));
    const quint64 music = size(fake.home("Library/Caches/com.apple.Music/x"));
    EXPECT_EQ(result.at(mediaCaches).at(fake.home("Library/Caches/com.apple.Music")), music);
    // The summary counts the same bytes in both categories, since each root is measured on its
    // own. The totals of a summary can therefore add up to more than the disk would give back; the
    // full scan lists a file only once.
    EXPECT_EQ(result.at(userCaches).at(fake.home("Library/Caches")), music);
}

TEST_F(CleanupEngineTest, ProgressCarriesTheVisitingFractionsAndSkippedCategoriesAreLeftOut)
{
    homeFile("Library/Caches/a", 2);   // User Caches, rank 0
    homeFile("Library/Logs/b", 1);     // System Logs, rank 4
    QStringList calls;
    // Writes each call as one line of text, with "done" when a finished category came along and
    // "-" when it is only being started.
    const auto onProgress = [&calls](const QString& name, double fraction, const std::optional<CleanupCategory>& c) {
        calls.append(QStringLiteral("%1 %2 %3").arg(name).arg(fraction, 0, 'f', 4).arg(c ? "done" : "-"));
    };
    QSet<QString> skip;
    for (const CleanupEngine::CategoryDef& def : CleanupEngine::categoryDefinitions()) {
        // Leaves three of the eighteen categories, so each one visited moves the fraction on by a
        // third.
        if (def.name != userCaches && def.name != trash && def.name != systemLogs)
            skip.insert(def.name);
    }
    const auto categories = engine().scanSummaries({}, skip, later(), onProgress);
    EXPECT_EQ(names(categories), (QStringList{userCaches, systemLogs}));
    // Visiting follows the ranks, not the table, where System Logs stands before Trash. A category
    // with items is announced twice, before and after its scan. The Trash is empty and gets only
    // the first call, at 1/3, yet it still counts as visited, so System Logs starts at 2/3 and
    // ends at 1.
    EXPECT_EQ(calls, (QStringList{"User Caches 0.0000 -", "User Caches 0.3333 done", "Trash 0.3333 -",
                                  "System Logs 0.6667 -", "System Logs 1.0000 done"}));
}

TEST_F(CleanupEngineTest, APassedDeadlineGivesNothingAndNoProgress)
{
    homeFile("Library/Caches/a");
    int calls = 0;
    // The deadline is one second in the past, so the clock has to be checked before the first
    // category is announced; otherwise the counter would not stay at zero.
    const auto categories = engine().scanSummaries(
        {}, {}, QDateTime::currentDateTimeUtc().addSecs(-1),
        [&calls](const QString&, double, const std::optional<CleanupCategory>&) { ++calls; });
    EXPECT_TRUE(categories.isEmpty());
    EXPECT_EQ(calls, 0);
}

TEST_F(CleanupEngineTest, TheDeadlineStopsTheScanWhereItIsAndKeepsWhatWasFound)
{
    homeFile("Library/Caches/a", 2);
    homeFile("Library/Logs/b", 1);
    // The clock passes the deadline once the second category begins.
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const QDateTime deadline = start.addSecs(12);
    // Atomic because the walk may run in parallel and read the clock from another thread while the
    // callback sets the flag.
    std::atomic<bool> late{false};
    const auto now = [&] { return late.load() ? deadline.addSecs(1) : start; };
    QStringList visited;
    const auto categories = engine({}, now).scanSummaries(
        {}, {}, deadline, [&](const QString& name, double, const std::optional<CleanupCategory>& category) {
            visited.append(name);
            // Only a finished category sets the flag. From then on the clock reads one second past
            // the deadline, so the user caches are kept complete and the logs are not begun.
            if (category)
                late = true;
        });
    EXPECT_EQ(names(categories), QStringList{userCaches});
    // The two entries are the start and the end of the same category. A third would mean that the
    // scan announced a category after the deadline had passed.
    EXPECT_EQ(visited, (QStringList{userCaches, userCaches}));
}

TEST_F(CleanupEngineTest, TheDeadlineCutsAWalkShortInsideAFolder)
{
    for (int i = 0; i < 2000; ++i)
        homeFile(QStringLiteral("Library/Caches/many/f%1").arg(i));
    const QDateTime start = QDateTime::currentDateTimeUtc();
    std::atomic<int> asked{0};
    // The first few questions come before the walk; the walk is then cut after a few folders' worth.
    const auto now = [&] { return ++asked > 6 ? start.addSecs(13) : start; };
    CleanupEngine::Deps deps;
    deps.now = now;
    deps.canMove = [](const QString&) { return true; };
    // With one thread the questions come one after another, so the cut falls at the same point in
    // the walk on each run.
    deps.walkThreads = 1;
    const CleanupEngine cut(deps);
    const QList<CleanupItem> items = cut.summarizeRoot(fake.home("Library/Caches"), {}, start.addSecs(12));
    ASSERT_EQ(items.size(), 1);
    EXPECT_GT(items.first().size, 0u);
    // All 2000 files have the same length, so their full size is 2000 times that of one. A size
    // above zero but below this shows that the walk stopped inside the folder and that the part
    // already measured was kept.
    EXPECT_LT(items.first().size, 2000u * size(fake.home("Library/Caches/many/f0")));
}

// --- The full scan ----------------------------------------------------------------

TEST_F(CleanupEngineTest, FullScanListsEachFileOnceUnderItsMostSpecificCategory)
{
    const QString caches = fake.home("Library/Caches");
    homeFile("Library/Caches/com.example/a", 1);
    homeFile("Library/Caches/Homebrew/bottle.tar.gz", 2);
    homeFile("Library/Caches/com.apple.Music/song", 1);
    homeFile("Library/Caches/com.apple.amp.x/art", 1);  // a media cache without its own root: nowhere
    homeFile("Library/Caches/empty", 0);                // zero bytes: not an item
    homeFile("Library/Caches/.dot", 1);                 // hidden: not an item
    const QString mail = fake.home("Library/Containers/com.apple.mail/Data/Library/Mail Downloads");
    FakeHome::file(mail + "/letter.pdf", block);
    QFile::link(caches + "/com.example/a", caches + "/link");

    // Where roots lie inside each other, the inner one wins: Homebrew and com.apple.Music are
    // below the user caches but are listed only under their own categories. The letter lies in a
    // root shared by Mail Downloads and Mail Attachments and goes to the earlier table row. The
    // symbolic link is no item at all.
    const Found result = found(engine().scan({}, {}, CleanupEngine::categoryDefinitions()));
    EXPECT_EQ(result, (Found{{userCaches, {{caches + "/com.example/a", size(caches + "/com.example/a")}}},
                             {homebrewCache, {{caches + "/Homebrew/bottle.tar.gz", size(caches + "/Homebrew/bottle.tar.gz")}}},
                             {mediaCaches, {{caches + "/com.apple.Music/song", size(caches + "/com.apple.Music/song")}}},
                             {mailDownloads, {{mail + "/letter.pdf", size(mail + "/letter.pdf")}}}}));
}

// A file with several hard links under the roots is one item per link, each counting the
// file's whole size, and each item records what its removal checks: the root, the names
// below it, the identity (the same file for both) and the type the walk met.
TEST_F(CleanupEngineTest, FullScanListsEachHardLinkAsAnItemOfItsOwnWithTheFilesIdentity)
{
    const QString caches = fake.home("Library/Caches");
    const QString first = homeFile("Library/Caches/com.example/data", 3);
    ASSERT_TRUE(QDir().mkpath(caches + "/com.other"));
    const QString second = caches + "/com.other/again";
    ASSERT_TRUE(FixtureFiles::makeHardLink(first, second));

    const QList<CleanupCategory> categories = engine().scan({}, {}, CleanupEngine::categoryDefinitions());
    // Both links are listed with the full size, so this category adds up to twice the space the
    // file uses.
    EXPECT_EQ(found(categories), (Found{{userCaches, {{first, size(first)}, {second, size(first)}}}}));
    ASSERT_EQ(categories.size(), 1);
    const std::optional<FileIdentity> identity = FileIdentity::of(first);
    ASSERT_TRUE(identity);
    for (const CleanupItem& item : categories.first().items) {
        ASSERT_EQ(item.parts.size(), 1) << qPrintable(item.path);
        const RemovalTarget& target = item.parts.first().target;
        // Root and relative name are stored apart, and as bytes, because the text of a name can
        // lose information. For the first item the relative part is "com.example/data": mid() also
        // drops the slash after the root.
        EXPECT_EQ(target.root, QFile::encodeName(caches));
        EXPECT_EQ(target.relative, QFile::encodeName(item.path.mid(caches.size() + 1)));
        EXPECT_EQ(target.identity, *identity) << qPrintable(item.path);
        // Only the file type bits are stored, without the permission bits, so the value equals
        // S_IFREG exactly.
        EXPECT_EQ(target.kind, quint32(S_IFREG));
        EXPECT_EQ(item.parts.first().size, item.size);
    }
}

// The items come category by category, and within a category root by root in the order
// the table lists them (on one walking thread, each root in its listing order).
TEST_F(CleanupEngineTest, FullScanKeepsTheOrderOfTheCategoriesRoots)
{
    const QString systemFolder = fake.system("/Library/Logs");
    QStringList systemFiles;
    for (int i = 0; i < 5; ++i) {
        systemFiles.append(systemFolder + QStringLiteral("/s%1.log").arg(i));
        ASSERT_TRUE(FakeHome::file(systemFiles.back(), block));
    }
    homeFile("Library/Logs/a.log");
    homeFile("Library/Logs/b.log");
    // Nine blocks outweigh the 5 + 2 = 7 blocks of logs, which puts the user caches first and the
    // logs at index 1, where the test looks for them.
    homeFile("Library/Caches/com.example/c", 9);

    CleanupEngine::Deps deps;
    deps.remover = &remover;
    deps.canMove = [](const QString&) { return true; };
    deps.walkThreads = 1;
    const QList<CleanupCategory> categories =
        CleanupEngine(deps).scan({}, {}, CleanupEngine::categoryDefinitions());
    ASSERT_EQ(names(categories), (QStringList{userCaches, systemLogs}));
    QStringList paths;
    for (const CleanupItem& item : categories.at(1).items)
        paths.append(item.path);
    // Has to hold before the list is cut into its first five and last two entries, as both calls
    // need that many elements.
    ASSERT_EQ(paths.size(), 7);
    QStringList fromSystem = paths.first(5);
    // Sorting each slice on its own removes the file system's listing order but keeps what
    // matters: a home file among the first five would still fail the test.
    fromSystem.sort();
    EXPECT_EQ(fromSystem, systemFiles);
    QStringList fromHome = paths.last(2);
    fromHome.sort();
    EXPECT_EQ(fromHome, (QStringList{fake.home("Library/Logs/a.log"), fake.home("Library/Logs/b.log")}));
}

TEST_F(CleanupEngineTest, FullScanLeavesOutProtectedFilesAndMediaLibrariesAndTakesPackagesWhole)
{
    const QString caches = fake.home("Library/Caches");
    homeFile("Library/Caches/com.keep/a");
    homeFile("Library/Caches/com.keeper/a");  // the plain text prefix reaches it
    homeFile("Library/Caches/Old.photoslibrary/db");
    homeFile("Library/Caches/Tool.app/Contents/MacOS/tool", 2);
    homeFile("Library/Caches/Kept.app/Contents/keep/x");
    homeFile("Library/Caches/other/b");

    // The second path lies inside a package. Kept.app can then not be taken whole, and its only
    // file is the protected one, so nothing of it appears, while Tool.app becomes a single item
    // sized by its contents.
    const QStringList whitelist{caches + "/com.keep", caches + "/Kept.app/Contents/keep"};
    const Found result = found(engine().scan(whitelist, {}, CleanupEngine::categoryDefinitions()));
    EXPECT_EQ(result, (Found{{userCaches,
                              {{caches + "/Tool.app", size(caches + "/Tool.app/Contents/MacOS/tool")},
                               {caches + "/other/b", size(caches + "/other/b")}}}}));
}

// The full scan's walk leaves out what a protected path begins as text (a sibling whose name
// goes on, a name that is not UTF-8 whose text the entry holds), testing only the entries of
// folders a protected path may begin; the list the room shows then also leaves out what a
// protected path keeps through a link. One home, ~/Linked a link to a folder of the user's
// caches, and these protected paths; each row a file under ~/Library/Caches.
struct WalkedCase {
    const char* file;  // below ~/Library/Caches, as bytes
    bool walked;       // in what the walk found
    bool listed;       // in the list the room shows
};

// GoogleTest finds this through the argument's type, so it has to stay in the same namespace. It
// makes the bytes readable since some of the names are not valid UTF-8.
void PrintTo(const WalkedCase& value, std::ostream* out)
{
    *out << readableBytes(value.file);
}

class ScanWithProtectedPaths : public CleanupEngineTest, public testing::WithParamInterface<WalkedCase> {
protected:
    // The byte E9 alone is not valid UTF-8, while C3 A9 is the valid spelling of the accented
    // letter, so these are two different folders. A table row must use a name from this list: a
    // row that expects false for a file never created would pass without testing anything.
    static constexpr const char* files[] = {
        "com.keep/a", "com.keeper/a", "com.kee/a", "vendor/deep/keep.db", "vendor/deep/keep.db-journal",
        "vendor/deep/other.db", "vendor/other/x", "caf\xE9/keep/x", "caf\xE9/other/y", "caf\xC3\xA9/keep/z",
        "linked-target/keep/x", "linked-target/keeper/x", "linked-target/x"};

    // Every file above, made by its bytes, and ~/Linked.
    bool makeHome() const
    {
        const QByteArray caches = QFile::encodeName(fake.home(QStringLiteral("Library/Caches")));
        if (!QDir().mkpath(fake.home(QStringLiteral("Library/Caches"))))
            return false;
        for (const char* file : files) {
            const QByteArray path = caches + '/' + file;
            // Creates each parent folder in turn: for vendor/deep/keep.db first vendor, then
            // vendor/deep. The search starts behind the caches folder, which already exists, and
            // ends when no slash is left. mkdir works on bytes, which QDir cannot do for the odd
            // names. Its result is ignored because several files share folders; a real failure
            // shows when the file is written.
            for (qsizetype slash = caches.size() + 1; (slash = path.indexOf('/', slash)) > 0; ++slash)
                ::mkdir(path.left(slash).constData(), 0700);
            if (!FixtureFiles::writeBytes(path, QByteArray(8192, 'x')))
                return false;
        }
        return QFile::link(fake.home(QStringLiteral("Library/Caches/linked-target")), fake.home(QStringLiteral("Linked")));
    }

    QStringList protectedPaths() const
    {
        const QString caches = fake.home(QStringLiteral("Library/Caches"));
        // As plain text, com.keep also begins com.keeper, and keep.db begins keep.db-journal, but
        // com.kee is too short to be covered. The third path holds the replacement character,
        // which is how the folder with the lone byte E9 reads as text. The last goes through the
        // link, so its text begins no path under the caches.
        return {caches + QStringLiteral("/com.keep"), caches + QStringLiteral("/vendor/deep/keep.db"),
                caches + QStringLiteral("/caf") + QChar(QChar::ReplacementCharacter) + QStringLiteral("/keep"),
                fake.home(QStringLiteral("Linked/keep"))};
    }

    // The files the categories hold, by their bytes: each one of the files above.
    QSet<QByteArray> filesIn(const QList<CleanupCategory>& categories) const
    {
        const QByteArray caches = QFile::encodeName(fake.home(QStringLiteral("Library/Caches")));
        QSet<QByteArray> made;
        for (const char* file : files)
            made.insert(caches + '/' + file);
        QSet<QByteArray> paths;
        for (const CleanupCategory& category : categories) {
            for (const CleanupItem& item : category.items) {
                // Compares the bytes of the removal target rather than the item's path, because
                // two different names can decode to the same text. An item that is none of the
                // created files fails the test, whichever row is running.
                EXPECT_TRUE(made.contains(item.parts.first().target.pathBytes())) << qPrintable(item.path);
                paths.insert(item.parts.first().target.pathBytes());
            }
        }
        return paths;
    }
};

TEST_P(ScanWithProtectedPaths, LeavesOutWhatTheyCover)
{
    ASSERT_TRUE(makeHome());
    const QByteArray file = QFile::encodeName(fake.home(QStringLiteral("Library/Caches"))) + '/' + GetParam().file;
    const QList<CleanupEngine::CategoryDef> table = CleanupEngine::categoryDefinitions();
    // The two scans get the same home and the same protected paths. Since neither removes
    // anything, a difference between them can only come from the extra step in listedScan().
    const QSet<QByteArray> walked = filesIn(engine().scan(protectedPaths(), {}, table));
    const QSet<QByteArray> listed = filesIn(engine().listedScan(protectedPaths(), table));

    EXPECT_EQ(walked.contains(file), GetParam().walked);
    EXPECT_EQ(listed.contains(file), GetParam().listed);
}

// Only linked-target/keep/x differs between the columns: the walk compares text and lists it, and
// listedScan() finds that it is what Linked/keep names. Its neighbour keeper stays listed, so a
// path reached through a link covers that folder and not each name that starts the same way.
INSTANTIATE_TEST_SUITE_P(Table, ScanWithProtectedPaths,
                         testing::Values(WalkedCase{"com.keep/a", false, false}, WalkedCase{"com.keeper/a", false, false},
                                         WalkedCase{"com.kee/a", true, true},
                                         WalkedCase{"vendor/deep/keep.db", false, false},
                                         WalkedCase{"vendor/deep/keep.db-journal", false, false},
                                         WalkedCase{"vendor/deep/other.db", true, true},
                                         WalkedCase{"vendor/other/x", true, true},
                                         WalkedCase{"caf\xE9/keep/x", false, false},
                                         WalkedCase{"caf\xE9/other/y", true, true},
                                         WalkedCase{"caf\xC3\xA9/keep/z", true, true},
                                         WalkedCase{"linked-target/keep/x", true, false},
                                         WalkedCase{"linked-target/keeper/x", true, true},
                                         WalkedCase{"linked-target/x", true, true}));

TEST_F(CleanupEngineTest, SkippedCategoriesGiveTheirRootsBackToTheOuterCategory)
{
    const QString caches = fake.home("Library/Caches");
    homeFile("Library/Caches/Homebrew/bottle", 1);
    // Without its own category the Homebrew folder is not lost but counts as an ordinary part of
    // the user caches, which contain it.
    const Found result = found(engine().scan({}, {homebrewCache}, CleanupEngine::categoryDefinitions()));
    EXPECT_EQ(result, (Found{{userCaches, {{caches + "/Homebrew/bottle", size(caches + "/Homebrew/bottle")}}}}));
}

// --- Cleaning ---------------------------------------------------------------------

TEST_F(CleanupEngineTest, CleanMovesTheSelectedCategoriesAndCountsFailuresWithoutStopping)
{
    const QString a = homeFile("Library/Caches/a", 1);
    const QString b = homeFile("Library/Caches/b", 2);
    const QString c = homeFile("Library/Caches/c", 3);
    const QString d = homeFile("Library/Logs/d", 1);
    // Makes the remover fail on the second of four items, so the two after it show whether the
    // clean goes on.
    remover.refused = {b};
    // Built by hand instead of scanned, with sizes that have nothing to do with the files on disk.
    // That way the report shows where its numbers come from.
    const QList<CleanupCategory> categories{
        {QUuid::createUuid(), userCaches, {},
         {{QUuid::createUuid(), a, 10, scannedParts(a, 10)}, {QUuid::createUuid(), b, 20, scannedParts(b, 20)},
          {QUuid::createUuid(), c, 30, scannedParts(c, 30)}, {QUuid::createUuid(), a + "-gone", 40, scannedParts(a + "-gone", 40)}},
         true},
        {QUuid::createUuid(), systemLogs, {}, {{QUuid::createUuid(), d, 50, scannedParts(d, 50)}}, false},
    };

    const CleanupEngine::CleanReport report = engine().clean(categories);
    EXPECT_EQ(report.attempted, 4);
    EXPECT_EQ(report.moved, 2);
    EXPECT_EQ(report.failed, 1);  // the one gone since the scan left nothing to move
    EXPECT_EQ(report.deleted, 0);
    // The recorded sizes of the two items that moved, 10 + 30. The refused 20 and the vanished 40
    // are left out, and the real file sizes are not looked at.
    EXPECT_EQ(report.result.bytesFreed, 40u);
    EXPECT_EQ(report.result.trashedURLs.size(), 2);
    EXPECT_FALSE(report.firstError.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b));
    EXPECT_TRUE(QFileInfo::exists(d));
    // The vanished file was handed to the remover too, so it counts as attempted but as neither
    // moved nor failed. The log file is absent because its category was not selected.
    EXPECT_EQ(remover.calls(), (QStringList{a, b, c, a + "-gone"}));
}

TEST_F(CleanupEngineTest, CleaningTheTrashDeletesForGoodInsteadOfMovingToTheTrash)
{
    const QString trashFiles = fake.trashFiles();
    FakeHome::file(trashFiles + "/old/inner.txt", block);
    FakeHome::file(fake.trashInfo() + "/old.trashinfo", 10);
    FakeHome::file(trashFiles + "/note.txt", block);
    FakeHome::file(fake.trashInfo() + "/note.txt.trashinfo", 10);

    CleanupEngine::Deps deps;
    deps.remover = &remover;
    deps.trashFolder = [&] { return trashFiles; };
    const CleanupEngine inTrash(deps);
    // Measured now, because the files are gone by the time the report is checked.
    const quint64 listed = size(trashFiles + "/old/inner.txt") + size(trashFiles + "/note.txt");
    const auto categories = inTrash.scan({}, {}, CleanupEngine::categoryDefinitions(trashFiles));
    ASSERT_EQ(names(categories), QStringList{trash});
    // In the Trash an item is a direct entry, not each file below it: old is listed as one folder
    // with the size of its inner file. This fits the Trash's bookkeeping, where one info file
    // belongs to one entry.
    ASSERT_EQ(found(categories), (Found{{trash, {{trashFiles + "/note.txt", size(trashFiles + "/note.txt")},
                                                 {trashFiles + "/old", size(trashFiles + "/old/inner.txt")}}}}));
    const CleanupEngine::CleanReport report = inTrash.clean(categories);

    EXPECT_EQ(report.deleted, 2);
    EXPECT_EQ(report.moved, 0);
    EXPECT_EQ(report.result.bytesFreed, listed);
    EXPECT_TRUE(report.result.trashedURLs.isEmpty());
    // Holds only the moves; the remover keeps deletions in a list of their own, which the next
    // Trash test reads through deletes().
    EXPECT_TRUE(remover.calls().isEmpty());
    EXPECT_TRUE(QDir(trashFiles).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // Each entry's info file has to go with it, or the Trash would be left with records of things
    // that no longer exist.
    EXPECT_TRUE(QDir(fake.trashInfo()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(CleanupEngineTest, CleanWithNothingSelectedMovesNothing)
{
    const QString a = homeFile("Library/Caches/a");
    const QList<CleanupCategory> categories{
        {QUuid::createUuid(), userCaches, {}, {{QUuid::createUuid(), a, 10, scannedParts(a, 10)}}, false}};
    const CleanupEngine::CleanReport report = engine().clean(categories);
    // Compares the whole report with an empty one, so any counter, error text or list that is
    // filled by mistake fails the test.
    EXPECT_EQ(report, CleanupEngine::CleanReport{});
    EXPECT_TRUE(QFileInfo::exists(a));
}

// --- Removing what the scan found, and nothing else ---------------------------------

QStringList entriesOf(const QString& folder)
{
    // Includes hidden and special entries, so nothing left behind in a folder escapes the
    // comparison. The result is sorted by name.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// One pass with the Trash and another category: the Trash's entries as the scan found
// them are deleted before anything is moved, so neither what this pass moves there nor
// what arrived after the scan is deleted.
TEST_F(CleanupEngineTest, CleaningTheTrashDeletesOnlyTheEntriesTheScanFoundBeforeMovingAnything)
{
    const QString trashFiles = fake.trashFiles();
    FakeHome::file(trashFiles + "/old.txt", block);
    FakeHome::file(fake.trashInfo() + "/old.txt.trashinfo", 10);
    const QString backup = homeFile("Library/Application Support/MobileSync/Backup/phone/Manifest.db", 2);
    const QString cache = homeFile("Library/Caches/cache.db", 1);

    CleanupEngine::Deps deps;
    deps.remover = &remover;
    deps.canMove = [](const QString&) { return true; };
    deps.trashFolder = [&] { return trashFiles; };
    const CleanupEngine cut(deps);
    const QList<CleanupCategory> categories = cut.scan({}, {}, CleanupEngine::categoryDefinitions(trashFiles));
    ASSERT_EQ(names(categories).size(), 3);
    // Comes after the scan on purpose: it lies in the folder being emptied but is in no item, so
    // it must survive.
    FakeHome::file(trashFiles + "/arrived-later.txt", block);

    const CleanupEngine::CleanReport report = cut.clean(categories);
    EXPECT_EQ(report.deleted, 1);
    EXPECT_EQ(report.moved, 2);
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(remover.deletes(), QStringList{trashFiles + "/old.txt"});
    // The two moved files arrive in the very folder that was being emptied, and only old.txt is
    // gone. Deleting after the moves, or deleting whatever the folder holds, would have destroyed
    // them. Manifest.db comes alone, without its folders, because the full scan lists files, and
    // its capital letter sorts it first.
    EXPECT_EQ(entriesOf(trashFiles), (QStringList{"Manifest.db", "arrived-later.txt", "cache.db"}));
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_FALSE(QFileInfo::exists(cache));
}

// What becomes of a Trash entry between the scan and the clean: the user empties it
// elsewhere and trashes a new file of the same name, or takes the file out and trashes
// it again. Either way the entry under that name is not the one the scan found (a new
// file, or a new info file), and it is not deleted for good.
struct TrashedAgainCase {
    // Also used as the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    bool summary = false;  // scanned by the summary scan (else the full scan)
    bool sameFile = false; // the very file trashed again (else a new file)
};

void PrintTo(const TrashedAgainCase& trashed, std::ostream* out)
{
    *out << trashed.name;
}

class TrashedAgainTest : public CleanupEngineTest, public testing::WithParamInterface<TrashedAgainCase> {};

TEST_P(TrashedAgainTest, IsNotDeletedForGood)
{
    const QString trashFiles = fake.trashFiles();
    const QString entry = trashFiles + "/report.pdf";
    const QString info = fake.trashInfo() + "/report.pdf.trashinfo";
    FakeHome::file(entry, block);
    FakeHome::file(info, 10);
    CleanupEngine::Deps deps;
    deps.remover = &remover;
    deps.trashFolder = [&] { return trashFiles; };
    const CleanupEngine inTrash(deps);
    const QList<CleanupCategory> categories =
        GetParam().summary ? inTrash.scanSummaries({}, {}, later())
                           : inTrash.scan({}, {}, CleanupEngine::categoryDefinitions(trashFiles));
    ASSERT_EQ(names(categories), QStringList{trash});
    ASSERT_EQ(categories.first().items.size(), 1);

    const QByteArray trashedAgain("the user's newer report");
    ASSERT_TRUE(QFile::remove(info));
    if (GetParam().sameFile) {
        const QString outside = fake.home("report.pdf");
        // Renaming out and back keeps the file itself, so the entry has the same inode as at the
        // scan. The info file, deleted above and written anew below, is what marks it as trashed
        // again.
        ASSERT_TRUE(QFile::rename(entry, outside));
        ASSERT_TRUE(FixtureFiles::write(outside, trashedAgain));
        ASSERT_TRUE(QFile::rename(outside, entry));
    } else if (!FixtureFiles::recreateWithSameInode(entry, [&](const QString& path) {
                   return FixtureFiles::write(path, trashedAgain);
               })) {
        GTEST_SKIP() << "this file system did not hand the freed inode number out again";
    }
    FakeHome::file(info, 12);

    const CleanupEngine::CleanReport report = inTrash.clean(categories);
    EXPECT_EQ(report.deleted, 0);
    // Counted as a failure with a message, unlike an item that has simply vanished, because
    // something is still there and the user should learn why it stayed.
    EXPECT_EQ(report.failed, 1);
    EXPECT_EQ(report.firstError, QStringLiteral("“report.pdf” changed since it was scanned, so it was left in place."));
    EXPECT_TRUE(FixtureFiles::read(entry) == trashedAgain);
    EXPECT_TRUE(QFileInfo::exists(info));
}

INSTANTIATE_TEST_SUITE_P(Entries, TrashedAgainTest,
                         testing::Values(TrashedAgainCase{"NewFileFullScan", false, false},
                                         TrashedAgainCase{"NewFileSummary", true, false},
                                         TrashedAgainCase{"SameFileFullScan", false, true},
                                         TrashedAgainCase{"SameFileSummary", true, true}),
                         [](const testing::TestParamInfo<TrashedAgainCase>& param) { return std::string(param.param.name); });

// The summary scan offers a category root whole, but removing it takes the root's
// entries as the scan found them: the root folder stays, and so does an entry made since.
TEST_F(CleanupEngineTest, ARootOfferedWholeStaysInPlaceWhenItsEntriesGo)
{
    const QString caches = fake.home("Library/Caches");
    homeFile("Library/Caches/com.a/data", 2);
    homeFile("Library/Caches/b.db", 1);
    const QList<CleanupItem> items = engine().summarizeRoot(caches, {}, later());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().path, caches);
    homeFile("Library/Caches/made-since", 1);

    // A different engine does the cleaning, so the list of entries to take must be in the items
    // themselves and is not read again from the folder.
    const CleanupEngine::CleanReport report =
        engine().clean({CleanupCategory{QUuid::createUuid(), userCaches, {}, items, true}});
    // The report counts items, not entries: two things reach the Trash, com.a and b.db, but they
    // belong to the one item that stood for the root.
    EXPECT_EQ(report.moved, 1);
    EXPECT_EQ(report.failed, 0);
    EXPECT_TRUE(QFileInfo(caches).isDir());
    EXPECT_EQ(entriesOf(caches), QStringList{"made-since"});
    EXPECT_EQ(entriesOf(fake.trashFiles()), (QStringList{"b.db", "com.a"}));
}

TEST_F(CleanupEngineTest, BrimvelsOwnFoldersAreNeverJunk)
{
    const QString logs = fake.home("Library/Logs");
    homeFile("Library/Logs/Brimvel/operations.log", 1);
    homeFile("Library/Caches/Brimvel/thumbnails.db", 1);
    const QString other = homeFile("Library/Logs/other.log", 1);
    const QString cache = homeFile("Library/Caches/other.db", 1);

    const Found full = found(engine().scan({}, {}, CleanupEngine::categoryDefinitions()));
    EXPECT_EQ(full, (Found{{systemLogs, {{other, size(other)}}}, {userCaches, {{cache, size(cache)}}}}));

    QStringList summarized;
    // The third root is the excluded folder itself, so even a direct request for it yields
    // nothing. The first two roots cannot be offered whole, because that would include the
    // excluded folders, and give just their other file, in the order of this loop.
    for (const QString& root : {logs, fake.home("Library/Caches"), fake.home("Library/Logs/Brimvel")}) {
        for (const CleanupItem& item : engine().summarizeRoot(root, {}, later()))
            summarized.append(item.path);
    }
    EXPECT_EQ(summarized, (QStringList{other, cache}));
}

// A folder swapped for a link between the scan and the removal: the removal does not
// follow the link to the folder it names, which holds an item of the same name.
TEST_F(CleanupEngineTest, AFolderSwappedForALinkSinceTheScanLeavesWhatTheLinkNamesAlone)
{
    const QString caches = fake.home("Library/Caches");
    homeFile("Library/Caches/app/data", 1);
    const QString precious = homeFile("Documents/app/data", 1);
    const QList<CleanupCategory> categories = engine().scan({}, {}, CleanupEngine::categoryDefinitions());
    ASSERT_EQ(found(categories).at(userCaches).size(), 1u);
    ASSERT_TRUE(QDir(caches + "/app").removeRecursively());
    // The scanned path now leads to Documents/app/data, a regular file with the right name. Only
    // by refusing to pass through the link, or by comparing the identity, can the removal tell
    // that this is not what was scanned.
    ASSERT_TRUE(QFile::link(fake.home("Documents/app"), caches + "/app"));

    const CleanupEngine::CleanReport report = engine().clean(categories);
    EXPECT_EQ(report.moved, 0);
    EXPECT_EQ(report.failed, 1);
    EXPECT_EQ(report.firstError, QStringLiteral("“data” changed since it was scanned, so it was left in place."));
    EXPECT_TRUE(QFileInfo::exists(precious));
    EXPECT_TRUE(QFileInfo(caches + "/app").isSymLink());
}

// The shared temporary folder, sticky and writable by everyone: a link another user
// planted there is never an item, and a folder of it swapped for such a link after the
// scan leads the removal nowhere.
TEST_F(CleanupEngineTest, PlantedLinksInTheSharedTemporaryFolderLeadNowhere)
{
    const QString temp = fake.roots().temp;
    // 01777 is read, write and search for everyone plus the sticky bit, the usual mode of a shared
    // temporary folder. It is set explicitly because the fake folder need not have it.
    ASSERT_EQ(::chmod(QFile::encodeName(temp).constData(), 01777), 0);
    const QString documents = fake.home("Documents");
    const QString precious = homeFile("Documents/build/data", 1);
    FakeHome::file(temp + "/build/data", block);
    ASSERT_TRUE(QFile::link(documents, temp + "/planted"));
    if (::geteuid() == 0) {  // owned by another user, as it would be on a shared machine
        // Only root may give a file to another user, so without root the link stays the user's own
        // and the rest of the test still applies. lchown changes the link itself, where chown
        // would change the Documents folder it points to.
        ASSERT_EQ(::lchown(QFile::encodeName(temp + "/planted").constData(), 65534, 65534), 0);
    }

    const QList<CleanupCategory> categories =
        engine().scan({}, {}, {CleanupEngine::CategoryDef{temporaryFiles, {}, {temp + u'/'}}});
    ASSERT_EQ(found(categories), (Found{{temporaryFiles, {{temp + "/build/data", size(temp + "/build/data")}}}}));
    ASSERT_TRUE(QDir(temp + "/build").removeRecursively());
    ASSERT_TRUE(QFile::link(documents, temp + "/build"));
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(QFile::encodeName(temp + "/build").constData(), 65534, 65534), 0);
    }

    const CleanupEngine::CleanReport report = engine().clean(categories);
    EXPECT_EQ(report.moved, 0);
    EXPECT_EQ(report.failed, 1);
    EXPECT_TRUE(QFileInfo::exists(precious));
    // Documents must keep its folder as well as the file in it, and the Trash must be empty, so
    // the failed item was not moved by some other route.
    EXPECT_EQ(entriesOf(documents), QStringList{"build"});
    EXPECT_TRUE(entriesOf(fake.trashFiles()).isEmpty());
}

// A folder whose name is not valid UTF-8 shows like another whose name is the
// replacement character's bytes; the removal takes the one scanned, never the look-alike.
TEST_F(CleanupEngineTest, ANameThatIsNotUtf8IsRemovedItselfNeverThroughALookAlike)
{
    const QByteArray caches = QFile::encodeName(fake.home("Library/Caches"));
    const QByteArray odd = caches + "/caf" + char(0xe9);
    // These three bytes are the UTF-8 form of the replacement character. Decoding the name above
    // gives that character too, so both folders have the same text and an item's path alone cannot
    // tell them apart.
    const QByteArray lookAlike = caches + "/caf\xef\xbf\xbd";
    ASSERT_TRUE(FakeHome::folder(QFile::decodeName(caches)));
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
    // Raw system calls, since a QString cannot carry the byte E9: encoding it again would give the
    // look-alike's name instead.
    const int fd = ::open((odd + "/junk").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "junk", 4), 4);
    ::close(fd);
    const QList<CleanupCategory> categories = engine().scan({}, {}, CleanupEngine::categoryDefinitions());
    ASSERT_EQ(names(categories), QStringList{userCaches});
    ASSERT_EQ(categories.first().items.size(), 1);
    // The look-alike appears after the scan, with a file of the same name.
    FakeHome::file(QFile::decodeName(lookAlike + "/junk"), block);

    const CleanupEngine::CleanReport report = engine().clean(categories);
    EXPECT_EQ(report.moved, 1);
    EXPECT_EQ(report.failed, 0);
    struct stat info {};
    // The scanned file must be gone and the look-alike still present. Both are checked by their
    // bytes, because a check by text could only ever reach the look-alike.
    EXPECT_NE(::lstat((odd + "/junk").constData(), &info), 0);
    EXPECT_EQ(::lstat((lookAlike + "/junk").constData(), &info), 0);
    ::rmdir(odd.constData());  // a name the temporary folder's own clean-up cannot spell
}

// The roots follow the order in which the folders list their entries, not name order.
TEST_F(CleanupEngineTest, LanguagePacksKeepTheListingOrder)
{
    const QString apps = fake.system(QStringLiteral("/Applications"));
    // Five applications with four packs each make 20 roots, below the limit of forty, and none of
    // the languages is one that is kept, so each folder made here has to be returned.
    for (const char* app : {"Zeta.app", "Alpha.app", "Mid.app", "Beta.app", "Omega.app"}) {
        for (const char* folder : {"ja.lproj", "fr.lproj", "de.lproj", "zh.lproj"})
            FakeHome::folder(apps + u'/' + QString::fromUtf8(app) + "/Contents/Resources/" + QString::fromUtf8(folder));
    }
    QStringList listed;
    // Walks the folders in the order the file system gives, with no sorting, to build the expected
    // list. It relies on that order staying the same for two walks over unchanged folders.
    QDirIterator applications(apps, QDir::AllEntries | QDir::NoDotAndDotDot);
    while (applications.hasNext()) {
        const QString resources = applications.next() + "/Contents/Resources";
        QDirIterator folders(resources, QDir::AllEntries | QDir::NoDotAndDotDot);
        while (folders.hasNext())
            listed.append(folders.next());
    }
    QStringList sorted = listed;
    sorted.sort();
    // If the listing order happened to equal the sorted order, a version that sorts would pass
    // too, so the test fails here rather than prove nothing.
    ASSERT_NE(listed, sorted) << "the file system lists these in name order; the test shows nothing";
    EXPECT_EQ(CleanupEngine::languagePackRoots(), listed);
}

} // namespace
