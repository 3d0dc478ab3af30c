#pragma once

#include "platform/Fallible.h"
#include "platform/FileIdentity.h"
#include "platform/FreedesktopTrash.h"
#include "platform/TrashEmptying.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// A scanned item as the removal step takes it: the folder the scan started from, the raw
// bytes of the names that lead from there to the item, and the identity the scan read.
//
// Nothing about it is text that was re-normalised on the way: the names are the bytes
// the file system listed, so an entry whose name is not valid UTF-8 is removed by its
// own name, never through a look-alike.
struct RemovalTarget {
    QByteArray root;        // the scan root: an absolute path, as bytes; must not be a link
    QByteArray relative;    // names below the root joined by '/', e.g. "com.example/Cache.db"
    // The item's identity when it was scanned: device, inode and birth time. An inode
    // number freed since the scan comes back for the next item made (a link or a file
    // put in the item's place); its birth time tells it apart.
    FileIdentity identity;
    // The item's file type when it was scanned (the type bits of its mode); 0: not recorded.
    quint32 kind = 0;
    // For an item of a trash (its root a trash's "files" folder): the identity of the info
    // file of the trashed entry it belongs to when it was scanned, a zero identity when
    // there was none. An entry trashed again under the same name since has a new info
    // file, and is not deleted. Absent: not recorded, not checked.
    std::optional<FileIdentity> trashInfo;
    // Where a restore from the Trash puts the item: the absolute path its Trash entry
    // records, as bytes (a copy made in a staging folder names the file it is a copy of).
    // Empty: where it is now.
    QByteArray restorePath;
    // What this program's records (the activity history) count as lying in the Trash for
    // the item once it is moved there; written into its info file, so that a later deletion
    // of it from the Trash tells it back (TrashEmptying::Removed::trashedBytes). 0: nothing.
    quint64 trashedBytes = 0;
    // For an entry of a trash deleted for good: whether its deletion reads back from its
    // info file what the records count as lying in the Trash for it, which only a removal
    // whose history counts it once needs. false: the info file goes unread, and 0 is told.
    bool readsTrashedBytes = false;

    bool operator==(const RemovalTarget&) const = default;

    // A target for the item at `root` + "/" + `relative`, with the given identity.
    static RemovalTarget under(const QString& root, const QByteArray& relative, const FileIdentity& identity);
    // A target for the item at the absolute path `path`, which must lie below `root`
    // (a path equal to the root, outside it, or with "." or ".." components gives an
    // invalid target); a path that carries a name's bytes (PathBytes) names those bytes.
    // The identity is the one the caller recorded at scan time.
    static RemovalTarget forPath(const QString& root, const QString& path, const FileIdentity& identity);
    // A target for an item a walk reported: `root` is the walk's root as bytes (without
    // trailing slashes), `path` the item's path bytes as the walk built them. A path that
    // does not lie below the root gives an invalid target.
    static RemovalTarget fromWalk(const QByteArray& root, const QByteArray& path, const FileIdentity& identity,
                                  quint32 mode = 0);
    // The names of `path` below `root`, as fromWalk takes them: empty when the path does
    // not lie below the root.
    static QByteArrayView relativeIn(const QByteArray& root, QByteArrayView path);
    // The file type bits of a full st_mode, as `kind` records them.
    static quint32 kindOf(quint32 mode);
    // The same target with the file type of `mode` (a full st_mode) recorded.
    RemovalTarget withMode(quint32 mode) const;
    // The same target with `trashInfo` read now: the identity of the info file of the
    // trashed entry the item belongs to ("<trash>/info/<first name>.trashinfo").
    RemovalTarget withTrashInfo() const;
    // A target for the item a user names by its path, given as the file system's bytes
    // (from the working folder when relative; trailing slashes dropped): the folder that
    // holds it, its own links resolved, is the root, and the identity and type are the
    // item's now (a link is the link itself). Fails with the system's error when the item
    // cannot be looked up.
    static Fallible<RemovalTarget> ofNamedItem(const QByteArray& path);
    // The bytes of a root folder's path, trailing slashes dropped.
    static QByteArray rootBytes(const QString& root);
    // True when the bytes are what their text gives back, so that the text shown names
    // the item and no look-alike (a name that is not valid UTF-8 does not).
    static bool textRoundTrips(const QByteArray& bytes);

    // Well formed: an absolute root, at least one name, no empty, "." or ".." name.
    bool isValid() const;
    // The whole path as bytes, and as text for showing and logging (a name that is not
    // valid UTF-8 shows with replacement characters; never use it to reach the item).
    QByteArray pathBytes() const;
    QString displayPath() const;
    // The last name, as text for showing.
    QString displayName() const;
};
Q_DECLARE_METATYPE(RemovalTarget)

inline size_t qHash(const RemovalTarget& target, size_t seed = 0) noexcept
{
    return qHashMulti(seed, target.root, target.relative, target.identity);
}

// A file that must stay, as the scan that read it found it, while another item goes (the
// copy of a duplicate that is kept): where it is, with its identity and type, and what
// tells its content unchanged.
struct KeptFile {
    RemovalTarget place;
    quint64 size = 0;       // logical size
    qint64 modifiedMs = 0;  // UTC milliseconds since 1970
    qint64 changedNs = 0;   // inode change, in nanoseconds: a write in the same millisecond
                            // as the scan's look still moves it

