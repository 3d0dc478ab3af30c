/*
 * Checks the clean settings against a store kept in a file inside a temporary folder. A test
 * writes a key through one side, the raw store or the settings object, and reads it through the
 * other, so key names, stored types and fallback values are pinned together. The fixture gives
 * each test a fresh folder and store, so no key carries over.
 */
#include "cleaning/DefaultsCleanSettings.h"
#include "platform/UserDefaults.h"

#include "QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

class DefaultsCleanSettingsTest : public testing::Test {
protected:
    // The order of these members matters: the store takes its path from the folder and the
    // settings take the store. Destruction runs in reverse, so the folder goes last.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    DefaultsCleanSettings settings{defaults};
};

TEST_F(DefaultsCleanSettingsTest, AnEmptyStoreReadsAsNothingProtectedAndBothFlagsOff)
{
    EXPECT_EQ(settings.whitelist(), QStringList());
    EXPECT_FALSE(settings.didFirstScan());
    EXPECT_FALSE(settings.emptyTrashAfterClean());
    EXPECT_EQ(settings.lastScanDate(), std::nullopt);
}

TEST_F(DefaultsCleanSettingsTest, ReadsAndWritesTheApplicationsKeys)
{
    defaults.set(QStringLiteral("settings.whitelist"), QStringList{QStringLiteral("/a"), QStringLiteral("/b")});
    defaults.set(QStringLiteral("settings.emptyTrashAfterClean"), true);
    EXPECT_EQ(settings.whitelist(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
    EXPECT_TRUE(settings.emptyTrashAfterClean());

    settings.setDidFirstScan(true);
    settings.setLastScanJunkBytes(12'345);
    const QDateTime date(QDate(2024, 3, 9), QTime(14, 5, 33), Qt::UTC);
    settings.setLastScanDate(date);

    // Read through a second store opened on the same file, not through the one that was written.
    UserDefaults reread(defaults.filePath());
    // The raw type is checked besides the value, so a flag stored as a number or a text fails
    // here.
    EXPECT_EQ(reread.object(QStringLiteral("settings.didFirstScan")).typeId(), QMetaType::Bool);
    EXPECT_TRUE(reread.boolValue(QStringLiteral("settings.didFirstScan")));
    EXPECT_EQ(reread.integer(QStringLiteral("settings.lastScanJunkBytes")), 12'345);
    EXPECT_EQ(reread.date(QStringLiteral("settings.lastScanDate")), date);
}

TEST_F(DefaultsCleanSettingsTest, HugeTotalsAreStoredAsTheLargestSignedNumberAndNoDateRemovesTheKey)
{
    // 2^64 - 1 does not fit a signed 64-bit number. The expected value is 2^63 - 1, not the -1
    // that a plain cast would give.
    settings.setLastScanJunkBytes(std::numeric_limits<quint64>::max());
    EXPECT_EQ(defaults.integer(QStringLiteral("settings.lastScanJunkBytes")), std::numeric_limits<qint64>::max());
    // A date goes in first so that there is a key to remove; otherwise the last check would pass
    // even if nullopt did nothing.
    settings.setLastScanDate(QDateTime::currentDateTimeUtc());
    settings.setLastScanDate(std::nullopt);
    EXPECT_FALSE(defaults.contains(QStringLiteral("settings.lastScanDate")));
}

// Read as every reader of the protected paths reads them: a lone text is one path, and a
// list keeps its texts whatever else it holds.
TEST_F(DefaultsCleanSettingsTest, AWhitelistThatIsNotAListOfTextsGivesThePathsItHolds)
{
    defaults.set(QStringLiteral("settings.whitelist"), QStringLiteral("/a"));
    EXPECT_EQ(settings.whitelist(), QStringList{QStringLiteral("/a")});
    // QVariant's own conversion to a string list would turn these numbers into "1" and "2"; here
    // they must be dropped.
    defaults.set(QStringLiteral("settings.whitelist"), QVariantList{1, 2});
    EXPECT_EQ(settings.whitelist(), QStringList());
    defaults.set(QStringLiteral("settings.whitelist"), QVariantList{1, QStringLiteral("/b")});
    EXPECT_EQ(settings.whitelist(), QStringList{QStringLiteral("/b")});
}

} // namespace
