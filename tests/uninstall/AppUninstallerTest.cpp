/*
 * Runs the uninstaller against a made-up Mac folder tree, with mdls replaced by a fake and, in the
 * removal tests, the remover replaced by a scripted one. Two tables first settle which identifiers
 * and entry names may count, and a third how mdls text becomes a number. The folder tests then
 * follow the working order: the inventory yields a bundle with a recorded target, the search
 * yields leftovers with theirs, and the move takes both, looked up by id. Targets carry the file's
 * identity at the time of the search, so anything a test swaps or deletes must change after they
 * are recorded.
 */
#include "UninstallFixture.h"

#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "platform/FileIdentity.h"
#include "uninstall/AppUninstaller.h"
#include "uninstall/LeftoverNames.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// --- Which identifiers may name leftovers, and which entry names they claim ---

struct IdentifierCase {
    // Read as UTF-8 bytes by the test, so the table can hold letters outside ASCII as escapes.
    const char* identifier;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const IdentifierCase& value, std::ostream* out)
{
    *out << '"' << value.identifier << '"';
}

class Identifiers : public testing::TestWithParam<IdentifierCase> {};

TEST_P(Identifiers, OnlyReverseDNSNamesMakeLeftoverPaths)
{
    EXPECT_EQ(LeftoverNames::isReverseDNS(QString::fromUtf8(GetParam().identifier)), GetParam().accepted);
}

// The shortest accepted form is two parts of one letter, "a.b"; "com" fails for want of a dot.
// Empty parts fail wherever they stand: in front, in the middle or at the end. A hyphen is
// accepted but an underscore is not, and the escaped bytes are one non-ASCII letter, refused
// although it is a letter.
INSTANTIATE_TEST_SUITE_P(Table, Identifiers,
                         testing::Values(IdentifierCase{"com.example.App", true},
                                         IdentifierCase{"org.mozilla.firefox-beta", true},
                                         IdentifierCase{"a.b", true},
                                         IdentifierCase{"com.example.App2", true},
                                         IdentifierCase{"", false},
                                         IdentifierCase{".", false},
                                         IdentifierCase{"..", false},
                                         IdentifierCase{"com", false},
                                         IdentifierCase{"../../Documents", false},
                                         IdentifierCase{"com.example/App", false},
                                         IdentifierCase{"com.example/../../..", false},
                                         IdentifierCase{".com.example", false},
                                         IdentifierCase{"com..example", false},
                                         IdentifierCase{"com.example.", false},
                                         IdentifierCase{"com.exa mple", false},
                                         IdentifierCase{"com.ex\xc3\xa4mple", false},
                                         IdentifierCase{"com.example_app", false},
                                         IdentifierCase{"com.example\nx", false}));

// One entry name, the identifier looked for in it, and whether the name counts as belonging to
// that identifier.
struct NameCase {
    const char* name;
    const char* identifier;
    bool held;
};

void PrintTo(const NameCase& value, std::ostream* out)
{
    *out << '"' << value.name << "\" by \"" << value.identifier << '"';
}

class EntryNames : public testing::TestWithParam<NameCase> {};

TEST_P(EntryNames, AreClaimedOnlyOnDottedBoundaries)
{
    // The entry name goes first and the identifier second. Both are strings, so swapping them
    // would still compile.
    EXPECT_EQ(LeftoverNames::holdsIdentifier(QString::fromUtf8(GetParam().name), QString::fromUtf8(GetParam().identifier)),
              GetParam().held);
}

// An occurrence counts when each side of it is a dot or the end of the name. In
// "com.foobar.com.foo.plist" the match at position 0 is followed by "b" and fails, but the one at
// position 11 stands between dots, so a search must not give up after the first occurrence. A
// hyphen is no boundary, although identifiers may contain one. The empty identifier claims
// nothing; as plain text it would be found in any name.
INSTANTIATE_TEST_SUITE_P(Table, EntryNames,
                         testing::Values(NameCase{"com.foo", "com.foo", true},
                                         NameCase{"com.foo.plist", "com.foo", true},
                                         NameCase{"com.foo.helper.plist", "com.foo", true},
                                         NameCase{"ABCDE12345.com.foo", "com.foo", true},
                                         NameCase{"group.com.foo.shared", "com.foo", true},
                                         NameCase{"com.foobar", "com.foo", false},
                                         NameCase{"com.foobar.plist", "com.foo", false},
                                         NameCase{"xcom.foo.plist", "com.foo", false},
                                         NameCase{"com.foo", "com.fo", false},
                                         NameCase{"com.Foo.plist", "com.foo", false},
                                         NameCase{"com.foobar.com.foo.plist", "com.foo", true},
                                         NameCase{"com.foo-helper.plist", "com.foo", false},
                                         NameCase{"anything", "", false}));

// --- mdls output ---

struct MdlsCase {
    // Kept as bytes, not text, because a program's output need not be valid UTF-8; the last case
    // of the table starts with such a byte.
    QByteArray output;
    quint64 size;
};

void PrintTo(const MdlsCase& value, std::ostream* out)
{
    *out << '"' << value.output.toStdString() << '"';
}

class MdlsOutput : public testing::TestWithParam<MdlsCase> {};

