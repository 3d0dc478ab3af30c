/*
 * Checks a list that holds two kinds of entry: files met by a walk, given as root, path, identity,
 * mode and size, and whole items given ready-made. Reading an entry back yields a full item in
 * either case, so most tests build the expected item separately and compare the two. Copies,
 * appended lists and totals must keep the order and content of both kinds. The last tests take
 * entries out, first for removals made elsewhere and then for protected paths, and check the paths
 * and sizes that remain.
 */
#include "shared/CleanupCategory.h"
#include "shared/CleanupItems.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr quint32 kRegularFile = 0100644;  // st_mode of a plain file
constexpr quint32 kFolder = 040755;

// The birth stamp is derived from the inode, so two inodes differ in both fields: inode 7 gives a
// stamp ending in 007. The device is 42 unless a test overwrites it.
FileIdentity identity(quint64 inode)
{
    return FileIdentity{42, inode, 1'700'000'000'000'000'000 + qint64(inode), FileIdentity::Stamp::Birth};
}

// The item a walk's file used to be made into one by one: what a compact file must read as.
CleanupItem wholeItem(const QByteArray& root, const QByteArray& path, const FileIdentity& id, quint32 mode,
                      quint64 size)
{
    // The id stays null because the list makes its own, which a test can't predict. The size
    // appears twice, for the item and for its single part.
    return CleanupItem{QUuid(), QFile::decodeName(path), size,
                       {RemovalPart{RemovalTarget::fromWalk(root, path, id, mode), size}}};
}

// Clears the id so that an item read from the list can be compared with one from wholeItem, whose
// id is null.
CleanupItem withoutId(CleanupItem item)
{
    item.id = QUuid();
    return item;
}

// The name becomes the suffix of the test's name, so it must be unique in the table and made of
// letters, digits or underscores. Paths are raw bytes, since a Linux file name need not be valid
// UTF-8.
struct WalkedCase {
    const char* name;
    QByteArray root;
    QByteArray path;
    quint32 mode;
};

void PrintTo(const WalkedCase& value, std::ostream* out)
{
    *out << value.name;
}

class WalkedFile : public testing::TestWithParam<WalkedCase> {};

TEST_P(WalkedFile, ReadsAsTheItemTheWalkWouldHaveMadeOfIt)
{
    const WalkedCase& c = GetParam();
    CleanupItems items;
    items.appendWalked(c.root, c.path, identity(7), c.mode, 4096);

    ASSERT_EQ(items.size(), 1);
    const CleanupItem item = items.at(0);
    EXPECT_FALSE(item.id.isNull());
    EXPECT_EQ(withoutId(item), wholeItem(c.root, c.path, identity(7), c.mode, 4096));
    ASSERT_EQ(item.parts.size(), 1);
    // The target reaches exactly the bytes the walk met, whatever the text shows.
    EXPECT_EQ(item.parts.constFirst().target.pathBytes(), c.path);
}

// The root "/" already ends in the separator, unlike the others, so joining or cutting paths must
// not count on adding one. In the last row the root ends with a UTF-8 lead byte and the name
// starts with a stray continuation byte, so neither part decodes cleanly by itself.
INSTANTIATE_TEST_SUITE_P(
    CleanupItems, WalkedFile,
    testing::Values(
        WalkedCase{"FileBelowTheRoot", "/home/u/Library/Caches", "/home/u/Library/Caches/com.app/cache.db",
                   kRegularFile},
        WalkedCase{"PackageFolder", "/home/u/Library/Caches", "/home/u/Library/Caches/Old.app", kFolder},
        WalkedCase{"TheTopFolderAsRoot", "/", "/tmp/x.log", kRegularFile},
        WalkedCase{"NameThatIsNotUtf8", "/home/u/Library/Logs", "/home/u/Library/Logs/caf\xe9\xff.log", kRegularFile},
        WalkedCase{"RootThatIsNotUtf8", "/home/u/L\xc3", "/home/u/L\xc3/\xa9t\xc3\xa9.txt", kRegularFile}),
    [](const testing::TestParamInfo<WalkedCase>& param) { return std::string(param.param.name); });

