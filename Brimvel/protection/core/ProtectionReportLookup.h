#pragma once

#include "protection/scan/ProtectionReport.h"
#include "shared/ProtectionFindingLookup.h"

#include <QPointer>

#include <optional>

class ProtectionCore;

// The Startup room's flags, answered from a Protection room core's report. Its owner
// (the Protection room's view model) calls update() whenever the core changes; the
// Startup room hears findingsChanged only when the report's findings really changed.
class ProtectionReportLookup final : public ProtectionFindingLookup {
    Q_OBJECT

public:
    explicit ProtectionReportLookup(ProtectionCore* core, QObject* parent = nullptr);

    std::optional<ProtectionFinding> finding(const QString& plistPath) const override;

    // Compares the core's findings with those last seen and says so when they differ.
    void update();

private:
    QPointer<ProtectionCore> m_core;
    std::optional<QList<ProtectionFinding>> m_seen;
};
