/*
 * Scans a folder into a compact tree of sizes and answers questions about it. DiskAnalyzer::scan
 * runs a DiskTreeBuilder, whose walking threads write entries into blocks of their own, each entry
 * knowing just its parent. Once the walk is over, join() derives the child runs from those parent
 * links and adds the sizes up into the folders. The builder works without m_lock, because nobody
 * else holds the tree yet; afterwards the queries that read entries take it, climbing by parent or
 * descending by child run, and remove() is the one change made.
 */
#include "disk/DiskTree.h"

#include <algorithm>
#include <queue>
#include <stdexcept>
#include <string>

// Call it with m_lock held: it does not lock, and the mutex is not recursive. The check covers
// places, not entries, so an unused place at the end of a block passes and reads as a default
// Node.
const DiskTree::Node& DiskTree::nodeAt(quint32 index) const
{
    if (index >= m_nodes.places())
        throw std::out_of_range("DiskTree: no entry at this index");
    return m_nodes[index];
}

QByteArray DiskTree::nameOf(const Node& node) const
{
    // The root is given no name, and a tree of just a root has no name block at all, so taking the
    // address of its first byte would index an empty table.
    return node.nameLength == 0 ? QByteArray() : QByteArray(&m_names[node.nameOffset], node.nameLength);
}

quint64 DiskTree::total() const
{
    // remove() changes the root's size, so even this single number is read under the lock.
    std::lock_guard guard(m_lock);
    return m_root == kNone ? 0 : m_nodes[m_root].size;
}

QString DiskTree::rootName() const
{
    QString trimmed = m_rootPath;
    // Trailing slashes go first, so "/data/photos//" gives "photos"; stopping at one character
    // keeps "/" from becoming empty.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    const QString last = (slash < 0 || trimmed.size() == 1) ? trimmed : trimmed.mid(slash + 1);
    return last.isEmpty() ? m_rootPath : last;
}

DiskTree::Node DiskTree::node(quint32 index) const
{
    std::lock_guard guard(m_lock);
    return nodeAt(index);
}

FileIdentity DiskTree::identity(quint32 index) const
{
    std::lock_guard guard(m_lock);
    const Node& node = nodeAt(index);
    return FileIdentity{m_device, node.inode, node.stamp,
                        (node.flags & ChangeStamp) ? FileIdentity::Stamp::Change : FileIdentity::Stamp::Birth};
}

QByteArray DiskTree::name(quint32 index) const
{
    std::lock_guard guard(m_lock);
    return nameOf(nodeAt(index));
}

bool DiskTree::isListed(quint32 index) const
{
    std::lock_guard guard(m_lock);
    const Node& node = nodeAt(index);
    // Unreadable alone does not count here: a folder that was read in part keeps its children and
    // is still listed.
    return node.kind == Kind::Folder && !(node.flags & Unlisted);
}

QList<DiskTree::Child> DiskTree::children(quint32 index) const
{
    std::lock_guard guard(m_lock);
    QList<Child> children;
    const Node& folder = nodeAt(index);
    if (folder.kind != Kind::Folder || (folder.flags & Unlisted))
        return children;
    // childCount still includes removed children, because remove() only flags them and leaves the
    // run as it is; this reserves an upper limit.
    children.reserve(folder.childCount);
    for (quint32 i = 0; i < folder.childCount; ++i) {
        const quint32 childIndex = m_childIndex[folder.firstChild + i];
        const Node& child = m_nodes[childIndex];
        if (child.flags & Removed)
            continue;
        children.append(Child{childIndex, nameOf(child), child.kind,
                              child.size, child.kind == Kind::Folder && !(child.flags & Unlisted)});
    }
    return children;
}

QByteArray DiskTree::relativePath(quint32 index) const
{
    std::lock_guard guard(m_lock);
    QList<quint32> chain;
    // Climbs from the entry and prepends, so the chain ends up top down. The root is left out, as
    // the path is relative to it.
    for (quint32 at = index; at != kNone && at != m_root; at = nodeAt(at).parent)
        chain.prepend(at);
    QByteArray path;
    for (quint32 at : chain) {
        if (!path.isEmpty())
            path.append('/');
        const Node& node = m_nodes[at];
        path.append(nameOf(node));
    }
    return path;
}

QList<quint32> DiskTree::trail(quint32 index) const
{
    std::lock_guard guard(m_lock);
    QList<quint32> chain;
    for (quint32 at = index; at != kNone; at = nodeAt(at).parent)
        chain.prepend(at);
    return chain;
}

