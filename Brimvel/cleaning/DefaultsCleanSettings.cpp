/*
 * Translates between the clean settings' types and what the defaults store holds, one key per
 * setting; the protected paths go through shared readers instead of a key named here.
 */
#include "cleaning/DefaultsCleanSettings.h"

#include "platform/UserDefaults.h"
#include "shared/AppSettings.h"
#include "shared/ProtectedPaths.h"

#include <algorithm>
#include <limits>

QStringList DefaultsCleanSettings::whitelist() const
{
    return ProtectedPaths::read(m_defaults).paths;
}

std::optional<QStringList> DefaultsCleanSettings::protectedPathsNow()
{
    // No value differs from an empty list: the first means the paths are unknown, the second that
    // none are protected.
    return AppSettings::protectedPathsReadNow(m_defaults);
}

std::optional<QString> DefaultsCleanSettings::protectedRemovalHold() const
{
    return AppSettings::removalHoldOf(m_defaults);
}

quint64 DefaultsCleanSettings::lastScanJunkBytes() const
{
    // Clamped while still signed: a stored -1 cast directly would become 18446744073709551615.
    return quint64(std::max<qint64>(0, m_defaults.integer(SettingsKey::lastScanJunkBytes)));
}

void DefaultsCleanSettings::setLastScanJunkBytes(quint64 bytes)
{
    // Compared as unsigned, so 2^63 is stored as 9223372036854775807; a plain cast would make it
    // negative, and lastScanJunkBytes() would return 0.
    const qint64 stored = qint64(std::min<quint64>(bytes, quint64(std::numeric_limits<qint64>::max())));
    m_defaults.set(SettingsKey::lastScanJunkBytes, QVariant(stored));
}

std::optional<QDateTime> DefaultsCleanSettings::lastScanDate() const
{
    return m_defaults.date(SettingsKey::lastScanDate);
}

void DefaultsCleanSettings::setLastScanDate(const std::optional<QDateTime>& date)
{
    if (date)
        m_defaults.set(SettingsKey::lastScanDate, QVariant(*date));
    else
        m_defaults.remove(SettingsKey::lastScanDate);
}

bool DefaultsCleanSettings::didFirstScan() const
{
    return m_defaults.boolValue(SettingsKey::didFirstScan);
}

void DefaultsCleanSettings::setDidFirstScan(bool done)
{
    m_defaults.set(SettingsKey::didFirstScan, QVariant(done));
}

bool DefaultsCleanSettings::emptyTrashAfterClean() const
{
    return m_defaults.boolValue(SettingsKey::emptyTrashAfterClean);
}
