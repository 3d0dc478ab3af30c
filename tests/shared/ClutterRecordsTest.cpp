/*
 * Checks how paths and names are sorted into clutter kinds and file categories, how an extension
 * is cut from a path, and how a duplicate group picks its keeper and name. Both classifiers run
 * from tables through gtest parameters: each row becomes its own test, and a PrintTo overload
 * describes the row when it fails. The paths are plain strings; no test here creates the files
 * they name.
 */
#include "shared/ClutterKind.h"
#include "shared/DuplicateGroup.h"
#include "shared/FileCategory.h"
#include "shared/PathExtension.h"

#include <QThreadPool>
#include <QtConcurrent>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct KindCase {
    const char* path;
    // Part of the input, since the same path can give two kinds: /Users/me/backup.zip is an
    // archive as a file and other as a folder.
    bool isDirectory;
    ClutterKind kind;
};

// gtest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// KindCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const KindCase& value, std::ostream* out)
{
    *out << value.path << (value.isDirectory ? " (folder)" : " (file)") << " -> "
         << ClutterKinds::rawValue(value.kind).toStdString();
}

class ClutterKindOfPath : public testing::TestWithParam<KindCase> {};

TEST_P(ClutterKindOfPath, FollowsTheExtensionRules)
{
    EXPECT_EQ(ClutterKinds::kind(QString::fromUtf8(GetParam().path), GetParam().isDirectory), GetParam().kind);
}

using enum ClutterKind;

INSTANTIATE_TEST_SUITE_P(
    Table, ClutterKindOfPath,
    testing::Values(
        // Fixed sets, case-insensitive, before any type lookup.
        KindCase{"/Users/me/Downloads/Setup.DMG", false, installer},
        KindCase{"/Users/me/Downloads/Tool.pkg", true, installer},
        KindCase{"/Users/me/Downloads/Xcode.xip", false, installer},
        KindCase{"/Users/me/Downloads/disc.iso", false, installer},
        KindCase{"/Applications/Tool.app", true, installer},
        KindCase{"/Applications/Tool.app/", true, installer},
        KindCase{"/Users/me/Tool.app", false, other},  // a file named .app goes to the type lookup
        KindCase{"/Users/me/Report.pages", true, document},
        KindCase{"/Users/me/Talk.KEY", false, document},
        KindCase{"/Users/me/Budget.xlsx", false, document},
        KindCase{"/Users/me/Pictures/Photos.photoslibrary", true, other},
        KindCase{"/Users/me/backup.zip", true, other},  // any other folder
        // Type lookup for files.
        KindCase{"/Users/me/movie.mkv", false, video},
        KindCase{"/Users/me/clip.MP4", false, video},
        KindCase{"/Users/me/shot.png", false, image},
        KindCase{"/Users/me/shot.heic", false, image},
        KindCase{"/Users/me/drawing.svg", false, image},  // an image before text
        KindCase{"/Users/me/backup.zip", false, archive},
        KindCase{"/Users/me/src.tar.gz", false, archive},  // only the last extension counts
        KindCase{"/Users/me/src.tgz", false, archive},     // compressed tar, by inheritance
        KindCase{"/Users/me/files.7z", false, archive},
        KindCase{"/Users/me/files.rar", false, archive},
        KindCase{"/Users/me/lib.jar", false, archive},  // a zip-based format
        KindCase{"/Users/me/slides.odp", false, document},  // a zip container of a document
        KindCase{"/Users/me/sheet.ods", false, document},
        KindCase{"/Users/me/paper.pdf", false, document},
        KindCase{"/Users/me/notes.txt", false, document},
        KindCase{"/Users/me/table.csv", false, document},
        KindCase{"/Users/me/song.mp3", false, other},
        KindCase{"/Users/me/file.zzqqx", false, other},  // no type known
        KindCase{"/Users/me/README", false, other},
        KindCase{"/Users/me/trailing.", false, other},
        KindCase{"/Users/me.folder/README", false, other}));

// The kind lookup runs on up to eight threads at once and must give the answers it gave on the
// test's own thread, in the same order as the paths.
TEST(ClutterKind, AnswersAlikeFromManyThreads)
{
    const QStringList paths{QStringLiteral("/a/b.mkv"), QStringLiteral("/a/b.png"), QStringLiteral("/a/b.zip"),
                            QStringLiteral("/a/b.pdf"), QStringLiteral("/a/b.qqq")};
    QList<ClutterKind> expected;
    for (const QString& path : paths)
        expected.append(ClutterKinds::kind(path, false));
    // Sixteen tasks share eight threads, so some wait in the queue. The pool's destructor waits
    // for tasks still running.
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    QList<QFuture<QList<ClutterKind>>> futures;
    for (int task = 0; task < 16; ++task) {
        futures.append(QtConcurrent::run(&pool, [paths] {
            QList<ClutterKind> kinds;
            for (int round = 0; round < 50; ++round) {
                // Cleared at the start of each round so that the returned list holds five kinds,
                // those of the last round, and can be compared with expected as a whole. Over 50
                // rounds a task makes 250 lookups.
                kinds.clear();
                for (const QString& path : paths)
                    kinds.append(ClutterKinds::kind(path, false));
            }
            return kinds;
        }));
    }
    for (QFuture<QList<ClutterKind>>& future : futures)
        EXPECT_EQ(future.result(), expected);
}

struct CategoryCase {
    const char* name;
    FileCategory category;
};

void PrintTo(const CategoryCase& value, std::ostream* out)
{
    *out << value.name << " -> " << FileCategories::rawValue(value.category).toStdString();
}

class FileCategoryOfName : public testing::TestWithParam<CategoryCase> {};

