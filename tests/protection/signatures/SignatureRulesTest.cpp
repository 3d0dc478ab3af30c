#include "protection/signatures/SignatureRules.h"

#include "SignatureTestSupport.h"
#include "platform/PathBytes.h"
#include "platform/PathStat.h"
#include "platform/ProcessToolRunner.h"
#include "support/FixtureFiles.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

const QByteArray infoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleShortVersionString</key><string>5287</string></dict></plist>
)";

class SignatureRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        appleRoot = dir.filePath(QStringLiteral("XProtect.bundle/Contents/Resources"));
        ASSERT_TRUE(QDir().mkpath(appleRoot));
        FixtureFiles::write(dir.filePath(QStringLiteral("XProtect.bundle/Contents/Info.plist")), infoPlist);
        own = dir.filePath(QStringLiteral("brimvel.yar"));
        QFile::copy(ownRulesFile(), own);
        output = dir.filePath(QStringLiteral("support/signatures.yarc"));
    }

    SignatureRules rules(std::shared_ptr<ToolRunning> runner = std::make_shared<ProcessToolRunner>()) const
    {
        return SignatureRules(appleRoot, own, output, YaraEngine(realHelper(), std::move(runner)));
    }

    void writeApple(const QByteArray& yara, const QByteArray& scripts)
    {
        FixtureFiles::write(appleRoot + QStringLiteral("/XProtect.yara"), yara);
        FixtureFiles::write(appleRoot + QStringLiteral("/XPScripts.yr"), scripts);
    }

    QTemporaryDir dir;
    QString appleRoot;
    QString own;
    QString output;
};

TEST_F(SignatureRulesTest, CompilesOurOwnRulesWithTheRealHelper)
{
    const std::optional<CompiledRules> compiled = QCoro::waitFor(rules().prepare(std::nullopt));
    ASSERT_TRUE(compiled);
    EXPECT_EQ(compiled->url, output);
    EXPECT_EQ(compiled->key.size(), 64);
    EXPECT_EQ(compiled->brimvelVersion, QStringLiteral("2026.12.1"));
    EXPECT_FALSE(compiled->appleVersion);
    EXPECT_TRUE(compiled->failed.isEmpty());
    EXPECT_TRUE(QFileInfo(output).isFile());
    // No temporary file or private copy is left behind.
    EXPECT_EQ(QDir(QFileInfo(output).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("signatures.yarc")});
}

// The compiled rules live in the home, whose name need not be UTF-8: they are compiled
// into that very folder, and no folder of another name is made beside it.
TEST_F(SignatureRulesTest, CompilesIntoAFolderWhoseNameIsNotUtf8)
{
    const QByteArray folder = QFile::encodeName(dir.path()) + "/support-\xff\xfe";
    output = PathBytes::text(folder + "/signatures.yarc");
    const std::optional<CompiledRules> compiled = QCoro::waitFor(rules().prepare(std::nullopt));
    ASSERT_TRUE(compiled);
    EXPECT_EQ(compiled->url, output);
    EXPECT_TRUE(PathStat::lookup(output, false).has_value());
    // The private copies and the compiler's own file are gone; nothing was made elsewhere.
    EXPECT_EQ(FixtureFiles::namesIn(QFile::encodeName(dir.path())),
              (QList<QByteArray>{"XProtect.bundle", "brimvel.yar", "support-\xff\xfe"}));
    EXPECT_EQ(FixtureFiles::namesIn(folder), QList<QByteArray>{"signatures.yarc"});
    // Given a UTF-8 name, so that the temporary folder can go whole.
    EXPECT_EQ(std::rename(folder.constData(), (QFile::encodeName(dir.path()) + "/support").constData()), 0);
}

