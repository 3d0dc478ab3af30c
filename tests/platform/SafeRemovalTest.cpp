/*
 * Records files the way a scan would, changes the disk behind the record, and then asks
 * SafeRemoval to trash, delete, put back or read them. A RemovalTarget holds a root, the name
 * below it as raw bytes, and the identity seen at the scan, so a test has to take its target
 * before it makes its change. In most tests the item no longer matches, and the call must fail
 * with a particular code and leave what is there alone. The SafeRemovalTest fixture supplies a
 * scan root and the path of the test home's Trash, which outlives a single test; the parameterised
 * fixtures build on it.
 */
#include "platform/SafeRemoval.h"

#include "platform/DirWalker.h"
#include "platform/PathBytes.h"

#include "FixtureFiles.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A function that returns a value cannot use ASSERT, so a missing file is reported here and the
// test goes on with an empty identity.
FileIdentity identityOf(const QByteArray& path)
{
    const std::optional<FileIdentity> identity = FileIdentity::ofBytes(path);
    EXPECT_TRUE(identity.has_value()) << path.constData();
    return identity.value_or(FileIdentity{});
}

// Takes raw bytes because a name that is not UTF-8 would be altered on its way through QString.
// With lstat a dangling link counts as existing too.
bool existsBytes(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

// The scan root lives beside the test's home, on the home trash's device.
class SafeRemovalTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path() + QStringLiteral("/root");
        ASSERT_TRUE(QDir().mkpath(root));
        trashFiles = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
        // A failure here skips the test body, so nothing is moved unless the Trash lies inside the
        // test's own home.
        ASSERT_TRUE(trashFiles.startsWith(TestEnvironment::home() + u'/'));
    }

    // Plays the scan: identity and mode are those at the moment of the call. Because of lstat, a
    // link is recorded as itself and not as its target.
    RemovalTarget targetFor(const QString& relative) const
    {
        const QByteArray bytes = QFile::encodeName(relative);
        const QByteArray path = QFile::encodeName(root) + '/' + bytes;
        struct stat info {};
        EXPECT_EQ(::lstat(path.constData(), &info), 0);
        return RemovalTarget::under(root, bytes, identityOf(path)).withMode(info.st_mode);
    }

    QTemporaryDir m_dir;
    QString root;
    QString trashFiles;
};