TEST(CleanupItems, FilesOfFoldersAndDevicesInAnyOrderReadBackExactly)
{
    struct File {
        QByteArray path;
        quint64 device;
        quint32 mode;
    };
    // The order returns to /r/a after other folders, and /r/ab shares its leading text without
    // being inside it. One file lies directly in the root, two are on another device, one has a
    // symbolic link's mode, and one name is 300 bytes long, more than a single byte can count.
    const QList<File> files = {
        {"/r/a/x", 42, kRegularFile},       {"/r/a/y", 42, kRegularFile},    {"/r/b/z", 42, kRegularFile},
        {"/r/a/w", 42, kRegularFile},       {"/r/top", 42, kRegularFile},    {"/r/a/b/deep", 42, kRegularFile},
        {"/r/mounted/m", 77, kRegularFile}, {"/r/mounted/n", 77, kFolder},   {"/r/a/x2", 42, kRegularFile},
        {"/r/ab/x", 42, 0120777},           {"/r/a/" + QByteArray(300, 'n'), 42, kRegularFile},
    };
    CleanupItems items;
    QList<CleanupItem> expected;
    quint64 inode = 100;
    for (const File& file : files) {
        // The inode also serves as the size, so the first file has 101 for both and the next 102.
        // Data swapped between two files would therefore show in the comparison.
        FileIdentity id = identity(++inode);
        id.device = file.device;
        items.appendWalked("/r", file.path, id, file.mode, inode);
        expected.append(wholeItem("/r", file.path, id, file.mode, inode));
    }

    ASSERT_EQ(items.size(), expected.size());
    for (qsizetype index = 0; index < items.size(); ++index)
        EXPECT_EQ(withoutId(items.at(index)), expected.at(index)) << files.at(index).path.toStdString();
}

TEST(CleanupItems, APathOutsideTheRootIsKeptWholeWithTheWalksInvalidTarget)
{
    CleanupItems items;
    // This path begins with the root's text but is not below it, as the root is followed by x and
    // not by a slash. The next one is the root itself, which is not below itself either.
    items.appendWalked("/home/u/Caches", "/home/u/Cachesx/a.db", identity(3), kRegularFile, 512);
    items.appendWalked("/home/u/Caches", "/home/u/Caches", identity(4), kFolder, 512);

    ASSERT_EQ(items.size(), 2);
    for (qsizetype index = 0; index < items.size(); ++index) {
        EXPECT_FALSE(items.at(index).parts.constFirst().target.isValid()) << index;
        EXPECT_FALSE(items.at(index).id.isNull()) << index;
    }
    EXPECT_EQ(withoutId(items.at(0)),
              wholeItem("/home/u/Caches", "/home/u/Cachesx/a.db", identity(3), kRegularFile, 512));
}

TEST(CleanupItems, KeepsTheOrderOfWalkedAndWholeItemsAcrossAppendedLists)
{
    // A whole item with no parts, appended twice further on; equal items are not merged.
    const CleanupItem whole{QUuid::createUuid(), QStringLiteral("/home/u/.Trash/old.zip"), 100, {}};
    CleanupItems first;
    first.appendWalked("/r1", "/r1/a", identity(1), kRegularFile, 1);
    first.append(whole);
    first.appendWalked("/r1", "/r1/b", identity(2), kRegularFile, 2);
    CleanupItems second;
    // This list meets the roots as /r2 and then /r1, while the first list knows only /r1.
    // Appending must keep each file with its own root, or /r2/c and /r1/d would read back wrongly.
    second.appendWalked("/r2", "/r2/c", identity(3), kRegularFile, 3);
    second.appendWalked("/r1", "/r1/d", identity(4), kRegularFile, 4);

    CleanupItems all = first;
    all.append(second);
    all.append(QList<CleanupItem>{whole});

    QStringList paths;
    for (const CleanupItem& item : all)
        paths.append(item.path);
    EXPECT_EQ(paths, (QStringList{"/r1/a", "/home/u/.Trash/old.zip", "/r1/b", "/r2/c", "/r1/d",
                                  "/home/u/.Trash/old.zip"}));
    EXPECT_EQ(all.size(), 6);
    // The sum is 210, with the whole item counted both times.
    EXPECT_EQ(all.totalSize(), 1u + 100 + 2 + 3 + 4 + 100);
    EXPECT_EQ(all.at(1), whole);
    // Each item reads the same through at() and through iteration.
    qsizetype index = 0;
    for (const CleanupItem& item : all)
        EXPECT_EQ(item, all.at(index++));
    // The lists appended from are what they were.
    EXPECT_EQ(first.size(), 3);
    EXPECT_EQ(second.size(), 2);
    EXPECT_EQ(second.at(1).path, QStringLiteral("/r1/d"));
}

