/*
 * Turns the room's inputs into the finished presentation: rows as key-value maps, texts, counts
 * and the state of the remove sheet. present() drives it: it sorts the report's findings into
 * groups, picks the one primary finding, then has a row builder fill each list. The functions here
 * keep no state of their own between calls, and what they need from outside comes in as values or
 * callbacks in the inputs. The role lists name the keys of the row maps, so a key added to a
 * builder needs its role added too.
 */
#include "protection/room/ProtectionRoomPresentation.h"

#include "platform/PathText.h"
#include "protection/core/ProtectionTexts.h"
#include "protection/room/ProtectionRoomText.h"
#include "shared/DisplayText.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace ProtectionRoomPresenter {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ProtectionRoom", text);
}

// Callbacks in the inputs may be left unset. An unset one gives a default-made R, that is an empty
// list or an absent optional, so the row builders need no check of their own.
template <typename R, typename F>
R call(const F& function, const ProtectionFinding& finding)
{
    if (!function)
        return R();
    return function(finding);
}

// Falls back to the finding's id when no title callback is set, so a row is not left without a
// name.
QString titleOf(const ProtectionRoomInputs& in, const ProtectionFinding& finding)
{
    return in.title ? in.title(finding) : finding.id();
}

// The lines of the rule list: the rule's sentence, and under "Matches known malware"
// the names of the signatures that matched.
QVariantList ruleLines(const ProtectionRoomInputs& in, const ProtectionFinding& finding)
{
    const QList<SignatureMatch> matches = call<QList<SignatureMatch>>(in.signatureMatches, finding);
    QVariantList lines;
    for (const ProtectionRule rule : finding.rules()) {
        QStringList badges;
        // Only this rule carries signature names; the others get an empty badge list, so the key
        // is present on every line.
        if (rule == ProtectionRule::d7) {
            for (const SignatureMatch& match : matches)
                badges.append(match.displayName());
        }
        lines.append(QVariantMap{{u"rule"_s, ProtectionRuleInfo::rawValue(rule)},
                                 {u"text"_s, u"\u2022 "_s + ProtectionRuleInfo::text(rule)},
                                 {u"badges"_s, badges}});
    }
    return lines;
}

// The keys must stay the same as the names in findingRoles(). Optional texts are flattened to
// empty strings, so an absent path or line reaches the view as "" and not as a missing value.
QVariantMap findingRow(const ProtectionRoomInputs& in, const ProtectionFinding& finding, bool isPrimary, bool isFirst)
{
    const auto kind = finding.source().kind();
    // Limited to launch items, shell lines and files; a process or a history command gets no
    // reveal action.
    const bool canReveal = kind == ProtectionSource::Kind::launchItem || kind == ProtectionSource::Kind::shellLine
                           || kind == ProtectionSource::Kind::file;
    return {
        {u"findingID"_s, finding.id()},
        {u"icon"_s, int(ProtectionRoomText::icon(finding))},
        {u"title"_s, titleOf(in, finding)},
        {u"detailPath"_s, ProtectionRoomText::detailPath(finding).value_or(QString())},
        {u"shownPath"_s, ProtectionTexts::shownPath(ProtectionRoomText::detailPath(finding).value_or(QString()), in.home)},
        {u"flaggedLine"_s, ProtectionRoomText::flaggedLine(finding).value_or(QString())},
        {u"rules"_s, ruleLines(in, finding)},
        {u"isDangerous"_s, finding.level() == ProtectionLevel::dangerous},
        {u"busy"_s, in.busyIDs.contains(finding.id())},
        {u"error"_s, in.errors.value(finding.id())},
        {u"isPrimary"_s, isPrimary},
        {u"canReveal"_s, canReveal},
        {u"isFirst"_s, isFirst},
    };
}