TEST_F(SafeRemovalTest, MovesTheScannedItemIntoTheTrash)
{
    ASSERT_TRUE(FixtureFiles::write(root + QStringLiteral("/Caches/app/cache.db"), QByteArray("cache")));
    const RemovalTarget target = targetFor(QStringLiteral("Caches/app"));

    const Fallible<QString> moved = SafeRemoval::moveToTrash(target);
    ASSERT_TRUE(moved.ok()) << qPrintable(moved.error().localizedDescription);
    EXPECT_EQ(QFileInfo(moved.value()).absolutePath(), trashFiles);
    EXPECT_TRUE(QFileInfo::exists(moved.value() + QStringLiteral("/cache.db")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Caches/app")));
    // The item goes, but the folder that held it stays, even though it is empty now.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Caches")).isDir());
}

// A folder on the way swapped for a link after the scan: the removal must not follow it
// to the folder the link names, which holds an item of the same name.
TEST_F(SafeRemovalTest, AFolderSwappedForALinkStopsTheRemoval)
{
    ASSERT_TRUE(FixtureFiles::write(root + QStringLiteral("/Caches/app/data"), QByteArray("junk")));
    // Has to come before the swap below: it records the file in the real folder.
    const RemovalTarget target = targetFor(QStringLiteral("Caches/app/data"));
    const QString elsewhere = m_dir.path() + QStringLiteral("/precious");
    ASSERT_TRUE(FixtureFiles::write(elsewhere + QStringLiteral("/app/data"), QByteArray("keep me")));
    ASSERT_TRUE(QDir(root + QStringLiteral("/Caches")).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, root + QStringLiteral("/Caches")));

    // The full path still resolves after the swap, but to the file under precious. Both ways of
    // removal are tried with the same target, and the file is checked after each.
    for (const bool permanent : {false, true}) {
        const bool ok = permanent ? SafeRemoval::deleteForGood(target).ok() : SafeRemoval::moveToTrash(target).ok();
        EXPECT_FALSE(ok);
        EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/app/data")));
    }
}

// The item itself replaced after the scan (same name, another file): left in place.
TEST_F(SafeRemovalTest, AnItemReplacedSinceTheScanIsLeftInPlace)
{
    const QString path = root + QStringLiteral("/report.pdf");
    ASSERT_TRUE(FixtureFiles::write(path, QByteArray("old")));
    const RemovalTarget target = targetFor(QStringLiteral("report.pdf"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(FixtureFiles::write(m_dir.path() + QStringLiteral("/other"), QByteArray("new")));
    // The replacement is a link to a file that exists. It has to be judged as the link it is, and
    // neither the link nor the file behind it may go.
    ASSERT_TRUE(QFile::link(m_dir.path() + QStringLiteral("/other"), path));

    const Fallible<QString> moved = SafeRemoval::moveToTrash(target);
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().domain, SafeRemoval::changedDomain());
    EXPECT_EQ(moved.error().code, SafeRemoval::Replaced);
    // The sentence names the item by its last path part, not by its whole path.
    EXPECT_EQ(moved.error().localizedDescription,
              QStringLiteral("“report.pdf” changed since it was scanned, so it was left in place."));
    EXPECT_TRUE(QFileInfo(path).isSymLink());

    const Fallible<TrashEmptying::Removed> deleted = SafeRemoval::deleteForGood(target);
    ASSERT_FALSE(deleted.ok());
    EXPECT_TRUE(QFileInfo::exists(m_dir.path() + QStringLiteral("/other")));
}

// Two entries whose names differ only in bytes that are not UTF-8 both decode to the same
// text; the removal takes the one scanned, by its bytes.
TEST_F(SafeRemovalTest, ANameThatIsNotUtf8IsRemovedByItsOwnBytes)
{
    const QByteArray rootBytes = QFile::encodeName(root);
    const QByteArray scanned = QByteArray("cache-") + char(0xff);
    const QByteArray lookAlike = QByteArray("cache-") + char(0xfe);
    for (const QByteArray& name : {scanned, lookAlike}) {
        // Made with open and raw bytes, since neither 0xff nor 0xfe can occur in UTF-8 and a
        // QString could not keep them apart.
        const int fd = ::open((rootBytes + '/' + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Put together by hand because targetFor takes its name as a QString, which would already have
    // lost the last byte.
    const RemovalTarget target{rootBytes, scanned, identityOf(rootBytes + '/' + scanned)};

    const Fallible<QString> moved = SafeRemoval::moveToTrash(target);
    ASSERT_TRUE(moved.ok()) << qPrintable(moved.error().localizedDescription);
    EXPECT_FALSE(existsBytes(rootBytes + '/' + scanned));
    EXPECT_TRUE(existsBytes(rootBytes + '/' + lookAlike));
    EXPECT_TRUE(existsBytes(QFile::encodeName(trashFiles) + '/' + scanned));
}

TEST_F(SafeRemovalTest, DeletesATrashEntryForGoodWithItsInfoFile)
{
    ASSERT_TRUE(FixtureFiles::write(root + QStringLiteral("/old/a.txt"), QByteArray("a")));
    const Fallible<QString> moved = SafeRemoval::moveToTrash(targetFor(QStringLiteral("old")));
    ASSERT_TRUE(moved.ok());
    const QString name = QFileInfo(moved.value()).fileName();
    // The info file goes by the name the entry has inside the Trash. That name may differ from the
    // original when it was taken, so it is read from the result of the move.
    const QString info = QFileInfo(trashFiles).absolutePath() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
    ASSERT_TRUE(QFileInfo::exists(info));

    const QByteArray files = QFile::encodeName(trashFiles);
    // Here the Trash's files folder is the root, which makes the target a trash entry and brings
    // its info file into play.
    const RemovalTarget entry{files, QFile::encodeName(name), identityOf(files + '/' + QFile::encodeName(name))};
    const Fallible<TrashEmptying::Removed> deleted = SafeRemoval::deleteForGood(entry);
    ASSERT_TRUE(deleted.ok()) << qPrintable(deleted.error().localizedDescription);
    // The folder and the file in it make 2; the info file is removed as well but not counted.
    EXPECT_EQ(deleted.value().items, 2u);
    EXPECT_FALSE(QFileInfo::exists(moved.value()));
    EXPECT_FALSE(QFileInfo::exists(info));
}

// A trash entry recorded with its info file (or with none) is deleted only while the
// info file is the one recorded: an entry trashed again under the same name has a new one.
TEST_F(SafeRemovalTest, ATrashEntryIsDeletedOnlyWithTheInfoFileItWasScannedWith)
{
    const QByteArray files = QFile::encodeName(trashFiles);
    const QString info = QFileInfo(trashFiles).absolutePath() + QStringLiteral("/info/");
    ASSERT_TRUE(FixtureFiles::write(trashFiles + QStringLiteral("/kept.txt"), QByteArray("a")));
    ASSERT_TRUE(FixtureFiles::write(info + QStringLiteral("kept.txt.trashinfo"), QByteArray("[Trash Info]\n")));
    ASSERT_TRUE(FixtureFiles::write(trashFiles + QStringLiteral("/orphan.txt"), QByteArray("b")));
    // withTrashInfo notes the info file as it is at this moment. For the orphan it notes an empty
    // identity, meaning that it looked and found none, so an info file turning up later counts as
    // a change too.
    const RemovalTarget kept = RemovalTarget{files, "kept.txt", identityOf(files + "/kept.txt")}.withTrashInfo();
    const RemovalTarget orphan = RemovalTarget{files, "orphan.txt", identityOf(files + "/orphan.txt")}.withTrashInfo();
    ASSERT_EQ(kept.trashInfo, FileIdentity::of(info + QStringLiteral("kept.txt.trashinfo")));
    ASSERT_EQ(orphan.trashInfo, FileIdentity{});

    // The new info file has the same name and the same bytes, so its content could not reveal the
    // replacement; its identity has to.
    ASSERT_TRUE(QFile::remove(info + QStringLiteral("kept.txt.trashinfo")));
    ASSERT_TRUE(FixtureFiles::write(info + QStringLiteral("kept.txt.trashinfo"), QByteArray("[Trash Info]\n")));
    ASSERT_TRUE(FixtureFiles::write(info + QStringLiteral("orphan.txt.trashinfo"), QByteArray("[Trash Info]\n")));
    for (const RemovalTarget& entry : {kept, orphan}) {
        const Fallible<TrashEmptying::Removed> deleted = SafeRemoval::deleteForGood(entry);
        ASSERT_FALSE(deleted.ok()) << entry.relative.constData();
        EXPECT_EQ(deleted.error().code, SafeRemoval::Replaced);
        EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(entry.pathBytes())));
    }

    // Recorded again with the present info file, the same entry can be deleted, which shows that
    // the info file alone stood in the way.
    const Fallible<TrashEmptying::Removed> deleted = SafeRemoval::deleteForGood(kept.withTrashInfo());
    ASSERT_TRUE(deleted.ok()) << qPrintable(deleted.error().localizedDescription);
    EXPECT_FALSE(QFileInfo::exists(info + QStringLiteral("kept.txt.trashinfo")));
}

// A move that would take the last kept copy along (here inside the moved folder, as a
// copy deleted by another program while the move runs would be gone) is undone: the item
// comes back from the Trash, with no info file left behind.
TEST_F(SafeRemovalTest, AMoveThatLeavesNoKeptCopyIsPutBack)
{
    ASSERT_TRUE(FixtureFiles::write(root + QStringLiteral("/Folder/copy.bin"), QByteArray("the only copy")));
    KeptFile kept;
    // The kept copy is recorded from a walk, with size and times beside its identity, so that a
    // later edit in place can be noticed as well.
    for (const DirWalker::Entry& entry : DirWalker::listAll(root)) {
        if (entry.path == root + QStringLiteral("/Folder/copy.bin"))
            kept = KeptFile{RemovalTarget::fromWalk(QFile::encodeName(root), entry.pathBytes, entry.identity, entry.mode),
                            entry.size, entry.modifiedMs, entry.changedNs};
    }
    ASSERT_TRUE(SafeRemoval::staysAsScanned(kept));
    const QString info = QFileInfo(trashFiles).absolutePath() + QStringLiteral("/info");
    // Taken before the attempt: the Trash may already hold entries of other tests, so the list is
    // compared with itself and not with an empty one.
    const QStringList before = QDir(info).entryList(QDir::Files);

    const Fallible<QString> moved =
        SystemSafeRemover::shared().moveToTrashKeeping(targetFor(QStringLiteral("Folder")), {{kept}});
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().code, SafeRemoval::LastCopy);
    EXPECT_TRUE(FixtureFiles::read(root + QStringLiteral("/Folder/copy.bin")) == "the only copy");
    // The copy travelled to the Trash and back inside its folder and still has to match the
    // record, times included.
    EXPECT_TRUE(SafeRemoval::staysAsScanned(kept));
    EXPECT_EQ(QDir(info).entryList(QDir::Files), before);

    // Once the kept copy is no longer as it was read, nothing moves at all.
    ASSERT_TRUE(FixtureFiles::write(root + QStringLiteral("/Folder/copy.bin"), QByteArray("the only cop!")));
    EXPECT_FALSE(SafeRemoval::staysAsScanned(kept));
    // This item is not the kept copy and has not changed. It is refused because removing it could
    // leave no good copy, and this time before the move.
    ASSERT_TRUE(FixtureFiles::write(root + QStringLiteral("/other.bin"), QByteArray("the only copy")));
    const Fallible<QString> refused =
        SystemSafeRemover::shared().moveToTrashKeeping(targetFor(QStringLiteral("other.bin")), {{kept}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, SafeRemoval::LastCopy);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/other.bin")));
}

// Putting back takes only the item itself out of the Trash.
TEST_F(SafeRemovalTest, PuttingBackTakesOnlyTheMovedItem)
{
    ASSERT_TRUE(FixtureFiles::write(root + QStringLiteral("/a.txt"), QByteArray("a")));
    const RemovalTarget target = targetFor(QStringLiteral("a.txt"));
    const Fallible<QString> moved = SafeRemoval::moveToTrash(target);
    ASSERT_TRUE(moved.ok());
    // Another file takes the entry's place under the very same name in the Trash, so the path
    // returned by the move now leads to the wrong item.
    ASSERT_TRUE(QFile::remove(moved.value()));
    ASSERT_TRUE(FixtureFiles::write(moved.value(), QByteArray("someone else's")));

    // The target still carries the identity recorded before the move. A rename keeps a file's
    // inode, so that identity can tell the moved item from its successor.
    const Fallible<> back = SafeRemoval::putBack(moved.value(), target);
    EXPECT_FALSE(back.ok());
    // Both ends are checked: nothing appears at the old place, and the foreign file is still in
    // the Trash.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(moved.value()));
}

// A pipe put where a scanned file was: neither opened (which would block) nor removed.
TEST_F(SafeRemovalTest, APipeWhereAFileWasIsLeftInPlace)
{
    const QString path = root + QStringLiteral("/spool.log");
    ASSERT_TRUE(FixtureFiles::write(path, QByteArray("log")));
    const RemovalTarget target = targetFor(QStringLiteral("spool.log"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    const Fallible<QString> moved = SafeRemoval::moveToTrash(target);
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().code, SafeRemoval::Replaced);
    const Fallible<TrashEmptying::Removed> deleted = SafeRemoval::deleteForGood(target);
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.error().code, SafeRemoval::Replaced);
    struct stat info {};
    // Checked with lstat, as opening the pipe to look at it would make the test itself wait for a
    // writer.
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A file of a trashed folder deleted on its own: the folders it leaves empty go up to the
// trashed entry, and the entry's info file with it.
TEST_F(SafeRemovalTest, DeletingTheLastFileOfATrashedFolderTakesTheFolderAndItsInfoFile)
{
    ASSERT_TRUE(FixtureFiles::write(root + QStringLiteral("/old/deep/a.txt"), QByteArray("a")));
    const Fallible<QString> moved = SafeRemoval::moveToTrash(targetFor(QStringLiteral("old")));
    ASSERT_TRUE(moved.ok());
    const QByteArray name = QFile::encodeName(QFileInfo(moved.value()).fileName());
    const QByteArray files = QFile::encodeName(trashFiles);
    // The root is the Trash's files folder, so the first name below it is the trashed entry and
    // the rest leads to a file inside it.
    const RemovalTarget file{files, name + "/deep/a.txt", identityOf(files + '/' + name + "/deep/a.txt")};

    const Fallible<TrashEmptying::Removed> deleted = SafeRemoval::deleteForGood(file);
    ASSERT_TRUE(deleted.ok()) << qPrintable(deleted.error().localizedDescription);
    // The three are a.txt, deep and the entry itself: once the file is gone, deep is empty, and
    // then the entry is too.
    EXPECT_EQ(deleted.value().items, 3u);
    EXPECT_FALSE(QFileInfo::exists(moved.value()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(trashFiles).absolutePath() + QStringLiteral("/info/")
                                   + QFile::decodeName(name) + QStringLiteral(".trashinfo")));
}

// A home Trash that is a symbolic link could name any folder: nothing is deleted through
// it, as nothing is moved into it.
TEST_F(SafeRemovalTest, ALinkedTrashIsNotEmptied)
{
    const QString trash = QFileInfo(trashFiles).absolutePath();
    const QString elsewhere = m_dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(FixtureFiles::write(elsewhere + QStringLiteral("/files/precious.txt"), QByteArray("keep")));
    ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/info")));
    const QString saved = trash + QStringLiteral(".saved");
    // The Trash may not exist yet if no earlier test has moved something into it, and the rename
    // needs something to rename.
    QDir().mkpath(trash);
    ASSERT_TRUE(QDir().rename(trash, saved));
    ASSERT_TRUE(QFile::link(elsewhere, trash));

    const QByteArray files = QFile::encodeName(trashFiles);
    // This identity is read through the link and matches the file there, so the refusal must come
    // from the link and not from a changed item.
    const RemovalTarget entry{files, "precious.txt", identityOf(files + "/precious.txt")};
    const Fallible<TrashEmptying::Removed> deleted = SafeRemoval::deleteForGood(entry);
    // Deleting one entry, emptying the folder and moving something in are all tried while the link
    // stands.
    const TrashEmptying::Emptied emptied = TrashEmptying::emptyFolder(trashFiles);
    ASSERT_TRUE(FixtureFiles::write(root + QStringLiteral("/junk"), QByteArray("x")));
    const Fallible<QString> moved = SafeRemoval::moveToTrash(targetFor(QStringLiteral("junk")));

    // The real Trash is put back before the first assertion on the results. A failing ASSERT
    // leaves the test at once, and later tests would then find the link in place of their Trash.
    ASSERT_TRUE(QFile::remove(trash));
    ASSERT_TRUE(QDir().rename(saved, trash));
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.error().localizedDescription,
              QStringLiteral("The Trash folder is a link, so “precious.txt” was not deleted."));
    // The linked folder counts as one failed item, with ELOOP as the error; the files behind it
    // are not visited.
    EXPECT_EQ(emptied.failedItems, 1u);
    EXPECT_EQ(emptied.firstError.code, ELOOP);
    EXPECT_FALSE(moved.ok());
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/files/precious.txt")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/junk")));
}

