/*
 * Keeps cleanup items in a sequence of blocks, each holding either whole items or compact records
 * of files under one root on one device. Appending extends the last block or opens a new one, and
 * reading finds the block and builds the item from its record. The two filters ask about a folder
 * once and build a file's path only where that answer is not enough. The block starts and the
 * total size must match the blocks, so appending extends them and filtering ends by recounting
 * them.
 */
#include "shared/CleanupItems.h"

#include <QFile>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

namespace {

// Where each block's items start in the whole list, and how many there are, after the
// blocks changed.
template <typename Blocks>
void recount(const Blocks& blocks, QList<qsizetype>& starts, qsizetype& size)
{
    // Blocks of 5, 0 and 4 items give the starts 0, 5, 5 and the size 9.
    starts.clear();
    size = 0;
    for (const auto& block : blocks) {
        starts.append(size);
        size += block.size();
    }
}

// Mixes the index into the last four bytes, lowest byte first: index 258 changes byte 4 by 2 and
// byte 5 by 1. Index 0 gives the block's own id, and different indexes in a block give different
// ids. The bytes that hold the id's version and variant are not touched.
QUuid numbered(const QUuid& ids, qsizetype index)
{
    QUuid id = ids;
    const auto number = quint32(index);
    for (int byte = 0; byte < 4; ++byte)
        id.data4[4 + byte] ^= uchar(number >> (8 * byte));
    return id;
}

} // namespace

CleanupItems::CleanupItems(std::initializer_list<CleanupItem> items)
{
    for (const CleanupItem& item : items)
        append(item);
}

CleanupItems::CleanupItems(const QList<CleanupItem>& items)
{
    append(items);
}

// Builds a walked file's item anew on each call, joining its folder's names and its own name into
// the path below the root. Changing the returned item does not change the list.
CleanupItem CleanupItems::at(qsizetype index) const
{
    const auto [block, offset] = find(index);
    if (block->root.isNull())
        return block->whole.at(offset);
    const Block::Walked& file = block->walked.at(offset);
    const Block::Folder& folder = block->folders.at(file.folder);
    QByteArray relative;
    relative.reserve(qsizetype(folder.length) + file.length);
    relative.append(block->names.constData() + folder.names, folder.length);
    relative.append(block->names.constData() + file.name, file.length);
    const FileIdentity identity{block->device, file.inode, file.stamp, file.stampKind};
    const RemovalTarget target{block->root, relative, identity, file.kind, std::nullopt};
    RemovalParts parts;
    parts.reserve(1);
    parts.append(RemovalPart{target, file.size});
    return CleanupItem{numbered(block->ids, offset), QFile::decodeName(target.pathBytes()), file.size, std::move(parts)};
}

// Sums the records directly, so no item or path is built. A block fills only one of its two lists,
// so running both loops counts nothing twice.
quint64 CleanupItems::totalSize() const
{
    quint64 total = 0;
    for (const Block& block : m_blocks) {
        for (const CleanupItem& item : block.whole)
            total += item.size;
        for (const Block::Walked& file : block.walked)
            total += file.size;
    }
    return total;
}

void CleanupItems::append(const CleanupItem& item)
{
    // A whole item joins the last block only if that one holds whole items too. Going back to an
    // earlier block would break the order of adding, so a whole item between two walked files
    // leads to three blocks.
    Block& block = m_blocks.isEmpty() || !m_blocks.constLast().root.isNull() ? newBlock(QByteArray()) : m_blocks.last();
    block.whole.append(item);
    ++m_size;
}

void CleanupItems::append(const QList<CleanupItem>& items)
{
    for (const CleanupItem& item : items)
        append(item);
}

void CleanupItems::append(const CleanupItems& items)
{
    // A copy of the list (which shares it), so that items may be this very list.
    const QList<Block> blocks = items.m_blocks;
    for (const Block& block : blocks) {
        // Incoming blocks keep their contents and ids; only their starts are new. With 10 items
        // here, blocks of 4 and 6 start at 10 and 14.
        m_starts.append(m_size);
        m_blocks.append(block);
        m_size += block.size();
    }
}

