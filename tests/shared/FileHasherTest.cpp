#include "shared/FileHasher.h"

#include "FixtureFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString reference(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 seed = 7;
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

class FileHasherTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char* name) const { return m_dir.path() + u'/' + QString::fromUtf8(name); }

    QTemporaryDir m_dir;
};

TEST_F(FileHasherTest, KnownDigests)
{
    ASSERT_TRUE(FixtureFiles::write(path("empty"), QByteArray()));
    ASSERT_TRUE(FixtureFiles::write(path("abc"), QByteArray("abc")));
    EXPECT_EQ(FileHasher::fullDigest(path("empty")),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(FileHasher::fullDigest(path("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(FileHasher::headDigest(path("empty")), FileHasher::fullDigest(path("empty")));
    EXPECT_EQ(FileHasher::headDigest(path("abc")), FileHasher::fullDigest(path("abc")));
}

TEST_F(FileHasherTest, WholeFilesAcrossChunksAndHeadsOfLargeFiles)
{
    // Sizes around the 1 MiB chunk and the 64 KiB head.
    for (const qsizetype size : {qsizetype(65'535), qsizetype(65'536), qsizetype(65'537), qsizetype(1 << 20),
                                 qsizetype((1 << 20) + 1), qsizetype(2'621'440)}) {
        const QByteArray content = pattern(size);
        ASSERT_TRUE(FixtureFiles::write(path("data"), content));
        EXPECT_EQ(FileHasher::fullDigest(path("data")), reference(content)) << size;
        EXPECT_EQ(FileHasher::headDigest(path("data")), reference(content.left(65'536))) << size;
    }
}

TEST_F(FileHasherTest, OnlyRegularFilesAreRead)
{
    ASSERT_TRUE(FixtureFiles::write(path("file"), QByteArray("content")));
    ASSERT_TRUE(QFile::link(path("file"), path("link")));
    ASSERT_TRUE(QDir().mkpath(path("folder")));
    ASSERT_TRUE(FixtureFiles::makeFifo(path("pipe")));
    for (const char* name : {"link", "folder", "pipe", "missing"}) {
        EXPECT_FALSE(FileHasher::fullDigest(path(name)).has_value()) << name;
        EXPECT_FALSE(FileHasher::headDigest(path(name)).has_value()) << name;
    }
}

TEST_F(FileHasherTest, QuickHeadDigestsTellHeadsApartOnly)
{
    const QByteArray content = pattern(200'000);
    QByteArray lateChange = content;
    lateChange[65'536] = char(lateChange[65'536] ^ 1);  // just past the head
    QByteArray headChange = content;
    headChange[65'535] = char(headChange[65'535] ^ 1);  // the head's last byte
    ASSERT_TRUE(FixtureFiles::write(path("a"), content));
    ASSERT_TRUE(FixtureFiles::write(path("late"), lateChange));
    ASSERT_TRUE(FixtureFiles::write(path("head"), headChange));
    ASSERT_TRUE(FixtureFiles::write(path("short"), content.left(1000)));
    ASSERT_TRUE(FixtureFiles::write(path("shorter"), content.left(999)));
    ASSERT_TRUE(FixtureFiles::write(path("empty"), QByteArray()));
    ASSERT_TRUE(FixtureFiles::makeFifo(path("pipe")));

    const std::optional<QString> quick = FileHasher::quickHeadDigest(path("a"));
    ASSERT_TRUE(quick.has_value());
    EXPECT_EQ(quick->size(), 32);
    EXPECT_EQ(FileHasher::quickHeadDigest(path("late")), quick);
    EXPECT_NE(FileHasher::quickHeadDigest(path("head")), quick);
    EXPECT_NE(FileHasher::quickHeadDigest(path("short")), FileHasher::quickHeadDigest(path("shorter")));
    for (const char* name : {"empty", "pipe", "missing"})
        EXPECT_FALSE(FileHasher::quickHeadDigest(path(name)).has_value()) << name;
}

TEST_F(FileHasherTest, CancellationIsAskedBeforeReadingAndAfterEveryChunk)
{
    const QByteArray content = pattern(3 * (1 << 20) + 10);  // four chunks
    ASSERT_TRUE(FixtureFiles::write(path("big"), content));

    int asked = 0;
    EXPECT_EQ(FileHasher::fullDigest(path("big"), [&] { return ++asked < 0; }), reference(content));
    EXPECT_EQ(asked, 5);

    asked = 0;
    EXPECT_FALSE(FileHasher::fullDigest(path("big"), [&] { return ++asked == 1; }).has_value());
    EXPECT_EQ(asked, 1);

    asked = 0;
    EXPECT_FALSE(FileHasher::fullDigest(path("big"), [&] { return ++asked == 2; }).has_value());
    EXPECT_EQ(asked, 2);
}

} // namespace
