#pragma once

#include <QString>
#include <QTextStream>

#include <optional>

// The driver's headless protection scan over a fake Mac: the home folder and the
// file-system root it is given stand for the user's home and "/", the crontab comes
// from a text file (none when absent), the running processes from a process list in the
// form `protection watch` reads ({"processes": [...]}, see RecordedProcessSource), the
// programs' code signatures from a JSON map of program path to "apple",
// "developer:<team>", "adHoc" or "unsigned" (a program not listed is unreadable), and
// the applications from a JSON map of bundle identifier to application path. The
// processes are judged as the background watch judges them, pipelines joined through
// their pipe ends. Nothing outside the given folders and files is read and nothing is
// written.
namespace ProtectionScanCommand {

struct Options {
    QString home;
    QString root;
    std::optional<QString> crontabFile;
    std::optional<QString> processesFile;
    std::optional<QString> signaturesFile;
    std::optional<QString> appsFile;
};

// Prints one JSON object per line: each finding in display order (with its rules, their
// texts and its level), then each unreadable path ({"unreadable": path}), then a summary
// that counts the findings by level. Returns the exit status: 0 after a scan, 2 when an
// input cannot be used (with the reason on `errors`).
int run(const Options& options, QTextStream& out, QTextStream& errors);

} // namespace ProtectionScanCommand
