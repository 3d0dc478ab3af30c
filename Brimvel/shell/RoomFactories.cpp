// The window-long room models of the running application.
//
// How to plug a room in:
//   1. Write an adapter in the room's folder that implements the room's interface of
//      shared/WindowRooms.h (HomeRoomModel for Home, StartupRoomModel for Startup, …)
//      over the room's view model, and returns that view model from viewModel().
//   2. Replace the room's one line in production() below with a lambda that builds the
//      adapter (Smart Care gets the other rooms through SmartCareInputs; cast their
//      viewModel() to the concrete view model where it needs one).
//   3. Replace the room's placeholder entry in shell/RoomRoutes.qml with the room view,
//      handing it `content.<room>Room.viewModel`.
// Room-long rooms (Dashboard, Clean, Installer, Purge, Status, Uninstall, Analyze) need
// only step 3: their view makes its own view model when it is shown.

#include "shell/RoomFactories.h"

#include "care/HomeScanWatch.h"
#include "care/SmartCareWindowRoom.h"
#include "cleaning/HomeRoomAdapter.h"
#include "clutter/ClutterWindowRoom.h"
#include "maintenance/MaintenanceWindowRooms.h"
#include "protection/room/ProtectionWindowRoom.h"

namespace {

// The health figures the Clutter and Protection rooms read: the junk core of the window's
// Home room, when that room has its view model.
HealthFigures* healthFiguresOf(HomeRoomModel& home)
{
    auto* model = qobject_cast<HomeViewModel*>(home.viewModel());
    return model ? &model->core() : nullptr;
}

} // namespace

RoomFactories RoomFactories::placeholders()
{
    return RoomFactories{
        [] { return std::make_unique<PlaceholderRoom>(); },
        [] { return std::make_unique<PlaceholderHomeRoom>(); },
        [] { return std::make_unique<PlaceholderStartupRoom>(); },
        [](HomeRoomModel&) { return std::make_unique<PlaceholderRoom>(); },
        [](HomeRoomModel&, StartupRoomModel&) { return std::make_unique<PlaceholderProtectionRoom>(); },
        [](const SmartCareInputs&) { return std::make_unique<PlaceholderSmartCareRoom>(); },
    };
}

RoomFactories RoomFactories::production()
{
    RoomFactories factories = placeholders();
    // One line per room as it lands.
    factories.home = [] {
        auto home = std::make_unique<HomeRoomAdapter>();
        // The background care check reads a running home scan rather than start its own.
        HomeScanWatch::shared().add(&home->model().core());
        return home;
    };
    factories.optimize = [] { return std::make_unique<OptimizeWindowRoom>(); };
    factories.startup = [] { return std::make_unique<StartupWindowRoom>(); };
    factories.clutter = [](HomeRoomModel& home) { return std::make_unique<ClutterWindowRoom>(healthFiguresOf(home)); };
    factories.smartCare = [](const SmartCareInputs& inputs) -> std::unique_ptr<SmartCareRoomModel> {
        // Smart Care drives the Home and Optimize view models; without them it waits.
        if (std::unique_ptr<SmartCareWindowRoom> room = SmartCareWindowRoom::make(inputs))
            return room;
        return std::make_unique<PlaceholderSmartCareRoom>();
    };
    factories.protection = [](HomeRoomModel& home, StartupRoomModel& startup) {
        auto protection = ProtectionWindowRoom::production(healthFiguresOf(home));
        // The window's Startup room flags the startup items its Protection room found.
        if (auto* startupModel = qobject_cast<StartupViewModel*>(startup.viewModel()))
            startupModel->setProtectionLookup(protection->protection().findingLookup());
        return protection;
    };
    return factories;
}
