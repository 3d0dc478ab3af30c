#pragma once

#include "maintenance/OptimizeViewModel.h"
#include "maintenance/StartupViewModel.h"
#include "shared/WindowRooms.h"

#include <memory>

// The Startup room as a main window keeps it: its view model for the room view, and the
// first scan the window starts once folder access is settled.
class StartupWindowRoom final : public StartupRoomModel {
    Q_OBJECT

public:
    explicit StartupWindowRoom(QObject* parent = nullptr);
    explicit StartupWindowRoom(std::unique_ptr<StartupViewModel> viewModel, QObject* parent = nullptr);

    QObject* viewModel() const override { return m_viewModel.get(); }
    StartupViewModel& startup() const { return *m_viewModel; }
    QCoro::Task<> scan() override;

private:
    std::unique_ptr<StartupViewModel> m_viewModel;
};

// The Optimize room as a main window keeps it (Smart Care runs its speed tasks on the
// same view model).
class OptimizeWindowRoom final : public WindowRoomModel {
    Q_OBJECT

public:
    explicit OptimizeWindowRoom(QObject* parent = nullptr);
    explicit OptimizeWindowRoom(std::unique_ptr<OptimizeViewModel> viewModel, QObject* parent = nullptr);

    QObject* viewModel() const override { return m_viewModel.get(); }
    OptimizeViewModel& optimize() const { return *m_viewModel; }

private:
    std::unique_ptr<OptimizeViewModel> m_viewModel;
};
