/*
 * Drives the view models of the startup, optimize and purge rooms against fakes and temporary
 * folders, and checks the state, rows, log lines and events they produce. Each fixture owns the
 * services and its make() hands them to a new model by pointer or closure, so a model has to go
 * before its fixture does. Tests wait for coroutines with QCoro::waitFor, or start an action and
 * poll until the state settles. To look at a half-finished action they hold it with a gate, a full
 * thread pool or a hook in the scan. The signal spies tell rows changed in place from a rebuilt
 * list.
 */
#include "FixedFindingLookup.h"
#include "FixtureFiles.h"
#include "MaintenanceFakes.h"
#include "PoolHold.h"
#include "StartupFixture.h"
#include "design/KeyedRowsModel.h"
#include "design/LuminousEnums.h"
#include "maintenance/OptimizeViewModel.h"
#include "maintenance/PurgeViewModel.h"
#include "maintenance/StartupViewModel.h"
#include "maintenance/SystemOptimizer.h"
#include "platform/WorkPool.h"
#include "shared/Analytics.h"
#include "shared/ByteCount.h"
#include "shared/ModuleStateManager.h"
#include "shared/OperationLogger.h"
#include "shared/StartupCommands.h"

#include "Waits.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

class StartupViewModelFixture : public testing::Test {
protected:
    // Without a lookup the model gets a null one and works without protection findings. The two
    // closures record into the fixture instead of opening anything, and they capture it by this.
    std::unique_ptr<StartupViewModel> make(ProtectionFindingLookup* lookup = nullptr)
    {
        StartupViewModel::Deps viewDeps;
        viewDeps.protection = lookup;
        viewDeps.reveal = [this](const QString& path) { revealed << path; };
        viewDeps.openLoginItems = [this] { ++loginItemsOpened; };
        return std::make_unique<StartupViewModel>(tree.coreDeps(runner, analytics, trasher), std::move(viewDeps));
    }

    // An unknown title gives an empty map, from which rowsOf() then gets a null pointer. Tests
    // assert on that pointer before they use it.
    static QVariantMap section(const StartupViewModel& model, const QString& title)
    {
        for (const QVariant& value : model.sections()) {
            if (value.toMap().value("title").toString() == title)
                return value.toMap();
        }
        return {};
    }

    static KeyedRowsModel* rowsOf(const QVariantMap& section)
    {
        return qobject_cast<KeyedRowsModel*>(section.value("rows").value<QObject*>());
    }

    // A missing row comes back as an empty map, so isEmpty() on the result proves that a row is
    // gone.
    static QVariantMap rowFor(KeyedRowsModel* rows, const QString& label)
    {
        for (const QVariantMap& row : rows->rows()) {
            if (row.value("label").toString() == label)
                return row;
        }
        return {};
    }

    StartupTree tree;
    FakeRunner runner;
    FakeTrasher trasher;
    Analytics analytics{Analytics::Deps{std::make_shared<RecordingSink>(), {}, {}, {}}};
    QStringList revealed;
    int loginItemsOpened = 0;
};

