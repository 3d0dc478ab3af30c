/*
 * Checks how a path is brought to canonical form, how a file's origin is found from the watched
 * root that contains it, and how changed paths are held back until they are quiet. The path tests
 * work on plain strings and mostly on folders that need not exist. The debouncer is given its
 * times by the caller, so its limits can be tested to the exact second.
 */
#include "protection/signatures/HotFolders.h"

#include "support/QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

TEST(HotFoldersTest, CanonicalPaths)
{
    EXPECT_EQ(HotFolders::realPath(QStringLiteral("/")), QStringLiteral("/"));
    // On macOS /var is a link to /private/var, and it is resolved even though the last part of the
    // path is missing.
    EXPECT_EQ(HotFolders::realPath(QStringLiteral("/var/xyz-missing-folder")), QStringLiteral("/private/var/xyz-missing-folder"));
    EXPECT_EQ(HotFolders::realPath(QStringLiteral("/Users/me/Downloads//")), QStringLiteral("/Users/me/Downloads"));
    // Shares its first letters with /var but is another folder, so it stays as it is.
    EXPECT_EQ(HotFolders::realPath(QStringLiteral("/variable/x")), QStringLiteral("/variable/x"));
}

TEST(HotFoldersTest, OriginOfTheMostSpecificRoot)
{
    const QList<WatchRoot> roots = HotFolders::roots(QStringLiteral("/Users/me"), QStringLiteral("/tmp/user-temp-missing"),
                                                     QStringLiteral("/nonexistent-root"));
    // Stops the test on a wrong count, because roots[3] is read below.
    ASSERT_EQ(roots.size(), 6);
    EXPECT_EQ(HotFolders::origin(QStringLiteral("/Users/me/Downloads"), roots), FileOrigin::downloads());
    // A root matches whole path components: Downloads2 begins with the same letters but is not
    // inside Downloads.
    EXPECT_FALSE(HotFolders::origin(QStringLiteral("/Users/me/Downloads2/x"), roots));
    EXPECT_EQ(HotFolders::origin(roots[3].path + QStringLiteral("/x"), roots), FileOrigin::temporary());
    const QList<WatchRoot> nested{{QStringLiteral("/a"), FileOrigin::shared()}, {QStringLiteral("/a/b"), FileOrigin::desktop()}};
    // The same two roots in the other order, to show that the deepest match wins and not the first
    // or last in the list.
    const QList<WatchRoot> reversed{nested[1], nested[0]};
    EXPECT_EQ(HotFolders::origin(QStringLiteral("/a/b/c"), nested), FileOrigin::desktop());
    EXPECT_EQ(HotFolders::origin(QStringLiteral("/a/b/c"), reversed), FileOrigin::desktop());
}

const QDateTime t0 = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());

QDateTime at(double seconds)
{
    return t0.addMSecs(static_cast<qint64>(seconds * 1000));
}

TEST(PathDebouncerTest, ReleasesAfterTwoQuietSecondsOrThirtySeconds)
{
    PathDebouncer debouncer;
    debouncer.add({QStringLiteral("/b"), QStringLiteral("/a")}, at(0));
    debouncer.add({QStringLiteral("/a")}, at(1.5));
    // At 3.0 s /b has been quiet for 3 s, but /a was added again at 1.5 s and has been quiet for
    // 1.5 s. At 3.5 s /a reaches exactly two seconds, which is enough. A released path is
    // forgotten, so asking again gives nothing.
    EXPECT_EQ(debouncer.due(at(3.0)), QStringList{QStringLiteral("/b")});
    EXPECT_EQ(debouncer.due(at(3.5)), QStringList{QStringLiteral("/a")});
    EXPECT_TRUE(debouncer.due(at(3.5)).isEmpty());

    PathDebouncer busy;
    for (int second = 0; second < 30; ++second) {
        busy.add({QStringLiteral("/busy")}, at(second));
        EXPECT_TRUE(busy.due(at(second)).isEmpty());
    }
    // The last add was at 29 s, one quiet second ago, so it is the thirty seconds since the first
    // add that release the path.
    EXPECT_EQ(busy.due(at(30)), QStringList{QStringLiteral("/busy")});
    // Sorted.
    PathDebouncer many;
    many.add({QStringLiteral("/z"), QStringLiteral("/m"), QStringLiteral("/a")}, at(0));
    EXPECT_EQ(many.due(at(2)), (QStringList{"/a", "/m", "/z"}));
}

} // namespace
