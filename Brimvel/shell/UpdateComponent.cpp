/*
 * Backs the automatic-check preference with the user defaults and answers can-check observers on
 * the spot.
 */
#include "shell/UpdateComponent.h"

#include "platform/UserDefaults.h"

LocalUpdateComponent::LocalUpdateComponent(UserDefaults& defaults) : m_defaults(defaults) {}

bool LocalUpdateComponent::automaticallyChecksForUpdates() const
{
    const QString key = QLatin1String(automaticChecksKey);
    // Checking automatically is the component's own default.
    return m_defaults.contains(key) ? m_defaults.boolValue(key) : true;
}

void LocalUpdateComponent::setAutomaticallyChecksForUpdates(bool on)
{
    m_defaults.set(QLatin1String(automaticChecksKey), on);
}

void LocalUpdateComponent::observeCanCheck(std::function<void(std::optional<bool>)> handler)
{
    // The flag is constant in this class, so one immediate report is enough and the handler is not
    // kept.
    handler(canCheckForUpdates());
}