TEST_F(StartupViewModelFixture, SectionsCarryTheRowsTheRoomDraws)
{
    // Declared before the model, so it is destroyed after it. Findings are keyed by the full path
    // of the plist.
    FixedFindingLookup lookup;
    lookup.levels.insert(tree.daemons() + QStringLiteral("/com.vendor.daemon.plist"), ProtectionLevel::dangerous);
    lookup.levels.insert(tree.userAgents() + QStringLiteral("/com.acme.sync.updater.plist"), ProtectionLevel::suspicious);
    auto model = make(&lookup);
    QSignalSpy states(model.get(), &StartupViewModel::stateChanged);
    QCoro::waitFor(model->core().scan());
    // Scanning, the items, the end of the scan; clearing errors that were none changes nothing.
    EXPECT_EQ(states.count(), 3);
    EXPECT_EQ(model->state(), model->core().state());

    QStringList titles;
    for (const QVariant& value : model->sections()) {
        titles << value.toMap().value("title").toString();
        // The title was appended just above, so last() is the section at hand: only "System" may
        // ask for a password.
        EXPECT_EQ(value.toMap().value("asksForPassword").toBool(), titles.last() == u"System");
    }
    EXPECT_EQ(titles, (QStringList{"Broken", "Your account", "All users", "System"}));

    KeyedRowsModel* broken = rowsOf(section(*model, "Broken"));
    ASSERT_TRUE(broken);
    // In fatal mode the tester aborts as soon as the model breaks the item model rules, and it
    // goes on listening during later changes.
    QAbstractItemModelTester tester(broken, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QVariantMap oldTool = rowFor(broken, "com.oldtool.helper");
    EXPECT_TRUE(oldTool.value("isFirst").toBool() == false || broken->rows().first() == oldTool);
    EXPECT_EQ(oldTool.value("detail").toString(),
              QStringLiteral("com.oldtool.helper points to an app that is no longer installed."));
    EXPECT_TRUE(oldTool.value("canTrash").toBool());
    const QVariantList badges = oldTool.value("badges").toList();
    QStringList labels;
    for (const QVariant& badge : badges)
        labels << badge.toMap().value("label").toString();
    EXPECT_EQ(labels, (QStringList{"At login", "Always running", "Broken"}));
    // The "Broken" badge carries the danger state. A badge without a state, such as "At login",
    // says so with -1.
    EXPECT_EQ(badges.at(2).toMap().value("stateKind").toInt(), int(LuminousStateKind::danger));
    EXPECT_EQ(badges.at(0).toMap().value("stateKind").toInt(), -1);
    // Being in the broken section is not enough for a row to be trashable.
    EXPECT_FALSE(rowFor(broken, "com.gone.daemon").value("canTrash").toBool());
    EXPECT_TRUE(broken->rows().first().value("isFirst").toBool());
    EXPECT_FALSE(broken->rows().last().value("isFirst").toBool());

    KeyedRowsModel* system = rowsOf(section(*model, "System"));
    const QVariantMap daemon = rowFor(system, "com.vendor.daemon");
    // A dangerous finding maps to the danger state and a suspicious one, checked below, to
    // attention.
    EXPECT_EQ(daemon.value("flagLabel").toString(), QStringLiteral("Dangerous"));
    EXPECT_EQ(daemon.value("flagState").toInt(), int(LuminousStateKind::danger));
    EXPECT_EQ(daemon.value("detail").toString(), QString());
    const QVariantMap acme = rowFor(rowsOf(section(*model, "Your account")), "com.acme.sync.updater");
    EXPECT_EQ(acme.value("flagLabel").toString(), QStringLiteral("Suspicious"));
    EXPECT_EQ(acme.value("flagState").toInt(), int(LuminousStateKind::attention));
    EXPECT_EQ(acme.value("detail").toString(), QStringLiteral("com.acme.sync.updater"));
    // The lookup holds nothing for this path, so the row has no flag text.
    EXPECT_EQ(rowFor(system, "com.external.disk").value("flagLabel").toString(), QString());

    // New findings reach the rows without a rescan.
    lookup.levels.remove(tree.daemons() + QStringLiteral("/com.vendor.daemon.plist"));
    // The rows model fetched earlier is read again afterwards, which shows that the finding is
    // cleared in that same object.
    lookup.change();
    EXPECT_EQ(rowFor(system, "com.vendor.daemon").value("flagLabel").toString(), QString());
}

// A change of one item's busy mark or error changes its row in place: the room keeps its
// delegates.
TEST_F(StartupViewModelFixture, RowsChangeInPlace)
{
    auto model = make();
    QCoro::waitFor(model->core().scan());
    KeyedRowsModel* rows = rowsOf(section(*model, "Your account"));
    ASSERT_TRUE(rows);
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The spies start after the scan, so they count only what the enabling causes.
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);
    // Holds the fake command, so that the busy mark can be seen before the command ends.
    Gate gate;
    runner.commandGate = &gate;
    const QString id = tree.userAgents() + QStringLiteral("/local.switched-off.plist");
    model->setEnabled(id, true);
    EXPECT_TRUE(rowFor(rows, "local.switched-off").value("isBusy").toBool());
    gate.open();
    // The event loop has to run here for the held command to finish and its result to reach the
    // row.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rowFor(rows, "local.switched-off").value("isBusy").toBool(); },
                                Waits::patient));
    EXPECT_EQ(rowFor(rows, "local.switched-off").value("error").toString(), StartupCore::couldNotEnableText());
    // A reset would make a view throw away its delegates. At least two data changes are due: one
    // when the mark goes on, and one when it goes off.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(changes.count(), 2);
    EXPECT_EQ(rowsOf(section(*model, "Your account")), rows);
}