TEST_P(MdlsOutput, IsReadAsAWholeUnsignedNumber)
{
    EXPECT_EQ(AppUninstaller::sizeFromMdlsOutput(GetParam().output), GetParam().size);
}

// Zero stands for anything that is not one whole number, so a caller cannot tell "-5" or "12a"
// from a real zero. Space around the number and a leading plus are allowed, space inside it is
// not. 18446744073709551615 is the largest quint64; one more gives 0 and neither wraps nor sticks
// at the maximum. The last literal is split in two because the hex escape would otherwise take in
// the digits "12" as well.
INSTANTIATE_TEST_SUITE_P(Table, MdlsOutput,
                         testing::Values(MdlsCase{"123456", 123456}, MdlsCase{"  4096  \n", 4096},
                                         MdlsCase{"+7\n", 7}, MdlsCase{"(null)\n", 0}, MdlsCase{"(null)", 0},
                                         MdlsCase{"", 0}, MdlsCase{"\n", 0}, MdlsCase{"-0", 0}, MdlsCase{"-5", 0},
                                         MdlsCase{"+", 0}, MdlsCase{"12a", 0}, MdlsCase{"1 2", 0},
                                         MdlsCase{"1.5", 0}, MdlsCase{"18446744073709551615",
                                                                       std::numeric_limits<quint64>::max()},
                                         MdlsCase{"18446744073709551616", 0}, MdlsCase{"\xff" "12", 0}));

// --- The inventory ---

void setTimes(const QString& path, qint64 accessedSeconds, qint64 modifiedSeconds)
{
    // The order is fixed by utimensat: access time first, modification time second.
    const timespec times[2] = {{accessedSeconds, 0}, {modifiedSeconds, 0}};
    // With AT_SYMLINK_NOFOLLOW a link's own times are set, not those of the item it points to. A
    // failed ASSERT here leaves this helper only; the calling test is marked as failed but runs
    // on.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class Inventory : public testing::Test {
protected:
    // Must be declared before the service: members are initialised in declaration order, and the
    // service asks the tree for its roots.
    MacTree tree;
    // The inventory tests neither measure sizes nor move anything, so the mdls check stays empty
    // and the remover null.
    AppUninstaller service{AppUninstaller::Deps{tree.roots(), std::make_shared<FakeMdls>(), {}, nullptr}};

    // Keeps the order of the entries, so that a comparison checks the sorting as well as the
    // contents.
    QStringList names(const QList<AppUninstaller::InventoryEntry>& entries) const
    {
        QStringList list;
        for (const auto& entry : entries)
            list << entry.name;
        return list;
    }
};

TEST_F(Inventory, ListsBundlesOfBothFoldersByNameWithTheirIdentifiers)
{
    // Created out of alphabetical order and across both folders, so that the expected order can
    // come only from sorting, not from the order of creation.
    tree.app(tree.applications(), u"Zeta"_s, u"com.zeta.app"_s);
    tree.app(tree.applications(), u"alpha"_s, u"com.alpha.one"_s);
    tree.app(tree.homeApplications(), u"Alpha"_s, u"com.alpha.two"_s);
    tree.app(tree.applications(), u"Mid"_s, u"com.mid"_s);
    // Not bundles, or not at the top level: left out.
    ASSERT_TRUE(MacTree::file(tree.applications() + u"/File.app"_s));
    // Made as a proper bundle and then renamed, so that the suffix is its one difference from a
    // listed application. It is missing from the expected names: the ".app" ending is compared
    // with case.
    tree.app(tree.applications(), u"Upper"_s, u"com.upper"_s);
    ASSERT_TRUE(QDir().rename(tree.applications() + u"/Upper.app"_s, tree.applications() + u"/Upper.APP"_s));
    tree.app(tree.applications() + u"/Utilities"_s, u"Nested"_s, u"com.nested"_s);
    ASSERT_TRUE(MacTree::file(tree.applications() + u"/readme.txt"_s));

    const QList<AppUninstaller::InventoryEntry> entries = service.collectAppPaths();
    // "alpha" and "Alpha" compare equal without case: "/Applications" comes first.
    EXPECT_EQ(names(entries), (QStringList{u"alpha"_s, u"Alpha"_s, u"Mid"_s, u"Zeta"_s}));
    // Stops the test here on a wrong count, since the indexed reads below would otherwise run past
    // the end of the list.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].path, tree.applications() + u"/alpha.app"_s);
    EXPECT_EQ(entries[0].bundleId, u"com.alpha.one"_s);
    EXPECT_EQ(entries[1].path, tree.homeApplications() + u"/Alpha.app"_s);
    EXPECT_EQ(entries[1].bundleId, u"com.alpha.two"_s);

    // Each bundle is recorded in its own Applications folder, by its own name.
    EXPECT_EQ(entries[1].target.root, QFile::encodeName(tree.homeApplications()));
    // Root and relative name together give the path. Keeping the name to a single component ties
    // the later removal to this one folder.
    EXPECT_EQ(entries[1].target.relative, QByteArray("Alpha.app"));
    EXPECT_EQ(entries[1].target.identity, FileIdentity::of(entries[1].path).value());
}

