#pragma once

#include "design/LuminousEnums.h"
#include "protection/scan/ProtectionReport.h"
#include "shared/ProtectionFinding.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// The Protection room's own texts and small rules: the count subtitle, the all-clear
// card's line, the history detail line, the command with its hosts marked, the remove
// sheet's bullets, the flagged line, and which trusted items count as dismissed. Pure
// functions of their arguments; the finding texts that the protection core words
// (titles, status line, messages) are not here.
namespace ProtectionRoomText {

struct Subtitle {
    QString text;
    LuminousTextTint tint = LuminousTextTint::amber;
    bool operator==(const Subtitle&) const = default;
};

// "1 dangerous item found", "3 suspicious items found" (amber), "2 dangerous and 1
// suspicious item found" (coral); nothing when both counts are 0.
std::optional<Subtitle> stateSubtitle(int dangerous, int suspicious);

// The room's subtitle without counts.
QString defaultSubtitle();

// "12 startup items", "crontab", "3 shell files": what the last scan looked at.
QStringList checkedParts(const ProtectionReport& report);
// "Checked " + the parts joined with " · "; empty when there are none.
QString checkedLine(const ProtectionReport& report);

// When a history command ran, in which shell and how often: "Date unknown · about 1,234
// commands ago · bash · ran 1234 times", or the date and time, " · ", the shell.
QString historyDetail(const ProtectionSource::HistoryCommand& command, const QLocale& locale);

// The host part (with any user name or port before the first "/") of every web address
// in a command, as [start, end) in UTF-16 units, left to right.
QList<std::pair<qsizetype, qsizetype>> hostRanges(const QString& command);
// The command as styled text: every character escaped, white space kept, and only the
// host ranges bold and underlined.
QString highlightedCommand(const QString& command);

// Whether removing the finding asks for the administrator password: a launch item of the
// system or of all users, a line of a system-wide shell start-up file.
bool asksForPassword(const ProtectionFinding& finding);

// What removing the finding will do, one bullet each. `trashName` gives the name of what
// goes to the Trash for a file (an enclosing bundle, for example).
QStringList removeBullets(const ProtectionFinding& finding, bool skipsDisable,
                          const std::function<QString(const QString& path)>& trashName);

// The remove sheet of a startup item this machine cannot stop before moving it (there is
// no launchctl): its title, and the sentence said before anything is tried.
QString cannotRemoveTitle();
QString cannotStopNote();

// The line of text a finding is about (a shell, crontab or history line, a command
// line); nothing for a startup item or a file.
std::optional<QString> flaggedLine(const ProtectionFinding& finding);

// The path a finding row shows under its title (a property list, a shell file, a file).
std::optional<QString> detailPath(const ProtectionFinding& finding);

// The icon of a finding's row.
LuminousAsset icon(const ProtectionFinding& finding);

// A trusted item whose finding was a command (from the history or a running process) is
// listed as dismissed; every other one as trusted.
bool isDismissedID(const QString& id);

// The id of the first finding of the first list that has one `canRemove` accepts (every
// finding when it is empty): one this machine cannot remove is never the primary one.
std::optional<QString> primaryFindingID(const QList<ProtectionFinding>& malware,
                                        const QList<ProtectionFinding>& dangerous,
                                        const QList<ProtectionFinding>& suspicious,
                                        const std::function<bool(const ProtectionFinding&)>& canRemove = {});

} // namespace ProtectionRoomText