bool DiskTree::hasExactPath(quint32 index) const
{
    std::lock_guard guard(m_lock);
    for (quint32 at = index; at != kNone; at = nodeAt(at).parent) {
        if (m_nodes[at].flags & InexactName)
            return false;
    }
    return true;
}

bool DiskTree::isWithin(quint32 index, quint32 ancestor) const
{
    std::lock_guard guard(m_lock);
    // Climbing the parent links takes one step per level, whereas searching down from the ancestor
    // could visit its whole subtree.
    for (quint32 at = index; at != kNone; at = nodeAt(at).parent) {
        if (at == ancestor)
            return true;
    }
    return false;
}

QList<quint32> DiskTree::largestFiles(int count) const
{
    std::lock_guard guard(m_lock);
    QList<quint32> result;
    if (count <= 0 || m_root == kNone)
        return result;

    struct Candidate {
        quint64 size;
        quint64 order;
        quint32 index;
    };
    // The heap's top is the weakest candidate: the smallest, and of equal sizes the latest.
    const auto weaker = [](const Candidate& a, const Candidate& b) {
        // True when a ranks ahead of b. A priority_queue keeps at its top the element that every
        // other ranks ahead of, hence the weakest. With count 2 and sizes 5, 9, 7, the heap holds
        // 5 and 9, then 7 beats the top 5 and replaces it, leaving 9 and 7.
        return a.size != b.size ? a.size > b.size : a.order < b.order;
    };
    std::priority_queue<Candidate, std::vector<Candidate>, decltype(weaker)> best(weaker);

    quint64 order = 0;
    std::vector<quint32> stack{m_root};
    while (!stack.empty()) {
        const quint32 at = stack.back();
        stack.pop_back();
        const Node& node = m_nodes[at];
        // Skipping a removed folder skips all below it, since remove() flags the whole subtree.
        if (node.flags & Removed)
            continue;
        if (node.kind != Kind::Folder) {
            // The running number breaks ties: a later file of equal size never displaces an
            // earlier one.
            const Candidate candidate{node.size, order++, at};
            if (best.size() < size_t(count)) {
                best.push(candidate);
            } else if (weaker(candidate, best.top())) {
                best.pop();
                best.push(candidate);
            }
            continue;
        }
        // Pushed last to first, so that the stack hands the first child back first and the
        // numbering follows listing order.
        for (quint32 i = node.childCount; i > 0; --i)
            stack.push_back(m_childIndex[node.firstChild + i - 1]);
    }
    std::vector<Candidate> sorted;
    while (!best.empty()) {
        sorted.push_back(best.top());
        best.pop();
    }
    // The heap empties weakest first.
    std::reverse(sorted.begin(), sorted.end());
    for (const Candidate& candidate : sorted)
        result.append(candidate.index);
    return result;
}

quint64 DiskTree::remove(quint32 index)
{
    std::lock_guard guard(m_lock);
    // An index out of range returns 0 here instead of throwing as nodeAt() does.
    if (index >= m_nodes.places() || index == m_root || (m_nodes[index].flags & Removed))
        return 0;
    // This size already lacks whatever was removed below earlier. If a folder of 100 lost a file
    // of 30, it now holds 70, and only 70 is taken from the folders above, which gave up the 30 at
    // that time.
    const quint64 size = m_nodes[index].size;
    std::vector<quint32> stack{index};
    while (!stack.empty()) {
        const quint32 at = stack.back();
        stack.pop_back();
        Node& node = m_nodes[at];
        node.flags |= Removed;
        for (quint32 i = 0; i < node.childCount; ++i)
            stack.push_back(m_childIndex[node.firstChild + i]);
    }
    // An entry not yet removed has no removed folder above it, so every ancestor here still counts
    // this size. The minimum keeps the unsigned subtraction from wrapping.
    for (quint32 at = m_nodes[index].parent; at != kNone; at = m_nodes[at].parent)
        m_nodes[at].size -= std::min(size, m_nodes[at].size);
    return size;
}

quint64 DiskTree::memoryBytes() const
{
    std::lock_guard guard(m_lock);
    // Capacity, not size, is what the vector really occupies.
    return m_nodes.bytes() + quint64(m_childIndex.capacity() * sizeof(quint32)) + m_names.bytes();
}

