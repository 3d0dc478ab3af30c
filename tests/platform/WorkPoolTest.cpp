#include "platform/DirWalker.h"
#include "platform/WorkPool.h"
#include "shared/AllocatedSize.h"

#include "FixtureFiles.h"
#include "PoolHold.h"

#include <QFile>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Occupies every thread of the shared pool with `task`, started all at once (each task
// waits until all have started, so while they run the pool has no thread to spare).
// Returns false when they have not all finished within the time limit.
bool runOnEveryPoolThread(const std::function<void(int)>& task)
{
    QThreadPool& pool = WorkPool::shared();
    const int threads = pool.maxThreadCount();
    auto started = std::make_shared<QSemaphore>();
    auto go = std::make_shared<QSemaphore>();
    auto finished = std::make_shared<QSemaphore>();
    for (int i = 0; i < threads; ++i) {
        pool.start([=] {
            started->release();
            go->acquire();
            task(i);
            finished->release();
        });
    }
    if (!started->tryAcquire(threads, 10'000)) {
        go->release(threads);
        return false;
    }
    EXPECT_EQ(pool.activeThreadCount(), threads) << "the pool is saturated";
    go->release(threads);
    const bool done = finished->tryAcquire(threads, 60'000);
    pool.waitForDone();
    return done;
}

// A tree of 24 folders of 40 files in two levels, with a hard link and a symbolic link.
class WorkPoolTree : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path() + QStringLiteral("/root");
        for (int folder = 0; folder < 24; ++folder) {
            for (int file = 0; file < 40; ++file) {
                ASSERT_TRUE(FixtureFiles::write(
                    QStringLiteral("%1/g%2/d%3/f%4").arg(root).arg(folder % 4).arg(folder).arg(file),
                    qint64(file * 97 + folder)));
            }
        }
        ASSERT_TRUE(FixtureFiles::makeHardLink(root + QStringLiteral("/g0/d0/f1"), root + QStringLiteral("/g1/twin")));
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/g0"), root + QStringLiteral("/g2/link")));
    }

    // What a walk finds of an entry, less the access time (which the walks themselves move).
    static QStringList found(const QList<DirWalker::Entry>& entries)
    {
        QStringList lines;
        for (const DirWalker::Entry& entry : entries)
            lines.append(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                             .arg(entry.path)
                             .arg(int(entry.type))
                             .arg(entry.depth)
                             .arg(entry.size)
                             .arg(entry.allocatedBytes)
                             .arg(entry.identity.inode)
                             .arg(entry.modifiedMs));
        lines.sort();
        return lines;
    }

    static QSet<QString> paths(const QList<DirWalker::Entry>& entries)
    {
        QSet<QString> set;
        for (const DirWalker::Entry& entry : entries)
            set.insert(entry.path);
        return set;
    }

    static DirWalker::Options ordered()
    {
        DirWalker::Options options;
        options.threads = 1;
        return options;
    }

    QTemporaryDir m_dir;
    QString root;
};

TEST(WorkPool, IsSizedToTheMachine)
{
    EXPECT_GE(WorkPool::shared().maxThreadCount(), 2);
    EXPECT_EQ(WorkPool::shared().maxThreadCount(), std::max(2, QThread::idealThreadCount()));
}

TEST(WorkPool, HelpersAreNotStartedInASaturatedPool)
{
    std::atomic<int> refused{0};
    ASSERT_TRUE(runOnEveryPoolThread([&refused](int) {
        WorkPool::Helpers helpers;
        if (!helpers.tryStart([] {}))
            ++refused;
        helpers.wait();
    }));
    // Every task ran while all the others held their threads; none found a free one
    // (except possibly once the first ones had finished).
    EXPECT_GE(refused.load(), 1);
}

TEST(WorkPool, ForEachPartDoesEveryPartOnceEvenFromASaturatedPool)
{
    constexpr int parts = 500;
    const int threads = WorkPool::shared().maxThreadCount();
    std::vector<std::atomic<int>> done(size_t(threads) * parts);
    ASSERT_TRUE(runOnEveryPoolThread([&done](int task) {
        WorkPool::forEachPart(parts, [&done, task](int part) { done[size_t(task) * parts + size_t(part)]++; });
    }));
    for (size_t i = 0; i < done.size(); ++i)
        ASSERT_EQ(done[i].load(), 1) << "task " << i / parts << ", part " << i % parts;

    // And with the pool free, from the test's own thread.
    std::vector<std::atomic<int>> counts(parts);
    WorkPool::forEachPart(parts, [&counts](int part) { counts[size_t(part)]++; });
    for (int part = 0; part < parts; ++part)
        ASSERT_EQ(counts[size_t(part)].load(), 1) << "part " << part;
}

