#pragma once

#include <QString>

#include <utility>
#include <variant>

// A failure reported by the operating system: its error number (errno, 0 when there is
// none) and the system's own description of it ("No such file or directory"). Callers
// turn it into their own plain sentence for the user.
struct SystemError {
    int code = 0;
    QString message;

    bool operator==(const SystemError&) const = default;

    // The error for an errno value, with the system's text for it.
    static SystemError fromErrno(int code);
};

// Either a value or the error that prevented it, as returned by operations that can
// fail at the system boundary (moving to the Trash, reading a file). Test with ok() or
// `if (result)`, then read value() or error(); reading the other side is a mistake the
// debug build asserts on.
template <typename T, typename E = SystemError>
class Result {
public:
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    Result(E error) : m_data(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_data); }
    T& value() & { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    const E& error() const& { return std::get<1>(m_data); }

    bool operator==(const Result&) const = default;

private:
    std::variant<T, E> m_data;
};
