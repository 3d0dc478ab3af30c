#pragma once

#include "platform/StoreEngine.h"
#include "shared/ProtectionFinding.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// The input of deciding which findings of a background scan are new.
struct WatchScan {
    struct Flagged {
        ProtectionFinding finding;
        bool trusted = false;
        bool operator==(const Flagged&) const = default;
    };
    QList<Flagged> findings;    // every finding of the scan, trusted ones included
    QSet<QString> unreadable;   // paths of the sources the scan failed to read
    QStringList programs;       // program paths seen by the scan (for the signature watcher)
    bool operator==(const WatchScan&) const = default;
};

// What a background scan covered.
enum class ScanScope { full, historyOnly };

// Which findings of a scan are new.
struct NewFindings {
    QList<ProtectionFinding> dangerous;  // new, untrusted, dangerous: to announce
    bool anyNew = false;                 // any new untrusted finding of any level
    QHash<QString, QString> known;       // the map to store next
    bool operator==(const NewFindings&) const = default;
};

// Remembers the findings already reported, under a stable key per finding, in
// "protection-known.json", so that each dangerous finding is announced once. Every change
// is an operation of the file's store (StoreEngine), made under the file's lock on the map
// as the file holds it then (another copy of the program may have remembered findings
// meanwhile) and kept until it is on disk; the map here becomes that map. A file that
// could not be read (an input-output error at start) is no empty map: known() gives nothing
// until a retry reads it, and every path that announces (the judgement of the watch's
// scans, the signature watch) waits for it.
class KnownFindingsStore {
public:
    // The findings already announced, by key (KnownFindingsStore::key) with the hash of
    // their source, and whether a first scan recorded what was there.
    struct Known {
        QHash<QString, QString> keys;
        bool seeded = false;
        bool operator==(const Known&) const = default;
    };

    explicit KnownFindingsStore(QString filePath);

    // The store of the running program, in the application's support folder.
    static KnownFindingsStore& shared();

    // The map and flag as the file holds them with the changes not yet on disk; nothing
    // while the file could not be read yet.
    const std::optional<Known>& known() const { return m_known; }
    const QString& filePath() const { return m_filePath; }

    // Stores the map and flag, what this store changed of the map it read made on the map
    // as stored then; saves when either changed. Nothing happens before the file was read.
    void update(const QHash<QString, QString>& known, bool seeded);
    // Adds the missing keys (file findings); saves when any was added.
    void remember(const QStringList& keys);
    // Removes the finding's key; saves when it was there (or the file was not read yet).
    void forget(const ProtectionFinding& finding);

    static QString key(const ProtectionFinding& finding);
    static NewFindings evaluate(const WatchScan& scan, const QHash<QString, QString>& known, bool seeded,
                                ScanScope scope);
    static QString notificationBody(const QList<ProtectionFinding>& findings, const QString& home);
    static QString displayPath(const QString& path, const QString& home);

    // Whether a change is not on disk yet.
    bool pending() const { return m_store.pending(); }

private:
    static QString sourceHash(const ProtectionFinding& finding);
    void change(std::function<void(QHash<QString, QString>& known, bool& seeded)> change);
    void adopt();

    QString m_filePath;
    Store<Known> m_store;
    std::optional<Known> m_known;
};
