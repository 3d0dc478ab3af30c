/*
 * Follows a batch of shell commands from its script through the helper's arguments and the
 * password prompt's command line, then back from the marked output to one CommandResult per
 * command. Start, end, time-out and stop markers carry the batch's token, which is how output that
 * merely looks like a marker is told apart. The tables build their input with the same marker
 * functions the parser's side offers, and share the token and sentences defined at namespace
 * level. Most tests compare values alone; a few start a real shell, and those that depend on
 * root's ownership of files skip themselves for other users.
 */
#include "shared/RunnerPrinters.h"
#include "platform/AdministratorHelper.h"
#include "shared/PrivilegedBatch.h"

#include "FixtureFiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <ostream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Fixed, so that expected lists can be written out, and of the form newToken gives: 32 lowercase
// hex digits. It stands above timedOut, which is built from it while the file's globals are
// initialized from top to bottom.
const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");

// The script names the batch's mark only through the variable the helper sets: its text,
// which every program may read on the helper's command line, does not hold it.
TEST(PrivilegedBatch, ScriptForTwoCommandsIsTheHeadThreeLinesEachAndTheEnd)
{
    const QString script = PrivilegedBatch::makeScript({QStringLiteral("true"), QStringLiteral("false")});
    // The status is read as $? by the echo directly after the command; a line put between the two
    // would replace it. The mark moves to a shell variable that is not exported and BRIMVEL_MARK
    // is unset, so programs the commands start do not inherit it. With "set +e" and the final
    // "exit 0", the failing second command neither ends the script nor becomes its status.
    const QString expected = QStringLiteral(
        "#!/bin/bash\n"
        "set +e\n"
        "brimvel_mark=$BRIMVEL_MARK\n"
        "unset BRIMVEL_MARK\n"
        "echo \"---BRIMVEL:$brimvel_mark:0:START---\"\n"
        "true\n"
        "echo \"---BRIMVEL:$brimvel_mark:0:END:$?---\"\n"
        "echo \"---BRIMVEL:$brimvel_mark:1:START---\"\n"
        "false\n"
        "echo \"---BRIMVEL:$brimvel_mark:1:END:$?---\"\n"
        "exit 0\n");
    EXPECT_EQ(script, expected);
}

TEST(PrivilegedBatch, ScriptForNoCommandsIsHeadAndExit)
{
    // No commands is a valid batch, not an error: the head still takes the mark out of the
    // environment and the script ends with 0.
    EXPECT_EQ(PrivilegedBatch::makeScript({}),
              QStringLiteral("#!/bin/bash\nset +e\nbrimvel_mark=$BRIMVEL_MARK\nunset BRIMVEL_MARK\nexit 0\n"));
}

TEST(PrivilegedBatch, CommandLineIsKeptExactlyAsGiven)
{
    // The line holds an escaped single quote, a semicolon and a variable in double quotes, so
    // quoting, splitting or expanding it while the script is built would show.
    const QString line = QStringLiteral("launchctl bootout system '/Library/Launch Daemons/it'\\''s.plist' ; echo \"$HOME\"");
    const QStringList lines = PrivilegedBatch::makeScript({line}).split(u'\n');
    // Four head lines and the start marker stand before the command, at indexes 0 to 4, so the
    // command is at index 5. The size is asserted first because at() must not be given an index
    // beyond the end.
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.at(5), line);
}

TEST(PrivilegedBatch, TheHelperGetsTheScriptTheTokenTheLimitTheDeadlineAndTheOutputBound)
{
    // Without a deadline or an output bound their options are left out altogether, not passed as
    // zero. In all three lists the script comes last, after its own option.
    EXPECT_EQ(PrivilegedBatch::helperArguments(QStringLiteral("echo 'x'\n"), token, 900),
              (QStringList{QStringLiteral("batch"), QStringLiteral("--seconds"), QStringLiteral("900"),
                           QStringLiteral("--token"), token, QStringLiteral("--script"), QStringLiteral("echo 'x'\n")}));
    EXPECT_EQ(PrivilegedBatch::helperArguments(QStringLiteral("true\n"), token, 900, 123456789),
              (QStringList{QStringLiteral("batch"), QStringLiteral("--seconds"), QStringLiteral("900"),
                           QStringLiteral("--token"), token, QStringLiteral("--deadline"), QStringLiteral("123456789"),
                           QStringLiteral("--script"), QStringLiteral("true\n")}));
    EXPECT_EQ(PrivilegedBatch::helperArguments(QStringLiteral("true\n"), token, 900, 123456789, 8388608),
              (QStringList{QStringLiteral("batch"), QStringLiteral("--seconds"), QStringLiteral("900"),
                           QStringLiteral("--token"), token, QStringLiteral("--deadline"), QStringLiteral("123456789"),
                           QStringLiteral("--output-bound"), QStringLiteral("8388608"), QStringLiteral("--script"),
                           QStringLiteral("true\n")}));
    // A limit under one second is one second.
    EXPECT_EQ(PrivilegedBatch::helperArguments(QString(), token, 0).at(2), QStringLiteral("1"));
}

