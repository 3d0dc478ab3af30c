#include "clutter/DuplicateFinder.h"

#include "platform/FileIdentity.h"
#include "platform/PathRoots.h"
#include "platform/SafeFile.h"
#include "platform/WorkPool.h"
#include "shared/FileHasher.h"
#include "shared/TextOrder.h"

#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

constexpr int kProgressEvery = 25;
// A batch holds whole candidate sets until it has this many files per thread.
constexpr int kBatchPerThread = 16;

// Runs body(0) … body(count - 1) on up to `threads` threads (the calling one included).
// Runs body(i) for every i below count on the calling thread and on free threads of the
// shared pool, at most `threads` in all.
void parallelFor(int count, int threads, const std::function<void(int)>& body)
{
    const int helpers = std::min(threads, count) - 1;
    if (helpers <= 0) {
        for (int i = 0; i < count; ++i)
            body(i);
        return;
    }
    WorkPool::forEachPart(count, body, helpers);
}

// Lists keyed by a text, in the order each key first appeared.
template <typename Key>
struct OrderedBuckets {
    QList<Key> keys;
    QHash<Key, QList<int>> members;

    void add(const Key& key, int index)
    {
        auto found = members.find(key);
        if (found == members.end()) {
            keys.append(key);
            members.insert(key, {index});
        } else {
            found->append(index);
        }
    }
};

bool isInside(const QString& path, const QString& prefix)
{
    return path.startsWith(prefix);
}

} // namespace

DuplicateFinder::DuplicateFinder()
    : downloadsPath(PathRoots::current().inHome(u"Downloads")),
      identity(&DuplicateFinder::fileIdentity),
      isSymbolicLink(&DuplicateFinder::pathIsSymbolicLink),
      headDigest([](const QString& path) { return FileHasher::headDigest(path); }),
      fullDigest([](const QString& path, const std::function<bool()>& cancelled) {
          return FileHasher::fullDigest(path, cancelled);
      }),
      sameContent(&DuplicateFinder::compareContent),
      threads(std::clamp(QThread::idealThreadCount(), 1, 8))
{
}

