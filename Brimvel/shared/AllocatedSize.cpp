#include "shared/AllocatedSize.h"

#include <QSet>
#include <QStringView>

#include <algorithm>
#include <barrier>
#include <thread>
#include <vector>

namespace AllocatedSize {

namespace {

// Below this many pairs everything runs on the calling thread.
constexpr qsizetype kParallelThreshold = 8192;
constexpr unsigned kMaxThreads = 8;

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
    const unsigned threads = pairs.size() < kParallelThreshold
                                 ? 1u
                                 : std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    std::vector<Key> keys(count);
    std::vector<quint64> totals(threads, 0);
    std::barrier lookedUp{std::ptrdiff_t(threads)};

    // Each thread first looks up one contiguous slice of the list (one lstat per pair),
    // then, once every slice is done, keeps the first occurrences of one shard of keys.
    const auto work = [&](unsigned part) {
        const size_t slice = (count + threads - 1) / threads;
        const size_t end = std::min(count, (part + 1) * slice);
        for (size_t i = part * slice; i < end; ++i) {
            Key& key = keys[i];
            key.identity = FileIdentity::of(pairs[qsizetype(i)].first);
            key.hash = key.identity ? qHash(*key.identity) : qHash(QStringView(pairs[qsizetype(i)].first));
        }
        lookedUp.arrive_and_wait();
        totals[part] = shardTotal(pairs, keys, part, threads);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned part = 1; part < threads; ++part)
        helpers.emplace_back(work, part);
    work(0);
    for (std::thread& helper : helpers)
        helper.join();

    quint64 total = 0;
    for (const quint64 part : totals)
        total += part;
    return total;
}

} // namespace AllocatedSize
