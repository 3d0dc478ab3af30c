#pragma once

#include <functional>
#include <memory>
#include <optional>

class UserDefaults;

// The software-update component the Updater wraps: it checks for, verifies, downloads
// and installs updates with its own windows and keeps its own settings.
class UpdateComponent {
public:
    virtual ~UpdateComponent() = default;

    // The component's stored automatic-check preference.
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool canCheckForUpdates() const = 0;
    // Calls `handler` at once with the current can-check flag and again on every change,
    // on the main thread. A report may carry no value; the reader then asks the flag.
    virtual void observeCanCheck(std::function<void(std::optional<bool>)> handler) = 0;
    // After this the component runs its own schedule.
    virtual void start() = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;
};

// The update component of this build. No update feed or signed archive exists for
// this program yet, so it never finds anything: it cannot check (the flag stays false)
// and starting it does nothing. It keeps the automatic-check preference in the user
// defaults under automaticChecksKey, as a real component keeps its own.
class LocalUpdateComponent final : public UpdateComponent {
public:
    static constexpr const char* automaticChecksKey = "updater.automaticChecks";

    explicit LocalUpdateComponent(UserDefaults& defaults);

    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool canCheckForUpdates() const override { return false; }
    void observeCanCheck(std::function<void(std::optional<bool>)> handler) override;
    void start() override {}
    void checkForUpdates() override {}

private:
    UserDefaults& m_defaults;
};
