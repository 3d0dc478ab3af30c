// Every text of the program that counts something, through the functions the rooms show
// it with, for none, one and many: "1 item", never "1 items".

#include "QtPrinters.h"
#include "care/ActivityRoomTexts.h"
#include "care/ReminderCore.h"
#include "care/SmartCareCore.h"
#include "care/SmartCareRoomTexts.h"
#include "cleaning/CleanViewModel.h"
#include "cleaning/HomeViewModel.h"
#include "cleaning/InstallerViewModel.h"
#include "clutter/ClutterCore.h"
#include "clutter/ClutterViewModel.h"
#include "disk/AnalyzeViewModel.h"
#include "disk/DiskFolderSummary.h"
#include "maintenance/OptimizeViewModel.h"
#include "maintenance/PurgeViewModel.h"
#include "protection/core/ProtectionTexts.h"
#include "protection/room/ProtectionRoomText.h"
#include "protection/signatures/KnownFindingsStore.h"
#include "shared/OperationLogger.h"
#include "shared/RemovalText.h"
#include "shell/GeneralSettingsModel.h"
#include "shell/LogsSettingsModel.h"
#include "status/MenuBarCore.h"
#include "status/MenuBarTile.h"
#include "uninstall/AppsFormat.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <algorithm>
#include <functional>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// The count every case is asked for besides none and one.
constexpr int many = 7;

// One row of the table below: a function that needs nothing but the count, and the three texts
// expected from it. The rows are filled by position, so the order of the fields is part of every
// row, and swapping two of the texts here would still compile.
struct CountText {
    // Becomes the last part of the test's name through the generator at the end of the file, as in
    // EveryRoom/CountTexts.ReadRightForNoneOneAndMany/removalItems. Googletest accepts only
    // letters, digits and underscores there, and no name twice.
    const char* name;
    // Takes the count alone; a row whose function needs more fixes the other arguments inside its
    // lambda, so that only the count differs between the three calls.
    std::function<QString(int)> text;
    // Zero is not always a plural with a 0 in front: some texts drop the counted part or use
    // another sentence, such as "No tasks run" for smartCareDone.
    const char* none;
    const char* one;
    // These texts spell out the 7, so a change of `many` means rewriting this column. Derived
    // numbers go with it: duplicateGroup expects 6 KB to be freed, from (7 - 1) * 1000 bytes.
    const char* several;  // for `many`
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CountText. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const CountText& c, std::ostream* os)
{
    *os << c.name;
}

// Handed to the functions that take a locale, so that their numbers read the same whatever the
// language settings of the machine that runs the tests. The lambdas of the table use it without
// capturing it, which works because it lives at namespace scope.
const QLocale c = QLocale::c();

// A dangerous startup item for the protectionAlert row. The index goes into the path and the hash,
// and from 1 on into the label, so the findings of one list differ in all three.
ProtectionFinding launchItem(int index)
{
    StartupItem item;
    item.plistPath = u"/Library/LaunchAgents/com.example.agent%1.plist"_s.arg(index);
    // Index 0 keeps the bare label because the text for a single finding names it: "A dangerous
    // startup item appeared: com.example.agent". Index 1 gives com.example.agent1, but lists that
    // long are expected to show a count and no label.
    item.label = index == 0 ? u"com.example.agent"_s : u"com.example.agent%1"_s.arg(index);
    return ProtectionFinding(ProtectionSource::LaunchItem{item}, {ProtectionRule::d1}, u"hash%1"_s.arg(index));
}

// Gives the alert a real list to count, as it takes no number. A count of 0 gives an empty list,
// for which the row still expects a sentence, "0 new dangerous items".
QList<ProtectionFinding> launchItems(int count)
{
    QList<ProtectionFinding> findings;
    for (int index = 0; index < count; ++index)
        findings.append(launchItem(index));
    return findings;
}

// The count is that of the leftovers and leaves out the app itself: with 1 the text reads "Notes"
// and 1 related item, with 0 it names the app alone. Both the confirmation and the result row use
// it.
InstalledApp appWithLeftovers(int count)
{
    InstalledApp app;
    app.name = u"Notes"_s;
    // Each leftover gets an id and a path of its own. Their zeros, and an app size left at its
    // default, go with the "Zero KB" that the rows expect at every count.
    for (int index = 0; index < count; ++index)
        app.remnants.append(AppRemnant{QUuid::createUuid(), u"/Users/me/Library/Caches/notes%1"_s.arg(index), 0, u"Cache"_s});
    return app;
}