// The keys must match malwareRoles(). A finding whose source is not a file still gives a row, with
// an empty name and path.
QVariantMap malwareRow(const ProtectionRoomInputs& in, const ProtectionFinding& finding, bool isPrimary, bool isFirst)
{
    const auto* file = finding.source().as<ProtectionSource::File>();
    const QString path = file ? file->path : QString();
    return {
        {u"findingID"_s, finding.id()},
        {u"icon"_s, int(ProtectionRoomText::icon(finding))},
        {u"fileName"_s, file ? PathText::lastComponent(path).toString() : QString()},
        {u"path"_s, path},
        {u"folderLine"_s, call<std::optional<QString>>(in.folderLine, finding).value_or(QString())},
        {u"foundLine"_s, call<std::optional<QString>>(in.foundLine, finding).value_or(QString())},
        {u"rules"_s, ruleLines(in, finding)},
        {u"busy"_s, in.busyIDs.contains(finding.id())},
        {u"error"_s, in.errors.value(finding.id())},
        {u"isPrimary"_s, isPrimary},
        {u"isFirst"_s, isFirst},
    };
}

// Serves both running processes and commands from the shell history, which share one list in the
// room. The source decides where the command and the detail come from; with any other source both
// stay empty. The keys must match historyRoles().
QVariantMap historyRow(const ProtectionRoomInputs& in, const ProtectionFinding& finding, bool isFirst)
{
    QString command;
    QString detail;
    if (const auto* process = finding.source().as<ProtectionSource::Process>()) {
        command = process->commandLine;
        detail = call<std::optional<QString>>(in.processLine, finding).value_or(QString());
    } else if (const auto* history = finding.source().as<ProtectionSource::HistoryCommand>()) {
        command = history->text;
        detail = ProtectionRoomText::historyDetail(*history, in.locale);
    }
    QVariantList related;
    // The title is passed both bare and inside the note, so the view can use either without taking
    // the translated sentence apart.
    for (const ProtectionFinding& other : call<QList<ProtectionFinding>>(in.relatedFindings, finding)) {
        const QString title = titleOf(in, other);
        related.append(QVariantMap{{u"findingID"_s, other.id()},
                                   {u"title"_s, title},
                                   {u"note"_s, tr("Possibly installed: ") + title}});
    }
    // With no callback the stop button is not shown: the test for the callback comes first, since
    // calling an empty std::function throws.
    const bool showsStop = in.showsStop && in.showsStop(finding);
    return {
        {u"findingID"_s, finding.id()},
        {u"icon"_s, int(ProtectionRoomText::icon(finding))},
        {u"command"_s, command},
        {u"commandMarkup"_s, ProtectionRoomText::highlightedCommand(command)},
        {u"detail"_s, detail},
        {u"rules"_s, ruleLines(in, finding)},
        {u"related"_s, related},
        {u"stopError"_s, in.stopErrors.value(finding.id())},
        {u"showsStop"_s, showsStop},
        {u"stopping"_s, in.stoppingIDs.contains(finding.id())},
        {u"stopHint"_s, call<std::optional<QString>>(in.stopHint, finding).value_or(QString())},
        {u"trustableHost"_s, call<std::optional<QString>>(in.trustableHost, finding).value_or(QString())},
        {u"menuName"_s, command},
        {u"isFirst"_s, isFirst},
    };
}

// Gives 0 for no card, 1 while the feature is supported, watched for and still off, and 2 once it
// has been turned on. The order matters: turned-on is tested before dismissed and before is-on, so
// the card of phase 2 survives a dismissal and is not hidden by the very setting that was just
// switched on.
int instantHistoryPhase(const ProtectionRoomInputs& in)
{
    if (!in.instantHistoryShellSupported || !in.watchForThreats)
        return 0;
    if (in.instantHistoryTurnedOn)
        return 2;
    if (in.instantHistoryDismissed)
        return 0;
    return in.instantHistoryIsOn ? 0 : 1;
}

