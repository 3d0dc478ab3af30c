#include "shared/AllocatedSize.h"

#include <QSet>

#include <algorithm>
#include <thread>
#include <vector>

namespace AllocatedSize {

namespace {

// Below this many pairs the lookups run on the calling thread.
constexpr qsizetype kParallelThreshold = 4096;
constexpr unsigned kMaxThreads = 8;

std::vector<std::optional<FileIdentity>> lookUp(const QList<std::pair<QString, quint64>>& pairs)
{
    const size_t count = size_t(pairs.size());
    std::vector<std::optional<FileIdentity>> identities(count);
    const auto range = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            identities[i] = FileIdentity::of(pairs[qsizetype(i)].first);
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    if (pairs.size() < kParallelThreshold || threads == 1) {
        range(0, count);
        return identities;
    }
    // Contiguous slices, one per thread; the calling thread takes the first.
    const size_t slice = (count + threads - 1) / threads;
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads && t * slice < count; ++t)
        helpers.emplace_back(range, t * slice, std::min(count, (t + 1) * slice));
    range(0, std::min(count, slice));
    for (std::thread& helper : helpers)
        helper.join();
    return identities;
}

} // namespace

std::optional<FileIdentity> fileID(const QString& path)
{
    return FileIdentity::of(path);
}

quint64 uniqueBytes(const QList<std::pair<QString, quint64>>& pairs)
{
    const std::vector<std::optional<FileIdentity>> identities = lookUp(pairs);
    QSet<FileIdentity> seenFiles;
    seenFiles.reserve(pairs.size());
    QSet<QString> seenPaths;
    quint64 total = 0;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const std::optional<FileIdentity>& identity = identities[size_t(i)];
        bool first = false;
        if (identity) {
            const qsizetype before = seenFiles.size();
            seenFiles.insert(*identity);
            first = seenFiles.size() != before;
        } else {
            const qsizetype before = seenPaths.size();
            seenPaths.insert(pairs[i].first);
            first = seenPaths.size() != before;
        }
        if (first)
            total += pairs[i].second;
    }
    return total;
}

} // namespace AllocatedSize
