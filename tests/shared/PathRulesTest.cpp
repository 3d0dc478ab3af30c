#include "shared/PackageFolders.h"
#include "platform/PathText.h"
#include "shared/ProtectedPathMatching.h"
#include "shared/ProtectedPaths.h"
#include "shared/ProtectedPathsNotice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ProtectedCase {
    const char* path;
    bool isProtected;    // equal, or under the entry followed by "/"
    bool hasTextPrefix;  // begins with the entry
};

void PrintTo(const ProtectedCase& value, std::ostream* out)
{
    *out << value.path;
}

class ProtectedPathRules : public testing::TestWithParam<ProtectedCase> {};

TEST_P(ProtectedPathRules, AgainstOneEntry)
{
    const QStringList entries{QStringLiteral("/Users/u/Library/Caches/com.app"), QStringLiteral("/Volumes/Work")};
    const QString path = QString::fromUtf8(GetParam().path);
    EXPECT_EQ(ProtectedPaths::isProtected(path, entries), GetParam().isProtected);
    EXPECT_EQ(ProtectedPaths::hasTextPrefix(path, entries), GetParam().hasTextPrefix);
}

INSTANTIATE_TEST_SUITE_P(Table, ProtectedPathRules,
                         testing::Values(ProtectedCase{"/Users/u/Library/Caches/com.app", true, true},
                                         ProtectedCase{"/Users/u/Library/Caches/com.app/data/x", true, true},
                                         ProtectedCase{"/Users/u/Library/Caches/com.app2", false, true},
                                         ProtectedCase{"/Users/u/Library/Caches/com.app2/y", false, true},
                                         ProtectedCase{"/Users/u/Library/Caches/com.ap", false, false},
                                         ProtectedCase{"/Users/u/Library/Caches", false, false},
                                         ProtectedCase{"/users/u/library/caches/com.app", false, false},
                                         ProtectedCase{"/Volumes/Work/", true, true},
                                         ProtectedCase{"", false, false}));

TEST(ProtectedPaths, NoEntriesProtectNothing)
{
    EXPECT_FALSE(ProtectedPaths::isProtected(u"/a", {}));
    EXPECT_FALSE(ProtectedPaths::hasTextPrefix(u"/a", {}));
}

// A home where ~/Downloads holds Keep (with big.iso and the folder inner) and Keeper,
// ~/Linked is a link to ~/Downloads and ~/Chain a link to ~/Linked; false when it cannot be
// made.
bool makeLinkedHome(const QTemporaryDir& home)
{
    QFile file(home.filePath(QStringLiteral("Downloads/Keep/big.iso")));
    const bool made = home.isValid() && QDir(home.path()).mkpath(QStringLiteral("Downloads/Keep/inner"))
                      && QDir(home.path()).mkpath(QStringLiteral("Downloads/Keeper")) && file.open(QIODevice::WriteOnly);
    file.close();
    return made && QFile::link(home.filePath(QStringLiteral("Downloads")), home.filePath(QStringLiteral("Linked")))
           && QFile::link(home.filePath(QStringLiteral("Linked")), home.filePath(QStringLiteral("Chain")));
}

// What no removal takes, over that home where the user protected ~/Linked/Keep: what lies
// in ~/Downloads/Keep, reached either way, and every folder that holds it; nothing beside
// it.
struct KeptCase {
    const char* path;  // below the home
    bool kept;
};

void PrintTo(const KeptCase& value, std::ostream* out)
{
    *out << '~' << '/' << value.path;
}

class KeptThroughALink : public testing::TestWithParam<KeptCase> {};

TEST_P(KeptThroughALink, AsTheScanAndTheRemovalTestIt)
{
    const QTemporaryDir home;
    ASSERT_TRUE(makeLinkedHome(home));
    const QStringList entries{home.filePath(QStringLiteral("Linked/Keep"))};
    const QString path = home.filePath(QString::fromUtf8(GetParam().path));

    const auto kept = ProtectedPathMatching::keptMatcher(entries);
    EXPECT_EQ(kept(path), GetParam().kept);
    EXPECT_EQ(kept(path), ProtectedPathMatching::whitelistMatcher(entries)(path)
                              || ProtectedPathMatching::whitelistChildMatcher(entries)(path));
}

INSTANTIATE_TEST_SUITE_P(Table, KeptThroughALink,
                         testing::Values(KeptCase{"Downloads/Keep", true}, KeptCase{"Downloads/Keep/big.iso", true},
                                         KeptCase{"Linked/Keep/big.iso", true},
                                         KeptCase{"Downloads/Keep/not-yet-there.txt", true},
                                         KeptCase{"Downloads", true}, KeptCase{"Linked", true}, KeptCase{"", true},
                                         KeptCase{"Downloads/Keeper", false}, KeptCase{"Downloads/Kee", false}));

TEST(ProtectedPathMatching, NoEntriesKeepNothing)
{
    EXPECT_FALSE(ProtectedPathMatching::keptMatcher({})(QStringLiteral("/a")));
    EXPECT_TRUE(ProtectedPathMatching::keptMatcher({QStringLiteral("/")})(QStringLiteral("/a")));
}

