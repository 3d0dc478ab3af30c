#pragma once

#include "platform/DirWalker.h"
#include "platform/PageRegions.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

// The size tree of one scanned folder, kept compactly so that a scope of millions of
// entries fits: one fixed-size record per entry and every name's bytes, both in fixed
// blocks, and the children of each folder as a run of indexes in one array. Nothing here
// is a QObject or a QString per entry; the disk core turns the entries of an opened
// folder into FileNodes when the user opens it.
//
// Per entry: a 48-byte record, 4 bytes of child index and the name's bytes. The walk's
// threads fill blocks of their own, so what they write is never moved; the few places a
// thread leaves unused at the end of its last block hold no entry.
//
// Sizes are allocated bytes. A file adds its own size (a further hard link to a file
// already counted adds 0); a folder's size is the sum of its children's sizes, without
// the folder's own blocks (those are summed apart in `folderBlockBytes`). A link is an
// entry of its own size and is never followed.
//
// Reading and the one change (remove) are guarded by one lock, so the tree can be read
// on a worker thread while the main thread takes a removed item out of it.
class DiskTree {
public:
    enum class Kind : quint8 { File, Folder, Link, Other };
    static constexpr quint32 kNone = 0xffffffffu;

    struct Node {
        quint64 size = 0;
        quint64 inode = 0;
        qint64 stamp = 0;   // the identity's birth time (change time with ChangeStamp)
        quint32 mode = 0;   // st_mode as the walk read it
        quint32 parent = kNone;
        quint32 nameOffset = 0;
        quint32 firstChild = 0;  // into the child index
        quint32 childCount = 0;
        quint16 nameLength = 0;
        Kind kind = Kind::File;
        quint8 flags = 0;
    };
    enum Flag : quint8 {
        Unreadable = 1,  // the folder could not be read, wholly or in part
        Unlisted = 2,    // the folder's entries were never read: it has no children to show
        Removed = 4,     // moved to the Trash since the scan
        InexactName = 8, // the name's bytes could not be read back exactly (not UTF-8)
        ChangeStamp = 16, // the file system keeps no birth time: `stamp` is the change time
    };

    // How a child is handed out: plain values, read under the lock.
    struct Child {
        quint32 index = kNone;
        QByteArray name;
        Kind kind = Kind::File;
        quint64 size = 0;
        bool listed = false;  // a folder whose entries were read
    };

    DiskTree() = default;
    DiskTree(const DiskTree&) = delete;
    DiskTree& operator=(const DiskTree&) = delete;

    // The folder the tree was made from, as given, and its device.
    const QString& rootPath() const { return m_rootPath; }
    quint64 device() const { return m_device; }
    quint32 root() const { return m_root; }
    qsizetype nodeCount() const { return m_count; }

    // Figures of the walk.
    quint64 files() const { return m_files; }
    quint64 folders() const { return m_folders; }
    quint64 unreadableFolders() const { return m_unreadable; }
    // The folders' own allocated bytes, which a folder's size leaves out; a disk-usage tool
    // counts them, so total() + folderBlockBytes() is what `du -s` reports.
    quint64 folderBlockBytes() const { return m_folderBlockBytes; }
    quint64 total() const;
    bool wasCancelled() const { return m_cancelled; }

    // The name shown for the root: the last component of the path, or the path itself
    // when that is empty ("/" is named "/").
    QString rootName() const;

    Node node(quint32 index) const;
    // The entry's identity as the walk read it (device, inode and birth time), which its
    // removal checks.
    FileIdentity identity(quint32 index) const;
    QByteArray name(quint32 index) const;
    bool isListed(quint32 index) const;
    // The children of a folder in listing order, without removed ones; empty for a file
    // or a folder never listed.
    QList<Child> children(quint32 index) const;
    // The names from below the root down to the entry, joined by '/'; empty for the root.
    QByteArray relativePath(quint32 index) const;
    // The indexes from the root down to the entry, both included.
    QList<quint32> trail(quint32 index) const;
    // True when every name from the root down to the entry is its exact bytes on disk, so
    // that the entry can be reached again by its relative path.
    bool hasExactPath(quint32 index) const;
    // True when `index` is `ancestor` or lies below it.
    bool isWithin(quint32 index, quint32 ancestor) const;

