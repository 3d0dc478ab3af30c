#pragma once

#include "shared/ProtectionFinding.h"
#include "shared/ProtectionFindingLookup.h"
#include "shared/StartupItem.h"

#include <QHash>
#include <QString>

#include <optional>

// A protection report with one finding for each listed property list, at the level
// given: a launch item with that path. change() says the report changed. Header-only
// and without a meta-object of its own, so the gallery can use it too.
class FixedFindingLookup : public ProtectionFindingLookup {
public:
    QHash<QString, ProtectionLevel> levels;

    std::optional<ProtectionFinding> finding(const QString& plistPath) const override
    {
        if (!levels.contains(plistPath))
            return std::nullopt;
        StartupItem item;
        item.plistPath = plistPath;
        ProtectionFinding finding(ProtectionSource(ProtectionSource::LaunchItem{item}), {}, QString());
        finding.setLevel(levels.value(plistPath));
        return finding;
    }

    void change() { emit findingsChanged(); }
};
