#pragma once

#include "shared/CleanSettings.h"

class UserDefaults;

// The clean settings over any user-defaults store, under the keys AppSettings uses
// ("settings.whitelist", "settings.lastScanJunkBytes", "settings.lastScanDate",
// "settings.didFirstScan", "settings.emptyTrashAfterClean"). Keeps no copy: every read
// asks the store, every write goes to it at once. Sends no change notice.
class DefaultsCleanSettings final : public CleanSettings {
public:
    explicit DefaultsCleanSettings(UserDefaults& defaults) : m_defaults(defaults) {}

    // The protected paths as ProtectedPaths::read() reads them.
    QStringList whitelist() const override;
    // The store read again first; nothing when it could not be read just then, or when that
    // reading holds removals (AppSettings::protectedPathsReadNow).
    std::optional<QStringList> protectedPathsNow() override;
    // As AppSettings holds removals (AppSettings::removalHoldOf).
    std::optional<QString> protectedRemovalHold() const override;

    // Read back as an integer; 0 when missing or negative.
    quint64 lastScanJunkBytes() const override;
    // Stored as a signed 64-bit integer; values beyond its range as its largest value.
    void setLastScanJunkBytes(quint64 bytes) override;

    std::optional<QDateTime> lastScanDate() const override;
    // No date removes the key.
    void setLastScanDate(const std::optional<QDateTime>& date) override;

    bool didFirstScan() const override;
    void setDidFirstScan(bool done) override;

    bool emptyTrashAfterClean() const override;

private:
    UserDefaults& m_defaults;
};