TEST_P(FileCategoryOfName, FollowsTheExtensionTable)
{
    EXPECT_EQ(FileCategories::from(QString::fromUtf8(GetParam().name)), GetParam().category);
}

// R alone has no dot and is other, while analysis.R has the extension r and is code. A leading dot
// counts, so .DS_Store is looked up as ds_store. These rules are separate from the kinds above:
// Talk.key is other here, though the kind table takes Talk.KEY as a document.
INSTANTIATE_TEST_SUITE_P(Table, FileCategoryOfName,
                         testing::Values(CategoryCase{"Archive.tar.gz", FileCategory::archive},
                                         CategoryCase{"README", FileCategory::other},
                                         CategoryCase{"Photo.JPG", FileCategory::media},
                                         CategoryCase{"/Users/me/Talk.key", FileCategory::other},
                                         CategoryCase{"Talk.keynote", FileCategory::documents},
                                         CategoryCase{"Setup.pkg", FileCategory::archive},
                                         CategoryCase{".DS_Store", FileCategory::system},
                                         CategoryCase{"/Users/me/app/main.swift", FileCategory::code},
                                         CategoryCase{"R", FileCategory::other},
                                         CategoryCase{"analysis.R", FileCategory::code},
                                         CategoryCase{"notes.", FileCategory::other},
                                         CategoryCase{"/Users/me/site.d/index", FileCategory::other},
                                         CategoryCase{"", FileCategory::other}));

// Every extension of the legend table, row by row.
TEST(FileCategory, EveryListedExtensionFallsInItsRow)
{
    const std::pair<FileCategory, QStringList> rows[] = {
        {FileCategory::media, {"jpg", "jpeg", "png", "gif", "bmp", "tiff", "webp", "heic", "svg", "mp4", "mov", "avi",
                               "mkv", "wmv", "flv", "m4v", "mp3", "aac", "wav", "flac", "ogg", "m4a", "aiff"}},
        {FileCategory::code, {"swift", "h", "m", "c", "cpp", "py", "js", "ts", "go", "rs", "java", "kt", "rb", "php",
                              "html", "css", "scss", "json", "xml", "yaml", "yml", "toml", "sh", "bash", "sql", "r",
                              "lua"}},
        {FileCategory::documents, {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "rtf", "csv", "md",
                                   "pages", "numbers", "keynote"}},
        {FileCategory::system, {"plist", "dylib", "so", "framework", "kext", "log", "crash", "ds_store",
                                "localstorage", "db", "sqlite", "sqlite3"}},
        {FileCategory::archive, {"zip", "tar", "gz", "bz2", "xz", "7z", "rar", "dmg", "iso", "pkg"}},
    };
    // Expected length of each row, in the same order as rows: 86 extensions in all. An entry added
    // to or dropped from a row needs its number here changed too, or the size check fails.
    const qsizetype counts[] = {23, 27, 14, 12, 10};
    for (qsizetype row = 0; row < 5; ++row) {
        const auto& [category, extensions] = rows[row];
        EXPECT_EQ(extensions.size(), counts[row]);
        for (const QString& extension : extensions) {
            EXPECT_EQ(FileCategories::from(QStringLiteral("file.") + extension), category) << extension.toStdString();
            // Capitals must land in the same row, so FILE.TAR is an archive like file.tar. The
            // streamed extension tells which entry failed, since one test runs the whole table.
            EXPECT_EQ(FileCategories::from(QStringLiteral("FILE.") + extension.toUpper()), category)
                << extension.toStdString();
        }
    }
}

TEST(PathExtension, TakesTheLastComponentsLastDot)
{
    EXPECT_EQ(PathExtension::lowercased(u"/a/b.TXT"), QStringLiteral("txt"));
    EXPECT_EQ(PathExtension::lowercased(u"/a.d/b"), QString());
    // Trailing slashes are skipped before the last component is taken, so a folder path written
    // with them still yields app.
    EXPECT_EQ(PathExtension::lowercased(u"/a/Tool.app//"), QStringLiteral("app"));
    EXPECT_EQ(PathExtension::lowercased(u"/a/.bashrc"), QStringLiteral("bashrc"));
    // Qt compares a null and an empty QString as equal, so this check holds whichever of the two
    // is returned.
    EXPECT_EQ(PathExtension::lowercased(u"/"), QString());
    EXPECT_EQ(PathExtension::lowercased(u""), QString());
}

ClutterItem item(const char* path, const char* name)
{
    return ClutterItem{.path = QString::fromUtf8(path), .name = QString::fromUtf8(name), .bytes = 7};
}

TEST(DuplicateGroup, KeeperAndName)
{
    // Two items share the path /b/two.txt under different names, so the keeper lookup has to
    // settle a tie; keeperID holds a path, not a name.
    DuplicateGroup group{.id = QStringLiteral("7:abc"),
                         .bytes = 7,
                         .items = {item("/a/one.txt", "one.txt"), item("/b/two.txt", "two.txt"),
                                   item("/b/two.txt", "two again.txt")},
                         .keeperID = QStringLiteral("/b/two.txt")};
    ASSERT_TRUE(group.keeper().has_value());
    EXPECT_EQ(group.keeper()->name, QStringLiteral("two.txt"));  // the first with that path
    EXPECT_EQ(group.name(), QStringLiteral("two.txt"));

    // No item has this path, so there is no keeper and the group's name falls back to that of its
    // first item, one.txt.
    group.keeperID = QStringLiteral("/c/none.txt");
    EXPECT_FALSE(group.keeper().has_value());
    EXPECT_EQ(group.name(), QStringLiteral("one.txt"));

    // With neither a keeper nor a first item to fall back on, the name is empty.
    group.items.clear();
    EXPECT_FALSE(group.keeper().has_value());
    EXPECT_EQ(group.name(), QString());
}

} // namespace
