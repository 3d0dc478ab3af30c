/*
 * Drives an OptimizeCore through whole runs with a fake command runner, a hand-set clock and a
 * catalogue made for one fixed user, then checks the log on screen, the status of the operations,
 * the log file and the callbacks. A test selects operations by name, sets onBatch or onCommand to
 * decide what the commands answer, and blocks on runSelected() until the run ends. Privileged
 * operations reach the runner together as one batch of shell lines and direct ones as single calls
 * after it, so the fake's two lists show which way an operation went. The clock moves only when a
 * test moves it, which makes the time stamps in the expected lines exact.
 */
#include "MaintenanceFakes.h"
#include "QtPrinters.h"
#include "maintenance/OptimizeCore.h"
#include "maintenance/SystemOptimizer.h"
#include "shared/OperationLogger.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

#include <gtest/gtest.h>

namespace {

// These must match the catalogue's names letter for letter, because select(), idOf() and
// statusOf() find operations by name.
const QString dnsName = QStringLiteral("Flush DNS Cache");
const QString purgeName = QStringLiteral("Free Purgeable Memory");
const QString launchServicesName = QStringLiteral("Rebuild Launch Services DB");
const QString mailName = QStringLiteral("Rebuild Mail Index");

// The core from makeCore() keeps pointers to members of this fixture and callbacks that write to
// them. It must not outlive the fixture, which holds as long as each test keeps it in a local
// variable.
class OptimizeCoreFixture : public testing::Test {
protected:
    // The lambda reads clock at each call, so a test that moves the clock changes the stamps of
    // later log lines. UTC keeps the expected times independent of the machine's time zone.
    OptimizeCoreFixture()
        : logger(OperationLogger::Deps{logs.path(), [this] { return clock; }, QTimeZone::utc()})
    {
    }

    std::unique_ptr<OptimizeCore> makeCore()
    {
        OptimizeCore::Deps deps;
        deps.helper = &runner;
        // The catalogue is a function, so the core can ask for a new list; the reset test counts
        // on getting fresh ids from it.
        deps.catalogue = [] { return SystemOptimizer::availableOperations(QStringLiteral("/Users/ann"), 501); };
        deps.now = [this] { return clock; };
        // Looks into missingTools at the time of the call, so a test can take a tool away or give
        // it back between two runs of one core.
        deps.toolExists = [this](const QString& program) { return !missingTools.contains(program); };
        deps.logger = &logger;
        auto core = std::make_unique<OptimizeCore>(std::move(deps));
        // The raw pointer stays valid when the unique_ptr is returned, since only the ownership
        // moves. Each callback adds one entry to currents, with "-" for no current operation. As
        // the callback is set after construction, nothing from the constructor is counted.
        core->onChange = [this, raw = core.get()] {
            ++changes;
            currents << raw->state().currentOperation.value_or(QStringLiteral("-"));
        };
        core->onActiveChange = [this](bool active) { activity << active; };
        return core;
    }

    static QUuid idOf(const OptimizeCore& core, const QString& name)
    {
        for (const OptimizeOperation& operation : core.operations()) {
            if (operation.name == name)
                return operation.id;
        }
        // A null id for a name that is not in the catalogue.
        return {};
    }

    static OperationStatus statusOf(const OptimizeCore& core, const QString& name)
    {
        for (const OptimizeOperation& operation : core.operations()) {
            if (operation.name == name)
                return operation.status;
        }
        return {};
    }

