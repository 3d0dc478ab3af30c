#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

// The menu bar's three-step health grade. Raw values "Good", "Fair", "Poor".
namespace HealthGradeType {
Q_NAMESPACE
enum class HealthGrade {
    good,
    fair,
    poor,
};
Q_ENUM_NS(HealthGrade)
} // namespace HealthGradeType

using HealthGradeType::HealthGrade;

namespace HealthGrades {

QString rawValue(HealthGrade grade);
// Exactly "Good", "Fair" or "Poor"; nothing for any other text.
std::optional<HealthGrade> fromRawValue(QStringView text);
const QList<HealthGrade>& allCases();

} // namespace HealthGrades
