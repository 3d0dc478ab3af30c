/*
 * Notices changes to watched files by comparing fingerprints from one poll() to the next. Each
 * poll takes a snapshot per group, marks the groups that differ, adds a slower check of the
 * crontab, and hands out the marked groups once things have settled. The caller supplies the time,
 * and nothing is released between calls, so poll() must be called repeatedly.
 */
#include "protection/signatures/FileFingerprintWatcher.h"

#include "platform/PathStat.h"
#include "protection/scan/ProtectionScanner.h"
#include "shared/Sha256.h"

#include <QDir>
#include <QFileInfo>

FileFingerprintWatcher::FileFingerprintWatcher(Paths paths, QStringList folderChildren,
                                               std::function<Fingerprint(const QString&)> fingerprint,
                                               std::function<std::optional<QByteArray>()> crontab)
    : m_paths(std::move(paths)), m_folderChildren(std::move(folderChildren)), m_fingerprint(std::move(fingerprint)),
      m_crontab(std::move(crontab))
{
    // An empty function would throw when called, so the file-system lookup stands in for it.
    if (!m_fingerprint)
        m_fingerprint = &FileFingerprintWatcher::stat;
}

FileFingerprintWatcher::Paths FileFingerprintWatcher::defaultPaths(const QString& home, const QString& systemRoot)
{
    Paths paths;
    paths[WatchGroup::startup] = {home + QStringLiteral("/Library/LaunchAgents"),
                                  systemRoot + QStringLiteral("/Library/LaunchAgents"),
                                  systemRoot + QStringLiteral("/Library/LaunchDaemons")};
    // The start-up files the protection scan reads, the user's and the system's.
    paths[WatchGroup::shellFiles] = ProtectionScanner::defaultShellFiles(PathRoots{home, systemRoot, QString()});
    paths[WatchGroup::history] = {home + QStringLiteral("/.zsh_history"), home + QStringLiteral("/.bash_history"),
                                  home + QStringLiteral("/.local/share/fish/fish_history")};
    return paths;
}

Fingerprint FileFingerprintWatcher::stat(const QString& path)
{
    // Looks the path up twice, as the link itself and as what it leads to, so a link replaced by
    // another to the same file still changes the fingerprint.
    const std::optional<PathStat::Info> link = PathStat::lookup(path, false);
    const std::optional<PathStat::Info> target = PathStat::lookup(path, true);
    Fingerprint result;
    if (target) {
        result.exists = true;
        result.inode = target->inode;
        result.size = target->size;
        result.modifiedNs = target->modifiedNs;
        result.linkInode = link ? link->inode : 0;
        return result;
    }
    if (!link)
        return Fingerprint::missing();
    // A link whose target is gone counts as existing, with only its own inode set, which keeps it
    // distinct from a missing path.
    result.exists = true;
    result.linkInode = link->inode;
    return result;
}

FileFingerprintWatcher::Snapshot FileFingerprintWatcher::snapshot() const
{
    Snapshot snapshot;
    for (const WatchGroup group : {WatchGroup::startup, WatchGroup::shellFiles, WatchGroup::history}) {
        // Indexing creates the group's entry even when it has no paths, so each snapshot holds all
        // three groups.
        QHash<QString, Fingerprint>& prints = snapshot[group];
        if (const auto found = m_paths.find(group); found != m_paths.end()) {
            for (const QString& path : found->second)
                prints.insert(path, m_fingerprint(path));
        }
        if (group != WatchGroup::startup)
            continue;
        for (const QString& folder : m_folderChildren) {
            // One level, hidden names included; a folder that cannot be listed counts as empty.
            const QStringList names =
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString& name : names) {
                // Only property lists count here; other files coming and going in these folders
                // raise no change.
                if (name.endsWith(QLatin1String(".plist"))) {
                    const QString path = folder + u'/' + name;
                    prints.insert(path, m_fingerprint(path));
                }
            }
        }
    }
    return snapshot;
}

void FileFingerprintWatcher::markChanged(WatchGroup group, const QDateTime& now)
{
    // The last change moves with each call while the first stays until release; poll() needs both
    // to measure quiet time and total wait.
    m_pending.insert(group);
    m_lastChange = now;
    if (!m_firstPendingChange)
        m_firstPendingChange = now;
}

bool FileFingerprintWatcher::pollCrontab(const QDateTime& now)
{
    if (m_lastCrontabRead && m_lastCrontabRead->msecsTo(now) < 60000)
        return false;
    // Noted before the read is tried, so a failed read also waits a full minute before the next
    // one.
    m_lastCrontabRead = now;
    if (!m_crontab)
        return false;
    const std::optional<QByteArray> bytes = m_crontab();
    if (!bytes)
        return false;
    const QString hash = Sha256::hex(*bytes);
    // The first successful read only sets the hash to compare with. A failed read returns earlier
    // and keeps the old hash, so it does not look like a change.
    const std::optional<QString> previous = std::exchange(m_crontabHash, hash);
    return previous && *previous != hash;
}

QSet<WatchGroup> FileFingerprintWatcher::poll(const QDateTime& now)
{
    Snapshot current = snapshot();
    const bool first = !m_baseline;
    if (m_baseline) {
        for (const WatchGroup group : {WatchGroup::startup, WatchGroup::shellFiles, WatchGroup::history}) {
            const auto before = m_baseline->find(group);
            const auto after = current.find(group);
            const bool inBefore = before != m_baseline->end();
            const bool inAfter = after != current.end();
            if (inBefore != inAfter || (inBefore && before->second != after->second))
                markChanged(group, now);
        }
    }
    // The baseline moves on at each poll, so one change is marked once; m_pending remembers it
    // until release.
    m_baseline = std::move(current);
    if (pollCrontab(now))
        markChanged(WatchGroup::startup, now);
    // The first poll only sets the baseline and reports nothing.
    if (first || m_pending.isEmpty() || !m_lastChange || !m_firstPendingChange)
        return {};
    // Released after 2 seconds of quiet, or 30 seconds after the first change. A file written
    // every second is never quiet for long enough, so the second limit lets it through.
    if (m_lastChange->msecsTo(now) >= 2000 || m_firstPendingChange->msecsTo(now) >= 30000) {
        m_firstPendingChange.reset();
        // Empties the set as it is returned, so the next change starts a new wait.
        return std::exchange(m_pending, {});
    }
    return {};
}
