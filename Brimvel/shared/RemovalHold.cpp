#include "shared/RemovalHold.h"

#include "shared/AppSettings.h"

RemovalHold::RemovalHold(Source source, QObject* parent) : QObject(parent), m_source(std::move(source))
{
    m_last = sentence();
}

RemovalHold& RemovalHold::shared()
{
    static RemovalHold* hold = [] {
        AppSettings& settings = AppSettings::shared();
        auto* made = new RemovalHold([&settings] { return settings.protectedRemovalHold(); });
        QObject::connect(&settings, &AppSettings::settingsNoticeChanged, made, &RemovalHold::recheck);
        return made;
    }();
    return *hold;
}

std::optional<QString> RemovalHold::sentence() const
{
    return m_source ? m_source() : std::nullopt;
}

void RemovalHold::recheck()
{
    std::optional<QString> now = sentence();
    if (now == m_last)
        return;
    m_last = std::move(now);
    emit changed();
}
