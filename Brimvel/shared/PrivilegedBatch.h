#pragma once

#include "platform/OutputSieve.h"
#include "platform/ProcessSeal.h"
#include "shared/PrivilegedRunning.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The script of an administrator batch and the cutting of its output. Each command is
// wrapped in a start and an end marker that carry the batch's mark: a random value that
// the application gives the helper only on the helper's input, once the helper said that
// it is ready, and that the script takes from its environment. So no output of a command
// (which may hold text a program of the user's chose) passes for a marker: the batch's
// token, on the helper's command line, is open to every program, its mark to none.
namespace PrivilegedBatch {

// A fresh token or mark: 128 random bits from the system's secure generator, as 32
// lower-case hexadecimal digits.
QString newToken();

// "---BRIMVEL:<mark>:<index>:START---"
QString startMarker(const QString& mark, qsizetype index);
// "---BRIMVEL:<mark>:<index>:END:" (the exit status and "---" follow in the output)
QString endMarkerPrefix(const QString& mark, qsizetype index);

// "---BRIMVEL:<mark>:TIMEOUT---", printed when the batch ran out of time.
QString timeOutMarker(const QString& mark);
// "---BRIMVEL:<mark>:STOPPED:", printed with the signal's name ("SIGTERM") and "---" when
// the helper was told to end and stopped the batch before its end.
QString stoppedMarkerPrefix(const QString& mark);
// "---BRIMVEL:<mark>:SHELL-ENDED:", printed with the signal's name and "---" when a signal
// ended the shell that ran the batch's script.
QString shellEndedMarkerPrefix(const QString& mark);
// "---BRIMVEL:<mark>:OUTPUT-BOUND---", printed when the helper stopped the batch because
// its commands printed more than its output bound.
QString outputBoundMarker(const QString& mark);

// The bash script that runs the commands one after another whatever their status:
// "#!/bin/bash", "set +e", the mark taken from the variable BRIMVEL_MARK into a variable
// of the script's own and the variable unset (no command inherits it), then for each
// command its start echo, the command line as given and its end echo with "$?", then
// "exit 0"; every line ends with a line feed. The administrator helper runs it under the
// batch's time limit (see helperArguments()), with the mark the application told it.
QString makeScript(const QStringList& commands);

// The arguments of the administrator helper that runs the script as a batch: "batch
// --seconds N --token T [--deadline D] [--output-bound B] --script S". The helper gives the
// commands `timeLimitSeconds` in all from its own start: past that it prints the time-out
// marker and ends the command that was running and everything the batch started; it also
// ends what the script left running when it ends, and everything at once when no one reads
// its output any more. `deadlineMs` (milliseconds on CLOCK_MONOTONIC:
// ChildProcess::monotonicMilliseconds) is the moment the application stops waiting for the
// helper to say that it is ready: the helper runs nothing once it has come, whoever tells it
// to go on. Once the commands printed more than `outputBoundBytes` on the output or on the
// error output, the helper stops everything at once and prints the output-bound marker.
QStringList helperArguments(const QString& script, const QString& token, int timeLimitSeconds,
                            std::optional<qint64> deadlineMs = std::nullopt,
                            std::optional<qint64> outputBoundBytes = std::nullopt);

// The most bytes of one argument of the elevating program: the script travels in its
// arguments, and the system takes no single argument longer.
inline constexpr qsizetype maxArgumentBytes = 128 * 1024 - 1;

// One result per command from the batch's output: the trimmed text between the
// command's markers and the exit status after its end marker; exit code -1 and empty
// output when a marker is missing. The `error` of every result is empty.
QList<CommandResult> parseOutput(const QString& output, qsizetype commandCount, const QString& mark);

// What of a batch's output is kept past its bound, read on to its end: every marker that
// carries the batch's mark (each command's start and end, the helper's word that the batch
// ran out of time or was stopped, at its output bound too), so that each command is told
// as it ended whatever another printed.
OutputPieces markersOf(const QString& mark);
// What of the helper's error output is kept past its bound: its line naming what its stop
// could not end (unendedMarker()).
OutputPieces helperWordsPastBound();

// The results with a sentence for each command that started and some of whose output was
// dropped past the batch's bound of `keptBytes` (at `droppedAt`: positions in the output,
// where text was dropped before the marker kept there, or at its end), added to what its
// `error` already says. Exit codes and the text kept stand.
QList<CommandResult> withDroppedOutput(QList<CommandResult> results, const QString& output,
                                       const QList<qsizetype>& droppedAt, const QString& mark, qsizetype keptBytes);

// parseOutput() for the output of a batch that ran out of time (it holds the time-out
// marker), each command told by its own markers: one whose end marker came keeps its
// result; the one that started without an end was stopped, and keeps the text it printed
// with exit code -1 and a sentence naming it as its `error`; one that did not start gets
// exit code -1 and a sentence saying that it did not run.
QList<CommandResult> parseTimedOutOutput(const QString& output, const QStringList& commands, const QString& mark,
                                         int timeLimitSeconds);

// parseOutput() for the output of a batch the helper stopped at its output bound (it holds
// the output-bound marker), each command told by its own markers as for a time-out: the one
// that started without an end keeps the text it printed and gets exit code -1 and a sentence
// saying that the batch was stopped for what it printed, one that did not start exit code
// -1 and a sentence saying that it did not run.
QList<CommandResult> parseOutputPastBound(const QString& output, const QStringList& commands, const QString& mark);

// Whether the output holds the helper's word that the batch was stopped before its end,
// other than by its time limit: told to end, or its shell ended by a signal.
bool stoppedEarly(const QString& output, const QString& mark);
// parseOutput() for such output, each command told by its own markers as for a time-out:
// the one that started without an end keeps the text it printed and gets exit code -1 and
// a sentence saying what stopped it (with the signal's name), one that did not start exit
// code -1 and a sentence saying that it did not run.
QList<CommandResult> parseStoppedOutput(const QString& output, const QStringList& commands, const QString& mark);

// Whether the output shows that the helper started: it holds its word that it is ready,
// which begins with scriptStartText().
bool scriptStarted(const QString& output, const QString& token);
// "---BRIMVEL:<token>:", the beginning of the helper's word that it is ready: the first
// output that holds it shows that the helper started.
QString scriptStartText(const QString& token);

// The results parsed from the output of a helper that had not ended when the application
// stopped waiting for it, `waitedSeconds` after its script started: what the output told
// stands; a command that started without an end gets exit code -1, the text it printed and
// a sentence saying that it had not finished and may still run, and a command not started
// a sentence saying so, unless a sentence already says why (a time limit, a cut output).
// Where no such sentence was given, the `error` of the first command that did not finish
// (or of the last, when all did) says that the helper did not end.
QList<CommandResult> withHelperUnended(QList<CommandResult> results, const QString& output,
                                       const QStringList& commands, const QString& mark, int waitedSeconds);

// The results parsed from the output of a helper that ended unexpectedly (a signal ended
// it, or its end could not be seen) once told to go on: what the output told stands; a
// command that started without an end gets exit code -1, the text it printed and a sentence
// saying that what it did is not known, and a command not started a sentence saying that
// whether it ran is not known, unless a sentence already says why. Where no such sentence
// was given, the `error` of the first command that did not finish (or of the last, when all
// did) says that whether the helper stopped what they started is not known.
QList<CommandResult> withHelperEnded(QList<CommandResult> results, const QString& output,
                                     const QStringList& commands, const QString& mark);

// What the application writes to the helper's standard input to tell it to go on once it
// said that it is ready ("go", a space, the batch's mark and a line feed): only while it
// still waits for it.
QByteArray goAnswer(const QString& mark);

// The word before the sentence that the helper writes to its error output when it ran
// nothing: "brimvel-refused: <sentence>".
QString refusedMarker();
// The failure of a batch whose helper ran nothing and said why (its error output
// `errorText` holds refusedMarker() and the sentence, its output no marker of the first
// command); nothing otherwise.
std::optional<Failure> refusal(const QString& output, const QString& errorText, const QString& mark);

// The failure of a batch whose helper had not said that it is ready `waitedSeconds` after
// it was asked for (the password prompt included): nothing was run.
Failure notReadyInTime(int waitedSeconds);

// The failure of a batch that did not run because a program that is not root's traces
// the application (process `tracer`; 0 when it could not be told): it could reach the
// application's memory and its pipes to the helper while the batch ran.
Failure reachable(qint64 tracer);

// The failure of a batch that did not run because the application, run as a user other
// than root, was open to the user's other programs as it started (`start`): it was not
// started set-group-ID (a copy without the bit, a file system mounted nosuid), or others
// than root may change its program or a folder above it, so they could have changed what
// it runs as administrator. The sentence names `application` and how to install it so.
Failure openAtStart(const QString& application, ProcessSeal::Start start);

// The line the rooms show where a batch would be asked for, when the application started
// so (`start`): this copy runs no administrator steps, why, and how to install one that
// does. Nothing for a start that may run them.
std::optional<QString> withoutAdministratorSteps(ProcessSeal::Start start);

// The results of a batch during which the application's seal did not hold (another
// program could reach the application while it ran: its memory, its pipes to the helper):
// whatever the helper said may have been changed on its way, so no result stands. Each
// command gets exit code -1, no output and a sentence saying that it may have run as
// administrator but that its result cannot be trusted.
QList<CommandResult> untrusted(const QStringList& commands);

// The word before the sentence that the helper writes to its error output when its stop
// gave up on processes of the batch that not even SIGKILL ended (they wait on a file system
// or device that does not answer): "brimvel-unended: <sentence naming them>".
QString unendedMarker();
// The results with the helper's sentence about processes it could not end (from its error
// output `errorText`) added to the `error` of the first command that did not finish, or of
// the last command when all did; unchanged when there is none.
QList<CommandResult> withUnended(QList<CommandResult> results, const QString& errorText);

// The program that asks for the administrator password, whose failures (before the helper
// said that it is ready) are told in sentences of Brimvel's own: see authorizationFailure().
enum class Prompt {
    none,       // none: the helper is run as it is
    pkexec,     // polkit's pkexec
    osascript,  // macOS's osascript
};

// How the system is asked to run the helper as administrator: a program and its
// arguments, never a shell line built elsewhere.
struct Elevation {
    QString executable;
    QStringList arguments;
    Prompt prompt = Prompt::none;

