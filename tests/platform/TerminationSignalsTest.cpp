#include "platform/TerminationSignals.h"

#include "Waits.h"

#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

// A termination request reaches the event loop as a call, and the process lives on.
TEST(TerminationSignals, ARequestToEndBecomesACallInTheEventLoop)
{
    int calls = 0;
    TerminationSignals::install([&] { ++calls; });
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_EQ(std::raise(SIGHUP), 0);
    EXPECT_EQ(calls, 0);  // not inside the handler
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 2; }, Waits::patient));
    TerminationSignals::install({});
}
