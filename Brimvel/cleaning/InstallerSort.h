#pragma once

#include "shared/InstallerFile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

// How the Installers room orders its list. The raw value is also the picker's label.
namespace InstallerSortOptionType {
Q_NAMESPACE
enum class InstallerSortOption {
    size,  // "Size": larger first
    name,  // "Name": by name, localized and case-insensitive
    age,   // "Age": older first
};
Q_ENUM_NS(InstallerSortOption)
} // namespace InstallerSortOptionType

using InstallerSortOptionType::InstallerSortOption;

namespace InstallerSort {

QString rawValue(InstallerSortOption option);
// Exactly "Size", "Name" or "Age"; nothing for any other text.
std::optional<InstallerSortOption> fromRawValue(QStringView text);
const QList<InstallerSortOption>& allCases();

// A copy of the files in the option's order; files that compare equal keep their order.
QList<InstallerFile> sorted(const QList<InstallerFile>& files, InstallerSortOption option);

// The symbol of a file's type, by the last extension of its name in lower case:
// "opticaldisc.fill" for dmg, "shippingbox.fill" for pkg, "doc.zipper" for zip, gz and xz,
// "opticaldisc" for iso, "app.fill" for app, else "doc.fill".
QString symbolForName(const QString& name);

} // namespace InstallerSort
