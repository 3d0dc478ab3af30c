#pragma once

#include "shared/ProtectionFinding.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The result of one protection scan.
struct ProtectionReport {
    QList<ProtectionFinding> findings;  // untrusted, in display order
    int trustedCount = 0;               // findings the trust test accepted and removed
    int checkedStartupItems = 0;        // startup items read, with or without findings
    bool checkedCrontab = false;        // the crontab was read (an empty one counts)
    QStringList checkedShellFiles;      // shell start-up files that exist
    QStringList checkedHistoryFiles;    // history files that exist
    // Paths that exist but could not be read: startup folders, the crontab (when its
    // tool did not answer in time, as "crontab"), shell start-up files, history files.
    QStringList unreadable;
    // History-command finding id -> ids of launch-item findings whose property list was
    // created within an hour after the command ran.
    QMap<QString, QStringList> related;

    bool operator==(const ProtectionReport&) const = default;
};
