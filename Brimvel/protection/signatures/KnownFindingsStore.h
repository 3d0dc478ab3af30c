#pragma once

#include "platform/StoreEngine.h"
#include "shared/ProtectionFinding.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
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
// could not be read (an input-output error at start) is no empty map: loaded() stays false
// until a retry reads it, and what needs the map (deciding what is new) waits for it.
class KnownFindingsStore {
public:
    explicit KnownFindingsStore(QString filePath);

    // The store of the running program, in the application's support folder.
    static KnownFindingsStore& shared();

    const QHash<QString, QString>& known() const { return m_known; }
    bool seeded() const { return m_seeded; }
    // Whether the file was read (or found missing); false while it could not be read.
    bool loaded() const { return m_store.loaded(); }
    const QString& filePath() const { return m_filePath; }

    // Stores the map and flag; saves when either changed.
    void update(const QHash<QString, QString>& known, bool seeded);
    // Adds the missing keys (file findings); saves when any was added.
    void remember(const QStringList& keys);
    // Removes the finding's key; saves when it was there.
    void forget(const ProtectionFinding& finding);

    static QString key(const ProtectionFinding& finding);
    static NewFindings evaluate(const WatchScan& scan, const QHash<QString, QString>& known, bool seeded,
                                ScanScope scope);
    static QString notificationBody(const QList<ProtectionFinding>& findings, const QString& home);
    static QString displayPath(const QString& path, const QString& home);

    // Whether a change is not on disk yet.
    bool pending() const { return m_store.pending(); }

    struct Stored {
        QHash<QString, QString> known;
        bool seeded = false;
    };

private:
    static QString sourceHash(const ProtectionFinding& finding);
    void change(std::function<void(QHash<QString, QString>& known, bool& seeded)> change);
    void adopt();

    QString m_filePath;
    Store<Stored> m_store;
    QHash<QString, QString> m_known;
    bool m_seeded = false;
};
