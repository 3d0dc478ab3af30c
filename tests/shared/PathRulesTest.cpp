#include "shared/PackageFolders.h"
#include "platform/PathText.h"
#include "shared/ProtectedPathMatching.h"
#include "shared/ProtectedPaths.h"
#include "shared/ProtectedPathsNotice.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

namespace ProtectedPathMatching {

void PrintTo(Reach reach, std::ostream* out)
{
    *out << (reach == Reach::covered ? "covered" : reach == Reach::holds ? "holds" : "none");
}

} // namespace ProtectedPathMatching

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

// What the protected paths are to each path when there are many of them, one named through
// links, one inside another, one a sibling's name with more after it, one the text of a name
// that is not UTF-8: as the two plain matchers say entry by entry, and the same from a walk
// of the home that resolves only the home (ProtectedCover::reachBelow) wherever no link lies
// below it, or from a walk of ~/Downloads started at ~/Chain.
struct ManyReachCase {
    const char* path;  // below the home, as bytes
    ProtectedPathMatching::Reach reach;
    bool walked;       // nothing below the home on the way is a link
};

void PrintTo(const ManyReachCase& value, std::ostream* out)
{
    *out << '~' << '/' << readableBytes(value.path);
}

class ReachOfManyEntries : public testing::TestWithParam<ManyReachCase> {};

