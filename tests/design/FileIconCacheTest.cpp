/*
 * Runs the file icon cache over a fake file system whose three callbacks record each question, so
 * the tests can tell from the lists what was asked and what came from the cache. An existing path
 * goes to the file look-up, a missing one to the type look-up by its extension or by being a
 * folder. The last two tests use the real icons, through a default cache and through the image
 * provider.
 */
#include "design/LuminousFileIconCache.h"
#include "design/LuminousFileIcons.h"

#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QIcon colourIcon(Qt::GlobalColor colour)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// A cache over a fake file system that counts its look-ups.
struct CountingCache {
    QSet<QString> existing;
    QStringList existenceChecks;
    QStringList fileLookups;
    QStringList typeLookups;
    // The callbacks hold this and write to the members above. Declared last, the cache is
    // destroyed first, while those members still exist; the struct must stay where it was built.
    LuminousFileIconCache cache{{
        [this](const QString& path) {
            // Recorded before the answer, so that checks of missing paths count too.
            existenceChecks.append(path);
            return existing.contains(path);
        },
        [this](const QString& path) {
            fileLookups.append(path);
            return colourIcon(Qt::red);
        },
        [this](const QString& type) {
            typeLookups.append(type);
            return colourIcon(Qt::blue);
        },
    }};
};

TEST(LuminousFileIconCache, AMissingPathIsCheckedOnceAndCachedWithoutAnImage)
{
    CountingCache fake;
    const auto first = fake.cache.resolve(u"/Users/me/gone.pdf"_s);
    const auto second = fake.cache.resolve(u"/Users/me/gone.pdf"_s);
    EXPECT_FALSE(first->image.has_value());
    // Both calls must give the same entry: a missing path is remembered as well as a found one.
    EXPECT_EQ(first, second);
    EXPECT_EQ(fake.existenceChecks, QStringList{u"/Users/me/gone.pdf"_s});
    EXPECT_TRUE(fake.fileLookups.isEmpty());
}

TEST(LuminousFileIconCache, AnExistingFileShowsItsOwnIcon)
{
    CountingCache fake;
    fake.existing.insert(u"/Applications/Notes.app"_s);
    const QIcon icon = fake.cache.iconOf(u"/Applications/Notes.app"_s, true);
    // The middle of the 8 by 8 icon tells which callback made it: red for the file look-up, blue
    // for the type look-up.
    EXPECT_EQ(icon.pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::red));
    fake.cache.iconOf(u"/Applications/Notes.app"_s, true);
    EXPECT_EQ(fake.fileLookups.size(), 1);
    EXPECT_TRUE(fake.typeLookups.isEmpty());
}

TEST(LuminousFileIconCache, AMissingFileShowsTheIconOfItsKindAndKindsDifferingInCaseShareOneEntry)
{
    CountingCache fake;
    const QIcon upper = fake.cache.iconOf(u"/tmp/Report.PDF"_s, false);
    fake.cache.iconOf(u"/tmp/other.pdf"_s, false);
    EXPECT_EQ(upper.pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::blue));
    // Two paths, PDF and pdf, lead to one question, because the key is lower case.
    EXPECT_EQ(fake.typeLookups, QStringList{u"application/pdf"_s});
}

TEST(LuminousFileIconCache, TypeKeysAndContentTypes)
{
    EXPECT_EQ(LuminousFileIconCache::typeKey(u"PDF"_s, false), u"pdf"_s);
    // A folder's key ignores the extension and is a slash, which no extension cut from a path can
    // contain.
    EXPECT_EQ(LuminousFileIconCache::typeKey(u"pdf"_s, true), u"/"_s);
    EXPECT_EQ(LuminousFileIconCache::contentType(u""_s, true), u"inode/directory"_s);
    EXPECT_EQ(LuminousFileIconCache::contentType(u"PDF"_s, false), u"application/pdf"_s);
    EXPECT_EQ(LuminousFileIconCache::contentType(u"zzqqxx"_s, false), u"application/octet-stream"_s);
    EXPECT_EQ(LuminousFileIconCache::contentType(u""_s, false), u"application/octet-stream"_s);
    // Only the last suffix counts, and the dot in the folder b.c is not taken for one.
    EXPECT_EQ(LuminousFileIconCache::extensionOf(u"/a/b.c/archive.tar.gz"_s), u"gz"_s);
    EXPECT_EQ(LuminousFileIconCache::extensionOf(u"/a/b.c/README"_s), u""_s);
    EXPECT_EQ(LuminousFileIconCache::extensionOf(u"/a/.hidden"_s), u"hidden"_s);
}

TEST(LuminousFileIconCache, AMissingFolderShowsTheFolderIcon)
{
    CountingCache fake;
    // With nothing on disk to ask, the flag alone marks the path as a folder.
    fake.cache.iconOf(u"/Volumes/Gone"_s, true);
    EXPECT_EQ(fake.typeLookups, QStringList{u"inode/directory"_s});
}

TEST(LuminousFileIconCache, TheRealIconsAreNeverEmpty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(u"notes.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    LuminousFileIconCache cache;
    EXPECT_FALSE(cache.iconOf(file.fileName(), false).isNull());
    EXPECT_FALSE(cache.iconOf(dir.path(), true).isNull());
    EXPECT_FALSE(cache.iconOf(dir.filePath(u"missing.unknownext"_s), false).isNull());
    EXPECT_FALSE(cache.iconOf(dir.filePath(u"missing folder"_s), true).isNull());
}

TEST(LuminousFileIcons, AddressesCarryAnyPathSafely)
{
    // Unescaped, the question mark would start a query and the hash a fragment, cutting the path
    // short.
    const QString path = u"/tmp/we?ird #name/%2F../x.pdf"_s;
    const QUrl url = LuminousFileIcons::iconUrl(path, false);
    EXPECT_EQ(url.scheme(), u"image"_s);
    EXPECT_EQ(url.host(), u"fileicon"_s);
    EXPECT_FALSE(url.hasQuery());
    EXPECT_FALSE(url.hasFragment());
    LuminousFileIconProvider provider;
    QSize size;
    // The path comes back decoded; mid(1) drops the slash that separates it from the host.
    const QImage image = provider.requestImage(url.path().mid(1), &size, QSize(32, 32));
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(size, QSize(32, 32));
}

} // namespace
