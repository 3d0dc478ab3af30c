#pragma once

#include "cleaning/HomeViewModel.h"
#include "shared/WindowRooms.h"

#include <memory>

// The Home room as a main window sees it: the window's one HomeViewModel (over the shared
// settings, activity history and usage events), its scan and its Full Disk Access mark.
class HomeRoomAdapter final : public HomeRoomModel {
    Q_OBJECT

public:
    explicit HomeRoomAdapter(QObject* parent = nullptr);
    explicit HomeRoomAdapter(std::unique_ptr<HomeViewModel> model, QObject* parent = nullptr);
    ~HomeRoomAdapter() override;

    QObject* viewModel() const override { return m_model.get(); }
    HomeViewModel& model() { return *m_model; }

    bool isScanning() const override { return m_model->state().isScanning; }
    bool hasScanned() const override { return m_model->state().hasScanned; }
    void applyFDAStatus(bool granted) override { m_model->applyFDAStatus(granted); }
    void markFDAIncomplete() override { m_model->core().setFdaIncomplete(true); }
    QCoro::Task<> scan() override { return m_model->core().scan(); }

private:
    std::unique_ptr<HomeViewModel> m_model;
    bool m_wasScanning = false;
};
