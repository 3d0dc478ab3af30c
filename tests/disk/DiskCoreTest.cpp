/*
 * Drives DiskCore through its whole course (scan, open folders, ask for a move to the Trash,
 * confirm it) and checks the state it publishes after each step. Scans read real files in a
 * temporary folder, while the removal step is a recording fake and the protected paths and the
 * hold are read from fixture fields that a test may change between two steps. Folder children
 * exist only once the folder has been opened, so tests open a folder before they look anything up
 * in it. Scanning, opening and trashing are coroutines: most tests wait for them to end, and the
 * race tests keep them pending on purpose. The tests at the end check state comparison, the folder
 * summary and the free space warnings without a core.
 */
#include "FileNodes.h"
#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "disk/DiskCore.h"
#include "disk/DiskFolderSummary.h"
#include "shared/AppSettings.h"
#include "shared/RemovalHold.h"

#include "Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {

// A removal step that records its targets and answers as told (default: moved), or hands
// them to the real removal step and the test's own Trash.
class FakeRemover final : public SafeRemoving {
public:
    // A set failure wins over `real`: the step then answers with it and touches nothing.
    std::optional<Failure> failure;
    bool real = false;

    Fallible<QString> moveToTrash(const RemovalTarget& target) override
    {
        // The lock lets the step be called on one thread while the test reads targets() on
        // another.
        std::lock_guard guard(m_mutex);
        // Recorded before any answer is chosen, so refused moves are listed as well. An empty list
        // therefore proves that the core never asked for a move.
        m_targets.append(target);
        if (failure)
            return *failure;
        if (real)
            return SafeRemoval::moveToTrash(target);
        // Nothing is moved on disk here. When an item then disappears from the map, the core took
        // it out because of this answer, not because the file had gone.
        return QStringLiteral("/trash/") + target.displayName();
    }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget&) override
    {
        // Deleting for good is refused and not recorded; these tests deal with moves to the Trash
        // alone.
        return Failure::fromErrno(EPERM);
    }
    QList<RemovalTarget> targets() const
    {
        std::lock_guard guard(m_mutex);
        return m_targets;
    }

private:
    mutable std::mutex m_mutex;
    QList<RemovalTarget> m_targets;
};

// Keeps the order of the list, so comparing the result also checks the order of the nodes.
QStringList namesOf(const FileNodeList& nodes)
{
    QStringList names;
    for (const FileNodePtr& node : nodes)
        names << node->name();
    return names;
}

class DiskCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Passing an empty function leaves the core on its own way of scanning, and the sizes the
        // tests check come from the real files.
        makeCore({});
    }

    // Can be called again within a test to swap in another walk. The new core shares the remover,
    // the notice, the hold and the change counter with the one it replaces.
    void makeCore(DiskCore::Analyze analyze)
    {
        DiskCore::Deps deps;
        deps.remover = &remover;
        deps.analyze = std::move(analyze);
        // Makes the default home scope scan the temporary folder, so tests need not set a scope or
        // a path.
        deps.homePath = [this] { return dir.path(); };
        deps.notice = &notice;
        // Read anew at each call, so a test can alter the protection between the request and the
        // confirmation by assigning the field.
        deps.protectedPaths = [this] { return protectedNow; };
        deps.hold = &hold;
        core = std::make_unique<DiskCore>(std::move(deps));
        // Attached after construction, so the counter leaves out anything the constructor might
        // report.
        core->onChange = [this] { ++changes; };
    }

    QString at(const QString& relative) const { return dir.path() + u'/' + relative; }
    void file(const QString& relative, qint64 size) { ASSERT_TRUE(FixtureFiles::write(at(relative), size)); }
    quint64 allocated(const QString& relative) const { return FixtureFiles::allocatedBytes(at(relative)); }

    // Runs an event loop until the coroutine has finished, so the state can be read on the next
    // line.
    void scan() { QCoro::waitFor(core->scan()); }
    void drill(const FileNodePtr& node) { QCoro::waitFor(core->drillDown(node)); }

    QTemporaryDir dir;
    FakeRemover remover;
    RemovalNotice notice;
    // The protected paths as the settings file holds them now; nothing: the file cannot be
    // read just then.
    std::optional<QStringList> protectedNow = QStringList();
    // The hold on removals (none unless a test sets it).
    std::optional<QString> heldNow;
    // Assigning heldNow is not enough to change what the core shows; the test calls recheck() to
    // pass the new value on.
    RemovalHold hold{[this] { return heldNow; }};
    // Declared after the objects its dependencies point to, so it is destroyed before them.
    std::unique_ptr<DiskCore> core;
    int changes = 0;
};

