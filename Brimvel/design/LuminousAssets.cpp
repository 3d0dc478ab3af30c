/*
 * Translates between artwork assets and their image names through one constant table. Asset to
 * name is a direct index by the enum's numeric value, while name to asset and the full list walk
 * the rows, so the two directions agree as long as the rows stand in the enum's numeric order.
 */
#include "design/LuminousAssets.h"

#include <array>

namespace {

using enum LuminousAsset;

struct AssetName {
    LuminousAsset asset;
    const char* name;
};

constexpr std::array<AssetName, 34> names{{
    {heroBubble, "hero-bubble"},
    {diskDrive, "object-disk-drive"},
    {documents, "object-documents"},
    {donut, "object-donut"},
    {appStack, "object-app-stack"},
    {power, "object-power"},
    {gauge, "object-gauge"},
    {shield, "object-shield"},
    {chip, "object-chip"},
    {calendar, "object-calendar"},
    {iconDisk, "icon-disk"},
    {iconMemory, "icon-memory"},
    {iconBatteryFull, "icon-battery-full"},
    {iconBatteryMid, "icon-battery-mid"},
    {iconBatteryLow, "icon-battery-low"},
    {iconCPU, "icon-cpu"},
    {iconNetwork, "icon-network"},
    {iconShield, "icon-shield"},
    {iconShieldAlert, "icon-shield-alert"},
    {iconBroom, "icon-broom"},
    {iconBulb, "icon-bulb"},
    {iconCache, "icon-cache"},
    {iconLog, "icon-log"},
    {iconHammer, "icon-hammer"},
    {iconArchive, "icon-archive"},
    {iconTrash, "icon-trash"},
    {iconMail, "icon-mail"},
    {iconGlobe, "icon-globe"},
    {iconPhone, "icon-phone"},
    {iconMedia, "icon-media"},
    {iconTerminal, "icon-terminal"},
    {iconStartup, "icon-startup"},
    {iconMalware, "icon-malware"},
    {iconMagnifier, "icon-magnifier"},
}};

} // namespace

namespace LuminousAssets {

QString rawValue(LuminousAsset asset)
{
    // The index is not checked: the row at position n must hold the asset whose value is n, and
    // the value must lie between 0 and 33.
    return QLatin1String(names[std::size_t(asset)].name);
}

std::optional<LuminousAsset> fromRawValue(QStringView name)
{
    // The first equal name wins, so "icon-cpu" stops at row 15 and gives iconCPU.
    for (const AssetName& entry : names) {
        if (name == QLatin1String(entry.name))
            return entry.asset;
    }
    return std::nullopt;
}

const QList<LuminousAsset>& allCases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<LuminousAsset> list = [] {
        QList<LuminousAsset> all;
        for (const AssetName& entry : names)
            all.append(entry.asset);
        return all;
    }();
    return list;
}

} // namespace LuminousAssets