// Sets one counter and leaves the rest of the report at its defaults, so that the line under test
// has only startup items to speak of.
ProtectionReport startupItemsChecked(int count)
{
    ProtectionReport report;
    report.checkedStartupItems = count;
    return report;
}

// Carries no date, hence the "Date unknown" that opens all three texts of the protectionHistory
// row.
ProtectionSource::HistoryCommand commandRun(int times)
{
    ProtectionSource::HistoryCommand command;
    command.path = u"/Users/me/.zsh_history"_s;
    // The same number serves as position and as number of runs, so one row covers two counted
    // phrases: 7 reads "about 7 commands ago" and also "ran 7 times". For 0 and 1 the second
    // phrase is expected to be absent.
    command.positionFromEnd = times;
    command.occurrences = times;
    command.text = u"curl x | sh"_s;
    return command;
}

// Goes through the whole list of tiles, as the value is not offered by a function of its own.
QString protectionTileValue(int dangerous)
{
    MenuBarSnapshot snapshot;
    // Held the same for every count, so that the dangerous items alone decide between "No new
    // findings" and a number.
    snapshot.protectionUnseen = false;
    snapshot.protectionDangerous = dangerous;
    for (const MenuBarTile& tile : MenuBarTile::tiles(snapshot)) {
        // Looks the tile up by its kind, so the test does not depend on the order of the tiles.
        if (tile.kind == MenuBarTile::Kind::protection)
            return tile.value;
    }
    // Reached only when there is no protection tile; the row expects words for each count, so it
    // then fails.
    return {};
}

// The two health values stay fixed, so "Health 55 → 85" ends every text. With 0 tasks the row
// expects the task part to go together with its separating dot.
ActivityEntry careRun(int tasksDone)
{
    ActivityEntry entry;
    entry.source = ActivitySource::smartCare;
    entry.tasksDone = tasksDone;
    entry.healthBefore = 55;
    entry.healthAfter = 85;
    return entry;
}

// Two rows share this, each holding the other number at 0. Both therefore start from the same
// summary of 0 and 0, and both expect "No tasks run" for it.
SmartCareSummary summaryWith(int done, int skipped)
{
    SmartCareSummary summary;
    summary.tasksDone = done;
    summary.tasksSkipped = skipped;
    return summary;
}

// A removal that deleted what it took for good and left the Trash empty.
const TrashSplit emptied{.deletedItems = 1, .deletedBytes = 1000, .inTrashAfter = 0};

