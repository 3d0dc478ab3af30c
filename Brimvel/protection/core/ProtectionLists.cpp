#include "protection/core/ProtectionLists.h"

#include "protection/core/ProtectionCore.h"
#include "protection/scan/InstallerAllowlist.h"
#include "protection/scan/TrustStore.h"

#include <QFileInfo>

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
    std::stable_sort(history.begin(), history.end(), [](const ProtectionFinding& a, const ProtectionFinding& b) {
        const auto& left = *a.source().as<ProtectionSource::HistoryCommand>();
        const auto& right = *b.source().as<ProtectionSource::HistoryCommand>();
        if (left.date && right.date)
            return *left.date > *right.date;
        if (left.date || right.date)
            return left.date.has_value();
        return left.positionFromEnd < right.positionFromEnd;
    });
    return history;
}

bool isAdmittedInstaller(const ProtectionFinding& finding, const QSet<QString>& trustedHosts)
{
    const auto* process = finding.source().as<ProtectionSource::Process>();
    if (process == nullptr || finding.rules() != QList<ProtectionRule>{ProtectionRule::d2})
        return false;
    return InstallerAllowlist::allows(process->commandLine, trustedHosts);
}

QSet<QString> pathForms(const QString& path)
{
    QSet<QString> forms{path};
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (!resolved.isEmpty())
        forms.insert(resolved);
    return forms;
}

} // namespace ProtectionLists

// ---- The lists of the core

const QList<ProtectionFinding>& ProtectionCore::reportFindings() const
{
    static const QList<ProtectionFinding> none;
    return m_state.report ? m_state.report->findings : none;
}

QList<ProtectionFinding> ProtectionCore::untrustedFiles() const
{
    const QList<TrustedItem>& items = trustStore().items();
    QList<ProtectionFinding> files;
    for (const ProtectionFinding& finding : m_deps.fileFindings()) {
        if (!TrustStore::isTrusted(finding, items))
            files.append(finding);
    }
    return files;
}

std::optional<QDateTime> ProtectionCore::stoppedDate(const ProtectionFinding& finding) const
{
    const QHash<QString, QDateTime> stops = m_deps.stoppedAt();
    const auto it = stops.constFind(finding.id());
    if (it == stops.cend())
        return std::nullopt;
    return ProtectionLists::stopDateIfSameRun(finding, *it);
}

bool ProtectionCore::showsStop(const ProtectionFinding& finding) const
{
    return m_deps.watching() && finding.source().kind() == ProtectionSource::Kind::process &&
           ProtectionLists::isLiveProcess(finding) && !stoppedDate(finding);
}

std::optional<QString> ProtectionCore::programPath(const ProtectionFinding& finding) const
{
    if (const auto* launch = finding.source().as<ProtectionSource::LaunchItem>())
        return launch->item.programPath;
    if (finding.source().kind() == ProtectionSource::Kind::process && showsStop(finding)) {
        const QHash<QString, QString> paths = m_deps.processExecutablePaths();
        const auto it = paths.constFind(finding.id());
        if (it != paths.cend())
            return *it;
    }
    return std::nullopt;
}

QList<ProtectionFinding> ProtectionCore::malwareFiles() const
{
    QList<ProtectionFinding> candidates;
    for (const ProtectionFinding& file : untrustedFiles()) {
        if (ProtectionLists::isMalwareFile(file))
            candidates.append(file);
    }
    return candidates;
}

std::optional<ProtectionFinding> ProtectionCore::hostedFile(const ProtectionFinding& finding) const
{
    return hostedFileAmong(finding, malwareFiles());
}

std::optional<ProtectionFinding> ProtectionCore::hostedFileAmong(const ProtectionFinding& finding,
                                                                 const QList<ProtectionFinding>& candidates) const
{
    if (candidates.isEmpty())
        return std::nullopt;
    const std::optional<QString> program = programPath(finding);
    if (!program)
        return std::nullopt;
    const QSet<QString> forms = ProtectionLists::pathForms(*program);
    for (const ProtectionFinding& candidate : candidates) {
        if (forms.contains(candidate.source().as<ProtectionSource::File>()->path))
            return candidate;
    }
    return std::nullopt;
}

