#pragma once

#include "platform/FileIdentity.h"
#include "shared/SignatureMatch.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <mutex>
#include <optional>

// Per file content, what the last signature scan found, tied to the rules key it was
// found with. Files are known by the SHA-256 of their content, so a copied or moved file
// hits too. Kept in "signature-cache.json"; shared by the watcher and the scanner's
// background checks, every operation takes the cache's lock. A save is made under the
// file's lock on what the file holds then: results another copy of the program stored
// meanwhile are kept.
class SignatureScanCache {
public:
    static constexpr int defaultLimit = 50000;
    static constexpr int trimTarget = 45000;

    // An empty cache that reads the file on first use.
    SignatureScanCache(QString filePath, int limit = defaultLimit);

    // The cached matches of the content under this rules key (an empty list: clean), or
    // nothing when there is no entry for it under this key.
    std::optional<QList<SignatureMatch>> lookup(const QString& sha256, const QString& rulesKey);
    // Records a result, replacing any earlier one for the content.
    void store(const QString& sha256, const QString& rulesKey, const QList<SignatureMatch>& matches);
    // How many entries belong to the rules key.
    int checkedCount(const QString& rulesKey);
    // Writes the file when something was stored since the last write.
    void save();

    // For tests: the number of entries held.
    int size();

private:
    struct Entry {
        QString h;
        QString k;
        QList<SignatureMatch> m;
        qint64 t = 0;
    };
    // What the file holds: its entries; nothing when its content cannot be decoded (it is
    // then set aside); `failed` set, and nothing, when it could not be read now.
    static std::optional<QList<Entry>> readEntries(const QString& path, bool& failed);
    static void trim(QHash<QString, Entry>& entries, int limit);
    void loadIfNeeded();
    void trimIfOver();

    QString m_filePath;
    int m_limit;
    std::mutex m_lock;
    QHash<QString, Entry> m_entries;
    qint64 m_clock = 0;
    bool m_loaded = false;
    bool m_dirty = false;
    QSet<QString> m_fresh;               // stored since the last save
    std::optional<FileIdentity> m_file;  // the file last read or written
};
