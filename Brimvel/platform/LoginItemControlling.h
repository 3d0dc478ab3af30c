#pragma once

#include <QString>

#include <optional>

// Where the application stands as an item that opens at login.
enum class LoginItemStatus {
    notRegistered,     // not opened at login
    enabled,           // opened at login
    requiresApproval,  // registered, but the user must still allow it in the system settings
    notFound,          // the system cannot find the application
};

// Registers the application to open at login, and reports whether it does.
class LoginItemControlling {
public:
    virtual ~LoginItemControlling() = default;

    // Each returns a plain description of what went wrong, or nothing on success.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;
    virtual LoginItemStatus status() const = 0;
};
