/*
 * Words findings, the signature status and removal errors for the Protection room. The small
 * formatters of ProtectionTexts do the dates, paths and counts; the row title and the
 * ProtectionCore functions build on them and choose the wording by testing which kind of source a
 * finding holds. The ProtectionCore lines read what they need from m_deps at the time of the call
 * and store nothing. A line that does not apply to a finding comes back absent rather than empty,
 * so a caller can tell the two apart.
 */
#include "protection/core/ProtectionTexts.h"

#include "platform/PathRoots.h"
#include "platform/PathText.h"
#include "protection/core/ProtectionCore.h"
#include "protection/scan/InstallerAllowlist.h"
#include "shared/DisplayText.h"


using namespace Qt::StringLiterals;

namespace ProtectionTexts {

QString shownPath(const QString& path, const QString& home)
{
    // The home folder is the caller's while the root is the current one, so a path can be worded
    // for a home other than that of PathRoots.
    return DisplayText::path(path, PathRoots{home, PathRoots::current().root, QString()});
}

QString shortTime(const QDateTime& date, const QLocale& locale)
{
    return locale.toString(date.toLocalTime().time(), QLocale::ShortFormat);
}

QString abbreviatedDate(const QDateTime& date, const QLocale& locale)
{
    // The day is taken after the change to local time: 23:30 UTC on 5 March reads as 6 March in a
    // zone one hour ahead.
    return DisplayText::abbreviatedDate(date.toLocalTime().date(), locale);
}

QString shellName(HistoryShell shell)
{
    return HistoryShells::rawValue(shell);
}

QString filesChecked(int count, const QLocale& locale)
{
    return DisplayText::counted(count, u"%1 file checked"_s, u"%1 files checked"_s, locale);
}

} // namespace ProtectionTexts

namespace {

QString homeOrCurrent(const QString& home)
{
    return home.isEmpty() ? PathRoots::current().home : home;
}

// The last component of a path, trailing slashes ignored.
} // namespace

namespace ProtectionRowText {

QString title(const ProtectionFinding& finding, const QString& homeFolder)
{
    const QString home = homeOrCurrent(homeFolder);
    const ProtectionSource& source = finding.source();
    if (const auto* launch = source.as<ProtectionSource::LaunchItem>())
        return launch->item.label;
    if (const auto* shell = source.as<ProtectionSource::ShellLine>())
        return ProtectionTexts::shownPath(shell->path, home) + u", line "_s + QString::number(shell->line);
    if (const auto* cron = source.as<ProtectionSource::CronLine>())
        return u"crontab, line "_s + QString::number(cron->line);
    if (const auto* history = source.as<ProtectionSource::HistoryCommand>())
        return ProtectionTexts::shownPath(history->path, home) + u" · "_s +
               ProtectionTexts::shellName(history->shell);
    if (const auto* process = source.as<ProtectionSource::Process>())
        return process->executable;
    // Five kinds of source have returned by now, which leaves a file. The next line relies on
    // that, so a new kind of source needs its own branch above.
    const auto* file = source.as<ProtectionSource::File>();
    return ProtectionTexts::shownPath(file->path, home);
}

} // namespace ProtectionRowText

// ---- The texts of the core

QString ProtectionCore::statusLine() const
{
    // The switch is asked before the status: with the watch off, signatureStatus() is not called
    // at all.
    if (!m_deps.watching())
        return u"Signature check runs while Watch for threats in the background is on"_s;
    const SignatureStatus status = m_deps.signatureStatus();
    if (const auto* off = status.as<SignatureStatus::Off>())
        return off->reason;
    if (const auto* unreadable = status.as<SignatureStatus::Unreadable>())
        return u"Brimvel can't read "_s + unreadable->folder;
    // Off and Unreadable have returned above, so Ready is the one alternative left in the variant
    // and the pointer is set.
    const auto* ready = status.as<SignatureStatus::Ready>();
    // Only the rule sets in use are named: Apple's are absent where XProtect is.
    const auto named = [](const QString& name, const QString& version) {
        return version.isEmpty() ? name : name + u' ' + version;
    };
    QStringList parts;
    // Presence and version are separate questions: an absent value drops the name, an empty one
    // keeps the name without a version. With "10" for Apple, an empty Brimvel version and 1200
    // files, English gives "Signatures: Apple XProtect 10 · Brimvel · 1,200 files checked".
    if (ready->apple)
        parts.append(named(u"Apple XProtect"_s, *ready->apple));
    if (ready->brimvel)
        parts.append(named(u"Brimvel"_s, *ready->brimvel));
    parts.append(ProtectionTexts::filesChecked(ready->checked, m_locale));
    return u"Signatures: "_s + parts.join(u" · "_s);
}

std::optional<QString> ProtectionCore::foundLine(const ProtectionFinding& finding) const
{
    // Held in a local for the whole function, because the iterator below points into it.
    const QHash<QString, QDateTime> found = m_deps.fileFoundAt();
    const auto it = found.constFind(finding.id());
    if (it == found.cend())
        return std::nullopt;
    return u"Found at "_s + ProtectionTexts::shortTime(*it, m_locale);
}

