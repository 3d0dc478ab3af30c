#pragma once

#include <QList>
#include <QObject>

#include <optional>

// How grave a protection finding is. Ordered: suspicious < dangerous. The raw value
// is an integer.
namespace ProtectionLevelType {
Q_NAMESPACE
enum class ProtectionLevel {
    suspicious = 1,
    dangerous = 2,
};
Q_ENUM_NS(ProtectionLevel)
} // namespace ProtectionLevelType

using ProtectionLevelType::ProtectionLevel;

namespace ProtectionLevels {

int rawValue(ProtectionLevel level);
// 1 or 2; nothing for any other number.
std::optional<ProtectionLevel> fromRawValue(int value);
const QList<ProtectionLevel>& allCases();

} // namespace ProtectionLevels
