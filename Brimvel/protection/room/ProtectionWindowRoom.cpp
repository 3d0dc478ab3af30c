#include "protection/room/ProtectionWindowRoom.h"

#include "protection/core/ProtectionMonitor.h"

ProtectionWindowRoom::ProtectionWindowRoom(std::unique_ptr<ProtectionViewModel> viewModel, QObject* parent)
    : ProtectionRoomModel(parent), m_viewModel(std::move(viewModel))
{
}

ProtectionWindowRoom::~ProtectionWindowRoom() = default;

std::unique_ptr<ProtectionWindowRoom> ProtectionWindowRoom::production(HealthFigures* homeFigures)
{
    ProtectionViewModel::Deps deps = ProtectionViewModel::production();
    deps.core.clean = homeFigures;
    auto viewModel = std::make_unique<ProtectionViewModel>(std::move(deps));
    // Every new state of the background watch is read once on the next turn of the loop.
    ProtectionViewModel* model = viewModel.get();
    QObject::connect(&ProtectionMonitor::shared(), &ProtectionMonitor::stateChanged, model,
                     &ProtectionViewModel::watchChanged);
    // The menu bar shows the count Smart Care reads: the core's, told to the monitor.
    const auto publish = [model] { ProtectionMonitor::shared().setRoomDangerousCount(model->core().dangerousCount()); };
    QObject::connect(model, &ProtectionViewModel::listsChanged, model, publish);
    publish();
    return std::make_unique<ProtectionWindowRoom>(std::move(viewModel));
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
