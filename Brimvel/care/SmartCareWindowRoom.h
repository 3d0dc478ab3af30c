#pragma once

#include "care/SmartCareViewModel.h"
#include "shared/WindowRooms.h"

#include <memory>

struct SmartCareInputs;

// The Smart Care room as a main window keeps it: one view model for the window's life over
// the window's Home and Optimize view models, reading the counts of the Startup, Clutter
// and Protection rooms. A room without a view model gives no count, and its
// recommendation is left out.
class SmartCareWindowRoom final : public SmartCareRoomModel {
    Q_OBJECT

public:
    explicit SmartCareWindowRoom(std::unique_ptr<SmartCareViewModel> viewModel, QObject* parent = nullptr);

    // The production room over the window's rooms; null when the Home or the Optimize room
    // has no view model (then the window shows the placeholder page).
    static std::unique_ptr<SmartCareWindowRoom> make(const SmartCareInputs& inputs);

    QObject* viewModel() const override { return m_viewModel.get(); }
    SmartCareViewModel& smartCare() const { return *m_viewModel; }
    void requestRun() override { m_viewModel->requestRun(); }

private:
    std::unique_ptr<SmartCareViewModel> m_viewModel;
};
