/*
 * Checks YaraEngine from two sides. The fixture tests run the real helper on files in a temporary
 * folder, while the plain tests mostly script a FakeToolRunner or pass fixed text straight to the
 * static parsing functions. A scan sorts its paths into matches, digests, failed, unscannable and
 * runFailed, and the tests compare those groups. The fake runner records its calls, so batching
 * and retries are checked through the exact input of each run. QCoro::waitFor turns the engine's
 * asynchronous tasks into plain results.
 */
#include "protection/signatures/YaraEngine.h"

#include "SignatureTestSupport.h"
#include "platform/PathBytes.h"
#include "platform/ProcessToolRunner.h"
#include "protection/signatures/SignatureRules.h"
#include "shared/FileHasher.h"
#include "support/FixtureFiles.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QCoroTask>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so every test here has its own folder, compiled
// rules and engine, and nothing carries over between them.
class YaraEngineRealHelperTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test scans with rules that
    // failed to compile.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString rules = dir.filePath(QStringLiteral("rules.yarc"));
        // The "brimvel:" prefix puts the rules in the namespace that the scan test later expects
        // in ruleNamespace.
        const ToolResult compiled = ProcessToolRunner::runBlocking(
            realHelper(),
            {QStringLiteral("compile"), QStringLiteral("-w"), QStringLiteral("brimvel:") + ownRulesFile(),
             QStringLiteral("-o"), rules},
            {}, 60);
        ASSERT_EQ(compiled.status, 0) << compiled.stderr.toStdString();
        compiledRules = rules;
    }

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
        // function that returns a QString.
        EXPECT_TRUE(FixtureFiles::write(path, bytes));
        return path;
    }

    // Removes the folder and everything in it when the fixture is destroyed, so the paths handed
    // out by file() are good only within one test.
    QTemporaryDir dir;
    QString compiledRules;
    YaraEngine engine{realHelper(), std::make_shared<ProcessToolRunner>()};
};

TEST_F(YaraEngineRealHelperTest, ReportsItsVersion)
{
    const std::optional<QString> version = QCoro::waitFor(engine.version());
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->startsWith(QLatin1String("brimvel-yr ")));
}

TEST_F(YaraEngineRealHelperTest, SortsMatchesCleanFilesVanishedFilesAndPipes)
{
    const QString marked = file(QStringLiteral("marked.sh"), "#!/bin/sh\necho " + testMarker() + "\n");
    const QString clean = file(QStringLiteral("clean.sh"), "#!/bin/sh\necho hello\n");
    const QString large = file(QStringLiteral("large"), QByteArray(3 << 20, 'z'));
    // Only the path is made, never the file, so the helper meets a name that is not there.
    const QString vanished = dir.filePath(QStringLiteral("vanished"));
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    // Nothing ever writes to this pipe, so a plain open for reading would wait forever. The timer
    // below would show that.
    ASSERT_TRUE(FixtureFiles::makeFifo(pipe));
    // Paths reach the helper one per line, so a name with a line break cannot be passed on. It is
    // expected in unscannable, not in failed.
    const QString broken = dir.filePath(QStringLiteral("two\nlines"));

    QElapsedTimer timer;
    timer.start();
    const ScanOutcome outcome =
        QCoro::waitFor(engine.scan({marked, clean, vanished, pipe, broken, large}, compiledRules));
    EXPECT_LT(timer.elapsed(), 20000) << "a pipe in the list must not block the helper";

    // One entry although three files were readable: clean and large matched no rule and must not
    // appear with an empty list.
    ASSERT_EQ(outcome.matches.size(), 1);
    const QList<SignatureMatch> matches = outcome.matches.value(marked);
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches[0].ruleNamespace, QStringLiteral("brimvel"));
    EXPECT_EQ(matches[0].identifier, QStringLiteral("Brimvel_Test_File"));
    EXPECT_EQ(matches[0].family, QStringLiteral("Brimvel test file"));
    EXPECT_TRUE(matches[0].description.has_value());
    // The comparison includes order: the failed paths come in the order they were given to scan().
    EXPECT_EQ(outcome.failed, (QStringList{vanished, pipe}));
    EXPECT_EQ(outcome.unscannable, QStringList{broken});
    EXPECT_TRUE(outcome.runFailed.isEmpty());
    // The helper names the digest of what it scanned, for clean files too.
    EXPECT_EQ(outcome.digests.value(clean), FileHasher::fullDigest(clean));
    EXPECT_EQ(outcome.digests.value(marked), FileHasher::fullDigest(marked));
    EXPECT_EQ(outcome.digests.value(large), FileHasher::fullDigest(large));
    EXPECT_FALSE(outcome.digests.contains(vanished));
}

