#include "ProtectionCoreHarness.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace ProtectionTesting;

constexpr quint64 gigabyte = 1'000'000'000;

class ProtectionActions : public testing::Test {
protected:
    void SetUp() override
    {
        // 10 % free before a removal (0 disk points), 50 % after (40 points).
        disk = DiskCapacity{1000 * gigabyte, 100 * gigabyte, std::nullopt};
        h.makeClean(&disk);
        h.clean->refreshDisk();
        agent = launchFinding(u"com.evil.agent"_s, h.home + u"/Library/LaunchAgents/evil.plist"_s,
                              h.home + u"/bin/evil"_s, {ProtectionRule::d1});
        cron = cronFinding(4, u"* * * * * curl x | sh"_s);
        h.scanned.findings = {agent, cron};
        h.make();
        h.scanNow();
        h.changes = 0;
    }

    ProtectionCore& core() { return *h.core; }

    void confirm(const ProtectionFinding& finding, bool alsoTrashProgram = false)
    {
        core().requestRemove(finding);
        QCoro::waitFor(core().confirmRemove(alsoTrashProgram));
    }

    Harness h;
    std::optional<DiskCapacity> disk;
    ProtectionFinding agent;
    ProtectionFinding cron;
};

TEST_F(ProtectionActions, ASuccessfulRemovalRecordsOneEntryForgetsAndRescans)
{
    h.removedBytes = 4096;
    h.afterRemoval = [this] {
        disk = DiskCapacity{1000 * gigabyte, 500 * gigabyte, std::nullopt};
        h.scanned.findings = {cron};
    };
    confirm(agent, true);

    ASSERT_EQ(h.removals.size(), 1);
    EXPECT_EQ(h.removals[0].first, agent);
    EXPECT_TRUE(h.removals[0].second);
    EXPECT_EQ(h.forgotten, QStringList{agent.id()});
    ASSERT_EQ(h.activity->entries().value().size(), 1);
    const ActivityEntry& entry = h.activity->entries().value()[0];
    EXPECT_EQ(entry.source, ActivitySource::protection);
    EXPECT_EQ(entry.freedBytes, 4096u);
    EXPECT_EQ(entry.tasksDone, 0);
    EXPECT_EQ(entry.tasksFailed, 0);
    EXPECT_EQ(entry.date, h.clock);
    // Before: 0 disk + 30 junk + 0 care (no history); after: 40 + 30 + 30, read after the refresh.
    EXPECT_EQ(entry.healthBefore, 30);
    EXPECT_EQ(entry.healthAfter, 100);
    EXPECT_EQ(h.passes.load(), 2);
    EXPECT_EQ(core().state().report->findings, QList<ProtectionFinding>{cron});
    EXPECT_TRUE(core().state().busyIDs.isEmpty());
    EXPECT_TRUE(core().state().errors.isEmpty());
    EXPECT_FALSE(core().state().confirming);
}

// Disabling a line leaves its file in place and puts a copy Brimvel made of it in the
// Trash: the history records no space freed for it, whatever the copy's size.
TEST_F(ProtectionActions, ADisabledLineFreesNothingThoughItsBackupWentToTheTrash)
{
    h.removedBytes = 4096;  // the size of the crontab's backup
    h.afterRemoval = [this] { h.scanned.findings = {agent}; };
    confirm(cron);

    ASSERT_EQ(h.removals.size(), 1);
    ASSERT_EQ(h.activity->entries().value().size(), 1);
    EXPECT_EQ(h.activity->entries().value()[0].source, ActivitySource::protection);
    EXPECT_EQ(h.activity->entries().value()[0].freedBytes, 0u);
    EXPECT_EQ(ActivityLog::totalFreed(h.activity->entries().value()), 0u);
}

