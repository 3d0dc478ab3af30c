/*
 * Builds two rooms around a view model each owns: the short constructors make one and delegate,
 * and the startup scan goes to its view model's core, so a view model passed in must not be null.
 */
#include "maintenance/MaintenanceWindowRooms.h"

StartupWindowRoom::StartupWindowRoom(QObject* parent)
    : StartupWindowRoom(std::make_unique<StartupViewModel>(), parent)
{
}

StartupWindowRoom::StartupWindowRoom(std::unique_ptr<StartupViewModel> viewModel, QObject* parent)
    : StartupRoomModel(parent), m_viewModel(std::move(viewModel))
{
}

QCoro::Task<> StartupWindowRoom::scan()
{
    co_await m_viewModel->core().scan();
}

OptimizeWindowRoom::OptimizeWindowRoom(QObject* parent)
    : OptimizeWindowRoom(std::make_unique<OptimizeViewModel>(), parent)
{
}

OptimizeWindowRoom::OptimizeWindowRoom(std::unique_ptr<OptimizeViewModel> viewModel, QObject* parent)
    : WindowRoomModel(parent), m_viewModel(std::move(viewModel))
{
}
