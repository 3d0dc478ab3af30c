/*
 * Lookups go straight to the core; the copy of the findings kept here only decides whether
 * update() signals.
 */
#include "protection/core/ProtectionReportLookup.h"

#include "protection/core/ProtectionCore.h"

ProtectionReportLookup::ProtectionReportLookup(ProtectionCore* core, QObject* parent)
    : ProtectionFindingLookup(parent), m_core(core)
{
    if (m_core && m_core->state().report)
        m_seen = m_core->state().report->findings;
}

std::optional<ProtectionFinding> ProtectionReportLookup::finding(const QString& plistPath) const
{
    if (!m_core)
        return std::nullopt;
    return m_core->finding(plistPath);
}

void ProtectionReportLookup::update()
{
    // Absent (no core or no report) differs from an empty list, so a first report without findings
    // still signals.
    std::optional<QList<ProtectionFinding>> now;
    if (m_core && m_core->state().report)
        now = m_core->state().report->findings;
    if (now == m_seen)
        return;
    // Stored before the signal, so a slot calling update() again finds no difference.
    m_seen = std::move(now);
    emit findingsChanged();
}
