#pragma once

#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <mutex>

// The one pool of threads for parallel work: tree walks, sizing, hashing, and the slow
// steps the views start with QtConcurrent::run(&WorkPool::shared(), ...), bounded to the
// machine's cores. It is not Qt's global pool, which Qt keeps for its own short parallel
// image work (a scene-graph frame waits for that), so a long job never holds up a frame.
// Blocking waits on child processes have their own pool (ChildProcess::pool()), since
// those threads sleep rather than compute.
//
// Parallel work never starts a thread of its own and never waits for a queued task: the
// calling thread always does its share, and helpers are started with tryStart, so a
// saturated pool (a walk started from inside a pool task while every other thread is
// busy) only means fewer helpers, never a deadlock.
namespace WorkPool {

// The shared pool, sized to the machine (its cores, at least two).
QThreadPool& shared();

// The most threads a parallel job may use at once, the calling thread included.
int maxParallelism();

// Helpers of one parallel job: each task given to tryStart runs at once on a free pool
// thread, or not at all. wait() (and the destructor) returns when every started task has
// returned, so the job's state may live on the caller's stack.
class Helpers {
public:
    explicit Helpers(QThreadPool& pool = shared());
    ~Helpers();
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

    // False when no pool thread is free now; the caller then does the work itself.
    bool tryStart(std::function<void()> task);
    void wait();
    int started() const { return m_started; }

private:
    QThreadPool& m_pool;
    std::mutex m_mutex;
    std::condition_variable m_done;
    int m_running = 0;
    int m_started = 0;
};

// Calls work(part) once for every part in [0, parts): on the calling thread and on as
// many free threads of `pool` as help (at most `maxHelpers`, negative: as many as the
// pool allows). Parts are handed out in order; returns when every part is done.
void forEachPart(int parts, const std::function<void(int part)>& work, int maxHelpers = -1,
                 QThreadPool& pool = shared());

} // namespace WorkPool