void CleanupItems::appendWalked(const QByteArray& root, QByteArrayView path, const FileIdentity& identity,
                                quint32 mode, quint64 size)
{
    const QByteArrayView relative = RemovalTarget::relativeIn(root, path);
    // "a/b/c.log" splits into the folder "a/b/" and the name "c.log". Without a slash the last
    // index is -1, so the folder is empty and means the root itself.
    const QByteArrayView folder = relative.first(relative.lastIndexOf('/') + 1);
    const QByteArrayView name = relative.sliced(folder.size());
    const quint32 kind = RemovalTarget::kindOf(mode);
    // A record has 16 bits each for the name's length and the kind. What does not fit, or has no
    // path below the root, becomes a whole item instead of being cut short.
    if (relative.isEmpty() || name.size() > 0xffff || kind > 0xffff) {
        const QByteArray bytes = path.toByteArray();
        append(CleanupItem{QUuid::createUuid(), QFile::decodeName(bytes), size,
                           {RemovalPart{RemovalTarget::fromWalk(root, bytes, identity, mode), size}}});
        return;
    }
    Block& block = walkedBlock(root, identity.device, relative.size());
    // Only the last folder is compared, which suffices while files of a folder arrive together. A
    // folder met again later gets a second entry, which costs space but reads the same.
    const auto sameFolder = [&block, folder] {
        const Block::Folder& last = block.folders.constLast();
        return QByteArrayView(block.names.constData() + last.names, last.length) == folder;
    };
    if (block.folders.isEmpty() || !sameFolder()) {
        // The offset is taken before the names are appended, so it points at their first byte; the
        // file's name below follows the same order.
        block.folders.append(Block::Folder{quint32(block.names.size()), quint32(folder.size())});
        block.names.append(folder);
    }
    block.walked.append(Block::Walked{size, identity.inode, identity.stamp, quint32(block.names.size()),
                                      quint32(block.folders.size() - 1), quint16(name.size()), quint16(kind),
                                      identity.stampKind});
    block.names.append(name);
    ++m_size;
}

QList<CleanupItem> CleanupItems::toList() const
{
    QList<CleanupItem> items;
    items.reserve(size());
    for (const CleanupItem& item : *this)
        items.append(item);
    return items;
}

bool CleanupItems::forgetRemoved(const RemovedItems& removed, bool shrink)
{
    return drop(removed, shrink, false);
}

bool CleanupItems::forgetKept(const ProtectedCover& cover)
{
    if (cover.isEmpty() || m_size == 0)
        return false;
    bool changed = false;
    for (Block& block : m_blocks) {
        if (block.root.isNull()) {
            // The removal stands before the "or" so that it runs for each whole block; the other
            // way round, an earlier change would skip it.
            changed = block.whole.removeIf([&cover](const CleanupItem& item) { return cover.keeps(item.path); }) > 0
                      || changed;
            continue;
        }
        // What the protected paths are to each folder is asked once, only the root resolved
        // (ProtectedCover::reachIn: the walk that met the folders followed no link); a
        // file is asked itself only in a folder that holds one, or when it is a link (which
        // the removal's test resolves whole).
        using Reach = ProtectedPathMatching::Reach;
        QList<std::optional<Reach>> reach(block.folders.size());
        const QByteArray rootSlash = block.root + '/';
        const QString rootSlashText = QFile::decodeName(rootSlash);
        const QString resolvedRoot = cover.resolvedFolder(rootSlashText.chopped(1));
        const qsizetype before = block.walked.size();
        // Only the records are filtered. The folders and the name pool stay as they are, so the
        // indexes and offsets in the remaining records still hold.
        block.walked.removeIf([&](const Block::Walked& file) {
            const Block::Folder& folder = block.folders.at(file.folder);
            const auto folderBytes = [&] {
                QByteArray bytes = rootSlash;
                bytes.append(block.names.constData() + folder.names, folder.length);
                return bytes;
            };
            std::optional<Reach>& folderReach = reach[file.folder];
            if (!folderReach) {
                // Dropping the last slash turns "/r/a/" into "/r/a", and "/r/" for the root's own
                // files into "/r".
                const QString path = QFile::decodeName(folderBytes().chopped(1));
                // The root itself, or a path whose decoded text does not begin with the root's,
                // has no part to pass on below the resolved root, so it is asked about in full.
                folderReach = folder.length > 0 && path.startsWith(rootSlashText)
                                  ? cover.reachIn(resolvedRoot, QStringView(path).sliced(rootSlashText.size()))
                                  : cover.reach(path);
            }
            // For an ordinary file the folder's answer decides: covered drops it, anything else
            // but holds leaves it in the list.
            if (*folderReach != Reach::holds && file.kind != S_IFLNK)
                return *folderReach == Reach::covered;
            QByteArray bytes = folderBytes();
            bytes.append(block.names.constData() + file.name, file.length);
            return cover.keeps(QFile::decodeName(bytes));
        });
        changed = block.walked.size() != before || changed;
    }
    if (!changed)
        return false;
    recount(m_blocks, m_starts, m_size);
    return true;
}

