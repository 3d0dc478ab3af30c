/*
 * Decides whether a room page has space for its artwork, with exactly 720 counting as enough, and
 * which subtitle tint it keeps.
 */
#include "design/RoomScaffoldLayout.h"

namespace RoomScaffoldLayout {

bool showsObject(bool hasObject, double width)
{
    return hasObject && width >= objectMinimumWidth;
}

std::optional<LuminousTextTint> storedSubtitleTint(LuminousFamily family, std::optional<LuminousTextTint> tint)
{
    if (family == LuminousFamily::cleanup || family == LuminousFamily::speed)
        return std::nullopt;
    return tint;
}

} // namespace RoomScaffoldLayout
