#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

// Where the junk classifier puts a candidate. The raw value is the case name.
namespace JunkBucketType {
Q_NAMESPACE
enum class JunkBucket {
    safe,    // removed in one step
    review,  // shown for the user to decide
    skip,    // never offered
};
Q_ENUM_NS(JunkBucket)
} // namespace JunkBucketType

using JunkBucketType::JunkBucket;

namespace JunkBuckets {

QString rawValue(JunkBucket bucket);
// Exactly "safe", "review" or "skip"; nothing for any other text.
std::optional<JunkBucket> fromRawValue(QStringView text);
const QList<JunkBucket>& allCases();

} // namespace JunkBuckets
