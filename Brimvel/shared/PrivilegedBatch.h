#pragma once

#include "shared/PrivilegedRunning.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The script of an administrator batch and the cutting of its output. Each command is
// wrapped in a start and an end marker that carry a random token of the batch, so the
// output of one command cannot pass for the markers of another.
namespace PrivilegedBatch {

// A fresh token: 128 random bits from the system's secure generator, as 32 lower-case
// hexadecimal digits.
QString newToken();

// "---BRIMVEL:<token>:<index>:START---"
QString startMarker(const QString& token, qsizetype index);
// "---BRIMVEL:<token>:<index>:END:" (the exit status and "---" follow in the output)
QString endMarkerPrefix(const QString& token, qsizetype index);

// "---BRIMVEL:<token>:TIMEOUT---", printed when the batch ran out of time.
QString timeOutMarker(const QString& token);

// The bash script that runs the commands one after another whatever their status:
// "#!/bin/bash", "set +e", then for each command its start echo, the command line as given
// and its end echo with "$?", then "exit 0"; every line ends with a line feed. The
// administrator helper runs it under the batch's time limit (see helperArguments()).
QString makeScript(const QStringList& commands, const QString& token);

// The arguments of the administrator helper that runs the script as a batch: "batch
// --seconds N --token T --script S". The helper gives the commands `timeLimitSeconds` in
// all from its own start: past that it prints the time-out marker and ends the command
// that was running and everything the batch started; it also ends what the script left
// running when it ends, and everything at once when no one reads its output any more.
QStringList helperArguments(const QString& script, const QString& token, int timeLimitSeconds);

// The most bytes of one argument of the elevating program: the script travels in its
// arguments, and the system takes no single argument longer.
inline constexpr qsizetype maxArgumentBytes = 128 * 1024 - 1;

// One result per command from the batch's output: the trimmed text between the
// command's markers and the exit status after its end marker; exit code -1 and empty
// output when a marker is missing. The `error` of every result is empty.
QList<CommandResult> parseOutput(const QString& output, qsizetype commandCount, const QString& token);

// parseOutput() for output that was cut at its size bound: the command whose end marker
// was lost keeps the text read after its start marker, and it and every command after it
// get exit code -1 with a sentence saying what happened as their `error`.
QList<CommandResult> parseCutOutput(const QString& output, qsizetype commandCount, const QString& token);

// parseOutput() for the output of a batch that ran out of time (it holds the time-out
// marker): the command that was running keeps the text it printed, and gets exit code -1
// and a sentence naming it as its `error`; every later command gets exit code -1 and a
// sentence saying that it did not run.
QList<CommandResult> parseTimedOutOutput(const QString& output, const QStringList& commands, const QString& token,
                                         int timeLimitSeconds);

// Whether the output shows that the script started (it holds a marker of this batch).
bool scriptStarted(const QString& output, const QString& token);
// The text every marker of the batch begins with ("---BRIMVEL:<token>:"): the first output
// that holds it shows that the script started.
QString scriptStartText(const QString& token);

// The results parsed from the output of a helper that had not ended when the application
// stopped waiting for it, `waitedSeconds` after its script started: what the output told
// stands; a command that started without an end gets exit code -1, the text it printed and
// a sentence saying that it had not finished and may still run, and a command not started
// a sentence saying so, unless a sentence already says why (a time limit, a cut output).
// Where no such sentence was given, the `error` of the first command that did not finish
// (or of the last, when all did) says that the helper did not end.
QList<CommandResult> withHelperUnended(QList<CommandResult> results, const QString& output,
                                       const QStringList& commands, const QString& token, int waitedSeconds);

// The results parsed from the output of a helper that ended unexpectedly (a signal ended
// it, or its end could not be seen) once told to go on: what the output told stands; a
// command that started without an end gets exit code -1, the text it printed and a sentence
// saying that what it did is not known, and a command not started a sentence saying that
// whether it ran is not known, unless a sentence already says why. Where no such sentence
// was given, the `error` of the first command that did not finish (or of the last, when all
// did) says that whether the helper stopped what they started is not known.
QList<CommandResult> withHelperEnded(QList<CommandResult> results, const QString& output,
                                     const QStringList& commands, const QString& token);

// What the application writes to the helper's standard input to tell it to go on once it
// said that it is ready ("go" and a line feed): only while it still waits for it.
QByteArray goAnswer();

// The word before the sentence that the helper writes to its error output when it ran
// nothing: "brimvel-refused: <sentence>".
QString refusedMarker();
// The failure of a batch whose helper ran nothing and said why (its error output
// `errorText` holds refusedMarker() and the sentence, its output no marker of the first
// command); nothing otherwise.
std::optional<Failure> refusal(const QString& output, const QString& errorText, const QString& token);

// The failure of a batch whose helper had not said that it is ready `waitedSeconds` after
// it was asked for (the password prompt included): nothing was run.
Failure notReadyInTime(int waitedSeconds);

// The word before the sentence that the helper writes to its error output when its stop
// gave up on processes of the batch that not even SIGKILL ended (they wait on a file system
// or device that does not answer): "brimvel-unended: <sentence naming them>".
QString unendedMarker();
// The results with the helper's sentence about processes it could not end (from its error
// output `errorText`) added to the `error` of the first command that did not finish, or of
// the last command when all did; unchanged when there is none.
QList<CommandResult> withUnended(QList<CommandResult> results, const QString& errorText);

// How the system is asked to run the helper as administrator: a program and its
// arguments, never a shell line built elsewhere.
struct Elevation {
    QString executable;
    QStringList arguments;
    // The program's exit status that means the user dismissed the password prompt.
    std::optional<int> dismissedStatus;

    bool operator==(const Elevation&) const = default;
};

// What the trust check of trustedHelperLine() prints when it refuses the helper.
QString untrustedHelperMarker();

// Shell text that succeeds only when no one but root can change the helper: the file and
// every folder above it are owned by root, writable by no group and no one else, carry no
// access control list and are no link. Otherwise it prints untrustedHelperMarker() and
// fails. It reads the same on both systems (`ls -ldn`).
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
// /usr/bin/pkexec --disable-internal-agent /bin/sh -c <line> (polkit, this machine);
// pkexec exits with 126 when the user dismissed its prompt.
Elevation pkexec(const QString& line);
// The helper run as it is, as the current user, without a prompt (the driver's
// --without-elevation, and tests).
Elevation withoutElevation(const QString& helper, const QStringList& arguments);
// The one of osascript and pkexec that this system has, over trustedHelperLine(); a
// helper that others than root could change is refused here, before any prompt.
Fallible<Elevation> systemElevation(const QString& helper, const QStringList& arguments);

// The failure of a batch refused because others than root could change the helper.
Failure untrustedHelper(const QString& helper);

// The error of a batch that did not run: the tool's exit status as the code (a
// dismissed prompt as PrivilegedHelperError::userCancelled), and its trimmed
// standard-error text, or "Authorization failed" when there is none.
Failure authorizationFailure(const Elevation& elevation, int status, const QString& errorText);

} // namespace PrivilegedBatch