// Builds a DiskTree from a parallel walk. Each walking thread appends its entries to a
// part of its own (entries and name bytes); each folder is tagged with its id, which its
// entries carry from the walk, whichever thread reads them. The parts are joined at the
// end.
class DiskTreeBuilder {
public:
    using Node = DiskTree::Node;
    static constexpr quint32 kNodeBlock = decltype(DiskTree::m_nodes)::kSize;
    static constexpr quint32 kNameBlock = decltype(DiskTree::m_names)::kSize;

    // What one walking thread fills: its current blocks of entries and of names.
    struct alignas(64) Part {
        // Points at the first place of the current block, while next and end are indexes across
        // the whole tree. They start equal, so the first call of place() fetches a block.
        Node* nodes = nullptr;
        quint32 next = 0;  // the index of the next free place
        quint32 end = 0;   // past the block's last place
        char* names = nullptr;
        quint32 nameNext = 0;
        quint32 nameEnd = 0;
        quint64 count = 0;
        quint64 files = 0;
        quint64 folders = 0;
        quint64 folderBlocks = 0;
        quint64 unreported = 0;
        quint64 unreportedBytes = 0;
    };

    // The counter is raised before it is read, so walk ids start at 1 and a thread's initial 0
    // matches no walk.
    DiskTreeBuilder(const DiskAnalyzer::Options& options, DiskScanProgress* progress)
        : m_options(options), m_progress(progress), m_walkID(++s_walks)
    {
    }

    std::shared_ptr<DiskTree> build(const QString& path)
    {
        auto tree = std::make_shared<DiskTree>();
        tree->m_rootPath = path;
        if (path.isEmpty() || !path.startsWith(u'/'))
            return unlistedRoot(tree);

        DirWalker::Options walk;
        walk.sameDevice = true;
        walk.countHardLinksOnce = true;
        walk.threads = m_options.threads;
        if (m_progress) {
            DiskScanProgress* progress = m_progress;
            // Relaxed order is enough: the flag only asks the walk to stop, and no other data is
            // read on the strength of it.
            walk.isCancelled = [progress] { return progress->cancelled.load(std::memory_order_relaxed); };
        }
        // visit() and place() write through this pointer, so it must be set before the walk
        // starts.
        m_tree = tree.get();
        const DirWalker::Summary summary = DirWalker::walkItems(
            path, [this](DirWalker::Item& item) { return visit(item); }, walk,
            [this](const DirWalker::FolderError& error) { folderError(error); });
        // The root stays kNone when its attributes could not be read or it was never visited. The
        // first tree may hold blocks by now, so a fresh one takes its place.
        if (summary.outcome == DirWalker::Outcome::RootUnreadable || tree->m_root == DiskTree::kNone) {
            tree = std::make_shared<DiskTree>();
            tree->m_rootPath = path;
            return unlistedRoot(tree);
        }
        tree->m_cancelled = summary.outcome == DirWalker::Outcome::Cancelled;
        // join() reads the parts and errors without their mutexes, so it has to come after the
        // walk has returned.
        join(*tree);
        return tree;
    }

private:
    static std::shared_ptr<DiskTree> unlistedRoot(std::shared_ptr<DiskTree> tree)
    {
        Node& root = tree->m_nodes.add().first[0];
        root.kind = DiskTree::Kind::Folder;
        root.flags = DiskTree::Unlisted;
        tree->m_root = 0;
        tree->m_count = 1;
        return tree;
    }

    Part& part()
    {
        // Each thread remembers its Part together with the walk it belongs to. A thread that
        // serves a later walk sees a different id and gets a new Part, instead of following a
        // pointer into a builder that is gone. The Parts are held by unique_ptr, so their
        // addresses hold while m_parts grows.
        thread_local quint64 t_walk = 0;
        thread_local Part* t_part = nullptr;
        if (t_walk == m_walkID)
            return *t_part;
        std::lock_guard guard(m_partsMutex);
        m_parts.push_back(std::make_unique<Part>());
        t_walk = m_walkID;
        t_part = m_parts.back().get();
        return *t_part;
    }

    // A free place of the thread's own block (a new block when it is full): its index.
    quint32 place(Part& mine, Node*& node)
    {
        // The lock is taken once per block, not per entry. It is needed because add() grows the
        // block table shared by all threads; for the same reason a walking thread writes through
        // its block pointer and does not index m_nodes.
        if (mine.next == mine.end) {
            std::lock_guard guard(m_partsMutex);
            const auto [block, first] = m_tree->m_nodes.add();
            mine.nodes = block;
            mine.next = first;
            mine.end = first + kNodeBlock;
        }
        // For a block starting at 8,192, index 8,195 is its place 3.
        node = &mine.nodes[mine.next % kNodeBlock];
        ++mine.count;
        return mine.next++;
    }