    bool operator==(const Elevation&) const = default;
};

// What the trust check of trustedHelperLine() prints when it refuses the helper.
QString untrustedHelperMarker();

// What root's own check of what it was asked to change prints when that is not root's alone:
// rootsAloneCheck() before launchctl's commands, and the administrator helper's steps, as
// their word ("brimvel-not-roots").
QString notRootsMarker();
// The sentence for what root was asked to change, shown as `shownPath`, when it is not root's
// alone: nothing was changed as administrator.
QString notRootsAloneText(const QString& shownPath);

// Shell text that succeeds only when no one but root can change what lies at `path`: it and
// every folder above it are owned by root, writable by no group and no one else (a folder with
// the sticky bit aside), carry no access control list and are no link. Otherwise, and for a
// path that does not begin at "/", it prints `marker` and fails; it ends whatever it is given.
// It reads the same on both systems (`ls -ldn`).
QString rootsAloneCheck(const QString& path, const QString& marker);
// rootsAloneCheck() of the helper, printing untrustedHelperMarker().
QString helperTrustCheck(const QString& helper);
// The check, then the helper with the arguments, each quoted, joined by "&&": the line a
// batch runs as root to call the helper.
QString trustedHelperLine(const QString& helper, const QStringList& arguments);

// The AppleScript source that asks macOS to run the line as administrator:
// do shell script "<line>" with administrator privileges, the line escaped for the
// AppleScript string.
QString appleScriptSource(const QString& line);
// Backslashes doubled, then double quotes preceded by a backslash.
QString escapeForAppleScript(const QString& text);

// Ways of running the helper for a batch. The helper's arguments carry the whole script,
// so what runs as root is fixed when the elevating program starts, and nothing a program
// of the user's can still change is read after the password prompt.

// /usr/bin/osascript -e <appleScriptSource(line)> (macOS).
Elevation osascript(const QString& line);
// /usr/bin/pkexec --disable-internal-agent /bin/sh -c <line> (polkit, this machine).
Elevation pkexec(const QString& line);
// The helper run as it is, as the current user, without a prompt (the driver's
// --without-elevation, and tests).
Elevation withoutElevation(const QString& helper, const QStringList& arguments);
// The one of osascript and pkexec that this system has, over trustedHelperLine(); a
// helper that others than root could change is refused here, before any prompt.
Fallible<Elevation> systemElevation(const QString& helper, const QStringList& arguments);

// The failure of a batch refused because others than root could change the helper.
Failure untrustedHelper(const QString& helper);

// The error of a batch whose password prompt ended before the helper said that it is
// ready: nothing ran. The prompt's failures are told in one place, by its exit status and
// its own words on its error output (`errorText`):
//  - pkexec (man pkexec: 126 when the user dismissed the prompt, 127 when the caller is not
//    authorized, authorization could not be obtained, or an error occurred):
//      126                                                  userCancelled, pkexec's words;
//      127 "Error getting authority: …" (no polkit service
//          to ask), "… No authentication agent found."
//          (no program that asks for the password), "Error
//          checking for authorization …"                    passwordNotAsked, a sentence that
//                                                           the password could not be asked;
//      127 "… Not authorized"                               notAuthorized, a sentence that the
//                                                           system did not allow it;
//      anything else (the shell's words when the helper
//      could not be started, a signal)                      the status, a sentence with the
//                                                           prompt's words;
//    every sentence says that nothing was changed;
//  - osascript: its status and words (a cancelled prompt carries -128);
//  - none: the status and the helper's words;
// the words trimmed, "Authorization failed" when there are none.
Failure authorizationFailure(const Elevation& elevation, int status, const QString& errorText);

} // namespace PrivilegedBatch
