/*
 * Sorts programs in a temporary root by their standing and checks the answers. The fixture writes
 * three small programs and a dpkg md5sums list that names two of them, and the tests ask for paths
 * as seen from inside that root. A listed file whose digest still matches is apple, a readable one
 * that is unlisted or changed is unsigned, and a relative path, a missing file or a pipe is
 * unreadable.
 */
#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "shared/CodeSignatureChecker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Indexed by the integer value of a kind, so the order has to follow the enum's; a case without a
// name here would make PrintTo read past the end.
const char* const kindNames[] = {"developer", "apple", "adHoc", "unsigned", "unreadable"};

} // namespace

void PrintTo(const SignatureKind& kind, std::ostream* out)
{
    *out << kindNames[int(kind.kind)];
}

namespace {

// A root with a package database that lists two programs.
class PackagedRoot : public testing::Test {
protected:
    QTemporaryDir dir;
    PathRoots roots{dir.path() + u"/home"_s, dir.path() + u"/root"_s, dir.path() + u"/temp"_s};

    void SetUp() override
    {
        ASSERT_TRUE(FixtureFiles::write(roots.root + u"/bin/tool"_s, "vendor tool"));
        ASSERT_TRUE(FixtureFiles::write(roots.root + u"/usr/lib/x/helper"_s, "vendor helper"));
        ASSERT_TRUE(FixtureFiles::write(roots.root + u"/opt/own/agent"_s, "own agent"));
        // Digest, two spaces, then the path without its leading slash. The last line lacks that
        // shape and must not count, hence the size of 2 expected below.
        const QByteArray list = md5("vendor tool") + "  bin/tool\n" + md5("vendor helper") + "  usr/lib/x/helper\n"
                                + "garbage line\n";
        ASSERT_TRUE(FixtureFiles::write(roots.root + u"/var/lib/dpkg/info/vendor.md5sums"_s, list));
    }

    static QByteArray md5(const QByteArray& text)
    {
        return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
    }

    SignatureKind kind(const QString& path) const
    {
        return CodeSignatureChecker::kind(path, roots, PackageDatabase::load(roots.root));
    }
};

TEST_F(PackagedRoot, ListedUnchangedProgramsAreTheVendors)
{
    EXPECT_EQ(PackageDatabase::load(roots.root).size(), 2);
    EXPECT_EQ(kind(u"/bin/tool"_s), SignatureKind::apple());
    EXPECT_EQ(kind(u"/usr/bin/tool"_s).kind, SignatureKind::Case::unreadable);  // no such file in this root
    EXPECT_EQ(kind(u"/usr/lib/x/helper"_s), SignatureKind::apple());
    EXPECT_EQ(kind(u"/opt/own/agent"_s), SignatureKind::unsignedCode());
    EXPECT_EQ(kind(u"/opt/own/missing"_s), SignatureKind::unreadable());
    EXPECT_EQ(kind(u"relative/tool"_s), SignatureKind::unreadable());
}

TEST_F(PackagedRoot, LinksAreFollowedInsideTheRootAndChangedFilesLoseTheirStanding)
{
    ASSERT_TRUE(QDir().mkpath(roots.root + u"/usr/local/bin"_s));
    // The target is absolute, so it has to be looked up under the temporary root and not on the
    // host.
    ASSERT_TRUE(QFile::link(u"/bin/tool"_s, roots.root + u"/usr/local/bin/tool"_s));
    EXPECT_EQ(kind(u"/usr/local/bin/tool"_s), SignatureKind::apple());
    ASSERT_TRUE(FixtureFiles::write(roots.root + u"/bin/tool"_s, "vendor tool, changed"));
    EXPECT_EQ(kind(u"/bin/tool"_s), SignatureKind::unsignedCode());
    // Opening a pipe for reading normally waits for a writer, and none comes here.
    ASSERT_TRUE(FixtureFiles::makeFifo(roots.root + u"/opt/own/fifo"_s));
    EXPECT_EQ(kind(u"/opt/own/fifo"_s), SignatureKind::unreadable());
}

TEST(SignatureKinds, DeveloperEqualityFollowsTheTeam)
{
    EXPECT_EQ(SignatureKind::developer(u"A"_s), SignatureKind::developer(u"A"_s));
    EXPECT_NE(SignatureKind::developer(u"A"_s), SignatureKind::developer(u"B"_s));
    EXPECT_NE(SignatureKind::adHoc(), SignatureKind::unsignedCode());
}

} // namespace