    // A file that can't be opened gives an empty list, so "nothing was logged" and "the log file
    // was never made" look the same to a test.
    QStringList logLines() const
    {
        QFile file(logger.logFileURL());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Declared before logger, whose constructor takes this folder's path. Members are destroyed in
    // reverse order, so the folder also outlives the logger.
    QTemporaryDir logs;
    // The start time behind every expected stamp: 10:02:11 until a test adds seconds.
    QDateTime clock{QDate(2024, 3, 9), QTime(10, 2, 11), QTimeZone::utc()};
    OperationLogger logger;
    FakeRunner runner;
    QStringList missingTools;
    int changes = 0;
    QStringList currents;
    QList<bool> activity;
};

TEST_F(OptimizeCoreFixture, RunningNothingLeavesOnlyTheClosingLine)
{
    // Without a selection the run still turns active and inactive once and writes its closing line
    // on screen, but calls no command and leaves the log file empty.
    auto core = makeCore();
    QCoro::waitFor(core->runSelected());
    EXPECT_EQ(core->state().logOutput, QStringList{"[10:02:11] --- All operations complete ---"});
    EXPECT_EQ(activity, (QList<bool>{true, false}));
    for (const OptimizeOperation& operation : core->operations())
        EXPECT_EQ(operation.status, OperationStatus::idle());
    EXPECT_TRUE(runner.batches.isEmpty());
    EXPECT_TRUE(runner.commands.isEmpty());
    EXPECT_TRUE(logLines().isEmpty());
}

// The run of the example: a privileged operation without output and a direct one.
TEST_F(OptimizeCoreFixture, RunsThePrivilegedBatchThenTheDirectOperations)
{
    auto core = makeCore();
    core->select({dnsName, launchServicesName});
    EXPECT_EQ(core->selectedCount(), 2);
    runner.onBatch = [this](const QStringList& lines) -> Fallible<QList<CommandResult>> {
        // Time passes only inside the answers: 10:02:11 plus 8 seconds gives 10:02:19 for the
        // batch's result, and 4 more give 10:02:23 for the direct one. The stamps therefore show
        // that a result is logged after its command has answered.
        clock = clock.addSecs(8);
        return QList<CommandResult>(lines.size());
    };
    runner.onCommand = [this](const QString&, const QStringList&) -> Fallible<CommandResult> {
        clock = clock.addSecs(4);
        // Output of a single line break counts as none, so the status below falls back to the
        // fixed phrase.
        return CommandResult{0, QStringLiteral("\n"), QString()};
    };
    QCoro::waitFor(core->runSelected());

    EXPECT_EQ(runner.batches, QList<QStringList>{{"dscacheutil -flushcache; killall -HUP mDNSResponder"}});
    ASSERT_EQ(runner.commands.size(), 1);
    EXPECT_EQ(runner.commands.first().arguments.first(), QStringLiteral("-kill"));
    EXPECT_EQ(core->state().logOutput,
              (QStringList{"[10:02:11] Requesting administrator authorization...", "[10:02:19] [Flush DNS Cache] Success",
                           "[10:02:19] [Rebuild Launch Services DB] Starting...",
                           "[10:02:23] [Rebuild Launch Services DB] Success",
                           "[10:02:23] --- All operations complete ---"}));
    EXPECT_EQ(statusOf(*core, dnsName), OperationStatus::success("Completed successfully"));
    EXPECT_EQ(statusOf(*core, launchServicesName), OperationStatus::success("Completed successfully"));
    EXPECT_FALSE(core->state().currentOperation);
    EXPECT_FALSE(core->isRunning());
    EXPECT_FALSE(core->authorizationFailed());
    // While the batch runs, the current operation is this word and not the name of an operation.
    EXPECT_TRUE(currents.contains(QStringLiteral("Authorization")));
    // The file gets one line for each operation that ran. The authorization request, "Starting..."
    // and the closing line appear only on screen.
    EXPECT_EQ(logLines(),
              (QStringList{"[2024-03-09 10:02:19] [Optimize] Flush DNS Cache 1 item (Zero KB) \u2014 Success",
                           "[2024-03-09 10:02:23] [Optimize] Rebuild Launch Services DB 1 item (Zero KB) \u2014 Success"}));
}

TEST_F(OptimizeCoreFixture, DirectOperationsAloneAskForNoPassword)
{
    auto core = makeCore();
    core->select({launchServicesName, mailName});
    // Drops what the selection recorded, so currents holds only the changes of the run.
    currents.clear();
    QCoro::waitFor(core->runSelected());
    EXPECT_TRUE(runner.batches.isEmpty());
    EXPECT_FALSE(core->state().logOutput.first().contains(QStringLiteral("authorization")));
    EXPECT_FALSE(currents.contains(QStringLiteral("Authorization")));
    // No current operation until the first one starts.
    const qsizetype first = currents.indexOf(launchServicesName);
    // Stops the test if the operation never became current; with an index of -1 the loop below
    // would check nothing and pass.
    ASSERT_GE(first, 0);
    for (qsizetype index = 0; index < first; ++index)
        EXPECT_EQ(currents.at(index), QStringLiteral("-"));
    // The Mail task needs a shell, because its path has wildcards. The home folder stands in
    // single quotes and is taken literally, while V* and Index* stay outside the quotes for the
    // shell to expand. The backslash keeps the space inside the file name.
    EXPECT_EQ(runner.commands.at(1).executable, QStringLiteral("/bin/sh"));
    EXPECT_EQ(runner.commands.at(1).arguments.at(1),
              QStringLiteral("rm -f '/Users/ann'/Library/Mail/V*/MailData/Envelope\\ Index*"));
}

TEST_F(OptimizeCoreFixture, ARefusedPasswordFailsEveryPrivilegedOperationAndTheOthersStillRun)
{
    auto core = makeCore();
    core->selectAll();
    runner.onBatch = [](const QStringList&) -> Fallible<QList<CommandResult>> { return FakeRunner::refusal(); };
    QCoro::waitFor(core->runSelected());

    EXPECT_TRUE(core->authorizationFailed());
    ASSERT_EQ(runner.batches.size(), 1);
    // All eight operations are selected: six go into the one batch and two run directly. The
    // refusal fails the six together, and the two still run.
    EXPECT_EQ(runner.batches.first().size(), 6);
    EXPECT_EQ(runner.commands.size(), 2);
    QStringList failed;
    for (const OptimizeOperation& operation : core->operations()) {
        if (operation.requiresAuth) {
            EXPECT_EQ(operation.status, OperationStatus::failed("User canceled."));
            failed << operation.name;
        } else {
            EXPECT_EQ(operation.status.kind(), OperationStatus::Kind::success);
        }
    }
    EXPECT_EQ(failed, (QStringList{"Flush DNS Cache", "Free Purgeable Memory", "Clear Font Cache",
                                   "Rebuild Spotlight Index", "Repair Disk Permissions", "Reset Network Settings"}));
    // Index 0 is the request for authorization, so the refusal is the second line. Its stamp is
    // unchanged because this answer doesn't move the clock.
    EXPECT_EQ(core->state().logOutput.at(1), QStringLiteral("[10:02:11] Authorization failed: User canceled."));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 8);
    // A failed task's line keeps its count and size, as every line of the log does.
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("[Optimize] Flush DNS Cache 1 item (Zero KB) \u2014 Failed: User canceled.")))
        << lines.first().toStdString();
    // The six privileged lines come first, at 0 to 5, so index 6 is the first direct operation.
    EXPECT_TRUE(lines.at(6).contains(launchServicesName));
    EXPECT_TRUE(lines.at(6).endsWith(QStringLiteral("\u2014 Success")));
}

