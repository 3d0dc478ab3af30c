#include "disk/DiskTree.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <queue>

quint64 DiskTree::total() const
{
    std::lock_guard guard(m_lock);
    return m_root == kNone ? 0 : m_nodes[m_root].size;
}

QString DiskTree::rootName() const
{
    QString trimmed = m_rootPath;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    const QString last = (slash < 0 || trimmed.size() == 1) ? trimmed : trimmed.mid(slash + 1);
    return last.isEmpty() ? m_rootPath : last;
}

DiskTree::Node DiskTree::node(quint32 index) const
{
    std::lock_guard guard(m_lock);
    return m_nodes.at(index);
}

FileIdentity DiskTree::identity(quint32 index) const
{
    std::lock_guard guard(m_lock);
    const Node& node = m_nodes.at(index);
    return FileIdentity{m_device, node.inode, node.stamp,
                        (node.flags & ChangeStamp) ? FileIdentity::Stamp::Change : FileIdentity::Stamp::Birth};
}

QByteArray DiskTree::name(quint32 index) const
{
    std::lock_guard guard(m_lock);
    const Node& node = m_nodes.at(index);
    return QByteArray(m_names.data() + node.nameOffset, node.nameLength);
}

bool DiskTree::isListed(quint32 index) const
{
    std::lock_guard guard(m_lock);
    const Node& node = m_nodes.at(index);
    return node.kind == Kind::Folder && !(node.flags & Unlisted);
}

QList<DiskTree::Child> DiskTree::children(quint32 index) const
{
    std::lock_guard guard(m_lock);
    QList<Child> children;
    const Node& folder = m_nodes.at(index);
    if (folder.kind != Kind::Folder || (folder.flags & Unlisted))
        return children;
    children.reserve(folder.childCount);
    for (quint32 i = 0; i < folder.childCount; ++i) {
        const quint32 childIndex = m_childIndex[folder.firstChild + i];
        const Node& child = m_nodes[childIndex];
        if (child.flags & Removed)
            continue;
        children.append(Child{childIndex, QByteArray(m_names.data() + child.nameOffset, child.nameLength), child.kind,
                              child.size, child.kind == Kind::Folder && !(child.flags & Unlisted)});
    }
    return children;
}

QByteArray DiskTree::relativePath(quint32 index) const
{
    std::lock_guard guard(m_lock);
    QList<quint32> chain;
    for (quint32 at = index; at != kNone && at != m_root; at = m_nodes.at(at).parent)
        chain.prepend(at);
    QByteArray path;
    for (quint32 at : chain) {
        if (!path.isEmpty())
            path.append('/');
        const Node& node = m_nodes[at];
        path.append(m_names.data() + node.nameOffset, node.nameLength);
    }
    return path;
}

QList<quint32> DiskTree::trail(quint32 index) const
{
    std::lock_guard guard(m_lock);
    QList<quint32> chain;
    for (quint32 at = index; at != kNone; at = m_nodes.at(at).parent)
        chain.prepend(at);
    return chain;
}

bool DiskTree::hasExactPath(quint32 index) const
{
    std::lock_guard guard(m_lock);
    for (quint32 at = index; at != kNone; at = m_nodes.at(at).parent) {
        if (m_nodes[at].flags & InexactName)
            return false;
    }
    return true;
}

bool DiskTree::isWithin(quint32 index, quint32 ancestor) const
{
    std::lock_guard guard(m_lock);
    for (quint32 at = index; at != kNone; at = m_nodes.at(at).parent) {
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
        return a.size != b.size ? a.size > b.size : a.order < b.order;
    };
    std::priority_queue<Candidate, std::vector<Candidate>, decltype(weaker)> best(weaker);

    quint64 order = 0;
    std::vector<quint32> stack{m_root};
    while (!stack.empty()) {
        const quint32 at = stack.back();
        stack.pop_back();
        const Node& node = m_nodes[at];
        if (node.flags & Removed)
            continue;
        if (node.kind != Kind::Folder) {
            const Candidate candidate{node.size, order++, at};
            if (best.size() < size_t(count)) {
                best.push(candidate);
            } else if (weaker(candidate, best.top())) {
                best.pop();
                best.push(candidate);
            }
            continue;
        }
        for (quint32 i = node.childCount; i > 0; --i)
            stack.push_back(m_childIndex[node.firstChild + i - 1]);
    }
    std::vector<Candidate> sorted;
    while (!best.empty()) {
        sorted.push_back(best.top());
        best.pop();
    }
    std::reverse(sorted.begin(), sorted.end());
    for (const Candidate& candidate : sorted)
        result.append(candidate.index);
    return result;
}

