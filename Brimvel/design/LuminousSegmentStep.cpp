/*
 * Both ends are checked after adding the offset: index 3 of 4 moved by 1 gives nothing, by -3
 * gives 0.
 */
#include "design/LuminousSegmentStep.h"

namespace LuminousSegmentStep {

std::optional<qsizetype> move(qsizetype currentIndex, int offset, qsizetype count)
{
    if (currentIndex < 0 || currentIndex >= count)
        return std::nullopt;
    const qsizetype next = currentIndex + offset;
    if (next < 0 || next >= count)
        return std::nullopt;
    return next;
}

} // namespace LuminousSegmentStep