TEST_F(YaraEngineRealHelperTest, HelperReportsATimeOutPerFileAndStillExitsZero)
{
    // A rule whose condition takes far longer than one second on a megabyte of data.
    const QString slowSource = file(QStringLiteral("slow.yar"),
                                    "rule Slow { condition: for all i in (0..filesize) : "
                                    "(for all j in (0..filesize) : (uint8(i) != uint8(j) + 1)) }\n");
    const QString slowRules = dir.filePath(QStringLiteral("slow.yarc"));
    ASSERT_EQ(ProcessToolRunner::runBlocking(realHelper(),
                                             {QStringLiteral("compile"), QStringLiteral("-w"),
                                              QStringLiteral("brimvel:") + slowSource, QStringLiteral("-o"), slowRules},
                                             {}, 60)
                  .status,
              0);
    // The quote in the name checks that fileErrors() still recognises a path that needs escaping
    // inside a quoted error line. The size, 1 << 20, is 1,048,576 bytes.
    const QString big = file(QStringLiteral("quote\"d"), QByteArray(1 << 20, 'a'));
    QStringList arguments = YaraEngine::scanArguments(slowRules);
    // Shortens the time limit from 10 to 1 so the slow rule runs into it quickly. This relies on
    // scanArguments() containing "10" as an argument of its own; otherwise indexOf() gives -1,
    // which is no valid index.
    arguments[arguments.indexOf(QStringLiteral("10"))] = QStringLiteral("1");
    const ToolResult result = ProcessToolRunner::runBlocking(realHelper(), arguments, big.toUtf8(), 60);
    EXPECT_EQ(result.status, 0);
    // The exit status is zero even though the file timed out, so the error text is the only place
    // where the test can learn of it.
    const auto [failed, timedOut] = YaraEngine::fileErrors(result.stderr, {big});
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(timedOut, QStringList{big}) << result.stderr.toStdString();
}