// What takes a scanned item's place after the scan: a new item under the same name that
// got the scanned item's inode number, freed when the item went.
struct ReuseCase {
    const char* name;
    // When set, the scanned item is a folder with one file in it; otherwise it is a file.
    bool scannedFolder = false;
    std::function<bool(const QString&)> make;
};

void PrintTo(const ReuseCase& reuse, std::ostream* out)
{
    *out << reuse.name;
}

class ReusedInodeTest : public SafeRemovalTest, public testing::WithParamInterface<ReuseCase> {
protected:
    // The item as a walk of the root reports it, which is how every scan records it.
    RemovalTarget walked(const QString& relative) const
    {
        const QString path = root + u'/' + relative;
        for (const DirWalker::Entry& entry : DirWalker::listAll(root)) {
            if (entry.path == path)
                return RemovalTarget::fromWalk(QFile::encodeName(root), entry.pathBytes, entry.identity, entry.mode);
        }
        // FAIL cannot be used in a function that returns a value, so the failure is noted and an
        // empty target handed back.
        ADD_FAILURE() << "the walk did not meet " << qPrintable(path);
        return {};
    }
};

TEST_P(ReusedInodeTest, IsNotTakenForTheScannedItem)
{
    const QString path = root + QStringLiteral("/Caches/item");
    ASSERT_TRUE(FixtureFiles::write(GetParam().scannedFolder ? path + QStringLiteral("/cache.db") : path,
                                    QByteArray("scanned")));
    const RemovalTarget target = walked(QStringLiteral("Caches/item"));
    // The case depends on the new item getting the very inode number that was just freed. Not
    // every file system does that, and without it the test would prove nothing, so it is skipped
    // and not failed.
    if (!FixtureFiles::recreateWithSameInode(path, GetParam().make))
        GTEST_SKIP() << "this file system did not hand the freed inode number out again";
    // Taken after the exchange, so it describes the new item, for the comparison at the end.
    struct stat made {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &made), 0);

    // Both calls are made before the first assertion, so the final check covers the two of them
    // together.
    const Fallible<QString> moved = SafeRemoval::moveToTrash(target);
    const Fallible<TrashEmptying::Removed> deleted = SafeRemoval::deleteForGood(target);

    ASSERT_FALSE(moved.ok()) << "moved to " << qPrintable(moved.value());
    EXPECT_EQ(moved.error().code, SafeRemoval::Replaced);
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.error().code, SafeRemoval::Replaced);
    struct stat now {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &now), 0);
    // The same inode number after both calls shows that the new item is still the one at the path.
    EXPECT_EQ(now.st_ino, made.st_ino);
}