    // Puts the name's bytes in the thread's block of names; a name that is not UTF-8 goes
    // in as its text shows it (with replacement characters) and is marked inexact.
    void putName(Part& mine, QByteArrayView name, Node& node)
    {
        // Declared out here because name may become a view of its bytes, which must last until
        // they are copied below.
        QByteArray shown;
        // Pure ASCII is valid UTF-8 as it stands, so such names skip the conversion there and
        // back.
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; });
        if (!ascii) {
            shown = QString::fromUtf8(name).toUtf8();
            if (shown != name)
                node.flags |= DiskTree::InexactName;
            name = shown;
        }
        // The cap fits the 16-bit nameLength and is also below the 65,536 bytes of a block, so a
        // fresh block has room for the name.
        const quint32 length = quint32(std::min<qsizetype>(name.size(), 0xffff));
        // A name is never split over two blocks, since nameOf() reads it as one run: with 10 bytes
        // left, a name of 12 starts a new block and the 10 stay unused.
        if (mine.nameEnd - mine.nameNext < length) {
            std::lock_guard guard(m_partsMutex);
            const auto [block, first] = m_tree->m_names.add();
            mine.names = block;
            mine.nameNext = first;
            mine.nameEnd = first + kNameBlock;
        }
        std::copy_n(name.data(), length, mine.names + mine.nameNext % kNameBlock);
        node.nameOffset = mine.nameNext;
        node.nameLength = quint16(length);
        mine.nameNext += length;
    }

    static DiskTree::Kind kindOf(DirWalker::Type type)
    {
        switch (type) {
        case DirWalker::Type::File:
            return DiskTree::Kind::File;
        case DirWalker::Type::Directory:
            return DiskTree::Kind::Folder;
        case DirWalker::Type::Symlink:
            return DiskTree::Kind::Link;
        case DirWalker::Type::Other:
            break;
        }
        return DiskTree::Kind::Other;
    }

    DirWalker::Action visit(DirWalker::Item& item)
    {
        // A walk that keeps to one device has read every entry's attributes already.
        const DirWalker::Attributes* attributes = item.attributes();
        // Without attributes the entry is left out of the tree. If it is the root, m_root stays
        // kNone and build() returns an unlisted root.
        if (!attributes)
            return DirWalker::Action::SkipChildren;
        const DiskTree::Kind kind = kindOf(item.type());
        const QByteArrayView name = item.name();
        // Decided before a place is taken, so hidden entries are in no count or size; skipping the
        // children keeps a hidden folder's contents out as well.
        if (item.depth() > 0 && !m_options.includeHidden && name.startsWith('.'))
            return kind == DiskTree::Kind::Folder ? DirWalker::Action::SkipChildren : DirWalker::Action::Continue;

        Part& mine = part();
        Node* node = nullptr;
        const quint32 index = place(mine, node);
        node->inode = attributes->identity.inode;
        node->stamp = attributes->identity.stamp;
        node->mode = attributes->mode;
        node->kind = kind;
        if (attributes->identity.stampKind == FileIdentity::Stamp::Change)
            node->flags |= DiskTree::ChangeStamp;

        if (item.depth() == 0) {
            // Set before any entry below it is met, on the thread that reads it.
            m_tree->m_root = index;
            m_tree->m_device = attributes->identity.device;
            node->kind = DiskTree::Kind::Folder;
            // A root that is a file or a link is recorded as a folder that was never listed, with
            // size 0.
            if (kind != DiskTree::Kind::Folder) {
                node->flags |= DiskTree::Unlisted;
                return DirWalker::Action::SkipChildren;
            }
            mine.folderBlocks += attributes->allocatedBytes;
            ++mine.folders;
            item.setTag(index);
            return DirWalker::Action::Continue;
        }

        // The parent's tag is its index, set when it was visited. Only this upward link is stored
        // during the walk; raising the parent's childCount here would write to an entry that
        // another thread may own.
        node->parent = quint32(item.parentTag());
        putName(mine, name, *node);
        if (kind == DiskTree::Kind::Folder) {
            ++mine.folders;
            mine.folderBlocks += attributes->allocatedBytes;
            item.setTag(index);
        } else {
            if (kind == DiskTree::Kind::File)
                ++mine.files;
            // Folders keep size 0 until join() adds up what they contain.
            node->size = attributes->countedBytes();
            mine.unreportedBytes += node->size;
        }
        // Reporting in batches keeps the threads off the shared counters. A thread that meets
        // 1,300 entries below the root reports 1,024 and keeps 276 to itself, so final figures
        // come from the tree.
        if (m_progress && ++mine.unreported >= 512) {
            m_progress->entries.fetch_add(mine.unreported, std::memory_order_relaxed);
            m_progress->bytes.fetch_add(mine.unreportedBytes, std::memory_order_relaxed);
            mine.unreported = 0;
            mine.unreportedBytes = 0;
        }
        return DirWalker::Action::Continue;
    }

    // The folder's index is its tag: every folder the walk reads was tagged when it was met.
    void folderError(const DirWalker::FolderError& error)
    {
        std::lock_guard guard(m_errorsMutex);
        // Only noted here; join() sets the flag, as m_nodes must not be indexed while other
        // threads may be adding blocks.
        m_errors.push_back(quint32(error.tag));
    }

    void join(DiskTree& tree)
    {
        for (const std::unique_ptr<Part>& part : m_parts) {
            tree.m_count += qsizetype(part->count);
            tree.m_files += part->files;
            tree.m_folders += part->folders;
            tree.m_folderBlockBytes += part->folderBlocks;
        }
        for (const quint32 index : m_errors) {
            tree.m_nodes[index].flags |= DiskTree::Unreadable;
            ++tree.m_unreadable;
        }

        // Children: count, place the runs, fill them in index order (listing order). The
        // unused places have no parent and no children.
        auto& nodes = tree.m_nodes;
        const quint32 places = nodes.places();
        for (quint32 i = 0; i < places; ++i) {
            if (nodes[i].parent != DiskTree::kNone)
                ++nodes[nodes[i].parent].childCount;
        }
        // Running totals become the starts of the runs: folders with 2, 0 and 3 children start at
        // 0, 2 and 2, and next ends at 5, the length of the child index.
        quint32 next = 0;
        for (quint32 i = 0; i < places; ++i) {
            Node& node = nodes[i];
            node.firstChild = next;
            next += node.childCount;
            // Reset to serve as the fill position in the next pass, which brings it back to the
            // full count.
            node.childCount = 0;
        }
        tree.m_childIndex.resize(next);
        for (quint32 i = 0; i < places; ++i) {
            const quint32 parent = nodes[i].parent;
            if (parent != DiskTree::kNone) {
                Node& folder = nodes[parent];
                tree.m_childIndex[folder.firstChild + folder.childCount++] = i;
            }
        }
        // Needs the refilled counts: an unreadable folder without any child becomes unlisted,
        // while one with some children stays listed.
        for (quint32 i = 0; i < places; ++i) {
            Node& node = nodes[i];
            if ((node.flags & DiskTree::Unreadable) && node.childCount == 0)
                node.flags |= DiskTree::Unlisted;
        }

        // Folder sizes: every entry adds its size to its parent, deepest first.
        std::vector<quint32> order;
        order.reserve(size_t(tree.m_count));
        order.push_back(tree.m_root);
        // The vector doubles as the queue of a breadth-first walk, so each folder comes before its
        // children and the reverse order meets children first.
        for (size_t at = 0; at < order.size(); ++at) {
            const Node& node = nodes[order[at]];
            for (quint32 i = 0; i < node.childCount; ++i)
                order.push_back(tree.m_childIndex[node.firstChild + i]);
        }
        // Stops before position 0, the root, which has no parent to add to. With a file of 40 in a
        // subfolder and one of 10 beside it, the subfolder gets 40 before it is added, and the
        // root ends at 50.
        for (size_t at = order.size(); at > 1; --at) {
            const Node& node = nodes[order[at - 1]];
            nodes[node.parent].size += node.size;
        }
    }

    static inline std::atomic<quint64> s_walks{0};

    const DiskAnalyzer::Options m_options;
    DiskScanProgress* m_progress;
    const quint64 m_walkID;
    DiskTree* m_tree = nullptr;
    // Guards m_parts and, during the walk, the adding of blocks to the tree.
    std::mutex m_partsMutex;
    std::vector<std::unique_ptr<Part>> m_parts;
    std::mutex m_errorsMutex;
    std::vector<quint32> m_errors;
};

// Each scan gets a builder of its own, since parts, errors and the walk id belong to a single
// walk. The progress object must live until this returns.
std::shared_ptr<DiskTree> DiskAnalyzer::scan(const QString& path, const Options& options, DiskScanProgress* progress)
{
    DiskTreeBuilder builder(options, progress);
    return builder.build(path);
}
