/*
 * Answers what the Protection lists ask about findings. Free functions classify, date, sort or
 * locate one finding from its source and rules, while the ProtectionCore methods pass most
 * questions on to m_rows and keep no results themselves. Whatever depends on the last check starts
 * from reportFindings(), which gives an empty list while there is no report. isAllClear() looks at
 * the report directly, because an absent report must not read as a clear one.
 */
#include "protection/core/ProtectionLists.h"

#include "protection/core/ProtectionCore.h"
#include "protection/scan/InstallerAllowlist.h"

#include <algorithm>

namespace ProtectionLists {

bool isMalwareFile(const ProtectionFinding& finding)
{
    return finding.source().kind() == ProtectionSource::Kind::file && finding.rules().contains(ProtectionRule::d7);
}

bool isLiveProcess(const ProtectionFinding& finding)
{
    const auto* process = finding.source().as<ProtectionSource::Process>();
    return process != nullptr && process->running;
}

std::optional<QDateTime> stopDateIfSameRun(const ProtectionFinding& finding, const QDateTime& stoppedAt)
{
    const auto* process = finding.source().as<ProtectionSource::Process>();
    if (process == nullptr)
        return std::nullopt;
    // Whole microseconds since 1970; a date before 1970 counts as 1970.
    const quint64 stopMicroseconds = quint64(std::max<qint64>(0, stoppedAt.toMSecsSinceEpoch())) * 1000u;
    // Both sides are in microseconds: a stop at 5 ms becomes 5000, so a process with startTime
    // 5000 is the run that was stopped and 5001 is a later one. Without the clamp, a negative time
    // cast to quint64 would turn huge and make every start look earlier.
    if (process->startTime <= stopMicroseconds)
        return stoppedAt;
    return std::nullopt;
}

QList<ProtectionFinding> sortedHistory(const QList<ProtectionFinding>& findings)
{
    QList<ProtectionFinding> history;
    for (const ProtectionFinding& finding : findings) {
        if (finding.source().kind() == ProtectionSource::Kind::historyCommand)
            history.append(finding);
    }
    // The sources are dereferenced without a check because the loop above kept history commands
    // alone.
    std::stable_sort(history.begin(), history.end(), [](const ProtectionFinding& a, const ProtectionFinding& b) {
        const auto& left = *a.source().as<ProtectionSource::HistoryCommand>();
        const auto& right = *b.source().as<ProtectionSource::HistoryCommand>();
        if (left.date && right.date)
            return *left.date > *right.date;
        // Just one of the two has a date here, and it goes first. Swapping the arguments gives the
        // opposite answer, as the sort needs.
        if (left.date || right.date)
            return left.date.has_value();
        return left.positionFromEnd < right.positionFromEnd;
    });
    return history;
}

bool isAdmittedInstaller(const ProtectionFinding& finding, const QSet<QString>& trustedHosts)
{
    const auto* process = finding.source().as<ProtectionSource::Process>();
    // The whole rule list is compared, so a finding with d2 and one more rule is not admitted,
    // whatever its command line.
    if (process == nullptr || finding.rules() != QList<ProtectionRule>{ProtectionRule::d2})
        return false;
    return InstallerAllowlist::allows(process->commandLine, trustedHosts);
}

std::optional<QString> itemPath(const ProtectionFinding& finding)
{
    if (const auto* launch = finding.source().as<ProtectionSource::LaunchItem>())
        return launch->item.plistPath;
    if (const auto* shell = finding.source().as<ProtectionSource::ShellLine>())
        return shell->path;
    if (const auto* file = finding.source().as<ProtectionSource::File>())
        return file->path;
    return std::nullopt;
}

} // namespace ProtectionLists

// ---- The lists of the core

const QList<ProtectionFinding>& ProtectionCore::reportFindings() const
{
    // A reference is returned, so the empty list has to outlive the call.
    static const QList<ProtectionFinding> none;
    return m_state.report ? m_state.report->findings : none;
}

std::optional<QDateTime> ProtectionCore::stoppedDate(const ProtectionFinding& finding) const
{
    return m_rows.stoppedDate(finding);
}

bool ProtectionCore::showsStop(const ProtectionFinding& finding) const
{
    return m_rows.showsStop(finding);
}

std::optional<QString> ProtectionCore::programPath(const ProtectionFinding& finding) const
{
    return m_rows.programPath(finding);
}

std::optional<ProtectionFinding> ProtectionCore::hostedFile(const ProtectionFinding& finding) const
{
    return m_rows.hostedFile(finding);
}

ProtectionFinding ProtectionCore::merged(const ProtectionFinding& finding) const
{
    return m_rows.merged(finding);
}

QList<ProtectionFinding> ProtectionCore::mergedReportFindings() const
{
    return m_rows.mergedReport(reportFindings());
}

QList<ProtectionFinding> ProtectionCore::processFindings() const
{
    return m_rows.processFindings();
}

ProtectionCore::Lists ProtectionCore::lists() const
{
    return m_rows.lists(reportFindings());
}

QList<ProtectionFinding> ProtectionCore::fileFindings() const
{
    // With no untrusted files the list is empty, and building all the lists is skipped.
    if (m_rows.untrustedFiles().isEmpty())
        return {};
    return lists().files;
}

QList<ProtectionFinding> ProtectionCore::historyFindings() const
{
    return ProtectionLists::sortedHistory(reportFindings());
}

int ProtectionCore::dangerousCount() const
{
    return lists().dangerousCount;
}

QString ProtectionCore::rowID(const QString& id) const
{
    return m_rows.rowID(reportFindings(), id);
}

bool ProtectionCore::isAllClear() const
{
    // An empty report is not enough: files and processes can have findings that the report lacks,
    // so all of them must be empty.
    return m_state.report && m_state.report->findings.isEmpty() && fileFindings().isEmpty() &&
           processFindings().isEmpty();
}

QList<SignatureMatch> ProtectionCore::signatureMatches(const ProtectionFinding& finding) const
{
    // A finding that hosts a file answers with that file's matches, any other with its own. The
    // named copy keeps the source alive while `file` is read.
    const ProtectionFinding shown = hostedFile(finding).value_or(finding);
    if (const auto* file = shown.source().as<ProtectionSource::File>())
        return file->matches;
    return {};
}