TEST_F(Inventory, NamesABundleByItsNameKeysOrItsFileName)
{
    // The five bundles cover the choice of name: no property list content, only a display name, an
    // empty name beside a display name, a name of the wrong type, and a file that cannot be
    // parsed.
    tree.bundle(tree.applications(), u"NoInfo.app"_s, {});
    tree.bundle(tree.applications(), u"Shown.app"_s,
                MacTree::infoPlist({{u"CFBundleDisplayName"_s, u"Display Name"_s}, {u"CFBundleIdentifier"_s, u"com.s.x"_s}}));
    // CFBundleName is asked first. As it is present, though empty, the display name is not
    // consulted.
    tree.bundle(tree.applications(), u"Empty.app"_s,
                MacTree::infoPlist({{u"CFBundleName"_s, u""_s}, {u"CFBundleDisplayName"_s, u"Not used"_s}}));
    // An integer is no usable name, so the key counts as absent and the file name without ".app"
    // is taken, giving "Numbered".
    tree.bundle(tree.applications(), u"Numbered.app"_s, MacTree::infoPlist({}, u"<key>CFBundleName</key><integer>7</integer>"_s));
    tree.bundle(tree.applications(), u"Broken.app"_s, "this is no property list");

    const QList<AppUninstaller::InventoryEntry> entries = service.collectAppPaths();
    // Looked up by file name because one of the display names is empty, and the sorted position
    // would depend on the names under test.
    QHash<QString, AppUninstaller::InventoryEntry> byFile;
    for (const auto& entry : entries)
        byFile.insert(QFileInfo(entry.path).fileName(), entry);
    // Needed before the lookups: QHash's operator[] inserts a default entry for a missing key, and
    // its empty name would make the check on Empty.app succeed without a bundle.
    ASSERT_EQ(byFile.size(), 5);
    EXPECT_EQ(byFile[u"NoInfo.app"_s].name, u"NoInfo"_s);
    EXPECT_EQ(byFile[u"NoInfo.app"_s].bundleId, QString());
    EXPECT_EQ(byFile[u"Shown.app"_s].name, u"Display Name"_s);
    EXPECT_EQ(byFile[u"Empty.app"_s].name, QString());  // present but empty is used as it is
    EXPECT_EQ(byFile[u"Numbered.app"_s].name, u"Numbered"_s);
    EXPECT_EQ(byFile[u"Broken.app"_s].name, u"Broken"_s);
}