// What the protected paths are to each path, as the rooms' lists ask it of a folder
// (ProtectedCover::reach), over that home where the user protected ~/Chain/Keep: the same
// answer however the path is reached, also below what is not there yet, and the same as
// covers and keeps give.
struct ReachCase {
    const char* path;  // below the home
    ProtectedPathMatching::Reach reach;
};

void PrintTo(const ReachCase& value, std::ostream* out)
{
    *out << '~' << '/' << value.path;
}

class ReachThroughLinks : public testing::TestWithParam<ReachCase> {};

TEST_P(ReachThroughLinks, IsTheSameHoweverThePathIsReached)
{
    const QTemporaryDir home;
    ASSERT_TRUE(makeLinkedHome(home));
    const ProtectedCover cover({home.filePath(QStringLiteral("Chain/Keep"))});
    const QString path = home.filePath(QString::fromUtf8(GetParam().path));

    // Asked twice of one cover: the second answer comes from the folders it resolved.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(cover.reach(path), GetParam().reach) << "round " << round;
        EXPECT_EQ(cover.covers(path), GetParam().reach == ProtectedPathMatching::Reach::covered);
        EXPECT_EQ(cover.keeps(path), GetParam().reach != ProtectedPathMatching::Reach::none);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReachThroughLinks,
    testing::Values(ReachCase{"Downloads/Keep", ProtectedPathMatching::Reach::covered},
                    ReachCase{"Linked/Keep/inner", ProtectedPathMatching::Reach::covered},
                    ReachCase{"Chain/Keep/inner/not/there/yet", ProtectedPathMatching::Reach::covered},
                    ReachCase{"Downloads", ProtectedPathMatching::Reach::holds},
                    ReachCase{"Chain", ProtectedPathMatching::Reach::holds},
                    ReachCase{"", ProtectedPathMatching::Reach::holds},
                    ReachCase{"Downloads/Keeper", ProtectedPathMatching::Reach::none},
                    ReachCase{"Linked/Kee", ProtectedPathMatching::Reach::none},
                    ReachCase{"Chain/Keeper/not-there", ProtectedPathMatching::Reach::none}));

struct PackageCase {
    const char* path;
    bool package;
};

void PrintTo(const PackageCase& value, std::ostream* out)
{
    *out << value.path;
}

class PackageNames : public testing::TestWithParam<PackageCase> {};

TEST_P(PackageNames, ByExtensionInAnyCase)
{
    EXPECT_EQ(PackageFolders::isPackage(QString::fromUtf8(GetParam().path)), GetParam().package);
}

INSTANTIATE_TEST_SUITE_P(Table, PackageNames,
                         testing::Values(PackageCase{"/Applications/Safari.app", true},
                                         PackageCase{"/Applications/Safari.app/", true},
                                         PackageCase{"/Users/u/Pictures/Family.PhotosLibrary", true},
                                         PackageCase{"Build/MyApp.xcarchive", true},
                                         PackageCase{"Build/MyApp.app.dSYM", true},
                                         PackageCase{"/Users/u/Notes.rtfd", true},
                                         PackageCase{"/Volumes/Backup.sparsebundle", true},
                                         PackageCase{"/Users/u/Work.xcodeproj", true},
                                         PackageCase{"/Applications/Safari.app/Contents", false},
                                         PackageCase{"/Users/u/report.pdf", false},
                                         PackageCase{"/Users/u/.app", false}, PackageCase{"/Users/u/app", false},
                                         PackageCase{"/Users/u/trailing.", false}, PackageCase{"", false}));

TEST(PackageFolders, ListIsLowerCaseWithoutDots)
{
    for (const QString& extension : PackageFolders::extensions()) {
        EXPECT_EQ(extension, extension.toLower());
        EXPECT_FALSE(extension.startsWith(u'.'));
    }
    EXPECT_TRUE(PackageFolders::extensions().contains(QStringLiteral("photoslibrary")));
}

struct PathTextCase {
    const char* path;
    const char* trimmed;
    const char* last;
};

void PrintTo(const PathTextCase& value, std::ostream* out)
{
    *out << '"' << value.path << '"';
}

class PathTextCases : public testing::TestWithParam<PathTextCase> {};

TEST_P(PathTextCases, DropTrailingSlashesAndTakeTheLastComponent)
{
    const QString path = QString::fromUtf8(GetParam().path);
    const QString trimmed = QString::fromUtf8(GetParam().trimmed);
    EXPECT_EQ(PathText::withoutTrailingSlashes(path), trimmed);
    EXPECT_EQ(PathText::withoutTrailingSlashes(QStringView(path)).toString(), trimmed);
    EXPECT_EQ(PathText::lastComponent(path).toString(), QString::fromUtf8(GetParam().last));
}

INSTANTIATE_TEST_SUITE_P(Table, PathTextCases,
                         testing::Values(PathTextCase{"/a/b", "/a/b", "b"}, PathTextCase{"/a/b/", "/a/b", "b"},
                                         PathTextCase{"/a/b///", "/a/b", "b"}, PathTextCase{"/", "/", ""},
                                         PathTextCase{"///", "/", ""}, PathTextCase{"/a", "/a", "a"},
                                         PathTextCase{"b", "b", "b"}, PathTextCase{"a/b/", "a/b", "b"},
                                         PathTextCase{"/a//b", "/a//b", "b"}, PathTextCase{"", "", ""}));

} // namespace
