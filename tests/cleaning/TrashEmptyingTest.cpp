#include "platform/FileTrasher.h"
#include "platform/SafeRemoval.h"
#include "platform/TrashEmptying.h"

#include "FakeHome.h"
#include "FixtureFiles.h"
#include "ListingFaults.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace {

class TrashEmptyingTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fake.isValid()); }

    QStringList listing(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    FakeHome fake;
};

TEST_F(TrashEmptyingTest, TheUsersTrashIsTheDataFoldersTrash)
{
    EXPECT_EQ(TrashEmptying::userTrashFiles(), fake.trashFiles());
}

TEST_F(TrashEmptyingTest, RemovingATrashedFolderTakesItsInfoFileAndNothingBeyondALink)
{
    const QString outside = fake.home("Documents/keep.txt");
    FakeHome::file(outside, 100);
    const QString folder = fake.home("old");
    FakeHome::file(folder + "/a.txt", 4096);
    FakeHome::file(folder + "/deep/b.txt", 4096);
    ASSERT_TRUE(QFile::link(fake.home("Documents"), folder + "/docs"));
    const quint64 bytes = FixtureFiles::allocatedBytes(folder + "/a.txt") + FixtureFiles::allocatedBytes(folder + "/deep/b.txt")
                          + FixtureFiles::allocatedBytes(folder + "/docs");
    const TrashResult moved = FileTrasher::moveToTrash(folder);
    ASSERT_TRUE(moved.ok());
    const QString trashed = *moved.value();
    ASSERT_EQ(listing(fake.trashInfo()), QStringList{"old.trashinfo"});

    const Fallible<TrashEmptying::Removed> removed = TrashEmptying::removeTrashed(trashed, fake.trashFiles());
    ASSERT_TRUE(removed.ok()) << qPrintable(removed.error().localizedDescription);
    EXPECT_EQ(removed.value().bytes, bytes);
    EXPECT_EQ(removed.value().items, 5u);  // two files, the link, two folders
    EXPECT_TRUE(listing(fake.trashFiles()).isEmpty());
    EXPECT_TRUE(listing(fake.trashInfo()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST_F(TrashEmptyingTest, RemovingAFileInsideATrashedFolderKeepsTheRestAndItsInfo)
{
    FakeHome::file(fake.trashFiles() + "/proj/a/x", 10);
    FakeHome::file(fake.trashFiles() + "/proj/b", 10);
    FakeHome::file(fake.trashInfo() + "/proj.trashinfo", 10);

    ASSERT_TRUE(TrashEmptying::removeTrashed(fake.trashFiles() + "/proj/a/x", fake.trashFiles()).ok());
    EXPECT_EQ(listing(fake.trashFiles() + "/proj"), QStringList{"b"});  // the emptied folder "a" went too
    EXPECT_EQ(listing(fake.trashInfo()), QStringList{"proj.trashinfo"});

    ASSERT_TRUE(TrashEmptying::removeTrashed(fake.trashFiles() + "/proj/b", fake.trashFiles()).ok());
    EXPECT_TRUE(listing(fake.trashFiles()).isEmpty());
    EXPECT_TRUE(listing(fake.trashInfo()).isEmpty());
}

TEST_F(TrashEmptyingTest, PathsOutsideTheTrashAreRefusedAndUntouched)
{
    const QString outside = fake.home("Documents/keep.txt");
    FakeHome::file(outside, 100);
    for (const QString& path : {outside, fake.trashFiles(), fake.trashFiles() + "/../../keep",
                                fake.trashFiles() + "/../info"}) {
        const auto result = TrashEmptying::removeTrashed(path, fake.trashFiles());
        ASSERT_FALSE(result.ok()) << qPrintable(path);
        EXPECT_EQ(result.error().code, EINVAL);
    }
    EXPECT_FALSE(TrashEmptying::removeTrashed(fake.trashFiles() + "/x", fake.home("Documents")).ok());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(fake.trashInfo()));
}

TEST_F(TrashEmptyingTest, AFolderSwappedForALinkAboveTheItemLeadsNowhereOutside)
{
    // Listed as "proj/sub/x" inside the Trash; since then "proj" was replaced by a link to
    // a folder outside that happens to hold "sub/x" too.
    const QString outside = fake.home("Documents");
    FakeHome::file(outside + "/sub/x", 100);
    FakeHome::folder(outside + "/empty/inner");
    FakeHome::folder(fake.trashFiles());
    ASSERT_TRUE(QFile::link(outside, fake.trashFiles() + "/proj"));
    FakeHome::file(fake.trashInfo() + "/proj.trashinfo", 10);

    for (const QString& item : {QStringLiteral("/proj/sub/x"), QStringLiteral("/proj/empty/inner")}) {
        const auto result = TrashEmptying::removeTrashed(fake.trashFiles() + item, fake.trashFiles());
        EXPECT_FALSE(result.ok()) << qPrintable(item);
    }
    EXPECT_TRUE(QFileInfo::exists(outside + "/sub/x"));
    EXPECT_TRUE(QFileInfo(outside + "/empty/inner").isDir());
    EXPECT_TRUE(QFileInfo(fake.trashFiles() + "/proj").isSymLink());
    EXPECT_EQ(listing(fake.trashInfo()), QStringList{"proj.trashinfo"});
}

TEST_F(TrashEmptyingTest, EmptyingRemovesEveryItemAndReportsWhatCouldNotGo)
{
    FakeHome::file(fake.trashFiles() + "/a", 4096);
    FakeHome::file(fake.trashFiles() + "/.b", 4096);
    FakeHome::file(fake.trashFiles() + "/c/locked/x", 4096);
    FakeHome::file(fake.trashInfo() + "/a.trashinfo", 10);
    FakeHome::file(fake.trashInfo() + "/c.trashinfo", 10);
    FixtureFiles::setMode(fake.trashFiles() + "/c/locked", 0555);
    const quint64 removable =
        FixtureFiles::allocatedBytes(fake.trashFiles() + "/a") + FixtureFiles::allocatedBytes(fake.trashFiles() + "/.b");

    {
        FixtureFiles::NoAccessOverride asAUser;
        const TrashEmptying::Emptied emptied = TrashEmptying::emptyFolder(fake.trashFiles());
        EXPECT_EQ(emptied.failedItems, 1u);
        EXPECT_EQ(emptied.firstError.code, EACCES);
        EXPECT_EQ(emptied.removed.bytes, removable);
    }
    FixtureFiles::setMode(fake.trashFiles() + "/c/locked", 0755);
    EXPECT_EQ(listing(fake.trashFiles()), QStringList{"c"});
    EXPECT_EQ(listing(fake.trashInfo()), QStringList{"c.trashinfo"});
}

// What a clean says the Trash still holds: its entries as the Trash lists them, hidden ones
// and folders each one; none where it was never made; not counted through a link.
TEST_F(TrashEmptyingTest, CountingTheTrashReadsItsEntriesAndNeverThroughALink)
{
    ASSERT_TRUE(QDir(fake.trashFiles()).removeRecursively());
    EXPECT_EQ(TrashEmptying::entryCount(fake.trashFiles()), std::optional<quint64>(0));
    ASSERT_TRUE(QDir().mkpath(fake.trashFiles()));
    EXPECT_EQ(TrashEmptying::entryCount(fake.trashFiles()), std::optional<quint64>(0));

    FakeHome::file(fake.trashFiles() + "/a.txt", 10);
    FakeHome::file(fake.trashFiles() + "/.hidden", 10);
    FakeHome::file(fake.trashFiles() + "/folder/inside/b.txt", 10);
    EXPECT_EQ(TrashEmptying::entryCount(fake.trashFiles()), std::optional<quint64>(3));
    EXPECT_EQ(TrashEmptying::entryCount(fake.trashFiles() + "/"), std::optional<quint64>(3));

    const QString elsewhere = fake.home("Documents");
    FakeHome::file(elsewhere + "/c.txt", 10);
    ASSERT_TRUE(QDir(fake.trashFiles()).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, fake.trashFiles()));
    EXPECT_EQ(TrashEmptying::entryCount(fake.trashFiles()), std::nullopt);
}

// A listing that ends on an error (a disk that fails to read the folder) is no count, least
// of all an empty Trash. Before the mend the Trash that held two entries counted 0.
TEST_F(TrashEmptyingTest, ATrashWhoseListingFailsIsNotCounted)
{
    FakeHome::file(fake.trashFiles() + "/a.txt", 10);
    FakeHome::file(fake.trashFiles() + "/b.txt", 10);
    for (const int error : {EIO, EUCLEAN}) {
        const ListingFault fault(fake.trashFiles(), error);
        ASSERT_TRUE(fault.armed());
        EXPECT_EQ(TrashEmptying::entryCount(fake.trashFiles()), std::nullopt) << error;
        EXPECT_GT(fault.faulted(), 0) << error;
    }
    EXPECT_EQ(TrashEmptying::entryCount(fake.trashFiles()), std::optional<quint64>(2));
}

// Another program (a file manager emptying the Trash at the same moment) deletes an entry
// of the Trash, or a folder inside it, just as the deletion for good opens it, after it was
// looked up: what went is gone, not refused, and the rest goes as asked. Before the mend the
// deletion failed with "No such file or directory", and where a folder inside the entry went
// the entry was gone while its info file stayed behind.
TEST_F(TrashEmptyingTest, AnEntryThatGoesAsItIsDeletedIsGoneNotRefused)
{
    for (const QByteArray& goes : {QByteArray("proj"), QByteArray("sub")}) {
        const QString entry = fake.trashFiles() + "/proj";
        ASSERT_TRUE(FakeHome::file(entry + "/a.txt", 4096));
        ASSERT_TRUE(FakeHome::file(entry + "/sub/b.txt", 4096));
        ASSERT_TRUE(FakeHome::file(entry + "/sub/deeper/c.txt", 4096));
        ASSERT_TRUE(FakeHome::file(fake.trashInfo() + "/proj.trashinfo", 60));
        const RemovalTarget target =
            RemovalTarget::forPath(fake.trashFiles(), entry, FileIdentity::of(entry).value()).withTrashInfo();

        const VanishingEntry vanishing(goes == "proj" ? fake.trashFiles() : entry, goes);
        ASSERT_TRUE(vanishing.armed());
        const Fallible<TrashEmptying::Removed> deleted = SafeRemoval::deleteForGood(target);
        EXPECT_TRUE(vanishing.vanished()) << goes.constData();
        if (goes == "proj") {
            // Gone whole before the deletion could take anything: nothing of it was deleted.
            ASSERT_FALSE(deleted.ok()) << goes.constData();
            EXPECT_EQ(deleted.error().domain, SafeRemoval::changedDomain())
                << goes.constData() << ": " << qPrintable(deleted.error().localizedDescription);
            EXPECT_EQ(deleted.error().code, int(SafeRemoval::Gone)) << goes.constData();
            ASSERT_TRUE(QFile::remove(fake.trashInfo() + "/proj.trashinfo"));
        } else {
            ASSERT_TRUE(deleted.ok()) << goes.constData() << ": " << qPrintable(deleted.error().localizedDescription);
            EXPECT_EQ(deleted.value().items, 2u) << "a.txt and the entry";
        }
        EXPECT_TRUE(listing(fake.trashFiles()).isEmpty()) << goes.constData();
        EXPECT_TRUE(listing(fake.trashInfo()).isEmpty()) << goes.constData();
    }
}

} // namespace