// Names that are not UTF-8, beside a look-alike: the helper is handed each name's bytes
// and writes a line of valid JSON for every one, with the bytes to tell them apart; a
// file it cannot read is named in its error line by the bytes too.
TEST_F(YaraEngineRealHelperTest, NamesThatAreNotUtf8AreScannedAndReportedAsThemselves)
{
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_TRUE(FixtureFiles::writeBytes(folder + "/evil\xff.sh", "#!/bin/sh\necho " + testMarker() + "\n"));
    // The bytes ef bf bd are UTF-8 for U+FFFD, the character a decoder puts in place of an invalid
    // byte. Decoding "evil\xff.sh" with loss therefore gives exactly this file's name. The
    // contents differ, so confusing the two would show in both the matches and the digests.
    ASSERT_TRUE(FixtureFiles::writeBytes(folder + "/evil\xef\xbf\xbd.sh", "#!/bin/sh\necho harmless\n"));
    const QString evil = PathBytes::text(folder + "/evil\xff.sh");
    const QString lookAlike = dir.filePath(QStringLiteral("evil\uFFFD.sh"));
    // This file is never created; its name checks that an error line can also be traced back to a
    // path that is not UTF-8.
    const QString missing = PathBytes::text(folder + "/gone\xfe");

    const ScanOutcome outcome = QCoro::waitFor(engine.scan({evil, lookAlike, missing}, compiledRules));

    EXPECT_EQ(outcome.matches.keys(), QStringList{evil});
    EXPECT_EQ(outcome.digests.value(evil), FileHasher::fullDigest(evil));
    EXPECT_EQ(outcome.digests.value(lookAlike), FileHasher::fullDigest(lookAlike));
    EXPECT_NE(outcome.digests.value(evil), outcome.digests.value(lookAlike));
    EXPECT_EQ(outcome.failed, QStringList{missing});

    // Every line the helper wrote is JSON, and a name that is not UTF-8 comes with its bytes.
    const ToolResult raw = ProcessToolRunner::runBlocking(realHelper(), YaraEngine::scanArguments(compiledRules),
                                                          folder + "/evil\xff.sh", 60);
    const QList<QByteArray> lines = raw.stdout.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(lines[0], &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[0].toStdString();
    // The readable path is the lossy one and equals the look-alike's name, so "path_base64" alone
    // tells which file was meant.
    EXPECT_EQ(object.value(QStringLiteral("path")).toString(), QString::fromUtf8(folder + "/evil\xef\xbf\xbd.sh"));
    EXPECT_EQ(QByteArray::fromBase64(object.value(QStringLiteral("path_base64")).toString().toLatin1()),
              folder + "/evil\xff.sh");
}

// A valid UTF-8 name is written exactly as the yr tool writes it: "path" alone.
TEST_F(YaraEngineRealHelperTest, AValidNameKeepsTheUsualLine)
{
    const QString clean = file(QStringLiteral("caf\u00e9.sh"), "#!/bin/sh\necho hello\n");
    const ToolResult raw =
        ProcessToolRunner::runBlocking(realHelper(), YaraEngine::scanArguments(compiledRules), clean.toUtf8(), 60);
    // The whole output is compared byte for byte, so an extra field such as "path_base64", another
    // key order or a second line would fail.
    EXPECT_EQ(raw.stdout, "{\"path\":\"" + clean.toUtf8() + "\",\"sha256\":\"" + FileHasher::fullDigest(clean)->toLatin1()
                              + "\",\"rules\":[]}\n");
}

TEST(YaraEngineTest, AnEmptyListRunsNothing)
{
    auto runner = std::make_shared<FakeToolRunner>();
    const ScanOutcome outcome = QCoro::waitFor(YaraEngine(QStringLiteral("/yr"), runner).scan({}, QStringLiteral("/r")));
    EXPECT_EQ(outcome, ScanOutcome{});
    EXPECT_TRUE(runner->calls.isEmpty());
}

TEST(YaraEngineTest, CutsLongListsIntoRunsOfFiveHundred)
{
    auto runner = std::make_shared<FakeToolRunner>();
    // Every run exits with 0 and no output, so no retry adds to the number of calls counted below.
    runner->answer = [](const FakeToolRunner::Call&) { return ToolResult{0, {}, {}}; };
    QStringList paths;
    // 1001 paths make runs of 500, 500 and 1, which shows both the full size and the remainder.
    for (int i = 0; i < 1001; ++i)
        paths.append(QStringLiteral("/f%1").arg(i));
    QCoro::waitFor(YaraEngine(QStringLiteral("/yr"), runner).scan(paths, QStringLiteral("/r.yarc")));
    ASSERT_EQ(runner->calls.size(), 3);
    // 499 line breaks separate 500 paths; the last path has none after it.
    EXPECT_EQ(runner->calls[0].input.count('\n'), 499);
    EXPECT_EQ(runner->calls[2].input, QByteArrayLiteral("/f1000"));
    EXPECT_EQ(runner->calls[0].arguments, YaraEngine::scanArguments(QStringLiteral("/r.yarc")));
    EXPECT_EQ(runner->calls[0].timeLimit, 300);
}

TEST(YaraEngineTest, AKilledRunIsRetriedInHalvesWithoutTheMatchedPaths)
{
    auto runner = std::make_shared<FakeToolRunner>();
    // The first run is killed, which the missing status stands for, after it reported /b. That
    // leaves /a, /c and /d, which are split into /a with /c, then /d alone. Both of those runs
    // fall through to the last return and exit with 0, so three calls are made in all.
    runner->answer = [](const FakeToolRunner::Call& call) {
        if (call.input == "/a\n/b\n/c\n/d")  // killed after reporting /b
            return ToolResult{std::nullopt,
                              R"({"path":"/b","rules":[{"identifier":"R","namespace":"brimvel"}]})" "\n", {}};
        if (call.input == "/c")
            return ToolResult{std::nullopt, {}, {}};
        return ToolResult{0, {}, {}};
    };
    const ScanOutcome outcome =
        QCoro::waitFor(YaraEngine(QStringLiteral("/yr"), runner).scan({"/a", "/b", "/c", "/d"}, QStringLiteral("/r")));
    ASSERT_EQ(runner->calls.size(), 3);
    EXPECT_EQ(runner->calls[1].input, QByteArrayLiteral("/a\n/c"));
    EXPECT_EQ(runner->calls[2].input, QByteArrayLiteral("/d"));
    // The match comes from the output of the killed run, so what a run reported before it died
    // must be kept.
    EXPECT_TRUE(outcome.matches.contains(QStringLiteral("/b")));
    EXPECT_TRUE(outcome.unscannable.isEmpty());  // /a and /c ran again as a pair, which exited 0
}

TEST(YaraEngineTest, AKilledSinglePathIsUnscannableAndNonZeroExitIsRunFailed)
{
    auto runner = std::make_shared<FakeToolRunner>();
    runner->answer = [](const FakeToolRunner::Call& call) {
        if (call.input == "/slow")
            return ToolResult{std::nullopt, {}, {}};
        // Status 2 means the run ended by itself with an error, unlike the missing status above,
        // which means it was killed.
        return ToolResult{2, {}, "error: can not load the compiled rules\n"};
    };
    YaraEngine engine(QStringLiteral("/yr"), runner);
    // A single path cannot be halved any further, so a killed run ends the search and blames that
    // path.
    EXPECT_EQ(QCoro::waitFor(engine.scan({"/slow"}, QStringLiteral("/r"))).unscannable, QStringList{"/slow"});
    // An error exit says nothing about one particular file, so both paths of the run are listed in
    // runFailed.
    EXPECT_EQ(QCoro::waitFor(engine.scan({"/x", "/y"}, QStringLiteral("/r"))).runFailed, (QStringList{"/x", "/y"}));
}

TEST(YaraEngineTest, ParseTakesTheFirstFamilyAndOnlyTextMetadata)
{
    const QByteArray output =
        R"({"path":"/p","rules":[{"identifier":"R","namespace":"brimvel","meta":[["family","A"],["family","B"],["description",5]]}]})"
        "\n"
        R"({"path":"/empty","rules":[]})"
        "\nnot json\n"
        R"({"path":"/q","rules":[{"identifier":"S"}]})"
        "\n";
    const auto parsed = YaraEngine::parse(output);
    // Only /p is left: /empty has no rules, the text line is not JSON, and the rule for /q has no
    // namespace.
    ASSERT_EQ(parsed.size(), 1);
    const SignatureMatch match = parsed.value(QStringLiteral("/p")).value(0);
    EXPECT_EQ(match.family, QStringLiteral("A"));
    // The description is the number 5, not text, so it is left absent instead of being turned into
    // "5".
    EXPECT_FALSE(match.description.has_value());
}

// The bytes in "path_base64" name the file; a line whose bytes are not base64 names none.
TEST(YaraEngineTest, ParseReadsThePathFromItsBytesWhenGiven)
{
    // "L2H/" is base64 for the three bytes of "/a\xff", the name expected below. In the second
    // line the space and the exclamation mark are not base64 characters, and the line is dropped:
    // its plain "path" of /b is not used instead.
    const QByteArray output =
        R"({"path":"/a\ufffd","path_base64":"L2H/","sha256":"0000000000000000000000000000000000000000000000000000000000000000","rules":[{"identifier":"R","namespace":"brimvel","meta":[["family","\ufffd"]]}]})"
        "\n"
        R"({"path":"/b","path_base64":"not base64!","rules":[{"identifier":"R","namespace":"brimvel"}]})"
        "\n";
    const auto parsed = YaraEngine::parse(output);
    const QString named = PathBytes::text("/a\xff");
    EXPECT_EQ(parsed.keys(), QStringList{named});
    // digests() must name files just as parse() does, or a digest could not be looked up by the
    // path of its match.
    EXPECT_EQ(YaraEngine::digests(output).keys(), QStringList{named});
}

// Both flags are false when the line must not be counted against any listed path.
struct ErrorLineCase {
    const char* name;
    const char* line;
    bool failed;
    bool timedOut;
};

class FileErrorsTest : public ::testing::TestWithParam<ErrorLineCase> {};

TEST_P(FileErrorsTest, SortsErrorLinesByPath)
{
    // The name holds a quote and a backslash. Lines with double quotes write it escaped, as
    // /x/a\"b\\c, while the line with backticks has it unescaped; both must lead to this path.
    const QString path = QStringLiteral("/x/a\"b\\c");
    // No line mentions /other, so its absence from both results shows that an error is not spread
    // over the whole list.
    const auto [failed, timedOut] = YaraEngine::fileErrors(GetParam().line, {path, QStringLiteral("/other")});
    EXPECT_EQ(failed, GetParam().failed ? QStringList{path} : QStringList{});
    EXPECT_EQ(timedOut, GetParam().timedOut ? QStringList{path} : QStringList{});
}

// The reason after the path decides the group: "timeout" goes to timedOut, other reasons to
// failed. The look-alike has one extra byte, ff, and so must match no path, and a line that starts
// with "warning:" is passed over even though it mentions a timeout.
INSTANTIATE_TEST_SUITE_P(
    Lines, FileErrorsTest,
    ::testing::Values(ErrorLineCase{"QuotedTimeout", "error: scanning \"/x/a\\\"b\\\\c\": timeout\n", false, true},
                      ErrorLineCase{"LookAlikeIsNotThePath", "error: scanning \"/x/a\\\"b\\\\c\xff\": timeout\n", false, false},
                      ErrorLineCase{"QuotedOther", "error: scanning \"/x/a\\\"b\\\\c\": Permission denied\n", true, false},
                      ErrorLineCase{"Backticks", "error: can not scan `/x/a\"b\\c`: io error\n", true, false},
                      ErrorLineCase{"NotAnErrorLine", "warning: \"/x/a\\\"b\\\\c\": timeout\n", false, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(YaraEngineTest, VersionIsAbsentForAnEmptyTextOrAFailedRun)
{
    auto runner = std::make_shared<FakeToolRunner>();
    // The engine and the test share one runner, so replacing its answer below changes what the
    // same engine gets on its next call.
    YaraEngine engine(QStringLiteral("/yr"), runner);
    runner->answer = [](const FakeToolRunner::Call&) { return ToolResult{0, "\n", {}}; };
    EXPECT_FALSE(QCoro::waitFor(engine.version()));
    // Here the text would do as a version, but the status is 1; in the case before, the status was
    // 0 but the text was blank. A version needs both.
    runner->answer = [](const FakeToolRunner::Call&) { return ToolResult{1, "yr 1.0\n", {}}; };
    EXPECT_FALSE(QCoro::waitFor(engine.version()));
    // A missing helper cannot be launched.
    EXPECT_FALSE(QCoro::waitFor(YaraEngine(QStringLiteral("/nonexistent/yr"), std::make_shared<ProcessToolRunner>()).version()));
}

} // namespace
