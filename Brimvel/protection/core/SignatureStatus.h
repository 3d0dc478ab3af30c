#pragma once

#include <QString>

#include <optional>
#include <variant>

// The status line of the signature check, as the background signature watcher keeps it
// and the Protection room shows it.
struct SignatureStatus {
    // The check does not run; `reason` says why in a sentence.
    struct Off {
        QString reason;
        bool operator==(const Off&) const = default;
    };
    // The check runs with these rules; `checked` files of the result cache belong to them.
    struct Ready {
        // Each present exactly when that rule set is in use: its version, empty when the
        // rules do not say it.
        std::optional<QString> apple;    // Apple's XProtect rules
        std::optional<QString> brimvel;  // our own rules
        int checked = 0;
        // Empty, or a sentence on what is not watched (the system's watch limit reached).
        QString limitation;
        bool operator==(const Ready&) const = default;
    };
    // A watched folder cannot be listed; `folder` is its name in words.
    struct Unreadable {
        QString folder;
        bool operator==(const Unreadable&) const = default;
    };

    std::variant<Off, Ready, Unreadable> value;

    static SignatureStatus off(const QString& reason) { return {Off{reason}}; }
    static SignatureStatus ready(std::optional<QString> apple, std::optional<QString> brimvel, int checked)
    {
        return {Ready{std::move(apple), std::move(brimvel), checked, QString()}};
    }
    static SignatureStatus unreadable(const QString& folder) { return {Unreadable{folder}}; }

    template <typename T>
    const T* as() const
    {
        return std::get_if<T>(&value);
    }

    bool operator==(const SignatureStatus&) const = default;
};
