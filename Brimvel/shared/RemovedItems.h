#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>

// What one removal took away, as every room tests its own items against it: each path
// that left its place (moved to the Trash, deleted for good, or found already gone when
// the removal came to it) and the bytes that went with it. A path stands for everything
// inside it as well.
//
// Built once per removal; the tests are hash look-ups along a path's folders, so a room
// goes through a list of any length in one pass.
class RemovedItems {
public:
    struct Item {
        QString path;       // absolute
        quint64 bytes = 0;  // what left with it, as the removing room measured it; 0 when gone already

        bool operator==(const Item&) const = default;
    };

    RemovedItems() = default;
    // Trailing slashes are dropped, empty and relative paths ignored, and an item inside
    // another one of the list is counted within it only.
    explicit RemovedItems(const QList<Item>& items);

    bool isEmpty() const { return m_items.isEmpty(); }
    // The removed items, outermost only, in the order given.
    const QList<Item>& items() const { return m_items; }
    QStringList paths() const;

    // The path left with the removal: it is one of the items or lies inside one.
    bool covers(const QString& path) const;
    // The bytes the removal took from inside the folder at `path` (items strictly below
    // it); 0 when none, and for a path that was removed itself.
    quint64 bytesInside(const QString& path) const;
    // Some removed item lies below the folder at `path`: only then can an entry inside it
    // be covered without the folder itself being covered.
    bool holdsRemoved(const QString& path) const;

    // Drops, in one pass, every entry of the list whose path the removal covers; true
    // when any went.
    template <typename T, typename PathOf>
    bool dropCovered(QList<T>& list, PathOf pathOf) const
    {
        if (isEmpty())
            return false;
        return list.removeIf([&](const T& entry) { return covers(pathOf(entry)); }) > 0;
    }

    // Drops the covered entries, as dropCovered does, and lowers the size of each entry
    // that holds removed items by the bytes that left it (never below 0), in the same
    // pass. Call it once per removal: a second call lowers the sizes again.
    template <typename T, typename PathOf, typename SizeOf>
    bool dropAndShrink(QList<T>& list, PathOf pathOf, SizeOf sizeOf) const
    {
        if (isEmpty())
            return false;
        bool changed = dropCovered(list, pathOf);
        if (m_inside.isEmpty())
            return changed;
        for (T& entry : list) {
            if (const quint64 gone = bytesInside(pathOf(entry))) {
                quint64& size = sizeOf(entry);
                size -= std::min(size, gone);
                changed = true;
            }
        }
        return changed;
    }

    // This removal and `more` as one.
    RemovedItems joined(const RemovedItems& more) const;

    bool operator==(const RemovedItems& other) const { return m_items == other.m_items; }

private:
    QList<Item> m_items;
    QSet<QString> m_paths;
    QHash<QString, quint64> m_inside;  // folder -> the bytes removed from below it
    int m_shallowest = 0;              // the fewest folders any removed path has
};
Q_DECLARE_METATYPE(RemovedItems)

// The process's notice of removals. Every room that removes scanned items tells it what
// left; every room that lists items hears it and drops them from its lists and figures,
// so that no room goes on showing, counting or offering what another room removed.
// Main thread only: `tell` reaches every listener before it returns.
class RemovalNotice : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The application's notice; rooms take it unless given their own (tests).
    static RemovalNotice& shared();

    // Tells every listener; an empty removal tells nobody.
    void tell(const RemovedItems& removed);

signals:
    void itemsRemoved(const RemovedItems& removed);
};