quint64 DiskTree::remove(quint32 index)
{
    std::lock_guard guard(m_lock);
    if (index >= m_nodes.size() || index == m_root || (m_nodes[index].flags & Removed))
        return 0;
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
    for (quint32 at = m_nodes[index].parent; at != kNone; at = m_nodes[at].parent)
        m_nodes[at].size -= std::min(size, m_nodes[at].size);
    return size;
}

quint64 DiskTree::memoryBytes() const
{
    std::lock_guard guard(m_lock);
    return quint64(m_nodes.capacity() * sizeof(Node) + m_childIndex.capacity() * sizeof(quint32)
                   + m_names.capacity());
}

// Builds a DiskTree from a parallel walk. Each walking thread appends its entries to a
// part of its own (entries and name bytes); a folder's entries are read by one thread in
// listing order, so a thread finds an entry's parent in its last-used slot nearly always,
// and in the shared table of folder paths otherwise. The parts are joined at the end.
class DiskTreeBuilder {
public:
    static constexpr quint64 kNoID = ~quint64(0);

    struct RawNode {
        quint64 size;
        quint64 inode;
        qint64 stamp;
        quint32 mode;
        quint64 parent;  // part << 32 | index in the part; kNoID for the root
        quint32 nameOffset;
        quint16 nameLength;
        DiskTree::Kind kind;
        quint8 flags;
    };

    struct alignas(64) Part {
        quint64 index = 0;
        std::vector<RawNode> nodes;
        std::string names;
        QString lastParent;
        quint64 lastParentID = kNoID;
        quint64 files = 0;
        quint64 folders = 0;
        quint64 folderBlocks = 0;
        quint64 unreported = 0;
        quint64 unreportedBytes = 0;
    };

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
            walk.isCancelled = [progress] { return progress->cancelled.load(std::memory_order_relaxed); };
        }
        const DirWalker::Summary summary = DirWalker::walk(
            path, [this](const DirWalker::Entry& entry) { return visit(entry); }, walk,
            [this](const DirWalker::FolderError& error) { folderError(error); });
        if (summary.outcome == DirWalker::Outcome::RootUnreadable || m_parts.empty())
            return unlistedRoot(tree);
        tree->m_cancelled = summary.outcome == DirWalker::Outcome::Cancelled;
        join(*tree);
        return tree;
    }