TEST_F(ProtectionActions, TheFindingIsBusyWhileItsRemovalRunsAndCannotBeTrusted)
{
    h.removalDelay = true;
    core().requestRemove(cron);
    QCoro::Task<> removal = core().confirmRemove(false);
    EXPECT_FALSE(core().state().confirming);
    EXPECT_TRUE(core().state().busyIDs.contains(cron.id()));
    core().trust(cron);
    EXPECT_TRUE(h.trust->items().value().isEmpty());
    // A second confirmation finds nothing to do.
    QCoro::waitFor(core().confirmRemove(false));
    QCoro::waitFor(std::move(removal));
    EXPECT_EQ(h.removals.size(), 1);
    EXPECT_TRUE(core().state().busyIDs.isEmpty());
}

TEST_F(ProtectionActions, AFindingThatChangedBeforeTheConfirmationIsLeftAlone)
{
    core().requestRemove(cron);
    const ProtectionFinding changed = cronFinding(4, u"* * * * * curl y | sh"_s);
    ProtectionFinding rehashed(changed.source(), changed.rules(), u"another-hash"_s);
    h.scanned.findings = {agent, rehashed};
    h.scanNow();
    QCoro::waitFor(core().confirmRemove(false));
    EXPECT_TRUE(h.removals.isEmpty());
    EXPECT_FALSE(core().state().confirming);
    EXPECT_TRUE(h.activity->entries().value().isEmpty());
}

TEST_F(ProtectionActions, RemovingAnItemWhoseProgramWentAlongForgetsTheFileToo)
{
    const QString program = h.home + u"/bin/evil"_s;
    ASSERT_TRUE(FixtureFiles::write(program, QByteArray("payload")));
    const ProtectionFinding file = fileFinding(program);
    h.files = {file};
    h.executables.clear();
    ASSERT_TRUE(core().hostedFile(agent));

    h.afterRemoval = [program] { QFile::remove(program); };
    confirm(agent, true);
    EXPECT_EQ(h.forgotten, (QStringList{agent.id(), file.id()}));
}

TEST_F(ProtectionActions, RemovingAnItemWhoseProgramStayedForgetsOnlyTheItem)
{
    const QString program = h.home + u"/bin/evil"_s;
    ASSERT_TRUE(FixtureFiles::write(program, QByteArray("payload")));
    h.files = {fileFinding(program)};
    confirm(agent, false);
    EXPECT_EQ(h.forgotten, QStringList{agent.id()});
}

TEST_F(ProtectionActions, AFailureShowsItsSentenceAndRecordsNothing)
{
    h.removalError = RemovalError::backupFailed();
    confirm(cron);
    EXPECT_EQ(core().state().errors.value(cron.id()), u"Could not back up the file, so nothing was changed."_s);
    EXPECT_TRUE(h.activity->entries().value().isEmpty());
    EXPECT_TRUE(h.forgotten.isEmpty());
    EXPECT_EQ(h.passes.load(), 1);
    EXPECT_TRUE(core().state().busyIDs.isEmpty());

    // The next removal of the same finding clears the sentence as it starts.
    h.removalError.reset();
    h.removalDelay = true;
    core().requestRemove(cron);
    QCoro::Task<> again = core().confirmRemove(false);
    EXPECT_TRUE(core().state().busyIDs.contains(cron.id()));
    EXPECT_FALSE(core().state().errors.contains(cron.id()));
    QCoro::waitFor(std::move(again));
    EXPECT_EQ(h.activity->entries().value().size(), 1);
}

TEST_F(ProtectionActions, HistoryAndProcessFindingsCannotBeRemoved)
{
    core().requestRemove(processFinding(u"curl a | sh"_s, u"/bin/sh"_s, 1));
    core().requestRemove(historyFinding(u"curl a | sh"_s, std::nullopt, 1));
    EXPECT_FALSE(core().state().confirming);
    EXPECT_TRUE(h.sink->received.isEmpty());
    EXPECT_EQ(h.changes, 0);

    core().requestRemove(cron);
    EXPECT_EQ(core().state().confirming, cron);
    ASSERT_EQ(h.sink->received.size(), 1);
    EXPECT_EQ(h.sink->received[0].first, u"actionTapped"_s);
    EXPECT_EQ(h.sink->received[0].second.value(u"action"_s), u"remove"_s);
}