// What another room removed leaves the tree: the entries at its paths, deep or not, the
// folders above them shrink, the largest files that went leave their list, and an open
// folder that went takes the trail back to its parent. Paths outside the tree, or not in
// it, change nothing.
TEST_F(DiskCoreTest, WhatAnotherRoomRemovedLeavesTheTree)
{
    file("docs/a/deep.bin", 60'000);
    file("docs/b.bin", 30'000);
    file("keep.bin", 9'000);
    scan();
    const FileNodePtr root = core->state().rootNode;
    const FileNodePtr docs = childNamed(root, QStringLiteral("docs"));
    drill(docs);
    // The trail is now root, docs and a. This makes the removal below hit the folder that is open
    // at that moment.
    drill(childNamed(docs, QStringLiteral("a")));
    ASSERT_EQ(core->state().breadcrumbs.size(), 3);
    const quint64 rootBefore = root->size();

    // Four cases in one message: the open folder, a file beside it, a path inside the scanned
    // folder that the tree does not hold, and a path elsewhere that shares its last name with
    // keep.bin. The checks follow without any waiting, so the core has to act on the message at
    // once.
    notice.tell(RemovedItems({{at("docs/a"), 60'000},
                              {at("docs/b.bin"), 30'000},
                              {at("docs/missing.bin"), 0},
                              {QStringLiteral("/elsewhere/keep.bin"), 5}}));
    EXPECT_EQ(namesOf(*docs->children()), QStringList{});
    EXPECT_EQ(docs->size(), 0u);
    // The root shrinks by what the tree had counted for the entries, not by the byte figures in
    // the message.
    EXPECT_EQ(root->size(), rootBefore - allocated("docs/a/deep.bin") - allocated("docs/b.bin"));
    EXPECT_EQ(namesOf(core->state().topLargestFiles), QStringList{"keep.bin"});
    EXPECT_EQ(core->state().currentNode, docs);
    EXPECT_TRUE(remover.targets().isEmpty());
}

// A removal told while the walk runs leaves the tree the walk brings.
TEST_F(DiskCoreTest, WhatARoomRemovedWhileTheWalkRanLeavesTheNewTree)
{
    file("docs/b.bin", 30'000);
    file("keep.bin", 9'000);
    // Starts with nothing to acquire, so the walk stands still until release(). The walk has to
    // run on another thread, as this one goes on to send the message and release it.
    QSemaphore walk;
    makeCore([&walk](const QString& path, DiskScanProgress*) {
        walk.acquire();
        return DiskAnalyzer::scan(path, {}, nullptr);
    });
    auto running = core->scan();
    // Nothing is deleted on disk, so the walk still finds b.bin. It can be missing from the new
    // tree only if the core remembered the message and applied it to the result.
    notice.tell(RemovedItems({{at("docs/b.bin"), 30'000}}));
    walk.release();
    QCoro::waitFor(std::move(running));
    const FileNodePtr docs = childNamed(core->state().rootNode, QStringLiteral("docs"));
    ASSERT_TRUE(docs);
    EXPECT_EQ(docs->size(), 0u);
    EXPECT_EQ(core->state().rootNode->size(), allocated("keep.bin"));
    EXPECT_EQ(namesOf(core->state().topLargestFiles), QStringList{"keep.bin"});
}

TEST_F(DiskCoreTest, StartsWithTheHomeScopeAndNoTree)
{
    const DiskState state = core->state();
    EXPECT_EQ(state.scope, DiskScanScope::home);
    EXPECT_TRUE(state.customPath.isEmpty());
    EXPECT_FALSE(state.rootNode);
    EXPECT_FALSE(state.isScanning);
    EXPECT_EQ(changes, 0);
    // The home scope gets its path from the homePath dependency, which is the fixture folder here.
    EXPECT_EQ(core->scanPath(), dir.path());
}

TEST_F(DiskCoreTest, ScopesAreMadeFromTheirExactTexts)
{
    EXPECT_EQ(DiskScanScopes::fromRawValue(QStringLiteral("Home")), DiskScanScope::home);
    EXPECT_EQ(DiskScanScopes::fromRawValue(QStringLiteral("Macintosh HD")), DiskScanScope::macintoshHD);
    // The lookup is case-sensitive: "Home" is a scope and "home" is none.
    EXPECT_EQ(DiskScanScopes::fromRawValue(QStringLiteral("home")), std::nullopt);
}

TEST_F(DiskCoreTest, AScanInstallsTheTreeAndTheLargestFiles)
{
    file("docs/five.txt", 5'000);
    file("docs/nine-a.txt", 9'000);
    file("docs/nine-b.txt", 9'000);

    scan();
    const DiskState state = core->state();
    ASSERT_TRUE(state.rootNode);
    EXPECT_FALSE(state.isScanning);
    EXPECT_EQ(state.currentNode, state.rootNode);
    EXPECT_EQ(state.breadcrumbs, FileNodeList{state.rootNode});
    EXPECT_EQ(state.rootNode->name(), QDir(dir.path()).dirName());
    // Both nine-byte-thousand files were written with the same length, so one of them is measured
    // and counted twice.
    EXPECT_EQ(state.rootNode->size(), allocated("docs/five.txt") + 2 * allocated("docs/nine-a.txt"));

    ASSERT_EQ(state.topLargestFiles.size(), 3);
    EXPECT_EQ(state.topLargestFiles.at(2)->name(), QStringLiteral("five.txt"));
    // The two larger files tie, and their order is left open. Only the place of five.txt, last of
    // the three, is fixed.
    EXPECT_TRUE(state.topLargestFiles.at(0)->name().startsWith(u"nine"));
    EXPECT_EQ(state.topLargestFiles.at(0)->path(), at("docs/") + state.topLargestFiles.at(0)->name());

    // The largest files are the very nodes the folder shows once opened.
    const FileNodePtr docs = childNamed(state.rootNode, QStringLiteral("docs"));
    ASSERT_TRUE(docs);
    EXPECT_FALSE(docs->children());  // made when opened
    drill(docs);
    // Compares the node pointers, not names or sizes. Tests that trash a node found in a folder
    // rely on this when they look for the same node in the largest files.
    EXPECT_EQ(childNamed(docs, QStringLiteral("five.txt")), state.topLargestFiles.at(2));
}

TEST_F(DiskCoreTest, ListsAtMostTenLargestFilesFromAnyDepth)
{
    // Eleven small files and one large one make twelve, two more than the list takes, and the
    // large one lies six folders down.
    for (int i = 0; i < 11; ++i)
        file(QStringLiteral("f%1.bin").arg(i), 4'000);
    file("a/b/c/d/e/f/deepest.bin", 400'000);

    scan();
    const DiskState state = core->state();
    ASSERT_EQ(state.topLargestFiles.size(), 10);
    EXPECT_EQ(state.topLargestFiles.first()->name(), QStringLiteral("deepest.bin"));
    EXPECT_EQ(state.topLargestFiles.first()->path(), at("a/b/c/d/e/f/deepest.bin"));
}

TEST_F(DiskCoreTest, AnEmptyOrRelativeCustomPathIsUnlistable)
{
    for (const QString& path : {QString(), QStringLiteral("relative/folder")}) {
        // The path and the scope are set separately and take effect with the next scan.
        core->setCustomPath(path);
        core->setScanScope(DiskScanScope::custom);
        scan();
        const DiskState state = core->state();
        ASSERT_TRUE(state.rootNode) << path.toStdString();
        EXPECT_EQ(state.rootNode->size(), 0u);
        // An unlistable folder still gets a root node, but one without a child list, which differs
        // from having an empty list.
        EXPECT_FALSE(state.rootNode->children());
        EXPECT_TRUE(state.topLargestFiles.isEmpty());
        EXPECT_EQ(state.rootNode->path(), path);
    }
}

TEST_F(DiskCoreTest, OpeningAFileChangesNothing)
{
    file("one.txt", 100);
    scan();
    const FileNodePtr one = childNamed(core->state().rootNode, QStringLiteral("one.txt"));
    ASSERT_TRUE(one);
    // Taken after the scan, whose own notifications would otherwise count against the opening.
    const int before = changes;
    drill(one);
    EXPECT_EQ(changes, before);
    EXPECT_EQ(core->state().currentNode, core->state().rootNode);
}

TEST_F(DiskCoreTest, OpeningFoldersBuildsTheTrailAndCutsItBack)
{
    file("a/b/x.bin", 9'000);
    scan();
    const FileNodePtr root = core->state().rootNode;
    const FileNodePtr a = childNamed(root, QStringLiteral("a"));
    drill(a);
    // "b" can be looked up only after "a" has been opened. Its size is already complete at this
    // point, although "b" itself has not been opened.
    const FileNodePtr b = childNamed(a, QStringLiteral("b"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->size(), allocated("a/b/x.bin"));
    drill(b);
    EXPECT_EQ(namesOf(core->state().breadcrumbs), (QStringList{root->name(), "a", "b"}));

    // Opening it again lists nothing and keeps one crumb for it.
    const FileNodeList children = *b->children();
    drill(b);
    // The lists compare by node, so equality means that the second opening kept the existing
    // children and did not build new ones.
    EXPECT_EQ(*b->children(), children);
    EXPECT_EQ(core->state().breadcrumbs.size(), 3);

    // Opening a folder that is already on the trail cuts the trail back to it instead of adding it
    // a second time.
    drill(root);
    EXPECT_EQ(core->state().breadcrumbs, FileNodeList{root});

    drill(a);
    drill(b);
    const int before = changes;
    // A node that is not on the trail is ignored, and no change is reported.
    core->navigateToBreadcrumb(FileNode::make(QStringLiteral("x"), QStringLiteral("/x"), true));
    EXPECT_EQ(changes, before);
    core->navigateToBreadcrumb(a);
    EXPECT_EQ(core->state().currentNode, a);
    EXPECT_EQ(core->state().breadcrumbs, (FileNodeList{root, a}));
}

TEST_F(DiskCoreTest, MovingAFileToTheTrashTakesItOutOfTheMap)
{
    file("photos/big.jpg", 200'000);
    file("photos/small.jpg", 8'000);
    file("notes.txt", 4'000);
    scan();
    const FileNodePtr root = core->state().rootNode;
    const FileNodePtr photos = childNamed(root, QStringLiteral("photos"));
    drill(photos);
    const FileNodePtr big = childNamed(photos, QStringLiteral("big.jpg"));
    ASSERT_TRUE(big);
    const quint64 rootBefore = root->size();

    // Only marks the item and asks for confirmation. The remover is first called by
    // trashPending().
    core->requestTrash(big);
    EXPECT_EQ(core->state().pendingTrash, big);
    EXPECT_TRUE(core->state().showConfirm);
    QCoro::waitFor(core->trashPending());

    ASSERT_EQ(remover.targets().size(), 1);
    const RemovalTarget target = remover.targets().first();
    // The target carries the scan root, the path below it and the identity noted by the scan. With
    // these the removal step can tell whether the path still leads to the item the user saw.
    EXPECT_EQ(target.root, QFile::encodeName(dir.path()));
    EXPECT_EQ(target.relative, QByteArray("photos/big.jpg"));
    EXPECT_EQ(target.identity, FileIdentity::of(at("photos/big.jpg")));

    const DiskState state = core->state();
    EXPECT_FALSE(state.pendingTrash);
    EXPECT_FALSE(state.trashError);
    EXPECT_FALSE(childNamed(photos, QStringLiteral("big.jpg")));
    EXPECT_EQ(photos->size(), allocated("photos/small.jpg"));
    // The fake left the file on disk, so its allocation can still be measured for this comparison.
    EXPECT_EQ(root->size(), rootBefore - allocated("photos/big.jpg"));
    EXPECT_FALSE(state.topLargestFiles.contains(big));
    EXPECT_EQ(state.currentNode, photos);
}

// A link made in a file's place after the scan, which got the file's inode number, is
// not the file the map shows: it stays, and the map says why.
TEST_F(DiskCoreTest, ALinkThatGotAScannedFilesNumberIsLeftInPlace)
{
    file("photos/big.jpg", 200'000);
    file("notes.txt", 4'000);
    scan();
    const FileNodePtr photos = childNamed(core->state().rootNode, QStringLiteral("photos"));
    drill(photos);
    const FileNodePtr big = childNamed(photos, QStringLiteral("big.jpg"));
    ASSERT_TRUE(big);
    // The lambda builds the replacement, a link to notes.txt, at the old path. Without the same
    // inode number the case under test does not arise, hence the skip.
    if (!FixtureFiles::recreateWithSameInode(at("photos/big.jpg"),
                                             [this](const QString& path) { return QFile::link(at("notes.txt"), path); }))
        GTEST_SKIP() << "this file system did not hand the freed inode number out again";

    // The fake would answer "moved" without looking at the disk; the comparison of the item with
    // its scanned identity happens in the real step.
    remover.real = true;
    core->requestTrash(big);
    QCoro::waitFor(core->trashPending());
    ASSERT_TRUE(core->state().trashError);
    EXPECT_TRUE(core->state().trashError->contains(u"changed since it was scanned")) << core->state().trashError->toStdString();
    EXPECT_TRUE(QFileInfo(at("photos/big.jpg")).isSymLink());
    // Neither the link nor the file it leads to was moved.
    EXPECT_TRUE(QFileInfo::exists(at("notes.txt")));
}

TEST_F(DiskCoreTest, MovingAFolderTakesItsLargestFilesAlong)
{
    file("old/huge.bin", 300'000);
    file("keep.bin", 4'000);
    scan();
    // The folder has not been opened, so its file has to be found among the largest files by lying
    // below the folder, not through a child list.
    const FileNodePtr old = childNamed(core->state().rootNode, QStringLiteral("old"));
    core->requestTrash(old);
    QCoro::waitFor(core->trashPending());
    EXPECT_EQ(namesOf(core->state().topLargestFiles), QStringList{"keep.bin"});
    EXPECT_EQ(core->state().rootNode->size(), allocated("keep.bin"));
}

struct FailureCase {
    const char* label;
    Failure failure;
    // Independent of the message: an item that was already gone leaves the map and still gives an
    // error sentence.
    bool leavesTheMap;
    // A null pointer stands for "no error is shown".
    const char* errorContains;
};

void PrintTo(const FailureCase& value, std::ostream* out)
{
    *out << value.label;
}

class DiskCoreFailures : public DiskCoreTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(DiskCoreFailures, ShowAPlainSentenceOrCountAsDone)
{
    const FailureCase& c = GetParam();
    file("a.bin", 50'000);
    file("b.bin", 4'000);
    scan();
    const FileNodePtr root = core->state().rootNode;
    const FileNodePtr a = childNamed(root, QStringLiteral("a.bin"));
    // Set after the scan, so it affects nothing but the move.
    remover.failure = c.failure;
    core->requestTrash(a);
    QCoro::waitFor(core->trashPending());

    const DiskState state = core->state();
    EXPECT_FALSE(state.pendingTrash);
    EXPECT_EQ(bool(childNamed(root, QStringLiteral("a.bin"))), !c.leavesTheMap);
    EXPECT_EQ(state.topLargestFiles.contains(a), !c.leavesTheMap);
    if (c.errorContains) {
        ASSERT_TRUE(state.trashError);
        EXPECT_TRUE(state.trashError->contains(QString::fromUtf8(c.errorContains))) << state.trashError->toStdString();
    } else {
        EXPECT_FALSE(state.trashError);
    }
    // The next request clears the error.
    core->requestTrash(a);
    EXPECT_FALSE(core->state().trashError);
}

// "ermission" matches with a capital or a small first letter. The "gone" failure carries the text
// "x", yet the expected sentence names a.bin, so the room words that message itself and does not
// pass on the one it was given.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskCoreFailures,
    testing::Values(
        FailureCase{"permission", Failure::fromErrno(EACCES), false, "ermission"},
        FailureCase{"another device", Failure::fromErrno(EXDEV), false, "volume without a Trash"},
        FailureCase{"changed",
                    Failure{SafeRemoval::changedDomain(), SafeRemoval::Replaced,
                            QStringLiteral("“a.bin” changed since it was scanned, so it was left in place.")},
                    false, "changed since it was scanned"},
        // Gone since the scan: it leaves the map, and the room says it was gone.
        FailureCase{"gone", Failure{SafeRemoval::changedDomain(), SafeRemoval::Gone, QStringLiteral("x")}, true,
                    "“a.bin” was already gone."}));

struct ProtectedCase {
    const char* label;
    const char* item;              // what the user asks to move
    QStringList atRequest;         // protected when the move is asked for
    QStringList atConfirm;         // protected when the user confirms
    const char* sentence;          // what the room says; nullptr: the item is moved
};

void PrintTo(const ProtectedCase& value, std::ostream* out)
{
    *out << value.label;
}

class DiskProtectedItems : public DiskCoreTest, public testing::WithParamInterface<ProtectedCase> {};

// The protected paths are honoured as every removal honours them: an item protected, lying
// under a protected folder, or holding a protected item is not moved, and the room says
// why; one protected after the confirmation was asked for stays too. Before the mend the
// room moved them all without a word.
TEST_P(DiskProtectedItems, AreLeftInPlaceWithTheReason)
{
    const ProtectedCase& c = GetParam();
    file("Downloads/Zoom.pkg", 90'000);
    file("Downloads/notes.txt", 4'000);
    file("keep.bin", 8'000);
    scan();
    const FileNodePtr root = core->state().rootNode;
    const FileNodePtr downloads = childNamed(root, QStringLiteral("Downloads"));
    drill(downloads);
    const QString item = QString::fromUtf8(c.item);
    // section() drops the first component, so "Downloads/Zoom.pkg" gives "Zoom.pkg", which is
    // looked up in the folder opened above.
    const FileNodePtr node = item == u"Downloads" ? downloads : childNamed(downloads, item.section(u'/', 1));
    ASSERT_TRUE(node);
    // The parameters are built before the temporary folder exists, so their paths are completed
    // here. A trailing slash, as in "Downloads/", is kept and reaches the core.
    const auto absolute = [this](const QStringList& entries) {
        QStringList paths;
        for (const QString& entry : entries)
            paths << at(entry);
        return paths;
    };
    const quint64 rootBefore = root->size();

    protectedNow = absolute(c.atRequest);
    core->requestTrash(node);
    // The branch follows what happened, but the table still fixes the step. In the cases with an
    // empty atConfirm list, an item let through at the request would be moved and fail the checks
    // below.
    const bool refusedAtOnce = core->state().trashError.has_value();
    if (refusedAtOnce) {
        EXPECT_FALSE(core->state().showConfirm) << "nothing to confirm";
        EXPECT_FALSE(core->state().pendingTrash);
    } else {
        EXPECT_TRUE(core->state().showConfirm);
        // Replaces the earlier list instead of adding to it, so what counts at the confirmation is
        // this list alone.
        protectedNow = absolute(c.atConfirm);
        QCoro::waitFor(core->trashPending());
    }

    const DiskState state = core->state();
    if (!c.sentence) {
        EXPECT_FALSE(state.trashError) << state.trashError.value_or(QString()).toStdString();
        EXPECT_EQ(remover.targets().size(), 1);
        EXPECT_LT(root->size(), rootBefore);
        return;
    }
    // The refusal has to come before the removal step is asked, not from its answer.
    EXPECT_TRUE(remover.targets().isEmpty());
    ASSERT_TRUE(state.trashError);
    EXPECT_EQ(*state.trashError, QString::fromUtf8(c.sentence));
    EXPECT_FALSE(state.trashResult);
    EXPECT_EQ(root->size(), rootBefore);
    // Folders do not appear among the largest files, so for "Downloads" the file inside it is
    // checked instead.
    EXPECT_TRUE(state.topLargestFiles.contains(item == u"Downloads" ? childNamed(downloads, QStringLiteral("Zoom.pkg")) : node));
}

// Names the item the user asked to move, even where the protected entry is the folder above it.
const char* const kProtectedFile =
    "“Zoom.pkg” is a protected item, so it was left in place. Protected items are listed in Settings.";

// In the sibling case "Downloads/Zoom" is a text prefix of "Downloads/Zoom.pkg" but not a folder
// above it, so protection has to compare whole path components. That entry stands in both lists,
// which puts both checks to the test.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskProtectedItems,
    testing::Values(
        ProtectedCase{"the file itself", "Downloads/Zoom.pkg", {"Downloads/Zoom.pkg"}, {}, kProtectedFile},
        ProtectedCase{"under a protected folder", "Downloads/Zoom.pkg", {"Downloads"}, {}, kProtectedFile},
        ProtectedCase{"under a folder written with a slash", "Downloads/Zoom.pkg", {"Downloads/"}, {}, kProtectedFile},
        ProtectedCase{"a folder that holds one", "Downloads", {"Downloads/Zoom.pkg"}, {},
                      "“Downloads” holds a protected item, so it was left in place. Protected items are listed in "
                      "Settings."},
        ProtectedCase{"protected after the confirmation was asked", "Downloads/Zoom.pkg", {}, {"Downloads/Zoom.pkg"},
                      kProtectedFile},
        ProtectedCase{"a sibling's name is no cover", "Downloads/Zoom.pkg", {"Downloads/Zoom"}, {"Downloads/Zoom"},
                      nullptr},
        ProtectedCase{"nothing protected", "Downloads", {}, {}, nullptr}));

// While removals are held (the protected paths read may lack some the user set), the room
// moves nothing: the state says so for the confirmation, a move asked anyway leaves the
// item and says why once, apart from the results, and that goes when the hold lifts.
// Before the mend the room moved it.
TEST_F(DiskCoreTest, AMoveWhileRemovalsAreHeldMovesNothingUntilTheHoldLifts)
{
    file("Downloads/Zoom.pkg", 90'000);
    file("keep.bin", 8'000);
    scan();
    const FileNodePtr root = core->state().rootNode;
    const FileNodePtr downloads = childNamed(root, QStringLiteral("Downloads"));
    const quint64 before = root->size();
    const QString sentence = QStringLiteral("Nothing was removed: Brimvel couldn't read its settings file.");
    heldNow = sentence;
    // Passes the hold on to the core, which shows it in its state before any move has been asked
    // for.
    hold.recheck();
    EXPECT_EQ(core->state().removalHold, sentence);

    core->requestTrash(downloads);
    // A hold does not stop the request, unlike a protected item; it takes effect at the
    // confirmation.
    ASSERT_TRUE(core->state().showConfirm);
    QCoro::waitFor(core->trashPending());
    EXPECT_TRUE(remover.targets().isEmpty());
    EXPECT_EQ(core->state().heldNotice, sentence);
    EXPECT_FALSE(core->state().trashError) << "a held move is no failure";
    EXPECT_FALSE(core->state().trashResult);
    EXPECT_EQ(root->size(), before);

    heldNow.reset();
    hold.recheck();
    EXPECT_EQ(core->state().heldNotice, QString());
    EXPECT_EQ(core->state().removalHold, QString());
    // The move is asked for afresh after the hold has lifted; the held one is not expected to
    // resume by itself.
    core->requestTrash(downloads);
    QCoro::waitFor(core->trashPending());
    // A count of one, over both attempts, confirms that the held move never reached the remover.
    EXPECT_EQ(remover.targets().size(), 1);
}

// The protected paths cannot be read just when the move is asked for, or just before it is
// made (the settings file gives an input-output error then): nothing is moved, and the room
// says the settings could not be read. Once they read, the move goes ahead. Before the mend
// the room went on with what it had read before.
TEST_F(DiskCoreTest, AMoveWhoseProtectedPathsCannotBeReadJustThenMovesNothing)
{
    file("Downloads/Zoom.pkg", 90'000);
    file("keep.bin", 8'000);
    scan();
    const FileNodePtr root = core->state().rootNode;
    const FileNodePtr downloads = childNamed(root, QStringLiteral("Downloads"));
    ASSERT_TRUE(downloads);
    const quint64 before = root->size();

    // No value means that the paths could not be read, while an empty list means that nothing is
    // protected. The first stops a move and the second allows it.
    protectedNow.reset();
    core->requestTrash(downloads);
    EXPECT_FALSE(core->state().showConfirm) << "nothing to confirm";
    EXPECT_EQ(core->state().trashError, AppSettings::unreadNowHoldText());

    protectedNow = QStringList();
    // The paths can be read again, so the request goes through and also clears the message left by
    // the first attempt.
    core->requestTrash(downloads);
    ASSERT_TRUE(core->state().showConfirm);
    EXPECT_FALSE(core->state().trashError);
    // Fails between request and confirmation, so a core that kept the list from the request would
    // move the folder here.
    protectedNow.reset();
    QCoro::waitFor(core->trashPending());
    EXPECT_TRUE(remover.targets().isEmpty());
    EXPECT_EQ(core->state().trashError, AppSettings::unreadNowHoldText());
    EXPECT_FALSE(core->state().trashResult);
    EXPECT_EQ(root->size(), before);

    protectedNow = QStringList();
    core->requestTrash(downloads);
    QCoro::waitFor(core->trashPending());
    EXPECT_EQ(remover.targets().size(), 1);
    EXPECT_FALSE(core->state().trashError);
}

TEST_F(DiskCoreTest, AnItemWhoseNameIsNotUtf8IsLeftInPlace)
{
    // The walk hands names over as text; a name that is not UTF-8 cannot be spelt back.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/bad\xff.bin";
    // Opened through the C library so that the raw bytes reach the file system unchanged. The byte
    // 0xff cannot occur in valid UTF-8.
    std::FILE* out = std::fopen(raw.constData(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("data", out);
    std::fclose(out);
    scan();
    const FileNodePtr root = core->state().rootNode;
    ASSERT_TRUE(root->children());
    // The item does appear in the map; it is the move that is refused.
    ASSERT_EQ(root->children()->size(), 1);
    const FileNodePtr bad = root->children()->first();
    core->requestTrash(bad);
    QCoro::waitFor(core->trashPending());
    EXPECT_TRUE(remover.targets().isEmpty());
    ASSERT_TRUE(core->state().trashError);
    EXPECT_TRUE(core->state().trashError->contains(u"could not be read exactly"));
    EXPECT_EQ(root->children()->size(), 1);
}

TEST_F(DiskCoreTest, CancellingTheConfirmationForgetsThePendingItem)
{
    file("a.bin", 4'000);
    scan();
    core->requestTrash(childNamed(core->state().rootNode, QStringLiteral("a.bin")));
    core->clearPendingTrash();
    core->setShowConfirm(false);
    // Confirming with nothing pending ends without calling the remover.
    QCoro::waitFor(core->trashPending());
    EXPECT_TRUE(remover.targets().isEmpty());
}

// Scans that wait for the test to let them finish.
class DiskCoreRaces : public DiskCoreTest {
protected:
    // The base set-up comes first, as it checks the temporary folder and makes the plain core that
    // is replaced below.
    void SetUp() override
    {
        DiskCoreTest::SetUp();
        file("first/a.bin", 4'000);
        file("second/b.bin", 4'000);
        // The end of the path chooses the semaphore, so each walk can be let go by itself. Any
        // path that does not end in "first" waits on the second one.
        makeCore([this](const QString& path, DiskScanProgress* progress) {
            (path.endsWith(u"first") ? first : second).acquire();
            // The walk reports into a local object, so the progress object handed over by the core
            // is not written to.
            DiskScanProgress unused;
            return DiskAnalyzer::scan(path, {}, progress ? &unused : nullptr);
        });
        core->setScanScope(DiskScanScope::custom);
    }

    QSemaphore first;
    QSemaphore second;
};

TEST_F(DiskCoreRaces, AnOvertakenScanIsDroppedWhicheverEndsFirst)
{
    // Both orders run on the same core, so the second pass starts with a tree already installed by
    // the first.
    for (const bool newestFirst : {true, false}) {
        core->setCustomPath(at("first"));
        // The scan has to take its path now, because the custom path changes again before this
        // walk is let go.
        QCoro::Task<> one = core->scan();
        core->setCustomPath(at("second"));
        QCoro::Task<> two = core->scan();
        EXPECT_TRUE(core->state().isScanning);

        (newestFirst ? second : first).release();
        // Gives the released walk time to deliver its result through the event loop, so that a
        // wrongly accepted one would show in the checks that follow.
        QTest::qWait(50);
        if (newestFirst) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !core->state().isScanning; }, Waits::patient));
            EXPECT_EQ(core->state().rootNode->name(), QStringLiteral("second"));
        } else {
            // The older walk has ended, but the newer one still counts as running. The missing
            // root also shows that the tree of the previous pass was dropped when new scans began.
            EXPECT_TRUE(core->state().isScanning);
            EXPECT_FALSE(core->state().rootNode);
        }
        (newestFirst ? first : second).release();
        // Both walks must end before the next pass: each used up the one permit it was given, so
        // the semaphores are back at zero. It also keeps a walk from touching them after the
        // fixture has gone.
        QCoro::waitFor(std::move(one));
        QCoro::waitFor(std::move(two));
        EXPECT_FALSE(core->state().isScanning);
        ASSERT_TRUE(core->state().rootNode);
        EXPECT_EQ(core->state().rootNode->name(), QStringLiteral("second"));
    }
}

TEST_F(DiskCoreTest, AnOvertakenOpeningIsDropped)
{
    file("a/x.bin", 4'000);
    scan();
    const FileNodePtr root = core->state().rootNode;
    const FileNodePtr a = childNamed(root, QStringLiteral("a"));
    // The opening is started but not awaited, so it is still under way when the user moves on.
    QCoro::Task<> opening = core->drillDown(a);
    core->navigateToBreadcrumb(root);  // the user went elsewhere before it was ready
    // Lets the overtaken opening run to its end; the checks then show that its late result moved
    // neither the open folder nor the trail.
    QCoro::waitFor(std::move(opening));
    EXPECT_EQ(core->state().currentNode, root);
    EXPECT_EQ(core->state().breadcrumbs, FileNodeList{root});
}

TEST(DiskStateTest, NodesCompareByIdentityOnly)
{
    const FileNodePtr node = FileNode::make(QStringLiteral("a"), QStringLiteral("/a"), true);
    DiskState one;
    one.rootNode = node;
    const DiskState two = one;
    // Both states point to this one node, so the change reaches both and they stay equal.
    node->setSize(42);
    EXPECT_EQ(one, two);
    DiskState three = one;
    // Same name and same path, but another node, which is enough to make the states differ.
    three.rootNode = FileNode::make(QStringLiteral("a"), QStringLiteral("/a"), true);
    EXPECT_NE(one, three);
}

// Builds a node from plain values; its path need not exist, since the summary tests work on the
// nodes alone.
FileNodePtr sized(const QString& name, quint64 size, bool folder = false)
{
    FileNodePtr node = FileNode::make(name, QStringLiteral("/x/") + name, folder);
    node->setSize(size);
    return node;
}

TEST(DiskFolderSummaryTest, TwelveLargestGetABubbleAndEmptyOnesNone)
{
    // Fourteen nodes in all: one empty, n1 to n12 with sizes 101 to 112, and one more of 101. With
    // twelve places, the two of size 101 compete for the last one, and the one listed first gets
    // it.
    FileNodeList children{sized(QStringLiteral("empty"), 0)};
    for (int i = 1; i <= 12; ++i)
        children.append(sized(QStringLiteral("n%1").arg(i), quint64(100 + i)));
    children.append(sized(QStringLiteral("tie"), 101));  // as large as n1, listed after it
    const DiskFolderSummary::Split split = DiskFolderSummary::split(children);
    ASSERT_EQ(split.shown.size(), 12);
    EXPECT_EQ(split.shown.first()->name(), QStringLiteral("n12"));
    EXPECT_EQ(split.shown.last()->name(), QStringLiteral("n1"));
    // The empty node is missing here as well, so it is left out of both halves of the split.
    EXPECT_EQ(namesOf(split.rest), QStringList{"tie"});
    EXPECT_FALSE(split.shown.contains(children.first()));
    EXPECT_TRUE(DiskFolderSummary::split({sized(QStringLiteral("zero"), 0)}).shown.isEmpty());
}

TEST(DiskFolderSummaryTest, LegendSumsByCategoryWithFoldersAsOther)
{
    const FileNodeList children{sized(QStringLiteral("a.JPG"), 300), sized(QStringLiteral("b.zip"), 200),
                                sized(QStringLiteral("lib"), 500, true), sized(QStringLiteral("README"), 100),
                                sized(QStringLiteral("c.log"), 200), sized(QStringLiteral("d.pdf"), 0)};
    const QList<DiskFolderSummary::LegendRow> rows = DiskFolderSummary::legendRows(children);
    // Other is the folder's 500 plus 100 for README, which has no extension. "a.JPG" counts as
    // media despite its capitals, archive and system tie at 200 with archive first, and the
    // documents row stays although it sums to 0.
    const QList<DiskFolderSummary::LegendRow> expected{{FileCategory::other, 600},
                                                       {FileCategory::media, 300},
                                                       {FileCategory::archive, 200},
                                                       {FileCategory::system, 200},
                                                       {FileCategory::documents, 0}};
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(DiskFolderSummary::legendRows({}).isEmpty());
    EXPECT_EQ(DiskFolderSummary::itemCount(1), QStringLiteral("1 item"));
    // The singular is used for exactly one, so zero takes the plural.
    EXPECT_EQ(DiskFolderSummary::itemCount(0), QStringLiteral("0 items"));
}

struct SpaceCase {
    quint64 total;
    quint64 free;
    // No value means that there is enough room and no warning is shown.
    std::optional<DiskRoom::SpaceWarning> state;
    const char* suffix;
};

void PrintTo(const SpaceCase& value, std::ostream* out)
{
    *out << value.total << "/" << value.free;
}

class DiskRoomSpace : public testing::TestWithParam<SpaceCase> {};

TEST_P(DiskRoomSpace, JudgesFreeSpaceByBytesAndShare)
{
    const SpaceCase& c = GetParam();
    const DiskCapacity capacity{c.total, c.free, std::nullopt};
    EXPECT_EQ(DiskRoom::freeSpaceState(capacity), c.state);
    const QString text = DiskRoom::freeSpaceText(capacity);
    // Only the end is compared, as the text starts with the formatted amount. The dot in the
    // suffix matters: " · critically low" also ends in "low", but not in " · low".
    EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.suffix))) << text.toStdString();
    if (!c.state) {
        EXPECT_FALSE(text.contains(u'·'));
    }
}

using Warning = DiskRoom::SpaceWarning;
// Bytes and share both count. 10'000'000'000 of 100'000'000'000 and 20'000'000'000 of
// 200'000'000'000 are each 10 percent free, yet only the first gives a warning. On a volume of
// 1'000'000'000'000, 6 percent free asks for attention and 4 percent is critical, although both
// leave far more bytes. A total of 0 gives no warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskRoomSpace,
    testing::Values(SpaceCase{0, 0, std::nullopt, " free"},
                    SpaceCase{500'000'000'000, 9'999'999'999, Warning::danger, " · critically low"},
                    SpaceCase{100'000'000'000, 10'000'000'000, Warning::attention, " · low"},
                    SpaceCase{200'000'000'000, 20'000'000'000, std::nullopt, " free"},
                    SpaceCase{1'000'000'000'000, 60'000'000'000, Warning::attention, " · low"},
                    SpaceCase{1'000'000'000'000, 40'000'000'000, Warning::danger, " · critically low"}));

} // namespace
