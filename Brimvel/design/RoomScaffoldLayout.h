#pragma once

#include "design/LuminousEnums.h"

#include <optional>

// The numbers of the common room page.
namespace RoomScaffoldLayout {

inline constexpr double objectMinimumWidth = 720;  // the artwork shows from this width on
inline constexpr double objectSize = 180;
inline constexpr double objectTrailingInset = 40;
inline constexpr double objectTopInset = 12;
inline constexpr double headerTrailingPaddingWithObject = 196;
inline constexpr double headerMinimumHeightWithObject = 156;
inline constexpr double spacing = 20;
inline constexpr double horizontalPadding = 40;
inline constexpr double topPadding = 24;
inline constexpr double bottomPadding = 32;
inline constexpr double titleSpacing = 4;
inline constexpr double titleMinimumScale = 0.6;

// Whether the artwork shows: there is one and the page is at least 720 points wide.
bool showsObject(bool hasObject, double width);

// The subtitle tint the page keeps: none for the cleanup and speed families, which always
// show the subtitle in the default colour.
std::optional<LuminousTextTint> storedSubtitleTint(LuminousFamily family, std::optional<LuminousTextTint> tint);

} // namespace RoomScaffoldLayout
