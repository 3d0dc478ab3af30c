/*
 * Drives a real Qt event loop with handlers that sleep or burn processor time, and checks which
 * gaps the watch reports through its callback. Stalls are collected in a list the callback appends
 * to, and the longest one is judged, since a loaded machine can add shorter ones. A last table
 * checks how the threshold is read from the environment.
 */
#include "shared/StallWatch.h"

#include "platform/ThreadClock.h"

#include "Waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

// Runs the event loop for a while.
void spin(int ms)
{
    // Elapsed time is looked at between processEvents calls, so a handler that blocks makes this
    // overrun the requested time.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(StallWatch, ReportsAGapWithTheDeliveryThatFilledIt)
{
    // Declared before the watch so that it outlives the callback, which holds a reference to it.
    QList<StallWatch::Stall> stalls;
    StallWatch watch(60, [&stalls](const StallWatch::Stall& stall) { stalls.append(stall); });

    QTimer sleeper;
    sleeper.setObjectName(QStringLiteral("sleeper"));
    sleeper.setSingleShot(true);
    QObject::connect(&sleeper, &QTimer::timeout, [] { QThread::msleep(1'000); });
    // Fires 50 ms in and blocks the loop for 1,000 ms, far over the 60 ms threshold; the rest of
    // the 2,000 ms lets the loop turn again so the gap can be reported.
    sleeper.start(50);
    spin(2'000);

    ASSERT_FALSE(stalls.isEmpty());
    // A busy machine may add gaps of its own, never one as long as the sleeper's.
    const auto longest = std::max_element(stalls.begin(), stalls.end(), [](const auto& a, const auto& b) {
        return a.gapMs < b.gapMs;
    });
    EXPECT_GE(longest->gapMs, 1'000);
    EXPECT_LT(longest->gapMs, 2'000);
    ASSERT_FALSE(longest->longest.isEmpty());
    EXPECT_EQ(longest->longest.first().what, QStringLiteral("QTimer \"sleeper\" Timer"));
    // The delivery is timed within the gap, so it gets 10 ms of slack below the full second.
    EXPECT_GE(longest->longest.first().ms, 990);
    EXPECT_GE(watch.longestGapMs(), 1'000);
    EXPECT_EQ(watch.stallCount(), stalls.size());
    EXPECT_TRUE(StallWatch::describe(*longest).startsWith(QStringLiteral("event-loop gap of ")));
    EXPECT_TRUE(StallWatch::describe(*longest).contains(QStringLiteral("QTimer \"sleeper\" Timer")));

    watch.resetFigures();
    EXPECT_EQ(watch.longestGapMs(), 0);
    EXPECT_EQ(watch.stallCount(), 0);
}

TEST(StallWatch, TellsAGapSpentWorkingFromOneSpentWaiting)
{
    QList<StallWatch::Stall> stalls;
    StallWatch watch(60, [&stalls](const StallWatch::Stall& stall) { stalls.append(stall); });
    // Dereferences the result of max_element, so the list must not be empty; the waits below test
    // isEmpty() first.
    const auto longestOf = [&stalls] {
        return *std::max_element(stalls.begin(), stalls.end(),
                                 [](const auto& a, const auto& b) { return a.gapMs < b.gapMs; });
    };

    // Asleep: the thread uses next to no processor time.
    QTimer::singleShot(20, [] { QThread::msleep(1'000); });
    spin(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stalls.isEmpty() && longestOf().gapMs >= 1'000; }, Waits::patient));
    const StallWatch::Stall asleep = longestOf();
    EXPECT_GE(asleep.busyMs, 0);
    // A second asleep may cost some processor time for the loop around it, but must stay far below
    // the gap's length.
    EXPECT_LT(asleep.busyMs, 120);

    // Working: 200 ms of the thread's own processor time, however long that takes.
    stalls.clear();
    // The loop ends on the thread's own processor time, so being preempted lengthens the gap but
    // not the work. The volatile sink keeps the loop body from being optimised away.
    QTimer::singleShot(20, [] {
        const qint64 start = ThreadClock::cpuNanoseconds();
        volatile quint64 sink = 0;
        while (ThreadClock::cpuNanoseconds() - start < 200'000'000)
            sink = sink + 1;
    });
    spin(800);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stalls.isEmpty() && longestOf().busyMs >= 200; }, Waits::patient));
    const StallWatch::Stall working = longestOf();
    // Busy time is part of the gap; the extra millisecond allows for rounding between the two
    // figures.
    EXPECT_LE(working.busyMs, working.gapMs + 1);
    EXPECT_TRUE(StallWatch::describe(working).contains(QStringLiteral(" (busy ")));
}

TEST(StallWatch, ALoopThatKeepsAnsweringHasNoGapNearTheWork)
{
    // A threshold no busy machine's own gap reaches, and work in short slices that add up to
    // half as much again as the threshold.
    QList<StallWatch::Stall> stalls;
    StallWatch watch(1'000, [&stalls](const StallWatch::Stall& stall) { stalls.append(stall); });
    QTimer worker;
    QObject::connect(&worker, &QTimer::timeout, [] { QThread::msleep(10); });
    // One 10 ms slice every 20 ms gives at most about 150 slices in 3,000 ms, or 1,500 ms of work,
    // with the loop answering between them.
    worker.start(20);
    spin(3'000);
    for (const StallWatch::Stall& stall : std::as_const(stalls))
        ADD_FAILURE() << "unexpected gap: " << StallWatch::describe(stall).toStdString();
    EXPECT_LT(watch.longestGapMs(), 1'000);
    // Gaps below the threshold still count towards this figure, so a value above zero shows that
    // the watch was measuring.
    EXPECT_GT(watch.longestGapMs(), 0);
}

struct EnvironmentCase {
    const char* value;  // null: unset
    int threshold;
};

void PrintTo(const EnvironmentCase& c, std::ostream* out)
{
    *out << (c.value ? c.value : "(unset)") << " -> " << c.threshold;
}

class StallWatchEnvironment : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(StallWatchEnvironment, ReadsTheThreshold)
{
    const EnvironmentCase& c = GetParam();
    // A null value and an empty one are separate cases: the first removes the variable, the second
    // sets it to nothing.
    if (c.value)
        qputenv("BRIMVEL_STALL_LOG_MS", c.value);
    else
        qunsetenv("BRIMVEL_STALL_LOG_MS");
    EXPECT_EQ(StallWatch::thresholdFromEnvironment(), c.threshold);
    if (c.threshold == 0) {
        EXPECT_EQ(StallWatch::installFromEnvironment(), nullptr);
    }
    // The environment belongs to the whole process, so a value left here would reach later tests.
    qunsetenv("BRIMVEL_STALL_LOG_MS");
}

// Positive whole numbers are taken as they are; unset, empty, non-numeric, negative and zero
// values all give 0, which means no watch.
INSTANTIATE_TEST_SUITE_P(Values, StallWatchEnvironment,
                         testing::Values(EnvironmentCase{nullptr, 0}, EnvironmentCase{"50", 50},
                                         EnvironmentCase{"", 0}, EnvironmentCase{"fast", 0},
                                         EnvironmentCase{"-5", 0}, EnvironmentCase{"0", 0},
                                         EnvironmentCase{"120", 120}));

} // namespace
