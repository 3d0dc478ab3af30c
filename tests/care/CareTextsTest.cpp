/*
 * Checks the wording, states and layout figures of the Smart Care and Activity rooms by passing
 * hand-built values to free functions and comparing the exact results. The Smart Care tests mostly
 * start from a SmartCareSummary, while the Activity tests fill an ActivityEntry field by field.
 * Hero states, hero sizes and grades are table driven: a row struct feeds one TEST_P body, and a
 * PrintTo overload makes a failing row readable. The tests share no mutable state and can run in
 * any order, but within some of them one object is changed step by step, so the order of those
 * lines matters.
 */
#include "care/ActivityRoomTexts.h"
#include "care/SmartCareRoomTexts.h"

#include "QtPrinters.h"
#include "shared/MacHealth.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace SmartCareRoomTexts;

// The freed bytes come last, so a case that frees something must also pass std::nullopt for the
// error. The held flag and the count of unavailable tasks have no parameter here and keep their
// defaults; callers set them afterwards.
SmartCareSummary summaryWith(int done, int failed, int skipped, std::optional<QString> error = std::nullopt,
                             quint64 freed = 0)
{
    SmartCareSummary summary;
    summary.freedBytes = freed;
    summary.tasksDone = done;
    summary.tasksFailed = failed;
    summary.tasksSkipped = skipped;
    summary.cleanupError = std::move(error);
    return summary;
}

// A run whose cleanup was held, with `done` tasks done.
SmartCareSummary heldSummary(int done)
{
    SmartCareSummary summary = summaryWith(done, 0, 0);
    // Held is a flag apart from cleanupError, and the two lead to different results: two done
    // tasks with a held cleanup still count as done, while two done tasks with a cleanup error
    // need attention.
    summary.cleanupHeld = true;
    return summary;
}

// --- The hero ----------------------------------------------------------------------------