TEST_F(SignatureRulesTest, ABrokenOwnFileIsLeftOutAndAppleFilesStay)
{
    FixtureFiles::write(own, "// version: 9\nrule Broken { condition: nonsense( }\n");
    writeApple("rule A { strings: $a = \"apple-a\" condition: $a }\n", "rule B { condition: false }\n");
    auto runner = std::make_shared<ProcessToolRunner>();
    const std::optional<CompiledRules> compiled = QCoro::waitFor(rules(runner).prepare(std::nullopt));
    ASSERT_TRUE(compiled);
    EXPECT_EQ(compiled->failed, QStringList{QStringLiteral("brimvel")});
    EXPECT_FALSE(compiled->brimvelVersion);
    EXPECT_EQ(compiled->appleVersion, QStringLiteral("5287"));
    EXPECT_TRUE(QFileInfo(output).isFile());
}

TEST_F(SignatureRulesTest, ReusesMatchingRulesAndRecompilesWhenTheFileIsMissing)
{
    const std::optional<CompiledRules> first = QCoro::waitFor(rules().prepare(std::nullopt));
    ASSERT_TRUE(first);
    auto counting = std::make_shared<FakeToolRunner>();
    auto real = std::make_shared<ProcessToolRunner>();
    counting->answer = [real](const FakeToolRunner::Call& call) {
        return ProcessToolRunner::runBlocking(call.executable, call.arguments, call.input, call.timeLimit);
    };
    EXPECT_EQ(QCoro::waitFor(rules(counting).prepare(first)), first);
    ASSERT_EQ(counting->calls.size(), 1);  // the version only
    QFile::remove(output);
    EXPECT_EQ(QCoro::waitFor(rules(counting).prepare(first)), first);
    EXPECT_EQ(counting->calls.size(), 3);
    EXPECT_TRUE(QFileInfo(output).isFile());
}

TEST_F(SignatureRulesTest, TheKeyFollowsEveryFileAndTheVersion)
{
    const SignatureRules signatureRules = rules();
    const std::optional<QString> key = signatureRules.key(QStringLiteral("v1"));
    ASSERT_TRUE(key);
    EXPECT_EQ(signatureRules.key(QStringLiteral("v1")), key);
    EXPECT_NE(signatureRules.key(QStringLiteral("v2")), key);
    writeApple("rule A { condition: false }\n", "rule B { condition: false }\n");
    const std::optional<QString> withApple = signatureRules.key(QStringLiteral("v1"));
    EXPECT_NE(withApple, key);
    FixtureFiles::write(appleRoot + QStringLiteral("/XPScripts.yr"), "rule B { condition: true }\n");
    EXPECT_NE(signatureRules.key(QStringLiteral("v1")), withApple);
    EXPECT_EQ(signatureRules.sources().size(), 3);
    EXPECT_EQ(signatureRules.sources()[1].ruleNamespace, QStringLiteral("apple"));
}

TEST_F(SignatureRulesTest, NoHelperMeansNoRules)
{
    const SignatureRules missing(appleRoot, own, output,
                                 YaraEngine(QStringLiteral("/nonexistent/yr"), std::make_shared<ProcessToolRunner>()));
    EXPECT_FALSE(QCoro::waitFor(missing.prepare(std::nullopt)));
}

TEST_F(SignatureRulesTest, ACompileThatWritesNothingFails)
{
    auto runner = std::make_shared<FakeToolRunner>();
    runner->answer = [](const FakeToolRunner::Call& call) {
        return call.arguments.value(0) == QLatin1String("--version") ? ToolResult{0, "yr 1\n", {}} : ToolResult{0, {}, {}};
    };
    EXPECT_FALSE(QCoro::waitFor(rules(runner).prepare(std::nullopt)));
    // The compile command names a private copy of the rules, not the original file.
    ASSERT_GE(runner->calls.size(), 2);
    EXPECT_EQ(runner->calls[1].arguments.mid(0, 2), (QStringList{"compile", "-w"}));
    EXPECT_TRUE(runner->calls[1].arguments[2].startsWith(QLatin1String("brimvel:")));
    EXPECT_NE(runner->calls[1].arguments[2], QStringLiteral("brimvel:") + own);
}

} // namespace
