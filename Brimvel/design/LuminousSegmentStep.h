#pragma once

#include <QtGlobal>

#include <optional>

// Stepping the segmented picker with the arrow keys.
namespace LuminousSegmentStep {

// The index the selection moves to from currentIndex (-1 when the selection is not among
// the options) by offset, among count options; nothing when the press is ignored: the
// selection is unknown, or the step would leave the list (no wrapping).
std::optional<qsizetype> move(qsizetype currentIndex, int offset, qsizetype count);

} // namespace LuminousSegmentStep
