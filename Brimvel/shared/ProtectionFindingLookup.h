#pragma once

#include "shared/ProtectionFinding.h"

#include <QObject>
#include <QString>

#include <optional>

// What the Startup room asks of the protection findings: the finding, if any, that the
// current protection report holds for a launch item's property list. The protection
// room's view model answers it; until one is given, the Startup room shows no flags.
class ProtectionFindingLookup : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ProtectionFindingLookup() override = default;

    // The first finding of the current report, in report order, whose source is a
    // launch item with exactly this property-list path; absent when there is no report
    // yet or nothing matches.
    virtual std::optional<ProtectionFinding> finding(const QString& plistPath) const = 0;

signals:
    // The report changed: flags must be looked up again.
    void findingsChanged();
};