// An empty map means no sheet. Otherwise the map has one of two forms with the same keys: a
// refusal without a Remove button, or the question with its bullets and an optional program
// checkbox.
QVariantMap removeSheet(const ProtectionRoomInputs& in)
{
    if (!in.confirming)
        return {};
    const ProtectionFinding& finding = *in.confirming;
    const auto* launch = finding.source().as<ProtectionSource::LaunchItem>();
    // Said before anything is tried: what this machine or this copy of Brimvel cannot do,
    // and no Remove to press.
    const bool withoutAdministrator =
        in.withoutAdministratorSteps && ProtectionRoomText::asksForPassword(finding);
    // Either reason is enough, and when both hold, the note of the launch item that cannot be
    // disabled wins. The administrator text is dereferenced only in the other case, where
    // withoutAdministrator must be true and the optional is therefore set. The flagged line is
    // shown only for the administrator reason.
    if ((launch && in.cannotDisable) || withoutAdministrator) {
        return {
            {u"findingID"_s, finding.id()},
            {u"title"_s, ProtectionRoomText::cannotRemoveTitle()},
            {u"flaggedLine"_s, withoutAdministrator ? ProtectionRoomText::flaggedLine(finding).value_or(QString())
                                                    : QString()},
            {u"bullets"_s, QStringList()},
            {u"note"_s, launch && in.cannotDisable ? ProtectionRoomText::cannotStopNote()
                                                   : *in.withoutAdministratorSteps},
            {u"canRemove"_s, false},
            {u"showsProgramCheckbox"_s, false},
            {u"programChecked"_s, false},
            {u"programLine"_s, QString()},
        };
    }
    // The offer carries two facts: whether it is present decides if the checkbox appears, and its
    // value decides if it is ticked. An absent offer hides it, false shows it clear, true shows it
    // ticked. A launch item without a program path gets no checkbox whatever the offer says.
    const bool showsProgram = launch && launch->item.programPath && in.programOffer.has_value();
    QString programLine;
    if (showsProgram) {
        programLine = tr("Also move %1 to Trash")
                          .arg(ProtectionTexts::shownPath(*launch->item.programPath, in.home));
    }
    // The launch pointer guards skipsDisable here, so that flag has no effect on the bullets of
    // findings that are not launch items.
    return {
        {u"findingID"_s, finding.id()},
        {u"title"_s, tr("Remove this item?")},
        {u"flaggedLine"_s, ProtectionRoomText::flaggedLine(finding).value_or(QString())},
        {u"note"_s, QString()},
        {u"canRemove"_s, true},
        {u"bullets"_s, ProtectionRoomText::removeBullets(finding, launch && in.skipsDisable, in.trashName)},
        {u"showsProgramCheckbox"_s, showsProgram},
        {u"programChecked"_s, showsProgram && *in.programOffer},
        {u"programLine"_s, programLine},
    };
}

} // namespace

// The names must equal the keys that findingRow() writes. The list is a function-local static,
// built on the first call, so the returned reference stays valid for later use.
const QList<QByteArray>& findingRoles()
{
    static const QList<QByteArray> roles{"findingID", "icon", "title", "detailPath", "shownPath", "flaggedLine", "rules",
                                         "isDangerous", "busy", "error", "isPrimary", "canReveal", "isFirst"};
    return roles;
}

const QList<QByteArray>& malwareRoles()
{
    static const QList<QByteArray> roles{"findingID", "icon", "fileName", "path", "folderLine", "foundLine",
                                         "rules", "busy", "error", "isPrimary", "isFirst"};
    return roles;
}

// One set of names for process rows and history rows alike, since historyRow() builds both.
const QList<QByteArray>& historyRoles()
{
    static const QList<QByteArray> roles{"findingID", "icon", "command", "commandMarkup", "detail",
                                         "rules", "related", "stopError", "showsStop", "stopping",
                                         "stopHint", "trustableHost", "menuName", "isFirst"};
    return roles;
}

// Covers two kinds of row made in present(), trusted items and trusted hosts; isHost tells them
// apart, and the field that does not apply, itemID or host, is empty.
const QList<QByteArray>& trustedRoles()
{
    static const QList<QByteArray> roles{"key", "itemID", "host", "text", "isHost"};
    return roles;
}