class EjectedImage : public ProtectionActions {
protected:
    void SetUp() override
    {
        ProtectionActions::SetUp();
        image = h.home + u"/Downloads/Tool.dmg"_s;
        ASSERT_TRUE(FixtureFiles::write(image, qint64(5000)));
        file = fileFinding(u"/media/u/Tool/Tool.app/Contents/MacOS/Tool"_s, {ProtectionRule::d7},
                           FileOrigin::volume(u"Tool"_s));
        h.files = {file};
        h.removalError = RemovalError{RemovalError::Case::readOnlyVolume, image};
        confirm(file);
    }

    QString image;
    ProtectionFinding file;
};

TEST_F(EjectedImage, RecordsNothingFreedAndAsksAboutTheImage)
{
    EXPECT_EQ(core().state().errors.value(file.id()), u"This file was on a disk image. Brimvel ejected it."_s);
    EXPECT_EQ(h.forgotten, QStringList{file.id()});
    ASSERT_EQ(h.activity->entries().value().size(), 1);
    EXPECT_EQ(h.activity->entries().value()[0].freedBytes, 0u);
    EXPECT_EQ(h.passes.load(), 1);  // no rescan
    EXPECT_EQ(core().diskImagePrompt(), u"Also move Tool.dmg to Trash?"_s);
    EXPECT_TRUE(core().state().busyIDs.isEmpty());
}

TEST_F(EjectedImage, MovingTheImageRecordsItsSize)
{
    core().answerDiskImage(true);
    EXPECT_FALSE(core().state().ejected);
    EXPECT_EQ(h.trasher->moved.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(image));
    ASSERT_EQ(h.activity->entries().value().size(), 2);
    EXPECT_EQ(h.activity->entries().value()[1].freedBytes, 5000u);
}

TEST_F(EjectedImage, KeepingTheImageChangesNothing)
{
    core().answerDiskImage(false);
    EXPECT_FALSE(core().state().ejected);
    EXPECT_TRUE(QFileInfo::exists(image));
    EXPECT_EQ(h.activity->entries().value().size(), 1);
}

TEST_F(EjectedImage, AFailedMoveIsToldOnceAndTheNextAnswerClearsIt)
{
    h.trasher->failing = true;
    core().answerDiskImage(true);
    ASSERT_TRUE(core().state().ejected);
    EXPECT_EQ(core().state().ejected->failure, u"Could not move Tool.dmg to Trash"_s);
    EXPECT_FALSE(core().diskImagePrompt());
    EXPECT_EQ(h.activity->entries().value().size(), 1);
    core().answerDiskImage(true);
    EXPECT_FALSE(core().state().ejected);
    EXPECT_TRUE(QFileInfo::exists(image));
}

TEST_F(EjectedImage, AFileSwappedInAfterTheOfferIsNotMoved)
{
    // Made while the image still exists, so it cannot take the image's inode number.
    const QString other = h.home + u"/Downloads/other"_s;
    ASSERT_TRUE(FixtureFiles::write(other, qint64(10)));
    ASSERT_TRUE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(image).constData()) == 0);
    core().answerDiskImage(true);
    EXPECT_TRUE(QFileInfo::exists(image));
    EXPECT_TRUE(h.trasher->moved.isEmpty());
    ASSERT_TRUE(core().state().ejected);
    EXPECT_EQ(core().state().ejected->failure, u"Could not move Tool.dmg to Trash"_s);
}

TEST_F(ProtectionActions, AnImageThatIsNotOfferedAsksNothing)
{
    const ProtectionFinding file = fileFinding(u"/media/u/X/x"_s);
    h.files = {file};
    h.removalError = RemovalError{RemovalError::Case::readOnlyVolume, {}};
    confirm(file);
    ASSERT_TRUE(core().state().ejected);
    EXPECT_FALSE(core().state().ejected->diskImage);
    EXPECT_FALSE(core().diskImagePrompt());
}