// The script's real output, run by bash as the current user, cuts back into the results.
TEST(PrivilegedBatch, OutputOfTheRunScriptGivesOneResultPerCommand)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("batch.sh"));
    // The parentheses around "exit 7" matter: they run it in a subshell. A bare exit would end the
    // whole script before the third end marker was printed, and the fourth command would never
    // start.
    const QString script = PrivilegedBatch::makeScript({QStringLiteral("true"), QStringLiteral("false"),
                                                        QStringLiteral("printf '  hello\\n'; (exit 7)"),
                                                        QStringLiteral("echo one; echo two >&2; echo three")});
    ASSERT_TRUE(FixtureFiles::write(path, script.toUtf8()));

    QProcess bash;
    // setProcessEnvironment replaces everything the child would inherit, so the mark is added to a
    // copy of the system's environment. It has to be set before start(), or the script would print
    // markers with an empty token and no result would be found.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRIMVEL_MARK"), token);
    bash.setProcessEnvironment(environment);
    bash.start(QStringLiteral("/bin/bash"), {path});
    ASSERT_TRUE(bash.waitForFinished(10000));
    // Zero although two of the commands failed: the script's own status says nothing about its
    // commands, whose statuses come from the end markers alone.
    EXPECT_EQ(bash.exitCode(), 0);
    // Standard error stays out of the parsed text, so the fourth command gives "one" and "three"
    // without the "two" it sent there. The blanks before "hello" are gone because a command's
    // output is trimmed at both ends.
    const QList<CommandResult> results =
        PrivilegedBatch::parseOutput(QString::fromUtf8(bash.readAllStandardOutput()), 4, token);
    const QList<CommandResult> expected{{0, {}, {}}, {1, {}, {}}, {7, QStringLiteral("hello"), {}},
                                        {0, QStringLiteral("one\nthree"), {}}};
    EXPECT_EQ(results, expected);
}

// The count is given apart from the output, because output that was cut short cannot tell how many
// commands there were. The expected list has count entries in every row, even where markers are
// missing.
struct ParseCase {
    const char* name;
    QString output;
    qsizetype count;
    QList<CommandResult> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. A failure then names the row instead of dumping the struct's bytes.
void PrintTo(const ParseCase& value, std::ostream* out)
{
    *out << value.name;
}

// Adds no line feed, so a row decides what separates the marker from the text around it: a line
// feed, a carriage return or nothing.
QString start(int i, const QString& batchToken = token)
{
    return PrivilegedBatch::startMarker(batchToken, i);
}

// The prefix ends where the exit status begins, and the row supplies the rest, closing hyphens
// included. So end(0, "12---") is a full marker with status 12, while end(0, "---") is one without
// digits. A row may also pass another token to make a marker that does not belong to the batch.
QString end(int i, const QString& status, const QString& batchToken = token)
{
    return PrivilegedBatch::endMarkerPrefix(batchToken, i) + status;
}

// Holds no state; it is there to tie the test body to the table by name.
class ParseCases : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCases, CutsTheOutput)
{
    EXPECT_EQ(PrivilegedBatch::parseOutput(GetParam().output, GetParam().count, token), GetParam().expected);
}

