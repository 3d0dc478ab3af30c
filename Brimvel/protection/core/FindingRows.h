#pragma once

#include "platform/FileIdentity.h"
#include "shared/ProtectionFinding.h"
#include "shared/TrustedItem.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How the findings of a protection scan and the background watch become the rows of the
// Protection room, and how many of those rows are dangerous. A startup item or a running
// process whose program is an untrusted malware file shows that file in its own row, with
// "Matches known malware" added (so a merely suspicious one turns dangerous); the file is
// listed on its own only when no row shows it. Trusted findings and admitted installer
// one-liners are left out.
//
// The room's core and the watch's own count of dangerous items both go through it, so the
// two count the same things. It reads what it joins through closures on every call;
// main thread only.
class FindingRows {
public:
    struct Sources {
        // The watch's process findings, running or ended.
        std::function<QList<ProtectionFinding>()> processFindings;
        // The files the signature watch flagged.
        std::function<QList<ProtectionFinding>()> fileFindings;
        // Finding id -> when the user stopped its processes.
        std::function<QHash<QString, QDateTime>()> stoppedAt;
        // Finding id -> the program a process runs.
        std::function<QHash<QString, QString>()> processExecutablePaths;
        // The watch runs: only then do running processes count and show their program.
        std::function<bool()> watching;
        // What the user trusted; nothing while its file could not be read yet: the watch's
        // rows wait for it (none is shown), as nothing trusted may show as a threat.
        std::function<std::optional<QList<TrustedItem>>()> trustedItems;
        std::function<std::optional<QStringList>()> trustedHosts;
    };

    // Empty sources stand for a watch that has nothing and an empty trust set.
    explicit FindingRows(Sources sources);

    // Everything one render of the room reads, computed together so that each row's
    // program is looked up once.
    struct Lists {
        QList<ProtectionFinding> report;     // the report's findings, each merged
        QList<ProtectionFinding> processes;  // processFindings()
        QList<ProtectionFinding> files;      // the untrusted files no row shows
        QList<ProtectionFinding> history;    // the report's history commands, newest first
        // Dangerous report rows, running process rows while the watch runs, and files.
        int dangerousCount = 0;
    };
    // The rows over `report`, the findings of the last protection scan (trusted ones
    // already left out).
    Lists lists(const QList<ProtectionFinding>& report) const;

    // The finding with "Matches known malware" added when its program is a malware file.
    ProtectionFinding merged(const ProtectionFinding& finding) const;
    // Every finding of the report passed through merged(), in report order.
    QList<ProtectionFinding> mergedReport(const QList<ProtectionFinding>& report) const;
    // The watch's process findings without trusted ones and admitted installers, merged.
    QList<ProtectionFinding> processFindings() const;
    // The watch's file findings that are not trusted.
    QList<ProtectionFinding> untrustedFiles() const;
    // The malware file that is this finding's program, if any.
    std::optional<ProtectionFinding> hostedFile(const ProtectionFinding& finding) const;
    // The id of the row that shows the finding: a file's host row, else the id itself.
    QString rowID(const QList<ProtectionFinding>& report, const QString& id) const;

    // A running process finding, not stopped yet, while the watch runs.
    bool showsStop(const ProtectionFinding& finding) const;
    // When the user stopped the finding's process, if that stop ended this very run.
    std::optional<QDateTime> stoppedDate(const ProtectionFinding& finding) const;
    // The program a row runs: a startup item's, or a process's while it can be stopped.
    std::optional<QString> programPath(const ProtectionFinding& finding) const;

private:
    // The malware files among the untrusted files (what a row can show as its program),
    // read once per list and handed to the steps below. With identities, a row's program
    // is resolved through its links only when it is one of these files.
    struct HostCandidates {
        QList<ProtectionFinding> files;
        QHash<QString, qsizetype> byPath;  // first index of each path
        bool withIdentities = false;
        QSet<FileIdentity> identities;  // of what each file's path leads to
    };
    HostCandidates hostCandidates(bool withIdentities) const;
    std::optional<ProtectionFinding> hostedFileAmong(const ProtectionFinding& finding,
                                                     const HostCandidates& candidates) const;
    ProtectionFinding mergedAmong(const ProtectionFinding& finding, const HostCandidates& candidates) const;
    // With `hosted`, also collects the ids of the files the kept processes show.
    QList<ProtectionFinding> processFindingsAmong(const HostCandidates& candidates,
                                                  QSet<QString>* hosted = nullptr) const;

    Sources m_sources;
};
