#pragma once

#include "design/LuminousEnums.h"
#include "status/MenuBarCore.h"

#include <QList>
#include <QString>

#include <optional>

// One tile of the menu-bar panel's grid.
struct MenuBarTile {
    enum class Kind { disk, memory, battery, cpu, network, protection };

    Kind kind = Kind::disk;
    QString title;
    QString value;
    LuminousAsset icon = LuminousAsset::iconDisk;
    std::optional<LuminousStateKind> tone;  // colours the value line; absent: neutral
    std::optional<QString> actionTitle;     // the inline link
    std::optional<MenuBarAction> destination;

    bool operator==(const MenuBarTile&) const = default;

    // The tiles in display order: disk, memory, battery (only with a battery), cpu,
    // network, protection; without a battery protection takes the third place. The
    // protection tile is left out while no watch for threats reports findings.
    static QList<MenuBarTile> tiles(const MenuBarSnapshot& snapshot);

    // The tile as one accessible button: "CPU, Load: 12 %. Opens Status".
    QString accessibilityLabel() const;
    // The inline link's accessible name: "Free Up, opens Clean".
    QString actionAccessibilityLabel() const;
};