struct HeroCase {
    // Used twice: as the printed value and as the suffix of the generated test name. It must
    // therefore be unique in the table and contain only letters, digits and underscores.
    const char* name;
    SmartCarePhase phase;
    std::optional<SmartCareSummary> summary;
    BubbleHeroState hero;
    // UTF-8 bytes, because some of the words hold an ellipsis; the test converts them with
    // fromUtf8 before comparing.
    const char* status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HeroCase. Without it a failure would show the raw bytes of the row.
void PrintTo(const HeroCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeroTest : public testing::TestWithParam<HeroCase> {};

TEST_P(HeroTest, StateAndStatusFollowThePhaseUnlessARunFailed)
{
    const HeroCase& c = GetParam();
    // State and word are checked separately because one does not follow from the other: "Nothing
    // changed" goes with the ready state when tasks were only skipped, but with attention when the
    // cleanup was held.
    EXPECT_EQ(heroState(c.phase, c.summary), c.hero);
    EXPECT_EQ(status(c.phase, c.summary), QString::fromUtf8(c.status));
}

// Before the done phase the rows carry no summary and the phase alone decides. In the done phase
// the summary decides: a failed task or a cleanup error outranks the tasks that were done, and
// freed bytes alone (4096 with no task) are enough to count as a change.
INSTANTIATE_TEST_SUITE_P(
    Phases, HeroTest,
    testing::Values(HeroCase{"scanning", SmartCarePhase::scanning, std::nullopt, BubbleHeroState::scanning, "Scanning…"},
                    HeroCase{"ready", SmartCarePhase::ready, std::nullopt, BubbleHeroState::ready, "Ready for care"},
                    HeroCase{"running", SmartCarePhase::running, std::nullopt, BubbleHeroState::running, "Running…"},
                    HeroCase{"done", SmartCarePhase::done, summaryWith(2, 0, 0), BubbleHeroState::done, "Done"},
                    // Skipped tasks are no failure, but a run that changed nothing is no success.
                    HeroCase{"skippedIsNoFailure", SmartCarePhase::done, summaryWith(0, 0, 2), BubbleHeroState::ready,
                             "Nothing changed"},
                    HeroCase{"skippedBesideADoneTask", SmartCarePhase::done, summaryWith(1, 0, 1),
                             BubbleHeroState::done, "Done"},
                    HeroCase{"freedOnly", SmartCarePhase::done, summaryWith(0, 0, 0, std::nullopt, 4096),
                             BubbleHeroState::done, "Done"},
                    HeroCase{"heldChangedNothing", SmartCarePhase::done, heldSummary(0), BubbleHeroState::attention,
                             "Nothing changed"},
                    HeroCase{"heldWhileTasksRan", SmartCarePhase::done, heldSummary(2), BubbleHeroState::done, "Done"},
                    HeroCase{"failedTask", SmartCarePhase::done, summaryWith(1, 1, 0), BubbleHeroState::attention,
                             "Needs attention"},
                    HeroCase{"cleanupError", SmartCarePhase::done, summaryWith(2, 0, 0, QStringLiteral("No room")),
                             BubbleHeroState::attention, "Needs attention"}),
    [](const testing::TestParamInfo<HeroCase>& param) { return std::string(param.param.name); });

TEST(SmartCareRoomTextsTest, DetailFollowsThePhaseAndAFailureComesFirst)
{
    // All four texts are filled in at the start and differ from each other, so a detail taken from
    // the wrong field fails the comparison. After that only the phase and the summary change.
    DetailInputs inputs;
    inputs.progressText = QStringLiteral("Scanning caches…");
    inputs.stage = QStringLiteral("Running maintenance…");
    inputs.runCaption = QStringLiteral("Free 2 KB · 2 tasks");
    inputs.doneText = QStringLiteral("Freed 2 KB · Health Fair → Good. Trash was not emptied.");
    inputs.phase = SmartCarePhase::scanning;
    EXPECT_EQ(detail(inputs), inputs.progressText);
    inputs.phase = SmartCarePhase::running;
    EXPECT_EQ(detail(inputs), inputs.stage);
    inputs.phase = SmartCarePhase::ready;
    EXPECT_EQ(detail(inputs), inputs.runCaption);
    inputs.phase = SmartCarePhase::done;
    inputs.summary = summaryWith(1, 0, 0);
    EXPECT_EQ(detail(inputs), inputs.doneText);
    // The done text is still set here, so this shows that a failure replaces it. The cleanup error
    // comes first, then the failed tasks, joined by a middle dot.
    inputs.summary = summaryWith(0, 1, 0, QStringLiteral("The disk is locked."));
    EXPECT_EQ(detail(inputs), QStringLiteral("Cleanup failed: The disk is locked. · 1 task failed"));
}

TEST(SmartCareRoomTextsTest, FailureDetailNamesEachFailureInTheRightNumber)
{
    // No summary and a run without failures both give nullopt rather than an empty string, and the
    // two skipped tasks in the next check do not count as failures.
    EXPECT_EQ(failureDetail(std::nullopt), std::nullopt);
    EXPECT_EQ(failureDetail(summaryWith(2, 0, 2)), std::nullopt);
    EXPECT_EQ(failureDetail(summaryWith(0, 0, 0, QStringLiteral("Gone."))), QStringLiteral("Cleanup failed: Gone."));
    EXPECT_EQ(failureDetail(summaryWith(0, 2, 0)), QStringLiteral("2 tasks failed"));
    EXPECT_EQ(failedTasksText(1), QStringLiteral("1 task failed"));
}

TEST(SmartCareRoomTextsTest, ConfirmMessageFollowsTheSwitchesAndTheEmptyTrashSetting)
{
    // The arguments are, in order, whether the Trash is emptied, whether the cleanup is on and
    // whether maintenance is on. Each sentence depends on its own switch, and the cleanup sentence
    // comes first.
    EXPECT_EQ(confirmMessage(true, true, true),
              QStringLiteral("Files go to Trash and are then deleted from it for good; the rest of the Trash stays. "
                             "Maintenance asks for your password once."));
    EXPECT_EQ(confirmMessage(false, true, true),
              QStringLiteral("Files go to Trash. Maintenance asks for your password once."));
    EXPECT_EQ(confirmMessage(false, true, false), QStringLiteral("Files go to Trash."));
    // Emptying the Trash adds no words of its own when the cleanup is off.
    EXPECT_EQ(confirmMessage(true, false, true), QStringLiteral("Maintenance asks for your password once."));
    // QString compares null and empty as equal, so this accepts either form of "no message".
    EXPECT_EQ(confirmMessage(true, false, false), QString());
}

// --- The result cards --------------------------------------------------------------------

TEST(SmartCareRoomTextsTest, CleanupOutcomeSaysSkippedFailedOrFreed)
{
    // The second argument says whether the cleanup was part of the run. When it is false the card
    // says "Skipped", even though the summary reports 5000 freed bytes.
    EXPECT_EQ(cleanupOutcome(summaryWith(0, 0, 0, std::nullopt, 5000), false), (Outcome{QStringLiteral("Skipped"), {}}));
    EXPECT_EQ(cleanupOutcome(summaryWith(0, 0, 0, QStringLiteral("x")), true),
              (Outcome{QStringLiteral("Cleanup failed"), LuminousStateKind::attention}));
    // Sizes use decimal units: 2000 bytes read as 2 KB.
    EXPECT_EQ(cleanupOutcome(summaryWith(0, 0, 0, std::nullopt, 2000), true),
              (Outcome{QStringLiteral("Freed 2 KB"), LuminousStateKind::good}));
    // Nothing freed is neutral: no disc.
    const Outcome nothing = cleanupOutcome(summaryWith(0, 0, 0), true);
    // Only the start is compared, which leaves the wording of a zero size open; the state is what
    // matters in this case.
    EXPECT_TRUE(nothing.text.startsWith(QStringLiteral("Freed "))) << nothing.text.toStdString();
    EXPECT_EQ(nothing.state, std::nullopt);
}

TEST(SmartCareRoomTextsTest, SpeedOutcomeCountsEachKindInTheRightNumber)
{
    // The state follows the gravest part of the run: a failed task gives attention even beside a
    // done one, a done task gives good even beside a skipped one, and a run with only skipped
    // tasks, or none, has no state.
    EXPECT_EQ(speedOutcome(summaryWith(0, 0, 0)), (Outcome{QStringLiteral("No tasks run"), {}}));
    EXPECT_EQ(speedOutcome(summaryWith(2, 0, 0)), (Outcome{QStringLiteral("2 tasks done"), LuminousStateKind::good}));
    EXPECT_EQ(speedOutcome(summaryWith(1, 1, 0)),
              (Outcome{QStringLiteral("1 task done · 1 task failed"), LuminousStateKind::attention}));
    EXPECT_EQ(speedOutcome(summaryWith(0, 0, 2)), (Outcome{QStringLiteral("2 tasks skipped"), {}}));
    EXPECT_EQ(speedOutcome(summaryWith(1, 0, 1)),
              (Outcome{QStringLiteral("1 task done · 1 task skipped"), LuminousStateKind::good}));
}

TEST(SmartCareRoomTextsTest, TintsAndDotsFollowTheirStates)
{
    EXPECT_EQ(tint(LuminousStateKind::good), LuminousTextTint::mint);
    EXPECT_EQ(tint(LuminousStateKind::attention), LuminousTextTint::amber);
    EXPECT_EQ(tint(LuminousStateKind::danger), LuminousTextTint::coral);
    // The dot is chosen by the recommendation's id string, so renaming an id elsewhere would
    // change its dot without a compile error. The last two ids give nullopt, which is not the same
    // as the good state.
    EXPECT_EQ(recommendationDot(QStringLiteral("protection")), LuminousStateKind::danger);
    EXPECT_EQ(recommendationDot(QStringLiteral("startup")), LuminousStateKind::attention);
    EXPECT_EQ(recommendationDot(QStringLiteral("fda")), LuminousStateKind::attention);
    EXPECT_EQ(recommendationDot(QStringLiteral("review")), std::nullopt);
    EXPECT_EQ(recommendationDot(QStringLiteral("clutter")), std::nullopt);
}

TEST(SmartCareRoomTextsTest, CardDetailsNameTheSafeTotalAndTheTasksThisComputerCanRun)
{
    // A measured zero is a figure and is shown, unlike the missing value below.
    EXPECT_EQ(cleanupCardDetail(0), QStringLiteral("Safe junk · Zero KB"));
    EXPECT_EQ(cleanupCardDetail(2000), QStringLiteral("Safe junk · 2 KB"));
    // Nothing measured yet: no figure.
    EXPECT_EQ(cleanupCardDetail(std::nullopt), QStringLiteral("Safe junk"));
    // The arguments are the tasks that can run, the tasks that cannot, and whether one of them
    // needs the administrator password.
    EXPECT_EQ(speedCardDetail(2, 0, true), QStringLiteral("2 maintenance tasks · asks for your password once"));
    // Without an administrator task there is no password to ask for.
    EXPECT_EQ(speedCardDetail(1, 1, false), QStringLiteral("1 maintenance task · 1 not available on this system"));
    // With nothing left to run, the number of unavailable tasks is dropped and the phrase stands
    // alone with a capital letter.
    EXPECT_EQ(speedCardDetail(0, 2, false), QStringLiteral("Not available on this system"));
}

TEST(SmartCareRoomTextsTest, SpeedOutcomeSaysWhatThisComputerCannotRun)
{
    // Built directly because summaryWith cannot set unavailable tasks. The expected text relies on
    // the other counts being zero by default.
    SmartCareSummary none;
    none.tasksUnavailable = 2;
    EXPECT_EQ(speedOutcome(none), (Outcome{QStringLiteral("Not available on this system"), {}}));
    SmartCareSummary one = none;
    one.tasksUnavailable = 1;
    one.tasksDone = 1;
    // The unavailable task is named after the done one but does not lower the state: one done task
    // is enough for good.
    EXPECT_EQ(speedOutcome(one),
              (Outcome{QStringLiteral("1 task done · 1 task not available on this system"), LuminousStateKind::good}));
    // Nothing unavailable failed: the run needs no attention for it.
    EXPECT_FALSE(needsAttention(none));
}

// --- Layout ------------------------------------------------------------------------------

struct SizeCase {
    // The first two fields are the window size given to the functions, the last two the expected
    // results. Rows are filled by position and all four are doubles, so a swapped pair would still
    // compile.
    double width;
    double height;
    double right;
    double hero;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height;
}

class HeroSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(HeroSizeTest, TheHeroStaysBetween160And360Points)
{
    const SizeCase& c = GetParam();
    // The rows fit a right column of 40 % of the width, up to 452: 1100 gives 440, while 1400
    // would give 560 and stops at 452.
    EXPECT_DOUBLE_EQ(rightColumnWidth(c.width), c.right);
    // The smaller of two limits decides, held between 160 and 360. At 1100 by 500 the height
    // leaves 500 - 226 = 274. At 700 by 760 the left column is 700 - 280 = 420 wide and leaves 420
    // - 104 = 316.
    EXPECT_DOUBLE_EQ(heroSize(c.width, c.height), c.hero);
}

// No name generator is given, so the tests are named by their position, from 0 to 6; inserting a
// row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Sizes, HeroSizeTest,
                         testing::Values(SizeCase{1100, 760, 440, 360},   // all the room it wants
                                         SizeCase{1400, 760, 452, 360},   // the right column stops at 452
                                         SizeCase{1100, 500, 440, 274},   // the height decides
                                         SizeCase{1100, 386, 440, 160},   // 386 high or less: 160
                                         SizeCase{1100, 300, 440, 160},
                                         SizeCase{400, 760, 160, 160},    // a narrow left column: still 160
                                         SizeCase{700, 760, 280, 316}));  // the left column decides

// --- The Activity room -------------------------------------------------------------------

struct GradeCase {
    int score;
    const char* word;
    LuminousStateKind state;
};

void PrintTo(const GradeCase& c, std::ostream* os)
{
    *os << c.score;
}

class GradeTest : public testing::TestWithParam<GradeCase> {};

// Both limits belong to the better grade: 80 is still "Good" and 50 is still "Fair".
TEST_P(GradeTest, GradeChangesAt80And50)
{
    const GradeCase& c = GetParam();
    // Word and state are compared as one Grade, so a right word with the wrong colour state fails
    // too.
    EXPECT_EQ(ActivityRoomTexts::grade(c.score), (ActivityRoomTexts::Grade{QString::fromUtf8(c.word), c.state}));
}

// Each limit is tested from both sides (80 and 79, 50 and 49), which catches a "greater than"
// written in place of "at least"; 100 and 0 cover the ends.
INSTANTIATE_TEST_SUITE_P(Scores, GradeTest,
                         testing::Values(GradeCase{100, "Good", LuminousStateKind::good},
                                         GradeCase{80, "Good", LuminousStateKind::good},
                                         GradeCase{79, "Fair", LuminousStateKind::attention},
                                         GradeCase{50, "Fair", LuminousStateKind::attention},
                                         GradeCase{49, "Poor", LuminousStateKind::danger},
                                         GradeCase{0, "Poor", LuminousStateKind::danger}));

// The tasks done and the tasks that failed, each only when there are any: a care run that
// failed a task says so in the history as it did in the Smart Care room.
TEST(ActivityRoomTextsTest, DetailCountsTheTasksDoneAndFailedOnlyWhenThereAreAny)
{
    ActivityEntry entry;
    entry.tasksDone = 2;
    entry.tasksFailed = 0;
    // Set on purpose though no expected text below mentions it: the detail line leaves the freed
    // size out.
    entry.freedBytes = 9000;
    entry.healthBefore = 55;
    entry.healthAfter = 85;
    EXPECT_EQ(ActivityRoomTexts::detail(entry), QStringLiteral("2 tasks · Health 55 → 85"));
    entry.tasksDone = 1;
    EXPECT_EQ(ActivityRoomTexts::detail(entry), QStringLiteral("1 task · Health 55 → 85"));
    entry.tasksFailed = 1;
    EXPECT_EQ(ActivityRoomTexts::detail(entry), QStringLiteral("1 task · 1 task failed · Health 55 → 85"));
    // A count of zero drops its whole part, separator included, so the line opens with the
    // failures instead of "0 tasks".
    entry.tasksDone = 0;
    entry.tasksFailed = 2;
    EXPECT_EQ(ActivityRoomTexts::detail(entry), QStringLiteral("2 tasks failed · Health 55 → 85"));
    entry.tasksFailed = 0;
    EXPECT_EQ(ActivityRoomTexts::detail(entry), QStringLiteral("Health 55 → 85"));
}

// A run's figure counts what it moved to the Trash too: the row says what of it went there
// and stays (all of it, or a part), and the tile's line names what the total leaves out.
TEST(ActivityRoomTextsTest, WhatARunMovedToTheTrashIsNamedAsMoved)
{
    ActivityEntry entry;
    entry.freedBytes = 3'000'000;
    entry.healthBefore = 55;
    entry.healthAfter = 60;
    // Equal to the freed bytes, so everything went to the Trash and the text gives no amount. Once
    // it is the smaller of the two, the amount is named.
    entry.trashedBytes = 3'000'000;
    EXPECT_EQ(ActivityRoomTexts::detail(entry), QStringLiteral("Moved to the Trash · Health 55 → 60"));
    entry.trashedBytes = 1'000'000;
    entry.tasksDone = 1;
    EXPECT_EQ(ActivityRoomTexts::detail(entry), QStringLiteral("1 task · 1 MB of it moved to the Trash · Health 55 → 60"));
    // Freed minus trashed: 3,000,000 - 1,000,000 = 2,000,000 bytes.
    EXPECT_EQ(entry.leftTheDisk(), 2'000'000u);
    EXPECT_EQ(ActivityRoomTexts::trashedText(1'000'000), QStringLiteral("Plus 1 MB moved to the Trash"));
    // Nothing trashed gives an empty text, not "Plus" with a zero size.
    EXPECT_EQ(ActivityRoomTexts::trashedText(0), QString());
}

TEST(ActivityRoomTextsTest, EachSourceHasItsRoomAndEachRoomItsArtwork)
{
    EXPECT_EQ(ActivityRoomTexts::room(ActivitySource::smartCare), BrimvelModule::smartCare);
    // A clean run belongs to the home room, not to the module that shares its name.
    EXPECT_EQ(ActivityRoomTexts::room(ActivitySource::clean), BrimvelModule::home);
    EXPECT_EQ(ActivityRoomTexts::room(ActivitySource::clutter), BrimvelModule::clutter);
    EXPECT_EQ(ActivityRoomTexts::room(ActivitySource::protection), BrimvelModule::protection);
    // Several modules share the chip artwork, so the mapping cannot be reversed. A new module
    // needs its own row here, as nothing in the loop notices one that is absent.
    const QList<std::pair<BrimvelModule, LuminousAsset>> table{
        {BrimvelModule::home, LuminousAsset::iconBroom},     {BrimvelModule::clean, LuminousAsset::chip},
        {BrimvelModule::uninstall, LuminousAsset::appStack}, {BrimvelModule::optimize, LuminousAsset::gauge},
        {BrimvelModule::analyze, LuminousAsset::donut},      {BrimvelModule::status, LuminousAsset::chip},
        {BrimvelModule::purge, LuminousAsset::chip},         {BrimvelModule::installer, LuminousAsset::chip},
        {BrimvelModule::smartCare, LuminousAsset::heroBubble}, {BrimvelModule::activity, LuminousAsset::calendar},
        {BrimvelModule::startup, LuminousAsset::power},      {BrimvelModule::clutter, LuminousAsset::documents},
        {BrimvelModule::protection, LuminousAsset::shield},
    };
    // All rows are checked from the same line, so the module's raw value is added to the message
    // to tell which one failed.
    for (const auto& [module, asset] : table)
        EXPECT_EQ(ActivityRoomIcon::asset(module), asset) << BrimvelModules::rawValue(module).toStdString();
}

// The score has three parts, for disk, junk and care. The first case reaches the full 40 + 30 + 30
// = 100; the last gets 20 + 0 + 15 = 35, since the large junk figure costs all its points and ten
// days without care cost half of theirs.
TEST(ActivityRoomTextsTest, HealthCountsDiskJunkAndCareWithUnreadFiguresAsZero)
{
    // 40 % free, no junk, cared for 3 days ago.
    EXPECT_EQ(ActivityRoomTexts::health(60, 40, 0, 3), (MacHealthScore{40, 30, 30}));
    // Disk figures not read yet: no disk points; no care at all: no care points.
    EXPECT_EQ(ActivityRoomTexts::health(0, 0, 0, std::nullopt), (MacHealthScore{0, 30, 0}));
    // A total of zero must give 0.0; dividing by it would give NaN, which compares unequal to
    // everything.
    EXPECT_DOUBLE_EQ(MacHealth::diskFreePercent(0, 0), 0.0);
    // Lots of junk and 10 days since care.
    EXPECT_EQ(ActivityRoomTexts::health(80, 20, 6'000'000'000, 10), (MacHealthScore{20, 0, 15}));
}

TEST(ActivityRoomTextsTest, DatesAndSizesInTheirShortForms)
{
    // A fixed locale keeps the expected dates independent of the language and region of the
    // machine running the test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(ActivityRoomTexts::lastCareText(std::nullopt, english), QStringLiteral("Never"));
    // Built without a time zone, so it is local time, and the expected hour is the one written
    // here.
    const QDateTime local(QDate(2024, 3, 9), QTime(14, 5));
    EXPECT_EQ(ActivityRoomTexts::lastCareText(local, english), QStringLiteral("Mar 9, 2024"));
    EXPECT_EQ(ActivityRoomTexts::rowDateText(local, english), QStringLiteral("Mar 9, 2024, 2:05 PM"));
    // Only the last five characters are compared: the point is the 24-hour time of this locale,
    // not its date format.
    EXPECT_EQ(ActivityRoomTexts::rowDateText(local, QLocale::c()).right(5), QStringLiteral("14:05"));
    // A count beyond the signed range shows as the largest one rather than as a negative size.
    EXPECT_EQ(ActivityRoomTexts::bytesText(std::numeric_limits<quint64>::max()),
              ActivityRoomTexts::bytesText(quint64(std::numeric_limits<qint64>::max())));
    // Casting the largest quint64 straight to qint64 would give -1, hence the check for a minus
    // sign.
    EXPECT_FALSE(ActivityRoomTexts::bytesText(std::numeric_limits<quint64>::max()).contains(u'-'));
}

} // namespace
