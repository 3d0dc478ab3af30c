/*
 * Joins findings from a report and the watch into display rows by matching each row's program
 * against the untrusted malware files. A listing first gathers those files with hostCandidates,
 * then hands the same set to hostedFileAmong row by row, so trust and file findings are not read
 * again per row. A match adds rule d7 to the row and, in lists(), takes the file out of the
 * separate file list. While the trust data cannot be read, the watch's own rows are held back.
 * Between calls the object holds nothing but its source closures.
 */
#include "protection/core/FindingRows.h"

#include "protection/core/ProtectionLists.h"

#include <QFileInfo>

namespace {

// The trust test of TrustStore::isTrusted over many findings: id -> content hash.
QHash<QString, QString> trustedHashes(const QList<TrustedItem>& items)
{
    QHash<QString, QString> hashes;
    hashes.reserve(items.size());
    // With two items of the same id the later one replaces the earlier, so the last hash is the
    // one tested.
    for (const TrustedItem& item : items)
        hashes.insert(item.id, item.contentHash);
    return hashes;
}

bool isTrustedIn(const ProtectionFinding& finding, const QHash<QString, QString>& hashes)
{
    // Id and hash must both match: an item trusted with one content hash stops covering the same
    // id once the content hashes differently, and the finding shows again.
    const auto it = hashes.constFind(finding.id());
    return it != hashes.cend() && *it == finding.contentHash();
}

ProtectionFinding withMalwareRule(const ProtectionFinding& finding)
{
    // Merging a row twice gives the same result as merging it once, because d7 is never appended a
    // second time.
    if (finding.rules().contains(ProtectionRule::d7))
        return finding;
    QList<ProtectionRule> rules = finding.rules();
    rules.append(ProtectionRule::d7);
    return ProtectionFinding(finding.source(), rules, finding.contentHash());
}

} // namespace

FindingRows::FindingRows(Sources sources) : m_sources(std::move(sources))
{
    if (!m_sources.processFindings)
        m_sources.processFindings = [] { return QList<ProtectionFinding>(); };
    if (!m_sources.fileFindings)
        m_sources.fileFindings = [] { return QList<ProtectionFinding>(); };
    if (!m_sources.stoppedAt)
        m_sources.stoppedAt = [] { return QHash<QString, QDateTime>(); };
    if (!m_sources.processExecutablePaths)
        m_sources.processExecutablePaths = [] { return QHash<QString, QString>(); };
    if (!m_sources.watching)
        m_sources.watching = [] { return false; };
    if (!m_sources.trustedItems)
        m_sources.trustedItems = [] { return std::optional<QList<TrustedItem>>(QList<TrustedItem>()); };
    if (!m_sources.trustedHosts)
        m_sources.trustedHosts = [] { return std::optional<QStringList>(QStringList()); };
}

QList<ProtectionFinding> FindingRows::untrustedFiles() const
{
    const QList<ProtectionFinding> all = m_sources.fileFindings();
    // Without file findings the answer is empty whatever is trusted, so the trust source is not
    // asked.
    if (all.isEmpty())
        return {};
    const std::optional<QList<TrustedItem>> items = m_sources.trustedItems();
    if (!items)
        return {};
    const QHash<QString, QString> trusted = trustedHashes(*items);
    QList<ProtectionFinding> files;
    for (const ProtectionFinding& finding : all) {
        if (!isTrustedIn(finding, trusted))
            files.append(finding);
    }
    return files;
}

std::optional<QDateTime> FindingRows::stoppedDate(const ProtectionFinding& finding) const
{
    const QHash<QString, QDateTime> stops = m_sources.stoppedAt();
    const auto it = stops.constFind(finding.id());
    if (it == stops.cend())
        return std::nullopt;
    // The stop is stored by finding id, which a later run of the same command can share, so the
    // date counts only if it belongs to the run the finding describes now.
    return ProtectionLists::stopDateIfSameRun(finding, *it);
}

bool FindingRows::showsStop(const ProtectionFinding& finding) const
{
    return m_sources.watching() && finding.source().kind() == ProtectionSource::Kind::process &&
           ProtectionLists::isLiveProcess(finding) && !stoppedDate(finding);
}

// A process gives a path only while showsStop holds. Once it has ended or been stopped, or the
// watch is off, it matches no malware file, and that file returns to a row of its own in lists().
std::optional<QString> FindingRows::programPath(const ProtectionFinding& finding) const
{
    if (const auto* launch = finding.source().as<ProtectionSource::LaunchItem>())
        return launch->item.programPath;
    if (finding.source().kind() == ProtectionSource::Kind::process && showsStop(finding)) {
        const QHash<QString, QString> paths = m_sources.processExecutablePaths();
        const auto it = paths.constFind(finding.id());
        if (it != paths.cend())
            return *it;
    }
    return std::nullopt;
}

FindingRows::HostCandidates FindingRows::hostCandidates(bool withIdentities) const
{
    HostCandidates candidates;
    candidates.withIdentities = withIdentities;
    const QList<ProtectionFinding> files = m_sources.fileFindings();
    std::optional<QHash<QString, QString>> trusted;
    for (const ProtectionFinding& file : files) {
        if (!ProtectionLists::isMalwareFile(file))
            continue;
        // Trust is read at the first malware file and reused for the rest; a list without malware
        // files never asks for it.
        if (!trusted) {
            const std::optional<QList<TrustedItem>> items = m_sources.trustedItems();
            if (!items)
                return candidates;  // no file shows before what the user trusted is known
            trusted = trustedHashes(*items);
        }
        if (isTrustedIn(file, *trusted))
            continue;
        // The dereference relies on isMalwareFile having let through file sources only.
        const QString& path = file.source().as<ProtectionSource::File>()->path;
        // The index is taken before the append, so it is the position this file is about to get.
        // Paths A, B, A give A index 0 and B index 1; the second A is in the list but has no entry
        // here.
        if (!candidates.byPath.contains(path))
            candidates.byPath.insert(path, candidates.files.size());
        candidates.files.append(file);
        if (withIdentities) {
            // A path without an identity adds nothing to the set, yet the file can still be
            // matched by its literal path through byPath.
            if (const std::optional<FileIdentity> identity = FileIdentity::ofTarget(path))
                candidates.identities.insert(*identity);
        }
    }
    return candidates;
}

