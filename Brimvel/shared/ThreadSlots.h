#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// One T per thread that takes part in a parallel walk, so that workers add up their
// findings without sharing a lock per file. local() hands the calling thread its own
// slot (made on first use, under a lock); after the walk, all() holds them all.
template <typename T>
class ThreadSlots {
public:
    ThreadSlots() : m_id(nextId().fetch_add(1, std::memory_order_relaxed) + 1) {}
    ThreadSlots(const ThreadSlots&) = delete;
    ThreadSlots& operator=(const ThreadSlots&) = delete;

    T& local()
    {
        thread_local std::pair<quint64, T*> cached{0, nullptr};
        if (cached.first != m_id) {
            std::lock_guard guard(m_mutex);
            m_slots.push_back(std::make_unique<T>());
            cached = {m_id, m_slots.back().get()};
        }
        return *cached.second;
    }

    // Only once the walk is over.
    std::vector<std::unique_ptr<T>>& all() { return m_slots; }

private:
    static std::atomic<quint64>& nextId()
    {
        static std::atomic<quint64> id{0};
        return id;
    }

    const quint64 m_id;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<T>> m_slots;
};