private:
    static std::shared_ptr<DiskTree> unlistedRoot(std::shared_ptr<DiskTree> tree)
    {
        DiskTree::Node root;
        root.kind = DiskTree::Kind::Folder;
        root.flags = DiskTree::Unlisted;
        tree->m_nodes.push_back(root);
        tree->m_root = 0;
        return tree;
    }

    Part& part()
    {
        thread_local quint64 t_walk = 0;
        thread_local Part* t_part = nullptr;
        if (t_walk == m_walkID)
            return *t_part;
        std::lock_guard guard(m_partsMutex);
        m_parts.push_back(std::make_unique<Part>());
        m_parts.back()->index = quint64(m_parts.size() - 1);
        t_walk = m_walkID;
        t_part = m_parts.back().get();
        return *t_part;
    }

    struct alignas(64) Shard {
        std::mutex mutex;
        QHash<QString, quint64> ids;
    };

    Shard& shardOf(const QString& path) { return m_shards[qHash(path) % m_shards.size()]; }

    void rememberFolder(const QString& path, quint64 id)
    {
        Shard& shard = shardOf(path);
        std::lock_guard guard(shard.mutex);
        shard.ids.insert(path, id);
    }

    quint64 folderID(const QString& path)
    {
        Shard& shard = shardOf(path);
        std::lock_guard guard(shard.mutex);
        return shard.ids.value(path, kNoID);
    }

    static void appendName(std::string& names, QStringView name)
    {
        bool ascii = true;
        for (QChar c : name) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            for (QChar c : name)
                names.push_back(char(c.unicode()));
        } else {
            const QByteArray bytes = name.toUtf8();
            names.append(bytes.constData(), size_t(bytes.size()));
        }
    }

    static DiskTree::Kind kindOf(const DirWalker::Entry& entry)
    {
        switch (entry.type) {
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

    DirWalker::Action visit(const DirWalker::Entry& entry)
    {
        Part& mine = part();
        const DiskTree::Kind kind = kindOf(entry);
        const quint64 id = (mine.index << 32) | quint64(mine.nodes.size());
        RawNode raw{0, entry.identity.inode, entry.identity.stamp, entry.mode, kNoID, 0, 0, kind,
                    entry.identity.stampKind == FileIdentity::Stamp::Change ? quint8(DiskTree::ChangeStamp) : quint8(0)};

        if (entry.depth == 0) {
            m_device = entry.identity.device;
            raw.kind = DiskTree::Kind::Folder;
            if (kind != DiskTree::Kind::Folder) {
                raw.flags |= DiskTree::Unlisted;
                mine.nodes.push_back(raw);
                return DirWalker::Action::SkipChildren;
            }
            mine.folderBlocks += entry.allocatedBytes;
            ++mine.folders;
            mine.nodes.push_back(raw);
            rememberFolder(entry.path, id);
            return DirWalker::Action::Continue;
        }

        const QStringView name = entry.name();
        if (!m_options.includeHidden && name.startsWith(u'.'))
            return kind == DiskTree::Kind::Folder ? DirWalker::Action::SkipChildren : DirWalker::Action::Continue;

        qsizetype parentLength = entry.path.size() - name.size() - 1;
        if (parentLength <= 0)
            parentLength = 1;  // an entry of "/"
        const QStringView parentPath = QStringView(entry.path).left(parentLength);
        if (mine.lastParentID == kNoID || mine.lastParent != parentPath) {
            mine.lastParent = parentPath.toString();
            mine.lastParentID = folderID(mine.lastParent);
        }
        if (mine.lastParentID == kNoID)
            return DirWalker::Action::SkipChildren;  // below a folder that was left out
        raw.parent = mine.lastParentID;
        raw.nameOffset = quint32(mine.names.size());
        appendName(mine.names, name);
        raw.nameLength = quint16(std::min<size_t>(mine.names.size() - raw.nameOffset, 0xffff));
        // A name that is not UTF-8 reaches us with replacement characters.
        if (name.contains(QChar::ReplacementCharacter))
            raw.flags |= DiskTree::InexactName;

        if (kind == DiskTree::Kind::Folder) {
            ++mine.folders;
            mine.folderBlocks += entry.allocatedBytes;
            mine.nodes.push_back(raw);
            rememberFolder(entry.path, id);
        } else {
            if (kind == DiskTree::Kind::File)
                ++mine.files;
            raw.size = entry.countedBytes();
            mine.unreportedBytes += raw.size;
            mine.nodes.push_back(raw);
        }
        if (m_progress && ++mine.unreported >= 512) {
            m_progress->entries.fetch_add(mine.unreported, std::memory_order_relaxed);
            m_progress->bytes.fetch_add(mine.unreportedBytes, std::memory_order_relaxed);
            mine.unreported = 0;
            mine.unreportedBytes = 0;
        }
        return DirWalker::Action::Continue;
    }

    void folderError(const DirWalker::FolderError& error)
    {
        const quint64 id = folderID(error.path);
        if (id == kNoID)
            return;
        std::lock_guard guard(m_errorsMutex);
        m_errors.push_back(id);
    }

    void join(DiskTree& tree)
    {
        std::vector<quint64> base(m_parts.size());
        std::vector<quint64> nameBase(m_parts.size());
        quint64 count = 0;
        quint64 nameBytes = 0;
        for (size_t p = 0; p < m_parts.size(); ++p) {
            base[p] = count;
            nameBase[p] = nameBytes;
            count += m_parts[p]->nodes.size();
            nameBytes += m_parts[p]->names.size();
        }
        const auto global = [&base](quint64 id) {
            return id == kNoID ? DiskTree::kNone : quint32(base[size_t(id >> 32)] + (id & 0xffffffffu));
        };

        tree.m_device = m_device;
        tree.m_nodes.resize(size_t(count));
        tree.m_names.reserve(size_t(nameBytes));
        for (size_t p = 0; p < m_parts.size(); ++p) {
            Part& part = *m_parts[p];
            tree.m_names.append(part.names);
            for (size_t i = 0; i < part.nodes.size(); ++i) {
                const RawNode& raw = part.nodes[i];
                DiskTree::Node& node = tree.m_nodes[size_t(base[p] + i)];
                node.size = raw.size;
                node.inode = raw.inode;
                node.stamp = raw.stamp;
                node.mode = raw.mode;
                node.parent = global(raw.parent);
                node.nameOffset = quint32(nameBase[p] + raw.nameOffset);
                node.nameLength = raw.nameLength;
                node.kind = raw.kind;
                node.flags = raw.flags;
                if (node.parent == DiskTree::kNone)
                    tree.m_root = quint32(base[p] + i);
            }
            tree.m_files += part.files;
            tree.m_folders += part.folders;
            tree.m_folderBlockBytes += part.folderBlocks;
            part.nodes = {};
            part.names = {};
        }
        for (quint64 id : m_errors) {
            tree.m_nodes[global(id)].flags |= DiskTree::Unreadable;
            ++tree.m_unreadable;
        }

        // Children: count, place the runs, fill them in index order (listing order).
        std::vector<DiskTree::Node>& nodes = tree.m_nodes;
        for (const DiskTree::Node& node : nodes) {
            if (node.parent != DiskTree::kNone)
                ++nodes[node.parent].childCount;
        }
        quint32 next = 0;
        for (DiskTree::Node& node : nodes) {
            node.firstChild = next;
            next += node.childCount;
            node.childCount = 0;
        }
        tree.m_childIndex.resize(next);
        for (quint32 i = 0; i < quint32(nodes.size()); ++i) {
            const quint32 parent = nodes[i].parent;
            if (parent != DiskTree::kNone) {
                DiskTree::Node& folder = nodes[parent];
                tree.m_childIndex[folder.firstChild + folder.childCount++] = i;
            }
        }
        for (DiskTree::Node& node : nodes) {
            if ((node.flags & DiskTree::Unreadable) && node.childCount == 0)
                node.flags |= DiskTree::Unlisted;
        }

        // Folder sizes: every entry adds its size to its parent, deepest first.
        std::vector<quint32> order;
        order.reserve(nodes.size());
        order.push_back(tree.m_root);
        for (size_t at = 0; at < order.size(); ++at) {
            const DiskTree::Node& node = nodes[order[at]];
            for (quint32 i = 0; i < node.childCount; ++i)
                order.push_back(tree.m_childIndex[node.firstChild + i]);
        }
        for (size_t at = order.size(); at > 1; --at) {
            const DiskTree::Node& node = nodes[order[at - 1]];
            nodes[node.parent].size += node.size;
        }
    }

    static inline std::atomic<quint64> s_walks{0};

    const DiskAnalyzer::Options m_options;
    DiskScanProgress* m_progress;
    const quint64 m_walkID;
    quint64 m_device = 0;
    std::mutex m_partsMutex;
    std::vector<std::unique_ptr<Part>> m_parts;
    std::array<Shard, 32> m_shards;
    std::mutex m_errorsMutex;
    std::vector<quint64> m_errors;
};

std::shared_ptr<DiskTree> DiskAnalyzer::scan(const QString& path, const Options& options, DiskScanProgress* progress)
{
    DiskTreeBuilder builder(options, progress);
    return builder.build(path);
}