// In the first two rows the new item is of the same kind as the scanned one, so neither inode
// number nor file type tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Replacements, ReusedInodeTest,
    testing::Values(
        ReuseCase{"FileByAnotherFile", false,
                  [](const QString& path) { return FixtureFiles::write(path, QByteArray("the user's new file")); }},
        ReuseCase{"FolderByAnotherFolder", true,
                  [](const QString& path) { return QDir().mkpath(path); }},
        ReuseCase{"FileByALink", false,
                  [](const QString& path) { return QFile::link(QStringLiteral("/etc/hostname"), path); }}),
    [](const testing::TestParamInfo<ReuseCase>& param) { return std::string(param.param.name); });

TEST(SafeRemovalSentenceTest, AReadOnlyVolumeSaysSoInPlainWords)
{
    EXPECT_EQ(SafeRemoval::failureSentence(QStringLiteral("Cache.db"), Failure::fromErrno(EROFS)),
              QStringLiteral("“Cache.db” is on a volume that can't be changed."));
    // A read-only volume gets a sentence of its own with the item's name; a permission error keeps
    // the system's wording.
    EXPECT_EQ(SafeRemoval::failureSentence(QStringLiteral("Cache.db"), Failure::fromErrno(EACCES)),
              Failure::fromErrno(EACCES).localizedDescription);
}

