#pragma once

#include <QString>

#include <utility>
#include <variant>

// An error as the rest of the program sees it: where it comes from, a number, and a
// sentence fit to show the user.
struct Failure {
    QString domain;
    int code = 0;
    QString localizedDescription;

    bool operator==(const Failure&) const = default;

    // The domain of errors reported by the operating system (errno values).
    static QString systemDomain() { return QStringLiteral("POSIX"); }
    // An operating-system error: its errno value and the system's own text for it
    // ("No such file or directory"). Callers turn it into their own sentence.
    static Failure fromErrno(int code);
};

// The value of an operation that can fail: either its value or a Failure.
// A default-made Fallible holds a default-made value.
template <typename T = void>
class Fallible {
public:
    Fallible() = default;
    Fallible(T value) : m_content(std::in_place_index<0>, std::move(value)) {}
    Fallible(Failure failure) : m_content(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_content.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T& value() const& { return std::get<0>(m_content); }
    T& value() & { return std::get<0>(m_content); }
    T&& value() && { return std::get<0>(std::move(m_content)); }

    // Only when !ok().
    const Failure& error() const { return std::get<1>(m_content); }

    bool operator==(const Fallible&) const = default;

private:
    std::variant<T, Failure> m_content;
};

// An operation without a value: success, or a Failure.
template <>
class Fallible<void> {
public:
    Fallible() = default;
    Fallible(Failure failure) : m_failed(true), m_failure(std::move(failure)) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }

    // Only when !ok().
    const Failure& error() const { return m_failure; }

    bool operator==(const Fallible&) const = default;

private:
    bool m_failed = false;
    Failure m_failure;
};
