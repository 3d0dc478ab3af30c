#include "status/MenuBarTile.h"

#include "shared/ByteCount.h"
#include "shared/DisplayText.h"
#include "status/StatusThresholds.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("MenuBarTile", text);
}

QString bytes(quint64 n)
{
    return ByteCount::fileStyleNumeric(std::min<quint64>(n, quint64(std::numeric_limits<qint64>::max())));
}

QString destinationLabel(const std::optional<MenuBarAction>& destination)
{
    if (destination && destination->kind == MenuBarAction::Kind::open)
        return BrimvelModules::consumerLabel(destination->module);
    return QStringLiteral("Brimvel");
}

MenuBarTile diskTile(const MenuBarSnapshot& snapshot)
{
    MenuBarTile tile;
    tile.kind = MenuBarTile::Kind::disk;
    tile.icon = LuminousAsset::iconDisk;
    tile.actionTitle = tr("Free Up");
    tile.destination = MenuBarAction::open(BrimvelModule::home);
    const std::optional<DiskCapacity>& disk = snapshot.disk;
    tile.title = disk && disk->name && !disk->name->isEmpty() ? *disk->name : tr("Disk");
    if (!disk || disk->total == 0)
        tile.value = tr("Unavailable");
    else
        tile.value = tr("Available: %1").arg(bytes(disk->free));
    if (disk)
        tile.tone = StatusThresholds::diskState(disk->free, disk->total);
    return tile;
}

MenuBarTile memoryTile(const MenuBarSnapshot& snapshot)
{
    MenuBarTile tile;
    tile.kind = MenuBarTile::Kind::memory;
    tile.title = tr("Memory");
    tile.value = snapshot.memoryUsedPercent ? tr("Used: %1 %").arg(*snapshot.memoryUsedPercent) : tr("Unavailable");
    tile.icon = LuminousAsset::iconMemory;
    if (snapshot.memoryUsedPercent.value_or(0) >= 80)
        tile.tone = LuminousStateKind::attention;
    tile.actionTitle = tr("Free Up");
    tile.destination = MenuBarAction::open(BrimvelModule::optimize);
    return tile;
}

MenuBarTile batteryTile(const BatteryStatus& battery)
{
    MenuBarTile tile;
    tile.kind = MenuBarTile::Kind::battery;
    tile.title = tr("Battery");
    tile.value = battery.valueLine();
    if (battery.state == BatteryStatus::State::onBattery) {
        tile.icon = battery.percent >= 50   ? LuminousAsset::iconBatteryFull
                    : battery.percent >= 20 ? LuminousAsset::iconBatteryMid
                                            : LuminousAsset::iconBatteryLow;
        if (battery.percent < 20)
            tile.tone = LuminousStateKind::attention;
    } else {
        tile.icon = LuminousAsset::iconBatteryFull;
        tile.tone = LuminousStateKind::good;
    }
    return tile;
}

MenuBarTile cpuTile(const MenuBarSnapshot& snapshot)
{
    MenuBarTile tile;
    tile.kind = MenuBarTile::Kind::cpu;
    tile.title = tr("CPU");
    tile.value = snapshot.cpuLoadPercent ? tr("Load: %1 %").arg(*snapshot.cpuLoadPercent) : tr("Unavailable");
    tile.icon = LuminousAsset::iconCPU;
    tile.destination = MenuBarAction::open(BrimvelModule::status);
    return tile;
}

MenuBarTile networkTile(const MenuBarSnapshot& snapshot)
{
    MenuBarTile tile;
    tile.kind = MenuBarTile::Kind::network;
    tile.title = tr("Network");
    if (snapshot.networkDown && snapshot.networkUp)
        tile.value = QStringLiteral("\u2193 %1  \u2191 %2")
                         .arg(DisplayText::speed(*snapshot.networkDown), DisplayText::speed(*snapshot.networkUp));
    else
        tile.value = tr("Unavailable");
    tile.icon = LuminousAsset::iconNetwork;
    tile.destination = MenuBarAction::open(BrimvelModule::status);
    return tile;
}

// New findings first; once they are seen, the dangerous items that remain; calm only
// when none does.
MenuBarTile protectionTile(bool unseen, int dangerous)
{
    MenuBarTile tile;
    tile.kind = MenuBarTile::Kind::protection;
    tile.title = tr("Protection");
    tile.destination = MenuBarAction::open(BrimvelModule::protection);
    if (unseen || dangerous >= 1) {
        if (unseen)
            tile.value = tr("New findings");
        else
            tile.value = DisplayText::counted(dangerous, tr("%1 dangerous item"), tr("%1 dangerous items"));
        tile.icon = LuminousAsset::iconShieldAlert;
        tile.tone = LuminousStateKind::danger;
        return tile;
    }
    tile.value = tr("No new findings");
    tile.icon = LuminousAsset::iconShield;
    tile.tone = LuminousStateKind::good;
    return tile;
}

} // namespace

QList<MenuBarTile> MenuBarTile::tiles(const MenuBarSnapshot& snapshot)
{
    QList<MenuBarTile> list{diskTile(snapshot), memoryTile(snapshot)};
    const auto protection = [&snapshot] {
        return protectionTile(*snapshot.protectionUnseen, snapshot.protectionDangerous.value_or(0));
    };
    if (snapshot.battery) {
        list.append(batteryTile(*snapshot.battery));
        list.append(cpuTile(snapshot));
        list.append(networkTile(snapshot));
        if (snapshot.protectionUnseen)
            list.append(protection());
    } else {
        if (snapshot.protectionUnseen)
            list.append(protection());
        list.append(cpuTile(snapshot));
        list.append(networkTile(snapshot));
    }
    return list;
}

QString MenuBarTile::accessibilityLabel() const
{
    return tr("%1, %2. Opens %3").arg(title, value, destinationLabel(destination));
}

QString MenuBarTile::actionAccessibilityLabel() const
{
    return tr("%1, opens %2").arg(actionTitle.value_or(QString()), destinationLabel(destination));
}
