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
    // The menu bar shows the count Smart Care reads: the core's, told to the monitor once
    // the core has checked. Until then the room has nothing to say (a count of an empty
    // report would hide what the watch found), and a room that goes away takes its word back.
    const auto publish = [model] {
        const bool checked = model->state().lastChecked.has_value();
        ProtectionMonitor::shared().setRoomDangerousCount(
            model, checked ? std::optional<int>(model->core().dangerousCount()) : std::nullopt);
    };
    QObject::connect(model, &ProtectionViewModel::listsChanged, model, publish);
    QObject::connect(model, &QObject::destroyed, &ProtectionMonitor::shared(),
                     [model] { ProtectionMonitor::shared().setRoomDangerousCount(model, std::nullopt); });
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
