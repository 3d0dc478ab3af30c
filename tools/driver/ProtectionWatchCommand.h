#pragma once

#include <QString>
#include <QTextStream>

#include <optional>

// The driver's run of the background watch for threats over a fake Mac for a number of
// seconds: the home folder and root it is given stand for the user's home and "/", the
// crontab comes from a text file and the running processes from a JSON list (read
// again whenever the file changes). Each alert the watch would show is printed as a
// JSON line instead of being shown; no process is ever signalled.
namespace ProtectionWatchCommand {

struct Options {
    QString home;
    std::optional<QString> root;            // absent: the real root
    std::optional<QString> crontabFile;     // absent: an empty crontab
    std::optional<QString> processesFile;   // absent: no processes
    bool liveProcesses = false;             // the machine's own process table instead (read only)
    std::optional<QString> storeFile;       // absent: a fresh store that counts everything as new
    double seconds = 10;
    // The CPU share is measured from this many seconds after the start to the end.
    double measureAfter = 0;
};

// Prints {"alert": …} lines while the watch runs, then {"summary": …}. Returns 0, or 2
// when an input cannot be used (with the reason on `errors`).
int run(const Options& options, QTextStream& out, QTextStream& errors);

// `protection watch` with its command-line arguments (after those two words).
int runArguments(const QStringList& arguments, QTextStream& out, QTextStream& errors);

} // namespace ProtectionWatchCommand