QList<DuplicateGroup> DuplicateFinder::groups(const QList<ClutterItem>& items, const Cancelled& isCancelled,
                                              const Progress& progress) const
{
    // 1. Size buckets.
    OrderedBuckets<quint64> sizes;
    for (int i = 0; i < int(items.size()); ++i) {
        const ClutterItem& item = items.at(i);
        if (item.isDirectory || item.bytes == 0)
            continue;
        if (isSymbolicLink && isSymbolicLink(item.path))
            continue;
        sizes.add(item.bytes, i);
    }

    // 2. One path per file: later hard links to a file already in the bucket drop out.
    QList<QList<int>> candidates;
    for (const quint64 size : std::as_const(sizes.keys)) {
        const QList<int>& bucket = sizes.members.value(size);
        if (bucket.size() < 2)
            continue;
        QSet<QString> seen;
        QList<int> kept;
        for (const int index : bucket) {
            const std::optional<QString> id = identity ? identity(items.at(index).path) : std::nullopt;
            if (id) {
                if (seen.contains(*id))
                    continue;
                seen.insert(*id);
            }
            kept.append(index);
        }
        if (kept.size() >= 2)
            candidates.append(kept);
    }

    // 3. How many files are hashed.
    int total = 0;
    for (const QList<int>& set : std::as_const(candidates))
        total += int(set.size());

    const int workers = std::max(1, threads);
    std::atomic<bool> cancelled{false};
    std::mutex progressMutex;
    const auto stopNow = [&] {
        if (cancelled.load(std::memory_order_relaxed))
            return true;
        if (isCancelled && isCancelled()) {
            cancelled = true;
            return true;
        }
        return false;
    };

    // 4. Candidate sets in batches: head digests, then full digests of the files whose
    //    heads match another's. One set per batch on one thread; with more threads, sets
    //    are gathered until the batch gives every thread work.
    QList<DuplicateGroup> found;
    int visited = 0;
    qsizetype next = 0;
    while (next < candidates.size()) {
        if (stopNow())
            break;
        QList<QList<int>> batch;
        int batchFiles = 0;
        do {
            batch.append(candidates.at(next));
            batchFiles += int(candidates.at(next).size());
            ++next;
        } while (workers > 1 && next < candidates.size() && batchFiles < workers * kBatchPerThread);

        QList<int> flat;
        flat.reserve(batchFiles);
        for (const QList<int>& set : std::as_const(batch))
            flat.append(set);

        std::vector<std::optional<QString>> heads(size_t(flat.size()));
        parallelFor(int(flat.size()), workers, [&](int k) {
            if (stopNow())
                return;
            const int number = visited + k + 1;
            if (progress && (number % kProgressEvery == 0 || number == total)) {
                const std::lock_guard lock(progressMutex);
                progress(number, total);
            }
            heads[size_t(k)] = headDigest ? headDigest(items.at(flat.at(k)).path) : std::nullopt;
        });
        if (cancelled)
            break;
        visited += batchFiles;

        // Head sets of at least two files, set by set.
        QList<QList<int>> headSets;  // positions in `flat`
        int offset = 0;
        for (const QList<int>& set : std::as_const(batch)) {
            OrderedBuckets<QString> byHead;
            for (int j = 0; j < int(set.size()); ++j) {
                if (const std::optional<QString>& head = heads[size_t(offset + j)])
                    byHead.add(*head, offset + j);
            }
            for (const QString& key : std::as_const(byHead.keys)) {
                const QList<int>& members = byHead.members.value(key);
                if (members.size() >= 2)
                    headSets.append(members);
            }
            offset += int(set.size());
        }

        if (sameContent) {
            // One head set per task: its files compared byte for byte, one copy of each
            // set of equal files digested for the group's id.
            std::vector<QList<DuplicateGroup>> made(size_t(headSets.size()));
            const std::function<bool()> cancelTest = stopNow;
            parallelFor(int(headSets.size()), workers, [&](int h) {
                if (stopNow())
                    return;
                const QList<int>& set = headSets.at(h);
                QStringList paths;
                for (const int position : set)
                    paths.append(items.at(flat.at(position)).path);
                for (const QList<int>& equal : sameContent(paths, cancelTest)) {
                    if (stopNow() || equal.size() < 2)
                        return;
                    QList<ClutterItem> copies;
                    for (const int member : equal)
                        copies.append(items.at(flat.at(set.at(member))));
                    const std::optional<QString> digest =
                        fullDigest ? fullDigest(copies.first().path, cancelTest) : std::nullopt;
                    if (!digest)
                        continue;
                    made[size_t(h)].append(group(QString::number(copies.first().bytes) + u':' + *digest, copies,
                                                 downloadsPath));
                }
            });
            if (cancelled)
                break;
            for (const QList<DuplicateGroup>& groupsOfSet : made)
                found.append(groupsOfSet);
            continue;
        }

        QList<int> toRead;
        for (const QList<int>& set : std::as_const(headSets))
            toRead.append(set);
        std::vector<std::optional<QString>> fulls(size_t(flat.size()));
        const std::function<bool()> cancelTest = stopNow;
        parallelFor(int(toRead.size()), workers, [&](int k) {
            if (stopNow())
                return;
            const int position = toRead.at(k);
            fulls[size_t(position)] =
                fullDigest ? fullDigest(items.at(flat.at(position)).path, cancelTest) : std::nullopt;
        });
        if (cancelled)
            break;

        for (const QList<int>& set : std::as_const(headSets)) {
            OrderedBuckets<QString> byContent;
            for (const int position : set) {
                if (const std::optional<QString>& full = fulls[size_t(position)])
                    byContent.add(*full, position);
            }
            for (const QString& digest : std::as_const(byContent.keys)) {
                const QList<int>& members = byContent.members.value(digest);
                if (members.size() < 2)
                    continue;
                QList<ClutterItem> copies;
                for (const int position : members)
                    copies.append(items.at(flat.at(position)));
                const QString id = QString::number(copies.first().bytes) + u':' + digest;
                found.append(group(id, copies, downloadsPath));
            }
        }
    }

    // 5. In display order.
    return inDisplayOrder(found);
}

ClutterItem DuplicateFinder::keeper(const QList<ClutterItem>& copies, const QString& downloadsPath)
{
    const QString prefix = downloadsPath.endsWith(u'/') ? downloadsPath : downloadsPath + u'/';
    const auto better = [&prefix](const ClutterItem& candidate, const ClutterItem& best) {
        const bool candidateIn = isInside(candidate.path, prefix);
        const bool bestIn = isInside(best.path, prefix);
        if (candidateIn != bestIn)
            return !candidateIn;
        if (candidate.created != best.created)
            return candidate.created < best.created;
        const qsizetype candidateLength = TextOrder::characterCount(candidate.path);
        const qsizetype bestLength = TextOrder::characterCount(best.path);
        if (candidateLength != bestLength)
            return candidateLength < bestLength;
        return TextOrder::compare(candidate.path, best.path) < 0;
    };
    ClutterItem best = copies.first();
    for (qsizetype i = 1; i < copies.size(); ++i) {
        if (better(copies.at(i), best))
            best = copies.at(i);
    }
    return best;
}

