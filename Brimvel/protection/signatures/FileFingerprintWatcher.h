#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

// A cheap picture of a path: what it leads to, without reading its contents.
struct Fingerprint {
    bool exists = false;
    quint64 inode = 0;      // of what the path leads to (links followed); 0 for a dangling link
    qint64 size = 0;
    qint64 modifiedNs = 0;  // nanoseconds since 1970; 0 (the distant past) for a dangling link
    quint64 linkInode = 0;  // of the path itself; 0 when it cannot be looked up

    bool operator==(const Fingerprint&) const = default;
    static Fingerprint missing() { return {}; }
};

// The groups of sources the background watch polls, in their fixed order.
enum class WatchGroup { startup, shellFiles, history };

inline size_t qHash(WatchGroup group, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(group), seed);
}

// The polling change detector of the watch for threats: fingerprints the launch-item
// folders and their property lists, the shell start-up files and the history files, and
// hashes the crontab, and tells which groups changed once the changes have settled
// (2 s of quiet, or 30 s after the first change at the latest). A plain value; its
// owner polls it from one task at a time.
class FileFingerprintWatcher {
public:
    using Paths = std::map<WatchGroup, QStringList>;

    FileFingerprintWatcher(Paths paths, QStringList folderChildren,
                           std::function<Fingerprint(const QString&)> fingerprint = &FileFingerprintWatcher::stat,
                           std::function<std::optional<QByteArray>()> crontab = {});

    // The default paths under the home folder; `systemRoot` prefixes the system folders.
    static Paths defaultPaths(const QString& home, const QString& systemRoot = QString());
    // The fingerprint of a path.
    static Fingerprint stat(const QString& path);

    // The groups to rescan now (often none). The first poll only records the state.
    QSet<WatchGroup> poll(const QDateTime& now);

private:
    using Snapshot = std::map<WatchGroup, QHash<QString, Fingerprint>>;
    Snapshot snapshot() const;
    void markChanged(WatchGroup group, const QDateTime& now);
    bool pollCrontab(const QDateTime& now);

    Paths m_paths;
    QStringList m_folderChildren;
    std::function<Fingerprint(const QString&)> m_fingerprint;
    std::function<std::optional<QByteArray>()> m_crontab;
    std::optional<Snapshot> m_baseline;
    QSet<WatchGroup> m_pending;
    std::optional<QDateTime> m_lastChange;
    std::optional<QDateTime> m_firstPendingChange;
    std::optional<QDateTime> m_lastCrontabRead;
    std::optional<QString> m_crontabHash;
};
