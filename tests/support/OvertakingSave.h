#pragma once

#include "platform/UserDefaults.h"

#include "Waits.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

// This instance's own save of the settings, made while refresh() reads the file: between its
// reading and its taking what it read, the change is made (its save runs on the stores'
// thread, as a change made on the window's thread does) and the reading goes on only once that
// save has put its changes on disk, as a removal's reading meets the figure a scan saves at
// that moment. Held, the save then waits there, before it takes what it wrote as read, until
// release(): the test says when the reading is over. Unheld, it ends by itself, and each of
// the first `readings` readings meets a save of its own.
class OvertakingSave {
public:
    // `change` makes the change, given which reading it overtakes (1 for the first).
    OvertakingSave(UserDefaults& defaults, std::function<void(int reading)> change, bool held, int readings = 1)
        : m_defaults(defaults), m_change(std::move(change)), m_held(held), m_readings(readings)
    {
        m_defaults.setPlacedHook([this] { placed(); });
        m_defaults.setRefreshHook([this] { overtake(); });
    }

    ~OvertakingSave()
    {
        release();
        m_defaults.flush();
        m_defaults.setRefreshHook({});
        m_defaults.setPlacedHook({});
    }

    OvertakingSave(const OvertakingSave&) = delete;
    OvertakingSave& operator=(const OvertakingSave&) = delete;

    // The held save goes on.
    void release()
    {
        const std::lock_guard guard(m_mutex);
        m_released = true;
        m_moved.notify_all();
    }

    // How many readings met a save of this one.
    int overtaken() const
    {
        const std::lock_guard guard(m_mutex);
        return m_overtaken;
    }

    // Whether a wait ran out: a save that never came, or a held one never released.
    bool waitedInVain() const
    {
        const std::lock_guard guard(m_mutex);
        return m_inVain;
    }

private:
    // On the reading's thread, between its reading and its taking what it read.
    void overtake()
    {
        int reading = 0;
        {
            const std::lock_guard guard(m_mutex);
            if (m_overtaken == m_readings)
                return;
            reading = ++m_overtaken;
        }
        m_change(reading);
        std::unique_lock lock(m_mutex);
        if (!m_moved.wait_for(lock, std::chrono::milliseconds(Waits::patient), [&] { return m_placed >= reading; }))
            m_inVain = true;
    }

    // On the save's thread, once its changes are on disk.
    void placed()
    {
        std::unique_lock lock(m_mutex);
        // A save before the first reading met is none of these.
        if (m_overtaken == 0)
            return;
        ++m_placed;
        m_moved.notify_all();
        if (m_held && !m_moved.wait_for(lock, std::chrono::milliseconds(Waits::patient), [this] { return m_released; }))
            m_inVain = true;
    }

    UserDefaults& m_defaults;
    std::function<void(int)> m_change;
    const bool m_held;
    const int m_readings;
    mutable std::mutex m_mutex;
    std::condition_variable m_moved;
    int m_overtaken = 0;
    int m_placed = 0;
    bool m_released = false;
    bool m_inVain = false;
};
