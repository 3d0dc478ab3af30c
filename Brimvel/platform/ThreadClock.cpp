/*
 * Joins the seconds and nanoseconds of the thread's CPU clock into one count.
 */
#include "platform/ThreadClock.h"

#include <ctime>

namespace ThreadClock {

qint64 cpuNanoseconds()
{
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace ThreadClock