TEST(CleanupItems, WalkedFilesHaveIdsOfTheirOwnThatStayTheSameOnEveryRead)
{
    CleanupItems items;
    for (quint64 file = 0; file < 300; ++file)
        items.appendWalked("/r", "/r/f" + QByteArray::number(file), identity(file), kRegularFile, 1);
    // The same paths and identities as before, so an id worked out from those alone would repeat
    // and leave 300 in the set.
    CleanupItems other;
    for (quint64 file = 0; file < 300; ++file)
        other.appendWalked("/r", "/r/f" + QByteArray::number(file), identity(file), kRegularFile, 1);
    items.append(other);

    QSet<QUuid> ids;
    for (const CleanupItem& item : items)
        ids.insert(item.id);
    EXPECT_EQ(ids.size(), 600);  // two walks of the same files are two sets of items
    const CleanupItems copy = items;
    // Index 417 lies in the appended half: it is file 117 of the second walk. Ids there must
    // survive both the append and the copy.
    EXPECT_EQ(copy.at(417).id, items.at(417).id);
    EXPECT_EQ(items.at(5).id, items.at(5).id);
}

TEST(CleanupItems, AListAppendedToItselfHoldsEveryItemTwice)
{
    CleanupItems items;
    items.appendWalked("/r", "/r/a", identity(1), kRegularFile, 10);
    items.append(CleanupItem{QUuid::createUuid(), QStringLiteral("/x"), 5, {}});
    // The source grows while it is being read, so a loop bounded by its current size would not
    // end. Two entries of 10 and 5 bytes become four, 30 bytes in total.
    items.append(items);

    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(2), items.at(0));
    EXPECT_EQ(items.at(3), items.at(1));
    EXPECT_EQ(items.totalSize(), 30u);
}

TEST(CleanupItems, ACopyIsLeftAloneWhenTheOriginalGrows)
{
    CleanupItems items;
    items.appendWalked("/r", "/r/a", identity(1), kRegularFile, 10);
    const CleanupItems copy = items;
    // Any storage shared with the copy must be separated before this write. The copy stays at one
    // file of 10 bytes while the original goes on to three entries.
    items.appendWalked("/r", "/r/b", identity(2), kRegularFile, 20);
    items.append(CleanupItem{QUuid::createUuid(), QStringLiteral("/x"), 5, {}});

    EXPECT_EQ(copy.size(), 1);
    EXPECT_EQ(copy.totalSize(), 10u);
    EXPECT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(1).path, QStringLiteral("/r/b"));
    EXPECT_NE(copy, items);
}

TEST(CleanupItems, EqualWhenEveryItemIs)
{
    const CleanupItem a{QUuid::createUuid(), QStringLiteral("/a"), 1, {}};
    const CleanupItem b{QUuid::createUuid(), QStringLiteral("/b"), 2, {}};
    // Building from a braced list and from a QList must give equal lists. Order counts, and a list
    // is not equal to a longer one that begins with the same items.
    EXPECT_EQ(CleanupItems({a, b}), CleanupItems(QList<CleanupItem>{a, b}));
    EXPECT_NE(CleanupItems({a, b}), CleanupItems({b, a}));
    EXPECT_NE(CleanupItems({a}), CleanupItems({a, b}));
    EXPECT_TRUE(CleanupItems().isEmpty());
    EXPECT_EQ(CleanupItems({a, b}).toList(), (QList<CleanupItem>{a, b}));
}

TEST(CleanupItems, ACategorysTotalIsTheSumOfItsItems)
{
    CleanupCategory category;
    category.items.appendWalked("/r", "/r/a", identity(1), kRegularFile, 4096);
    // One walked file and one whole item, so the total has to cover both kinds: 4096 + 8192 =
    // 12288.
    category.items.append(CleanupItem{QUuid::createUuid(), QStringLiteral("/x"), 8192, {}});
    EXPECT_EQ(category.totalSize(), 12288u);
    EXPECT_EQ(category.itemList().size(), 2);
}

} // namespace

