#pragma once

#include <QString>
#include <QTextStream>

#include <optional>

// The driver's headless protection scan over a fake Mac: the home folder and the
// file-system root it is given stand for the user's home and "/", the crontab comes
// from a text file (none when absent) and the running processes from a JSON list.
// Nothing outside the two folders is read and nothing is written.
namespace ProtectionScanCommand {

struct Options {
    QString home;
    QString root;
    std::optional<QString> crontabFile;
    std::optional<QString> processesFile;
};

// Prints one JSON object per line: each finding in display order, then each unreadable
// path ({"unreadable": path}), then a summary. Returns the exit status: 0 after a scan,
// 2 when an input cannot be used (with the reason on `errors`).
int run(const Options& options, QTextStream& out, QTextStream& errors);

} // namespace ProtectionScanCommand
