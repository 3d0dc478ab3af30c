/*
 * Turns one startup item's flags into the translated badges and detail sentence of its row, and a
 * protection level into a flag badge. Nothing is stored between calls, so they may come in any
 * order.
 */
#include "maintenance/StartupRoom.h"

namespace StartupRoom {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("StartupRoom", text);
}

} // namespace

QList<StartupBadge> badges(const StartupItem& item)
{
    QList<StartupBadge> result;
    if (item.isUnreadable)
        result.append({tr("Unreadable"), std::nullopt});
    if (item.runsAtLoad)
        result.append({tr("At login"), std::nullopt});
    if (item.keepAlive)
        result.append({tr("Always running"), std::nullopt});
    if (item.isBroken)
        result.append({tr("Broken"), LuminousStateKind::danger});
    if (item.isDisabled)
        result.append({tr("Disabled"), std::nullopt});
    return result;
}

std::optional<QString> detail(const StartupItem& item)
{
    // Must stand before the plain isBroken test, which would catch these items too. Passing both
    // texts to one arg() call fills them in a single pass, so a "%2" inside a label is not
    // replaced.
    if (item.isBroken && item.appRemains)
        return tr("%1 points to a program that is no longer there, though %2 is still installed.")
            .arg(item.label, item.displayName);
    if (item.isBroken)
        return tr("%1 points to an app that is no longer installed.").arg(item.label);
    if (item.displayName != item.label)
        return item.label;
    return std::nullopt;
}

StartupBadge protectionFlag(ProtectionLevel level)
{
    if (level == ProtectionLevel::dangerous)
        return {tr("Dangerous"), LuminousStateKind::danger};
    // Every level other than dangerous ends up here.
    return {tr("Suspicious"), LuminousStateKind::attention};
}

} // namespace StartupRoom
