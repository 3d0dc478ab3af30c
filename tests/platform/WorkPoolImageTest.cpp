#include "platform/WorkPool.h"

#include "PoolHold.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

// Qt scales a large picture smoothly in pieces on its global pool and waits for them, also
// on the scene graph's render thread while the window waits for the frame. A long job on
// our pool must never leave that waiting.
TEST(WorkPool, QtsOwnParallelImageWorkIsNotHeldUpBySaturatedWork)
{
    QThreadPool& pool = WorkPool::shared();
    PoolHold hold(pool, pool.maxThreadCount());
    ASSERT_TRUE(hold.holding());
    // Frees the pool after a minute in any case, so that a held-up scaling ends the test
    // as a failure rather than a hang.
    auto scaled = std::make_shared<QSemaphore>();
    std::thread watchdog([&hold, scaled] {
        scaled->tryAcquire(1, 60'000);
        hold.release();
    });

    QImage picture(2400, 1600, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 90, 160, 200));
    QElapsedTimer timer;
    timer.start();
    const QImage smaller = picture.scaled(1500, 1000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const qint64 elapsed = timer.elapsed();
    scaled->release();
    watchdog.join();
    pool.waitForDone();

    EXPECT_EQ(smaller.size(), QSize(1500, 1000));
    // Far below the minute a scaling held up by the pool would take.
    EXPECT_LT(elapsed, 30'000) << "the scaling waited for the work pool to free a thread";
}