// Status -1 with empty output and error stands for a command whose result is unknown. In the first
// row "half" is dropped, since no end marker closes it, while command 0 keeps its result. A number
// past 2147483647 is unknown too and does not wrap around. Trimming touches the ends alone:
// "a\rb\r" becomes "a\rb". In the last row the end marker with "f00d" stays part of the text, and
// the one with the right token sets status 5.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseCases,
    testing::Values(
        ParseCase{"MissingEndMarkerLeavesOnlyThatCommandUnknown",
                  start(0) + "\nfirst\n" + end(0, "0---") + "\n" + start(1) + "\nhalf\n", 2,
                  {{0, "first", {}}, {-1, {}, {}}}},
        ParseCase{"MissingStartMarker", end(0, "0---"), 1, {{-1, {}, {}}}},
        ParseCase{"DigitsBeforeTheHyphens", start(0) + end(0, "12---"), 1, {{12, {}, {}}}},
        ParseCase{"NoDigits", start(0) + end(0, "---"), 1, {{-1, {}, {}}}},
        ParseCase{"NumberTooLargeFor32Bits", start(0) + end(0, "99999999999---"), 1, {{-1, {}, {}}}},
        ParseCase{"LargestThatFits", start(0) + end(0, "2147483647---"), 1, {{2147483647, {}, {}}}},
        ParseCase{"SpacesAndLineFeedTrimmed", start(0) + "  hello\n" + end(0, "0---"), 1, {{0, "hello", {}}}},
        ParseCase{"CarriageReturnLineEnds",
                  start(0) + "\r" + "a\rb\r" + end(0, "3---") + "\r" + start(1) + "\r" + end(1, "0---") + "\r", 2,
                  {{3, "a\rb", {}}, {0, {}, {}}}},
        ParseCase{"EndMarkerOfAnotherCommandIsNotTaken", start(0) + "x\n" + end(1, "0---"), 2,
                  {{-1, {}, {}}, {-1, {}, {}}}},
        ParseCase{"OutputOutsideTheMarkersIsIgnored",
                  "noise before\n" + start(0) + "\nkept\n" + end(0, "0---") + "\nnoise after\n", 1,
                  {{0, "kept", {}}}},
        ParseCase{"NoCommands", start(0) + end(0, "0---"), 0, {}},
        // A command that prints markers without the batch's token cannot set any result.
        ParseCase{"ForgedMarkersWithoutTheTokenAreText",
                  start(0) + "\n---BRIMVEL:0:END:0---\n" + end(0, "0---", "f00d") + "\n---BRIMVEL:1:START---\n" +
                      end(0, "5---") + "\n" + start(1) + "\nreal\n" + end(1, "0---"),
                  2,
                  {{5, "---BRIMVEL:0:END:0---\n" + end(0, "0---", "f00d") + "\n---BRIMVEL:1:START---", {}},
                   {0, "real", {}}}}),
    [](const testing::TestParamInfo<ParseCase>& testCase) { return std::string(testCase.param.name); });

// Has no count, unlike ParseCase: the test passes the same three commands for all rows, so each
// expected list has three results.
struct TimedOutCase {
    const char* name;
    QString output;
    QList<CommandResult> expected;
};

void PrintTo(const TimedOutCase& value, std::ostream* out)
{
    *out << value.name;
}

class TimedOutCases : public testing::TestWithParam<TimedOutCase> {};

// Three commands, "a", "b" and "c", with a limit of 90 seconds.
TEST_P(TimedOutCases, NameTheCommandThatDidNotFinish)
{
    // Takes the commands' text, not just their number, because the error sentence quotes the
    // command that was stopped. The limit of 90 is not a whole number of minutes, so the sentences
    // speak of seconds.
    EXPECT_EQ(PrivilegedBatch::parseTimedOutOutput(GetParam().output, {"a", "b", "c"}, token, 90),
              GetParam().expected);
}

// Carries the token like the other markers; the rows put it where the helper would have ended the
// batch.
const QString timedOut = PrivilegedBatch::timeOutMarker(token);
// The three sentences differ in the quoted command alone, so a result that blamed the wrong
// command would not match.
const QString stoppedA = QStringLiteral("\u201Ca\u201D did not finish within 90 seconds, so Brimvel stopped it.");
const QString stoppedB = QStringLiteral("\u201Cb\u201D did not finish within 90 seconds, so Brimvel stopped it.");
const QString stoppedC = QStringLiteral("\u201Cc\u201D did not finish within 90 seconds, so Brimvel stopped it.");
// Also used by the table for unended processes further down. It belongs to commands without a
// start marker, which is what tells them from a command that was stopped.
const QString notRun = QStringLiteral("This command did not run: the batch ran out of time on an earlier command.");

// Here an unfinished command keeps what it had printed, whereas parseOutput drops it: "half"
// stays, with status -1 and the sentence about the limit. The text after the time-out marker,
// "late", goes to nobody. When the marker falls between commands, as after status 4, nobody is
// blamed and the two without a start marker get notRun. When all three have ended, the marker
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, TimedOutCases,
    testing::Values(
        TimedOutCase{"TheSecondRanOutOfTime",
                     start(0) + "\nfirst\n" + end(0, "0---") + "\n" + start(1) + "\nhalf\n" + timedOut + "\n",
                     {{0, "first", {}}, {-1, "half", stoppedB}, {-1, {}, notRun}}},
        TimedOutCase{"OutputAfterTheMarkerIsNotTheCommands",
                     start(0) + end(0, "0---") + start(1) + "half\n" + timedOut + "\nlate\n",
                     {{0, {}, {}}, {-1, "half", stoppedB}, {-1, {}, notRun}}},
        TimedOutCase{"OutOfTimeBetweenTwoCommands", start(0) + end(0, "4---") + timedOut,
                     {{4, {}, {}}, {-1, {}, notRun}, {-1, {}, notRun}}},
        TimedOutCase{"EveryCommandHadEnded",
                     start(0) + end(0, "0---") + start(1) + end(1, "1---") + start(2) + end(2, "2---") + timedOut,
                     {{0, {}, {}}, {1, {}, {}}, {2, {}, {}}}},
        // Each command is told by its own markers: one whose end came has its result, even
        // after one whose end did not come; one that started without an end was stopped.
        TimedOutCase{"ALaterCommandThatEndedKeepsItsResult",
                     start(0) + "\nhalf\n" + start(1) + "\nsecond\n" + end(1, "0---") + "\n" + start(2) + end(2, "5---")
                         + "\n" + timedOut + "\n",
                     {{-1, "half", stoppedA}, {0, "second", {}}, {5, {}, {}}}},
        TimedOutCase{"ALaterCommandThatStartedWasStoppedNotLeftUnrun",
                     start(0) + end(0, "0---") + start(1) + "\n" + start(2) + "\nthird\n" + timedOut,
                     {{0, {}, {}}, {-1, {}, stoppedB}, {-1, "third", stoppedC}}}),
    [](const testing::TestParamInfo<TimedOutCase>& testCase) { return std::string(testCase.param.name); });