TEST_F(StartupViewModelFixture, RevealAndLoginItemsGoThroughTheirServices)
{
    auto model = make();
    QCoro::waitFor(model->core().scan());
    const QString id = tree.userAgents() + QStringLiteral("/org.example.garbage.plist");
    model->revealInFinder(id);
    // An ID that belongs to no scanned item is ignored, so the recorded list holds just the first
    // path.
    model->revealInFinder(QStringLiteral("/not/an/item.plist"));
    EXPECT_EQ(revealed, QStringList{id});
    model->openLoginItems();
    EXPECT_EQ(loginItemsOpened, 1);
}

TEST_F(StartupViewModelFixture, TrashingFromTheRoomRemovesTheRow)
{
    auto model = make();
    QCoro::waitFor(model->core().scan());
    model->trashBrokenPlist(tree.userAgents() + QStringLiteral("/com.oldtool.helper.plist"));
    // The move runs on the pool: wait for the core to settle, then read the fake.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->state().busyItemIDs.isEmpty(); }, Waits::patient));
    // An empty map means that the row has left the section.
    EXPECT_TRUE(rowFor(rowsOf(section(*model, "Broken")), "com.oldtool.helper").isEmpty());
    EXPECT_EQ(trasher.paths.size(), 1);
}

// The model keeps raw pointers to the runner, logger, analytics and module manager. A model made
// in a test body is destroyed before these members are.
class OptimizeViewModelFixture : public testing::Test {
protected:
    // The catalogue is built for a fixed home and user, and each tool is reported as present, so
    // the results do not depend on the machine that runs the test.
    std::unique_ptr<OptimizeViewModel> make()
    {
        OptimizeCore::Deps deps;
        deps.helper = &runner;
        deps.catalogue = [] { return SystemOptimizer::availableOperations(QStringLiteral("/Users/ann"), 501); };
        deps.toolExists = [](const QString&) { return true; };
        deps.logger = &logger;
        return std::make_unique<OptimizeViewModel>(std::move(deps), OptimizeViewModel::Deps{&analytics, &modules});
    }

    QTemporaryDir logs;
    OperationLogger logger{OperationLogger::Deps{logs.path(), {}, QTimeZone::utc()}};
    FakeRunner runner;
    // Shared with the analytics object, so that tests can read what was sent. It has to be
    // declared first, because members are initialised in the order of their declaration.
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    Analytics analytics{Analytics::Deps{sink, {}, {}, {}}};
    ModuleStateManager modules;
};

TEST_F(OptimizeViewModelFixture, RunMarksTheRoomBusyAndSendsOneEvent)
{
    auto model = make();
    KeyedRowsModel* rows = model->rows();
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(rows->rowCount(), 8);
    // -1 stands for no outcome: it is the value before a run and again after a reset.
    EXPECT_EQ(model->outcome(), -1);
    model->runSelected();  // nothing chosen: nothing happens
    EXPECT_TRUE(sink->names.isEmpty());

    // Row 4 is "Rebuild Launch Services DB", which needs no authorization. Row 1, added next, is
    // "Free Purgeable Memory", which does, so needsAdministrator() turns true with it.
    const QString launchServices = rows->rows().at(4).value("operationID").toString();
    model->toggleOperation(launchServices);
    EXPECT_EQ(model->selectedCount(), 1);
    EXPECT_FALSE(model->needsAdministrator());
    model->toggleOperation(rows->rows().at(1).value("operationID").toString());
    EXPECT_TRUE(model->needsAdministrator());

    Gate gate;
    // Holds the privileged batch, so the state in the middle of the run can be checked.
    runner.batchGate = &gate;
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    model->runSelected();
    EXPECT_TRUE(modules.activeModules().contains(BrimvelModule::optimize));
    EXPECT_EQ(rows->rows().at(1).value("status").toString(), QStringLiteral("running"));
    // While the batch is pending, the current operation reads "Authorization" and not the name of
    // a single operation.
    EXPECT_EQ(model->state().currentOperation, QStringLiteral("Authorization"));
    // A second start during a run is ignored, which is why one event is counted below.
    model->runSelected();
    EXPECT_EQ(sink->names.size(), 1);
    EXPECT_EQ(sink->parameters.first(), (EventParameters{{"room", "optimize"}, {"action", "run"}}));
    gate.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->state().isRunning; }, Waits::patient));
    EXPECT_FALSE(modules.activeModules().contains(BrimvelModule::optimize));
    EXPECT_EQ(rows->rows().at(1).value("status").toString(), QStringLiteral("success"));
    EXPECT_EQ(rows->rows().at(4).value("statusText").toString(), QStringLiteral("Completed successfully"));
    EXPECT_EQ(model->outcome(), int(LuminousStateKind::good));
    // The run changed the status of its rows in place. Only the reset that follows rebuilds the
    // list, once.
    EXPECT_EQ(resets.count(), 0);

    model->reset();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model->outcome(), -1);
    EXPECT_EQ(model->selectedCount(), 0);
}

