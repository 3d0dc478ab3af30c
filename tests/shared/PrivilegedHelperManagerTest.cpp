#include "shared/RunnerPrinters.h"
#include "shared/PrivilegedHelperManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <ostream>

#include <gtest/gtest.h>

namespace {

// A runner whose elevator runs the script with plain bash as the current user (or fakes
// a refusal), in a temporary folder of its own, and remembers the script paths it saw.
class BatchFixture : public testing::Test {
protected:
    PrivilegedHelperManager makeManager(std::function<PrivilegedBatch::Elevation(const QString&)> elevate)
    {
        return PrivilegedHelperManager(PrivilegedHelperManager::Deps{
            [this, elevate](const QString& path) {
                scriptPaths << path;
                return elevate(path);
            },
            [this] { return temp.path(); }});
    }

    static PrivilegedBatch::Elevation plainBash(const QString& path)
    {
        return {QStringLiteral("/bin/bash"), {path}, 126};
    }

    static std::function<PrivilegedBatch::Elevation(const QString&)> refusing(const QString& script)
    {
        return [script](const QString&) {
            return PrivilegedBatch::Elevation{QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, 126};
        };
    }

    void expectNothingLeft()
    {
        for (const QString& path : scriptPaths) {
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).path())) << path.toStdString();
        }
        EXPECT_TRUE(QDir(temp.path()).isEmpty());
    }

    QTemporaryDir temp;
    QStringList scriptPaths;
};

TEST_F(BatchFixture, RunsEveryCommandAndGivesOneResultEach)
{
    auto manager = makeManager(plainBash);
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands(
        {QStringLiteral("echo first"), QStringLiteral("false"), QStringLiteral("printf 'x\\n' >&2; (exit 42)"),
         QStringLiteral("printf '  spaced out  \\n\\n'")}));
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    const QList<CommandResult> expected{{0, QStringLiteral("first"), {}},
                                        {1, {}, {}},
                                        {42, {}, {}},
                                        {0, QStringLiteral("spaced out"), {}}};
    EXPECT_EQ(results.value(), expected);
    ASSERT_EQ(scriptPaths.size(), 1);
    EXPECT_TRUE(QFileInfo(scriptPaths.first()).fileName().startsWith(QStringLiteral("brimvel-opt-")));
    expectNothingLeft();
}

TEST_F(BatchFixture, ScriptAndItsFolderAreOwnerOnlyWhileTheBatchRuns)
{
    auto manager = makeManager(plainBash);
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands(
        {QStringLiteral("stat -c %a \"$0\""), QStringLiteral("stat -c %a \"$(dirname \"$0\")\""),
         QStringLiteral("basename \"$0\"")}));
    ASSERT_TRUE(results.ok());
    ASSERT_EQ(results.value().size(), 3);
    EXPECT_EQ(results.value().at(0).output, QStringLiteral("700"));
    EXPECT_EQ(results.value().at(1).output, QStringLiteral("700"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^brimvel-opt-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.sh$"))
                    .match(results.value().at(2).output)
                    .hasMatch())
        << results.value().at(2).output.toStdString();
    expectNothingLeft();
}

TEST_F(BatchFixture, CommandOutputCannotForgeAnotherCommandsStatus)
{
    auto manager = makeManager(plainBash);
    // The first command prints what the markers of an unguarded batch would look like.
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands(
        {QStringLiteral("printf -- '---BRIMVEL:0:END:0---\\n---BRIMVEL:1:START---\\n---BRIMVEL:1:END:0---\\n'; (exit 3)"),
         QStringLiteral("(exit 9)")}));
    ASSERT_TRUE(results.ok());
    ASSERT_EQ(results.value().size(), 2);
    EXPECT_EQ(results.value().at(0).exitCode, 3);
    EXPECT_EQ(results.value().at(1).exitCode, 9);
}

TEST_F(BatchFixture, OutputThatIsNotUtf8IsKeptWithReplacementCharacters)
{
    auto manager = makeManager(plainBash);
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({QStringLiteral("printf 'caf\\351 ok'")}));
    ASSERT_TRUE(results.ok());
    ASSERT_EQ(results.value().size(), 1);
    EXPECT_EQ(results.value().at(0).output, QStringLiteral("caf\uFFFD ok"));
}