// A batch the helper stopped before its end, between two commands: the one that ended
// keeps its result, every later one did not run; the output after the marker is no command's.
TEST(PrivilegedBatch, ABatchStoppedBetweenTwoCommandsSaysTheRestDidNotRun)
{
    // The stop marker's prefix is followed by the signal's name and the closing hyphens, so a full
    // marker here ends in "SIGTERM---".
    const QString output =
        start(0) + "\nfirst\n" + end(0, "3---") + "\n" + PrivilegedBatch::stoppedMarkerPrefix(token) + "SIGTERM---\nlate\n";
    ASSERT_TRUE(PrivilegedBatch::stoppedEarly(output, token));
    // A stop marker counts for its own batch's token alone, so a command that prints one with
    // another token cannot make the batch look stopped.
    EXPECT_FALSE(PrivilegedBatch::stoppedEarly(output, QStringLiteral("f00d")));
    // Hides the notRun of the time-out table within this test: the reason given is the stop, not
    // the time limit.
    const QString notRun = QStringLiteral("This command did not run: the batch was stopped before it.");
    // Command "a" has both markers and keeps status 3 with its output; "b" and "c" have no start
    // marker. Nobody is said to have been stopped, because no command was left without its end.
    EXPECT_EQ(PrivilegedBatch::parseStoppedOutput(output, {"a", "b", "c"}, token),
              (QList<CommandResult>{{3, "first", {}}, {-1, {}, notRun}, {-1, {}, notRun}}));
}

// A batch the helper was told to stop tells each command by its own markers too: the one
// whose end came after a command without its end keeps its result, and the text of the one
// stopped ends where the next command starts.
TEST(PrivilegedBatch, ABatchStoppedTellsEachCommandByItsOwnMarkers)
{
    // Command "a" has a start and no end, so its text "first" runs up to the start of "b". Command
    // "b" has both markers and keeps status 2, and "c" has none. The signal's name is read from
    // the stop marker and comes back in the sentence for "a".
    const QString output = start(0) + "\nfirst\n" + start(1) + "\nsecond\n" + end(1, "2---") + "\n"
                           + PrivilegedBatch::stoppedMarkerPrefix(token) + "SIGTERM---\n";
    const QString notRun = QStringLiteral("This command did not run: the batch was stopped before it.");
    EXPECT_EQ(PrivilegedBatch::parseStoppedOutput(output, {"a", "b", "c"}, token),
              (QList<CommandResult>{{-1, "first",
                                     QStringLiteral("\u201Ca\u201D had not finished when Brimvel's administrator "
                                                    "helper was told to stop (SIGTERM), so the helper stopped it.")},
                                    {2, "second", {}},
                                    {-1, {}, notRun}}));
}

// The helper's sentence about processes its stop could not end reaches the results: the
// command that did not finish carries it, or the last one when all did.
struct UnendedCase {
    const char* name;
    // What parsing gave before the helper's error output is looked at; status and output must come
    // through unchanged, since the sentence goes into the error text alone.
    QList<CommandResult> results;
    QString errorText;  // the helper's error output
    QList<CommandResult> expected;
};

void PrintTo(const UnendedCase& value, std::ostream* out)
{
    *out << value.name;
}

class UnendedCases : public testing::TestWithParam<UnendedCase> {};

TEST_P(UnendedCases, AreNamedInTheResults)
{
    EXPECT_EQ(PrivilegedBatch::withUnended(GetParam().results, GetParam().errorText), GetParam().expected);
}

// The text is carried over as the helper wrote it, so the process named here must appear in the
// result word for word.
const QString unended = QStringLiteral("This process could not be stopped: cat (process 12). It waits on a file system "
                                       "or device that does not answer, and ends when that answers or goes away.");
