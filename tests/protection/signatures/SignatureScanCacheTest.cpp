#include "protection/signatures/SignatureScanCache.h"

#include "platform/PathBytes.h"
#include "support/FixtureFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

namespace {

QString digest(int i)
{
    return QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
}

const SignatureMatch match{QStringLiteral("brimvel"), QStringLiteral("R"), QStringLiteral("F"), std::nullopt};

class SignatureScanCacheTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("signature-cache.json")); }
    QTemporaryDir dir;
};

TEST_F(SignatureScanCacheTest, ResultsBelongToTheirRulesKey)
{
    SignatureScanCache cache(path());
    cache.store(digest(1), QStringLiteral("k1"), {});
    EXPECT_EQ(cache.lookup(digest(1), QStringLiteral("k1")), QList<SignatureMatch>{});
    EXPECT_FALSE(cache.lookup(digest(1), QStringLiteral("k2")));
    cache.store(digest(1), QStringLiteral("k2"), {match});
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(cache.lookup(digest(1), QStringLiteral("k2")), QList<SignatureMatch>{match});
    EXPECT_EQ(cache.checkedCount(QStringLiteral("k1")), 0);
    EXPECT_EQ(cache.checkedCount(QStringLiteral("k2")), 1);
}

TEST_F(SignatureScanCacheTest, SavesOnlyAfterAStoreAndReadsBack)
{
    {
        SignatureScanCache cache(path());
        cache.save();
        EXPECT_FALSE(QFileInfo::exists(path()));
        cache.store(digest(7), QStringLiteral("k"), {match});
        cache.save();
        ASSERT_TRUE(QFileInfo::exists(path()));
        QFile::remove(path());
        cache.lookup(digest(7), QStringLiteral("k"));  // a hit alone does not make it dirty
        cache.save();
        EXPECT_FALSE(QFileInfo::exists(path()));
        cache.store(digest(8), QStringLiteral("k"), {});
        cache.save();
    }
    SignatureScanCache reloaded(path());
    EXPECT_EQ(reloaded.lookup(digest(7), QStringLiteral("k")), QList<SignatureMatch>{match});
    EXPECT_EQ(reloaded.lookup(digest(8), QStringLiteral("k")), QList<SignatureMatch>{});
}

TEST_F(SignatureScanCacheTest, TrimsToTheNewestWhenOverTheLimit)
{
    SignatureScanCache cache(path(), 50000);
    for (int i = 0; i < 50000; ++i)
        cache.store(digest(i), QStringLiteral("k"), {});
    cache.lookup(digest(0), QStringLiteral("k"));  // now among the newest
    cache.store(digest(50000), QStringLiteral("k"), {});
    EXPECT_EQ(cache.size(), 45000);
    EXPECT_TRUE(cache.lookup(digest(50000), QStringLiteral("k")));
    EXPECT_TRUE(cache.lookup(digest(0), QStringLiteral("k")));
    EXPECT_FALSE(cache.lookup(digest(1), QStringLiteral("k")));
    EXPECT_TRUE(cache.lookup(digest(49999), QStringLiteral("k")));
}

TEST_F(SignatureScanCacheTest, ALoadedFileOverTheLimitKeepsItsNewestAndContinuesTheClock)
{
    QJsonArray entries;
    for (int i = 0; i < 60000; ++i)
        entries.append(QJsonObject{{"h", digest(i)}, {"k", "k"}, {"m", QJsonArray()}, {"t", i + 1}});
    entries.append(QJsonObject{{"h", digest(5)}, {"k", "k2"}, {"m", QJsonArray()}, {"t", 1}});  // later one wins
    FixtureFiles::write(path(), QJsonDocument(QJsonObject{{"entries", entries}}).toJson(QJsonDocument::Compact));
    SignatureScanCache cache(path());
    EXPECT_EQ(cache.size(), 45000);
    EXPECT_TRUE(cache.lookup(digest(59999), QStringLiteral("k")));
    EXPECT_FALSE(cache.lookup(digest(14999), QStringLiteral("k")));
}

// The cache lives in the home, whose name need not be UTF-8: what one run stored there,
// the next reads back.
TEST_F(SignatureScanCacheTest, ReadsBackFromAFolderWhoseNameIsNotUtf8)
{
    const QByteArray folder = QFile::encodeName(dir.path()) + "/support-\xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // Given a UTF-8 name at the end, so that the temporary folder can go whole.
    const auto rename = qScopeGuard([&] { ::rename(folder.constData(), QFile::encodeName(path()).constData()); });
    const QString file = PathBytes::text(folder + "/signature-cache.json");
    {
        SignatureScanCache cache(file);
        cache.store(digest(3), QStringLiteral("k"), {match});
        cache.save();
    }
    EXPECT_TRUE(FixtureFiles::namesIn(folder).contains("signature-cache.json"));
    EXPECT_EQ(FixtureFiles::namesIn(QFile::encodeName(dir.path())), QList<QByteArray>{"support-\xff"});
    SignatureScanCache reloaded(file);
    EXPECT_EQ(reloaded.lookup(digest(3), QStringLiteral("k")), QList<SignatureMatch>{match});
}

// Set aside beside an earlier set-aside copy, which stays as it was.
TEST_F(SignatureScanCacheTest, ADamagedFileIsMovedAsideAndTheCacheStartsEmpty)
{
    const QString aside = dir.filePath(QStringLiteral("signature-cache.json.unreadable"));
    FixtureFiles::write(aside, "old");
    FixtureFiles::write(path(), R"({"entries":[{"h":"a","k":"k","m":[]}]})");  // no "t"
    SignatureScanCache cache(path());
    EXPECT_EQ(cache.size(), 0);
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_EQ(FixtureFiles::read(aside), QByteArray("old"));
    QFile moved(aside + QStringLiteral("-2"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(moved.readAll().startsWith("{\"entries\""));
}

TEST_F(SignatureScanCacheTest, AFailedSaveStaysDirty)
{
    const QString blocked = dir.filePath(QStringLiteral("file"));
    FixtureFiles::write(blocked, "x");
    SignatureScanCache cache(blocked + QStringLiteral("/signature-cache.json"));  // its folder is a file
    cache.store(digest(1), QStringLiteral("k"), {});
    cache.save();
    QFile::remove(blocked);
    cache.save();
    EXPECT_TRUE(QFileInfo::exists(blocked + QStringLiteral("/signature-cache.json")));
}

} // namespace
