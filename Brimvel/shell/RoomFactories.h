#pragma once

#include "shared/WindowRooms.h"

#include <functional>
#include <memory>

// One factory per window-long room model, called once per main window in this order:
// optimize, home, startup, clutter, protection, smart care, and in the classic shell clean. Clutter and Protection see
// the very Home model the Home room shows; Protection also sees the window's Startup room.
struct RoomFactories {
    std::function<std::unique_ptr<WindowRoomModel>()> optimize;
    std::function<std::unique_ptr<HomeRoomModel>()> home;
    std::function<std::unique_ptr<StartupRoomModel>()> startup;
    std::function<std::unique_ptr<WindowRoomModel>(HomeRoomModel& home)> clutter;
    std::function<std::unique_ptr<ProtectionRoomModel>(HomeRoomModel& home, StartupRoomModel& startup)> protection;
    std::function<std::unique_ptr<SmartCareRoomModel>(const SmartCareInputs& inputs)> smartCare;
    // The classic shell's Clean room, built last and only in that shell; empty: the room
    // view makes its own model each time it is shown.
    std::function<std::unique_ptr<CleanRoomModel>()> clean;

    // The factories of the running application (RoomFactories.cpp).
    static RoomFactories production();
};
