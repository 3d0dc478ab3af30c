#pragma once

#include <mutex>
#include <utility>

// A value that is only ever touched while holding its lock. The action must not
// call back into the same box.
template <typename T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : m_value(std::move(value)) {}

    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    template <typename Action>
    decltype(auto) withLock(Action&& action)
    {
        std::lock_guard guard(m_mutex);
        return std::forward<Action>(action)(m_value);
    }

    template <typename Action>
    decltype(auto) withLock(Action&& action) const
    {
        std::lock_guard guard(m_mutex);
        return std::forward<Action>(action)(m_value);
    }

    T copy() const
    {
        std::lock_guard guard(m_mutex);
        return m_value;
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};