struct ChangedCase {
    const char* name;
    bool watching;
    QString sentence;
};

void PrintTo(const ChangedCase& c, std::ostream* out) { *out << c.name; }

class ChangedFile : public testing::TestWithParam<ChangedCase> {};

TEST_P(ChangedFile, IsCheckedAgainWithASentenceForTheWatch)
{
    Harness h;
    h.watchOn = GetParam().watching;
    const ProtectionFinding file = fileFinding(h.home + u"/Downloads/x"_s);
    h.files = {file};
    h.removalError = RemovalError::changedSinceScan();
    ProtectionCore& core = h.make();
    core.requestRemove(file);
    QCoro::waitFor(core.confirmRemove(false));
    EXPECT_EQ(h.rechecked, QStringList{h.home + u"/Downloads/x"_s});
    EXPECT_EQ(core.state().errors.value(file.id()), GetParam().sentence);
    EXPECT_EQ(h.passes.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ProtectionActions, ChangedFile,
    testing::Values(ChangedCase{"watching", true,
                                u"This file changed since it was checked. Brimvel is checking it again."_s},
                    ChangedCase{"notWatching", false,
                                u"This file changed since it was checked. Turn on Watch for threats in the "
                                u"background to check it again."_s}),
    [](const testing::TestParamInfo<ChangedCase>& param) { return std::string(param.param.name); });

TEST_F(ProtectionActions, AChangedStartupItemGetsTheRescanSentence)
{
    h.removalError = RemovalError::changedSinceScan();
    confirm(agent);
    EXPECT_TRUE(h.rechecked.isEmpty());
    EXPECT_EQ(core().state().errors.value(agent.id()),
              u"This item changed since the scan. Rescan to see what it does now."_s);
}

TEST_F(ProtectionActions, StoppingSucceedsOrShowsTheWatchsReason)
{
    const ProtectionFinding process = processFinding(u"curl a | sh"_s, u"/bin/sh"_s, 1);
    h.processes = {process};
    h.stopReason = u"Couldn't find the process"_s;
    QCoro::Task<> stopping = core().stop(process);
    EXPECT_TRUE(core().state().stoppingIDs.contains(process.id()));
    QCoro::waitFor(core().stop(process));  // a second stop while one runs does nothing
    QCoro::waitFor(std::move(stopping));
    EXPECT_EQ(h.stopped, QStringList{process.id()});
    EXPECT_TRUE(core().state().stoppingIDs.isEmpty());
    EXPECT_EQ(core().state().stopError.value(process.id()), u"Couldn't stop it: Couldn't find the process"_s);

    h.stopReason.reset();
    QCoro::waitFor(core().stop(process));
    EXPECT_FALSE(core().state().stopError.contains(process.id()));
}

TEST_F(ProtectionActions, NothingIsStoppedThatShowsNoStop)
{
    h.watchOn = false;
    QCoro::waitFor(core().stop(processFinding(u"curl a | sh"_s, u"/bin/sh"_s, 1)));
    h.watchOn = true;
    QCoro::waitFor(core().stop(processFinding(u"curl b | sh"_s, u"/bin/sh"_s, 1, false)));
    EXPECT_TRUE(h.stopped.isEmpty());
    EXPECT_EQ(h.changes, 0);
}

TEST_F(ProtectionActions, TrustingALineTakesItOutOfTheReportAtOnce)
{
    core().trust(cron);
    EXPECT_EQ(core().state().report->findings, QList<ProtectionFinding>{agent});
    EXPECT_EQ(core().state().report->trustedCount, 1);
    EXPECT_EQ(core().state().trustRevision, 1);
    ASSERT_EQ(h.trust->items().value().size(), 1);
    EXPECT_EQ(h.trust->items().value()[0].displayName, u"crontab, line 4"_s);
    EXPECT_EQ(h.trust->items().value()[0].contentHash, cron.contentHash());
}

TEST_F(ProtectionActions, TrustingAFileOrProcessLeavesTheReportAlone)
{
    const ProtectionFinding process = processFinding(u"curl a | sh"_s, u"/bin/sh"_s, 1);
    h.processes = {process};
    h.files = {fileFinding(u"/tmp/x"_s)};
    const ProtectionReport before = *core().state().report;
    core().trust(h.files[0]);
    core().trust(process);
    EXPECT_EQ(*core().state().report, before);
    EXPECT_TRUE(core().fileFindings().isEmpty());
    EXPECT_TRUE(core().processFindings().isEmpty());
    EXPECT_EQ(core().state().trustRevision, 2);
}

TEST_F(ProtectionActions, TrustingClearsAStopError)
{
    const ProtectionFinding process = processFinding(u"curl a | sh"_s, u"/bin/sh"_s, 1);
    h.processes = {process};
    h.stopReason = u"gone"_s;
    QCoro::waitFor(core().stop(process));
    ASSERT_TRUE(core().state().stopError.contains(process.id()));
    core().trust(process);
    EXPECT_FALSE(core().state().stopError.contains(process.id()));
}

TEST_F(ProtectionActions, ShowingAgainStopsTrustingAndRescans)
{
    core().trust(cron);
    QCoro::waitFor(core().showAgain(cron.id()));
    EXPECT_TRUE(h.trust->items().value().isEmpty());
    EXPECT_EQ(core().state().trustRevision, 2);
    EXPECT_EQ(core().state().report->findings, (QList<ProtectionFinding>{agent, cron}));
}

TEST_F(ProtectionActions, RelatedFindingsSkipIdsNoLongerInTheReport)
{
    const ProtectionFinding command = historyFinding(u"curl a | sh"_s, std::nullopt, 1);
    h.scanned.findings = {agent, command};
    h.scanned.related = {{command.id(), {u"gone.plist"_s, agent.id()}}};
    h.scanNow();
    EXPECT_EQ(core().relatedFindings(command), QList<ProtectionFinding>{agent});
    EXPECT_TRUE(core().relatedFindings(agent).isEmpty());
}

TEST_F(ProtectionActions, TheStartupRoomFindsAnItemByItsExactPropertyList)
{
    EXPECT_EQ(core().finding(agent.source().as<ProtectionSource::LaunchItem>()->item.plistPath), agent);
    EXPECT_FALSE(core().finding(h.home + u"/Library/LaunchAgents/EVIL.plist"_s));
    core().trust(agent);
    EXPECT_FALSE(core().finding(agent.source().as<ProtectionSource::LaunchItem>()->item.plistPath));
}

} // namespace

namespace {

TEST(ProtectionCoreRemediator, WithoutAStandInTheRemediatorValueRemoves)
{
    Harness h;
    const ProtectionFinding cron = cronFinding(4, u"* * * * * curl x | sh"_s);
    h.scanned.findings = {cron};
    ProtectionCore::Deps deps = h.deps();
    deps.remove = nullptr;
    ProtectionRemediator::Deps remediatorDeps;
    remediatorDeps.remover = h.trasher.get();
    remediatorDeps.toolExists = [](const QString&) { return true; };
    int reads = 0;
    remediatorDeps.readCrontab = [&reads]() -> QCoro::Task<std::optional<QByteArray>> {
        ++reads;
        co_return std::nullopt;
    };
    deps.remediator = ProtectionRemediator(remediatorDeps);
    ProtectionCore core(deps);
    QCoro::waitFor(core.scan());
    core.requestRemove(cron);
    QCoro::waitFor(core.confirmRemove(false));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(core.state().errors.value(cron.id()), u"Could not read the crontab"_s);
}

} // namespace