// The form in which the sentence arrives: marker, one blank, sentence, line feed. Neither the
// marker nor the line feed may reach the result.
const QString unendedLine = PrivilegedBatch::unendedMarker() + u' ' + unended + u'\n';

// The sentence goes to the first result with status -1: in the second row that is the stopped
// command, not the later one that never ran. It follows an error already there after one blank,
// and stands alone where the error was empty. If no status is -1 the last result takes it and
// keeps its status 3. Error output without the marker, such as "bash: warning", changes nothing,
// and an empty list stays empty.
INSTANTIATE_TEST_SUITE_P(
    Table, UnendedCases,
    testing::Values(
        UnendedCase{"NoneLeft", {{0, "a", {}}, {-1, {}, notRun}}, "bash: warning\n", {{0, "a", {}}, {-1, {}, notRun}}},
        UnendedCase{"TheCommandStoppedAtTheTimeLimit",
                    {{0, "first", {}}, {-1, "half", stoppedB}, {-1, {}, notRun}},
                    "a command's own error\n" + unendedLine,
                    {{0, "first", {}}, {-1, "half", stoppedB + u' ' + unended}, {-1, {}, notRun}}},
        UnendedCase{"ACommandWithoutItsEnd", {{0, {}, {}}, {-1, {}, {}}}, unendedLine, {{0, {}, {}}, {-1, {}, unended}}},
        UnendedCase{"EveryCommandFinished", {{0, {}, {}}, {3, "x", {}}}, unendedLine, {{0, {}, {}}, {3, "x", unended}}},
        UnendedCase{"NoResults", {}, unendedLine, {}}),
    [](const testing::TestParamInfo<UnendedCase>& testCase) { return std::string(testCase.param.name); });

TEST(PrivilegedBatch, TimeLimitsAreSaidInMinutesWhenWhole)
{
    // A start marker directly followed by the time-out marker makes the only command the one that
    // was stopped.
    const QString output = start(0) + timedOut;
    // 900 seconds divide evenly into 15 minutes. The two limits below check the singular of both
    // units: 60 gives "1 minute" and 1 gives "1 second". value(0) gives a default result if the
    // list is empty, so the comparison fails instead of reading past the end.
    EXPECT_EQ(PrivilegedBatch::parseTimedOutOutput(output, {"x"}, token, 900).value(0).error,
              QStringLiteral("\u201Cx\u201D did not finish within 15 minutes, so Brimvel stopped it."));
    EXPECT_EQ(PrivilegedBatch::parseTimedOutOutput(output, {"x"}, token, 60).value(0).error,
              QStringLiteral("\u201Cx\u201D did not finish within 1 minute, so Brimvel stopped it."));
    EXPECT_EQ(PrivilegedBatch::parseTimedOutOutput(output, {"x"}, token, 1).value(0).error,
              QStringLiteral("\u201Cx\u201D did not finish within 1 second, so Brimvel stopped it."));
}

TEST(PrivilegedBatch, TokensAreLongRandomAndHex)
{
    // A set drops repeats, so its size equals the number of rounds only if all tokens differ.
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString next = PrivilegedBatch::newToken();
        // 32 hex digits are 128 bits, so a repeat among 50 random tokens is out of the question in
        // practice. Hex digits also need no quoting in a shell or in a marker.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(next).hasMatch()) << next.toStdString();
        seen.insert(next);
    }
    EXPECT_EQ(seen.size(), 50);
}

TEST(PrivilegedBatch, AppleScriptEscapesTheLineForItsString)
{
    // The line ends up between the double quotes of an AppleScript string; single quotes mean
    // nothing there and stay as they are.
    EXPECT_EQ(PrivilegedBatch::appleScriptSource(QStringLiteral("'/x/brimvel-admin' batch")),
              QStringLiteral("do shell script \"'/x/brimvel-admin' batch\" with administrator privileges"));
    // A double quote and a backslash are escaped for AppleScript; the shell gets the line as it was.
    EXPECT_EQ(PrivilegedBatch::appleScriptSource(QStringLiteral("echo \"a\\b\" 'it'\\''s'")),
              QStringLiteral("do shell script \"echo \\\"a\\\\b\\\" 'it'\\\\''s'\" with administrator privileges"));
}

TEST(PrivilegedBatch, EscapeForAppleScriptDoublesBackslashesFirst)
{
    // The order decides the result. The input is a, backslash, quote, b, and doubling the
    // backslash before escaping the quote gives three backslashes before the quote. The other way
    // round, the backslash added for the quote would be doubled as well, giving four, and the
    // quote would end the string early.
    EXPECT_EQ(PrivilegedBatch::escapeForAppleScript(QStringLiteral("a\\\"b")), QStringLiteral("a\\\\\\\"b"));
}

