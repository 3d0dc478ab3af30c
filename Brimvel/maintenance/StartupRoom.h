#pragma once

#include "design/LuminousEnums.h"
#include "shared/ProtectionLevel.h"
#include "shared/StartupItem.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <optional>

// One badge of a startup item's row.
struct StartupBadge {
    QString label;
    std::optional<LuminousStateKind> state;  // none: the neutral badge

    bool operator==(const StartupBadge&) const = default;
};

// What a startup item's row shows besides its name: its badges, its detail line and the
// protection flag.
namespace StartupRoom {

// "Unreadable", "At login", "Always running", "Broken" (danger), "Disabled", in this
// order, one for each flag that is set.
QList<StartupBadge> badges(const StartupItem& item);

// "<label> points to a program that is no longer there, though <name> is still
// installed." for a broken item whose application is still installed, "<label> points to
// an app that is no longer installed." for any other broken item; the label when the name
// shown differs from it; else nothing.
std::optional<QString> detail(const StartupItem& item);

// "Dangerous" (danger) or "Suspicious" (attention).
StartupBadge protectionFlag(ProtectionLevel level);

} // namespace StartupRoom
