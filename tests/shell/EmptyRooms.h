#pragma once

#include "shared/WindowRooms.h"

// Window-long rooms with nothing behind them: no view model, and every request does
// nothing. A window shows such a room as its placeholder page.

class PlaceholderRoom final : public WindowRoomModel {
public:
    using WindowRoomModel::WindowRoomModel;
};

class PlaceholderHomeRoom final : public HomeRoomModel {
public:
    using HomeRoomModel::HomeRoomModel;
    bool isScanning() const override { return false; }
    bool hasScanned() const override { return false; }
    void applyFDAStatus(bool) override {}
    void markFDAIncomplete() override {}
    QCoro::Task<> scan() override { co_return; }
};

class PlaceholderStartupRoom final : public StartupRoomModel {
public:
    using StartupRoomModel::StartupRoomModel;
    QCoro::Task<> scan() override { co_return; }
};

class PlaceholderProtectionRoom final : public ProtectionRoomModel {
public:
    using ProtectionRoomModel::ProtectionRoomModel;
    QCoro::Task<> scan() override { co_return; }
    void focus(const std::optional<QString>&) override {}
    bool hasCompletedCheck() const override { return false; }
    bool isScanning() const override { return false; }
};
