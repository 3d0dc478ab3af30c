#pragma once

#include "shared/ProtectionRule.h"

#include <QList>
#include <QStringList>

#include <ostream>

// Rules as their case names ("d2 d3"), for readable expectations and failures.
inline QString ruleNames(const QList<ProtectionRule>& rules)
{
    QStringList names;
    for (const ProtectionRule rule : rules)
        names.append(ProtectionRuleInfo::rawValue(rule));
    return names.join(u' ');
}
