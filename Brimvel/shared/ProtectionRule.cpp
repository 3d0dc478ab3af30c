/*
 * Answers questions about a single rule: its sentence, its gravity and its name as text. Sentences
 * are found by the rule's position in the enum, and gravity by whether it lies in the run from d1
 * to d7, so both depend on the declaration order. Names go through CaseName in both directions.
 */
#include "shared/ProtectionRule.h"

#include "shared/CaseName.h"

#include <QCoreApplication>

#include <array>

namespace {

// Indexed by the rule's numeric value, so the order must match the enum: d1 is 0 and takes the
// first sentence, s1 is 7 and takes the eighth. The macro only marks a text for translation;
// text() looks it up on each call.
constexpr std::array<const char*, 15> ruleTexts{{
    QT_TRANSLATE_NOOP("ProtectionRule", "Pretends to be Apple, but runs a script or a program Apple does not ship there"),
    QT_TRANSLATE_NOOP("ProtectionRule", "Downloads code from the internet and runs it"),
    QT_TRANSLATE_NOOP("ProtectionRule", "Decodes hidden code and runs it"),
    QT_TRANSLATE_NOOP("ProtectionRule", "Runs a program from a temporary or shared folder"),
    QT_TRANSLATE_NOOP("ProtectionRule", "Asks for your password in a fake window"),
    QT_TRANSLATE_NOOP("ProtectionRule", "Reads the key to your browser passwords"),
    QT_TRANSLATE_NOOP("ProtectionRule", "Matches known malware"),
    QT_TRANSLATE_NOOP("ProtectionRule", "Its program is not signed by a known developer"),
    QT_TRANSLATE_NOOP("ProtectionRule", "Hides in a hidden folder"),
    QT_TRANSLATE_NOOP("ProtectionRule", "Runs a script written directly into the startup item"),
    QT_TRANSLATE_NOOP("ProtectionRule", "Starts at login, restarts itself, and belongs to no app"),
    QT_TRANSLATE_NOOP("ProtectionRule", "Has a random-looking name"),
    QT_TRANSLATE_NOOP("ProtectionRule", "Brimvel couldn't check this file"),
    QT_TRANSLATE_NOOP("ProtectionRule", "Brimvel can't read this startup item"),
    QT_TRANSLATE_NOOP("ProtectionRule", "Points to a file that no longer exists"),
}};

// Ties the table's size to the enum: danglingLink is 14, and 14 + 1 must equal the 15 entries.
// This holds only while danglingLink stays last.
static_assert(static_cast<std::size_t>(ProtectionRule::danglingLink) + 1 == ruleTexts.size());

} // namespace

namespace ProtectionRuleInfo {

QString text(ProtectionRule rule)
{
    return QCoreApplication::translate("ProtectionRule", ruleTexts[static_cast<std::size_t>(rule)]);
}

bool isDangerous(ProtectionRule rule)
{
    return rule >= ProtectionRule::d1 && rule <= ProtectionRule::d7;
}

ProtectionLevel level(ProtectionRule rule)
{
    return isDangerous(rule) ? ProtectionLevel::dangerous : ProtectionLevel::suspicious;
}

QString rawValue(ProtectionRule rule)
{
    return CaseName::of(rule);
}

std::optional<ProtectionRule> fromRawValue(QStringView text)
{
    return CaseName::parse<ProtectionRule>(text);
}

const QList<ProtectionRule>& allCases()
{
    return CaseName::allCases<ProtectionRule>();
}

} // namespace ProtectionRuleInfo