struct ResultCase {
    // Becomes part of the test's name, so it must be unique and free of spaces and punctuation.
    const char* name;
    CommandResult result;
    OperationStatus status;
    QStringList log;  // the lines of the operation between "Starting..." and the closing line
};

// GoogleTest finds this through the namespace of its argument, so it has to stay in the same
// namespace as ResultCase.
void PrintTo(const ResultCase& value, std::ostream* out)
{
    *out << value.name;
}

class DirectResult : public OptimizeCoreFixture, public testing::WithParamInterface<ResultCase> {};

TEST_P(DirectResult, BecomesTheStatusAndTheLog)
{
    auto core = makeCore();
    // Nothing is selected in a new core, so one toggle selects just this operation.
    core->toggleOperation(idOf(*core, mailName));
    runner.onCommand = [](const QString&, const QStringList&) { return Fallible<CommandResult>(GetParam().result); };
    QCoro::waitFor(core->runSelected());
    EXPECT_EQ(statusOf(*core, mailName), GetParam().status);
    QStringList expected{"[10:02:11] [Rebuild Mail Index] Starting..."};
    for (const QString& line : GetParam().log)
        expected << QStringLiteral("[10:02:11] ") + line;
    expected << QStringLiteral("[10:02:11] --- All operations complete ---");
    EXPECT_EQ(core->state().logOutput, expected);
}

