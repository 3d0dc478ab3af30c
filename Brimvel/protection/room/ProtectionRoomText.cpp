/*
 * Turns scan reports and findings into the counts, sentences, bullets and styled text the room
 * shows, and picks the finding its main action applies to. Rules about a single finding branch on
 * the kind of its source, and a kind without a branch gets the empty answer at the end. Two paths
 * run through several functions: a command goes through hostRanges and the escaping helper into
 * highlightedCommand, and asksForPassword decides the password bullet in removeBullets. No state
 * is kept between calls.
 */
#include "protection/room/ProtectionRoomText.h"

#include "platform/PathRoots.h"
#include "protection/scan/ProtectionScanner.h"

#include "platform/PathText.h"
#include "shared/DisplayText.h"
#include "shared/HistoryShell.h"
#include "shared/Regex.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace ProtectionRoomText {

namespace {

// Free functions have no QObject context of their own, so it is named here; a translation file
// must use this same context name for its texts to be found.
QString tr(const char* text)
{
    return QCoreApplication::translate("ProtectionRoom", text);
}

const QString dot = u" \u00B7 "_s;

// "1 dangerous item", "3 suspicious items".
QString items(int count, const QString& word)
{
    // Both forms keep their %1 for counted to fill, so the word is joined in first and must not
    // contain a placeholder itself.
    return DisplayText::counted(count, u"%1 "_s + word + u" item"_s, u"%1 "_s + word + u" items"_s);
}

// A text for styled text: every markup character escaped and runs of spaces kept.
QString escaped(QStringView text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // White space of every listed kind becomes one space, so a line break in a command does
        // not break the row. Of two spaces between words the first stays a plain space, where the
        // line may wrap, and the second becomes a non-breaking one, which styled text does not
        // fold away.
        switch (c.unicode()) {
        case u'&': out += u"&amp;"_s; break;
        case u'<': out += u"&lt;"_s; break;
        case u'>': out += u"&gt;"_s; break;
        case u'"': out += u"&quot;"_s; break;
        case u'\'': out += u"&#39;"_s; break;
        case u'\n':
        case u'\r':
        case u'\t':
        case u' ':
            // A space after a space (or at the start) would be folded away.
            out += (i == 0 || text[i - 1].isSpace()) ? u"&nbsp;"_s : u" "_s;
            break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace

std::optional<Subtitle> stateSubtitle(int dangerous, int suspicious)
{
    // A count below zero is treated as zero, so the phrases further down only ever print positive
    // numbers.
    if (dangerous <= 0 && suspicious <= 0)
        return std::nullopt;
    const QString found = tr(" found");
    if (dangerous <= 0)
        return Subtitle{items(suspicious, tr("suspicious")) + found, LuminousTextTint::amber};
    if (suspicious <= 0)
        return Subtitle{items(dangerous, tr("dangerous")) + found, LuminousTextTint::coral};
    // The noun follows the suspicious count alone, as it stands next to it: 1 and 3 give "1
    // dangerous and 3 suspicious items found". One dangerous item is enough for coral.
    return Subtitle{QString::number(dangerous) + tr(" dangerous and ") + items(suspicious, tr("suspicious")) + found,
                    LuminousTextTint::coral};
}

QString defaultSubtitle()
{
    return tr("Startup items and shell settings that can run code on your Mac");
}

QStringList checkedParts(const ProtectionReport& report)
{
    // A part that was not checked is left out, not shown as zero, so a report without startup
    // items, crontab and shell files gives an empty list, which checkedLine turns into an empty
    // line.
    QStringList parts;
    const int startup = report.checkedStartupItems;
    if (startup >= 1)
        parts.append(DisplayText::counted(startup, u"%1 startup item"_s, u"%1 startup items"_s));
    if (report.checkedCrontab)
        parts.append(u"crontab"_s);
    const qsizetype shells = report.checkedShellFiles.size();
    if (shells >= 1)
        parts.append(DisplayText::counted(shells, u"%1 shell file"_s, u"%1 shell files"_s));
    return parts;
}

QString checkedLine(const ProtectionReport& report)
{
    const QStringList parts = checkedParts(report);
    if (parts.isEmpty())
        return {};
    return tr("Checked %1").arg(parts.join(dot));
}

QString historyDetail(const ProtectionSource::HistoryCommand& command, const QLocale& locale)
{
    const QString shell = HistoryShells::rawValue(command.shell);
    QString text;
    // Without a date the command's distance from the end of the history stands in for the time,
    // which is why the text says "about".
    if (!command.date) {
        text = u"Date unknown \u00B7 about "_s
               + DisplayText::counted(command.positionFromEnd, u"%1 command ago"_s, u"%1 commands ago"_s, locale)
               + dot + shell;
    } else {
        const QDateTime local = command.date->toLocalTime();
        text = DisplayText::abbreviatedDate(local.date(), locale) + u' '
               + locale.toString(local.time(), QLocale::ShortFormat) + dot + shell;
    }
    // A single run is not mentioned; the count appears from the second one on.
    if (command.occurrences >= 2)
        text += dot + DisplayText::counted(command.occurrences, u"ran %1 time"_s, u"ran %1 times"_s);
    return text;
}

QList<std::pair<qsizetype, qsizetype>> hostRanges(const QString& command)
{
    // Compiled on each call: the room asks once per row and list change.
    const Regex pattern(uR"(https?://([^/\s"')|]+))"_s, Regex::CaseInsensitive);
    QList<std::pair<qsizetype, qsizetype>> ranges;
    if (!pattern.isValid())
        return ranges;
    for (const Regex::Match& match : pattern.allMatches(command)) {
        if (!match.hasCaptured(1))
            continue;
        const auto range = match.ranges.value(1);
        // highlightedCommand slices the text with these numbers, so an empty range or one that
        // reaches outside the command is dropped here.
        if (range.first < 0 || range.second > command.size() || range.first >= range.second)
            continue;
        ranges.append(range);
    }
    return ranges;
}

QString highlightedCommand(const QString& command)
{
    // Walks the command once, with `at` as the end of the last range written. This relies on the
    // ranges being in order and not overlapping. The text is escaped piece by piece, so the only
    // markup in the result is the bold and underline added here, whatever the command contains.
    QString out;
    qsizetype at = 0;
    const QStringView text(command);
    for (const auto& [start, end] : hostRanges(command)) {
        out += escaped(text.mid(at, start - at));
        out += u"<b><u>"_s + escaped(text.mid(start, end - start)) + u"</u></b>"_s;
        at = end;
    }
    out += escaped(text.mid(at));
    return out;
}

bool asksForPassword(const ProtectionFinding& finding)
{
    const ProtectionSource& source = finding.source();
    // Every launch item group except the user's own account counts as needing the password.
    if (const auto* launch = source.as<ProtectionSource::LaunchItem>())
        return launch->item.group != StartupGroup::yourAccount;
    // A system-wide start-up file is changed with administrator rights.
    if (const auto* shell = source.as<ProtectionSource::ShellLine>())
        return ProtectionScanner::systemShellFiles(PathRoots::current()).contains(shell->path);
    return false;
}

// The password bullet comes from asksForPassword, so the sheet and that rule cannot disagree.
// History commands and processes have nothing to remove and get no bullets.
QStringList removeBullets(const ProtectionFinding& finding, bool skipsDisable,
                          const std::function<QString(const QString& path)>& trashName)
{
    const ProtectionSource& source = finding.source();
    if (source.as<ProtectionSource::LaunchItem>()) {
        QStringList bullets{skipsDisable ? tr("This item will stop at your next login.")
                                         : tr("Stop and disable the startup item"),
                            tr("Move the plist to Trash")};
        if (asksForPassword(finding))
            bullets.append(tr("macOS will ask for your password once"));
        return bullets;
    }
    if (const auto* shell = source.as<ProtectionSource::ShellLine>()) {
        QStringList bullets{tr("Move a backup copy of %1 to Trash").arg(PathText::lastComponent(shell->path).toString()),
                            tr("Turn line %1 into a comment").arg(shell->line)};
        if (asksForPassword(finding))
            bullets.append(tr("macOS will ask for your password once"));
        return bullets;
    }
    if (const auto* cron = source.as<ProtectionSource::CronLine>())
        return {tr("Move a backup of your crontab to Trash"), tr("Remove line %1 from your crontab").arg(cron->line)};
    if (const auto* file = source.as<ProtectionSource::File>()) {
        // Without a `trashName` function the bullet names the file itself; with one it can name
        // something larger that goes to the Trash in its place.
        const QString target = trashName ? trashName(file->path) : PathText::lastComponent(file->path).toString();
        return {tr("Stop it if it is running"), tr("Move %1 to Trash").arg(target)};
    }
    return {};
}

QString cannotRemoveTitle()
{
    return tr("This item can't be removed here");
}

QString cannotStopNote()
{
    return tr("Removing a startup item first stops and disables it with launchctl, which this computer "
              "doesn't have. Brimvel leaves the item and its files as they are.");
}

std::optional<QString> flaggedLine(const ProtectionFinding& finding)
{
    const ProtectionSource& source = finding.source();
    if (const auto* shell = source.as<ProtectionSource::ShellLine>())
        return shell->text;
    if (const auto* cron = source.as<ProtectionSource::CronLine>())
        return cron->text;
    if (const auto* history = source.as<ProtectionSource::HistoryCommand>())
        return history->text;
    if (const auto* process = source.as<ProtectionSource::Process>())
        return process->commandLine;
    return std::nullopt;
}

// A crontab line, a history command and a process give no path, so their rows have none to show.
std::optional<QString> detailPath(const ProtectionFinding& finding)
{
    const ProtectionSource& source = finding.source();
    if (const auto* launch = source.as<ProtectionSource::LaunchItem>())
        return launch->item.plistPath;
    if (const auto* shell = source.as<ProtectionSource::ShellLine>())
        return shell->path;
    if (const auto* file = source.as<ProtectionSource::File>())
        return file->path;
    return std::nullopt;
}

LuminousAsset icon(const ProtectionFinding& finding)
{
    // The default covers the sources that are lines of text or commands: shell, crontab, history
    // and process.
    switch (finding.source().kind()) {
    case ProtectionSource::Kind::launchItem: return LuminousAsset::iconStartup;
    case ProtectionSource::Kind::file: return LuminousAsset::iconMalware;
    default: return LuminousAsset::iconTerminal;
    }
}

bool isDismissedID(const QString& id)
{
    // The id alone tells the kind here, since a trusted item is listed without its finding. The
    // ids of history and process findings must keep these prefixes, or their items move to the
    // trusted list.
    return id.startsWith(u"history:"_s) || id.startsWith(u"process:"_s);
}

std::optional<QString> primaryFindingID(const QList<ProtectionFinding>& malware,
                                        const QList<ProtectionFinding>& dangerous,
                                        const QList<ProtectionFinding>& suspicious,
                                        const std::function<bool(const ProtectionFinding&)>& canRemove)
{
    // The order of the lists is the priority. If the only malware finding is refused by
    // `canRemove`, the first acceptable dangerous one is taken, and a suspicious one only when
    // both earlier lists yield nothing.
    for (const QList<ProtectionFinding>* list : {&malware, &dangerous, &suspicious}) {
        for (const ProtectionFinding& finding : *list) {
            if (!canRemove || canRemove(finding))
                return finding.id();
        }
    }
    return std::nullopt;
}

} // namespace ProtectionRoomText
