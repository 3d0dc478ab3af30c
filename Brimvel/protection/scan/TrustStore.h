#pragma once

#include "platform/PathRoots.h"
#include "platform/StoreEngine.h"
#include "shared/ProtectionFinding.h"
#include "shared/TrustedItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The trusted items and hosts, read both.
struct TrustedLists {
    QList<TrustedItem> items;
    QStringList hosts;  // lower-case
    bool operator==(const TrustedLists&) const = default;
};

// The findings the user trusted (or dismissed) and the download hosts the user trusts,
// kept in "trusted.json" and "trusted-hosts.json" in the application's support folder.
// A finding stays trusted only while its content is unchanged: an item records the
// finding's content hash, and a finding whose hash changed counts as untrusted again.
//
// Two copies of the program may change the files at once: each change is an operation of
// the file's store (StoreEngine), made under the file's lock on the list as the file holds
// it then, and kept until it is on disk (a change whose save failed is made again at every
// later save, and when room comes back); the list here becomes the file's list with the
// changes not yet on disk made on it.
//
// A file that cannot be read now (an input-output error) is not "nothing trusted": items()
// or trustedHosts() gives nothing until its retry reads it, and each reader decides what
// that means for it (the watch and the room's scan wait for both lists; the room says
// which file it cannot read yet). A change made meanwhile is kept and saved once it reads.
//
// Lives on the main thread; a scan off the main thread tests its findings against a
// copy of the items with isTrusted().
class TrustStore {
public:
    // The store of the application, built on first use over the default files.
    static TrustStore& shared();

    // Loads both files; a file whose content cannot be decoded is moved aside with the
    // extension "json.unreadable" (never over an earlier one) and its list starts empty. Without a hosts file, it is
    // "trusted-hosts.json" next to the findings file.
    explicit TrustStore(const QString& fileURL, const std::optional<QString>& hostsFileURL = std::nullopt);

    static QString defaultFileURL(const PathRoots& roots = PathRoots::current());

    // Each list as its file holds it with the changes not yet on disk made on it; nothing
    // while the file could not be read yet.
    const std::optional<QList<TrustedItem>>& items() const { return m_items; }
    const std::optional<QStringList>& trustedHosts() const { return m_trustedHosts; }
    // Both lists, once both files were read.
    std::optional<TrustedLists> lists() const;
    // The files of the lists not read yet (the items' first).
    QStringList unreadFiles() const;

    // Trusts the finding with its current content hash, replacing an older item of its id.
    void trust(const ProtectionFinding& finding, const QString& displayName);
    void stopTrusting(const QString& id);
    // Host names are kept lower-case, each once.
    void trustHost(const QString& host);
    void stopTrustingHost(const QString& host);

    // The lists as the files hold them, read without changing anything: a missing file, or
    // one whose content is no list (which the store sets aside and starts empty from), is
    // an empty list; a file that cannot be read now gives nothing, with why in `why`.
    static std::optional<QList<TrustedItem>> readItems(const QString& fileURL, QString* why = nullptr);
    static std::optional<QStringList> readHosts(const QString& hostsFileURL, QString* why = nullptr);

    // Whether an item has both the finding's id and its content hash.
    static bool isTrusted(const ProtectionFinding& finding, const QList<TrustedItem>& items);

    // Whether a change is not on disk yet.
    bool pending() const { return m_itemsStore.pending() || m_hostsStore.pending(); }

private:
    void changeItems(std::function<void(QList<TrustedItem>&)> change);
    void changeHosts(std::function<void(QStringList&)> change);

    QString m_fileURL;
    QString m_hostsFileURL;
    Store<QList<TrustedItem>> m_itemsStore;
    Store<QStringList> m_hostsStore;
    std::optional<QList<TrustedItem>> m_items;
    std::optional<QStringList> m_trustedHosts;
};