const QList<QByteArray>& dismissedRoles()
{
    static const QList<QByteArray> roles{"key", "itemID", "text"};
    return roles;
}

// Needs a report: before the first scan has finished the answer is false, so "nothing found" is
// not claimed before anything was checked.
bool showsClearCard(const ProtectionRoomInputs& in)
{
    // A running command or a malware file found by the watch is a threat even when the
    // last scan found nothing: the card never hides it.
    return in.report && in.report->findings.isEmpty() && in.fileFindings.isEmpty() && in.processFindings.isEmpty()
           && in.historyFindings.isEmpty() && in.dangerousCount == 0;
}

// Splits the merged report findings in two, keeping their order; whatever is not dangerous counts
// as suspicious. Both lists are empty without a report, or while the clear card is shown.
Groups groups(const ProtectionRoomInputs& in)
{
    Groups result;
    if (showsClearCard(in) || !in.report)
        return result;
    for (const ProtectionFinding& finding : in.mergedReportFindings) {
        // History commands have rows of their own, made from historyFindings, so listing them here
        // too would show them twice.
        if (finding.source().kind() == ProtectionSource::Kind::historyCommand)
            continue;
        (finding.level() == ProtectionLevel::dangerous ? result.dangerous : result.suspicious).append(finding);
    }
    return result;
}

