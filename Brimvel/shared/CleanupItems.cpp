#include "shared/CleanupItems.h"

#include <QFile>

#include <algorithm>

namespace {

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

CleanupItem CleanupItems::at(qsizetype index) const
{
    const auto [block, offset] = find(index);
    if (block->root.isNull())
        return block->whole.at(offset);
    const Block::Walked& file = block->walked.at(offset);
    const QByteArray relative(block->names.constData() + file.names, file.length);
    const bool fromTop = block->root == "/";
    QByteArray path;
    path.reserve((fromTop ? 0 : block->root.size()) + 1 + relative.size());
    if (!fromTop)
        path += block->root;
    path += '/';
    path += relative;
    RemovalParts parts;
    parts.reserve(1);
    parts.append(RemovalPart{RemovalTarget{block->root, relative, file.identity, file.kind, std::nullopt}, file.size});
    return CleanupItem{numbered(block->ids, offset), QFile::decodeName(path), file.size, std::move(parts)};
}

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
    lastBlock(QByteArray()).whole.append(item);
    ++m_size;
}

void CleanupItems::append(const QList<CleanupItem>& items)
{
    if (items.isEmpty())
        return;
    lastBlock(QByteArray()).whole.append(items);
    m_size += items.size();
}

void CleanupItems::append(const CleanupItems& items)
{
    for (const Block& block : items.m_blocks) {
        m_starts.append(m_size);
        m_blocks.append(block);
        m_size += block.size();
    }
}

void CleanupItems::appendWalked(const QByteArray& root, QByteArrayView path, const FileIdentity& identity,
                                quint32 mode, quint64 size)
{
    const QByteArrayView relative = RemovalTarget::relativeIn(root, path);
    if (relative.isEmpty()) {
        const QByteArray bytes = path.toByteArray();
        append(CleanupItem{QUuid::createUuid(), QFile::decodeName(bytes), size,
                           {RemovalPart{RemovalTarget::fromWalk(root, bytes, identity, mode), size}}});
        return;
    }
    Block& block = lastBlock(root);
    block.walked.append(Block::Walked{size, identity, RemovalTarget::kindOf(mode), quint32(relative.size()),
                                      block.names.size()});
    block.names.append(relative);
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

CleanupItems::Block& CleanupItems::lastBlock(const QByteArray& root)
{
    // A null root is a block of whole items; a walked block holds one root's files.
    if (m_blocks.isEmpty() || m_blocks.constLast().root.isNull() != root.isNull() || m_blocks.constLast().root != root) {
        m_starts.append(m_size);
        Block block;
        block.root = root;
        if (!root.isNull())
            block.ids = QUuid::createUuid();
        m_blocks.append(std::move(block));
    }
    return m_blocks.last();
}

std::pair<const CleanupItems::Block*, qsizetype> CleanupItems::find(qsizetype index) const
{
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), index);
    const auto block = qsizetype(after - m_starts.cbegin()) - 1;
    return {&m_blocks.at(block), index - m_starts.at(block)};
}
