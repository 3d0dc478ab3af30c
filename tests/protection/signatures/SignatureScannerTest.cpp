#include "protection/signatures/SignatureScanner.h"

#include "SignatureTestSupport.h"
#include "platform/ProcessToolRunner.h"
#include "support/FixtureFiles.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoroTask>

#include <gtest/gtest.h>

namespace {

const QByteArray machO("\xCF\xFA\xED\xFE\x07\x00\x00\x01", 8);

// Runs the real helper and counts the runs; `beforeScan` may change files first.
class CountingRunner : public ToolRunning {
public:
    int scans = 0;
    std::function<void()> beforeScan;
    QCoro::Task<ToolResult> run(QString executable, QStringList arguments, QByteArray input, double timeLimit) override
    {
        if (arguments.value(0) == QLatin1String("scan")) {
            ++scans;
            if (beforeScan)
                beforeScan();
        }
        co_return ProcessToolRunner::runBlocking(executable, arguments, input, timeLimit);
    }
};

class SignatureScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("Downloads"));
        QDir().mkpath(root);
        rules.url = dir.filePath(QStringLiteral("rules.yarc"));
        rules.key = QStringLiteral("k1");
        const ToolResult compiled = ProcessToolRunner::runBlocking(
            realHelper(),
            {QStringLiteral("compile"), QStringLiteral("-w"), QStringLiteral("brimvel:") + ownRulesFile(),
             QStringLiteral("-o"), rules.url},
            {}, 60);
        ASSERT_EQ(compiled.status, 0);
        cache = std::make_shared<SignatureScanCache>(dir.filePath(QStringLiteral("signature-cache.json")));
    }

    QString file(const QString& relative, const QByteArray& bytes)
    {
        const QString path = root + u'/' + relative;
        EXPECT_TRUE(FixtureFiles::write(path, bytes));
        return path;
    }

    SignatureScanner scanner(QStringList whitelist = {}) const
    {
        return SignatureScanner(YaraEngine(realHelper(), runner), cache, std::move(whitelist));
    }

    FileCheck check(const QStringList& paths, const SignatureScanner& with)
    {
        return QCoro::waitFor(with.check(paths, rules, [](const QString&) { return FileOrigin::downloads(); }));
    }

    QTemporaryDir dir;
    QString root;
    CompiledRules rules;
    std::shared_ptr<SignatureScanCache> cache;
    std::shared_ptr<CountingRunner> runner = std::make_shared<CountingRunner>();
};

TEST_F(SignatureScannerTest, CandidatesAreProgramsOutsidePackagesAndProtectedFolders)
{
    const QString program = file(QStringLiteral("tool"), machO + "rest");
    const QString script = file(QStringLiteral("sub/.hidden.sh"), "#!/bin/sh\n");
    file(QStringLiteral("notes.txt"), "hello");
    const QString big = file(QStringLiteral("big"), machO);
    QFile(big).resize(200LL * 1024 * 1024);
    const QString inApp = file(QStringLiteral("X.APP/Contents/MacOS/x"), machO);
    const QString inResources = file(QStringLiteral("X.APP/Contents/Resources/deep/y.sh"), "#!/bin/sh\n");
    file(QStringLiteral("X.APP/Contents/Frameworks/F.framework/f"), machO);
    file(QStringLiteral("X.APP/Contents/z"), machO);
    file(QStringLiteral("Lib.framework/lib"), machO);
    file(QStringLiteral("Plug.component/plug"), machO);
    file(QStringLiteral("kept/secret"), machO);
    QFile::link(program, root + QStringLiteral("/link-to-tool"));

    const SignatureCandidates found = scanner({root + QStringLiteral("/kept/")}).candidates(root);
    QStringList files = found.files;
    files.sort();
    QStringList expected{program, script, inApp, inResources};
    expected.sort();
    EXPECT_EQ(files, expected);
    EXPECT_TRUE(found.unreadable.isEmpty());
    EXPECT_TRUE(scanner().candidates(root + QStringLiteral("/Lib.framework")).files.isEmpty());
    EXPECT_TRUE(scanner({root}).candidates(root).files.isEmpty());
    EXPECT_TRUE(scanner().candidates(root + QStringLiteral("/link-to-tool")).files.isEmpty());
    EXPECT_EQ(check({big}, scanner()).skipped, QStringList{big});
}

