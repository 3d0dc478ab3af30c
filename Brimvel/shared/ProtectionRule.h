#pragma once

#include "shared/ProtectionLevel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

// The rule a protection finding broke. d1 to d7 are the dangerous rules; the others
// make a finding suspicious. The raw value is the case name; the declaration order is
// the order in which a finding lists its rules.
namespace ProtectionRuleType {
Q_NAMESPACE
enum class ProtectionRule {
    d1,
    d2,
    d3,
    d4,
    d5,
    d6,
    d7,
    s1,
    s2,
    s3,
    s4,
    s5,
    unscannable,
    unreadable,
    danglingLink,
};
Q_ENUM_NS(ProtectionRule)
} // namespace ProtectionRuleType

using ProtectionRuleType::ProtectionRule;

// (The rule engine is ProtectionRules; these are facts about one rule.)
namespace ProtectionRuleInfo {

// The sentence the Protection room shows for the rule.
QString text(ProtectionRule rule);
bool isDangerous(ProtectionRule rule);
// The level a finding with only this rule gets.
ProtectionLevel level(ProtectionRule rule);

QString rawValue(ProtectionRule rule);
// Exactly one of the case names; nothing for any other text.
std::optional<ProtectionRule> fromRawValue(QStringView text);
const QList<ProtectionRule>& allCases();

} // namespace ProtectionRuleInfo