struct MalformedCase {
    const char* root;
    const char* relative;
};

class MalformedTargetTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTargetTest, IsRefusedWithoutTouchingAnything)
{
    // The identity is made up but not empty, so what is wrong with the target lies in its paths.
    const RemovalTarget target{GetParam().root, GetParam().relative, FileIdentity{1, 1}};
    EXPECT_FALSE(target.isValid());
    const Fallible<QString> moved = SafeRemoval::moveToTrash(target);
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().code, SafeRemoval::InvalidTarget);
}

// The rows break one rule apiece: the name below the root is not empty, has no ".." or "." as a
// part, has no empty part as in "a//b", and the root is absolute.
INSTANTIATE_TEST_SUITE_P(Targets, MalformedTargetTest,
                         testing::Values(MalformedCase{"/tmp", ""}, MalformedCase{"/tmp", "a/../b"},
                                         MalformedCase{"/tmp", "../etc"}, MalformedCase{"/tmp", "a//b"},
                                         MalformedCase{"/tmp", "."}, MalformedCase{"relative", "a"}));

TEST(RemovalTargetTest, FromWalkTakesTheBytesBelowTheWalksRoot)
{
    const FileIdentity id{3, 4};
    // A lone 0xe9 is no valid UTF-8. The bytes below the root have to come through unchanged,
    // which is why the walk's bytes are used and not its text.
    const QByteArray odd = QByteArray("/r/caf") + char(0xe9) + "/x";
    EXPECT_EQ(RemovalTarget::fromWalk("/r", odd, id), (RemovalTarget{"/r", QByteArray("caf") + char(0xe9) + "/x", id}));
    // The root "/" already ends in the separator, so just one byte is cut off: "/tmp/a" leaves
    // "tmp/a".
    EXPECT_EQ(RemovalTarget::fromWalk("/", "/tmp/a", id), (RemovalTarget{"/", "tmp/a", id}));
    // "/rx/a" begins with the characters of "/r" but does not lie below it; the match has to end
    // at a separator. The root itself is no target either, because no name remains.
    EXPECT_FALSE(RemovalTarget::fromWalk("/r", "/rx/a", id).isValid());
    EXPECT_FALSE(RemovalTarget::fromWalk("/r", "/r", id).isValid());
    // The odd path would not come back as the same bytes after a trip through text, while the
    // proper UTF-8 of the next line does.
    EXPECT_FALSE(RemovalTarget::textRoundTrips(odd));
    EXPECT_TRUE(RemovalTarget::textRoundTrips("/r/caf\xc3\xa9"));
}

