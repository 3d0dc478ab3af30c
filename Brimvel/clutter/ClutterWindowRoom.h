#pragma once

#include "clutter/ClutterViewModel.h"
#include "shared/WindowRooms.h"

#include <memory>

class HealthFigures;

// The Clutter room as a main window keeps it: one view model for the window's life, over
// the shared activity history and the health figures of the window's Home room (null when
// that room has none).
class ClutterWindowRoom final : public WindowRoomModel {
    Q_OBJECT

public:
    explicit ClutterWindowRoom(HealthFigures* homeFigures, QObject* parent = nullptr);
    explicit ClutterWindowRoom(std::unique_ptr<ClutterViewModel> viewModel, QObject* parent = nullptr);

    QObject* viewModel() const override { return m_viewModel.get(); }
    ClutterViewModel& clutter() const { return *m_viewModel; }

private:
    std::unique_ptr<ClutterViewModel> m_viewModel;
};
