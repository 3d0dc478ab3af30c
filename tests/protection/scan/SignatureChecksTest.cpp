#include "FixtureFiles.h"
#include "QtPrinters.h"
#include "protection/scan/ExecutableSniffer.h"
#include "shared/CodeSignatureChecker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

const char* const kindNames[] = {"developer", "apple", "adHoc", "unsigned", "unreadable"};

} // namespace

void PrintTo(const SignatureKind& kind, std::ostream* out)
{
    *out << kindNames[int(kind.kind)];
}

namespace {

struct HeaderCase {
    const char* name;
    QByteArray header;
    std::optional<ExecutableKind> kind;
};

void PrintTo(const HeaderCase& value, std::ostream* out)
{
    *out << value.name;
}

class ExecutableKinds : public testing::TestWithParam<HeaderCase> {};

TEST_P(ExecutableKinds, FromTheFirstBytes)
{
    EXPECT_EQ(ExecutableSniffer::kind(GetParam().header), GetParam().kind);
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int value : values)
        result += char(value);
    return result;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ExecutableKinds,
    testing::Values(
        HeaderCase{"empty", QByteArray(), std::nullopt},
        HeaderCase{"shebangNewline", "#!\n", std::nullopt},
        HeaderCase{"shebang", "#!/b", ExecutableKind::script},
        HeaderCase{"machO64", bytes({0xCF, 0xFA, 0xED, 0xFE}), ExecutableKind::machO},
        HeaderCase{"machO32", bytes({0xCE, 0xFA, 0xED, 0xFE, 7, 0, 0, 1}), ExecutableKind::machO},
        HeaderCase{"machOBig", bytes({0xFE, 0xED, 0xFA, 0xCF}), ExecutableKind::machO},
        HeaderCase{"fatTwo", bytes({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 2}), ExecutableKind::universal},
        HeaderCase{"fatNone", bytes({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 0}), std::nullopt},
        HeaderCase{"javaClass", bytes({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 31}), std::nullopt},
        HeaderCase{"fatThirty", bytes({0xCA, 0xFE, 0xBA, 0xBF, 0, 0, 0, 30}), ExecutableKind::universal},
        HeaderCase{"fatShort", bytes({0xCA, 0xFE, 0xBA, 0xBE}), std::nullopt},
        HeaderCase{"fatSwapped", bytes({0xBE, 0xBA, 0xFE, 0xCA}), ExecutableKind::universal},
        HeaderCase{"compiledAppleScript", "FasdUAS ", ExecutableKind::compiledScript},
        HeaderCase{"compiledJavaScript", "JsOsaDAS", ExecutableKind::compiledScript},
        HeaderCase{"appleScriptTooShort", "FasdUAS", std::nullopt},
        HeaderCase{"elf", "\x7F" "ELF\x02\x01\x01", ExecutableKind::elf},
        HeaderCase{"text", "hello wo", std::nullopt}),
    [](const testing::TestParamInfo<HeaderCase>& param) { return std::string(param.param.name); });

TEST(ExecutableHeader, ReadsOnlyRegularFilesWithoutFollowingLinks)
{
    QTemporaryDir dir;
    const QString tool = dir.filePath(u"tool"_s);
    ASSERT_TRUE(FixtureFiles::write(tool, "#!/bin/sh\necho hi\n"));
    EXPECT_EQ(ExecutableSniffer::header(tool), std::optional<QByteArray>("#!/bin/s"));
    ASSERT_TRUE(QFile::link(tool, dir.filePath(u"link"_s)));
    EXPECT_EQ(ExecutableSniffer::header(dir.filePath(u"link"_s)), std::nullopt);
    EXPECT_EQ(ExecutableSniffer::header(dir.path()), std::nullopt);
    ASSERT_TRUE(FixtureFiles::makeFifo(dir.filePath(u"fifo"_s)));
    EXPECT_EQ(ExecutableSniffer::header(dir.filePath(u"fifo"_s)), std::nullopt);
    ASSERT_TRUE(FixtureFiles::write(dir.filePath(u"empty"_s), ""));
    EXPECT_EQ(ExecutableSniffer::header(dir.filePath(u"empty"_s)), std::optional<QByteArray>(QByteArray()));
}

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
    ASSERT_TRUE(QFile::link(u"/bin/tool"_s, roots.root + u"/usr/local/bin/tool"_s));
    EXPECT_EQ(kind(u"/usr/local/bin/tool"_s), SignatureKind::apple());
    ASSERT_TRUE(FixtureFiles::write(roots.root + u"/bin/tool"_s, "vendor tool, changed"));
    EXPECT_EQ(kind(u"/bin/tool"_s), SignatureKind::unsignedCode());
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