    bool operator==(const KeptFile&) const = default;
};

// The one removal step of the program: every move to the Trash and every permanent
// delete of a scanned item goes through here.
//
// Each folder from the root down to the item's parent is opened relative to the one
// above it with O_NOFOLLOW | O_DIRECTORY, so a folder swapped for a symbolic link after
// the scan ends the removal instead of leading it elsewhere. The item itself must still
// have the recorded identity (device, inode and birth time, looked up without following a
// link) and file type; it is then renamed or unlinked relative to its parent's
// descriptor. After a move the moved entry is looked up again in the Trash; should it not
// be the scanned item (a swap between the check and the rename), it is put back and the
// removal fails.
//
// On a file system that keeps no birth time the identity holds the inode's change time,
// which also moves on every write, rename or change of permissions: there an item changed
// in any way since the scan is left in place as changed.
//
// An item that changed or went since the scan is left in place, with a failure of the
// domain `changedDomain()` and a plain sentence naming it.
namespace SafeRemoval {

QString changedDomain();

// Codes of the changedDomain() failures.
enum ChangedCode : int {
    InvalidTarget = 1,  // the target is not well formed (see RemovalTarget::isValid)
    Replaced = 2,       // the item (or a folder above it) is no longer the one scanned
    Gone = 3,           // the item (or a folder above it) no longer exists
    LastCopy = 4,       // the item stays: no kept copy of it is left as it was scanned
    NotPutBack = 5,     // as LastCopy, but the item could not be put back from the Trash
    NotAFolder = 6,     // a file of another kind (a plain file, a pipe) stands where a folder
                        // on the way to the item was
};

// Whether a removal failed only because the item (or a folder above it) no longer exists:
// removed meanwhile, nothing was left to remove.
bool isGone(const Failure& failure);

// Moves the item to the Trash (the freedesktop.org trash of its device, as
// FreedesktopTrash::moveToTrash chooses) and returns its new path there, carrying the
// name's bytes (PathBytes), so that a name that is not UTF-8 can be put back.
Fallible<QString> moveToTrash(const RemovalTarget& target,
                              const FreedesktopTrash::Locations& locations = FreedesktopTrash::Locations::current());

// Deletes the item for good: a file or link is unlinked, a folder removed with
// everything in it (never following a link inside it). When the root is a trash's
// "files" folder and the item one of its entries, its ".trashinfo" file goes too (what it
// recorded of the bytes counted as lying in the Trash is returned where the target
// `readsTrashedBytes`); when the target recorded that info file, it must still be the one
// recorded. An item that is no longer there, also one that goes while it is deleted
// (another program empties the Trash meanwhile), fails as Gone.
// Returns what was removed; when part of a folder could not be removed, the error (what
// could go is gone).
Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget& target);

// Puts an item moved to the Trash (now at `location`) back where `target` was: only when
// what lies at `location` is still the item (device, inode and birth time), never over an
// item that took its name meanwhile, through the folders from the target's root without
// following a link. Its info file goes.
Fallible<> putBack(const QString& location, const RemovalTarget& target);

// Reads the regular file that `place` names, each folder from its root down and the file
// itself opened without following a link (its identity is not checked): a link on the way
// fails as Replaced, a file of another kind in place of a folder on the way as NotAFolder,
// a missing item as Gone, anything but a regular file with EINVAL, a file larger than
// `maxBytes` with EFBIG.
Fallible<QByteArray> readFile(const RemovalTarget& place, qint64 maxBytes);

// True while the file is as its scan read it: reached from its root without following a
// link, a regular file with the recorded identity, size, modification and change times.
bool staysAsScanned(const KeptFile& file);

// The failure of a move refused because no kept copy is left (LastCopy).
Failure lastCopy(const RemovalTarget& target);

// The sentence for a failure of a move or delete of the item shown as `name`:
// "“name” changed since it was scanned, so it was left in place.", the read-only volume
// text, or the system's own text.
QString failureSentence(const QString& name, const Failure& failure);

} // namespace SafeRemoval

// The removal step as a service, so that cores can be run against a fake.
class SafeRemoving {
public:
    virtual ~SafeRemoving() = default;
    virtual Fallible<QString> moveToTrash(const RemovalTarget& target) = 0;
    virtual Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget& target) = 0;
    // Puts an item this remover moved to the Trash (now at `location`) back where `target`
    // was: SafeRemoval::putBack unless a remover keeps its own Trash.
    virtual Fallible<> putBack(const QString& location, const RemovalTarget& target);

    // Moves the item to the Trash, as moveToTrash() does, only while each list of `keep`
    // holds a file that is still as its scan read it (SafeRemoval::staysAsScanned): checked
    // before the move and again after it. When a list has none left after the move (one
    // went or changed meanwhile), the item is put back and the move fails. Fails with
    // SafeRemoval::LastCopy when the item stays in place.
    Fallible<QString> moveToTrashKeeping(const RemovalTarget& target, const QList<QList<KeptFile>>& keep);
};

// The production SafeRemoving, over the user's own Trash.
class SystemSafeRemover final : public SafeRemoving {
public:
    // One for the whole program; it holds no state and lasts until the program ends.
    static SystemSafeRemover& shared();
    Fallible<QString> moveToTrash(const RemovalTarget& target) override;
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget& target) override;
};