// Fills the whole presentation anew from the inputs. Fields that a branch below does not set keep
// their defaults, which stand for "not shown".
ProtectionRoomPresentation present(const ProtectionRoomInputs& in)
{
    ProtectionRoomPresentation out;
    out.hasReport = in.report.has_value();
    out.isScanning = in.isScanning;
    // A first scan that waits for the trust files says which it cannot read instead.
    out.firstScan = in.isScanning && !in.report && in.unreadTrust.isEmpty();
    out.showsClearCard = showsClearCard(in);
    const Groups found = groups(in);

    if (!out.showsClearCard) {
        // The suspicious total adds process and history findings to the group from the report: 2
        // in the group, 1 suspicious process and 1 suspicious history command make 4. The
        // dangerous total comes ready-made in the inputs, so dangerous ones are not added here.
        int suspicious = int(found.suspicious.size());
        for (const QList<ProtectionFinding>* list : {&in.processFindings, &in.historyFindings}) {
            for (const ProtectionFinding& finding : *list)
                suspicious += finding.level() == ProtectionLevel::suspicious ? 1 : 0;
        }
        // No subtitle for these counts leaves the text empty and the hero state at its default.
        // Otherwise the tint settles both: coral means danger, any other tint attention.
        if (const auto subtitle = ProtectionRoomText::stateSubtitle(in.dangerousCount, suspicious)) {
            out.subtitle = subtitle->text;
            out.subtitleTint = int(subtitle->tint);
            out.heroState = int(subtitle->tint == LuminousTextTint::coral ? LuminousStateKind::danger
                                                                           : LuminousStateKind::attention);
        }
    }
    // Reached with an empty text in two cases: the clear card is shown, or the counts gave no
    // subtitle.
    if (out.subtitle.isEmpty())
        out.subtitle = ProtectionRoomText::defaultSubtitle();
    if (in.report)
        out.checkedLine = ProtectionRoomText::checkedLine(*in.report);

    out.statusLine = in.statusLine;
    if (in.lastChecked)
        out.lastCheckedLine = DisplayText::date(tr("Last checked"), *in.lastChecked, in.now);
    out.showsFullDiskAccessLink = in.showsFullDiskAccessLink;

    out.instantHistoryPhase = instantHistoryPhase(in);
    // The error belongs to the card of phase 1; in the other phases an old error is held back even
    // if the inputs still carry it.
    if (out.instantHistoryPhase == 1)
        out.instantHistoryError = in.instantHistoryError.value_or(QString());

    // One id is chosen across malware, dangerous and suspicious findings before any row is built,
    // so the three lists agree on which row is primary. It may be absent, and then no row is.
    const std::optional<QString> primary =
        ProtectionRoomText::primaryFindingID(in.fileFindings, found.dangerous, found.suspicious, in.canRemove);
    const auto isPrimary = [&](const ProtectionFinding& finding) { return primary && *primary == finding.id(); };

    // isEmpty() is evaluated before the append, so it is true for the first row and false for the
    // rest. The lists below use the same device.
    for (const ProtectionFinding& finding : in.fileFindings)
        out.malwareRows.append(malwareRow(in, finding, isPrimary(finding), out.malwareRows.isEmpty()));
    // Processes come before history commands in one shared list, so only one row of the two
    // sources together is marked first.
    for (const QList<ProtectionFinding>* list : {&in.processFindings, &in.historyFindings}) {
        for (const ProtectionFinding& finding : *list)
            out.historyRows.append(historyRow(in, finding, out.historyRows.isEmpty()));
    }
    for (const ProtectionFinding& finding : found.dangerous)
        out.dangerousRows.append(findingRow(in, finding, isPrimary(finding), out.dangerousRows.isEmpty()));
    for (const ProtectionFinding& finding : found.suspicious)
        out.suspiciousRows.append(findingRow(in, finding, isPrimary(finding), out.suspiciousRows.isEmpty()));
    if (in.report)
        out.unreadableNotes = in.report->unreadable;
    // Trust files that could not be read are listed after the report's own notes, and also when
    // there is no report yet.
    out.unreadableNotes.append(in.unreadTrust);

    // Dismissed findings are kept among the trusted items and known by the form of their id; they
    // go to a list of their own.
    for (const TrustedItem& item : in.trustedItems) {
        if (ProtectionRoomText::isDismissedID(item.id)) {
            out.dismissedRows.append({{u"key"_s, item.id}, {u"itemID"_s, item.id}, {u"text"_s, item.displayName}});
        } else {
            out.trustedRows.append({{u"key"_s, u"item:"_s + item.id},
                                    {u"itemID"_s, item.id},
                                    {u"host"_s, QString()},
                                    {u"text"_s, item.displayName},
                                    {u"isHost"_s, false}});
        }
    }
    for (const QString& host : in.trustedHosts) {
        // The prefixes "host:" and "item:" keep keys unique within the shared list, even if an
        // item's id were the same text as a host name.
        out.trustedRows.append({{u"key"_s, u"host:"_s + host},
                                {u"itemID"_s, QString()},
                                {u"host"_s, host},
                                {u"text"_s, host},
                                {u"isHost"_s, true}});
    }
    // Counted after both loops, so the trusted count takes in items and hosts together.
    out.trustedCount = int(out.trustedRows.size());
    out.dismissedCount = int(out.dismissedRows.size());

    out.focusedFindingID = in.focusedFindingID.value_or(QString());
    if (!out.focusedFindingID.isEmpty()) {
        // The row that shows a finding may go by another id, so the focused id is translated
        // first; without the callback it is taken as it is.
        const QString row = in.rowID ? in.rowID(out.focusedFindingID) : out.focusedFindingID;
        QStringList onScreen;
        if (in.report) {
            for (const ProtectionFinding& finding : in.report->findings)
                onScreen.append(finding.id());
        }
        for (const QList<ProtectionFinding>* list : {&in.processFindings, &in.historyFindings, &in.fileFindings}) {
            for (const ProtectionFinding& finding : *list)
                onScreen.append(finding.id());
        }
        // The row to focus is set only when its id is among the report's or the watch's findings.
        // A finding that has gone since leaves focusRowID at its default, while focusedFindingID
        // still holds what was asked for.
        if (onScreen.contains(row))
            out.focusRowID = row;
    }

    out.removeSheet = removeSheet(in);
    out.showsEjectedAlert = in.ejected;
    // The title and the offer to trash the disk image are passed on only with the alert, so
    // leftovers in the inputs do not show through without it.
    if (in.ejected) {
        out.ejectedAlertTitle = in.ejectedAlertTitle;
        out.offersDiskImageTrash = in.offersDiskImageTrash;
    }
    return out;
}

} // namespace ProtectionRoomPresenter