TEST(RemovalTargetTest, ForPathTakesTheNamesBelowTheRoot)
{
    const FileIdentity id{7, 9};
    // Slashes at the end of either path are dropped, so root and relative name come out in the one
    // form that counts as valid.
    EXPECT_EQ(RemovalTarget::forPath(QStringLiteral("/home/u/Library/Caches/"),
                                     QStringLiteral("/home/u/Library/Caches/com.app/x//"), id),
              (RemovalTarget{"/home/u/Library/Caches", "com.app/x", id}));
    EXPECT_FALSE(RemovalTarget::forPath(QStringLiteral("/home/u/Library/Caches"),
                                        QStringLiteral("/home/u/Library/CachesX/a"), id)
                     .isValid());
    EXPECT_FALSE(RemovalTarget::forPath(QStringLiteral("/a"), QStringLiteral("/a"), id).isValid());
}

// Reading a file the way the removal step reaches one: from the root down, following no link.
struct ReadCase {
    const char* name;
    std::function<void(const QString& root)> make;  // makes "<root>/etc/zshrc" one way or another
    std::optional<QByteArray> bytes;                 // what is read, or nothing
    QString domain;
    int code = 0;
};

void PrintTo(const ReadCase& value, std::ostream* out)
{
    *out << value.name;
}

class ReadFileTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadFileTest, ReadsOnlyAPlainFileReachedWithoutALink)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/etc")));
    // A file of the same name waits elsewhere, so a read that followed a link would succeed and
    // return the wrong text instead of failing.
    ASSERT_TRUE(FixtureFiles::write(dir.filePath(QStringLiteral("elsewhere/zshrc")), "elsewhere\n"));
    GetParam().make(root);

    // The plain file is read although the identity is empty, so an empty one is not held against
    // the file; what counts here is the way to it, its kind and the limit of 1024 bytes.
    const Fallible<QByteArray> read = SafeRemoval::readFile(
        RemovalTarget::under(root, "etc/zshrc", FileIdentity{}), 1024);

    if (GetParam().bytes) {
        ASSERT_TRUE(read.ok()) << read.error().localizedDescription.toStdString();
        EXPECT_EQ(read.value().toStdString(), GetParam().bytes->toStdString());
    } else {
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().domain, GetParam().domain);
        EXPECT_EQ(read.error().code, GetParam().code);
    }
}

// Two error domains keep the causes apart. A link, a non-folder on the way or a missing file means
// that the place is not as scanned, while a pipe or a file over the limit gives a system error:
// 2048 bytes against the 1024 asked for give EFBIG.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFileTest,
    testing::Values(
        ReadCase{"APlainFile",
                 [](const QString& root) { FixtureFiles::write(root + QStringLiteral("/etc/zshrc"), "setopt x\n"); },
                 QByteArray("setopt x\n")},
        ReadCase{"TheFileIsALink",
                 [](const QString& root) { QFile::link(root + QStringLiteral("/../elsewhere/zshrc"), root + QStringLiteral("/etc/zshrc")); },
                 std::nullopt, SafeRemoval::changedDomain(), SafeRemoval::Replaced},
        ReadCase{"ItsFolderIsALink",
                 [](const QString& root) {
                     QDir(root + QStringLiteral("/etc")).removeRecursively();
                     QFile::link(root + QStringLiteral("/../elsewhere"), root + QStringLiteral("/etc"));
                 },
                 std::nullopt, SafeRemoval::changedDomain(), SafeRemoval::Replaced},
        ReadCase{"ItsFolderIsAPipe",
                 [](const QString& root) {
                     // The test has already made etc as a folder, so it is removed before
                     // something else can take its name. Reaching through a pipe must fail at
                     // once, not wait for a writer.
                     QDir(root + QStringLiteral("/etc")).removeRecursively();
                     FixtureFiles::makeFifo(root + QStringLiteral("/etc"));
                 },
                 std::nullopt, SafeRemoval::changedDomain(), SafeRemoval::NotAFolder},
        ReadCase{"ItsFolderIsAPlainFile",
                 [](const QString& root) {
                     QDir(root + QStringLiteral("/etc")).removeRecursively();
                     FixtureFiles::write(root + QStringLiteral("/etc"), "a file\n");
                 },
                 std::nullopt, SafeRemoval::changedDomain(), SafeRemoval::NotAFolder},
        ReadCase{"Missing", [](const QString&) {}, std::nullopt, SafeRemoval::changedDomain(), SafeRemoval::Gone},
        ReadCase{"APipe", [](const QString& root) { FixtureFiles::makeFifo(root + QStringLiteral("/etc/zshrc")); },
                 std::nullopt, Failure::systemDomain(), EINVAL},
        ReadCase{"LargerThanAsked",
                 [](const QString& root) { FixtureFiles::write(root + QStringLiteral("/etc/zshrc"), 2048); },
                 std::nullopt, Failure::systemDomain(), EFBIG}),
    [](const testing::TestParamInfo<ReadCase>& testCase) { return std::string(testCase.param.name); });

} // namespace

