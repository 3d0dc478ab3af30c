#pragma once

#include <QObject>

// Memory pressure, in increasing order.
namespace MemoryPressureLevelType {
Q_NAMESPACE
enum class MemoryPressureLevel {
    normal,
    warning,
    critical,
};
Q_ENUM_NS(MemoryPressureLevel)
} // namespace MemoryPressureLevelType

using MemoryPressureLevelType::MemoryPressureLevel;