// The protected items as the user stored them; "@" stands for the scanned folder.
struct ProtectedCase {
    const char* label;
    QStringList entries;
    bool protectsTheProgram;
};

void PrintTo(const ProtectedCase& c, std::ostream* os)
{
    *os << c.label;
}

class SignatureScannerProtection : public SignatureScannerTest, public ::testing::WithParamInterface<ProtectedCase> {};

// The scanner honours the protected items by the one rule every scan of real files
// follows: "/" covers everything, and an empty or relative entry covers nothing, even
// where the working folder would give it a meaning.
TEST_P(SignatureScannerProtection, FollowsTheSharedProtectedItemsRule)
{
    const QString program = file(QStringLiteral("tool"), machO + "rest");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));  // "Downloads" would name the scanned folder
    QStringList entries;
    for (const QString& entry : GetParam().entries)
        entries.append(QString(entry).replace(u'@', root));
    const SignatureScanner protecting = scanner(entries);
    const SignatureCandidates found = protecting.candidates(root);
    const FileCheck checked = check({program}, protecting);
    QDir::setCurrent(previous);

    if (GetParam().protectsTheProgram) {
        EXPECT_TRUE(found.files.isEmpty());
        EXPECT_EQ(checked.skipped, QStringList{program});
        EXPECT_TRUE(checked.clean.isEmpty());
    } else {
        EXPECT_EQ(found.files, QStringList{program});
        EXPECT_TRUE(checked.skipped.isEmpty());
        EXPECT_EQ(checked.clean, QStringList{program});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureScannerProtection,
    ::testing::Values(ProtectedCase{"the scanned folder", {"@"}, true},
                      ProtectedCase{"the scanned folder with a trailing slash", {"@/"}, true},
                      ProtectedCase{"the root covers everything", {"/"}, true},
                      ProtectedCase{"an empty entry covers nothing", {""}, false},
                      ProtectedCase{"a relative entry covers nothing", {"Downloads"}, false},
                      ProtectedCase{"a relative entry with a dot covers nothing", {"./Downloads/tool"}, false},
                      ProtectedCase{"a sibling sharing the prefix covers nothing", {"@-old"}, false}));

// A malicious program whose name is not UTF-8, beside a harmless script named as that
// name reads once decoded (a replacement character in place of the bad byte): the
// malicious file itself is scanned and found, and the look-alike is clean.
TEST_F(SignatureScannerTest, ANameThatIsNotUtf8IsScannedItselfNotItsLookAlike)
{
    const QByteArray folder = QFile::encodeName(root);
    ASSERT_TRUE(FixtureFiles::writeBytes(folder + "/evil\xff.sh", "#!/bin/sh\necho " + testMarker() + "\n"));
    ASSERT_TRUE(FixtureFiles::writeBytes(folder + "/evil\xef\xbf\xbd.sh", "#!/bin/sh\necho harmless\n"));
    const QString lookAlike = root + QStringLiteral("/evil\uFFFD.sh");

    const SignatureCandidates found = scanner().candidates(root);
    ASSERT_EQ(found.files.size(), 2);
    const FileCheck result = check(found.files, scanner());

    ASSERT_EQ(result.findings.size(), 1);
    const auto* source = result.findings[0].source().as<ProtectionSource::File>();
    ASSERT_TRUE(source);
    EXPECT_NE(source->path, lookAlike);
    EXPECT_EQ(result.findings[0].rules(), QList<ProtectionRule>{ProtectionRule::d7});
    EXPECT_EQ(result.clean, QStringList{lookAlike});
}

TEST_F(SignatureScannerTest, AnUnlistableRootIsReported)
{
    const QString closed = root + QStringLiteral("/closed");
    file(QStringLiteral("closed/tool"), machO);
    FixtureFiles::setMode(closed, 0);
    SignatureCandidates found;
    {
        FixtureFiles::NoAccessOverride asUser;
        found = scanner().candidates(closed);
    }
    FixtureFiles::setMode(closed, 0755);
    EXPECT_EQ(found.unreadable, QStringList{closed});
    EXPECT_TRUE(found.files.isEmpty());
}

