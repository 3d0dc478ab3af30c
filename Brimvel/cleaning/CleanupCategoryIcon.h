#pragma once

#include "design/LuminousEnums.h"

#include <QString>

// The artwork of each junk category, by its exact name; any other name ("Installers",
// a name in other letter case) gets the cache picture.
namespace CleanupCategoryIcon {

LuminousAsset asset(const QString& categoryName);

} // namespace CleanupCategoryIcon