TEST(PrivilegedBatch, ElevationsAreArgumentLists)
{
    // Has a blank, quotes and "&&" in it, so it would come apart if it were passed on as more than
    // one argument.
    const QString line = QStringLiteral("check && exec '/x y/brimvel-admin' batch");
    const PrivilegedBatch::Elevation pkexec = PrivilegedBatch::pkexec(line);
    EXPECT_EQ(pkexec.executable, QStringLiteral("/usr/bin/pkexec"));
    // The line is one argument of "sh -c", so that shell alone interprets it. The option keeps
    // pkexec from bringing its own text prompt, so without an agent on the desktop it fails
    // instead of waiting at a terminal.
    EXPECT_EQ(pkexec.arguments, (QStringList{QStringLiteral("--disable-internal-agent"), QStringLiteral("/bin/sh"),
                                             QStringLiteral("-c"), line}));
    // The prompt travels with the command because authorizationFailure reads the exit status and
    // error text differently for each kind.
    EXPECT_EQ(pkexec.prompt, PrivilegedBatch::Prompt::pkexec);

    const PrivilegedBatch::Elevation osascript = PrivilegedBatch::osascript(line);
    EXPECT_EQ(osascript.executable, QStringLiteral("/usr/bin/osascript"));
    // The shell line goes through the AppleScript escaping here, unlike for pkexec, which receives
    // it untouched.
    EXPECT_EQ(osascript.arguments, (QStringList{QStringLiteral("-e"), PrivilegedBatch::appleScriptSource(line)}));
    EXPECT_EQ(osascript.prompt, PrivilegedBatch::Prompt::osascript);

    // Without a prompt there is no shell in between either: the helper is the executable and its
    // arguments are passed as a list.
    const PrivilegedBatch::Elevation direct =
        PrivilegedBatch::withoutElevation(QStringLiteral("/x/brimvel-admin"), {QStringLiteral("batch")});
    EXPECT_EQ(direct, (PrivilegedBatch::Elevation{QStringLiteral("/x/brimvel-admin"), {QStringLiteral("batch")},
                                                  PrivilegedBatch::Prompt::none}));
}

// A helper in a folder anyone may write (the temporary folder) is refused before any
// prompt, with a sentence naming it.
TEST(PrivilegedBatch, TheSystemElevationRefusesAHelperOthersCouldChange)
{
    QTemporaryDir folder;
    const QString helper = folder.filePath(QStringLiteral("brimvel-admin"));
    ASSERT_TRUE(FixtureFiles::write(helper, "#!/bin/sh\n"));
    // Anyone may rewrite it.
    ASSERT_TRUE(FixtureFiles::setMode(helper, 0757));
    const Fallible<PrivilegedBatch::Elevation> elevation =
        PrivilegedBatch::systemElevation(helper, {QStringLiteral("batch")});
    // Stops the test on success, because the lines below read error(), which has a meaning for a
    // failure alone.
    ASSERT_FALSE(elevation.ok());
    // Compares the whole failure, so a refusal for some other reason does not pass; the path is
    // then looked for in the text the user reads.
    EXPECT_EQ(elevation.error(), PrivilegedBatch::untrustedHelper(helper));
    EXPECT_TRUE(elevation.error().localizedDescription.contains(helper));
}

