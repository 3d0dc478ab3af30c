#include "FixtureFiles.h"
#include "platform/OnlyRoot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

// Whether the application takes an item for root's alone, as the administrator helper's steps
// judge what they may change as root (a launch item's program that is not goes to the Trash as
// the user moves it): the item and every folder above it root's, writable by no one else but
// where the sticky bit keeps others' hands off root's entries, and a link of root's moved as
// itself. Built in a folder of the test's, root's, whose folders above are root's too.
struct Item {
    const char* name;
    // Changes the item at `item` in `folder` (both root's, 0755 and 0644 at first).
    std::function<void(const QString& folder, const QString& item)> prepare;
    bool rootsAlone;
    bool needsAccessLists = false;
};

void PrintTo(const Item& value, std::ostream* out)
{
    *out << value.name;
}

void own(const QString& path, uid_t owner)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), owner, owner), 0);
}

// user::rw-, user 65534 rw-, group::r--, mask::rw-, other::r--
const unsigned char accessListWritableByAUser[] = {2, 0, 0, 0, 1,  0, 6, 0, 255, 255, 255, 255, 2,   0,   6,   0,   254,
                                                   255, 0, 0, 4,  0, 4, 0, 255, 255, 255, 255, 16,  0,   6,   0,   255,
                                                   255, 255, 255, 32, 0, 4, 0, 255, 255, 255, 255};

class OnlyRootHoldsItem : public testing::TestWithParam<Item> {};

TEST_P(OnlyRootHoldsItem, AsTheAdministratorHelperJudgesIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives its items away and keeps folders of its own";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(u"bin"_s);
    const QString item = folder + u"/tool"_s;
    ASSERT_TRUE(FixtureFiles::write(item, "#!/bin/sh\n"));
    ASSERT_TRUE(FixtureFiles::setMode(folder, 0755));
    ASSERT_TRUE(FixtureFiles::setMode(item, 0644));
    if (GetParam().needsAccessLists
        && ::setxattr(QFile::encodeName(item).constData(), "system.posix_acl_access", accessListWritableByAUser,
                      sizeof accessListWritableByAUser, 0)
               != 0)
        GTEST_SKIP() << "the file system of " << dir.path().toStdString() << " keeps no access control lists";
    GetParam().prepare(folder, item);

    EXPECT_EQ(OnlyRoot::holdsItem(QFile::encodeName(item)), GetParam().rootsAlone);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OnlyRootHoldsItem,
    testing::Values(
        Item{"ARootsFile", [](const QString&, const QString&) {}, true},
        Item{"AUsersFile", [](const QString&, const QString& item) { own(item, 65534); }, false},
        Item{"AFileItsGroupMayWrite", [](const QString&, const QString& item) { FixtureFiles::setMode(item, 0664); },
             false},
        Item{"AFileAnAccessListLetsAUserWrite", [](const QString&, const QString&) {}, false, true},
        Item{"ALinkOfRootsToAUsersFile",
             [](const QString& folder, const QString& item) {
                 const QString usersFile = folder + u"/users"_s;
                 ASSERT_TRUE(FixtureFiles::write(usersFile, "theirs\n"));
                 own(usersFile, 65534);
                 ASSERT_TRUE(QFile::remove(item));
                 ASSERT_TRUE(QFile::link(usersFile, item));
             },
             true},
        Item{"AUsersLink",
             [](const QString& folder, const QString& item) {
                 ASSERT_TRUE(QFile::rename(item, folder + u"/real"_s));
                 ASSERT_TRUE(QFile::link(folder + u"/real"_s, item));
                 own(item, 65534);
             },
             false},
        Item{"InAFolderOthersMayWrite", [](const QString& folder, const QString&) { FixtureFiles::setMode(folder, 0777); },
             false},
        Item{"InAStickyFolderOthersMayWrite",
             [](const QString& folder, const QString&) { FixtureFiles::setMode(folder, 01777); }, true},
        Item{"InAFolderOfTheUsers", [](const QString& folder, const QString&) { own(folder, 65534); }, false},
        Item{"BelowALink",
             [](const QString& folder, const QString&) {
                 ASSERT_TRUE(QDir().rename(folder, folder + u"-real"_s));
                 ASSERT_TRUE(QFile::link(folder + u"-real"_s, folder));
             },
             false}),
    [](const testing::TestParamInfo<Item>& testCase) { return std::string(testCase.param.name); });

} // namespace