TEST_F(Inventory, LastUseIsTheBundleFolderAccessDateReadBeforeTheBundleIsListed)
{
    const QString path = tree.app(tree.applications(), u"Old"_s, u"com.old"_s);
    // Far in the past, so that a listing of the folder would move the access date on.
    setTimes(path, 1'500'000'000, 1'400'000'000);
    // The access date has to be read before the folder is opened for listing. In the other order
    // the result would be about the present time instead of the 1'500'000'000 set above.
    QList<AppUninstaller::InventoryEntry> entries = service.collectAppPaths();
    ASSERT_EQ(entries.size(), 1);
    ASSERT_TRUE(entries[0].lastOpened.has_value());
    EXPECT_EQ(entries[0].lastOpened->toSecsSinceEpoch(), 1'500'000'000);

    // Without an access date the change date stands in.
    setTimes(path, 0, 1'400'000'000);
    // An access time of 0 counts as no date at all, not as 1970, so the result moves on to
    // 1'400'000'000.
    entries = service.collectAppPaths();
    ASSERT_TRUE(entries[0].lastOpened.has_value());
    EXPECT_EQ(entries[0].lastOpened->toSecsSinceEpoch(), 1'400'000'000);
}

TEST_F(Inventory, AMissingOrLinkedApplicationsFolderGivesNothing)
{
    // The first folder is missing altogether; the second, below, is a link to a folder that holds
    // a real bundle. Were the link followed, "Hidden" would turn up in the list.
    QDir(tree.applications()).removeRecursively();
    const QString elsewhere = tree.home + u"/Elsewhere"_s;
    tree.app(elsewhere, u"Hidden"_s, u"com.hidden"_s);
    QDir(tree.homeApplications()).removeRecursively();
    ASSERT_TRUE(QFile::link(elsewhere, tree.homeApplications()));
    EXPECT_TRUE(service.collectAppPaths().isEmpty());
}

// --- Sizes ---

TEST(AppSizes, ComeFromMdlsWithItsArgumentsAndTimeLimit)
{
    MacTree tree;
    const QString path = tree.app(tree.applications(), u"Big"_s, u"com.big"_s);
    auto mdls = std::make_shared<FakeMdls>();
    // Filed under the bundle's path, which is also the last argument of the call. The padding and
    // the line break have to be stripped on the way to the number.
    mdls->outputs.insert(path, "  987654321\n");
    // The function answers whether mdls can be used. It is asked through the dependencies, so the
    // test does not depend on the machine having the program.
    const AppUninstaller service(AppUninstaller::Deps{tree.roots(), mdls, [](const QString&) { return true; }, nullptr});

    // The size comes from a coroutine; waitFor runs an event loop until it has finished and hands
    // back its value.
    EXPECT_EQ(QCoro::waitFor(service.appSize(path)), 987654321u);
    ASSERT_EQ(mdls->calls.size(), 1);
    EXPECT_EQ(mdls->calls[0].executable, u"/usr/bin/mdls"_s);
    EXPECT_EQ(mdls->calls[0].arguments, (QStringList{u"-name"_s, u"kMDItemLogicalSize"_s, u"-raw"_s, path}));
    EXPECT_EQ(mdls->calls[0].timeLimit, 10.0);
}

TEST(AppSizes, AHangingOrUnstartableMdlsGivesZero)
{
    MacTree tree;
    // Three separate bundles, because the fake chooses its behaviour by the path it is asked
    // about: one hangs, one cannot be started, and one has no scripted answer. In each case the
    // result is 0 and not an error.
    const QString hangs = tree.app(tree.applications(), u"Hangs"_s, u"com.hangs"_s);
    const QString absent = tree.app(tree.applications(), u"Absent"_s, u"com.absent"_s);
    const QString unknown = tree.app(tree.applications(), u"Unknown"_s, u"com.unknown"_s);
    auto mdls = std::make_shared<FakeMdls>();
    mdls->hanging << hangs;
    mdls->unstartable << absent;
    const AppUninstaller service(AppUninstaller::Deps{tree.roots(), mdls, [](const QString&) { return true; }, nullptr});

    EXPECT_EQ(QCoro::waitFor(service.appSize(hangs)), 0u);   // killed at the limit: its partial output is not trusted
    EXPECT_EQ(QCoro::waitFor(service.appSize(absent)), 0u);
    EXPECT_EQ(QCoro::waitFor(service.appSize(unknown)), 0u); // "(null)"
}

TEST(AppSizes, WithoutMdlsTheBundleIsMeasured)
{
    MacTree tree;
    const QString path = tree.app(tree.applications(), u"Local"_s, u"com.local"_s, 50'000);
    auto mdls = std::make_shared<FakeMdls>();
    // Answering false sends the size down the other route, in which the bundle's files are added
    // up.
    const AppUninstaller service(AppUninstaller::Deps{tree.roots(), mdls, [](const QString&) { return false; }, nullptr});

    // Allocated bytes are what the files take up on disk, which is usually more than their length,
    // so the 50'000 given above cannot be used as the expected value itself.
    const quint64 expected = FixtureFiles::allocatedBytes(path + u"/Contents/MacOS/Local"_s)
                             + FixtureFiles::allocatedBytes(path + u"/Contents/Info.plist"_s);
    // Set after the bundle is complete, since creating files inside a folder changes its dates.
    setTimes(path, 1'500'000'000, 1'400'000'000);
    EXPECT_EQ(QCoro::waitFor(service.appSize(path)), expected);
    EXPECT_TRUE(mdls->calls.isEmpty());
    // Measuring listed the bundle, yet its last use is still the one it had.
    const QList<AppUninstaller::InventoryEntry> entries = service.collectAppPaths();
    ASSERT_EQ(entries.size(), 1);
    // A missing date becomes an invalid QDateTime, which counts as 0 seconds, so the comparison
    // fails plainly instead of throwing.
    EXPECT_EQ(entries[0].lastOpened.value_or(QDateTime()).toSecsSinceEpoch(), 1'500'000'000);
}

// An application never opened (no access date, no change date) stays so after the inventory
// measured it: the next load, as after a removal, must not show it opened at the time of the
// last measuring. The tree lies outside /tmp, which other programs may list meanwhile. Before
// the mend the measuring listed the bundle, which moved its access date to the time of the
// listing, and only a date after 1970 was put back.
TEST(AppSizes, MeasuringLeavesANeverOpenedApplicationNeverOpened)
{
    MacTree tree(u"/dev/shm/brimvel-test-XXXXXX"_s);
    const QString path = tree.app(tree.applications(), u"Fresh"_s, u"com.fresh"_s, 50'000);
    auto mdls = std::make_shared<FakeMdls>();
    const AppUninstaller service(AppUninstaller::Deps{tree.roots(), mdls, [](const QString&) { return false; }, nullptr});
    setTimes(path, 0, 0);
    ASSERT_FALSE(service.collectAppPaths().value(0).lastOpened.has_value());

    // Shows that the measuring really took place. If it had returned early with 0, the unchanged
    // date checked below would prove nothing.
    EXPECT_GT(QCoro::waitFor(service.appSize(path)), 0u);
    const QList<AppUninstaller::InventoryEntry> entries = service.collectAppPaths();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_FALSE(entries[0].lastOpened.has_value())
        << entries[0].lastOpened.value_or(QDateTime()).toString(Qt::ISODate).toStdString();
}

TEST(AppSizes, DirectorySizeCountsRegularFilesOnlySkippingHiddenOnesAndNotFollowingLinks)
{
    MacTree tree;
    const QString folder = tree.home + u"/Measured"_s;
    // The hidden files and the file behind the link are larger than the counted ones, so counting
    // any of them by mistake would show clearly in the sum.
    ASSERT_TRUE(MacTree::file(folder + u"/a"_s, 10'000));
    ASSERT_TRUE(MacTree::file(folder + u"/sub/b"_s, 20'000));
    ASSERT_TRUE(MacTree::file(folder + u"/.hidden"_s, 30'000));
    ASSERT_TRUE(MacTree::file(folder + u"/.hiddenFolder/c"_s, 30'000));
    // Two names for one file. Both are counted, which is why the sum below has 2 * a, although the
    // disk holds the data once.
    ASSERT_TRUE(FixtureFiles::makeHardLink(folder + u"/a"_s, folder + u"/a-again"_s));
    ASSERT_TRUE(MacTree::file(tree.home + u"/Outside/big"_s, 500'000));
    ASSERT_TRUE(QFile::link(tree.home + u"/Outside"_s, folder + u"/link"_s));

    const quint64 a = FixtureFiles::allocatedBytes(folder + u"/a"_s);
    const quint64 b = FixtureFiles::allocatedBytes(folder + u"/sub/b"_s);
    EXPECT_EQ(AppUninstaller::directorySize(folder), 2 * a + b);  // hard links are not merged
    // The function takes a plain file as well as a folder. A link passed in directly gives 0, just
    // like one met inside a folder, and a missing path also gives 0 rather than an error.
    EXPECT_EQ(AppUninstaller::directorySize(folder + u"/a"_s), a);
    EXPECT_EQ(AppUninstaller::directorySize(folder + u"/link"_s), 0u);
    EXPECT_EQ(AppUninstaller::directorySize(folder + u"/missing"_s), 0u);
}

// --- Leftovers ---

class Leftovers : public testing::Test {
protected:
    MacTree tree;
    AppUninstaller service{AppUninstaller::Deps{tree.roots(), std::make_shared<FakeMdls>(), {}, nullptr}};
    const QString id = u"com.example.App"_s;

    // One leftover of each kind for `identifier`, in the order they are searched.
    QStringList plantEveryKind(const QString& identifier) const
    {
        // The order is part of the contract: tests compare this list directly with the search
        // result and use positions in it, such as Support first and Cache second. Most places are
        // looked up by exact name. The group container and the launch agent carry extra parts
        // around the identifier, so that they are found only by reading the folder and matching
        // names on dots.
        const QStringList paths{
            tree.library(u"Application Support/"_s + identifier),
            tree.library(u"Caches/"_s + identifier),
            tree.library(u"Preferences/"_s + identifier + u".plist"_s),
            tree.library(u"Saved Application State/"_s + identifier + u".savedState"_s),
            tree.library(u"Logs/"_s + identifier),
            tree.library(u"Containers/"_s + identifier),
            tree.library(u"HTTPStorages/"_s + identifier),
            tree.library(u"WebKit/"_s + identifier),
            tree.systemLibrary(u"Application Support/"_s + identifier),
            tree.library(u"Group Containers/TEAM123.group."_s + identifier),
            tree.library(u"LaunchAgents/"_s + identifier + u".helper.plist"_s),
            tree.systemLibrary(u"LaunchDaemons/"_s + identifier + u".plist"_s),
        };
        for (const QString& path : paths) {
            // Property lists are single files. The other kinds are folders and need a file inside,
            // because an empty folder is not reported as a leftover.
            if (path.endsWith(u".plist"_s))
                EXPECT_TRUE(MacTree::file(path, 800));
            else
                EXPECT_TRUE(MacTree::file(path + u"/data.bin"_s, 5000));
        }
        // EXPECT is used above instead of ASSERT because an ASSERT needs a function that returns
        // nothing.
        return paths;
    }

    // Drops the ids, which differ on each search, so that two results can be compared by place and
    // order.
    static QStringList pathsOf(const QList<AppUninstaller::FoundRemnant>& found)
    {
        QStringList paths;
        for (const auto& remnant : found)
            paths << remnant.remnant.path;
        return paths;
    }
};

TEST_F(Leftovers, AreFoundInTwelvePlacesInOrderWithTheirKinds)
{
    const QStringList planted = plantEveryKind(id);
    // A lookalike application's data, and unrelated files, stay out.
    plantEveryKind(u"com.example.AppX"_s);
    // One lookalike is longer than the identifier and one is shorter, so a loose match in either
    // direction would add paths to the result.
    plantEveryKind(u"com.example.Ap"_s);
    ASSERT_TRUE(MacTree::file(tree.library(u"LaunchAgents/xcom.example.App.plist"_s)));

    const QList<AppUninstaller::FoundRemnant> found = service.findRemnants(id, {});
    EXPECT_EQ(pathsOf(found), planted);
    const QStringList kinds{u"Support"_s,      u"Cache"_s,        u"Preferences"_s,     u"Saved State"_s,
                            u"Logs"_s,         u"Container"_s,    u"HTTP Storage"_s,    u"WebKit"_s,
                            u"System Support"_s, u"Group Container"_s, u"Launch Agent"_s, u"Launch Daemon"_s};
    // The loop indexes both lists by the same position, so their lengths must agree first.
    ASSERT_EQ(found.size(), kinds.size());
    for (qsizetype index = 0; index < found.size(); ++index) {
        const AppUninstaller::FoundRemnant& remnant = found[index];
        EXPECT_EQ(remnant.remnant.type, kinds[index]);
        EXPECT_GT(remnant.remnant.size, 0u);
        // The size shown for a leftover follows the same rules as a measured folder: hidden files
        // are left out and links are not followed.
        EXPECT_EQ(remnant.remnant.size, AppUninstaller::directorySize(remnant.remnant.path));
        // Recorded in exactly the folder it was found in, by its single name.
        const QFileInfo info(remnant.remnant.path);
        EXPECT_EQ(remnant.target.root, QFile::encodeName(info.path()));
        EXPECT_EQ(remnant.target.relative, QFile::encodeName(info.fileName()));
        EXPECT_FALSE(remnant.target.relative.contains('/'));
        EXPECT_EQ(remnant.target.identity, FileIdentity::of(remnant.remnant.path).value());
    }
    // Ids are fresh on every search.
    EXPECT_NE(service.findRemnants(id, {}).first().remnant.id, found.first().remnant.id);
}

TEST_F(Leftovers, EmptyItemsHiddenOnlyFoldersLinksAndMissingItemsAreNotLeftovers)
{
    ASSERT_TRUE(QDir().mkpath(tree.library(u"Caches/"_s + id)));                      // empty folder
    ASSERT_TRUE(MacTree::file(tree.library(u"Logs/"_s + id + u"/.DS_Store"_s), 4000)); // hidden files only
    ASSERT_TRUE(MacTree::file(tree.library(u"Preferences/"_s + id + u".plist"_s), 0)); // empty file
    // Gives the links below a target with real content. If one were followed, its size would not
    // be 0 and the item would be reported.
    ASSERT_TRUE(MacTree::file(tree.home + u"/Documents/thesis.pdf"_s, 90'000));
    // The folder has to exist first, because QFile::link does not create missing parents.
    ASSERT_TRUE(QDir().mkpath(tree.library(u"Containers"_s)));
    ASSERT_TRUE(QFile::link(tree.home + u"/Documents"_s, tree.library(u"Containers/"_s + id)));
    ASSERT_TRUE(QDir().mkpath(tree.library(u"LaunchAgents"_s)));
    ASSERT_TRUE(QFile::link(tree.home + u"/Documents/thesis.pdf"_s, tree.library(u"LaunchAgents/"_s + id + u".plist"_s)));
    EXPECT_TRUE(service.findRemnants(id, {}).isEmpty());
}

TEST_F(Leftovers, AFolderThatIsALinkIsNotSearched)
{
    // The linked folder holds an item with exactly the right name, so it is the link alone that
    // keeps it out. Caches stands for the places looked up by exact name, LaunchAgents for those
    // that are listed and matched.
    ASSERT_TRUE(MacTree::file(tree.home + u"/Documents/"_s + id + u"/notes.txt"_s, 9000));
    ASSERT_TRUE(QFile::link(tree.home + u"/Documents"_s, tree.library(u"Caches"_s)));
    ASSERT_TRUE(MacTree::file(tree.home + u"/Documents/"_s + id + u".plist"_s, 900));
    ASSERT_TRUE(QFile::link(tree.home + u"/Documents"_s, tree.library(u"LaunchAgents"_s)));
    EXPECT_TRUE(service.findRemnants(id, {}).isEmpty());
}

TEST_F(Leftovers, AnApplicationWithoutIdentifierHasNone)
{
    // Planted first, so that the empty result comes from the missing identifier and not from an
    // empty Library.
    plantEveryKind(id);
    EXPECT_TRUE(service.findRemnants(QString(), {}).isEmpty());
}

// The parameter comes through WithParamInterface because Leftovers already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class HostileIdentifiers : public Leftovers, public testing::WithParamInterface<const char*> {};

TEST_P(HostileIdentifiers, NameNothingInTheLibraryOrAbove)
{
    // Everything an identifier that climbs or spreads could reach.
    ASSERT_TRUE(MacTree::file(tree.home + u"/Documents/thesis.pdf"_s, 90'000));
    // These four names contain "com" as a whole part, so the identifier "com", if it were
    // accepted, would claim data of several applications at once.
    ASSERT_TRUE(MacTree::file(tree.library(u"Caches/com/cache.db"_s), 9000));
    ASSERT_TRUE(MacTree::file(tree.library(u"Caches/other.app/cache.db"_s), 9000));
    ASSERT_TRUE(MacTree::file(tree.library(u"Preferences/com.plist"_s), 900));
    ASSERT_TRUE(MacTree::file(tree.library(u"LaunchAgents/com.apple.updater.plist"_s), 900));
    ASSERT_TRUE(MacTree::file(tree.library(u"Group Containers/TEAM.com.apple.notes"_s + u"/x"_s), 900));
    ASSERT_TRUE(MacTree::file(tree.systemLibrary(u"LaunchDaemons/com.vendor.daemon.plist"_s), 900));
    EXPECT_TRUE(service.findRemnants(QString::fromUtf8(GetParam()), {}).isEmpty());
}

// Appended to the Caches folder, "../../Documents" leads to the user's Documents, and so does
// "com.example/../../../Documents", which begins like a proper identifier. Such values must be
// refused before a path is built from them.
INSTANTIATE_TEST_SUITE_P(Table, HostileIdentifiers,
                         testing::Values("..", ".", "com", "../../Documents", "../..", "com/../..",
                                         "com.example/../../../Documents", "/", ""));

TEST_F(Leftovers, ProtectedPathsUseAPlainTextPrefix)
{
    plantEveryKind(id);
    // Repeats the search with the given protected paths and returns the kinds that are left, in
    // search order.
    const auto kindsWith = [this](const QStringList& whitelist) {
        QStringList kinds;
        for (const auto& remnant : service.findRemnants(id, whitelist))
            kinds << remnant.remnant.type;
        return kinds;
    };
    EXPECT_FALSE(kindsWith({tree.library(u"Caches/"_s)}).contains(u"Cache"_s));
    // An entry that ends in the beginning of the identifier protects it too.
    EXPECT_FALSE(kindsWith({tree.library(u"Caches/com.example"_s)}).contains(u"Cache"_s));
    // "Caches/org" is no beginning of "Caches/com.example.App", so the cache is still offered.
    // Without this check, a list that hid everything would pass the two above.
    EXPECT_TRUE(kindsWith({tree.library(u"Caches/org"_s)}).contains(u"Cache"_s));
    // The user's Library hides everything but the machine-wide places.
    EXPECT_EQ(kindsWith({tree.home + u"/Library"_s}), (QStringList{u"System Support"_s, u"Launch Daemon"_s}));
}

// --- Moving to the Trash ---

class Removal : public Leftovers {
protected:
    // Declared before the mover, which keeps its address. Members are destroyed in reverse order,
    // so the remover outlives its user.
    ScriptedRemover remover;
    // A second uninstaller is needed because the inherited service has no remover.
    AppUninstaller mover{AppUninstaller::Deps{tree.roots(), std::make_shared<FakeMdls>(), {}, &remover}};
    // Follows the freedesktop.org layout, in which trashed items lie in Trash/files under the data
    // folder. XDG_DATA_HOME must be set before the fixture is built; otherwise this would point at
    // the root of the disk.
    QString trash = qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash/files"_s;

    // The application with every kind of leftover, and the targets recorded for it.
    std::pair<InstalledApp, QHash<QUuid, RemovalTarget>> selected(const QString& name)
    {
        const QString path = tree.app(tree.applications(), name, id);
        plantEveryKind(id);
        const auto entries = mover.collectAppPaths();
        // Expects an otherwise empty Applications folder, since the first entry is taken as the
        // bundle just made.
        EXPECT_EQ(entries.size(), 1);
        InstalledApp app;
        app.name = name;
        app.path = path;
        app.bundleIdentifier = id;
        // A fixed number, not measured, so that tests can add up the moved bytes.
        app.size = 4096;
        // Targets are looked up by id, the bundle's among those of its leftovers. The leftovers
        // are appended in search order, so index 0 of a run is the bundle and index i is
        // remnants[i - 1].
        QHash<QUuid, RemovalTarget> targets{{app.id, entries.value(0).target}};
        for (const auto& found : mover.findRemnants(id, {})) {
            app.remnants.append(found.remnant);
            targets.insert(found.remnant.id, found.target);
        }
        return {app, targets};
    }
};

TEST_F(Removal, MovesTheBundleAndEachLeftoverToTheTrash)
{
    plantEveryKind(u"com.example.AppX"_s);
    const auto [app, targets] = selected(u"Example"_s);
    const AppUninstaller::Outcome outcome = mover.moveToTrash(app, targets);
    EXPECT_FALSE(outcome.failure.has_value());
    // One bundle and twelve leftovers.
    EXPECT_EQ(outcome.moved, 13);
    EXPECT_FALSE(QFileInfo::exists(app.path));
    for (const AppRemnant& remnant : app.remnants)
        EXPECT_FALSE(QFileInfo::exists(remnant.path)) << remnant.path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(trash + u"/Example.app"_s));
    // The planted property lists in Preferences and in the system's LaunchDaemons share this name.
    // One of them has to be in the Trash under it unchanged.
    EXPECT_TRUE(QFileInfo::exists(trash + u"/"_s + id + u".plist"_s));
    // One item at a time, bundle first.
    ASSERT_EQ(remover.targets().size(), 13);
    EXPECT_EQ(remover.targets().first().relative, QByteArray("Example.app"));
    // The lookalike's data is untouched.
    EXPECT_TRUE(QFileInfo::exists(tree.library(u"Caches/com.example.AppX/data.bin"_s)));
    EXPECT_TRUE(QFileInfo::exists(tree.library(u"Preferences/com.example.AppX.plist"_s)));
}

TEST_F(Removal, ALeftoverRemovedMeanwhileIsSkipped)
{
    const auto [app, targets] = selected(u"Example"_s);
    // Deleted after its target was recorded. The move finds nothing there and counts it as
    // skipped, not as a failure: 13 items less one gives 12 moved.
    QDir(tree.library(u"Caches/"_s + id)).removeRecursively();
    const AppUninstaller::Outcome outcome = mover.moveToTrash(app, targets);
    EXPECT_FALSE(outcome.failure.has_value());
    EXPECT_EQ(outcome.moved, 12);
    EXPECT_EQ(outcome.skipped, 1);
}

TEST_F(Removal, AFailingThirdItemLeavesTheFirstTwoInTheTrashAndStops)
{
    const auto [app, targets] = selected(u"Example"_s);
    // Calls are counted from 0, so the third one fails.
    remover.failOnCall = 2;  // the bundle, Support, then Cache
    const AppUninstaller::Outcome outcome = mover.moveToTrash(app, targets);
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failedIndex, 2);
    EXPECT_TRUE(outcome.bundleMoved());
    EXPECT_EQ(outcome.moved, 2);
    // The sum covers what was really moved: 4096 for the bundle plus the size of the Support
    // folder. The cache that failed adds nothing.
    EXPECT_EQ(outcome.movedBytes, app.size + app.remnants[0].size);
    EXPECT_FALSE(QFileInfo::exists(app.path));
    EXPECT_FALSE(QFileInfo::exists(app.remnants[0].path));
    EXPECT_TRUE(QFileInfo::exists(app.remnants[1].path));
    EXPECT_TRUE(QFileInfo::exists(app.remnants[2].path));  // not attempted
    // The failing call is recorded too, which makes three. The run stopped there, so the remaining
    // ten items were not handed over.
    EXPECT_EQ(remover.targets().size(), 3);
}

TEST_F(Removal, ALeftoverSwappedForALinkSinceTheSearchIsLeftAndEndsTheRun)
{
    const auto [app, targets] = selected(u"Example"_s);
    ASSERT_TRUE(MacTree::file(tree.home + u"/Documents/thesis.pdf"_s, 9000));
    const QString cache = tree.library(u"Caches/"_s + id);
    // Kept aside, so its file number cannot be handed to the link.
    ASSERT_TRUE(QDir().rename(cache, tree.home + u"/aside"_s));
    ASSERT_TRUE(QFile::link(tree.home + u"/Documents"_s, cache));

    const AppUninstaller::Outcome outcome = mover.moveToTrash(app, targets);
    ASSERT_TRUE(outcome.failure.has_value());
    // The domain tells this refusal apart from an ordinary failure of the move: the item at that
    // path is no longer the one recorded.
    EXPECT_EQ(outcome.failure->domain, SafeRemoval::changedDomain());
    EXPECT_EQ(outcome.failedIndex, 2);
    EXPECT_TRUE(QFileInfo(cache).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(tree.home + u"/Documents/thesis.pdf"_s));
}

// A link made after the search in the place of the bundle or of a leftover, which got the
// item's inode number: it is not the item that was found, so it stays and ends the run.
struct RelinkedCase {
    // Also serves as the ending of the test's name, so it may hold only characters GoogleTest
    // allows there, and must differ between cases.
    const char* name;
    int index;  // the item replaced: 0 is the bundle, 2 the Cache leftover
};

void PrintTo(const RelinkedCase& relinked, std::ostream* out)
{
    *out << relinked.name;
}

class Relinked : public Removal, public testing::WithParamInterface<RelinkedCase> {};

TEST_P(Relinked, ALinkThatGotTheItemsNumberIsLeftAndEndsTheRun)
{
    const auto [app, targets] = selected(u"Example"_s);
    ASSERT_TRUE(MacTree::file(tree.home + u"/Documents/thesis.pdf"_s, 9000));
    // The run's index counts the bundle as 0, so the leftover at index 2 is remnants[1], the
    // cache.
    const QString path = GetParam().index == 0 ? app.path : app.remnants.at(GetParam().index - 1).path;
    // Gives the path a link under the inode number of the item it replaces. Comparing the number
    // alone would then find no difference, so the recorded identity must tell the two apart by
    // something more. Whether a freed number is given out again is up to the file system, hence
    // the skip.
    if (!FixtureFiles::recreateWithSameInode(
            path, [this](const QString& made) { return QFile::link(tree.home + u"/Documents"_s, made); }))
        GTEST_SKIP() << "this file system did not hand the freed inode number out again";

    const AppUninstaller::Outcome outcome = mover.moveToTrash(app, targets);
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failure->domain, SafeRemoval::changedDomain());
    EXPECT_EQ(outcome.failedIndex, GetParam().index);
    // The link itself is still in place, and the document in the folder it points to was not moved
    // through it.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(tree.home + u"/Documents/thesis.pdf"_s));
}

// The last argument names the tests after the case instead of its number, so a failure shows which
// item was replaced.
INSTANTIATE_TEST_SUITE_P(Items, Relinked,
                         testing::Values(RelinkedCase{"Bundle", 0}, RelinkedCase{"CacheLeftover", 2}),
                         [](const testing::TestParamInfo<RelinkedCase>& param) { return std::string(param.param.name); });

TEST_F(Removal, AnItemWithoutARecordedPlaceIsRefused)
{
    // Not const, unlike in the other tests, because the map of targets is changed next.
    auto [app, targets] = selected(u"Example"_s);
    targets.remove(app.id);
    const AppUninstaller::Outcome outcome = mover.moveToTrash(app, targets);
    ASSERT_TRUE(outcome.failure.has_value());
    // The path in the application is not used in place of the missing target. As the bundle comes
    // first, the run ends at index 0, before any leftover is touched.
    EXPECT_EQ(outcome.failedIndex, 0);
    EXPECT_FALSE(outcome.bundleMoved());
    EXPECT_TRUE(QFileInfo::exists(app.path));
    EXPECT_EQ(outcome.moved, 0);
}

} // namespace