// On exit code 0 the trimmed output becomes the message, as "\n  removed 3 files \n" becomes
// "removed 3 files", and the error text is ignored. On any other code the trimmed error text is
// the reason, or "Exit code 3" if it is blank, and the output is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, DirectResult,
    testing::Values(
        ResultCase{"WhiteSpaceOutput", {0, " \n\t\n", ""}, OperationStatus::success("Completed successfully"),
                   {"[Rebuild Mail Index] Success"}},
        ResultCase{"OutputIsKept", {0, "\n  removed 3 files \n", "ignored"}, OperationStatus::success("removed 3 files"),
                   {"[Rebuild Mail Index] Success", "removed 3 files"}},
        ResultCase{"ExitThree", {3, "output is not logged", ""}, OperationStatus::failed("Exit code 3"),
                   {"[Rebuild Mail Index] Failed: Exit code 3"}},
        ResultCase{"NegativeExit", {-1, "", " \n"}, OperationStatus::failed("Exit code -1"),
                   {"[Rebuild Mail Index] Failed: Exit code -1"}},
        ResultCase{"ErrorText", {1, "", "rm: cannot remove\n"}, OperationStatus::failed("rm: cannot remove"),
                   {"[Rebuild Mail Index] Failed: rm: cannot remove"}}),
    [](const testing::TestParamInfo<ResultCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(OptimizeCoreFixture, ACommandThatCannotStartFails)
{
    auto core = makeCore();
    core->select({launchServicesName});
    runner.onCommand = [](const QString& program, const QStringList&) {
        return Fallible<CommandResult>(FakeRunner::notStarted(program));
    };
    QCoro::waitFor(core->runSelected());
    // Entry 4 must remain the Launch Services task, and its command must be the same for this home
    // and user as for the fixture's; otherwise the expected text names another program.
    const QString description = FakeRunner::notStarted(SystemOptimizer::availableOperations("/", 0).at(4).command)
                                    .localizedDescription;
    EXPECT_EQ(statusOf(*core, launchServicesName), OperationStatus::failed(description));
    EXPECT_EQ(core->state().logOutput.at(1), QStringLiteral("[10:02:11] [Rebuild Launch Services DB] Failed: ") + description);
    EXPECT_EQ(logLines().size(), 1);
}

TEST_F(OptimizeCoreFixture, MissingBatchResultsFail)
{
    auto core = makeCore();
    core->select({dnsName, purgeName, QStringLiteral("Clear Font Cache")});
    runner.onBatch = [](const QStringList&) {
        // Two results for three lines. Results belong to lines by position, so the first two
        // operations take theirs, and the third fails with its own message instead of passing
        // unnoticed.
        return Fallible<QList<CommandResult>>(QList<CommandResult>{{0, "flushed", ""}, {-1, "", ""}});
    };
    QCoro::waitFor(core->runSelected());
    EXPECT_EQ(statusOf(*core, dnsName), OperationStatus::success("flushed"));
    EXPECT_EQ(statusOf(*core, purgeName), OperationStatus::failed("Exit code -1"));
    EXPECT_EQ(statusOf(*core, QStringLiteral("Clear Font Cache")), OperationStatus::failed("Missing result"));
    EXPECT_EQ(logLines().size(), 3);
}

// A task whose Mac tool is missing fails with a plain sentence, never runs and never
// asks for a password.
TEST_F(OptimizeCoreFixture, MissingMacToolsFailPlainlyWithoutAPrompt)
{
    missingTools = {QStringLiteral("/usr/sbin/purge"), QStringLiteral("/usr/bin/dscacheutil"),
                    SystemOptimizer::availableOperations("/", 0).at(4).command};
    auto core = makeCore();
    core->select({dnsName, purgeName, launchServicesName, mailName});
    QCoro::waitFor(core->runSelected());
    EXPECT_TRUE(runner.batches.isEmpty());
    EXPECT_EQ(runner.commands.size(), 1);  // only the Mail line
    EXPECT_FALSE(core->authorizationFailed());
    EXPECT_EQ(statusOf(*core, purgeName),
              OperationStatus::failed("purge isn't available on this computer, so this task can't run here."));
    EXPECT_EQ(statusOf(*core, dnsName),
              OperationStatus::failed("dscacheutil isn't available on this computer, so this task can't run here."));
    EXPECT_EQ(statusOf(*core, launchServicesName),
              OperationStatus::failed("lsregister isn't available on this computer, so this task can't run here."));
    EXPECT_EQ(statusOf(*core, mailName).kind(), OperationStatus::Kind::success);
    EXPECT_FALSE(core->state().logOutput.join(u'\n').contains(QStringLiteral("authorization")));
    // The missing tool is reported before anything runs, so it takes the first line of the log,
    // where a request for authorization would otherwise stand.
    EXPECT_EQ(core->state().logOutput.first(),
              QStringLiteral("[10:02:11] [Flush DNS Cache] Failed: dscacheutil isn't available on this computer, so this "
                             "task can't run here."));
    // Three tasks without their tool and the Mail task: a task that never ran still gets its line
    // in the file.
    EXPECT_EQ(logLines().size(), 4);

    // With one privileged task left that can run, only that one goes into the batch.
    missingTools.removeAll(QStringLiteral("/usr/bin/dscacheutil"));
    // The selection survives a run, so the same four tasks are tried again without a new select().
    QCoro::waitFor(core->runSelected());
    EXPECT_EQ(runner.batches, QList<QStringList>{{"dscacheutil -flushcache; killall -HUP mDNSResponder"}});
}

TEST_F(OptimizeCoreFixture, SmartCareSelectsItsTwoTasksByName)
{
    auto core = makeCore();
    core->selectAll();
    // select() replaces the earlier selection of all eight and does not add to it. The names are
    // given in reverse here, and the result still follows the catalogue's order.
    core->select({launchServicesName, dnsName});
    QStringList selected;
    for (const OptimizeOperation& operation : core->operations()) {
        if (operation.isSelected)
            selected << operation.name;
    }
    EXPECT_EQ(selected, (QStringList{dnsName, launchServicesName}));
    core->select({});
    EXPECT_EQ(core->selectedCount(), 0);
}

TEST_F(OptimizeCoreFixture, NothingChangesTheRunWhileItGoes)
{
    auto core = makeCore();
    core->select({dnsName, mailName});
    Gate gate;
    runner.batchGate = &gate;
    // A QCoro::Task starts at once and runs to its first suspension, so on return the core is
    // already waiting at the closed gate.
    QCoro::Task<> run = core->runSelected();
    ASSERT_TRUE(core->isRunning());
    const OptimizeState during = core->state();
    EXPECT_EQ(during.currentOperation, QStringLiteral("Authorization"));

    // A second run must return at once. If it waited for the first, this line would hang, since
    // the gate opens only further down.
    QCoro::waitFor(core->runSelected());
    core->toggleOperation(idOf(*core, purgeName));
    core->selectAll();
    core->deselectAll();
    core->select({purgeName});
    core->reset();
    EXPECT_EQ(core->state(), during);

    // The gate has to open before the wait below, or the run could never finish.
    gate.open();
    QCoro::waitFor(std::move(run));
    EXPECT_EQ(runner.batches.size(), 1);
    EXPECT_EQ(statusOf(*core, dnsName).kind(), OperationStatus::Kind::success);
    EXPECT_EQ(statusOf(*core, mailName).kind(), OperationStatus::Kind::success);
    EXPECT_EQ(activity, (QList<bool>{true, false}));
}

TEST_F(OptimizeCoreFixture, EarlierResultsStayOnOperationsNotRunAgain)
{
    auto core = makeCore();
    core->select({mailName});
    runner.onCommand = [](const QString&, const QStringList&) {
        return Fallible<CommandResult>(CommandResult{2, "", "boom"});
    };
    QCoro::waitFor(core->runSelected());
    core->select({launchServicesName});
    runner.onCommand = [](const QString&, const QStringList&) { return Fallible<CommandResult>(CommandResult{}); };
    QCoro::waitFor(core->runSelected());
    EXPECT_EQ(statusOf(*core, mailName), OperationStatus::failed("boom"));
    EXPECT_EQ(statusOf(*core, launchServicesName).kind(), OperationStatus::Kind::success);
    // "Starting...", the result and the closing line, all of the second run: a new run clears the
    // log on screen but keeps the statuses of operations it doesn't touch.
    EXPECT_EQ(core->state().logOutput.size(), 3);
}

TEST_F(OptimizeCoreFixture, ResetGivesAFreshCatalogue)
{
    auto core = makeCore();
    const QUuid old = idOf(*core, mailName);
    core->toggleOperation(old);
    QCoro::waitFor(core->runSelected());
    // Leaves out the callbacks of the toggle and the run, so only those of reset() are counted.
    changes = 0;
    core->reset();
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(core->state().logOutput.isEmpty());
    EXPECT_EQ(core->selectedCount(), 0);
    EXPECT_NE(idOf(*core, mailName), old);
    for (const OptimizeOperation& operation : core->operations())
        EXPECT_EQ(operation.status, OperationStatus::idle());
    const OptimizeState before = core->state();
    // The new catalogue has new ids, so an id kept from before matches nothing: no change and no
    // callback.
    core->toggleOperation(old);
    EXPECT_EQ(core->state(), before);
    EXPECT_EQ(changes, 3);
}

TEST_F(OptimizeCoreFixture, EachSelectionChangeIsOneCallback)
{
    auto core = makeCore();
    core->selectAll();
    // One callback for each of the eight operations, not one for the whole call; deselecting them
    // brings the count to 16.
    EXPECT_EQ(changes, 8);
    core->deselectAll();
    EXPECT_EQ(changes, 16);
    core->toggleOperation(QUuid::createUuid());
    EXPECT_EQ(changes, 16);
}

} // namespace
