#pragma once

#include "shared/ClutterItem.h"
#include "shared/DuplicateGroup.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Groups files with identical content, in stages of rising cost: equal content length,
// distinct file (hard links to one file stand as one), equal digest of the first 64 KiB,
// equal digest of the whole content. A file is read in full only when another file passed
// every cheaper test with it. Copies of one content may take different room on disk (a
// sparse copy, one with blocks reserved past its end): the length tells them, and each
// copy keeps its own allocated size. Also owns which copy of a group stays and the order
// in which groups are shown.
//
// A plain value; groups() runs on the calling thread (a background one) and reads files.
struct DuplicateFinder {
    QString downloadsPath;  // copies inside it are the last choice for keeping
    std::function<std::optional<QString>(const QString&)> identity;
    std::function<bool(const QString&)> isSymbolicLink;
    std::function<std::optional<QString>(const QString&)> headDigest;
    std::function<std::optional<QString>(const QString&, const std::function<bool()>&)> fullDigest;
    // Files found to hold the same bytes: their positions in the list given (ascending,
    // at least two) and the SHA-256 digest of that content (the group's id).
    struct Identical {
        QList<int> positions;
        QString digest;
        bool operator==(const Identical&) const = default;
    };
    // Splits files whose heads match into sets of identical content, each with its digest
    // (files that cannot be read or that change while they are read are left out; nothing
    // when cancelled). When empty, every such file is digested in full by `fullDigest`
    // and the digests decide.
    std::function<QList<Identical>(const QStringList& paths, const std::function<bool()>& isCancelled)> sameContent;
    // Files hashed at once: 1 hashes one after the other on the calling thread, in the
    // order below; more hash a batch of candidates on that many threads (the groups are
    // the same, progress may come from any of them).
    int threads = 1;

    // The home folder's Downloads, the system's identities and links, a quick digest of
    // the heads, byte comparison of candidates, one hashing thread per
    // processor this process may use (at most 4).
    DuplicateFinder();

    using Cancelled = std::function<bool()>;
    // Called with the number of the file about to be hashed (from 1) and the number of
    // files to hash, for every 25th file and the last.
    using Progress = std::function<void(int done, int total)>;

    // The groups among `items` (folders, empty files, files that take no room and links
    // never take part), in display order; a group's id is the content length, ":" and
    // the content's digest. A cancellation returns the groups completed before it.
    QList<DuplicateGroup> groups(const QList<ClutterItem>& items, const Cancelled& isCancelled,
                                 const Progress& progress) const;

    // The copy to keep: outside Downloads before inside, then the earliest created, then
    // the shortest path (in characters), then the first path in text order. Non-empty list.
    static ClutterItem keeper(const QList<ClutterItem>& copies, const QString& downloadsPath);
    // The group of the copies: the keeper first, the others by path.
    static DuplicateGroup group(const QString& id, const QList<ClutterItem>& copies, const QString& downloadsPath);
    // Most bytes to free first (DuplicateGroup::freeableBytes); then by name in text
    // order; stable.
    static QList<DuplicateGroup> inDisplayOrder(QList<DuplicateGroup> groups);

    // The production `sameContent`. Each file is opened once; the files' sizes and last
    // 64 KiB are compared first, then their whole content side by side, in pieces small
    // enough to stay in the processor's cache, and a set splits where its files differ.
    // The first file of a set is hashed in that same pass, not read again for it. A file
    // that changed while it was read (its size or times, or the path now names another
    // file) leaves its set. More than 64 files are digested one by one instead, so the
    // open files stay few.
    static QList<Identical> compareContent(const QStringList& paths, const std::function<bool()>& isCancelled);

    // "device:inode" of the item at the path, without following a link.
    static std::optional<QString> fileIdentity(const QString& path);
    static bool pathIsSymbolicLink(const QString& path);
};