TEST_P(ReachOfManyEntries, IsWhatTheEntriesSayOneByOne)
{
    const QTemporaryDir home;
    ASSERT_TRUE(makeLinkedHome(home));
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Music/Album/inner")));
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Music/Album2/x/y")));
    ASSERT_EQ(::mkdir(QFile::encodeName(home.path()) + "/caf\xE9", 0700), 0);  // Latin-1, not UTF-8
    const QString cafe = QFile::decodeName(QFile::encodeName(home.path()) + "/caf\xE9");
    const QStringList entries{home.filePath(QStringLiteral("Chain/Keep")),
                              home.filePath(QStringLiteral("Downloads/Keep/inner/deep")),
                              home.filePath(QStringLiteral("Music/Album")),
                              home.filePath(QStringLiteral("Music/Album2/x")), cafe + QStringLiteral("/Keep")};
    const ProtectedCover cover(entries);
    const QByteArray below(GetParam().path);
    const QString path = below.isEmpty() ? home.path() : QFile::decodeName(QFile::encodeName(home.path()) + '/' + below);
    const QStringView names = below.isEmpty() ? QStringView() : QStringView(path).sliced(home.path().size() + 1);

    using Reach = ProtectedPathMatching::Reach;
    const Reach oneByOne = ProtectedPathMatching::whitelistMatcher(entries)(path)        ? Reach::covered
                           : ProtectedPathMatching::whitelistChildMatcher(entries)(path) ? Reach::holds
                                                                                         : Reach::none;
    EXPECT_EQ(cover.reach(path), GetParam().reach);
    EXPECT_EQ(oneByOne, GetParam().reach);
    if (GetParam().walked) {
        EXPECT_EQ(cover.reachBelow(home.path(), names), GetParam().reach);
    }
    // What lies in ~/Downloads, walked from ~/Chain: the folder resolved through both links.
    if (GetParam().walked && names.startsWith(u"Downloads/")) {
        EXPECT_EQ(cover.reachBelow(home.filePath(QStringLiteral("Chain")), names.sliced(10)), GetParam().reach);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReachOfManyEntries,
    testing::Values(ManyReachCase{"Downloads/Keep", ProtectedPathMatching::Reach::covered, true},
                    ManyReachCase{"Downloads/Keep/inner/deep/more", ProtectedPathMatching::Reach::covered, true},
                    ManyReachCase{"Downloads/Keep/zzz", ProtectedPathMatching::Reach::covered, true},
                    ManyReachCase{"Linked/Keep/inner", ProtectedPathMatching::Reach::covered, false},
                    ManyReachCase{"Downloads/Keeper", ProtectedPathMatching::Reach::none, true},
                    ManyReachCase{"Downloads", ProtectedPathMatching::Reach::holds, true},
                    ManyReachCase{"Chain", ProtectedPathMatching::Reach::holds, false},
                    ManyReachCase{"", ProtectedPathMatching::Reach::holds, true},
                    ManyReachCase{"Music", ProtectedPathMatching::Reach::holds, true},
                    ManyReachCase{"Music/Album/inner", ProtectedPathMatching::Reach::covered, true},
                    ManyReachCase{"Music/Albu", ProtectedPathMatching::Reach::none, true},
                    ManyReachCase{"Music/Album2", ProtectedPathMatching::Reach::holds, true},
                    ManyReachCase{"Music/Album2/x/y", ProtectedPathMatching::Reach::covered, true},
                    ManyReachCase{"Music/Album20", ProtectedPathMatching::Reach::none, true},
                    ManyReachCase{"caf\xE9", ProtectedPathMatching::Reach::holds, true},
                    ManyReachCase{"caf\xE9/Keep/z", ProtectedPathMatching::Reach::covered, true},
                    ManyReachCase{"caf\xC3\xA9/Keep", ProtectedPathMatching::Reach::none, true}));

// The walks' text-prefix test on a path's bytes (ProtectedPaths::TextPrefixes) against the
// plain one on the path's text: a path begins with an entry, no "/" needed, the entries as
// text, the path decoded as Qt decodes a file name (each byte that is not UTF-8 becomes
// U+FFFD; U+FEFF first is dropped).
struct BytesPrefixCase {
    const char* path;  // bytes
    bool matches;
};

void PrintTo(const BytesPrefixCase& value, std::ostream* out)
{
    *out << '"' << readableBytes(value.path) << '"';
}

class TextPrefixesOnBytes : public testing::TestWithParam<BytesPrefixCase> {};

TEST_P(TextPrefixesOnBytes, AnswerAsTheTextWould)
{
    const QStringList entries{QStringLiteral("/Users/u/Library/Caches/com.app"),
                              QStringLiteral("/Users/u/Library/Caches/com.app/inner"),
                              QStringLiteral("/Volumes/Work"),
                              QStringLiteral("/a/caf") + QChar(QChar::ReplacementCharacter),
                              QStringLiteral("/b/") + QChar(0xDCFF),  // a lone surrogate, as PathBytes writes a byte
                              QString::fromUtf8("/c/caf\xC3\xA9"),
                              QStringLiteral("/d/b"),
                              QStringLiteral("/d/b0x"),
                              QStringLiteral("/e/f/")};
    const ProtectedPaths::TextPrefixes prefixes(entries);
    const QByteArray path(GetParam().path);

    EXPECT_EQ(prefixes.matches(path), GetParam().matches);
    EXPECT_EQ(ProtectedPaths::hasTextPrefix(QFile::decodeName(path), entries), GetParam().matches);
    // A walk tests what is in a folder only where an entry may begin it.
    const QByteArray folder = path.left(path.lastIndexOf('/'));
    if (GetParam().matches && !folder.isEmpty() && !prefixes.matches(folder)) {
        EXPECT_TRUE(prefixes.mayMatchIn(folder)) << folder.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TextPrefixesOnBytes,
                         testing::Values(BytesPrefixCase{"/Users/u/Library/Caches/com.app", true},
                                         BytesPrefixCase{"/Users/u/Library/Caches/com.app2/y", true},
                                         BytesPrefixCase{"/Users/u/Library/Caches/com.ap", false},
                                         BytesPrefixCase{"/Users/u/Library/Caches/com.app/inner/x", true},
                                         BytesPrefixCase{"/Volumes/Work/", true},
                                         BytesPrefixCase{"/Volumes/Wor", false},
                                         BytesPrefixCase{"/a/caf\xE9/x", true},
                                         BytesPrefixCase{"/a/caf\xEF\xBF\xBD", true},
                                         BytesPrefixCase{"/a/caf\xC3\xA9", false},
                                         BytesPrefixCase{"/b/\xFF", false},
                                         BytesPrefixCase{"/b/\xEF\xBF\xBD", false},
                                         BytesPrefixCase{"/c/caf\xC3\xA9/x", true},
                                         BytesPrefixCase{"/c/caf\xE9", false},
                                         BytesPrefixCase{"\xEF\xBB\xBF/Volumes/Work", true},
                                         BytesPrefixCase{"/d/b1", true},
                                         BytesPrefixCase{"/d/a", false},
                                         BytesPrefixCase{"/e/f/x", true},
                                         BytesPrefixCase{"/e/f", false},
                                         BytesPrefixCase{"", false}));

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