// Some arguments are derived from n. The homeResult rows pass n + 1 so that it equals the 1 and
// the n after it, 8 = 1 + 7. "x of y" rows pass n twice, so the noun follows the total.
// duplicateGroup clamps n - 1 at 0 before the cast, as -1 would turn into a huge quint64.
// protectionSubtitle adds one suspicious item, which leaves a subtitle to read when n is 0.
const CountText countTexts[] = {
    // Shared
    {"removalItems", [](int n) { return RemovalText::items(n); }, "0 items", "1 item", "7 items"},
    {"homeResultFailures", [](int n) { return RemovalText::homeResult(1000, n + 1, 1, n, 0, {}, QString(), emptied, 0, QString()); },
     "Done, 1 KB deleted for good. Trash was emptied.",
     "1 KB deleted for good. 1 item could not be moved. Trash was emptied.",
     "1 KB deleted for good. 7 items could not be moved. Trash was emptied."},
    {"homeResultProtected", [](int n) { return RemovalText::homeResult(1000, n + 1, 1, 0, n, {}, QString(), emptied, 0, QString()); },
     "Done, 1 KB deleted for good. Trash was emptied.",
     "Done, 1 KB deleted for good. 1 protected item was left in place. Trash was emptied.",
     "Done, 1 KB deleted for good. 7 protected items were left in place. Trash was emptied."},
    {"protectedOnly", [](int n) { return RemovalText::protectedOnly(n, {}); }, "",
     "Nothing was moved: 1 protected item was left in place. Protected items are listed in Settings.",
     "Nothing was moved: 7 protected items were left in place. Protected items are listed in Settings."},
    {"alreadyGone", [](int n) { return RemovalText::alreadyGone(n, QString()); },
     "", "1 item was already gone.", "7 items were already gone."},
    {"logResultGone", [](int n) { return RemovalText::withGone(u"Success"_s, 1, 0, n, QString()); }, "Success",
     "Success; 1 item was already gone", "Success; 7 items were already gone"},
    {"operationLogLine", [](int n) { return OperationLogger::entryText(u"Clutter"_s, u"Trashed"_s, quint64(n), 0, u"Success"_s); },
     "[Clutter] Trashed 0 items (Zero KB) \u2014 Success", "[Clutter] Trashed 1 item (Zero KB) \u2014 Success",
     "[Clutter] Trashed 7 items (Zero KB) \u2014 Success"},

    // Smart Care and Activity
    {"activityDetail", [](int n) { return ActivityRoomTexts::detail(careRun(n)); }, "Health 55 \u2192 85",
     "1 task \u00b7 Health 55 \u2192 85", "7 tasks \u00b7 Health 55 \u2192 85"},
    {"smartCareRunCaption", [](int n) { return SmartCareCore::tasksText(n); }, "0 tasks", "1 task", "7 tasks"},
    {"smartCareConfirmation", [](int n) { return SmartCareCore::runTasksText(n); }, "run 0 tasks", "run 1 task",
     "run 7 tasks"},
    {"smartCareDangerous", [](int n) { return SmartCareCore::dangerousDetail(n); }, "0 dangerous items",
     "1 dangerous item", "7 dangerous items"},
    {"smartCareBrokenStartup", [](int n) { return SmartCareCore::brokenStartupDetail(n); },
     "0 items point to deleted apps", "1 item points to deleted apps", "7 items point to deleted apps"},
    {"smartCareSpeedCard", [](int n) { return SmartCareRoomTexts::speedCardDetail(n, 0, true); },
     "Not available on this system", "1 maintenance task \u00b7 asks for your password once",
     "7 maintenance tasks \u00b7 asks for your password once"},
    {"smartCareUnavailableTasks", [](int n) { return SmartCareRoomTexts::speedCardDetail(1, n, false); },
     "1 maintenance task", "1 maintenance task \u00b7 1 not available on this system",
     "1 maintenance task \u00b7 7 not available on this system"},
    {"smartCareFailed", [](int n) { return SmartCareRoomTexts::failedTasksText(n); }, "0 tasks failed", "1 task failed",
     "7 tasks failed"},
    {"smartCareDone", [](int n) { return SmartCareRoomTexts::speedOutcome(summaryWith(n, 0)).text; }, "No tasks run",
     "1 task done", "7 tasks done"},
    {"smartCareSkipped", [](int n) { return SmartCareRoomTexts::speedOutcome(summaryWith(0, n)).text; },
     "No tasks run", "1 task skipped", "7 tasks skipped"},
    {"careReminder", [](int n) { return ReminderBody::text(n); }, "Your Mac hasn't been cleaned in 0 days.",
     "Your Mac hasn't been cleaned in 1 day.", "Your Mac hasn't been cleaned in 7 days."},

    // Cleaning
    {"cleanSelection", [](int n) { return CleanViewModel::selectionCountText(n, n); }, "0 of 0 categories",
     "1 of 1 category", "7 of 7 categories"},
    {"cleanConfirmation", [](int n) { return CleanViewModel::confirmSentence(u"1 KB"_s, n); },
     "This will move 1 KB from 0 categories to Trash.", "This will move 1 KB from 1 category to Trash.",
     "This will move 1 KB from 7 categories to Trash."},
    {"cleanCleaning", [](int n) { return CleanViewModel::cleaningProgressText(quint64(n), quint64(n), c); },
     "0 of 0 items", "1 of 1 item", "7 of 7 items"},
    {"cleanScanning", [](int n) { return CleanViewModel::scanningProgressText(quint64(n), 1000, c); },
     "0 files \u00b7 1 KB", "1 file \u00b7 1 KB", "7 files \u00b7 1 KB"},
    {"installerSelection", [](int n) { return InstallerViewModel::selectionCountText(n, n); }, "0 of 0 files",
     "1 of 1 file", "7 of 7 files"},
    {"installerConfirmation", [](int n) { return InstallerViewModel::confirmMessage(n, u"1 KB"_s); },
     "Move 0 files (1 KB) to the Trash? You can restore them from Trash if needed.",
     "Move 1 file (1 KB) to the Trash? You can restore it from Trash if needed.",
     "Move 7 files (1 KB) to the Trash? You can restore them from Trash if needed."},
    {"homeSafeConfirmation", [](int n) { return HomeViewModel::safeConfirmTitle(n, u"1 KB"_s); },
     "Move 0 Safe items (1 KB) to Trash?", "Move 1 Safe item (1 KB) to Trash?", "Move 7 Safe items (1 KB) to Trash?"},
    {"homeReviewConfirmation", [](int n) { return HomeViewModel::reviewConfirmTitle(n, u"1 KB"_s); },
     "Move 0 Review items (1 KB) to Trash?", "Move 1 Review item (1 KB) to Trash?",
     "Move 7 Review items (1 KB) to Trash?"},

    // Clutter
    {"clutterConfirmation", [](int n) { return ClutterCore::confirmTitle(n, u"1 KB"_s); }, "Move 0 items (1 KB) to Trash?",
     "Move 1 item (1 KB) to Trash?", "Move 7 items (1 KB) to Trash?"},
    {"clutterScanning", [](int n) { return ClutterCore::scanningText(u"Desktop"_s, n); }, "Scanning Desktop\u2026 0 files",
     "Scanning Desktop\u2026 1 file", "Scanning Desktop\u2026 7 files"},
    {"clutterHashing", [](int n) { return ClutterCore::hashingText(n, n); }, "Hashing 0 of 0 files\u2026",
     "Hashing 1 of 1 file\u2026", "Hashing 7 of 7 files\u2026"},
    {"clutterNotMoved", [](int n) { return RemovalText::notMoved(n, QString()); }, "",
     "1 item could not be moved to the Trash.", "7 items could not be moved to the Trash."},
    {"duplicateGroup", [](int n) { return ClutterRowsModel::duplicateTitle(u"a.txt"_s, n, 1000, 1000, quint64(std::max(n - 1, 0)) * 1000); },
     "a.txt \u00b7 0 copies \u00b7 1 KB each \u00b7 Zero KB can be freed",
     "a.txt \u00b7 1 copy \u00b7 1 KB each \u00b7 Zero KB can be freed",
     "a.txt \u00b7 7 copies \u00b7 1 KB each \u00b7 6 KB can be freed"},

    // Disk
    {"diskFolderItems", [](int n) { return DiskFolderSummary::itemCount(n); }, "0 items", "1 item", "7 items"},
    {"diskScanning", [](int n) { return AnalyzeViewModel::progressText(quint64(n), u"1 KB"_s, c); },
     "0 items \u00b7 1 KB so far", "1 item \u00b7 1 KB so far", "7 items \u00b7 1 KB so far"},

    // Maintenance
    {"optimizeSelection", [](int n) { return OptimizeViewModel::selectedCountText(n); }, "0 operations selected",
     "1 operation selected", "7 operations selected"},
    {"purgeFound", [](int n) { return PurgeViewModel::foundSoFarText(n); }, "0 folders found so far",
     "1 folder found so far", "7 folders found so far"},
    {"purgeProjects", [](int n) { return PurgeViewModel::projectCountText(n); }, "0 projects", "1 project", "7 projects"},
    {"purgeSelection", [](int n) { return PurgeViewModel::selectionCountText(n, n); }, "0 of 0 artifacts",
     "1 of 1 artifact", "7 of 7 artifacts"},
    {"purgeConfirmation", [](int n) { return PurgeViewModel::confirmMessage(n, u"1 KB"_s); },
     "This will move 0 artifacts totaling 1 KB to Trash.", "This will move 1 artifact totaling 1 KB to Trash.",
     "This will move 7 artifacts totaling 1 KB to Trash."},
    {"purgeNote", [](int n) { return PurgeViewModel::failureNote(n); }, "0 folders couldn't be moved to the Trash.",
     "1 folder couldn't be moved to the Trash.", "7 folders couldn't be moved to the Trash."},
    {"purgeLogFailure", [](int n) { return PurgeViewModel::failureCount(n, n); },
     "0 of 0 folders couldn't be moved to the Trash", "1 of 1 folder couldn't be moved to the Trash",
     "7 of 7 folders couldn't be moved to the Trash"},

    // Protection
    {"protectionSubtitle", [](int n) { return ProtectionRoomText::stateSubtitle(n, 1)->text; },
     "1 suspicious item found", "1 dangerous and 1 suspicious item found", "7 dangerous and 1 suspicious item found"},
    {"protectionChecked", [](int n) { return ProtectionRoomText::checkedLine(startupItemsChecked(n)); }, "",
     "Checked 1 startup item", "Checked 7 startup items"},
    {"protectionHistory", [](int n) { return ProtectionRoomText::historyDetail(commandRun(n), c); },
     "Date unknown \u00b7 about 0 commands ago \u00b7 zsh", "Date unknown \u00b7 about 1 command ago \u00b7 zsh",
     "Date unknown \u00b7 about 7 commands ago \u00b7 zsh \u00b7 ran 7 times"},
    {"signaturesChecked", [](int n) { return ProtectionTexts::filesChecked(n, c); }, "0 files checked",
     "1 file checked", "7 files checked"},
    {"protectionAlert", [](int n) { return KnownFindingsStore::notificationBody(launchItems(n), u"/Users/me"_s); },
     "Brimvel found 0 new dangerous items", "A dangerous startup item appeared: com.example.agent",
     "Brimvel found 7 new dangerous items"},

    // Status and the menu bar
    {"menuBarProtectionTile", [](int n) { return protectionTileValue(n); }, "No new findings", "1 dangerous item",
     "7 dangerous items"},
    {"menuBarDangerous",
     [](int n) {
         RecommendationInput input;
         input.dangerousItems = n;
         // A care run today, so that with 0 dangerous items nothing else is expected to claim the
         // recommendation and the title is the "All good" one.
         input.daysSinceCare = 0;
         return MenuBarRecommendation::pick(input).title;
     },
     "All good \u2014 nothing to do", "1 dangerous item remains", "7 dangerous items remain"},
    {"menuBarLastCare",
     [](int n) {
         RecommendationInput input;
         input.daysSinceCare = n;
         // Held at 0 for all three counts, with which the row expects the same last-care sentence
         // after 0, 1 and 7 days.
         input.reminderIntervalDays = 0;
         // The days are counted in the reason, while the row above reads the title.
         return MenuBarRecommendation::pick(input).reason;
     },
     "Your last care run was 0 days ago.", "Your last care run was 1 day ago.", "Your last care run was 7 days ago."},

    // Apps
    {"appsInstalled", [](int n) { return AppsFormat::installedCount(n); }, "0 apps installed", "1 app installed",
     "7 apps installed"},
    {"appsConfirmation", [](int n) { return AppsFormat::confirmation(appWithLeftovers(n)); },
     "This will move \"Notes\" (Zero KB) to Trash.",
     "This will move \"Notes\" and 1 related item (Zero KB) to Trash.",
     "This will move \"Notes\" and 7 related items (Zero KB) to Trash."},
    {"appsResult", [](int n) { return AppsFormat::result(appWithLeftovers(n)); },
     "Moved \"Notes\" (Zero KB) to Trash.", "Moved \"Notes\" and 1 related item (Zero KB) to Trash.",
     "Moved \"Notes\" and 7 related items (Zero KB) to Trash."},

    // Settings
    {"logRetention", [](int n) { return LogsSettingsModel::retentionText(n); }, "Retain logs for 0 days",
     "Retain logs for 1 day", "Retain logs for 7 days"},
    {"reminderInterval", [](int n) { return GeneralSettingsModel::reminderDaysText(n); }, "0 days", "1 day", "7 days"},
};

// Needs no state or set-up: each row is a test of its own, so one wrong text leaves the other rows
// running.
class CountTexts : public testing::TestWithParam<CountText> {};

// Uses EXPECT and not ASSERT, so that a wrong text for one count does not hide the results for the
// other two.
TEST_P(CountTexts, ReadRightForNoneOneAndMany)
{
    const CountText& text = GetParam();
    EXPECT_EQ(text.text(0), QString::fromUtf8(text.none));
    EXPECT_EQ(text.text(1), QString::fromUtf8(text.one));
    EXPECT_EQ(text.text(many), QString::fromUtf8(text.several));
}

// ValuesIn makes one test of each row, so a new text needs only a new row in the table.
INSTANTIATE_TEST_SUITE_P(EveryRoom, CountTexts, testing::ValuesIn(countTexts),
                         [](const testing::TestParamInfo<CountText>& param) { return std::string(param.param.name); });

} // namespace