std::optional<QString> ProtectionCore::folderLine(const ProtectionFinding& finding) const
{
    const auto* file = finding.source().as<ProtectionSource::File>();
    if (file == nullptr)
        return std::nullopt;
    // Well-known places go by a fixed name, a disk by its volume name. A program leaves the switch
    // and is described by the folder its path lies in.
    switch (file->origin.kind()) {
    case FileOrigin::Kind::volume:
        return u"the disk “"_s + file->origin.volumeName() + u"”"_s;
    case FileOrigin::Kind::downloads:
        return u"~/Downloads"_s;
    case FileOrigin::Kind::desktop:
        return u"the Desktop"_s;
    case FileOrigin::Kind::temporary:
        return u"a temporary folder"_s;
    case FileOrigin::Kind::shared:
        return u"/Users/Shared"_s;
    case FileOrigin::Kind::appSupport:
        return u"Application Support"_s;
    case FileOrigin::Kind::program:
        break;
    }
    const qsizetype slash = file->path.lastIndexOf(u'/');
    // "/opt/tool/run" gives "/opt/tool". A slash at 0 ("/run") or none at all (-1) gives "/",
    // where cutting at the slash would leave an empty text for "/run".
    const QString folder = slash <= 0 ? u"/"_s : file->path.left(slash);
    return ProtectionTexts::shownPath(folder, m_deps.homeDirectory);
}

std::optional<QString> ProtectionCore::processLine(const ProtectionFinding& finding) const
{
    const auto* process = finding.source().as<ProtectionSource::Process>();
    if (process == nullptr)
        return std::nullopt;
    // startTime counts microseconds and Qt wants milliseconds: 1765590000000000 becomes
    // 1765590000000.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(process->startTime / 1000u));
    // A recorded stop goes first, so it decides the wording even if the finding still has its
    // running flag set.
    if (const std::optional<QDateTime> stopped = stoppedDate(finding))
        return u"Stopped at "_s + ProtectionTexts::shortTime(*stopped, m_locale);
    // The running flag counts only together with the watch; otherwise the line takes the past form
    // below.
    if (m_deps.watching() && process->running)
        return u"Running now · since "_s + ProtectionTexts::shortTime(start, m_locale) + u" · "_s +
               process->executable;
    return u"Ran at "_s + ProtectionTexts::shortTime(start, m_locale) + u" · ended"_s;
}

std::optional<QString> ProtectionCore::stopHint(const ProtectionFinding& finding) const
{
    const auto* process = finding.source().as<ProtectionSource::Process>();
    if (process == nullptr)
        return std::nullopt;
    return u"Stops "_s + process->executable + u" and everything it started."_s;
}

std::optional<QString> ProtectionCore::trustableHost(const ProtectionFinding& finding) const
{
    // The whole list is compared, so d2 must be the finding's single rule; d2 beside a second rule
    // offers no host.
    if (finding.rules() != QList<ProtectionRule>{ProtectionRule::d2})
        return std::nullopt;
    // The command comes from the process's command line or from the history text. Other sources
    // have no command to take a host from and end here.
    QString command;
    if (const auto* process = finding.source().as<ProtectionSource::Process>())
        command = process->commandLine;
    else if (const auto* history = finding.source().as<ProtectionSource::HistoryCommand>())
        command = history->text;
    else
        return std::nullopt;
    return InstallerAllowlist::trustableHost(command);
}

QString ProtectionCore::message(const RemovalError& error)
{
    // Some cases carry their own words in error.text, which are passed on or given a prefix; the
    // others have a fixed sentence and ignore that text.
    switch (error.kind) {
    case RemovalError::Case::commandFailed:
        return error.text;
    case RemovalError::Case::couldNotStop:
        return u"Couldn't stop it: "_s + error.text;
    case RemovalError::Case::readOnlyVolume:
        return u"This file was on a disk image. Brimvel ejected it."_s;
    case RemovalError::Case::changedSinceScan:
        return u"This item changed since the scan. Rescan to see what it does now."_s;
    case RemovalError::Case::backupFailed:
        return u"Could not back up the file, so nothing was changed."_s;
    case RemovalError::Case::trashFailed:
        return u"Could not move to Trash"_s;
    case RemovalError::Case::lineContinues:
        return u"This line continues on the next one. Edit the file by hand."_s;
    case RemovalError::Case::protectedFolder:
        return u"Brimvel doesn't remove files from system folders. Remove it from Finder if you're sure."_s;
    }
    return error.text;
}

QString ProtectionCore::displayName(const ProtectionFinding& finding, const QString& homeFolder, const QLocale& locale)
{
    // Resolved once here for the fallback to title(), which takes a home that is not empty as it
    // is.
    const QString home = homeOrCurrent(homeFolder);
    const ProtectionSource& source = finding.source();
    if (const auto* history = source.as<ProtectionSource::HistoryCommand>()) {
        // A history entry may have no date. With one, the name reads like "zsh history, Mar 5,
        // 2025" in English.
        const QString when =
            history->date ? ProtectionTexts::abbreviatedDate(*history->date, locale) : u"date unknown"_s;
        return ProtectionTexts::shellName(history->shell) + u" history, "_s + when;
    }
    if (const auto* process = source.as<ProtectionSource::Process>())
        return process->executable + u" process"_s;
    if (const auto* file = source.as<ProtectionSource::File>())
        return PathText::lastComponent(file->path).toString();
    // Startup items, shell lines and crontab lines have no shorter name and share the title of
    // their row.
    return ProtectionRowText::title(finding, home);
}

QString ProtectionCore::displayName(const ProtectionFinding& finding) const
{
    return displayName(finding, m_deps.homeDirectory, m_locale);
}