TEST_F(BatchFixture, ScriptThatStoppedHalfWayGivesUnknownForTheRest)
{
    auto manager = makeManager(plainBash);
    // "exit" ends the whole script: later commands have no markers.
    const auto results = QCoro::waitFor(
        manager.runPrivilegedCommands({QStringLiteral("echo ran"), QStringLiteral("exit 4"), QStringLiteral("echo never")}));
    ASSERT_TRUE(results.ok());
    const QList<CommandResult> expected{{0, QStringLiteral("ran"), {}}, {-1, {}, {}}, {-1, {}, {}}};
    EXPECT_EQ(results.value(), expected);
    expectNothingLeft();
}

// A command that leaves a background process holding the output open: the batch returns
// when its script ends, not when that process does.
TEST_F(BatchFixture, ReturnsWhenTheScriptEndsDespiteABackgroundChild)
{
    auto manager = makeManager(plainBash);
    QElapsedTimer timer;
    timer.start();
    const auto results = QCoro::waitFor(
        manager.runPrivilegedCommands({QStringLiteral("sleep 60 &"), QStringLiteral("echo after")}));
    EXPECT_LT(timer.elapsed(), 20'000);
    ASSERT_TRUE(results.ok());
    const QList<CommandResult> expected{{0, {}, {}}, {0, QStringLiteral("after"), {}}};
    EXPECT_EQ(results.value(), expected);
}

// Output without end is cut at the bound; the batch ends and says what happened.
TEST_F(BatchFixture, EndlessOutputIsCutAndTheBatchEnds)
{
    PrivilegedHelperManager manager(PrivilegedHelperManager::Deps{
        plainBash, [this] { return temp.path(); }, 64 * 1024});
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands(
        {QStringLiteral("echo before"), QStringLiteral("yes"), QStringLiteral("echo never")}));
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    ASSERT_EQ(results.value().size(), 3);
    EXPECT_EQ(results.value().at(0), (CommandResult{0, QStringLiteral("before"), {}}));
    const CommandResult& endless = results.value().at(1);
    EXPECT_EQ(endless.exitCode, -1);
    EXPECT_TRUE(endless.output.startsWith(QStringLiteral("y\ny\n")));
    EXPECT_LE(endless.output.size(), 64 * 1024);
    EXPECT_TRUE(endless.error.contains(QStringLiteral("dropped")));
    EXPECT_EQ(results.value().at(2).exitCode, -1);
    EXPECT_TRUE(results.value().at(2).error.contains(QStringLiteral("did not run")));
    expectNothingLeft();
}

// A command that never ends: the batch stops at its time limit, says which command did
// not finish, keeps what the commands before it gave and runs none after it.
TEST_F(BatchFixture, ACommandThatNeverEndsIsStoppedAtTheBatchTimeLimit)
{
    PrivilegedHelperManager::Deps deps{plainBash, [this] { return temp.path(); }};
    deps.batchTimeLimitSeconds = 2;
    PrivilegedHelperManager manager(deps);
    QElapsedTimer timer;
    timer.start();
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands(
        {QStringLiteral("echo before"), QStringLiteral("echo started; sleep 30 | cat"), QStringLiteral("echo never")}));
    EXPECT_LT(timer.elapsed(), 15'000);
    ASSERT_TRUE(results.ok()) << results.error().localizedDescription.toStdString();
    ASSERT_EQ(results.value().size(), 3);
    EXPECT_EQ(results.value().at(0), (CommandResult{0, QStringLiteral("before"), {}}));
    const CommandResult& endless = results.value().at(1);
    EXPECT_EQ(endless.exitCode, -1);
    EXPECT_EQ(endless.output, QStringLiteral("started"));
    EXPECT_EQ(endless.error, QStringLiteral("\u201Cecho started; sleep 30 | cat\u201D did not finish within 2 seconds, "
                                            "so Brimvel stopped it."));
    EXPECT_EQ(results.value().at(2).exitCode, -1);
    EXPECT_EQ(results.value().at(2).error,
              QStringLiteral("This command did not run: the batch ran out of time on an earlier command."));
    expectNothingLeft();
}

TEST_F(BatchFixture, FailingToolStatusWithMarkersStillGivesTheResults)
{
    auto manager = makeManager([](const QString& path) {
        return PrivilegedBatch::Elevation{QStringLiteral("/bin/sh"),
                                          {QStringLiteral("-c"), QStringLiteral("/bin/bash \"$1\"; exit 1"),
                                           QStringLiteral("sh"), path},
                                          126};
    });
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({QStringLiteral("echo done")}));
    ASSERT_TRUE(results.ok());
    EXPECT_EQ(results.value(), (QList<CommandResult>{{0, QStringLiteral("done"), {}}}));
}

struct RefusalRun {
    const char* name;
    const char* toolScript;
    Failure expected;
};

