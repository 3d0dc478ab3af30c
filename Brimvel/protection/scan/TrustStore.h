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
// Lives on the main thread; a scan off the main thread tests its findings against a
// copy of items() with isTrusted().
class TrustStore {
public:
    // The store of the application, built on first use over the default files.
    static TrustStore& shared();

    // Loads both files; a file whose content cannot be decoded is moved aside with the
    // extension "json.unreadable" (never over an earlier one) and its list starts empty. Without a hosts file, it is
    // "trusted-hosts.json" next to the findings file.
    explicit TrustStore(const QString& fileURL, const std::optional<QString>& hostsFileURL = std::nullopt);

    static QString defaultFileURL(const PathRoots& roots = PathRoots::current());

    const QList<TrustedItem>& items() const { return m_items; }
    const QStringList& trustedHosts() const { return m_trustedHosts; }

    // Trusts the finding with its current content hash, replacing an older item of its id.
    void trust(const ProtectionFinding& finding, const QString& displayName);
    void stopTrusting(const QString& id);
    // Host names are kept lower-case, each once.
    void trustHost(const QString& host);
    void stopTrustingHost(const QString& host);

    // The lists as the files hold them, read without changing anything (a file that
    // cannot be read gives an empty list and stays where it is).
    static QList<TrustedItem> readItems(const QString& fileURL);
    static QStringList readHosts(const QString& hostsFileURL);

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
    QList<TrustedItem> m_items;
    QStringList m_trustedHosts;
};
