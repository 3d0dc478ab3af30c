#pragma once

#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

// The one tree walk every scanner uses (junk category sizes, build-artifact folders,
// large files, the disk size tree, the signature watcher's listings).
//
// What it guarantees:
// - It never follows a symbolic link. A link is reported as a link and never entered;
//   that holds for the root too (a root that is itself a link is reported, not walked).
//   Folders are opened relative to their parent with O_NOFOLLOW | O_DIRECTORY, and the
//   opened folder must be the one that was reported (same device and inode), so a
//   folder swapped for a link or another folder mid-walk is not entered.
// - Listing a folder leaves its access date as it was, where the system allows it (the
//   folder's owner, or root): the Apps room reads that date as an application's last use.
// - Sizes are allocated sizes (st_blocks × 512), as a disk-usage tool counts them;
//   the logical size (st_size) is reported too.
// - With `countHardLinksOnce` (the default) a file with several hard links is counted
//   once across the whole walk: its later links are reported with `repeatedLink` set,
//   and `countedBytes()` is 0 for them.
// - With `sameDevice` the walk stays on the root's device: items of another device
//   (mount points) are neither reported nor entered.
// - A folder that cannot be read is reported to the folder-error callback, so an
//   unreadable folder is told from an empty one. The folder itself was reported to the
//   visitor before its reading was tried.
// - It can be pruned (SkipChildren), stopped (Stop) and cancelled (`isCancelled`, asked
//   before each folder and every few hundred entries).
//
// Order and threads: with `threads == 1` the walk runs on the calling thread in
// depth-first pre-order: an entry is reported before the entries below it, and the
// entries of a folder in the order the file system lists them (not sorted). With
// several threads, subtrees are walked in parallel: a folder is still reported before
// its entries, but nothing else about the order holds, and the visitor and the error
// callback are called from several threads at once (they must be thread-safe). The
// calling thread takes part in the walk; the others are threads of the shared pool
// (WorkPool), taken only where one is free, so a walk started from a pool task never
// waits for a thread. The call returns when the walk is over.
namespace DirWalker {

enum class Type : quint8 { File, Directory, Symlink, Other };
enum class Action : quint8 { Continue, SkipChildren, Stop };
enum class Outcome : quint8 { Completed, Stopped, Cancelled, RootUnreadable };

// What one look-up of an entry reads.
struct Attributes {
    quint64 size = 0;           // logical size in bytes
    quint64 allocatedBytes = 0; // blocks on disk × 512
    FileIdentity identity;      // birth time included: what a removal checks the item against
    quint32 linkCount = 0;
    quint32 mode = 0;           // st_mode: type and permission bits
    qint64 modifiedMs = 0;      // UTC milliseconds since 1970
    qint64 accessedMs = 0;
    qint64 changedNs = 0;       // inode change, in nanoseconds: any write moves it, however soon
    qint64 bornMs = -1;         // creation, where the file system records it; else -1
    bool repeatedLink = false;  // a further hard link to a file already reported

    // The allocated size this entry adds to a total: 0 for a repeated hard link.
    quint64 countedBytes() const { return repeatedLink ? 0 : allocatedBytes; }

    bool operator==(const Attributes&) const = default;
};

// An entry as the walk reports it: where it is, and what its look-up read.
struct Entry : Attributes {
    QString path;               // root, or root + "/" + names
    // The same path as the file system's bytes. A name that is not valid UTF-8 shows
    // in `path` with replacement characters; these bytes still reach the item itself.
    QByteArray pathBytes;
    Type type = Type::Other;
    int depth = 0;              // 0 for the root

    // The last path component.
    QStringView name() const;
    bool isDirectory() const { return type == Type::Directory; }
    bool isFile() const { return type == Type::File; }
    bool isSymlink() const { return type == Type::Symlink; }

    bool operator==(const Entry&) const = default;
};

// A folder whose entries could not be read; `error` is the errno value.
struct FolderError {
    QString path;
    int depth = 0;
    int error = 0;
    quint64 tag = 0;  // in walkItems(): the tag the visitor gave the folder
    QString message() const;  // the system's text for `error`

    bool operator==(const FolderError&) const = default;
};

struct Options {
    bool sameDevice = false;
    bool countHardLinksOnce = true;
    int maxDepth = -1;  // deepest depth reported; the root is 0; negative: no limit
    int threads = 1;    // 1: on the calling thread, in order; 0: one per pool thread (at most 8)
    // Asked before each folder and every few hundred entries; with several threads it is
    // called from all of them, so it must be thread-safe (an atomic flag is).
    std::function<bool()> isCancelled;

