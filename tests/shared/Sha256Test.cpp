/*
 * Checks SHA-256 hex digests against known values, and that chunked, one-shot and text hashing
 * agree.
 */
#include "shared/Sha256.h"

#include <gtest/gtest.h>

TEST(Sha256, KnownDigests)
{
    EXPECT_EQ(Sha256::hex(QByteArrayView()),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(Sha256::hexOfText(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(Sha256, StreamingEqualsOneShot)
{
    const QByteArray data = QByteArray(100'000, 'x') + QByteArray("tail");
    Sha256 hasher;
    // 33,333 is 520 blocks of 64 bytes plus 53, so the hasher must carry a partial block into the
    // second update.
    hasher.update(QByteArrayView(data).first(33'333));
    hasher.update(QByteArrayView(data).sliced(33'333));
    EXPECT_EQ(hasher.finishHex(), Sha256::hex(data));
}

TEST(Sha256, TextIsHashedAsUtf8)
{
    EXPECT_EQ(Sha256::hexOfText(QStringLiteral("caf\u00e9")), Sha256::hex(QByteArray("caf\xc3\xa9")));
}
