#pragma once

#include "cleaning/CleanViewModel.h"
#include "shared/WindowRooms.h"

#include <memory>

// The classic shell's Clean room as a main window keeps it: one CleanViewModel for the
// window's life, so its scan (kept current by the removal notice) is there again when the
// user comes back from another room.
class CleanRoomAdapter final : public CleanRoomModel {
    Q_OBJECT

public:
    explicit CleanRoomAdapter(QObject* parent = nullptr);
    explicit CleanRoomAdapter(std::unique_ptr<CleanViewModel> model, QObject* parent = nullptr);
    ~CleanRoomAdapter() override;

    QObject* viewModel() const override { return m_model.get(); }
    void scanUnlessScanned() override;

private:
    std::unique_ptr<CleanViewModel> m_model;
};
