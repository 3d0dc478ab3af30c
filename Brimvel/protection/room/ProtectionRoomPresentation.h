#pragma once

#include "protection/scan/ProtectionReport.h"
#include "shared/ProtectionFinding.h"
#include "shared/SignatureMatch.h"
#include "shared/TrustedItem.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// Everything the Protection room reads to draw itself, gathered once per change of the
// room's state, the watch's state, the trust store or the settings (and never per frame):
// the protection core's lists and texts go in, the room's sections, rows and sheets come
// out. The view model fills the inputs from the core; tests and the gallery fill them by
// hand.
struct ProtectionRoomInputs {
    // The room's state.
    std::optional<ProtectionReport> report;
    bool isScanning = false;
    std::optional<QDateTime> lastChecked;
    QSet<QString> busyIDs;
    QHash<QString, QString> errors;      // finding id -> why its removal failed
    QHash<QString, QString> stopErrors;  // finding id -> why its stop failed
    QSet<QString> stoppingIDs;
    std::optional<ProtectionFinding> confirming;
    std::optional<QString> focusedFindingID;

    // The lists as the core builds them: the report's findings each merged with the
    // malware file it runs, the files nobody else shows, the live processes (trusted and
    // allow-listed ones left out) and the history commands, newest first.
    QList<ProtectionFinding> mergedReportFindings;
    QList<ProtectionFinding> fileFindings;
    QList<ProtectionFinding> processFindings;
    QList<ProtectionFinding> historyFindings;
    int dangerousCount = 0;

    QList<TrustedItem> trustedItems;
    QStringList trustedHosts;
    QStringList unreadTrust;             // the trust files not read yet

    QString statusLine;
    bool showsFullDiskAccessLink = false;

    // Instant history.
    bool instantHistoryShellSupported = false;  // zsh or bash
    bool watchForThreats = false;
    bool instantHistoryDismissed = false;  // answered "Not Now", now or before
    bool instantHistoryIsOn = false;
    bool instantHistoryTurnedOn = false;        // the last attempt from the room worked
    std::optional<QString> instantHistoryError;  // the last attempt failed

    // The question after a removed file's disk image was ejected.
    bool ejected = false;
    QString ejectedAlertTitle;
    bool offersDiskImageTrash = false;

    // The remove sheet of `confirming`.
    bool skipsDisable = false;
    bool cannotDisable = false;  // a launch item this machine cannot stop first: nothing can go
    // Where this copy of Brimvel runs no administrator steps: the sentence that says so and
    // how to install one that does. A finding whose removal needs one cannot go.
    std::optional<QString> withoutAdministratorSteps;
    std::optional<bool> programOffer;  // absent: no program offered; else ticked or not

    QString home;
    QLocale locale;
    QDateTime now;

    // Texts and facts of one finding, as the core words and knows them.
    std::function<QString(const ProtectionFinding&)> title;
    std::function<QList<SignatureMatch>(const ProtectionFinding&)> signatureMatches;
    std::function<std::optional<QString>(const ProtectionFinding&)> folderLine;
    std::function<std::optional<QString>(const ProtectionFinding&)> foundLine;
    std::function<std::optional<QString>(const ProtectionFinding&)> processLine;
    std::function<std::optional<QString>(const ProtectionFinding&)> stopHint;
    std::function<std::optional<QString>(const ProtectionFinding&)> trustableHost;
    std::function<bool(const ProtectionFinding&)> showsStop;
    // Whether this machine can remove a finding (a launch item it cannot stop first
    // cannot go, nor one whose removal needs an administrator step this copy of Brimvel
    // does not run); empty: every finding can.
    std::function<bool(const ProtectionFinding&)> canRemove;
    std::function<QList<ProtectionFinding>(const ProtectionFinding&)> relatedFindings;
    // The row that shows a finding (a malware file folded into its startup item's row).
    std::function<QString(const QString& findingID)> rowID;
    // The name of what goes to the Trash when the file at a path is removed.
    std::function<QString(const QString& path)> trashName;
};

struct ProtectionRoomPresentation {
    bool firstScan = false;  // the first scan runs: only the spinner card
    bool isScanning = false;
    bool hasReport = false;
    bool showsClearCard = false;
    QString subtitle;
    int subtitleTint = -1;  // a LuminousTextTint, or -1
    // The level the room's artwork shows, the subtitle's: a LuminousStateKind (attention
    // for suspicious items, danger for dangerous ones), or -1 when nothing was found.
    int heroState = -1;
    QString checkedLine;
    QString statusLine;
    QString lastCheckedLine;
    bool showsFullDiskAccessLink = false;

    // 0: no card; 1: the offer (with `instantHistoryError` after a failed attempt);
    // 2: the note that it is on.
    int instantHistoryPhase = 0;
    QString instantHistoryError;

    // Rows, each a map of the roles the room's delegates read, keyed by "findingID" (the
    // trusted rows by "key").
    QList<QVariantMap> malwareRows;
    QList<QVariantMap> historyRows;
    QList<QVariantMap> dangerousRows;
    QList<QVariantMap> suspiciousRows;
    QList<QVariantMap> trustedRows;
    QList<QVariantMap> dismissedRows;
    QStringList unreadableNotes;
    int trustedCount = 0;
    int dismissedCount = 0;

    QString focusedFindingID;
    // The row to scroll to for the focused finding, once that row is on screen.
    QString focusRowID;

    // Empty while no removal waits for confirmation; else findingID, flaggedLine,
    // bullets, showsProgramCheckbox, programChecked, programLine.
    QVariantMap removeSheet;

    bool showsEjectedAlert = false;
    QString ejectedAlertTitle;
    bool offersDiskImageTrash = false;

    bool operator==(const ProtectionRoomPresentation&) const = default;
};

namespace ProtectionRoomPresenter {

// The roles of each kind of row.
const QList<QByteArray>& findingRoles();
const QList<QByteArray>& malwareRoles();
const QList<QByteArray>& historyRoles();
const QList<QByteArray>& trustedRoles();
const QList<QByteArray>& dismissedRoles();

// The dangerous and suspicious groups of the report: empty while the all-clear card
// shows; history commands belong to the history card, not here.
struct Groups {
    QList<ProtectionFinding> dangerous;
    QList<ProtectionFinding> suspicious;
};
Groups groups(const ProtectionRoomInputs& inputs);

// True when the last scan found nothing and nothing of the watch counts either: no
// file, no process, no history command.
bool showsClearCard(const ProtectionRoomInputs& inputs);

ProtectionRoomPresentation present(const ProtectionRoomInputs& inputs);

} // namespace ProtectionRoomPresenter
