#include "protection/room/ProtectionWindowRoom.h"

#include "cleaning/HomeRoomAdapter.h"
#include "cleaning/HomeViewModel.h"

ProtectionWindowRoom::ProtectionWindowRoom(std::unique_ptr<ProtectionViewModel> viewModel, QObject* parent)
    : ProtectionRoomModel(parent), m_viewModel(std::move(viewModel))
{
}

ProtectionWindowRoom::~ProtectionWindowRoom() = default;

std::unique_ptr<ProtectionWindowRoom> ProtectionWindowRoom::production(HomeRoomModel& home)
{
    ProtectionViewModel::Deps deps = ProtectionViewModel::production();
    if (auto* adapter = qobject_cast<HomeRoomAdapter*>(&home))
        deps.core.clean = &adapter->model().core();
    return std::make_unique<ProtectionWindowRoom>(std::make_unique<ProtectionViewModel>(std::move(deps)));
}

QCoro::Task<> ProtectionWindowRoom::scan()
{
    co_await m_viewModel->core().scan();
}

void ProtectionWindowRoom::focus(const std::optional<QString>& findingID)
{
    m_viewModel->focus(findingID.value_or(QString()));
}

bool ProtectionWindowRoom::hasCompletedCheck() const
{
    return m_viewModel->state().lastChecked.has_value();
}

bool ProtectionWindowRoom::isScanning() const
{
    return m_viewModel->state().isScanning;
}
