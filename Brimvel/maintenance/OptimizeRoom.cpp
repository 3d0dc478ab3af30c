/*
 * Turns maintenance operations into what a room shows: an icon picked by comparing the name, and
 * one overall state folded from the statuses.
 */
#include "maintenance/OptimizeRoom.h"

namespace OptimizeTaskIcon {

LuminousAsset asset(const QString& operationName)
{
    // The comparison is case-sensitive and uses the untranslated name, so renaming an operation in
    // the catalogue without changing it here drops it to the gauge.
    if (operationName == u"Free Purgeable Memory")
        return LuminousAsset::iconMemory;
    if (operationName == u"Flush DNS Cache" || operationName == u"Reset Network Settings")
        return LuminousAsset::iconNetwork;
    if (operationName == u"Rebuild Spotlight Index" || operationName == u"Rebuild Launch Services DB"
        || operationName == u"Repair Disk Permissions")
        return LuminousAsset::iconDisk;
    if (operationName == u"Clear Font Cache")
        return LuminousAsset::iconCache;
    if (operationName == u"Rebuild Mail Index")
        return LuminousAsset::iconMail;
    return LuminousAsset::gauge;
}

} // namespace OptimizeTaskIcon

namespace OptimizeRoom {

std::optional<LuminousStateKind> outcome(const QList<OptimizeOperation>& operations)
{
    bool any = false;
    for (const OptimizeOperation& operation : operations) {
        switch (operation.status.kind()) {
        case OperationStatus::Kind::failed:
            // One failure settles the answer wherever it stands: success, idle, failed gives
            // attention, while success, running gives good and idle, running gives nothing.
            return LuminousStateKind::attention;
        case OperationStatus::Kind::success:
            any = true;
            break;
        case OperationStatus::Kind::idle:
        case OperationStatus::Kind::running:
            break;
        }
    }
    if (!any)
        return std::nullopt;
    return LuminousStateKind::good;
}

} // namespace OptimizeRoom