ProtectionFinding ProtectionCore::mergedAmong(const ProtectionFinding& finding,
                                              const QList<ProtectionFinding>& candidates) const
{
    if (finding.rules().contains(ProtectionRule::d7) || !hostedFileAmong(finding, candidates))
        return finding;
    QList<ProtectionRule> rules = finding.rules();
    rules.append(ProtectionRule::d7);
    return ProtectionFinding(finding.source(), rules, finding.contentHash());
}

ProtectionFinding ProtectionCore::merged(const ProtectionFinding& finding) const
{
    return mergedAmong(finding, malwareFiles());
}

QList<ProtectionFinding> ProtectionCore::processFindings() const
{
    return processFindingsAmong(malwareFiles());
}

QList<ProtectionFinding> ProtectionCore::processFindingsAmong(const QList<ProtectionFinding>& candidates) const
{
    TrustStore& store = trustStore();
    const QList<TrustedItem>& items = store.items();
    const QSet<QString> hosts(store.trustedHosts().cbegin(), store.trustedHosts().cend());
    QList<ProtectionFinding> kept;
    for (const ProtectionFinding& finding : m_deps.processFindings()) {
        if (TrustStore::isTrusted(finding, items) || ProtectionLists::isAdmittedInstaller(finding, hosts))
            continue;
        kept.append(finding);
    }
    for (ProtectionFinding& finding : kept)
        finding = mergedAmong(finding, candidates);
    return kept;
}

QList<ProtectionFinding> ProtectionCore::fileFindings() const
{
    const QList<ProtectionFinding> files = untrustedFiles();
    if (files.isEmpty())
        return files;
    QList<ProtectionFinding> candidates;
    for (const ProtectionFinding& file : files) {
        if (ProtectionLists::isMalwareFile(file))
            candidates.append(file);
    }
    QSet<QString> hosted;
    const auto collect = [&](const QList<ProtectionFinding>& rows) {
        for (const ProtectionFinding& row : rows) {
            if (const std::optional<ProtectionFinding> file = hostedFileAmong(row, candidates))
                hosted.insert(file->id());
        }
    };
    collect(reportFindings());
    collect(processFindingsAmong(candidates));
    QList<ProtectionFinding> shown;
    for (const ProtectionFinding& file : files) {
        if (!hosted.contains(file.id()))
            shown.append(file);
    }
    return shown;
}

QList<ProtectionFinding> ProtectionCore::historyFindings() const
{
    return ProtectionLists::sortedHistory(reportFindings());
}

int ProtectionCore::dangerousCount() const
{
    const QList<ProtectionFinding> candidates = malwareFiles();
    int count = 0;
    for (const ProtectionFinding& finding : reportFindings()) {
        if (mergedAmong(finding, candidates).level() == ProtectionLevel::dangerous)
            ++count;
    }
    if (m_deps.watching()) {
        for (const ProtectionFinding& finding : processFindingsAmong(candidates)) {
            if (finding.level() == ProtectionLevel::dangerous && ProtectionLists::isLiveProcess(finding))
                ++count;
        }
    }
    for (const ProtectionFinding& finding : fileFindings()) {
        if (finding.level() == ProtectionLevel::dangerous)
            ++count;
    }
    return count;
}

QString ProtectionCore::rowID(const QString& id) const
{
    const QList<ProtectionFinding> candidates = malwareFiles();
    for (const ProtectionFinding& row : reportFindings()) {
        if (const std::optional<ProtectionFinding> file = hostedFileAmong(row, candidates); file && file->id() == id)
            return row.id();
    }
    for (const ProtectionFinding& row : processFindingsAmong(candidates)) {
        if (const std::optional<ProtectionFinding> file = hostedFileAmong(row, candidates); file && file->id() == id)
            return row.id();
    }
    return id;
}

QList<SignatureMatch> ProtectionCore::signatureMatches(const ProtectionFinding& finding) const
{
    const ProtectionFinding shown = hostedFile(finding).value_or(finding);
    if (const auto* file = shown.source().as<ProtectionSource::File>())
        return file->matches;
    return {};
}
