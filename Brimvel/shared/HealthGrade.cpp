/*
 * Converts grades to their fixed English texts and back through one shared table.
 */
#include "shared/HealthGrade.h"

#include "shared/CaseName.h"

#include <array>

namespace {

// Indexed by the enumerator's numeric value, so the order must stay that of the enum: good, fair,
// poor.
constexpr std::array<const char*, 3> rawValues{{"Good", "Fair", "Poor"}};

} // namespace

namespace HealthGrades {

QString rawValue(HealthGrade grade)
{
    return QString::fromLatin1(rawValues[static_cast<std::size_t>(grade)]);
}

std::optional<HealthGrade> fromRawValue(QStringView text)
{
    for (const HealthGrade grade : allCases()) {
        if (text == QLatin1StringView(rawValues[static_cast<std::size_t>(grade)]))
            return grade;
    }
    return std::nullopt;
}

const QList<HealthGrade>& allCases()
{
    return CaseName::allCases<HealthGrade>();
}

} // namespace HealthGrades
