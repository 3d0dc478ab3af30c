/*
 * Checks the record of removed files and folders that lists use to drop what is gone and to shrink
 * the folders it left. One sample removal feeds most of the tests: it is asked which paths it
 * covers and how many bytes left a folder, is joined with another, and is applied to a list of
 * entries. The last test sends it through the notice that tells listeners, which stays silent for
 * an empty removal.
 */
#include "shared/RemovedItems.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

// One removal: a folder with everything in it, a file beside it, a file inside the folder
// told as well (counted within the folder only), and an item found gone (no bytes).
RemovedItems sample()
{
    // The input is untidy on purpose: the folder ends in a slash, and the last two items, a
    // relative path and the root, must be ignored. Three items remain, with 9'000, 300 and 0
    // bytes.
    return RemovedItems({{u"/home/u/Downloads/tool/"_s, 9'000},
                         {u"/home/u/Downloads/old.dmg"_s, 300},
                         {u"/home/u/Downloads/tool/lib/a.js"_s, 50},
                         {u"/home/u/Library/Caches/gone"_s, 0},
                         {u"relative/path"_s, 7},
                         {u"/"_s, 1}});
}

// A path to ask about and both answers expected for it. A covered path expects 0 bytes inside,
// because it is gone itself and there is nothing left to shrink.
struct CoverCase {
    const char* path;
    bool covered;
    quint64 inside;  // bytesInside
};

// Names a failing row by its path instead of by the bytes of the struct.
void PrintTo(const CoverCase& row, std::ostream* os)
{
    *os << row.path;
}

class RemovedItemsCover : public testing::TestWithParam<CoverCase> {};

// Both questions are asked of the same path, so a row also shows that the two answers agree with
// each other.
TEST_P(RemovedItemsCover, APathIsCoveredWhenItOrAFolderAboveItWasRemoved)
{
    const RemovedItems removed = sample();
    const QString path = QString::fromUtf8(GetParam().path);
    EXPECT_EQ(removed.covers(path), GetParam().covered);
    EXPECT_EQ(removed.bytesInside(path), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemovedItemsCover,
    testing::Values(CoverCase{"/home/u/Downloads/tool", true, 0},
                    CoverCase{"/home/u/Downloads/tool/", true, 0},
                    CoverCase{"/home/u/Downloads/tool/lib/a.js", true, 0},
                    CoverCase{"/home/u/Downloads/tool/deep/er/b.js", true, 0},
                    CoverCase{"/home/u/Downloads/tools", false, 0},         // a look-alike name
                    CoverCase{"/home/u/Downloads/tool.zip", false, 0},
                    CoverCase{"/home/u/Downloads", false, 9'300},           // what left it
                    CoverCase{"/home/u", false, 9'300},
                    CoverCase{"/home", false, 9'300},
                    CoverCase{"/home/u/Library", false, 0},                 // a gone item frees nothing
                    CoverCase{"/home/u/Library/Caches/gone", true, 0},
                    CoverCase{"/home/u/Library/Caches/kept", false, 0},
                    CoverCase{"/", false, 9'300},                           // the root is never removed
                    CoverCase{"relative/path", false, 0},                   // nor a relative path
                    CoverCase{"", false, 0}));

TEST(RemovedItems, KeepsTheOutermostItemsOnceInTheirOrder)
{
    const RemovedItems removed = sample();
    // The trailing slash is gone, lib/a.js is absorbed by its folder, and the order is that of the
    // input, not the alphabet.
    EXPECT_EQ(removed.paths(), (QStringList{u"/home/u/Downloads/tool"_s, u"/home/u/Downloads/old.dmg"_s,
                                            u"/home/u/Library/Caches/gone"_s}));
    // True although the item inside freed no bytes, so this cannot be replaced by asking whether
    // bytesInside is above zero.
    EXPECT_TRUE(removed.holdsRemoved(u"/home/u/Library/Caches"_s));
    EXPECT_FALSE(removed.holdsRemoved(u"/home/u/Documents"_s));
    EXPECT_TRUE(RemovedItems().isEmpty());
    EXPECT_FALSE(RemovedItems().covers(u"/a"_s));
}

TEST(RemovedItems, JoinedRemovalsCoverWhatEitherCovers)
{
    // The second removal holds an item inside the first one's folder, so joining has to reduce to
    // outermost items again. Plain appending would give 14 bytes for /a instead of 10.
    const RemovedItems first({{u"/a/b"_s, 10}});
    const RemovedItems second({{u"/a/b/c"_s, 4}, {u"/x"_s, 1}});
    const RemovedItems both = first.joined(second);
    EXPECT_TRUE(both.covers(u"/a/b/c/d"_s));
    EXPECT_TRUE(both.covers(u"/x/y"_s));
    EXPECT_EQ(both.bytesInside(u"/a"_s), 10u);  // /a/b/c counted within /a/b
    EXPECT_EQ(both.paths(), (QStringList{u"/a/b"_s, u"/x"_s}));
}

// A stand-alone list row. The defaulted comparison lets whole lists be compared, path and size
// together.
struct Entry {
    QString path;
    quint64 size = 0;
    bool operator==(const Entry&) const = default;
};

TEST(RemovedItems, DropsCoveredEntriesAndShrinksTheFoldersTheyLeftInOnePass)
{
    QList<Entry> list{{u"/home/u/Downloads"_s, 20'000},
                      {u"/home/u/Downloads/old.dmg"_s, 300},
                      {u"/home/u/Downloads/tool/lib"_s, 60},
                      {u"/home/u/Documents/a.txt"_s, 5},
                      {u"/home/u/Downloads/small"_s, 2}};
    const RemovedItems removed = sample();
    // The list's element type is unknown to RemovedItems, so the caller says where the path and
    // the size are found.
    const auto path = [](const Entry& entry) -> const QString& { return entry.path; };
    // Returns a reference that can be written through, which is how the size in the list itself
    // gets reduced.
    const auto size = [](Entry& entry) -> quint64& { return entry.size; };
    EXPECT_TRUE(removed.dropAndShrink(list, path, size));
    // Two covered entries leave, and Downloads goes from 20'000 to 10'700 by losing 9'300. The
    // other entries keep their place and size.
    EXPECT_EQ(list, (QList<Entry>{{u"/home/u/Downloads"_s, 10'700},
                                  {u"/home/u/Documents/a.txt"_s, 5},
                                  {u"/home/u/Downloads/small"_s, 2}}));
    // False means nothing was dropped: the covered entries already went in the call above.
    EXPECT_FALSE(removed.dropCovered(list, path));

    // A folder never goes below nothing.
    QList<Entry> small{{u"/home/u/Downloads"_s, 100}};
    // 9'300 bytes left a folder listed with 100. The size is unsigned, so a plain subtraction
    // would wrap round to a huge number; it has to stop at 0.
    removed.dropAndShrink(small, path, size);
    EXPECT_EQ(small.first().size, 0u);
}

// A removal whose paths are all unusable counts as empty, just like one built from nothing, so
// neither of the first two calls emits the signal.
TEST(RemovalNotice, TellsEveryListenerAndNobodyOfAnEmptyRemoval)
{
    RemovalNotice notice;
    QSignalSpy heard(&notice, &RemovalNotice::itemsRemoved);
    notice.tell(RemovedItems());
    notice.tell(RemovedItems({{u"relative"_s, 1}}));
    EXPECT_EQ(heard.count(), 0);
    notice.tell(sample());
    ASSERT_EQ(heard.count(), 1);
    // The spy keeps signal arguments as QVariant, hence the conversion back before comparing.
    EXPECT_EQ(heard.first().first().value<RemovedItems>(), sample());
}

} // namespace
