#pragma once

#include "shared/ProtectionFinding.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Small facts about findings that the Protection room's lists are built from. Pure
// functions; the joins themselves are FindingRows.
namespace ProtectionLists {

// A file finding whose rules say it matches known malware.
bool isMalwareFile(const ProtectionFinding& finding);
// A process finding that was alive when seen.
bool isLiveProcess(const ProtectionFinding& finding);
// The stop date of a process finding, or absent when the process started after it (a
// new run with the same command line counts as not stopped) or is no process.
std::optional<QDateTime> stopDateIfSameRun(const ProtectionFinding& finding, const QDateTime& stoppedAt);
// The history-command findings of the list, newest first: dated ones by date, then the
// undated ones by their distance from the end of the history file; ties keep their order.
QList<ProtectionFinding> sortedHistory(const QList<ProtectionFinding>& findings);
// Whether a process finding whose only rule is the download rule runs an installer
// one-liner the allowlist admits, or that downloads from a trusted host nobody else can
// publish on.
bool isAdmittedInstaller(const ProtectionFinding& finding, const QSet<QString>& trustedHosts);
// The file the finding is about, when it is one that a removal can take away: a launch
// item's property list, a shell start-up file, a file the signature rules flagged.
std::optional<QString> itemPath(const ProtectionFinding& finding);

} // namespace ProtectionLists