namespace {

struct TrashNameCase {
    const char* label;
    QByteArray name;         // the entry's name as the file system holds it
    QByteArray pathSuffix;   // how the info file's "Path=" must end
};

void PrintTo(const TrashNameCase& value, std::ostream* out)
{
    *out << value.label;
}

// The bytes of a file named by the file system's own bytes.
QByteArray readBytes(const QByteArray& path)
{
    // A file that cannot be opened yields a marker text, which shows up in a failed comparison and
    // contains no "Path=" line.
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    char buffer[4096];
    // read returns 0 at the end of the file and -1 on an error; both end the loop, and what was
    // read until then is returned.
    for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, qsizetype(got));
    ::close(fd);
    return bytes;
}

// A restore as a desktop's file manager does it from the info file alone: the "Path="
// value percent-decoded to bytes, and the entry renamed back there.
bool restoreAsTheDesktopDoes(const QByteArray& infoFile, const QByteArray& trashedEntry)
{
    const QByteArray info = readBytes(infoFile);
    // The first line with the key decides; mid(5) skips the five bytes of "Path=". The value is
    // used as an absolute path, just as it was recorded.
    for (const QByteArray& line : info.split('\n')) {
        if (line.startsWith("Path="))
            return ::rename(trashedEntry.constData(), QByteArray::fromPercentEncoding(line.mid(5)).constData()) == 0;
    }
    return false;
}

class TrashNameTest : public SafeRemovalTest, public testing::WithParamInterface<TrashNameCase> {};