// Whole items are tested one by one, walked files by folder first. A block left empty stays in the
// list, which find() allows for.
bool CleanupItems::drop(const RemovedItems& removed, bool shrink, bool holders)
{
    if (removed.isEmpty() || m_size == 0)
        return false;
    // An item that holds a removed path, where such items go too.
    const auto holds = [&removed, holders](const QString& path) { return holders && removed.holdsRemoved(path); };
    bool changed = false;
    for (Block& block : m_blocks) {
        if (block.root.isNull()) {
            // The second function returns a reference to the size, so that it can be lowered in
            // place.
            changed = (shrink ? removed.dropAndShrink(block.whole, [](const CleanupItem& item) -> const QString& {
                                    return item.path;
                                }, [](CleanupItem& item) -> quint64& { return item.size; })
                              : removed.dropCovered(block.whole, [](const CleanupItem& item) -> const QString& {
                                    return item.path;
                                }))
                      || changed;
            if (holders)
                changed = block.whole.removeIf([&](const CleanupItem& item) { return holds(item.path); }) > 0 || changed;
            continue;
        }
        // Whether each folder is covered, or holds a removed item, is asked once.
        QList<qint8> reach(block.folders.size(), -1);  // -1 unknown, 0 untouched, 1 covered, 2 may hold
        const QByteArray rootSlash = block.root + '/';
        const qsizetype before = block.walked.size();
        block.walked.removeIf([&](const Block::Walked& file) {
            qint8& folderReach = reach[file.folder];
            if (folderReach < 0) {
                const Block::Folder& folder = block.folders.at(file.folder);
                QByteArray bytes = rootSlash;
                bytes.append(block.names.constData() + folder.names, folder.length);
                const QString path = QFile::decodeName(bytes.chopped(1));
                // Coverage is asked first, because a covered folder settles all its files at once;
                // only the answer 2 leads to a test of each file's own path.
                folderReach = removed.covers(path) ? 1 : removed.holdsRemoved(path) ? 2 : 0;
            }
            if (folderReach != 2)
                return folderReach == 1;
            const Block::Folder& folder = block.folders.at(file.folder);
            QByteArray bytes = rootSlash;
            bytes.append(block.names.constData() + folder.names, folder.length);
            bytes.append(block.names.constData() + file.name, file.length);
            const QString path = QFile::decodeName(bytes);
            return removed.covers(path) || holds(path);
        });
        changed = changed || block.walked.size() != before;
    }
    if (!changed)
        return false;
    recount(m_blocks, m_starts, m_size);
    return true;
}

// Compares the items as read, so how they are split into blocks does not matter. Ids count too:
// two lists built by separate walks of the same files differ.
bool CleanupItems::operator==(const CleanupItems& other) const
{
    if (size() != other.size())
        return false;
    for (qsizetype index = 0; index < size(); ++index) {
        if (at(index) != other.at(index))
            return false;
    }
    return true;
}

CleanupItems::Block& CleanupItems::newBlock(const QByteArray& root)
{
    // The new block starts at the current size; the caller adds the items and raises the size. The
    // returned reference holds only until the list of blocks changes again.
    m_starts.append(m_size);
    Block block;
    block.root = root;
    // Whole items bring their own ids, so only a block of walked files needs one to derive from.
    if (!root.isNull())
        block.ids = QUuid::createUuid();
    m_blocks.append(std::move(block));
    return m_blocks.last();
}

// Looks only at the last block, which keeps the order of adding. A change of root or device opens
// a new block, since the records themselves store neither.
CleanupItems::Block& CleanupItems::walkedBlock(const QByteArray& root, quint64 device, qsizetype bytes)
{
    if (!m_blocks.isEmpty()) {
        Block& last = m_blocks.last();
        // Offsets into the names are 32 bits, and so are the files' numbers in their ids.
        if (!last.root.isNull() && last.root == root && last.device == device
            && last.names.size() + bytes <= qsizetype(0xffffffff) && last.walked.size() < qsizetype(0xffffffff))
            return last;
    }
    Block& block = newBlock(root);
    block.device = device;
    return block;
}

std::pair<const CleanupItems::Block*, qsizetype> CleanupItems::find(qsizetype index) const
{
    // Takes the last block that starts at or before the index. With starts 0, 5, 9, index 6 gives
    // block 1 and offset 1. With starts 0, 0, 3, index 0 gives block 1, passing over the empty
    // block 0. The index must be in range, as it is not checked here.
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), index);
    const auto block = qsizetype(after - m_starts.cbegin()) - 1;
    return {&m_blocks.at(block), index - m_starts.at(block)};
}