TEST_F(OptimizeViewModelFixture, AModelGoneDuringARunLeavesTheRoomNotBusy)
{
    auto model = make();
    model->toggleOperation(model->rows()->rows().at(0).value("operationID").toString());
    Gate gate;
    runner.batchGate = &gate;
    model->runSelected();
    ASSERT_TRUE(modules.activeModules().contains(BrimvelModule::optimize));
    // This is the reset of the smart pointer, which destroys the model, and not the model's own
    // reset() used in the test above.
    model.reset();
    EXPECT_FALSE(modules.activeModules().contains(BrimvelModule::optimize));
    gate.open();  // the run wakes up without its core and ends there
    // Gives the resumed run a chance to continue, so that the last check would catch it marking
    // the room busy again.
    QCoreApplication::processEvents();
    EXPECT_FALSE(modules.activeModules().contains(BrimvelModule::optimize));
}

TEST_F(OptimizeViewModelFixture, RowsFollowTheSelection)
{
    auto model = make();
    // Here the core selects by operation name, while toggleOperation() takes the ID from a row.
    model->core().select({QStringLiteral("Flush DNS Cache"), QStringLiteral("Clear Font Cache"),
                          QStringLiteral("Rebuild Launch Services DB")});
    QStringList selected;
    for (const QVariantMap& row : model->rows()->rows()) {
        if (row.value("isSelected").toBool())
            selected << row.value("name").toString();
    }
    EXPECT_EQ(selected, (QStringList{"Flush DNS Cache", "Clear Font Cache", "Rebuild Launch Services DB"}));
}

TEST_F(OptimizeViewModelFixture, RowsCarryTheArtworkAndTheLock)
{
    auto model = make();
    const QList<QVariantMap>& rows = model->rows()->rows();
    // Positions follow the catalogue: DNS, memory, font cache, Spotlight and, at 5, Mail.
    EXPECT_EQ(rows.at(0).value("asset").toInt(), int(LuminousAsset::iconNetwork));
    EXPECT_EQ(rows.at(1).value("asset").toInt(), int(LuminousAsset::iconMemory));
    EXPECT_EQ(rows.at(2).value("asset").toInt(), int(LuminousAsset::iconCache));
    EXPECT_EQ(rows.at(3).value("asset").toInt(), int(LuminousAsset::iconDisk));
    EXPECT_EQ(rows.at(5).value("asset").toInt(), int(LuminousAsset::iconMail));
    EXPECT_TRUE(rows.at(0).value("requiresAuth").toBool());
    EXPECT_FALSE(rows.at(4).value("requiresAuth").toBool());
    EXPECT_TRUE(rows.at(0).value("isFirst").toBool());
    EXPECT_FALSE(rows.at(1).value("isFirst").toBool());
}