    // The options of the fast helpers below: every core, hard links counted once.
    static Options parallel();
};

struct Summary {
    Outcome outcome = Outcome::Completed;
    quint64 entries = 0;            // entries reported to the visitor
    quint64 unreadableFolders = 0;  // folders reported to the error callback
    int rootError = 0;              // errno when the root could not be looked up

    bool operator==(const Summary&) const = default;
};

class Walk;

// An entry as walkItems() meets it: its path as the file system's bytes and its type as
// the folder's listing tells it, its attributes looked up only when asked for. A visitor
// that judges most entries by name alone (and skips them) costs no look-up for them.
// Valid during the visitor's call only.
class Item {
public:
    QByteArrayView path() const { return m_path; }  // root, or root + "/" + names
    QByteArrayView name() const { return m_path.sliced(m_nameStart); }  // the root: its path
    int depth() const { return m_depth; }
    // Where the entry stands in its folder's listing, from 0 ("." and ".." not counted).
    qint64 position() const { return m_position; }
    Type type() const { return m_type; }
    bool isDirectory() const { return m_type == Type::Directory; }
    bool isFile() const { return m_type == Type::File; }
    bool isSymlink() const { return m_type == Type::Symlink; }

    // The entry's attributes, looked up on the first call (relative to the open folder it
    // is in, a final link not followed); null when it cannot be looked up (it went away
    // since the folder was listed). With `countHardLinksOnce`, a file is marked a repeated
    // link when its attributes are read.
    const Attributes* attributes();

    // Tags tie an entry to what the visitor made of its folder: a folder the walk enters
    // hands the tag set here to each of its entries as their parent's tag (the root's
    // parent tag is 0). A folder whose reading fails gives its tag to the error callback.
    quint64 parentTag() const { return m_parentTag; }
    void setTag(quint64 tag) { m_tag = tag; }

private:
    friend class Walk;
    enum class Looked : quint8 { Not, Read, Failed };

    Walk* m_walk = nullptr;
    int m_folder = -1;               // the folder the entry is in, open (or AT_FDCWD)
    const char* m_lookup = nullptr;  // what to look up relative to it
    QByteArrayView m_path;
    qsizetype m_nameStart = 0;
    int m_depth = 0;
    qint64 m_position = 0;
    Type m_type = Type::Other;
    Looked m_looked = Looked::Not;
    int m_lookupError = 0;
    int* m_folderLookupError = nullptr;  // where the folder being read keeps a failed look-up
    quint64 m_parentTag = 0;
    quint64 m_tag = 0;
    Attributes m_attributes;
};

using Visitor = std::function<Action(const Entry&)>;
using ItemVisitor = std::function<Action(Item&)>;
using FolderErrorHandler = std::function<void(const FolderError&)>;

// Walks the tree at root (trailing slashes are dropped, so "dir-link/" is the link
// itself). A missing or unreadable root gives Outcome::RootUnreadable and no entry.
Summary walk(const QString& root, const Visitor& visit, const Options& options = {},
             const FolderErrorHandler& onFolderError = {});

// The same walk with the lighter visit: no path text per entry, and an entry's
// attributes looked up only when the visitor asks (with `sameDevice`, or where the listing
// does not tell an entry's type, they are read before the visit). A folder entered
// without its attributes asked for is opened as what the listing named: a folder, never
// through a link.
Summary walkItems(const QString& root, const ItemVisitor& visit, const Options& options = {},
                  const FolderErrorHandler& onFolderError = {});

struct Totals {
    quint64 allocatedBytes = 0;  // counted bytes of every entry, root included
    quint64 size = 0;            // logical sizes, repeated hard links left out
    quint64 files = 0;
    quint64 folders = 0;
    quint64 others = 0;          // links, devices, pipes, sockets
    quint64 unreadableFolders = 0;
    Outcome outcome = Outcome::Completed;
    int rootError = 0;
    bool operator==(const Totals&) const = default;
};

// The total allocated size of everything under root (what `du -s` reports),
// without building a path text per entry. Parallel by default.
Totals totalAllocatedBytes(const QString& root, const Options& options = Options::parallel());
// The same for a root given as the file system's bytes (a name that is not UTF-8).
Totals totalAllocatedBytes(const QByteArray& root, const Options& options = Options::parallel());

// Every entry under root, root included, in no particular order when parallel.
QList<Entry> listAll(const QString& root, const Options& options = Options::parallel(),
                 Summary* summary = nullptr);

} // namespace DirWalker
