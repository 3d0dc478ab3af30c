#pragma once

#include <QtGlobal>

// The processor time the calling thread has used, for telling a thread that was busy from
// one that waited for a processor (a wall-clock gap with little processor time in it was
// spent descheduled, not working).
namespace ThreadClock {

// Nanoseconds of processor time used by the calling thread so far; 0 where the system
// cannot say.
qint64 cpuNanoseconds();

} // namespace ThreadClock