namespace {

// A removal told by another room leaves a category's list in its compact form: the files of
// a removed folder, a removed file and a whole item inside a removed folder go; a whole
// folder item that held removed files shrinks by what left it; the rest reads as before.
TEST(CleanupItems, ARemovalElsewhereDropsWhatItCoveredAndShrinksWhatHeldIt)
{
    const QByteArray root = "/home/u/Library/Caches";
    CleanupItems items;
    items.appendWalked(root, root + "/com.a/x.db", identity(1), kRegularFile, 100);
    items.appendWalked(root, root + "/com.a/y.db", identity(2), kRegularFile, 200);
    items.appendWalked(root, root + "/com.b/z.db", identity(3), kRegularFile, 300);
    items.appendWalked(root, root + "/com.b/w.db", identity(4), kRegularFile, 400);
    items.append(wholeItem(root, root + "/com.c", identity(5), kFolder, 5'000));
    items.append(wholeItem(root, root + "/com.d/inner", identity(6), kFolder, 600));
    // Taken before the removal, because w.db moves from index 3 to index 0 once the entries ahead
    // of it are gone.
    const CleanupItem kept = items.at(3);

    // The folder com.a takes both its files, while z.db goes without its neighbour w.db. com.c
    // only held a removed file, so it shrinks from 5'000 by 4'000 to 1'000. com.d covers the item
    // inside it, which goes entirely. What stays is 400 + 1'000 = 1'400.
    const RemovedItems removed({{QStringLiteral("/home/u/Library/Caches/com.a"), 300},
                                {QStringLiteral("/home/u/Library/Caches/com.b/z.db"), 300},
                                {QStringLiteral("/home/u/Library/Caches/com.c/big.bin"), 4'000},
                                {QStringLiteral("/home/u/Library/Caches/com.d"), 700}});
    ASSERT_TRUE(items.forgetRemoved(removed, true));

    QStringList paths;
    for (const CleanupItem& item : items)
        paths.append(item.path);
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/home/u/Library/Caches/com.b/w.db"),
                                  QStringLiteral("/home/u/Library/Caches/com.c")}));
    EXPECT_EQ(withoutId(items.at(0)), withoutId(kept));
    EXPECT_EQ(items.at(1).size, 1'000u);
    EXPECT_EQ(items.totalSize(), 1'400u);
    EXPECT_FALSE(items.forgetRemoved(removed, false));
}

// The protected paths change: a category's list drops what a clean would leave for them, in
// its compact form: a protected file, the files of a protected folder, a walked package and
// a whole folder item that hold a protected path. A file beside a protected one, and a
// folder whose name only begins like one, stay.
TEST(CleanupItems, WhatTheProtectedPathsKeepLeavesTheList)
{
    const QByteArray root = "/home/u/Library/Caches";
    CleanupItems items;
    items.appendWalked(root, root + "/com.a/x.db", identity(1), kRegularFile, 100);
    items.appendWalked(root, root + "/com.a/y.db", identity(2), kRegularFile, 200);
    items.appendWalked(root, root + "/com.b/z.db", identity(3), kRegularFile, 300);
    items.appendWalked(root, root + "/com.b/w.db", identity(4), kRegularFile, 400);
    // Walked as a single entry with a folder's mode, so a protected path deep inside it has to
    // drop the entire entry; no smaller part of it is listed.
    items.appendWalked(root, root + "/com.e/App.bundle", identity(5), kFolder, 500);
    items.append(wholeItem(root, root + "/com.c", identity(6), kFolder, 5'000));
    items.append(wholeItem(root, root + "/com.cc", identity(7), kFolder, 700));

    // Cover works both ways: com.a protects the files below it, while the last two paths lie
    // inside listed folders and drop those folders. The trailing slash on com.c/keep/ must make no
    // difference. com.cc stays, since the match ends at a path separator, leaving 400 + 700 =
    // 1'100.
    const ProtectedCover cover({QStringLiteral("/home/u/Library/Caches/com.a"),
                                QStringLiteral("/home/u/Library/Caches/com.b/z.db"),
                                QStringLiteral("/home/u/Library/Caches/com.e/App.bundle/Contents/keep"),
                                QStringLiteral("/home/u/Library/Caches/com.c/keep/")});
    ASSERT_TRUE(items.forgetKept(cover));

    QStringList paths;
    for (const CleanupItem& item : items)
        paths.append(item.path);
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/home/u/Library/Caches/com.b/w.db"),
                                  QStringLiteral("/home/u/Library/Caches/com.cc")}));
    EXPECT_EQ(items.totalSize(), 1'100u);
    // Nothing still listed touches a protected path, so a second pass changes nothing and says so.
    EXPECT_FALSE(items.forgetKept(cover));
}

} // namespace
