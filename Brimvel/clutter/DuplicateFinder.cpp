#include "clutter/DuplicateFinder.h"

#include "platform/FileIdentity.h"
#include "platform/PathRoots.h"
#include "platform/SafeFile.h"
#include "platform/WorkPool.h"
#include "shared/FileHasher.h"
#include "shared/Sha256.h"
#include "shared/TextOrder.h"

#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kProgressEvery = 25;
// A batch holds whole candidate sets until it has this many files per thread.
constexpr int kBatchPerThread = 16;
// Hashing threads at most. Reading from the page cache and hashing stop scaling well
// before all cores are busy: past four threads the scan ends little sooner, while the
// processor time it takes (what the user pays) keeps rising.
constexpr int kMostHashingThreads = 4;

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

// Files compared side by side at most; a larger set is digested file by file.
constexpr qsizetype kMostCompared = 64;
// The pieces of all files compared at once fit in this much (a core's second-level cache
// holds it, so each piece is still there when it is compared and hashed) ...
constexpr qint64 kCompareBudget = 512 * 1024;
// ... each piece between these sizes: larger pieces mean fewer reads.
constexpr qint64 kLargestPiece = 128 * 1024;
constexpr qint64 kSmallestPiece = 16 * 1024;
// The head the quick digest covered, and the tail compared before the whole content.
constexpr qint64 kHeadBytes = 64 * 1024;
constexpr qint64 kTail = 64 * 1024;

qint64 pieceSize(size_t files)
{
    const qint64 share = kCompareBudget / qint64(std::max<size_t>(files, 1));
    return std::clamp<qint64>(share & ~qint64(4095), kSmallestPiece, kLargestPiece);
}

// A buffer of this thread, kept between calls (grown when a call needs more).
char* scratchBuffer(qint64 bytes)
{
    thread_local std::unique_ptr<char[]> buffer;
    thread_local qint64 capacity = 0;
    if (capacity < bytes) {
        buffer.reset(new char[size_t(bytes)]);
        capacity = bytes;
    }
    return buffer.get();
}

// One open file of a comparison and the piece of it read last (`got` bytes, -1 after
// a read error).
struct Member {
    int position;
    SafeFile file;
    char* piece = nullptr;
    qint64 got = 0;
};

// Files equal so far (indexes into the members, in input order) and the digest of the
// first one's bytes so far.
struct Part {
    std::vector<size_t> members;
    Sha256 digest;
};

// The members split by a key, each run of at least two in input order.
template <typename KeyOf>
std::vector<std::vector<size_t>> splitBy(const std::vector<Member>& members, const std::vector<size_t>& part, KeyOf keyOf)
{
    std::vector<std::vector<size_t>> runs;
    for (const size_t m : part) {
        const auto key = keyOf(members[m]);
        auto run = std::find_if(runs.begin(), runs.end(), [&](const std::vector<size_t>& r) { return keyOf(members[r.front()]) == key; });
        if (run == runs.end())
            runs.push_back({m});
        else
            run->push_back(m);
    }
    std::erase_if(runs, [](const std::vector<size_t>& r) { return r.size() < 2; });
    return runs;
}

// The members split by the piece each read last; a member whose read failed leaves.
std::vector<std::vector<size_t>> splitByPiece(const std::vector<Member>& members, const std::vector<size_t>& part)
{
    std::vector<size_t> readable;
    readable.reserve(part.size());
    for (const size_t m : part) {
        if (members[m].got >= 0)
            readable.push_back(m);
    }
    return splitBy(members, readable, [](const Member& member) { return QByteArrayView(member.piece, member.got); });
}

// A set read to its end: the files that did not change while they were read stay.
void finish(const std::vector<Member>& members, const QStringList& paths, Part part,
            QList<DuplicateFinder::Identical>& result)
{
    DuplicateFinder::Identical identical;
    for (const size_t m : part.members) {
        const Member& member = members[m];
        if (member.file.isUnchanged() && member.file.isAt(paths.at(member.position)))
            identical.positions.append(member.position);
    }
    if (identical.positions.size() < 2)
        return;
    // The digest covers the bytes every file of the set gave, so it stands even when the
    // first file is one that changed.
    identical.digest = part.digest.finishHex();
    result.append(std::move(identical));
}

// Too many files to hold open together: each digested in full, the digests decide.
QList<DuplicateFinder::Identical> digestEach(const QStringList& paths, const std::function<bool()>& isCancelled)
{
    OrderedBuckets<QString> byDigest;
    for (int i = 0; i < int(paths.size()); ++i) {
        if (isCancelled && isCancelled())
            return {};
        if (const std::optional<QString> digest = FileHasher::fullDigest(paths.at(i), isCancelled))
            byDigest.add(*digest, i);
        else if (isCancelled && isCancelled())
            return {};
    }
    QList<DuplicateFinder::Identical> result;
    for (const QString& digest : std::as_const(byDigest.keys)) {
        const QList<int>& positions = byDigest.members.value(digest);
        if (positions.size() >= 2)
            result.append({positions, digest});
    }
    return result;
}

} // namespace

DuplicateFinder::DuplicateFinder()
    : downloadsPath(PathRoots::current().inHome(u"Downloads")),
      identity(&DuplicateFinder::fileIdentity),
      isSymbolicLink(&DuplicateFinder::pathIsSymbolicLink),
      headDigest([](const QString& path) { return FileHasher::quickHeadDigest(path); }),
      fullDigest([](const QString& path, const std::function<bool()>& cancelled) {
          return FileHasher::fullDigest(path, cancelled);
      }),
      sameContent(&DuplicateFinder::compareContent),
      threads(std::clamp(QThread::idealThreadCount(), 1, kMostHashingThreads))
{
}