// Drawing work shares its parts with another pool's free threads, never with the work
// pool's, and waits for none of them when that pool is busy.
TEST(WorkPool, ForEachPartOnAnotherPoolUsesOnlyThatPoolsThreads)
{
    QThreadPool drawing;
    drawing.setMaxThreadCount(3);
    constexpr int parts = 64;
    std::vector<std::atomic<int>> counts(parts);
    std::atomic<int> elsewhere{0};
    QSet<QThread*> helpers;
    std::mutex mutex;
    QThread* const caller = QThread::currentThread();
    WorkPool::forEachPart(
        parts,
        [&](int part) {
            counts[size_t(part)]++;
            QThread* thread = QThread::currentThread();
            if (thread != caller && !drawing.contains(thread))
                ++elsewhere;
            std::lock_guard guard(mutex);
            helpers.insert(thread);
            QThread::usleep(500);
        },
        -1, drawing);
    for (int part = 0; part < parts; ++part)
        ASSERT_EQ(counts[size_t(part)].load(), 1) << "part " << part;
    EXPECT_EQ(elsewhere.load(), 0);
    EXPECT_LE(helpers.size(), 3) << "the caller and at most two helpers: the pool's size";
    EXPECT_GE(helpers.size(), 2) << "the free pool helped";

    // With every thread of that pool held, the caller does all the parts itself.
    PoolHold hold(drawing, 3);
    ASSERT_TRUE(hold.holding());
    std::atomic<int> byCaller{0};
    WorkPool::forEachPart(
        parts, [&](int) { byCaller += QThread::currentThread() == caller ? 1 : 0; }, -1, drawing);
    hold.release();
    drawing.waitForDone();
    EXPECT_EQ(byCaller.load(), parts);
}

TEST_F(WorkPoolTree, ParallelWalksFromInsideASaturatedPoolFinishWithTheOrderedWalksResult)
{
    const QList<DirWalker::Entry> expected = DirWalker::listAll(root, ordered());
    const DirWalker::Totals expectedTotals = DirWalker::totalAllocatedBytes(root, ordered());
    ASSERT_EQ(expected.size(), 1 + 4 + 24 + 24 * 40 + 2);

    const int threads = WorkPool::shared().maxThreadCount();
    std::vector<QList<DirWalker::Entry>> lists(static_cast<size_t>(threads));
    std::vector<DirWalker::Totals> totals(static_cast<size_t>(threads));
    ASSERT_TRUE(runOnEveryPoolThread([&](int task) {
        lists[size_t(task)] = DirWalker::listAll(root, DirWalker::Options::parallel());
        totals[size_t(task)] = DirWalker::totalAllocatedBytes(root, DirWalker::Options::parallel());
    })) << "a walk waited for a pool thread that never came";

    for (int task = 0; task < threads; ++task) {
        EXPECT_EQ(lists[size_t(task)].size(), expected.size());
        EXPECT_EQ(paths(lists[size_t(task)]), paths(expected));
        EXPECT_EQ(totals[size_t(task)], expectedTotals);
    }
}

TEST_F(WorkPoolTree, ParallelWalkWithAFreePoolMatchesTheOrderedWalk)
{
    const QList<DirWalker::Entry> expected = DirWalker::listAll(root, ordered());
    const QList<DirWalker::Entry> parallel = DirWalker::listAll(root, DirWalker::Options::parallel());
    EXPECT_EQ(found(parallel), found(expected));
    EXPECT_EQ(DirWalker::totalAllocatedBytes(root), DirWalker::totalAllocatedBytes(root, ordered()));
}

TEST_F(WorkPoolTree, UniqueBytesFromInsideASaturatedPoolMatchesTheFreePool)
{
    // Long enough to be looked up in parallel; every file listed twice, and the twin
    // (a second name of f1) once.
    QList<std::pair<QString, quint64>> pairs;
    for (const DirWalker::Entry& entry : DirWalker::listAll(root, ordered()))
        if (entry.isFile())
            pairs.append({entry.path, entry.allocatedBytes});
    const QList<std::pair<QString, quint64>> once = pairs;
    while (pairs.size() < 10'000)
        pairs.append(once);
    const quint64 expected = [&] {
        QSet<FileIdentity> seen;
        quint64 total = 0;
        for (const auto& [path, bytes] : once)
            if (const auto id = FileIdentity::of(path); id && !seen.contains(*id)) {
                seen.insert(*id);
                total += bytes;
            }
        return total;
    }();
    EXPECT_EQ(AllocatedSize::uniqueBytes(pairs), expected);
    const int threads = WorkPool::shared().maxThreadCount();
    std::vector<quint64> results(static_cast<size_t>(threads));
    ASSERT_TRUE(runOnEveryPoolThread([&](int task) { results[size_t(task)] = AllocatedSize::uniqueBytes(pairs); }));
    for (const quint64 result : results)
        EXPECT_EQ(result, expected);
}

} // namespace
