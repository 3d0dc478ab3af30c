#include "platform/WorkPool.h"

#include <QThread>

#include <algorithm>
#include <atomic>

namespace WorkPool {

QThreadPool& shared()
{
    // Not Qt's global pool: Qt fans its own image scaling and conversion out to that one
    // and waits for the pieces, on the scene graph's render thread too, while the window's
    // event loop waits for the frame. A clean that kept every global thread busy moving
    // files stalled the window for half a second at a time.
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;
        created->setObjectName(QStringLiteral("brimvel work"));
        created->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return created;
    }();
    return *pool;
}

int maxParallelism()
{
    return std::max(1, shared().maxThreadCount());
}

Helpers::Helpers(QThreadPool& pool) : m_pool(pool) {}

Helpers::~Helpers()
{
    wait();
}

bool Helpers::tryStart(std::function<void()> task)
{
    {
        std::lock_guard guard(m_mutex);
        ++m_running;
    }
    const bool started = m_pool.tryStart([this, task = std::move(task)]() mutable {
        task();
        task = nullptr;
        // Notified under the lock: the waiting thread may destroy this object as soon as
        // it sees the count drop.
        std::lock_guard guard(m_mutex);
        --m_running;
        m_done.notify_all();
    });
    std::lock_guard guard(m_mutex);
    if (started)
        ++m_started;
    else
        --m_running;
    return started;
}

void Helpers::wait()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_running == 0; });
}

void forEachPart(int parts, const std::function<void(int)>& work, int maxHelpers, QThreadPool& pool)
{
    if (parts <= 0)
        return;
    std::atomic<int> next{0};
    const auto claim = [&next, parts, &work] {
        for (int part = next.fetch_add(1, std::memory_order_relaxed); part < parts;
             part = next.fetch_add(1, std::memory_order_relaxed))
            work(part);
    };
    int wanted = std::min(parts, std::max(1, pool.maxThreadCount())) - 1;
    if (maxHelpers >= 0)
        wanted = std::min(wanted, maxHelpers);
    Helpers helpers(pool);
    for (int i = 0; i < wanted; ++i) {
        if (!helpers.tryStart(claim))
            break;
    }
    claim();
    helpers.wait();
}

} // namespace WorkPool
