#pragma once

#include "shared/ClutterItem.h"
#include "shared/DuplicateGroup.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Groups files with identical content, in stages of rising cost: equal size, distinct
// file (hard links to one file stand as one), equal digest of the first 64 KiB, equal
// digest of the whole content. A file is read in full only when another file passed
// every cheaper test with it. Also owns which copy of a group stays and the order in
// which groups are shown.
//
// A plain value; groups() runs on the calling thread (a background one) and reads files.
struct DuplicateFinder {
    QString downloadsPath;  // copies inside it are the last choice for keeping
    std::function<std::optional<QString>(const QString&)> identity;
    std::function<bool(const QString&)> isSymbolicLink;
    std::function<std::optional<QString>(const QString&)> headDigest;
    std::function<std::optional<QString>(const QString&, const std::function<bool()>&)> fullDigest;
    // Splits files whose heads match into sets of identical content (positions into the
    // list, sets of at least two; unreadable files left out; nothing when cancelled). When
    // given, only the first file of each set is digested in full (for the group's id);
    // when empty, every file is digested in full and the digests decide.
    std::function<QList<QList<int>>(const QStringList& paths, const std::function<bool()>& isCancelled)> sameContent;
    // Files hashed at once: 1 hashes one after the other on the calling thread, in the
    // order below; more hash a batch of candidates on that many threads (the groups are
    // the same, progress may come from any of them).
    int threads = 1;

    // The home folder's Downloads, the system's identities and links, the shared digests,
    // byte comparison of candidates, one hashing thread per core (at most 8).
    DuplicateFinder();

    using Cancelled = std::function<bool()>;
    // Called with the number of the file about to be hashed (from 1) and the number of
    // files to hash, for every 25th file and the last.
    using Progress = std::function<void(int done, int total)>;

    // The groups among `items` (folders, empty files and links never take part), in
    // display order. A cancellation returns the groups completed before it.
    QList<DuplicateGroup> groups(const QList<ClutterItem>& items, const Cancelled& isCancelled,
                                 const Progress& progress) const;

    // The copy to keep: outside Downloads before inside, then the earliest created, then
    // the shortest path (in characters), then the first path in text order. Non-empty list.
    static ClutterItem keeper(const QList<ClutterItem>& copies, const QString& downloadsPath);
    // The group of the copies: the keeper first, the others by path.
    static DuplicateGroup group(const QString& id, const QList<ClutterItem>& copies, const QString& downloadsPath);
    // Most bytes to free first; then by name in text order; stable.
    static QList<DuplicateGroup> inDisplayOrder(QList<DuplicateGroup> groups);

    // The production `sameContent`: the files are read side by side, 1 MiB at a time, and
    // compared byte for byte; a set splits where its files differ.
    static QList<QList<int>> compareContent(const QStringList& paths, const std::function<bool()>& isCancelled);

    // "device:inode" of the item at the path, without following a link.
    static std::optional<QString> fileIdentity(const QString& path);
    static bool pathIsSymbolicLink(const QString& path);
};