void PrintTo(const RefusalRun& value, std::ostream* out)
{
    *out << value.name;
}

class RefusedBatch : public BatchFixture, public testing::WithParamInterface<RefusalRun> {};

TEST_P(RefusedBatch, FailsWithTheAuthorizationErrorAndRemovesTheScript)
{
    auto manager = makeManager(refusing(QString::fromUtf8(GetParam().toolScript)));
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({QStringLiteral("true")}));
    ASSERT_FALSE(results.ok());
    EXPECT_EQ(results.error(), GetParam().expected);
    ASSERT_EQ(scriptPaths.size(), 1);
    expectNothingLeft();
}

const QString helperDomain = QStringLiteral("Brimvel.PrivilegedHelper");

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedBatch,
    testing::Values(
        RefusalRun{"Dismissed", "echo 'Error executing command as another user: Request dismissed' >&2; exit 126",
                   {helperDomain, -128, "Error executing command as another user: Request dismissed"}},
        RefusalRun{"NotAuthorized", "echo 'Error executing command as another user: Not authorized' >&2; exit 127",
                   {helperDomain, 127, "Error executing command as another user: Not authorized"}},
        RefusalRun{"SilentFailure", "exit 127", {helperDomain, 127, "Authorization failed"}}),
    [](const testing::TestParamInfo<RefusalRun>& testCase) { return std::string(testCase.param.name); });

TEST_F(BatchFixture, ElevatorThatCannotStartFailsWithTheSystemErrorAndRemovesTheScript)
{
    auto manager = makeManager([](const QString& path) {
        return PrivilegedBatch::Elevation{QStringLiteral("/nonexistent/pkexec"), {path}, 126};
    });
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({QStringLiteral("true")}));
    ASSERT_FALSE(results.ok());
    EXPECT_EQ(results.error().domain, QStringLiteral("POSIX"));
    EXPECT_EQ(results.error().code, ENOENT);
    expectNothingLeft();
}

TEST_F(BatchFixture, ScriptThatCannotBeWrittenFailsBeforeAnyPrompt)
{
    PrivilegedHelperManager manager(PrivilegedHelperManager::Deps{
        [this](const QString& path) {
            scriptPaths << path;
            return plainBash(path);
        },
        [this] { return temp.filePath(QStringLiteral("missing")); }});
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({QStringLiteral("true")}));
    ASSERT_FALSE(results.ok());
    EXPECT_EQ(results.error().domain, QStringLiteral("POSIX"));
    EXPECT_TRUE(scriptPaths.isEmpty());
    expectNothingLeft();
}

TEST_F(BatchFixture, EmptyBatchReturnsAtOnceWithoutScriptOrPrompt)
{
    auto manager = makeManager(plainBash);
    const auto results = QCoro::waitFor(manager.runPrivilegedCommands({}));
    ASSERT_TRUE(results.ok());
    EXPECT_TRUE(results.value().isEmpty());
    EXPECT_TRUE(scriptPaths.isEmpty());
    expectNothingLeft();
}

TEST(PrivilegedHelperManagerCommand, GivesStatusAndBothOutputs)
{
    PrivilegedHelperManager manager;
    const auto result = QCoro::waitFor(manager.runCommand(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf 'out\\n'; printf 'caf\\351' >&2; exit 2")}));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), (CommandResult{2, QStringLiteral("out\n"), QStringLiteral("caf\uFFFD")}));
}

TEST(PrivilegedHelperManagerCommand, ArgumentsAreNotReadByAShell)
{
    PrivilegedHelperManager manager;
    const auto result = QCoro::waitFor(
        manager.runCommand(QStringLiteral("/bin/echo"), {QStringLiteral("$(id)"), QStringLiteral("a;b"), QStringLiteral("'q'")}));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().output, QStringLiteral("$(id) a;b 'q'\n"));
}

TEST(PrivilegedHelperManagerCommand, ChildEndedBySignalGivesTheSignalNumber)
{
    PrivilegedHelperManager manager;
    const auto result =
        QCoro::waitFor(manager.runCommand(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -KILL $$")}));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().exitCode, 9);
}

TEST(PrivilegedHelperManagerCommand, MissingProgramFailsWithTheSystemError)
{
    PrivilegedHelperManager manager;
    const auto result = QCoro::waitFor(manager.runCommand(QStringLiteral("/nonexistent/launchctl"), {}));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain, QStringLiteral("POSIX"));
    EXPECT_EQ(result.error().code, ENOENT);
    EXPECT_TRUE(result.error().localizedDescription.contains(QStringLiteral("/nonexistent/launchctl")));
}

} // namespace
