#pragma once

#include "design/LuminousEnums.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The names of the application's own artwork ("hero-bubble", "object-…", "icon-…").
namespace LuminousAssets {

// The image name of an asset.
QString rawValue(LuminousAsset asset);
// The asset whose image name equals the text exactly (case-sensitive); nothing otherwise.
std::optional<LuminousAsset> fromRawValue(QStringView name);

// The 34 assets in catalogue order.
const QList<LuminousAsset>& allCases();

} // namespace LuminousAssets