// The line the system runs as root, run here as root without the prompt: it checks the
// helper, then the helper runs the batch.
TEST(PrivilegedBatch, TheSystemLineRunsTheCheckedHelperWithTheBatch)
{
    const QString helper = AdministratorHelper::path();
    // Both conditions are needed: without root the line would not run as it does behind the
    // prompt, and a helper that others could change would be refused by systemElevation.
    if (::geteuid() != 0 || !AdministratorHelper::onlyRootCanChange(helper))
        GTEST_SKIP() << "the helper is root's own only in a build made by root";
    const QString script = PrivilegedBatch::makeScript({QStringLiteral("id -u"), QStringLiteral("(exit 3)")});
    const Fallible<PrivilegedBatch::Elevation> elevation =
        PrivilegedBatch::systemElevation(helper, PrivilegedBatch::helperArguments(script, token, 30));
    ASSERT_TRUE(elevation.ok()) << elevation.error().localizedDescription.toStdString();
    // Four arguments are the pkexec form: its option, /bin/sh, -c and the line. The osascript form
    // has two, and the indexes used below would not fit it.
    ASSERT_EQ(elevation.value().arguments.size(), 4);
    QProcess shell;
    // Leaves out pkexec and its option and starts what they would have started: argument 1 is the
    // shell, and from 2 on come -c and the line.
    shell.start(elevation.value().arguments.at(1), elevation.value().arguments.mid(2));
    ASSERT_TRUE(shell.waitForStarted(10'000));
    shell.write(PrivilegedBatch::goAnswer(token));  // the word to run, which the helper waits for
    ASSERT_TRUE(shell.waitForFinished(20'000));
    // The "0" is the output of "id -u", which shows that the commands ran as root; the 3 shows
    // that statuses come through the helper as well.
    EXPECT_EQ(PrivilegedBatch::parseOutput(QString::fromUtf8(shell.readAllStandardOutput()), 2, token),
              (QList<CommandResult>{{0, QStringLiteral("0"), {}}, {3, {}, {}}}));
}

// Root's check of what it was asked to change ends whatever it is handed, and refuses a path
// that does not begin at "/" (taking off its last name never brings such a path to "/"). Run
// by both shells a line may run under (dash as /bin/sh, bash as the batch's script), in a folder
// of root's where the path leads to root's own file, which the check would otherwise pass
// folder by folder.
struct RelativeCheck {
    const char* name;
    const char* shell;
    // Relative on purpose, and resolved against the temporary folder that the test makes the
    // shell's working directory.
    const char* path;
};

void PrintTo(const RelativeCheck& value, std::ostream* out)
{
    *out << value.name;
}

class RootsAloneCheckOfARelativePath : public testing::TestWithParam<RelativeCheck> {};

TEST_P(RootsAloneCheckOfARelativePath, EndsRefused)
{
    // For another user the check could refuse because of the owner, and the test would then pass
    // without showing anything about relative paths.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's own files pass the check folder by folder";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(FixtureFiles::write(folder.filePath(QStringLiteral("bin/tool")), "#!/bin/sh\n"));
    // Both modes are set outright and let nobody but the owner write, so neither the folder nor
    // the file gives a reason of its own for a refusal.
    ASSERT_TRUE(FixtureFiles::setMode(folder.filePath(QStringLiteral("bin")), 0755));
    ASSERT_TRUE(FixtureFiles::setMode(folder.filePath(QStringLiteral("bin/tool")), 0755));
    const QString path = QString::fromUtf8(GetParam().path);

    QProcess shell;
    // Has to come before start(). From here "bin/tool" leads to the file just written, so a
    // refusal cannot be put down to a missing file.
    shell.setWorkingDirectory(folder.path());
    // The check is shell text whose status decides what "&&" does: "check-passed" is printed only
    // if it succeeds, while its second argument is the text expected on a refusal.
    shell.start(QString::fromUtf8(GetParam().shell),
                {QStringLiteral("-c"), PrivilegedBatch::rootsAloneCheck(path, QStringLiteral("check-refused"))
                                           + QStringLiteral(" && echo check-passed")});
    ASSERT_TRUE(shell.waitForStarted(10'000));
    // Milliseconds of work: a minute is the bound of a check that would never end.
    const bool ended = shell.waitForFinished(60'000);
    // The failing ASSERT below leaves the test at once, so a shell that still runs is ended and
    // waited for first.
    if (!ended) {
        shell.kill();
        shell.waitForFinished(10'000);
    }
    ASSERT_TRUE(ended) << "the check of " << GetParam().path << " under " << GetParam().shell << " did not end";
    // The status alone would not do, since a syntax error also gives one other than zero. The
    // exact text shows that the check itself refused and that "check-passed" was not printed.
    EXPECT_NE(shell.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()).trimmed(), QStringLiteral("check-refused"));
}

// The parent of "bin/tool" is "bin", then ".", whose parent is "." again, so a walk that waits for
// "/" would go on forever. The rows start at different points of that walk, under both shells.
INSTANTIATE_TEST_SUITE_P(Table, RootsAloneCheckOfARelativePath,
                         testing::Values(RelativeCheck{"AFileUnderDash", "/bin/sh", "bin/tool"},
                                         RelativeCheck{"AFileUnderBash", "/bin/bash", "bin/tool"},
                                         RelativeCheck{"AFolderFromHereUnderDash", "/bin/sh", "./bin"},
                                         RelativeCheck{"AFolderUnderBash", "/bin/bash", "bin"}),
                         [](const testing::TestParamInfo<RelativeCheck>& testCase) {
                             // GoogleTest builds the test's name from this, so names must be
                             // unique within the table and consist of letters, digits and
                             // underscores.
                             return std::string(testCase.param.name);
                         });

// Whatever the password prompt said when it ended before the helper was ready, the user
// reads a sentence of Brimvel's that nothing was run and nothing changed: pkexec's exit
// status and its own first words (polkit 122) tell which.
struct RefusalCase {
    const char* name;
    PrivilegedBatch::Prompt prompt;
    // The status and the error text are what the prompt's process left behind; neither is enough
    // alone, since several rows share status 127.
    int status;
    QString errorText;
    Failure expected;
};

void PrintTo(const RefusalCase& value, std::ostream* out)
{
    *out << value.name;
}

class RefusalCases : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalCases, GivesTheAuthorizationError)
{
    // Nothing is started here, so the path does not matter; the prompt is the part the rows vary.
    const PrivilegedBatch::Elevation elevation{QStringLiteral("/x"), {}, GetParam().prompt};
    EXPECT_EQ(PrivilegedBatch::authorizationFailure(elevation, GetParam().status, GetParam().errorText),
              GetParam().expected);
}

const QString domain = QStringLiteral("Brimvel.PrivilegedHelper");
// Compared word for word. This sentence and the next three replace polkit's own words, which do
// not appear in the expected failure.
const QString passwordNotAsked = QStringLiteral(
    "Nothing was run as administrator: the system's service that asks for the administrator password (polkit) did "
    "not answer, so the password could not be asked and nothing was changed.");
const QString noAgent = QStringLiteral(
    "Nothing was run as administrator: no program on this desktop asks for the administrator password (a polkit "
    "authentication agent), so the password could not be asked and nothing was changed.");
const QString notAllowed = QStringLiteral(
    "Nothing was run as administrator: the system did not allow it (the password was not accepted, or this user may "
    "not act as administrator), so nothing was changed.");
// Shares the code passwordNotAsked with the two cases above in which no password could be asked,
// and differs from them in the text; a user who was not allowed gets notAuthorized instead.
const QString notChecked = QStringLiteral(
    "Nothing was run as administrator: the system could not check whether this user may act as administrator, so "
    "the password could not be asked and nothing was changed.");
constexpr auto pkexec = PrivilegedBatch::Prompt::pkexec;

// For pkexec, 126 is a dismissed prompt and becomes -128 with the trimmed text. 127 can come from
// pkexec or from the shell that could not start the helper, so the first words decide. Text that
// is not recognised is quoted in a general sentence that keeps code 127, and blank text such as "
// \n" is replaced there by "status 127". The other two kinds of prompt keep their status and
// trimmed text, so osascript's cancel stays 1.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusalCases,
    testing::Values(
        RefusalCase{"DismissedPrompt", pkexec, 126, "Error executing command as another user: Request dismissed\n",
                    {domain, -128, "Error executing command as another user: Request dismissed"}},
        RefusalCase{"NoPolkitServiceToAsk", pkexec, 127,
                    "Error getting authority: Error initializing authority: Could not connect: No such file or "
                    "directory\n",
                    {domain, PrivilegedHelperError::passwordNotAsked, passwordNotAsked}},
        RefusalCase{"NoAuthenticationAgent", pkexec, 127,
                    "Error executing command as another user: No authentication agent found.\n",
                    {domain, PrivilegedHelperError::passwordNotAsked, noAgent}},
        RefusalCase{"NotAuthorized", pkexec, 127,
                    "Error executing command as another user: Not authorized\n\nThis incident has been reported.\n",
                    {domain, PrivilegedHelperError::notAuthorized, notAllowed}},
        RefusalCase{"AuthorizationNotChecked", pkexec, 127,
                    "Error checking for authorization org.freedesktop.policykit.exec: GDBus.Error:"
                    "org.freedesktop.DBus.Error.NoReply\n",
                    {domain, PrivilegedHelperError::passwordNotAsked, notChecked}},
        // The password was given, and the shell as root could not start the helper.
        RefusalCase{"TheHelperCouldNotBeStarted", pkexec, 127, "/bin/sh: 1: exec: /x/brimvel-admin: not found\n",
                    {domain, 127,
                     "Nothing was run as administrator: the password prompt ended before Brimvel's helper could start "
                     "(/bin/sh: 1: exec: /x/brimvel-admin: not found), so nothing was changed."}},
        RefusalCase{"NotAuthorizedWithoutText", pkexec, 127, "",
                    {domain, 127,
                     "Nothing was run as administrator: the password prompt ended before Brimvel's helper could start "
                     "(status 127), so nothing was changed."}},
        RefusalCase{"WhiteSpaceOnlyCountsAsNoText", pkexec, 127, " \n",
                    {domain, 127,
                     "Nothing was run as administrator: the password prompt ended before Brimvel's helper could start "
                     "(status 127), so nothing was changed."}},
        RefusalCase{"OsascriptCancelKeepsItsStatusAndText", PrivilegedBatch::Prompt::osascript, 1,
                    "0:67: execution error: User canceled. (-128)\n",
                    {domain, 1, "0:67: execution error: User canceled. (-128)"}},
        RefusalCase{"TheHelperRunWithoutAPromptKeepsItsWords", PrivilegedBatch::Prompt::none, 2, "usage: x\n",
                    {domain, 2, "usage: x"}}),
    [](const testing::TestParamInfo<RefusalCase>& testCase) { return std::string(testCase.param.name); });

} // namespace
