#include "protection/room/ProtectionViewModelBase.h"

#include "design/KeyedRowsModel.h"
#include "protection/room/ProtectionRoomText.h"

ProtectionViewModelBase::ProtectionViewModelBase(QObject* parent)
    : QObject(parent),
      m_malware(new KeyedRowsModel(ProtectionRoomPresenter::malwareRoles(), "findingID", this)),
      m_history(new KeyedRowsModel(ProtectionRoomPresenter::historyRoles(), "findingID", this)),
      m_dangerous(new KeyedRowsModel(ProtectionRoomPresenter::findingRoles(), "findingID", this)),
      m_suspicious(new KeyedRowsModel(ProtectionRoomPresenter::findingRoles(), "findingID", this)),
      m_trusted(new KeyedRowsModel(ProtectionRoomPresenter::trustedRoles(), "key", this)),
      m_dismissed(new KeyedRowsModel(ProtectionRoomPresenter::dismissedRoles(), "key", this))
{
    m_presentation.subtitle = ProtectionRoomText::defaultSubtitle();
}

ProtectionViewModelBase::~ProtectionViewModelBase() = default;

void ProtectionViewModelBase::setPresentation(ProtectionRoomPresentation presentation)
{
    if (presentation == m_presentation)
        return;
    m_malware->setRows(presentation.malwareRows);
    m_history->setRows(presentation.historyRows);
    m_dangerous->setRows(presentation.dangerousRows);
    m_suspicious->setRows(presentation.suspiciousRows);
    m_trusted->setRows(presentation.trustedRows);
    m_dismissed->setRows(presentation.dismissedRows);
    // The scalar parts alone decide whether the views hear of a change beyond the rows.
    ProtectionRoomPresentation before = std::move(m_presentation);
    m_presentation = std::move(presentation);
    const auto scalars = [](ProtectionRoomPresentation p) {
        p.malwareRows.clear();
        p.historyRows.clear();
        p.dangerousRows.clear();
        p.suspiciousRows.clear();
        p.trustedRows.clear();
        p.dismissedRows.clear();
        return p;
    };
    if (scalars(before) == scalars(m_presentation))
        return;
    emit presentationChanged();
}
