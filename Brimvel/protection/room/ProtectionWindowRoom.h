#pragma once

#include "protection/room/ProtectionViewModel.h"
#include "shared/WindowRooms.h"

#include <memory>

class HealthFigures;

// The Protection room as a main window keeps it: its view model for the room view, the
// scans the window starts, and focus requests from notifications and commands.
class ProtectionWindowRoom final : public ProtectionRoomModel {
    Q_OBJECT

public:
    explicit ProtectionWindowRoom(std::unique_ptr<ProtectionViewModel> viewModel, QObject* parent = nullptr);
    ~ProtectionWindowRoom() override;

    // The room of the running application over the health figures of the window's Home
    // room (null: it has none).
    static std::unique_ptr<ProtectionWindowRoom> production(HealthFigures* homeFigures);

    QObject* viewModel() const override { return m_viewModel.get(); }
    ProtectionViewModel& protection() const { return *m_viewModel; }

    QCoro::Task<> scan() override;
    void focus(const std::optional<QString>& findingID) override;
    bool hasCompletedCheck() const override;
    bool isScanning() const override;

private:
    std::unique_ptr<ProtectionViewModel> m_viewModel;
};
