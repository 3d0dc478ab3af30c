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
    static const QList<ProtectionFinding> none;
    return m_state.report ? m_state.report->findings : none;
}

namespace {

// The trust test of TrustStore::isTrusted over many findings: id -> content hash.
QHash<QString, QString> trustedHashes(const QList<TrustedItem>& items)
{
    QHash<QString, QString> hashes;
    hashes.reserve(items.size());
    for (const TrustedItem& item : items)
        hashes.insert(item.id, item.contentHash);
    return hashes;
}

bool isTrustedIn(const ProtectionFinding& finding, const QHash<QString, QString>& hashes)
{
    const auto it = hashes.constFind(finding.id());
    return it != hashes.cend() && *it == finding.contentHash();
}

} // namespace

QList<ProtectionFinding> ProtectionCore::untrustedFiles() const
{
    const QHash<QString, QString> trusted = trustedHashes(trustStore().items());
    QList<ProtectionFinding> files;
    for (const ProtectionFinding& finding : m_deps.fileFindings()) {
        if (!isTrustedIn(finding, trusted))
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

ProtectionCore::HostCandidates ProtectionCore::hostCandidates(bool withIdentities) const
{
    HostCandidates candidates;
    candidates.withIdentities = withIdentities;
    const QList<ProtectionFinding> files = m_deps.fileFindings();
    QHash<QString, QString> trusted;
    bool trustRead = false;
    for (const ProtectionFinding& file : files) {
        if (!ProtectionLists::isMalwareFile(file))
            continue;
        if (!trustRead) {
            trusted = trustedHashes(trustStore().items());
            trustRead = true;
        }
        if (isTrustedIn(file, trusted))
            continue;
        const QString& path = file.source().as<ProtectionSource::File>()->path;
        if (!candidates.byPath.contains(path))
            candidates.byPath.insert(path, candidates.files.size());
        candidates.files.append(file);
        if (withIdentities) {
            if (const std::optional<FileIdentity> identity = FileIdentity::ofTarget(path))
                candidates.identities.insert(*identity);
        }
    }
    return candidates;
}

std::optional<ProtectionFinding> ProtectionCore::hostedFile(const ProtectionFinding& finding) const
{
    return hostedFileAmong(finding, hostCandidates(false));
}

std::optional<ProtectionFinding> ProtectionCore::hostedFileAmong(const ProtectionFinding& finding,
                                                                 const HostCandidates& candidates) const
{
    if (candidates.files.isEmpty())
        return std::nullopt;
    const std::optional<QString> program = programPath(finding);
    if (!program)
        return std::nullopt;
    // The first candidate whose path is the program path or its resolved form.
    qsizetype best = candidates.byPath.value(*program, -1);
    // The resolved form can name a candidate only when the program leads to the same file
    // as one of them; without that, resolving it through the file system is skipped.
    bool mayResolveToOne = true;
    if (candidates.withIdentities) {
        const std::optional<FileIdentity> identity = FileIdentity::ofTarget(*program);
        mayResolveToOne = identity && candidates.identities.contains(*identity);
    }
    if (mayResolveToOne) {
        const QString resolved = QFileInfo(*program).canonicalFilePath();
        if (!resolved.isEmpty()) {
            const qsizetype index = candidates.byPath.value(resolved, -1);
            if (index >= 0 && (best < 0 || index < best))
                best = index;
        }
    }
    if (best < 0)
        return std::nullopt;
    return candidates.files.at(best);
}

ProtectionFinding ProtectionCore::mergedAmong(const ProtectionFinding& finding, const HostCandidates& candidates) const
{
    if (finding.rules().contains(ProtectionRule::d7) || !hostedFileAmong(finding, candidates))
        return finding;
    QList<ProtectionRule> rules = finding.rules();
    rules.append(ProtectionRule::d7);
    return ProtectionFinding(finding.source(), rules, finding.contentHash());
}

ProtectionFinding ProtectionCore::merged(const ProtectionFinding& finding) const
{
    return mergedAmong(finding, hostCandidates(false));
}

QList<ProtectionFinding> ProtectionCore::mergedReportFindings() const
{
    const HostCandidates candidates = hostCandidates(true);
    QList<ProtectionFinding> rows;
    rows.reserve(reportFindings().size());
    for (const ProtectionFinding& finding : reportFindings())
        rows.append(mergedAmong(finding, candidates));
    return rows;
}

QList<ProtectionFinding> ProtectionCore::processFindings() const
{
    return processFindingsAmong(hostCandidates(true));
}

QList<ProtectionFinding> ProtectionCore::processFindingsAmong(const HostCandidates& candidates,
                                                              QSet<QString>* hosted) const
{
    TrustStore& store = trustStore();
    const QHash<QString, QString> trusted = trustedHashes(store.items());
    const QSet<QString> hosts(store.trustedHosts().cbegin(), store.trustedHosts().cend());
    QList<ProtectionFinding> kept;
    for (const ProtectionFinding& finding : m_deps.processFindings()) {
        if (isTrustedIn(finding, trusted) || ProtectionLists::isAdmittedInstaller(finding, hosts))
            continue;
        kept.append(finding);
    }
    if (candidates.files.isEmpty())
        return kept;
    for (ProtectionFinding& finding : kept) {
        const std::optional<ProtectionFinding> file = hostedFileAmong(finding, candidates);
        if (!file)
            continue;
        if (hosted)
            hosted->insert(file->id());
        if (!finding.rules().contains(ProtectionRule::d7)) {
            QList<ProtectionRule> rules = finding.rules();
            rules.append(ProtectionRule::d7);
            finding = ProtectionFinding(finding.source(), rules, finding.contentHash());
        }
    }
    return kept;
}

ProtectionCore::Lists ProtectionCore::lists() const
{
    const HostCandidates candidates = hostCandidates(true);
    Lists lists;
    QSet<QString> hosted;
    lists.report.reserve(reportFindings().size());
    for (const ProtectionFinding& finding : reportFindings()) {
        const std::optional<ProtectionFinding> file =
            candidates.files.isEmpty() ? std::nullopt : hostedFileAmong(finding, candidates);
        if (file)
            hosted.insert(file->id());
        if (file && !finding.rules().contains(ProtectionRule::d7)) {
            QList<ProtectionRule> rules = finding.rules();
            rules.append(ProtectionRule::d7);
            lists.report.append(ProtectionFinding(finding.source(), rules, finding.contentHash()));
        } else {
            lists.report.append(finding);
        }
    }
    lists.processes = processFindingsAmong(candidates, &hosted);
    const QList<ProtectionFinding> files = untrustedFiles();
    if (!files.isEmpty())
        lists.files = filesNotHosted(files, hosted);
    lists.history = ProtectionLists::sortedHistory(reportFindings());

    for (const ProtectionFinding& finding : std::as_const(lists.report)) {
        if (finding.level() == ProtectionLevel::dangerous)
            ++lists.dangerousCount;
    }
    if (m_deps.watching()) {
        for (const ProtectionFinding& finding : std::as_const(lists.processes)) {
            if (finding.level() == ProtectionLevel::dangerous && ProtectionLists::isLiveProcess(finding))
                ++lists.dangerousCount;
        }
    }
    for (const ProtectionFinding& file : std::as_const(lists.files)) {
        if (file.level() == ProtectionLevel::dangerous)
            ++lists.dangerousCount;
    }
    return lists;
}

QList<ProtectionFinding> ProtectionCore::fileFindings() const
{
    if (untrustedFiles().isEmpty())
        return {};
    return lists().files;
}

QList<ProtectionFinding> ProtectionCore::filesNotHosted(const QList<ProtectionFinding>& files, const QSet<QString>& hosted)
{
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
    return lists().dangerousCount;
}

QString ProtectionCore::rowID(const QString& id) const
{
    const HostCandidates candidates = hostCandidates(true);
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

bool ProtectionCore::isAllClear() const
{
    return m_state.report && m_state.report->findings.isEmpty() && fileFindings().isEmpty() &&
           processFindings().isEmpty();
}

QList<SignatureMatch> ProtectionCore::signatureMatches(const ProtectionFinding& finding) const
{
    const ProtectionFinding shown = hostedFile(finding).value_or(finding);
    if (const auto* file = shown.source().as<ProtectionSource::File>())
        return file->matches;
    return {};
}
