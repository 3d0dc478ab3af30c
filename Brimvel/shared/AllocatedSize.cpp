#include "shared/AllocatedSize.h"

#include "platform/WorkPool.h"

#include <QSet>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace AllocatedSize {

namespace {

// Below this many pairs everything runs on the calling thread.
constexpr qsizetype kParallelThreshold = 8192;
// Long lists are looked up in slices of this many pairs and then summed in this many
// shards of keys, on whichever pool threads are free.
constexpr size_t kSlice = 4096;
constexpr unsigned kShards = 8;

// What makes two pairs the same item: the file identity, or the path when the item
// could not be looked up; with the key's hash, computed once.
struct Key {
    std::optional<FileIdentity> identity;
    size_t hash = 0;
};

// The total of the first occurrence of every key whose hash falls in this shard. A key
// always falls in the same shard, so the shards' totals add up to the whole answer,
// and walking the list in order keeps "first occurrence" exact.
quint64 shardTotal(const QList<std::pair<QString, quint64>>& pairs, const std::vector<Key>& keys, unsigned shard,
                   unsigned shards)
{
    QSet<FileIdentity> files;
    QSet<QStringView> paths;
    quint64 total = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        const Key& key = keys[i];
        if (shards > 1 && (key.hash >> 7) % shards != shard)
            continue;
        if (key.identity) {
            if (files.contains(*key.identity))
                continue;
            files.insert(*key.identity);
        } else {
            const QStringView path = pairs[qsizetype(i)].first;
            if (paths.contains(path))
                continue;
            paths.insert(path);
        }
        total += pairs[qsizetype(i)].second;
    }
    return total;
}

} // namespace

std::optional<FileIdentity> fileID(const QString& path)
{
    return FileIdentity::of(path);
}

quint64 uniqueBytes(const QList<std::pair<QString, quint64>>& pairs)
{
    const size_t count = size_t(pairs.size());
    std::vector<Key> keys(count);
    const auto lookUp = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            Key& key = keys[i];
            key.identity = FileIdentity::of(pairs[qsizetype(i)].first);
            key.hash = key.identity ? qHash(*key.identity) : qHash(QStringView(pairs[qsizetype(i)].first));
        }
    };
    if (pairs.size() < kParallelThreshold) {
        lookUp(0, count);
        return shardTotal(pairs, keys, 0, 1);
    }

    // First every pair is looked up (one lstat each), slice by slice; once all are, each
    // shard of keys keeps its first occurrences.
    const int slices = int((count + kSlice - 1) / kSlice);
    WorkPool::forEachPart(slices, [&](int slice) {
        lookUp(size_t(slice) * kSlice, std::min(count, size_t(slice + 1) * kSlice));
    });
    std::vector<quint64> totals(kShards, 0);
    WorkPool::forEachPart(int(kShards), [&](int shard) {
        totals[size_t(shard)] = shardTotal(pairs, keys, unsigned(shard), kShards);
    });

    quint64 total = 0;
    for (const quint64 part : totals)
        total += part;
    return total;
}

QList<Sized> identified(const QList<std::pair<QString, quint64>>& pairs)
{
    QList<Sized> items;
    items.reserve(pairs.size());
    for (const auto& [path, bytes] : pairs)
        items.append({path, bytes, FileIdentity::of(path)});
    return items;
}

quint64 uniqueBytes(const QList<Sized>& items)
{
    QList<std::pair<QString, quint64>> pairs;
    pairs.reserve(items.size());
    std::vector<Key> keys(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Sized& item = items[i];
        pairs.append({item.path, item.bytes});
        Key& key = keys[size_t(i)];
        key.identity = item.identity;
        key.hash = key.identity ? qHash(*key.identity) : qHash(QStringView(item.path));
    }
    return shardTotal(pairs, keys, 0, 1);
}

} // namespace AllocatedSize