QList<DuplicateGroup> DuplicateFinder::groups(const QList<ClutterItem>& items, const Cancelled& isCancelled,
                                              const Progress& progress) const
{
    // 1. Length buckets: identical content has one length whatever room each copy takes.
    OrderedBuckets<quint64> lengths;
    for (int i = 0; i < int(items.size()); ++i) {
        const ClutterItem& item = items.at(i);
        if (item.isDirectory || item.bytes == 0 || item.length == 0)
            continue;
        if (isSymbolicLink && isSymbolicLink(item.path))
            continue;
        lengths.add(item.length, i);
    }

    // 2. One path per file: later hard links to a file already in the bucket drop out.
    QList<QList<int>> candidates;
    for (const quint64 length : std::as_const(lengths.keys)) {
        const QList<int>& bucket = lengths.members.value(length);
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
            // One head set per task: its files compared byte for byte, the digest of each
            // set of equal files (the group's id) made in the same pass.
            std::vector<QList<DuplicateGroup>> made(size_t(headSets.size()));
            const std::function<bool()> cancelTest = stopNow;
            parallelFor(int(headSets.size()), workers, [&](int h) {
                if (stopNow())
                    return;
                const QList<int>& set = headSets.at(h);
                QStringList paths;
                for (const int position : set)
                    paths.append(items.at(flat.at(position)).path);
                for (const Identical& equal : sameContent(paths, cancelTest)) {
                    if (stopNow())
                        return;
                    if (equal.positions.size() < 2)
                        continue;
                    QList<ClutterItem> copies;
                    for (const int member : equal.positions)
                        copies.append(items.at(flat.at(set.at(member))));
                    made[size_t(h)].append(group(QString::number(copies.first().length) + u':' + equal.digest, copies,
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
                const QString id = QString::number(copies.first().length) + u':' + digest;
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
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        const quint64 fa = a.freeableBytes();
        const quint64 fb = b.freeableBytes();
        if (fa != fb)
            return fa > fb;
        return TextOrder::lessThan(a.name(), b.name());
    });
    return groups;
}

QList<DuplicateFinder::Identical> DuplicateFinder::compareContent(const QStringList& paths,
                                                                  const std::function<bool()>& isCancelled)
{
    if (paths.size() > kMostCompared)
        return digestEach(paths, isCancelled);

    std::vector<Member> members;
    members.reserve(size_t(paths.size()));
    for (int i = 0; i < int(paths.size()); ++i) {
        if (std::optional<SafeFile> file = SafeFile::forReadingRegularFileAtPath(paths.at(i)))
            members.push_back(Member{i, std::move(*file)});
    }
    if (members.size() < 2)
        return {};

    // Every file gets a piece of one buffer of this thread; together they stay in cache.
    const qint64 piece = pieceSize(members.size());
    char* scratch = scratchBuffer(piece * qint64(members.size()));
    for (size_t m = 0; m < members.size(); ++m)
        members[m].piece = scratch + qint64(m) * piece;

    // Equal sizes first (the file may have changed since the scan), then equal tails.
    std::vector<Part> parts;
    {
        std::vector<size_t> all(members.size());
        for (size_t m = 0; m < members.size(); ++m)
            all[m] = m;
        for (std::vector<size_t>& sameSize : splitBy(members, all, [](const Member& member) { return member.file.size(); }))
            parts.push_back(Part{std::move(sameSize), Sha256()});
    }
    const qint64 tail = std::min(piece, kTail);
    std::vector<Part> byTail;
    for (Part& part : parts) {
        const qint64 size = members[part.members.front()].file.size();
        if (size <= kHeadBytes + tail) {
            byTail.push_back(std::move(part));
            continue;
        }
        for (const size_t m : part.members)
            members[m].got = members[m].file.fillAt(members[m].piece, tail, size - tail);
        for (std::vector<size_t>& equal : splitByPiece(members, part.members))
            byTail.push_back(Part{std::move(equal), Sha256()});
    }
    parts = std::move(byTail);
    for (const Part& part : parts) {
        for (const size_t m : part.members)
            members[m].file.adviseSequential();
    }

    // Side by side from the start, one piece of every file a round; the first file of
    // each set feeds the set's digest.
    QList<Identical> result;
    while (!parts.empty()) {
        if (isCancelled && isCancelled())
            return {};
        std::vector<Part> next;
        for (Part& part : parts) {
            for (const size_t m : part.members)
                members[m].got = members[m].file.fill(members[m].piece, piece);
            std::vector<std::vector<size_t>> split = splitByPiece(members, part.members);
            for (size_t s = 0; s < split.size(); ++s) {
                // The bytes so far were the same for every part of the split.
                Part equal{std::move(split[s]), s + 1 == split.size() ? std::move(part.digest) : Sha256(part.digest)};
                const Member& first = members[equal.members.front()];
                equal.digest.update(QByteArrayView(first.piece, first.got));
                if (first.got < piece)
                    finish(members, paths, std::move(equal), result);
                else
                    next.push_back(std::move(equal));
            }
        }
        parts = std::move(next);
    }
    std::sort(result.begin(), result.end(),
              [](const Identical& a, const Identical& b) { return a.positions.first() < b.positions.first(); });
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