// Two projects hold four artifact folders: app has one file of 900,000 bytes, web has files of
// 300,000, 200,000 and 100,000. Web has more folders but only 600,000 bytes in all, so sorting
// projects by size puts app first, and sorting by number of folders would not.
class PurgeViewModelFixture : public testing::Test {
protected:
    PurgeViewModelFixture()
    {
        write(QStringLiteral("big/app/node_modules/a"), 900'000);
        write(QStringLiteral("three/web/node_modules/a"), 300'000);
        write(QStringLiteral("three/web/dist/b"), 200'000);
        write(QStringLiteral("three/web/.build/c"), 100'000);
    }

    // ASSERT_TRUE returns from the function it stands in and so needs one that returns void. The
    // constructor therefore goes through this helper.
    void write(const QString& relative, qint64 bytes)
    {
        ASSERT_TRUE(FixtureFiles::write(dir.path() + u'/' + relative, bytes));
    }

    std::unique_ptr<PurgeViewModel> make()
    {
        PurgeViewModel::Deps deps;
        deps.purger = std::make_shared<ProjectPurger>(ProjectPurger::Deps{&trasher});
        // Called once for each scan, also for the one that ends a purge. It counts the scans and
        // lets a test look at the model while one is under way.
        deps.scanPaths = [this] {
            ++scansStarted;
            // Calling an empty std::function throws, and many tests set no hook.
            if (onScanStart)
                onScanStart();
            return QStringList{dir.path()};
        };
        deps.whitelist = [] { return QStringList(); };
        deps.logger = &logger;
        deps.modules = &modules;
        return std::make_unique<PurgeViewModel>(std::move(deps));
    }

    // A log that was never written reads as an empty list. Skipping empty parts drops the piece
    // after the final newline.
    QStringList logLines() const
    {
        QFile file(logger.logFileURL());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QTemporaryDir logs;
    // A fixed time makes the log line comparable as a whole: it starts with "[2024-03-09
    // 14:05:33]". The logger's closure reads this member, so it is declared before the logger.
    QDateTime clock{QDate(2024, 3, 9), QTime(14, 5, 33), QTimeZone::utc()};
    OperationLogger logger{OperationLogger::Deps{logs.path(), [this] { return clock; }, QTimeZone::utc()}};
    FakeTrasher trasher;
    ModuleStateManager modules;
    int scansStarted = 0;
    std::function<void()> onScanStart;
};

TEST_F(PurgeViewModelFixture, ANewModelIsEmptyAndUnscanned)
{
    auto model = make();
    EXPECT_FALSE(model->scanComplete());
    EXPECT_FALSE(model->isScanning());
    EXPECT_TRUE(model->artifacts().isEmpty());
    EXPECT_EQ(model->totalFound(), 0u);
    EXPECT_EQ(model->totalSelected(), 0u);
    EXPECT_EQ(model->selectedCount(), 0);
    EXPECT_TRUE(model->groupedArtifacts().isEmpty());
    // Building a model does not start a scan by itself.
    EXPECT_EQ(scansStarted, 0);
}

TEST_F(PurgeViewModelFixture, ScanGroupsByProjectLargestProjectFirst)
{
    auto model = make();
    QAbstractItemModelTester tester(model->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Runs inside the scan, when the model already has to report itself as scanning and the module
    // as active.
    onScanStart = [&] {
        EXPECT_TRUE(model->isScanning());
        EXPECT_TRUE(modules.activeModules().contains(BrimvelModule::purge));
    };
    QCoro::waitFor(model->scan());
    EXPECT_TRUE(model->scanComplete());
    EXPECT_FALSE(modules.activeModules().contains(BrimvelModule::purge));
    ASSERT_EQ(model->artifacts().size(), 4);
    const QList<PurgeRoom::ArtifactGroup> groups = model->groupedArtifacts();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).projectName, QStringLiteral("app"));
    EXPECT_EQ(groups.at(1).projectName, QStringLiteral("web"));
    EXPECT_EQ(groups.at(1).projectPath, dir.path() + QStringLiteral("/three/web"));
    QStringList names;
    for (const ProjectArtifact& artifact : groups.at(1).items)
        names << artifact.artifactName;
    // Within a project the items go from large to small: 300,000, 200,000, 100,000 bytes.
    EXPECT_EQ(names, (QStringList{"node_modules", "dist", ".build"}));
    EXPECT_EQ(model->projectCount(), 2);
    // The rows follow the groups.
    QStringList rows;
    for (const QVariantMap& row : model->rows()->rows())
        rows << row.value("artifactName").toString();
    // The groups are laid end to end: app's single folder, then web's three. Row 2 is therefore
    // "dist", whose icon is checked next.
    EXPECT_EQ(rows, (QStringList{"node_modules", "node_modules", "dist", ".build"}));
    EXPECT_EQ(model->rows()->rows().at(2).value("icon").toString(), QStringLiteral("hammer.fill"));
}

TEST_F(PurgeViewModelFixture, SelectionCountsAndSizes)
{
    auto model = make();
    QCoro::waitFor(model->scan());
    // A copy, so its ID and size stay at hand whatever the model does to its list.
    const ProjectArtifact first = model->artifacts().first();
    QAbstractItemModelTester tester(model->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(model->rows(), &QAbstractItemModel::modelReset);
    model->toggleArtifact(first.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(model->selectedCount(), 1);
    EXPECT_EQ(model->totalSelected(), first.size);
    EXPECT_TRUE(model->rows()->rows().first().value("isSelected").toBool());
    // A fresh ID matches no artifact, so the toggle changes nothing.
    model->toggleArtifact(QUuid::createUuid().toString(QUuid::WithoutBraces));
    EXPECT_EQ(model->selectedCount(), 1);
    model->selectAll();
    EXPECT_EQ(model->selectedCount(), 4);
    EXPECT_EQ(model->totalSelected(), model->totalFound());
    model->deselectAll();
    EXPECT_EQ(model->selectedCount(), 0);
    EXPECT_EQ(model->totalSelected(), 0u);
    // Selecting only changes existing rows, so a view keeps its place and its delegates.
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(PurgeViewModelFixture, PurgeLogsMovesAndRescans)
{
    auto model = make();
    QAbstractItemModelTester tester(model->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCoro::waitFor(model->scan());
    model->selectAll();
    // Everything is selected first, so this toggle takes one artifact out and leaves three of
    // four.
    model->toggleArtifact(model->artifacts().first().id.toString(QUuid::WithoutBraces));
    ASSERT_EQ(model->selectedCount(), 3);
    // Read before the purge, because the rescan at its end clears the selection.
    const quint64 selected = model->totalSelected();

    // The rescan inside the purge starts before the result is set. The result appears only once
    // the new list is there.
    onScanStart = [&] { EXPECT_FALSE(model->hasPurgeResult()); };
    QCoro::waitFor(model->purge());
    EXPECT_EQ(trasher.paths.size(), 3);
    // One scan was asked for and one came from the purge.
    EXPECT_EQ(scansStarted, 2);
    ASSERT_TRUE(model->purgeResult());
    EXPECT_EQ(*model->purgeResult(), selected);
    EXPECT_TRUE(model->purgeNote().isEmpty());
    EXPECT_EQ(model->artifacts().size(), 1);
    EXPECT_EQ(model->selectedCount(), 0);
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("[2024-03-09 14:05:33] [Purge] Purged 3 items (%1) \u2014 Success")
                                          .arg(ByteCount::fileStyle(selected))});

    // The hook is dropped and a plain scan follows: it clears the result of the earlier purge.
    onScanStart = nullptr;
    QCoro::waitFor(model->scan());
    EXPECT_FALSE(model->hasPurgeResult());
}

// The log line counts the folders the purge moved, never one it could not move, and names
// that one. Before the mend it read "Purged 4 items" where three were moved.
TEST_F(PurgeViewModelFixture, AFolderThatCannotMoveIsReportedInTheLog)
{
    auto model = make();
    QCoro::waitFor(model->scan());
    model->selectAll();
    // Copied before the purge, since the rescan replaces the list it comes from.
    const ProjectArtifact stuck = model->artifacts().at(1);
    trasher.failing << stuck.artifactPath;
    // Only what really moved counts as freed, so the size of the stuck folder is taken off the
    // total.
    const quint64 expected = model->totalFound() - stuck.size;
    QCoro::waitFor(model->purge());
    EXPECT_EQ(*model->purgeResult(), expected);
    EXPECT_EQ(model->purgeNote(), QStringLiteral("1 folder couldn't be moved to the Trash."));
    // The rescan finds the folder that stayed on disk and lists it again.
    ASSERT_EQ(model->artifacts().size(), 1);
    EXPECT_EQ(model->artifacts().first().artifactPath, stuck.artifactPath);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    // Only the beginning is compared in full. What follows the colon just has to contain the path
    // of the stuck folder.
    EXPECT_TRUE(lines.first().startsWith(
        QStringLiteral("[2024-03-09 14:05:33] [Purge] Purged 3 items (%1) \u2014 Failed: 1 of 4 folders couldn't be "
                       "moved to the Trash: ")
            .arg(ByteCount::fileStyle(expected))))
        << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(stuck.artifactPath));
}

TEST_F(PurgeViewModelFixture, PurgingNothingStillLogsAndRescans)
{
    auto model = make();
    QCoro::waitFor(model->scan());
    QCoro::waitFor(model->purge());
    EXPECT_EQ(logLines(), QStringList{"[2024-03-09 14:05:33] [Purge] Purged 0 items (Zero KB) \u2014 Success"});
    EXPECT_EQ(scansStarted, 2);
    // The result is a present zero, not an empty optional: a purge of nothing still counts as one
    // that ran.
    EXPECT_EQ(model->purgeResult(), std::optional<quint64>(0));
}

// A folder found gone when the purge came to it was not purged and freed nothing: it is
// named apart from what moved, never counted as purged, and a purge that moved nothing
// does not say what it "freed" and is no success. Before the mend the log read "Purged 1
// item (Zero KB)" and the room "Zero KB freed" beside the gone line.
TEST_F(PurgeViewModelFixture, AFolderGoneBeforeThePurgeIsNeverCountedAsPurged)
{
    struct Case {
        const char* name;
        QStringList chosen;  // below the fixture's folder; the first goes before the purge
        const char* line;    // %1: the bytes freed
        const char* log;     // %1: the bytes freed
        bool removedAny;
    };
    const QList<Case> cases{
        {"only the gone folder", {"three/web/dist"}, "\u201cdist\u201d was already gone.",
         "[Purge] Purged 0 items (%1) \u2014 \u201cdist\u201d was already gone", false},
        {"gone beside a moved one", {"three/web/dist", "three/web/.build"},
         "%1 moved to the Trash. \u201cdist\u201d was already gone.",
         "[Purge] Purged 1 item (%1) \u2014 Success; \u201cdist\u201d was already gone", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each case expects exactly one log line, so the line of the case before has to go.
        QFile::remove(logger.logFileURL());
        // The first case deletes "dist", so the files are written again before each scan.
        write(QStringLiteral("three/web/dist/b"), 200'000);
        write(QStringLiteral("three/web/.build/c"), 100'000);
        // Makes the fake report a missing path as gone.
        trasher.missingIsGone = true;
        auto model = make();
        QCoro::waitFor(model->scan());
        quint64 freed = 0;
        for (const ProjectArtifact& artifact : model->artifacts()) {
            const QString relative = QDir(dir.path()).relativeFilePath(artifact.artifactPath);
            if (!row.chosen.contains(relative))
                continue;
            model->toggleArtifact(artifact.id.toString(QUuid::WithoutBraces));
            // The first chosen folder is deleted before the purge and frees nothing, so only the
            // others add to the sum: zero in the first case, the size of ".build" in the second.
            if (relative != row.chosen.first())
                freed += artifact.size;
        }
        ASSERT_EQ(model->selectedCount(), row.chosen.size());
        // Has to come after the scan and the selection, so that the model still lists a folder
        // that no longer exists.
        ASSERT_TRUE(QDir(dir.path() + u'/' + row.chosen.first()).removeRecursively());
        QCoro::waitFor(model->purge());

        const QString bytes = ByteCount::fileStyle(freed);
        // The first case has no %1 in its line, and arg() then leaves the text as it is.
        EXPECT_EQ(model->purgeResultLine(), QString::fromUtf8(row.line).arg(bytes));
        EXPECT_EQ(model->purgeNote(), QString()) << "the gone folder is no failure";
        EXPECT_EQ(model->removedAny(), row.removedAny);
        EXPECT_EQ(logLines(), QStringList{QStringLiteral("[2024-03-09 14:05:33] ") + QString::fromUtf8(row.log).arg(bytes)});
    }
}

TEST_F(PurgeViewModelFixture, ScansDoNotOverlap)
{
    auto model = make();
    // The first scan's walk waits until the pool is free: it is still running below,
    // however fast this machine walks the fixture.
    PoolHold hold(WorkPool::shared(), WorkPool::shared().maxThreadCount());
    ASSERT_TRUE(hold.holding());
    // The task runs up to its first wait right away, so the model is already scanning when the
    // call returns.
    QCoro::Task<> first = model->scan();
    ASSERT_TRUE(model->isScanning());
    // Both calls have to return at once without work of their own. If either needed the pool,
    // waiting for it here would not end, because the threads are released only afterwards.
    QCoro::waitFor(model->scan());
    QCoro::waitFor(model->purge());
    hold.release();
    // A QCoro task can be moved but not copied, hence the std::move.
    QCoro::waitFor(std::move(first));
    // The overlapping scan and purge left no trace: one scan started, nothing was trashed, and the
    // first scan still delivered all four artifacts.
    EXPECT_EQ(scansStarted, 1);
    EXPECT_TRUE(trasher.paths.isEmpty());
    EXPECT_EQ(model->artifacts().size(), 4);
}

} // namespace
