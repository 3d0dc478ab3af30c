#pragma once

#include "shared/PrivilegedRunning.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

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
// "#!/bin/bash", "set +e", the watchdog line and the line that keeps its pid, then for
// each command its start echo, the command line as given and its end echo with "$?",
// then the line that ends the watchdog and "exit 0"; every line ends with a line feed.
//
// The watchdog gives the commands `timeLimitSeconds` in all: past that it prints the
// time-out marker and ends the script's process group (SIGTERM, SIGKILL 2 seconds
// later), so the command that was running and everything it started stop, and no later
// command runs. The script must lead a process group of its own for that (it is started
// so); otherwise only the script itself is ended.
QString makeScript(const QStringList& commands, const QString& token, int timeLimitSeconds);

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

// "brimvel-opt-" + the UUID in upper case without braces + ".sh".
QString scriptFileName(const QUuid& uuid);

// How the system is asked to run the script as administrator: a program and its
// arguments, never a shell line.
struct Elevation {
    QString executable;
    QStringList arguments;
    // The program's exit status that means the user dismissed the password prompt.
    std::optional<int> dismissedStatus;

    bool operator==(const Elevation&) const = default;
};

// The AppleScript source that asks macOS to run the script as administrator:
// do shell script "/bin/bash '<path>'" with administrator privileges, the path quoted
// for the shell and then escaped for the AppleScript string.
QString appleScriptSource(const QString& scriptPath);
// Backslashes doubled, then double quotes preceded by a backslash.
QString escapeForAppleScript(const QString& text);

// /usr/bin/osascript -e <appleScriptSource> (macOS).
Elevation osascript(const QString& scriptPath);
// /usr/bin/pkexec --disable-internal-agent /bin/bash <path> (polkit, this machine);
// pkexec exits with 126 when the user dismissed its prompt.
Elevation pkexec(const QString& scriptPath);
// The one of the two that this system has.
Elevation systemElevation(const QString& scriptPath);

// The error of a batch that did not run: the tool's exit status as the code (a
// dismissed prompt as PrivilegedHelperError::userCancelled), and its trimmed
// standard-error text, or "Authorization failed" when there is none.
Failure authorizationFailure(const Elevation& elevation, int status, const QString& errorText);

} // namespace PrivilegedBatch