std::optional<ProtectionFinding> FindingRows::hostedFile(const ProtectionFinding& finding) const
{
    return hostedFileAmong(finding, hostCandidates(false));
}

std::optional<ProtectionFinding> FindingRows::hostedFileAmong(const ProtectionFinding& finding,
                                                              const HostCandidates& candidates) const
{
    // Ends before the program path is worked out, which for a process asks several sources.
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
        // canonicalFilePath returns an empty string when the file does not exist, so a program
        // that is gone can match by its literal path only.
        if (!resolved.isEmpty()) {
            const qsizetype index = candidates.byPath.value(resolved, -1);
            // The lower index wins, as if the list were searched from the front. A literal match
            // at 3 and a resolved match at 1 give 1; a literal match at 0 stands against a
            // resolved match at 2.
            if (index >= 0 && (best < 0 || index < best))
                best = index;
        }
    }
    if (best < 0)
        return std::nullopt;
    return candidates.files.at(best);
}

ProtectionFinding FindingRows::mergedAmong(const ProtectionFinding& finding, const HostCandidates& candidates) const
{
    if (finding.rules().contains(ProtectionRule::d7) || !hostedFileAmong(finding, candidates))
        return finding;
    return withMalwareRule(finding);
}

ProtectionFinding FindingRows::merged(const ProtectionFinding& finding) const
{
    return mergedAmong(finding, hostCandidates(false));
}

QList<ProtectionFinding> FindingRows::mergedReport(const QList<ProtectionFinding>& report) const
{
    const HostCandidates candidates = hostCandidates(true);
    QList<ProtectionFinding> rows;
    rows.reserve(report.size());
    for (const ProtectionFinding& finding : report)
        rows.append(mergedAmong(finding, candidates));
    return rows;
}

QList<ProtectionFinding> FindingRows::processFindings() const
{
    return processFindingsAmong(hostCandidates(true));
}

QList<ProtectionFinding> FindingRows::processFindingsAmong(const HostCandidates& candidates,
                                                           QSet<QString>* hosted) const
{
    const QList<ProtectionFinding> all = m_sources.processFindings();
    if (all.isEmpty())
        return {};
    const std::optional<QList<TrustedItem>> items = m_sources.trustedItems();
    const std::optional<QStringList> hostList = m_sources.trustedHosts();
    // Both answers are needed before a row may show: one tells which items are trusted, the other
    // which installers are admitted.
    if (!items || !hostList)
        return {};
    const QHash<QString, QString> trusted = trustedHashes(*items);
    const QSet<QString> hosts(hostList->cbegin(), hostList->cend());
    QList<ProtectionFinding> kept;
    for (const ProtectionFinding& finding : all) {
        // Dropped before the merge below, so a trusted process does not claim a malware file in
        // hosted and hide that file's own row.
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
        finding = withMalwareRule(finding);
    }
    return kept;
}

FindingRows::Lists FindingRows::lists(const QList<ProtectionFinding>& report) const
{
    const HostCandidates candidates = hostCandidates(true);
    Lists lists;
    QSet<QString> hosted;
    lists.report.reserve(report.size());
    for (const ProtectionFinding& finding : report) {
        const std::optional<ProtectionFinding> file =
            candidates.files.isEmpty() ? std::nullopt : hostedFileAmong(finding, candidates);
        if (file) {
            hosted.insert(file->id());
            lists.report.append(withMalwareRule(finding));
        } else {
            lists.report.append(finding);
        }
    }
    lists.processes = processFindingsAmong(candidates, &hosted);
    // Must come after the report and process rows, since hosted is complete only now. Ids are
    // compared, so a second finding for the same path under another id keeps its own row.
    for (const ProtectionFinding& file : untrustedFiles()) {
        if (!hosted.contains(file.id()))
            lists.files.append(file);
    }
    lists.history = ProtectionLists::sortedHistory(report);

    for (const ProtectionFinding& finding : std::as_const(lists.report)) {
        if (finding.level() == ProtectionLevel::dangerous)
            ++lists.dangerousCount;
    }
    // Ended processes keep their rows but are not counted. One dangerous report row, two dangerous
    // processes of which one has ended, and one dangerous file count 3 with the watch on, and 2
    // with it off.
    if (m_sources.watching()) {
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

// Report rows are searched before process rows, so a report row wins when both show the file. An
// id that no row hosts comes back unchanged.
QString FindingRows::rowID(const QList<ProtectionFinding>& report, const QString& id) const
{
    const HostCandidates candidates = hostCandidates(true);
    for (const ProtectionFinding& row : report) {
        if (const std::optional<ProtectionFinding> file = hostedFileAmong(row, candidates); file && file->id() == id)
            return row.id();
    }
    for (const ProtectionFinding& row : processFindingsAmong(candidates)) {
        if (const std::optional<ProtectionFinding> file = hostedFileAmong(row, candidates); file && file->id() == id)
            return row.id();
    }
    return id;
}