DuplicateGroup DuplicateFinder::group(const QString& id, const QList<ClutterItem>& copies,
                                      const QString& downloadsPath)
{
    const ClutterItem kept = keeper(copies, downloadsPath);
    QList<ClutterItem> others;
    for (const ClutterItem& copy : copies) {
        if (!TextOrder::equal(copy.path, kept.path))
            others.append(copy);
    }
    std::stable_sort(others.begin(), others.end(),
                     [](const ClutterItem& a, const ClutterItem& b) { return TextOrder::lessThan(a.path, b.path); });
    DuplicateGroup result;
    result.id = id;
    result.bytes = kept.bytes;
    result.items.append(kept);
    result.items.append(others);
    result.keeperID = kept.path;
    return result;
}

QList<DuplicateGroup> DuplicateFinder::inDisplayOrder(QList<DuplicateGroup> groups)
{
    const auto freeable = [](const DuplicateGroup& group) {
        return group.items.isEmpty() ? quint64(0) : group.bytes * quint64(group.items.size() - 1);
    };
    std::stable_sort(groups.begin(), groups.end(), [&freeable](const DuplicateGroup& a, const DuplicateGroup& b) {
        const quint64 fa = freeable(a);
        const quint64 fb = freeable(b);
        if (fa != fb)
            return fa > fb;
        return TextOrder::lessThan(a.name(), b.name());
    });
    return groups;
}

QList<QList<int>> DuplicateFinder::compareContent(const QStringList& paths, const std::function<bool()>& isCancelled)
{
    struct Member {
        int index = 0;
        std::optional<SafeFile> file;
        QByteArray chunk;
        bool ended = false;
    };
    // Memory stays bounded however many files match: the chunk shrinks as they grow.
    const qint64 chunkSize = std::max<qint64>(64 * 1024, std::min<qint64>(1 << 20, (16 << 20) / std::max<qsizetype>(1, paths.size())));
    std::vector<Member> members;
    members.reserve(size_t(paths.size()));
    for (int i = 0; i < int(paths.size()); ++i) {
        Member member;
        member.index = i;
        member.file = SafeFile::forReadingRegularFileAtPath(paths.at(i));
        if (member.file) {
            member.file->adviseSequential();
            members.push_back(std::move(member));
        }
    }
    QList<QList<size_t>> sets;  // positions into `members`
    QList<size_t> all;
    for (size_t m = 0; m < members.size(); ++m)
        all.append(m);
    if (all.size() >= 2)
        sets.append(all);

    QList<QList<int>> result;
    while (!sets.isEmpty()) {
        if (isCancelled && isCancelled())
            return {};
        QList<QList<size_t>> next;
        for (const QList<size_t>& set : std::as_const(sets)) {
            QList<size_t> readable;
            for (const size_t m : set) {
                Member& member = members[m];
                member.chunk.resize(qsizetype(chunkSize));
                qint64 filled = 0;
                while (filled < chunkSize) {
                    const qint64 got = member.file->read(member.chunk.data() + filled, chunkSize - filled);
                    if (got < 0) {
                        filled = -1;
                        break;
                    }
                    if (got == 0)
                        break;
                    filled += got;
                }
                if (filled < 0)
                    continue;  // a read error: the file leaves every set
                member.chunk.truncate(qsizetype(filled));
                member.ended = filled < chunkSize;
                readable.append(m);
            }
            // Split by the chunk just read.
            QList<QList<size_t>> parts;
            for (const size_t m : std::as_const(readable)) {
                bool placed = false;
                for (QList<size_t>& part : parts) {
                    if (members[part.first()].chunk == members[m].chunk) {
                        part.append(m);
                        placed = true;
                        break;
                    }
                }
                if (!placed)
                    parts.append(QList<size_t>{m});
            }
            for (const QList<size_t>& part : std::as_const(parts)) {
                if (part.size() < 2)
                    continue;
                if (members[part.first()].ended) {
                    QList<int> equal;
                    for (const size_t m : part)
                        equal.append(members[m].index);
                    result.append(equal);
                } else {
                    next.append(part);
                }
            }
        }
        sets = std::move(next);
    }
    return result;
}

std::optional<QString> DuplicateFinder::fileIdentity(const QString& path)
{
    const std::optional<FileIdentity> id = FileIdentity::of(path);
    if (!id)
        return std::nullopt;
    return QString::number(id->device) + u':' + QString::number(id->inode);
}

bool DuplicateFinder::pathIsSymbolicLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}