    // The `count` largest entries that are not folders, largest first; equal sizes in the
    // order of a depth-first walk in listing order. Removed entries are left out.
    QList<quint32> largestFiles(int count) const;

    // Takes an entry out of the tree: it and everything below it are marked removed and
    // its size is subtracted from every folder above it. Returns the size removed; 0 when
    // it was removed already (or is the root, which cannot be removed).
    quint64 remove(quint32 index);

    // Approximate memory held, in bytes.
    quint64 memoryBytes() const;

private:
    friend class DiskTreeBuilder;

    // Values in blocks of 2^Bits, reached by index, in page regions of their own (a large
    // tree's on huge pages).
    template <typename T, unsigned Bits>
    class Blocks {
        static_assert(std::is_trivially_destructible_v<T>);

    public:
        static constexpr quint32 kSize = 1u << Bits;
        T& operator[](quint32 index) { return m_blocks[index >> Bits][index & (kSize - 1)]; }
        const T& operator[](quint32 index) const { return m_blocks[index >> Bits][index & (kSize - 1)]; }
        // Places in all blocks, used or not.
        quint32 places() const { return quint32(m_blocks.size()) << Bits; }
        // A new block and the index of its first place, every place value-initialised.
        std::pair<T*, quint32> add()
        {
            T* block = static_cast<T*>(m_memory.allocate(kSize * sizeof(T)));
            // The memory comes zero-filled, which is what a plain value starts as.
            if constexpr (!std::is_trivially_default_constructible_v<T>)
                std::uninitialized_value_construct_n(block, kSize);
            m_blocks.push_back(block);
            return {block, quint32(m_blocks.size() - 1) << Bits};
        }
        // The memory the blocks are held in: whole regions, the unused end of the last included.
        quint64 bytes() const { return m_memory.bytes(); }

    private:
        PageRegions m_memory;
        std::vector<T*> m_blocks;
    };
    static constexpr unsigned kNodeBlockBits = 12;  // 4,096 entries (192 KiB) a block
    static constexpr unsigned kNameBlockBits = 16;  // 64 KiB of name bytes a block

    // The entry at the index; throws std::out_of_range past the last place.
    const Node& nodeAt(quint32 index) const;
    QByteArray nameOf(const Node& node) const;

    mutable std::mutex m_lock;
    QString m_rootPath;
    quint64 m_device = 0;
    quint32 m_root = kNone;
    Blocks<Node, kNodeBlockBits> m_nodes;
    qsizetype m_count = 0;  // entries held
    std::vector<quint32> m_childIndex;
    Blocks<char, kNameBlockBits> m_names;
    quint64 m_files = 0;
    quint64 m_folders = 0;
    quint64 m_unreadable = 0;
    quint64 m_folderBlockBytes = 0;
    bool m_cancelled = false;
};

// What a running walk has counted so far, read from any thread.
struct DiskScanProgress {
    std::atomic<quint64> entries{0};
    std::atomic<quint64> bytes{0};
    std::atomic<bool> cancelled{false};
};

// Turns one folder of the file system into a DiskTree with a parallel DirWalker walk that
// never follows a link, never leaves the folder's device and counts hard links once.
namespace DiskAnalyzer {

struct Options {
    // Entries whose names begin with "." are left out (and never walked) unless this is set;
    // the folder given as the root is walked whatever its name.
    bool includeHidden = false;
    int threads = 0;  // as DirWalker::Options::threads: 0 is one per core
};

// The tree of the folder at `path`. An empty or relative path, a path that cannot be read
// or one that names something other than a folder gives a root of size 0 that was never
// listed. A cancelled walk (progress->cancelled) gives what was read so far, marked so.
std::shared_ptr<DiskTree> scan(const QString& path, const Options& options = {},
                               DiskScanProgress* progress = nullptr);

} // namespace DiskAnalyzer
