#pragma once

#include "shared/SignatureMatch.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// Per file content, what the last signature scan found, tied to the rules key it was
// found with. Files are known by the SHA-256 of their content, so a copied or moved file
// hits too. Kept in "signature-cache.json", a store of the one store engine
// (StoreEngine): read on the first lookup or count, and saved under the file's lock on what the file holds
// then, so that results another copy of the program stored meanwhile are kept. A save
// that fails keeps what was stored and is tried again (off the window's thread), with the
// next save, and at quit; a file that could not be read is read again in a moment. Shared
// by the watcher and the scanner's background checks: every operation takes the cache's
// lock.
class SignatureScanCache {
public:
    static constexpr int defaultLimit = 50000;
    static constexpr int trimTarget = 45000;

    // An empty cache that reads the file on first use.
    SignatureScanCache(QString filePath, int limit = defaultLimit);
    ~SignatureScanCache();
    SignatureScanCache(const SignatureScanCache&) = delete;
    SignatureScanCache& operator=(const SignatureScanCache&) = delete;

    // The cached matches of the content under this rules key (an empty list: clean), or
    // nothing when there is no entry for it under this key.
    std::optional<QList<SignatureMatch>> lookup(const QString& sha256, const QString& rulesKey);
    // Records a result, replacing any earlier one for the content (reads nothing).
    void store(const QString& sha256, const QString& rulesKey, const QList<SignatureMatch>& matches);
    // How many entries belong to the rules key.
    int checkedCount(const QString& rulesKey);
    // Writes the file when something was stored since the last write (asked on the window's
    // thread: on the stores' thread right after).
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
    class File;

    // The entries the bytes hold; nothing when they cannot be decoded.
    static std::optional<QList<Entry>> decode(const QByteArray& bytes);
    static QByteArray encode(const QHash<QString, Entry>& entries);
    static void trim(QHash<QString, Entry>& entries, int limit);
    void loadOnce();
    void trimIfOver();

    int m_limit;
    mutable std::recursive_mutex m_lock;
    QHash<QString, Entry> m_entries;
    qint64 m_clock = 0;
    // What was stored and is not on disk yet: each content with the number of its store.
    QHash<QString, quint64> m_fresh;
    quint64 m_stores = 0;  // stores made
    quint64 m_saved = 0;   // the first stores on disk
    std::once_flag m_loadOnce;
    std::unique_ptr<File> m_file;
};