// An item found by the walk goes to the Trash under its own bytes, its info file records
// those bytes, and a restore from the Trash puts it back under the very same name.
TEST_P(TrashNameTest, KeepsTheNamesBytesThroughTheTrashAndBack)
{
    const QByteArray rootBytes = QFile::encodeName(root);
    const QByteArray original = rootBytes + '/' + GetParam().name;
    const int fd = ::open(original.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::optional<RemovalTarget> target;
    for (const DirWalker::Entry& entry : DirWalker::listAll(root)) {
        // Compared as bytes, since the text forms of two odd names could be equal.
        if (entry.pathBytes == original)
            target = RemovalTarget::fromWalk(rootBytes, entry.pathBytes, entry.identity, entry.mode);
    }
    ASSERT_TRUE(target.has_value());
    const FileIdentity identity = identityOf(original);

    const Fallible<QString> moved = SafeRemoval::moveToTrash(*target);
    ASSERT_TRUE(moved.ok()) << qPrintable(moved.error().localizedDescription);
    const QByteArray trash = QFile::encodeName(QFileInfo(trashFiles).absolutePath());
    // The entry is expected under its unchanged name, which holds as long as the Trash has nothing
    // of that name; the rows therefore use different names.
    const QByteArray trashed = trash + "/files/" + GetParam().name;
    const QByteArray infoFile = trash + "/info/" + GetParam().name + ".trashinfo";
    EXPECT_FALSE(existsBytes(original));
    ASSERT_TRUE(existsBytes(trashed));
    ASSERT_TRUE(existsBytes(infoFile));

    const QByteArray info = readBytes(infoFile);
    // "\nPath=" is 6 bytes long, so start is the first byte of the value, which runs up to the
    // next newline.
    const qsizetype start = info.indexOf("\nPath=") + 6;
    const QByteArray recorded = info.mid(start, info.indexOf('\n', start) - start);
    EXPECT_TRUE(recorded.endsWith(GetParam().pathSuffix)) << recorded.constData();
    EXPECT_EQ(QByteArray::fromPercentEncoding(recorded), original);

    ASSERT_TRUE(restoreAsTheDesktopDoes(infoFile, trashed));
    // The equal identity shows that the very same file came back, not a copy of it.
    EXPECT_EQ(identityOf(original), identity);
}

// Bytes outside ASCII are written as percent codes one by one, whether or not they form valid
// UTF-8. The percent sign is encoded too, as %25; otherwise the decoding would take a name's own
// percent sign for the start of a code.
INSTANTIATE_TEST_SUITE_P(
    Names, TrashNameTest,
    testing::Values(
        TrashNameCase{"NotUtf8AtAll", QByteArray("\xff\xfe-raw"), QByteArray("/%FF%FE-raw")},
        TrashNameCase{"Latin1Accent", QByteArray("caf\xe9"), QByteArray("/caf%E9")},
        TrashNameCase{"StrayByteAmongText", QByteArray("50%\x80 off"), QByteArray("/50%25%80%20off")},
        TrashNameCase{"ValidUtf8", QByteArray("caf\xc3\xa9 \xe2\x98\x95"), QByteArray("/caf%C3%A9%20%E2%98%95")}),
    [](const testing::TestParamInfo<TrashNameCase>& param) { return std::string(param.param.label); });

struct LongNameCase {
    const char* label;
    QByteArray name;  // 255 bytes, as long as a name can be
};

void PrintTo(const LongNameCase& value, std::ostream* out)
{
    *out << value.label;
}

class LongTrashNameTest : public SafeRemovalTest, public testing::WithParamInterface<LongNameCase> {};

// Two items of one longest name go to the Trash: the names they get there are cut to fit
// the info file, yet each keeps the start of the name, so neither hides behind a leading
// dot; both info files record the very name, and each item can be put back.
TEST_P(LongTrashNameTest, KeepAVisibleStemAndComeBack)
{
    const QByteArray name = GetParam().name;
    ASSERT_EQ(name.size(), 255);
    const QByteArray rootBytes = QFile::encodeName(root);
    const QByteArray trash = QFile::encodeName(QFileInfo(trashFiles).absolutePath());
    for (const QByteArray& folder : {QByteArray("first"), QByteArray("second")}) {
        const QByteArray relative = folder + '/' + name;
        const QByteArray original = rootBytes + '/' + relative;
        ASSERT_EQ(::mkdir((rootBytes + '/' + folder).constData(), 0700), 0);
        // The content is the name of the item's folder, so the check after the restore can tell
        // the two items apart.
        ASSERT_TRUE(FixtureFiles::writeBytes(original, folder));
        const FileIdentity identity = identityOf(original);
        const RemovalTarget target{rootBytes, relative, identity};

        const Fallible<QString> moved = SafeRemoval::moveToTrash(target);
        ASSERT_TRUE(moved.ok()) << qPrintable(moved.error().localizedDescription);
        const QByteArray trashed = PathBytes::bytes(moved.value());
        const QByteArray trashedName = trashed.mid(trashed.lastIndexOf('/') + 1);
        EXPECT_FALSE(trashedName.startsWith('.')) << folder.constData();
        EXPECT_TRUE(trashedName.startsWith(name.left(1))) << folder.constData();
        const QByteArray infoFile = trash + "/info/" + trashedName + ".trashinfo";
        // ".trashinfo" takes 10 bytes, so the entry's name may have at most 245 of the 255 a file
        // name can have; the original at full length would leave no room for its info file.
        EXPECT_LE(trashedName.size() + qsizetype(sizeof ".trashinfo" - 1), 255);
        ASSERT_TRUE(existsBytes(infoFile));
        const QByteArray info = readBytes(infoFile);
        const qsizetype start = info.indexOf("\nPath=") + 6;
        // The name is cut just inside the Trash; the recorded path still has all 255 bytes, and so
        // a restore can bring the full name back.
        EXPECT_EQ(QByteArray::fromPercentEncoding(info.mid(start, info.indexOf('\n', start) - start)), original);

        // Put back: by the program's own step for the first, as a file manager does from
        // the info file for the second.
        if (folder == "first")
            ASSERT_TRUE(SafeRemoval::putBack(moved.value(), target).ok());
        else
            ASSERT_TRUE(restoreAsTheDesktopDoes(infoFile, trashed));
        EXPECT_EQ(readBytes(original), folder);
        EXPECT_EQ(identityOf(original), identity);
    }
}

// Each name is 255 bytes long, for example 6 + 249 in the accented one, where each é takes two
// bytes. A run of 0x80 has no whole UTF-8 character to cut at, and an extension of 249 or 253
// bytes would leave nothing for the stem if it were kept whole.
INSTANTIATE_TEST_SUITE_P(
    Names, LongTrashNameTest,
    testing::Values(LongNameCase{"StrayBytesOnly", QByteArray(255, char(0x80))},
                    LongNameCase{"ALongExtension", QByteArray("x.") + QByteArray(253, 'e')},
                    LongNameCase{"AccentsWithALongExtension",
                                 QByteArray("\xc3\xa9t\xc3\xa9.") + QByteArray(249, 'e')},
                    LongNameCase{"ALongStem", QByteArray(251, 'n') + ".txt"}),
    [](const testing::TestParamInfo<LongNameCase>& param) { return std::string(param.param.label); });

} // namespace
