#pragma once

#include "shared/CleanupItem.h"
#include "shared/ProtectedPathsNotice.h"
#include "shared/RemovedItems.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <initializer_list>
#include <iterator>
#include <utility>

// The items of a cleanup category, in the order they were added.
//
// A full scan lists every file of a category as an item: hundreds of thousands of them
// in a large cache. A file a walk met is kept compact: one small record with its size,
// identity and type, its name as bytes in a shared pool, and its folder's names kept
// once for all the files of the folder; its id comes from its block's and its number.
// Its item (the path as text, the removal part) is made when it is read, so holding a
// category costs about fifty bytes per file, not the several hundred of a whole item,
// and building one costs no allocation per file. Any other item is kept as it is.
//
// Reading gives items by value: `for (const CleanupItem& item : items)` makes each one
// in turn. Copies share their storage until one of them changes, and appending items
// shares theirs: merging the lists of a walk's threads copies no file.
class CleanupItems {
public:
    CleanupItems() = default;
    CleanupItems(std::initializer_list<CleanupItem> items);
    CleanupItems(const QList<CleanupItem>& items);  // NOLINT: a list of items is items

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // The item at `index` (0 <= index < size()).
    CleanupItem at(qsizetype index) const;
    // The plain sum of the items' sizes.
    quint64 totalSize() const;

    void append(const CleanupItem& item);
    void append(const QList<CleanupItem>& items);
    void append(const CleanupItems& items);

    // A file a walk met: `root` is the walk's root as bytes (without trailing slashes),
    // `path` the file's path bytes as the walk built them, `mode` its st_mode. The item
    // reads as one with a fresh id, the path as text, the size, and one removal part,
    // exactly what RemovalTarget::fromWalk gives for the same arguments. A path that
    // does not lie below the root is kept as a whole item with that (invalid) target.
    void appendWalked(const QByteArray& root, QByteArrayView path, const FileIdentity& identity, quint32 mode,
                      quint64 size);

    QList<CleanupItem> toList() const;

    // Drops every item the removal covers and, with `shrink`, lowers the size of each item
    // that held removed files by the bytes that left it; true when anything changed. The
    // items keep their compact form: the files of a folder the removal neither covers nor
    // reaches into are passed over without being read. The dropped items' numbers go, so
    // the ids of the walked items that follow them change.
    bool forgetRemoved(const RemovedItems& removed, bool shrink);
    // Drops every item the protected paths keep from a removal (ProtectedCover::keeps): one
    // that is protected, and one that holds a protected path (a package or folder taken
    // whole); true when any went. The items keep their compact form, as above.
    bool forgetKept(const ProtectedCover& cover);

    // Equal when every item is.
    bool operator==(const CleanupItems& other) const;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = CleanupItem;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = CleanupItem;

        const_iterator() = default;
        const_iterator(const CleanupItems* items, qsizetype index) : m_items(items), m_index(index) {}
        CleanupItem operator*() const { return m_items->at(m_index); }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const CleanupItems* m_items = nullptr;
        qsizetype m_index = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    // forgetRemoved(), and with `holders` also every item that holds a removed path.
    bool drop(const RemovedItems& removed, bool shrink, bool holders);

    // The files one walk of one root met on one device, or items kept whole (a null root).
    struct Block {
        // A folder below the root, its names ending in "/" (empty: the root itself).
        struct Folder {
            quint32 names = 0;  // offset in `names`
            quint32 length = 0;
        };
        struct Walked {
            quint64 size = 0;
            quint64 inode = 0;
            qint64 stamp = 0;
            quint32 name = 0;    // offset of its name in `names`
            quint32 folder = 0;  // index in `folders`
            quint16 length = 0;  // of its name
            quint16 kind = 0;
            FileIdentity::Stamp stampKind = FileIdentity::Stamp::None;
        };
        QByteArray root;
        quint64 device = 0;
        // The walked files' ids: `ids` with the file's index in the block in its last
        // four bytes. `ids` is random, so no two ids of any blocks meet.
        QUuid ids;
        QList<Walked> walked;
        // The files of one folder follow one another: each folder's names are kept once.
        QList<Folder> folders;
        QByteArray names;
        QList<CleanupItem> whole;

        qsizetype size() const { return root.isNull() ? whole.size() : walked.size(); }
    };

    Block& newBlock(const QByteArray& root);
    // The block the next walked file goes to, with room for `bytes` more names.
    Block& walkedBlock(const QByteArray& root, quint64 device, qsizetype bytes);
    // The block holding the item at `index`, and the item's index in it.
    std::pair<const Block*, qsizetype> find(qsizetype index) const;

    QList<Block> m_blocks;
    QList<qsizetype> m_starts;  // the index of each block's first item
    qsizetype m_size = 0;
};