TEST_F(SignatureScannerTest, FindsMatchesCachesResultsAndSortsEveryPath)
{
    const QString marked = file(QStringLiteral("marked.sh"), "#!/bin/sh\necho " + testMarker() + "\n");
    const QString clean = file(QStringLiteral("clean"), machO + "plain");
    const QString text = file(QStringLiteral("text.txt"), "just text");
    const QString missing = root + QStringLiteral("/missing");
    const QString link = root + QStringLiteral("/link");
    QFile::link(marked, link);

    const FileCheck first = check({marked, clean, clean, text, missing, link}, scanner());
    EXPECT_EQ(runner->scans, 1);
    ASSERT_EQ(first.findings.size(), 1);
    const ProtectionFinding& finding = first.findings[0];
    EXPECT_EQ(finding.level(), ProtectionLevel::dangerous);
    EXPECT_EQ(finding.rules(), QList<ProtectionRule>{ProtectionRule::d7});
    const auto* source = finding.source().as<ProtectionSource::File>();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->path, marked);
    EXPECT_EQ(source->origin, FileOrigin::downloads());
    EXPECT_EQ(source->matches.value(0).identifier, QStringLiteral("Brimvel_Test_File"));
    EXPECT_EQ(finding.contentHash(), source->sha256);
    EXPECT_EQ(first.clean, QStringList{clean});
    EXPECT_EQ(first.skipped, QStringList{text});
    EXPECT_EQ(first.gone, (QStringList{missing, link}));
    EXPECT_FALSE(first.runFailed);

    // Every answer now comes from the cache: no helper run.
    const FileCheck second = check({marked, clean}, scanner());
    EXPECT_EQ(runner->scans, 1);
    EXPECT_EQ(second.findings, first.findings);
    EXPECT_EQ(second.clean, QStringList{clean});

    // Under other rules the files are scanned again.
    rules.key = QStringLiteral("k2");
    check({clean}, scanner());
    EXPECT_EQ(runner->scans, 2);
}

TEST_F(SignatureScannerTest, AFileRewrittenDuringTheScanIsNeitherCachedNorListed)
{
    const QString changing = file(QStringLiteral("changing"), machO + "one");
    const QString marked = file(QStringLiteral("marked.sh"), "#!/bin/sh\necho " + testMarker() + "\n");
    QString firstDigest = *SignatureScanner::defaultSha256(marked);
    runner->beforeScan = [&] {
        FixtureFiles::write(changing, machO + "two");
        FixtureFiles::write(marked, "#!/bin/sh\necho " + testMarker() + " again\n");
    };
    const FileCheck result = check({changing, marked}, scanner());
    EXPECT_TRUE(result.clean.isEmpty());
    EXPECT_TRUE(result.notScanned.isEmpty());
    ASSERT_EQ(result.findings.size(), 1);
    EXPECT_EQ(result.findings[0].contentHash(), firstDigest);
    EXPECT_EQ(cache->checkedCount(rules.key), 0);
}

TEST_F(SignatureScannerTest, TimeOutsBecomeUnscannableFindingsAndFailedRunsAreNotScanned)
{
    const QString slow = file(QStringLiteral("slow"), machO + "a");
    const QString other = file(QStringLiteral("other"), machO + "b");
    auto fake = std::make_shared<FakeToolRunner>();
    fake->answer = [&](const FakeToolRunner::Call&) {
        return ToolResult{0, {}, "error: scanning \"" + slow.toUtf8() + "\": timeout\n"};
    };
    const SignatureScanner withFake(YaraEngine(realHelper(), fake), cache, {});
    const FileCheck timedOut = check({slow}, withFake);
    ASSERT_EQ(timedOut.findings.size(), 1);
    EXPECT_EQ(timedOut.findings[0].rules(), QList<ProtectionRule>{ProtectionRule::unscannable});
    EXPECT_EQ(timedOut.findings[0].level(), ProtectionLevel::suspicious);
    EXPECT_EQ(cache->checkedCount(rules.key), 0);  // tried again next time

    fake->answer = [](const FakeToolRunner::Call&) { return ToolResult{1, {}, {}}; };
    const FileCheck failed = check({slow, other}, withFake);
    EXPECT_TRUE(failed.runFailed);
    EXPECT_EQ(failed.notScanned, (QStringList{slow, other}));
}

} // namespace
