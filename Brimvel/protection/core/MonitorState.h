#pragma once

#include "protection/core/SignatureStatus.h"
#include "shared/ProtectionFinding.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What the background watch for threats shows: the snapshot the monitor publishes to
// the Protection room, Smart Care and the menu bar. Compared by value, so observers
// hear of a change only when something they can see changed.
struct MonitorState {
    bool hasUnseen = false;                              // new findings since the user last looked
    std::optional<QDateTime> lastScanStarted;            // start of the last background rescan
    QList<ProtectionFinding> processFindings;            // live (and ended) process findings, sorted
    QHash<QString, QDateTime> stoppedAt;                 // finding id -> when the user stopped it
    QHash<QString, QString> processExecutablePaths;      // finding id -> executable path
    QList<ProtectionFinding> fileFindings;               // of the signature watch
    QHash<QString, QDateTime> fileFoundAt;               // finding id -> when it was found
    SignatureStatus signatureStatus;
    bool watching = false;                               // the loops run now
    // The dangerous items the watch knows of: the rows its last protection scans, its
    // running processes (while it runs) and its files give, joined and counted as the
    // Protection room joins and counts them (FindingRows). Absent until the watch has run
    // a protection scan.
    std::optional<int> knownDangerous;

    // The dangerous findings the watch holds that count now: process findings of
    // processes still running (only while the watch runs) and file findings.
    int dangerousCount() const;
    // Whether any process finding of a process still running counts (the room's
    // all-clear look needs none).
    bool anyLiveProcessFinding() const;

    bool operator==(const MonitorState&) const = default;
};

inline int MonitorState::dangerousCount() const
{
    int count = 0;
    if (watching) {
        for (const ProtectionFinding& finding : processFindings) {
            const auto* process = finding.source().as<ProtectionSource::Process>();
            if (process != nullptr && process->running && finding.level() == ProtectionLevel::dangerous)
                ++count;
        }
    }
    for (const ProtectionFinding& finding : fileFindings) {
        if (finding.level() == ProtectionLevel::dangerous)
            ++count;
    }
    return count;
}

inline bool MonitorState::anyLiveProcessFinding() const
{
    if (!watching)
        return false;
    for (const ProtectionFinding& finding : processFindings) {
        const auto* process = finding.source().as<ProtectionSource::Process>();
        if (process != nullptr && process->running)
            return true;
    }
    return false;
}
