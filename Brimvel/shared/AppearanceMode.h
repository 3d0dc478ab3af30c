#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

// The colour scheme the main window takes: the system's, light or dark. Stored as its
// case name.
namespace AppearanceModeType {
Q_NAMESPACE
enum class AppearanceMode {
    system,
    light,
    dark,
};
Q_ENUM_NS(AppearanceMode)
} // namespace AppearanceModeType

using AppearanceModeType::AppearanceMode;

namespace AppearanceModes {
QString rawValue(AppearanceMode mode);
// Exactly one of the three case names; nothing for any other text ("Dark" included).
std::optional<AppearanceMode> fromRawValue(QStringView text);
const QList<AppearanceMode>& allCases();
} // namespace AppearanceModes
