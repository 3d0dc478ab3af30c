#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <memory>

// Keeps `threads` threads of a pool busy until released, so that work started on the pool
// meanwhile waits in its queue. The holding tasks share the semaphores, which last until
// the last of them has woken up. release() may be called from another thread.
class PoolHold {
public:
    PoolHold(QThreadPool& pool, int threads) : m_threads(threads)
    {
        for (int i = 0; i < m_threads; ++i) {
            pool.start([gates = m_gates] {
                gates->started.release();
                gates->free.acquire();
            });
        }
        m_holding = m_gates->started.tryAcquire(m_threads, 10'000);
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    // Whether every holding task started within ten seconds.
    bool holding() const { return m_holding; }

    void release()
    {
        if (!m_released.exchange(true))
            m_gates->free.release(m_threads);
    }

private:
    struct Gates {
        QSemaphore started;
        QSemaphore free;
    };
    const int m_threads;
    const std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
    bool m_holding = false;
    std::atomic<bool> m_released{false};
};
